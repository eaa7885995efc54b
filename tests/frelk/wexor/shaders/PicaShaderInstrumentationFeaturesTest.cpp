// Instrumentation features: each resolution step over its edge cases, a seeded property that every
// draw's features (less the point-shadow bit) lie inside the profile union the prewarm builds, and the
// face-normal environment switch in processes of its own.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

using F = PicaShaderInstrumentationFeature;
using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookPoint;

// The enum is turned into a plain mask so that it can be combined with the feature words, which
// are std::uint32_t.
constexpr std::uint32_t Bit(F feature) {
    return static_cast<std::uint32_t>(feature);
}

// The contents do not matter, only the length of 20: the offsets in the fixture must lie inside it
// and source_size must equal it.
constexpr std::string_view kVertexSource = "0123456789abcdefghij";

// An opaque, perspective scene draw in the opaque world that takes part in surface lighting, with an
// available surface layout, a valid temporal vertex view and fragment hooks surface lighting can use.
struct Draw {
    PicaShaderPipelineRequest request;
    Draw() {
        // Each of these fields is a condition for some feature, so a table row can switch off one
        // of them and see exactly which bits go away.
        request.domain = 1;
        request.layer = 1;
        request.depth_test = 1;
        request.depth_write = 1;
        request.color_mask = 0xF;
        request.perspective = 1;
        request.surface_lighting = 1;
        // The request holds a view, which is fine here because the constant lives for the whole
        // program.
        request.vertex_source = kVertexSource;
        auto& vertex = request.vertex_hooks.hook_layout;
        vertex.tag = 10;
        // The offsets from here on must rise and stay within the source: 2, 5, 8 and 19 in a text
        // of 20.
        vertex.source_size = kVertexSource.size();
        vertex.declarations_end = vertex.program_begin = 2;
        vertex.program_end = 5;
        vertex.main_begin = 8;
        vertex.main_end = 19;
        // All three low bits are needed for the temporal view; the fixture test sets 0x3 and
        // expects it to be refused.
        vertex.flags = 0x7;
        // Both previous sources must be non-empty for a valid temporal view. Tests clear one or
        // the other to break it.
        request.vertex_hooks.previous_program_source = "a";
        request.vertex_hooks.previous_main_source = "b";
        auto& surface = vertex.surface;
        // The numbers only have to be acceptable and distinct for the surface layout to count as
        // available. Changing a single one, such as the first light row to 94, makes it unusable.
        surface.normal_temporary = 1;
        surface.tint_boolean_uniform = 2;
        surface.tint_first_uniform = 3;
        surface.tint_second_uniform = 4;
        surface.inner_boolean_uniform = 5;
        surface.inner_input = 6;
        surface.inner_scale = {7, 0};
        surface.light_selector = {8, 1};
        surface.light_rows = {10, 20, 30};
        auto& fragment = request.fragment_hooks;
        // The offsets 100 and 200 carry no meaning beyond marking the two hooks as present.
        fragment.hooks[static_cast<int>(PicaShaderHookPoint::LightingExtension)] = 100;
        fragment.hooks[static_cast<int>(PicaShaderHookPoint::CombinerEnd)] = 200;
        // Surface lighting needs the view feature as well as the hooks; a row of the table leaves
        // only the primary colour and loses the lighting.
        fragment.features = PicaShaderHookFeature::UsesPrimaryColor | PicaShaderHookFeature::UsesView;
    }
    std::uint32_t Features(const EffectsSettings& settings) const {
        return ResolvePicaDrawInstrumentationFeatures(request, settings);
    }
};

TEST(PicaShaderInstrumentationFeatures, ViewHelpersOfTheFixtureHold) {
    Draw draw;
    // This guards the tables below: with a broken fixture, many rows that expect 0 would pass for
    // the wrong reason.
    EXPECT_TRUE(draw.request.vertex_hooks.hook_layout.surface.Available());
    EXPECT_TRUE(PicaTemporalVertexViewValid(draw.request));
    draw.request.vertex_hooks.previous_main_source = {};
    EXPECT_FALSE(PicaTemporalVertexViewValid(draw.request));
    Draw missing_hook;
    missing_hook.request.vertex_hooks.hook_layout.flags = 0x3;
    EXPECT_FALSE(PicaTemporalVertexViewValid(missing_hook.request));
    Draw other_text;
    // Five characters do not match the recorded source size of 20, so the layout is treated as
    // belonging to another text.
    other_text.request.vertex_source = "short";
    EXPECT_FALSE(PicaTemporalVertexViewValid(other_text.request));
}

TEST(PicaShaderInstrumentationFeatures, DrawTable) {
    struct Case {
        const char* name;
        // Each row edits a fresh draw and fresh settings, so rows can be moved or removed without
        // affecting others.
        std::function<void(PicaShaderPipelineRequest&, EffectsSettings&)> edit;
        std::uint32_t expected;
    };
    using R = PicaShaderPipelineRequest;
    using S = EffectsSettings;
    // An expected value is the sum of the bits a draw asks for, and neighbouring rows show which
    // condition owns which bit. For example, per-pixel lighting gives 0x800, and a directional
    // shadow receiver raises it to 0x804, so 0x4 belongs to the receiver.
    const Case cases[] = {
        {"every effect off", [](R&, S&) {}, 0},
        {"ui domain with every effect on",
         [](R& r, S& s) {
             r.domain = 2;
             // The domain check outranks all settings: effects that each give bits in a scene draw
             // give none here.
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             s.AO.Mode = AmbientOcclusionMode::GTAO;
             s.Toon.Mode = ToonMode::PicaMaterial;
             r.temporal_motion = 1;
         },
         0},
        {"unknown domain",
         [](R& r, S& s) {
             r.domain = 0;
             r.temporal_motion = 1;
             s.AO.Mode = AmbientOcclusionMode::GTAO;
         },
         0},
        {"temporal motion without valid vertex view",
         [](R& r, S&) {
             r.temporal_motion = 1;
             // Only bit 0x2 depends on the vertex view. The 0xC0 part of temporal motion stays, as
             // the next row with 0xC2 shows.
             r.vertex_hooks.previous_program_source = {};
         },
         0xC0},
        {"temporal motion with valid vertex view", [](R& r, S&) { r.temporal_motion = 1; }, 0xC2},
        {"per-pixel lighting", [](R&, S& s) { s.SurfaceLighting = SurfaceLightingMode::PerPixel; }, 0x800},
        {"per-pixel PBR", [](R&, S& s) { s.SurfaceLighting = SurfaceLightingMode::PerPixelPBR; }, 0x1800},
        {"per-pixel PBR with slot 3 allows toon",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
             s.Toon.Mode = ToonMode::PicaMaterial;
             // Slot 3 drops the PBR bit 0x1000 and falls back to plain per-pixel lighting. With
             // PBR gone, the toon bit 0x1 is allowed again.
             r.pbr.texture_slot = 3;
         },
         0x801},
        {"PBR keeps toon out",
         [](R&, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
             // Without slot 3 the PBR bit stays and suppresses toon, whichever toon mode is set.
             s.Toon.Mode = ToonMode::PostProcessPreview;
         },
         0x1800},
        {"native PBR with slot 3 lights nothing",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::NativePBR;
             // Native PBR has no plain per-pixel form to fall back to, so slot 3 removes the
             // lighting altogether instead of leaving 0x800.
             r.pbr.texture_slot = 3;
         },
         0},
        {"native PBR", [](R&, S& s) { s.SurfaceLighting = SurfaceLightingMode::NativePBR; }, 0x1800},
        {"surface lighting needs the layer",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             r.layer = 3;
         },
         0},
        {"surface lighting needs the surface layout",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             // This row number makes the surface layout unavailable while everything else about
             // the draw remains usable.
             r.vertex_hooks.hook_layout.surface.light_rows[0] = 94;
         },
         0},
        {"surface lighting needs the combiner end hook",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             // Index 6 is the combiner end hook, the same entry that the fixture sets by name.
             r.fragment_hooks.hooks[6] = RendererDuomar::kPicaShaderHookAbsent;
         },
         0},
        {"surface lighting needs the view",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             r.fragment_hooks.features = static_cast<std::uint32_t>(PicaShaderHookFeature::UsesPrimaryColor);
         },
         0},
        {"shadow rendering gets neither lighting nor toon",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             s.Toon.Mode = ToonMode::PicaMaterial;
             // Fragment mode 3 blocks both effects at once; each of them would add bits in the
             // default mode.
             r.fragment_mode = 3;
         },
         0},
        {"directional shadow receiver",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             r.directional_shadow_receiver = 1;
         },
         0x804},
        {"directional shadow receiver needs an opaque draw",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             r.directional_shadow_receiver = 1;
             // Only the receiver bit 0x4 depends on depth write; the lighting itself stays at
             // 0x800.
             r.depth_write = 0;
         },
         0x800},
        {"point shadow receiver",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
             // The bit 0x10000 needs both this mode and the draw's receiver flag, and comes on top
             // of 0x1800. The next row sets the flag without the mode and gets nothing extra.
             s.PointShadows.Mode = PointShadowMode::CubeMaps;
             r.point_shadow_receiver = 1;
             r.depth_write = 0;  // not required
         },
         0x11800},
        {"point shadows off",
         [](R& r, S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             r.point_shadow_receiver = 1;
         },
         0x800},
        {"AO on an opaque draw", [](R&, S& s) { s.AO.Mode = AmbientOcclusionMode::GTAO; }, 0x118},
        {"AO on a translucent, depth-less draw",
         [](R& r, S& s) {
             s.AO.Mode = AmbientOcclusionMode::GTAO;
             r.depth_test = 0;
             r.depth_write = 0;
             // A draw that is not opaque loses only bit 0x8, and 0x110 stays. Those two bits
             // follow from the settings, so they are present for any scene draw while AO is on.
             r.fragment_mode = 1;
         },
         0x110},
        {"AO on a draw writing no colour",
         [](R& r, S& s) {
             s.AO.Mode = AmbientOcclusionMode::CACAO;
             // Mask 8 writes alpha only, which costs the draw bit 0x8 just like missing depth.
             r.color_mask = 8;
         },
         0x110},
        {"AO off, reflections on", [](R&, S& s) { s.Reflections.Mode = ReflectionMode::HiZ; }, 0x120},
        {"AO off, GI on", [](R&, S& s) { s.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI; }, 0x2110},
        {"Brixelizer GI with specular, reflections off",
         [](R&, S& s) {
             s.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
             // Specular GI adds 0x20, the bit that reflections ask for by themselves, so 0x2110
             // becomes 0x2130.
             s.GlobalIllumination.Specular = true;
         },
         0x2130},
        {"toon outline",
         [](R&, S& s) {
             s.Toon.Mode = ToonMode::PicaMaterial;
             // The outline brings 0x600 for the draw and the shared 0x110 in addition to toon's
             // own 0x1.
             s.Toon.OutlineEnabled = true;
         },
         0x711},
        {"toon outline needs depth write exactly 1",
         [](R& r, S& s) {
             s.Toon.Mode = ToonMode::PicaMaterial;
             s.Toon.OutlineEnabled = true;
             // The value has to equal 1, not merely be non-zero: with 3 the 0x600 part goes away
             // and 0x111 is left.
             r.depth_write = 3;
         },
         0x111},
        {"toon without outline", [](R&, S& s) { s.Toon.Mode = ToonMode::PostProcessPreview; }, 0x1},
        {"texture relief",
         [](R&, S& s) {
             s.AO.Mode = AmbientOcclusionMode::GTAO;
             // Relief adds 0x8000 to the 0x118 that AO gives to an opaque draw.
             s.AO.TextureRelief = AoReliefLevel::Medium;
         },
         0x8118},
        {"texture relief needs a relief class up to 2",
         [](R& r, S& s) {
             s.AO.Mode = AmbientOcclusionMode::GTAO;
             s.AO.TextureRelief = AoReliefLevel::Medium;
             // Classes 0 to 2 take part; 3 is the first value beyond them and removes only the
             // relief bit.
             r.relief = 3;
         },
         0x118},
        {"texture relief needs AO, not just a normal guide",
         [](R&, S& s) {
             s.Reflections.Mode = ReflectionMode::HiZ;
             // Reflections alone also bring the 0x100 bit, but relief depends on the AO mode
             // itself, so even the strong level adds nothing.
             s.AO.TextureRelief = AoReliefLevel::Strong;
         },
         0x120},
        {"MXAO geometry normals", [](R&, S& s) { s.AO.Mode = AmbientOcclusionMode::MXAO; }, 0x20118},
        {"MXAO depth normals",
         [](R&, S& s) {
             s.AO.Mode = AmbientOcclusionMode::MXAO;
             // Normals taken from depth make the face-normal bit 0x20000 unnecessary, which leaves
             // the same 0x118 as GTAO.
             s.AO.Mxao.Normals = MxaoNormalSource::Depth;
         },
         0x118},
        {"MXAO depth normals, view 12",
         [](R&, S& s) {
             s.AO.Mode = AmbientOcclusionMode::MXAO;
             s.AO.Mxao.Normals = MxaoNormalSource::Depth;
             // Debug view 12 brings the face-normal bit back although the depth source would not
             // ask for it.
             s.MxaoDebugView = 12;
         },
         0x20118},
        {"face normal needs depth write",
         [](R& r, S& s) {
             s.AO.Mode = AmbientOcclusionMode::MXAO;
             // Missing depth write costs both the face-normal bit 0x20000 and bit 0x8, so 0x20118
             // shrinks to 0x110.
             r.depth_write = 0;
         },
         0x110},
        {"screen-space GI face normal",
         [](R&, S& s) { s.GlobalIllumination.Mode = GlobalIlluminationMode::ScreenSpaceGI; }, 0x22110},
    };
    for (const Case& c : cases) {
        Draw draw;
        EffectsSettings settings;
        c.edit(draw.request, settings);
        EXPECT_EQ(draw.Features(settings), c.expected) << c.name;
    }
}

TEST(PicaShaderInstrumentationFeatures, ProfileTable) {
    struct Case {
        const char* name;
        // The edit sees settings only, as a profile is resolved without a draw and must allow for
        // all draws made under those settings.
        std::function<void(EffectsSettings&)> edit;
        bool temporal;
        bool directional;
        std::uint32_t expected;
    };
    using S = EffectsSettings;
    // Profiles leave out conditions that vary between draws, but keep those that follow from the
    // settings: the directional flag alone gives 0, and native PBR does not get bit 0x4.
    const Case cases[] = {
        {"nothing", [](S&) {}, false, false, 0},
        {"temporal motion", [](S&) {}, true, false, 0xC2},
        {"directional without per-pixel lighting", [](S&) {}, false, true, 0},
        {"per-pixel with directional", [](S& s) { s.SurfaceLighting = SurfaceLightingMode::PerPixel; }, false, true,
         0x804},
        {"native PBR with directional", [](S& s) { s.SurfaceLighting = SurfaceLightingMode::NativePBR; }, false, true,
         0x1800},
        {"toon together with PBR",
         [](S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
             // No single draw gets 0x1801. Draws in slot 3 ask for 0x801 and the others for
             // 0x1800, and the profile has to hold the union of both.
             s.Toon.Mode = ToonMode::PicaMaterial;
         },
         false, false, 0x1801},
        {"AO with relief",
         [](S& s) {
             s.AO.Mode = AmbientOcclusionMode::GTAO;
             s.AO.TextureRelief = AoReliefLevel::Subtle;
         },
         false, false, 0x8118},
        {"point shadows are never part of a profile",
         [](S& s) {
             s.SurfaceLighting = SurfaceLightingMode::PerPixel;
             // The point-shadow bit is left out although the mode is on, so the property test
             // below has to remove it from a draw before comparing.
             s.PointShadows.Mode = PointShadowMode::CubeMaps;
         },
         false, false, 0x800},
        {"toon outline",
         [](S& s) {
             s.Toon.Mode = ToonMode::PicaMaterial;
             s.Toon.OutlineEnabled = true;
         },
         false, false, 0x711},
        {"MXAO", [](S& s) { s.AO.Mode = AmbientOcclusionMode::MXAO; }, false, false, 0x20118},
        {"Brixelizer GI with specular",
         [](S& s) {
             s.GlobalIllumination.Mode = GlobalIlluminationMode::BrixelizerGI;
             s.GlobalIllumination.Specular = true;
         },
         false, false, 0x2130},
    };
    for (const Case& c : cases) {
        EffectsSettings settings;
        c.edit(settings);
        EXPECT_EQ(ResolvePicaShaderProfileFeatures(settings, c.temporal, c.directional), c.expected) << c.name;
    }
}

// The prewarm builds every pipeline a profile can request: no draw may request a bit outside it.
TEST(PicaShaderInstrumentationFeatures, EveryDrawLiesInsideItsProfile) {
    // The fixed seed gives the same sequence in every run, so the draw number in a failure message
    // leads back to the same draw. Adding or moving a pick changes all draws after it.
    std::mt19937 random(109);
    // The result lies in 0 to n - 1. The largest n here is 16, so the narrowing cast loses
    // nothing.
    auto pick = [&](unsigned n) { return static_cast<std::uint8_t>(random() % n); };
    int nonzero = 0;
    for (int i = 0; i < 20000; ++i) {
        EffectsSettings settings;
        // The bound must cover the enumerators: values at or above it are never drawn, so a mode
        // added later stays untested until its bound is raised.
        settings.SurfaceLighting = static_cast<SurfaceLightingMode>(pick(4));
        settings.PointShadows.Mode = static_cast<PointShadowMode>(pick(2));
        settings.GlobalIllumination.Mode = static_cast<GlobalIlluminationMode>(pick(3));
        settings.GlobalIllumination.Specular = pick(2) == 1;
        settings.AO.Mode = static_cast<AmbientOcclusionMode>(pick(4));
        settings.AO.Mxao.Normals = static_cast<MxaoNormalSource>(pick(3));
        settings.AO.TextureRelief = static_cast<AoReliefLevel>(pick(4));
        // A bound of 13 includes view 12, the one that changes the result in the table above.
        settings.MxaoDebugView = pick(13);
        settings.Reflections.Mode = static_cast<ReflectionMode>(pick(3));
        settings.Toon.Mode = static_cast<ToonMode>(pick(3));
        settings.Toon.OutlineEnabled = pick(2) == 1;

        Draw draw;
        PicaShaderPipelineRequest& r = draw.request;
        // About two draws in three end up in domain 1: half directly and a third of the rest by
        // chance. An even pick would leave most draws with no features and the property with
        // little to test.
        r.domain = pick(2) == 0 ? 1 : pick(3);
        r.layer = pick(5);
        r.fragment_mode = pick(4);
        r.depth_test = pick(2);
        // This includes 2, a value that is neither off nor exactly 1.
        r.depth_write = pick(3);
        r.color_mask = pick(16);
        r.perspective = pick(2);
        r.surface_lighting = pick(2);
        r.pbr.texture_slot = pick(4);
        r.temporal_motion = pick(2);
        r.directional_shadow_receiver = pick(2);
        r.point_shadow_receiver = pick(2);
        r.relief = pick(4);
        // Each of these breaks one part of the fixture in about a quarter of the draws,
        // independently, so draws with several unusable hooks occur as well.
        if (pick(4) == 0) r.vertex_hooks.previous_program_source = {};
        if (pick(4) == 0) r.vertex_hooks.hook_layout.surface.inner_input = 16;
        if (pick(4) == 0) r.fragment_hooks.features = 0;

        const std::uint32_t features = ResolvePicaDrawInstrumentationFeatures(r, settings);
        // Temporal motion and the directional receiver are random for each draw, so the profile
        // has to allow for both.
        const std::uint32_t profile = ResolvePicaShaderProfileFeatures(settings, true, true);
        nonzero += features != 0 ? 1 : 0;
        // What remains are bits the draw wants but the profile lacks. For a draw with 0x11800 the
        // point-shadow bit is removed first, and 0x1800 must then be covered by the profile.
        ASSERT_EQ(features & ~Bit(F::PointShadowReceiver) & ~profile, 0u)
            << "draw " << i << " features 0x" << std::hex << features << " profile 0x" << profile;
    }
    // Zero features lie inside any profile, so the loop would pass trivially if every draw
    // resolved to 0. At least a quarter of the 20000 draws must ask for something.
    EXPECT_GT(nonzero, 5000);
}

// The environment switch, each value in a process of its own (the answer is read once).
TEST(PicaFaceNormalGuideSwitch, ADigitOneFollowedByAnythingIsOn) {
    // This must come before the first query: the answer is kept for the life of the process, so a
    // value read by another test would decide this one.
    WEXOR_REQUIRE_ISOLATED("frelk_shaders_face_normal_guide_1x");
    EXPECT_TRUE(PicaFaceNormalGuideDiagnosticRequested());
    EffectsSettings settings;
    settings.Reflections.Mode = ReflectionMode::HiZ;
    // Reflections alone give 0x120, as in the draw table; the switch adds the face-normal bit
    // 0x20000.
    EXPECT_EQ(Draw().Features(settings), 0x20120u);
    // The profile must gain the same bit, or draws under the switch would fall outside what the
    // prewarm builds.
    EXPECT_EQ(ResolvePicaShaderProfileFeatures(settings, false, false), 0x20120u);
    // Only the switch asks for the face normal here: a draw or profile with no other bit stays at 0,
    // and a draw without depth write does not get it.
    EXPECT_EQ(Draw().Features(EffectsSettings{}), 0u);
    EXPECT_EQ(ResolvePicaShaderProfileFeatures(EffectsSettings{}, false, false), 0u);
    Draw no_depth_write;
    no_depth_write.request.depth_write = 0;
    // Only the face-normal bit goes away; the 0x120 for reflections does not depend on depth
    // write.
    EXPECT_EQ(no_depth_write.Features(settings), 0x120u);
}

TEST(PicaFaceNormalGuideSwitch, ZeroIsOff) {
    WEXOR_REQUIRE_ISOLATED("frelk_shaders_face_normal_guide_0");
    // The variable is set in this process, so its value is what counts, not its mere presence.
    EXPECT_FALSE(PicaFaceNormalGuideDiagnosticRequested());
}

TEST(PicaFaceNormalGuideSwitch, EmptyIsOff) {
    WEXOR_REQUIRE_ISOLATED("frelk_shaders_face_normal_guide_empty");
    // An empty value counts as off and not as a request, although the variable exists.
    EXPECT_FALSE(PicaFaceNormalGuideDiagnosticRequested());
}

}  // namespace
}  // namespace Frelk::Wexor
