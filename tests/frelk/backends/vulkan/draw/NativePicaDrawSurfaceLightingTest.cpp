// The GPU-free rules of a draw's surface lighting phase: which draws get a block, the one cached surface
// lighting view, the point-shadow receiver taken only from a consistent history, the rim conditions and
// the bound on the water flow tracks.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawSurfaceLighting.h"

namespace {

using Frelk::NativePicaDrawClassification;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::RimLightScope;
using Frelk::Wexor::PointShadowHistorySnapshot;
using Frelk::Wexor::SurfaceLightingMode;

// Exercises the decisions of the lighting phase with draws, classifications, shadow histories and
// uniform blocks filled in by hand. The fixture's helpers supply inputs that pass, and most tests
// then change one field at a time so that a different answer has one cause. Handles are integers
// cast to Vulkan types, which lets the tests compare them as numbers without a device. The
// remaining tests follow state across calls: the view cache and its build counter, and the flow
// track map that is emptied when full.
VkImage FakeImage(std::uintptr_t value) {
    return reinterpret_cast<VkImage>(value);
}

class NativePicaDrawSurfaceLightingTest : public testing::Test {
protected:
    // The uniform bytes sit in the fixture and so outlast the returned draw. Each call refills
    // that one buffer, so the bytes of an earlier draw should not be relied on after the next
    // call.
    PicaDrawView SceneDraw(std::size_t uniformBytes) {
        uniforms_.assign(uniformBytes, 0);
        PicaDrawView draw;
        draw.domain = 1;
        draw.layer = 1;
        draw.vertexUniformBytes = uniforms_;
        draw.depthTestEnabled = true;
        draw.depthWriteEnabled = true;
        return draw;
    }
    // Sets only the flags that must be on. The exempt, native fidelity and dependency flush flags
    // keep their defaults, and the tests expect those not to block the lighting.
    static NativePicaDrawClassification Perspective() {
        NativePicaDrawClassification classification;
        classification.perspective = true;
        classification.perPixelLighting = true;
        classification.lit = true;
        return classification;
    }
    // Slots of `lights` lights over faces of `face` texels, light i with id 0x70 + i.
    static PointShadowHistorySnapshot History(std::uint32_t lights, std::uint32_t face) {
        PointShadowHistorySnapshot history;
        // The layout comes from the real layout builder, so its tile and atlas sizes agree with
        // each other until a test changes one of them.
        history.layout = Frelk::RendererDuomar::BuildPointShadowLayout(face, lights);
        history.atlas = FakeImage(0x1000);
        history.atlasView = reinterpret_cast<VkImageView>(std::uintptr_t{0x1100});
        history.receiverSampler = reinterpret_cast<VkSampler>(std::uintptr_t{0x1200});
        // The second bound keeps the loop inside the slot array if a caller asks for more lights
        // than it holds.
        for (std::uint32_t i = 0; i < lights && i < history.slots.size(); ++i) {
            history.slots[i] = {0x70 + i, {1.0f, 2.0f, 3.0f}, 40.0f, 40.0f, 0.625f};
        }
        history.range = 0.75f;
        history.strength = 0.5f;
        history.frameId = 9;
        return history;
    }

    std::vector<std::uint8_t> uniforms_;
};

TEST_F(NativePicaDrawSurfaceLightingTest, AVertexBlockMustReachTheFloatRegistersAndEveryConditionHold) {
    // The float registers begin at byte 80 of the block, so 79 bytes stop one short and 80 is the
    // smallest size accepted.
    EXPECT_FALSE(Frelk::NativePicaSurfaceLightingWanted(SceneDraw(79), Perspective(), SurfaceLightingMode::PerPixel));
    EXPECT_TRUE(Frelk::NativePicaSurfaceLightingWanted(SceneDraw(80), Perspective(), SurfaceLightingMode::PerPixel));

    struct Case {
        std::string name;
        std::function<void(PicaDrawView&, NativePicaDrawClassification&, SurfaceLightingMode&)> change;
        bool wanted;
    };
    // Each row changes one input of a draw that is otherwise wanted. The first two rows stay
    // wanted: layer 2 counts like layer 1, and the PBR mode like the per-pixel one.
    const std::vector<Case> cases = {
        {"layer 2", [](auto& d, auto&, auto&) { d.layer = 2; }, true},
        {"PBR mode", [](auto&, auto&, auto& m) { m = SurfaceLightingMode::NativePBR; }, true},
        {"native mode", [](auto&, auto&, auto& m) { m = SurfaceLightingMode::Native; }, false},
        {"UI domain", [](auto& d, auto&, auto&) { d.domain = 2; }, false},
        {"layer 3", [](auto& d, auto&, auto&) { d.layer = 3; }, false},
        {"shadow fragment operation", [](auto& d, auto&, auto&) { d.fragmentOperationMode = 3; }, false},
        {"orthographic", [](auto&, auto& c, auto&) { c.perspective = false; }, false},
        {"per-pixel exempt", [](auto&, auto& c, auto&) { c.perPixelExempt = true; }, false},
        {"native fidelity", [](auto&, auto& c, auto&) { c.nativeFidelity = true; }, false},
        {"dependency flush", [](auto&, auto& c, auto&) { c.dependencyFlush = true; }, false},
    };
    for (const Case& c : cases) {
        // Draw, classification and mode are made afresh for every row, so a change cannot leak
        // into the next one. The 1024 bytes are well past the minimum, which rules out the block
        // size as the cause of a refusal.
        PicaDrawView draw = SceneDraw(1024);
        NativePicaDrawClassification classification = Perspective();
        SurfaceLightingMode mode = SurfaceLightingMode::PerPixel;
        c.change(draw, classification, mode);
        EXPECT_EQ(Frelk::NativePicaSurfaceLightingWanted(draw, classification, mode), c.wanted) << c.name;
    }
}

TEST_F(NativePicaDrawSurfaceLightingTest, TheViewIsBuiltOnceForConsecutiveEqualMatricesAndRebuiltOtherwise) {
    Frelk::NativePicaSurfaceLightingViewCache cache;
    // An identity rotation with the translation (5, -2, 3) in elements 12 to 14.
    std::array<float, 16> camera{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, -2, 3, 1};
    const auto* first = cache.Resolve(camera);
    ASSERT_NE(first, nullptr);
    // The same pointer and a count of 1 together show that the second call reused the view instead
    // of building an equal one.
    EXPECT_EQ(cache.Resolve(camera), first);
    EXPECT_EQ(cache.Builds(), 1u);
    // The inverse of a pure translation is its negation, so 5 becomes -5 in the same element.
    EXPECT_FLOAT_EQ(first->viewToWorld[12], -5.0f);

    std::array<float, 16> moved = camera;
    // One changed element is enough to miss the cache. The earlier pointer is not read after this,
    // since the new build may replace the view it refers to.
    moved[12] = 6.0f;
    ASSERT_NE(cache.Resolve(moved), nullptr);
    EXPECT_EQ(cache.Builds(), 2u);

    // A singular matrix empties the cache; the same matrix again is rebuilt, since nothing valid is kept.
    const std::array<float, 16> singular{};
    EXPECT_EQ(cache.Resolve(singular), nullptr);
    EXPECT_EQ(cache.Current(), nullptr);
    EXPECT_EQ(cache.Resolve(singular), nullptr);
    // The counter includes builds that fail: one for the camera, one for the moved matrix and two
    // for the singular one.
    EXPECT_EQ(cache.Builds(), 4u);
}

TEST_F(NativePicaDrawSurfaceLightingTest, AConsistentPointHistoryGivesTheReceiverFields) {
    PointShadowHistorySnapshot history = History(3, 256);
    history.slots[1].near = 0.0f;  // no usable depth range: the slot names no light and samples nothing
    history.slots[2] = {};         // an empty slot
    const auto receiver = Frelk::BuildNativePicaPointShadowReceiver(history);
    ASSERT_TRUE(receiver.has_value());
    // The count stays at 3 although two slots are unusable. Slots keep their index, and an
    // unusable one is marked by id 0 and image 0 instead of being squeezed out.
    EXPECT_EQ(receiver->lightCount, 3u);
    EXPECT_EQ(receiver->ids[0], 0x70u);
    EXPECT_EQ(receiver->ids[1], 0u);
    EXPECT_EQ(receiver->ids[2], 0u);
    EXPECT_EQ(receiver->lightImages[0], 0x1000u);
    EXPECT_EQ(receiver->lightImages[1], 0u);
    EXPECT_FLOAT_EQ(receiver->innerTileSize, 256.0f);
    EXPECT_FLOAT_EQ(receiver->border, 2.0f);
    // A tile is the 256-texel face plus a border of 2 on each side, 260 in all. Six faces side by
    // side give 6 * 260 = 1560 across, and three lights, one row each, give 3 * 260 = 780 down.
    EXPECT_FLOAT_EQ(receiver->inverseAtlasWidth, 1.0f / 1560.0f);
    EXPECT_FLOAT_EQ(receiver->inverseAtlasHeight, 1.0f / 780.0f);
    EXPECT_EQ(receiver->atlasWidth, 1560u);
    EXPECT_EQ(receiver->atlasHeight, 780u);
    EXPECT_FLOAT_EQ(receiver->constants[0], 0.015625f);
    EXPECT_FLOAT_EQ(receiver->constants[1], 1.0f);
    EXPECT_EQ(receiver->atlas, 0x1000u);
    EXPECT_EQ(receiver->atlasView, 0x1100u);
    EXPECT_EQ(receiver->atlasSampler, 0x1200u);
    // The history's own range and strength reach the shader, not the settings of a later frame.
    EXPECT_EQ(receiver->point_shadow, (std::array<float, 4>{0.75f, 0.5f, 256.0f, 2.0f}));
    // The atlas vector repeats the two inverse sizes and the two constants checked above, in that
    // order, so the packed form and the separate fields must stay in step.
    EXPECT_EQ(receiver->point_shadow_atlas, (std::array<float, 4>{1.0f / 1560.0f, 1.0f / 780.0f, 0.015625f, 1.0f}));
}

TEST_F(NativePicaDrawSurfaceLightingTest, AnInconsistentOrEmptyPointHistoryIsIgnored) {
    struct Case {
        std::string name;
        std::function<void(PointShadowHistorySnapshot&)> change;
    };
    // Each row spoils one part of a good two-light history. With a 64-texel face the tile is 68
    // and the atlas 6 * 68 = 408 wide. Cutting the tile to 64 removes the border and also makes
    // the width wrong, as six such tiles are only 384. Three rows of tiles do not fit a layout of
    // two slots.
    const std::vector<Case> cases = {
        {"empty", [](auto& h) { h = {}; }},
        {"nine slots", [](auto& h) { h.layout.slotCount = 9; }},
        {"atlas five tiles wide", [](auto& h) { h.layout.atlasWidth = h.layout.tileSize * 5; }},
        {"atlas height of another slot count", [](auto& h) { h.layout.atlasHeight = h.layout.tileSize * 3; }},
        {"tile without its border", [](auto& h) { h.layout.tileSize = h.layout.faceSize; }},
        {"no atlas image", [](auto& h) { h.atlas = VK_NULL_HANDLE; }},
        {"another format", [](auto& h) { h.format = VK_FORMAT_D16_UNORM; }},
    };
    for (const Case& c : cases) {
        PointShadowHistorySnapshot history = History(2, 64);
        c.change(history);
        EXPECT_FALSE(Frelk::BuildNativePicaPointShadowReceiver(history).has_value()) << c.name;
    }
    // Eight slots are accepted and nine are not, so eight is the limit. This also shows that the
    // helper's histories pass when nothing has been changed.
    EXPECT_TRUE(Frelk::BuildNativePicaPointShadowReceiver(History(8, 64)).has_value());
}

TEST_F(NativePicaDrawSurfaceLightingTest, TheRimAppliesOnlyToOpaqueLitWorldDrawsItsTargetNames) {
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
    environment.enabled = true;
    environment.rimLight.enabled = true;
    environment.rimLight.scope = RimLightScope::ActorsAndWorld;
    PicaDrawView draw = SceneDraw(1024);
    EXPECT_TRUE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));

    draw.blendEnabled = true;  // add, one, zero: the same as no blending
    EXPECT_TRUE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));
    // With a destination factor other than zero the colour already in the target shows through, so
    // the draw no longer counts as opaque.
    draw.blendDestinationColor = 1;
    EXPECT_FALSE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));
    // The changed factor is left in place on purpose for the checks below: once blending is off
    // the factors must have no effect, and the actor draw is still expected to get the rim.
    draw.blendEnabled = false;

    environment.rimLight.scope = RimLightScope::Actors;
    // The draw has not been marked as actor geometry yet, so the narrower scope leaves it out.
    EXPECT_FALSE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));
    draw.nativeActorGeometry = true;
    EXPECT_TRUE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));

    draw.isolatedLighting = true;
    EXPECT_FALSE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));
    // Each flag is put back before the next is changed, so every later refusal has a single cause.
    draw.isolatedLighting = false;
    draw.depthWriteEnabled = false;
    EXPECT_FALSE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));
    draw.depthWriteEnabled = true;
    // The rim's own switch is still on here; turning off the environment as a whole is enough to
    // suppress it.
    environment.enabled = false;
    EXPECT_FALSE(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment));
}

// The rim's scope over actor and world draws; a fresh rim reaches actors only, and a value outside the
// enumeration (a record from elsewhere) reaches nothing.
TEST_F(NativePicaDrawSurfaceLightingTest, TheRimScopeNamesTheDrawsThatReceiveIt) {
    EXPECT_EQ(Frelk::RendererDuomar::PicaRimLightSettings{}.scope, RimLightScope::Actors);
    struct Case {
        RimLightScope scope;
        bool actor;
        bool wanted;
    };
    // The value 2 must fail for actors as well as for the world. A test written as "anything but
    // Actors means everything" would pass the first four rows and fail here.
    const Case cases[] = {
        {RimLightScope::Actors, true, true},          {RimLightScope::Actors, false, false},
        {RimLightScope::ActorsAndWorld, true, true},  {RimLightScope::ActorsAndWorld, false, true},
        {static_cast<RimLightScope>(2), true, false}, {static_cast<RimLightScope>(2), false, false},
    };
    for (const Case& c : cases) {
        Frelk::RendererDuomar::PicaEnvironmentLighting environment;
        environment.enabled = true;
        environment.rimLight.enabled = true;
        environment.rimLight.scope = c.scope;
        PicaDrawView draw = SceneDraw(1024);
        draw.nativeActorGeometry = c.actor;
        EXPECT_EQ(Frelk::NativePicaSurfaceRimWanted(draw, Perspective(), environment), c.wanted)
            << "scope " << static_cast<int>(c.scope) << (c.actor ? ", actor" : ", world");
    }
}

TEST_F(NativePicaDrawSurfaceLightingTest, FlowTracksAreEmptiedOnceTheyReachTheLimit) {
    std::map<std::uint64_t, int> tracks;
    // Filling to one below the limit gives the 4096 entries expected below, so the limit itself is
    // 4097 and 4096 tracks are still kept.
    for (std::uint64_t i = 0; i < Frelk::kNativePicaWaterFlowTrackLimit - 1; ++i) {
        tracks[i] = 1;
    }
    EXPECT_FALSE(Frelk::ClearFullNativePicaWaterFlowTracks(tracks));
    EXPECT_EQ(tracks.size(), 4096u);
    // The key lies beyond those used in the loop, so this adds an entry instead of overwriting
    // one, and the map reaches the limit exactly.
    tracks[99999] = 1;
    EXPECT_TRUE(Frelk::ClearFullNativePicaWaterFlowTracks(tracks));
    EXPECT_TRUE(tracks.empty());
}

// The mask bit is the 0-based slot the receiving shader asks for: light i sits at slot i, the key at 8, the
// fill at 9 and the scene's directional lights at 10 and 11, all in view space as the block holds them.
TEST_F(NativePicaDrawSurfaceLightingTest, ReceiverLightsSitAtTheSlotsTheShaderAsksFor) {
    Frelk::Wexor::PicaNativeDrawEnvironment native;
    // Every native light starts as present at distance 2 along z. The direction expected later has
    // length 1, so the position of a directional light is normalised on the way.
    for (auto& light : native.lighting.fragmentLights) {
        light.present = true;
        light.position = {0.0f, 0.0f, 2.0f};
    }
    native.lighting.fragmentLights[3].present = false;
    // Only light 0 is directional; the others count as local because their positions are points.
    native.lighting.lightingLayout.lights[0].directional = true;
    Frelk::RendererDuomar::PicaSurfaceLightingUniforms block;
    // Element 0 switches the surface lights on. Element 2 is the number of scene directions in
    // use, so only the first of the two set below may be lit.
    block.control[0] = 1;
    block.control[2] = 1;
    block.lights[0].direction_enabled = {0.0f, 1.0f, 0.0f, 1.0f};
    block.lights[1].direction_enabled = {1.0f, 0.0f, 0.0f, 1.0f};
    block.lights[1].position_radius = {1.0f, 2.0f, 3.0f, 5.0f};  // a local light
    // The fourth component is the enable flag: with 0 this light stays dark although its direction
    // is valid.
    block.lights[2].direction_enabled = {0.0f, 0.0f, 1.0f, 0.0f};
    // For the key and the fill the fourth component is a gain, and a gain above zero is what makes
    // the slot lit.
    block.environment_directions[0] = {0.0f, 0.6f, 0.8f, 0.5f};
    block.environment_directions[1] = {0.0f, -1.0f, 0.0f, 0.0f};  // no fill gain
    block.scene_directions[0] = {0.6f, 0.8f, 0.0f, 0.0f};
    block.scene_directions[1] = {1.0f, 0.0f, 0.0f, 0.0f};  // past the count
    // Collects the slots of the lit entries in array order, so a comparison checks both which
    // lights are on and where they sit.
    const auto lit = [](const auto& lights) {
        std::vector<int> out;
        for (const auto& light : lights) {
            if (light.lit != 0) out.push_back(light.slot);
        }
        return out;
    };
    const auto surface = Frelk::GatherNativePicaShadowReceiverLights(native, false, block);
    // The slot number is checked on unlit entries too, because the array keeps a place for each
    // slot whatever its state.
    for (std::size_t i = 0; i < surface.size(); ++i)
        EXPECT_EQ(surface[i].slot, i);
    // Slot 2 is disabled and 3 to 7 were never filled. Slot 9 has no gain, and 11 lies past the
    // scene count.
    EXPECT_EQ(lit(surface), (std::vector<int>{0, 1, 8, 10}));
    EXPECT_EQ(surface[0].direction, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(surface[1].local, 1u);
    EXPECT_EQ(surface[8].direction, (std::array<float, 3>{0.0f, 0.6f, 0.8f}));
    EXPECT_EQ(surface[10].direction, (std::array<float, 3>{0.6f, 0.8f, 0.0f}));
    const auto nativeLights = Frelk::GatherNativePicaShadowReceiverLights(native, true, block);
    // With the flag set, slots 0 to 7 come from the native fragment lights, so only the absent
    // light 3 is missing there. Slots 8 and 10 still come from the block.
    EXPECT_EQ(lit(nativeLights), (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 10}));
    EXPECT_EQ(nativeLights[0].direction, (std::array<float, 3>{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(nativeLights[0].local, 0u);
    EXPECT_EQ(nativeLights[1].local, 1u);  // a positional fragment light
    block.control[0] = 0;                  // native lighting off: the surface lights are unlit
    // Switching the surface lights off does not touch the key or the scene direction, which depend
    // on their own gain and count.
    EXPECT_EQ(lit(Frelk::GatherNativePicaShadowReceiverLights(native, false, block)), (std::vector<int>{8, 10}));
}

TEST_F(NativePicaDrawSurfaceLightingTest, ADirectionalHistoryNeedsItsAtlasViewAndADisplayedLevel) {
    Frelk::Wexor::NriDirectionalShadowHistorySnapshot history;
    history.atlas = FakeImage(0x10);
    history.atlasView = reinterpret_cast<VkImageView>(std::uintptr_t{0x20});
    history.layout.levelCount = 1;
    // The complete history is accepted first. Each copy after it loses one field, so every refusal
    // can be put down to that field alone.
    EXPECT_TRUE(Frelk::NativePicaDirectionalHistoryUsable(history));
    auto without = history;
    without.layout.levelCount = 0;
    EXPECT_FALSE(Frelk::NativePicaDirectionalHistoryUsable(without));
    without = history;
    without.atlasView = VK_NULL_HANDLE;
    EXPECT_FALSE(Frelk::NativePicaDirectionalHistoryUsable(without));
    without = history;
    without.atlas = VK_NULL_HANDLE;
    EXPECT_FALSE(Frelk::NativePicaDirectionalHistoryUsable(without));
}

}  // namespace
