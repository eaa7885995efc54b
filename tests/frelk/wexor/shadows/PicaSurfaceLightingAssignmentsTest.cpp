// The rim, water and key-colour parts of the surface lighting block: which rim settings switch the rim on,
// which water bodies a draw receives and in what order, and where the key colour comes from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace {

using namespace Frelk::RendererDuomar;
using Float4 = std::array<float, 4>;

// Members by their std140 offset, as the shader reads them.
Float4 Member(const PicaSurfaceLightingUniforms& block, std::size_t offset) {
    Float4 value{};
    // Copying 16 bytes by offset pins the layout itself: a member that moved in the struct would
    // fail here even if its name still compiled. The offset must leave 16 bytes within the block.
    std::memcpy(value.data(), reinterpret_cast<const std::uint8_t*>(&block) + offset, sizeof(value));
    return value;
}

PicaSurfaceLightingUniforms Filled() {
    PicaSurfaceLightingUniforms block;
    // The pattern is neither zero nor a value the tests expect, so a zero read back was really
    // written and an untouched member still equals a fresh Filled(). The cast to void* keeps
    // compilers from warning about memset on a class type.
    std::memset(static_cast<void*>(&block), 0x5c, sizeof(block));
    return block;
}

// Every field lies within its accepted range, so an edit to a single one is enough to explain why
// the rim goes off.
PicaRimLightSettings ValidRim() {
    PicaRimLightSettings rim;
    rim.enabled = true;
    rim.intensity = 2.0f;
    rim.sharpness = 3.0f;
    rim.azimuth = 90.0f;
    rim.coverage = 0.5f;
    rim.color = {0.2f, 0.4f, 0.6f};
    return rim;
}

TEST(PicaSurfaceLightingAssignmentsTest, RimIsWrittenOnlyFromValidSettings) {
    PicaSurfaceLightingUniforms block = Filled();
    AssignPicaSurfaceRim(block, ValidRim());
    // The third component tells the shader where the rim comes from: 1 for the settings' own
    // direction and colour, 2 for the scene lights, 0 for no rim.
    EXPECT_EQ(Member(block, 2912), (Float4{2.0f, 3.0f, 1.0f, 0.5f}));
    EXPECT_EQ(Member(block, 2928), (Float4{0.2f, 0.4f, 0.6f, 0.0f}));
    EXPECT_NEAR(Member(block, 2944)[0], 1.0f, 1e-6f);  // azimuth 90: the right of the screen
    EXPECT_NEAR(Member(block, 2944)[1], 0.0f, 1e-6f);
    EXPECT_EQ(Member(block, 2944)[2], 0.0f);
    EXPECT_EQ(Member(block, 2896), Member(Filled(), 2896));  // the member before the rim is left alone

    PicaRimLightSettings scene = ValidRim();
    scene.source = RimLightSource::SceneLights;
    // The block still holds the first rim. The zeros expected for coverage, colour and direction
    // thus show that the scene-light source clears what it does not use instead of leaving old
    // values behind.
    AssignPicaSurfaceRim(block, scene);
    EXPECT_EQ(Member(block, 2912), (Float4{2.0f, 3.0f, 2.0f, 0.0f}));
    EXPECT_EQ(Member(block, 2928), Float4{});
    EXPECT_EQ(Member(block, 2944), Float4{});

    struct Case {
        const char* name;
        void (*edit)(PicaRimLightSettings&);
    };
    // Each edit breaks one rule: intensity above 0 and at most 8, sharpness at least 1, azimuth
    // within 180 either way, coverage and colour at most 1. NaN fails every ordered comparison, so
    // it is rejected only if the check asks for a value in range rather than for one outside it.
    const Case off[] = {
        {"disabled", [](PicaRimLightSettings& r) { r.enabled = false; }},
        {"intensity 0", [](PicaRimLightSettings& r) { r.intensity = 0.0f; }},
        {"intensity above 8", [](PicaRimLightSettings& r) { r.intensity = 8.5f; }},
        {"sharpness below 1", [](PicaRimLightSettings& r) { r.sharpness = 0.5f; }},
        {"sharpness NaN", [](PicaRimLightSettings& r) { r.sharpness = std::numeric_limits<float>::quiet_NaN(); }},
        {"azimuth beyond 180", [](PicaRimLightSettings& r) { r.azimuth = -181.0f; }},
        {"coverage above 1", [](PicaRimLightSettings& r) { r.coverage = 1.5f; }},
        {"source 2", [](PicaRimLightSettings& r) { r.source = static_cast<RimLightSource>(2); }},
        {"colour above 1", [](PicaRimLightSettings& r) { r.color[1] = 1.1f; }},
    };
    for (const Case& c : off) {
        // A fresh pattern per case means that an early return without writing would fail: a
        // rejected rim has to be zeroed.
        PicaSurfaceLightingUniforms written = Filled();
        PicaRimLightSettings rim = ValidRim();
        c.edit(rim);
        AssignPicaSurfaceRim(written, rim);
        EXPECT_EQ(Member(written, 2912), Float4{}) << c.name;
        EXPECT_EQ(Member(written, 2928), Float4{}) << c.name;
        EXPECT_EQ(Member(written, 2944), Float4{}) << c.name;
    }
}

PicaSceneWaterBody Body(float minX, float minZ, float maxX, float maxZ, float height) {
    return {minX, minZ, maxX, maxZ, height, 0};
}

// Bodies are ranked by the area they share with the draw in x and z, once their height has passed.
// Body 3 shares 10 x 10 = 100, bodies 0 and 1 share 5 x 5 = 25 each and body 6 shares 2 x 2 = 4.
// The block has room for four.
TEST(PicaSurfaceLightingAssignmentsTest, WaterChoosesTheLargestOverlapsInOrder) {
    PicaSurfaceLightingView view;
    // Elements 12 to 14 are the translation of a column-major matrix. Three different values
    // reveal a swapped component in the first member of the water block.
    view.worldToView[12] = 1.0f;
    view.worldToView[13] = 2.0f;
    view.worldToView[14] = -3.0f;
    PicaSceneWaterBodies bodies;
    // The draw covers x 0..10, z 0..10, y 0..2.
    bodies.bodies[0] = Body(-5, -5, 5, 5, 1);     // overlap 25
    bodies.bodies[1] = Body(5, 5, 15, 15, 1);     // 25, after body 0
    bodies.bodies[2] = Body(0, 0, 10, 10, 6.5f);  // too high
    bodies.bodies[3] = Body(0, 0, 10, 10, -2);    // 100, within the margin below
    bodies.bodies[4] = Body(10, 10, 20, 20, 1);   // touching the corner: overlap 0, still chosen
    bodies.bodies[5] = Body(11, 0, 20, 10, 1);    // beside the draw
    bodies.bodies[6] = Body(2, 2, 4, 4, 1);       // 4: a fifth, ignored
    bodies.count = 7;
    // Twenty rings are four more than the block holds. Each carries its index in x, so the slot it
    // ends up in can be told.
    std::array<Float4, 20> rings{};
    for (std::size_t i = 0; i < rings.size(); ++i) {
        rings[i] = {float(i), 0, 0, 1};
    }
    PicaSurfaceWaterRequest request;
    request.view = &view;
    request.bodies = &bodies;
    request.boundsMinimum = {0, 0, 0};
    request.boundsMaximum = {10, 2, 10};
    request.clockSeconds = 4000.0;
    request.catalogWater = true;
    request.rings = rings;
    PicaSurfaceLightingUniforms block{};
    AssignPicaSurfaceWater(block, request);
    EXPECT_EQ(Member(block, 2512), (Float4{1.0f, 2.0f, -3.0f, 12.0f}));  // 8 whole water | 4 bodies
    EXPECT_EQ(Member(block, 2528), (Float4{0, 0, 10, 10}));
    EXPECT_EQ(Member(block, 2544), (Float4{-5, -5, 5, 5}));
    EXPECT_EQ(Member(block, 2560), (Float4{5, 5, 15, 15}));
    // Body 6 takes the last slot because its overlap of 4 beats body 4, which only touches the
    // draw's corner and shares 0.
    EXPECT_EQ(Member(block, 2576), (Float4{2, 2, 4, 4}));
    // The heights follow the order of the rectangles, so body 3's -2 comes first and not third or
    // fourth.
    EXPECT_EQ(Member(block, 2592), (Float4{-2, 1, 1, 1}));
    EXPECT_EQ(Member(block, 2608), (Float4{0.02f, 0.08f, 0.6f, 1.0f}));
    EXPECT_EQ(Member(block, 2624), (Float4{400.0f, 1.0f, 1.0f, -1e9f}));  // 4,000 s modulo 3,600
    EXPECT_EQ(Member(block, 2656 + 16 * 15), (Float4{15, 0, 0, 1}));
    // The ring array starts at 2656 and 16 rings of 16 bytes end at 2912, where the rim begins.
    // Ring 16 would put (16, 0, 0, 1) here, while the block started out as zeros.
    EXPECT_EQ(Member(block, 2912), Float4{});  // ring 16 and on are not written over the rim

    // Equal overlaps keep their order; a count above 64 reads 64 bodies; negative time is 0.
    PicaSceneWaterBodies equal;
    for (std::size_t i = 0; i < equal.bodies.size(); ++i) {
        equal.bodies[i] = Body(0, 0, 1, 1, float(i));
    }
    // The count is far beyond the array, so it must be limited before the loop or bodies would be
    // read past the end.
    equal.count = 1000;
    request.bodies = &equal;
    request.boundsMinimum = {0, 60, 0};
    request.boundsMaximum = {1, 70, 1};
    request.clockSeconds = -5.0;
    request.catalogWater = false;
    request.rings = {};
    AssignPicaSurfaceWater(block, request);
    // Every body shares the same area of 1, so only height and order decide. The draw's lowest
    // point is 60: height 56 is 4 below and still taken, 55 is not. Bodies 60 to 63 fit as well
    // but come after the four slots are full.
    EXPECT_EQ(Member(block, 2592), (Float4{56, 57, 58, 59}));
    // Without catalogue water the 8 is gone and just the four bodies remain.
    EXPECT_EQ(Member(block, 2512)[3], 4.0f);
    // A plain remainder of -5 would stay negative, so time below zero is held at 0.
    EXPECT_EQ(Member(block, 2624)[0], 0.0f);
}

PicaSceneDirectionalLight Directional(std::uint64_t id, std::array<float, 3> direction, std::array<float, 3> color,
                                      bool sky = false) {
    PicaSceneDirectionalLight light;
    light.sourceIdentity = id;
    light.directionTowardSource = direction;
    light.color = color;
    light.skyLight = sky;
    return light;
}

TEST(PicaSurfaceLightingAssignmentsTest, KeyColourFollowsTheMainSceneLightUnlessAuthored) {
    PicaEnvironmentLighting environment;
    environment.directionalLights[0].color = {0.5f, 1.0f, 2.0f};
    PicaSceneDirectionalLights lights;
    lights.lights[0] = Directional(1, {0, 1, 0}, {0.4f, -1.0f, 1.0f});
    lights.count = 1;
    // A light that is present but black differs from an empty set: with it no main light is found
    // and the key colour turns black, while an empty set leaves the environment's colour as it is.
    PicaSceneDirectionalLights unlit;
    unlit.lights[0] = Directional(1, {0, 1, 0}, {0, 0, 0});
    unlit.count = 1;
    PicaSceneDirectionalLights empty;
    // A sky light 2 degrees below the horizon: horizon factor smoothstep(0.5) = 0.5.
    const float below = std::sin(-2.0f * 3.14159265f / 180.0f);
    PicaSceneDirectionalLights sinking;
    sinking.lights[0] = Directional(1, {std::sqrt(1 - below * below), below, 0}, {1, 1, 1}, true);
    sinking.count = 1;
    struct Case {
        const char* name;
        KeyLightDirection mode;
        const PicaSceneDirectionalLights* lights;
        std::array<float, 3> expected;
    };
    // The scaled result is a product per channel: 0.5 x 0.4 = 0.2, then 1 x 0 because the light's
    // -1 counts as 0, then 2 x 1 = 2. The authored mode ignores the very same light.
    const Case cases[] = {
        {"authored keeps its colour", KeyLightDirection::Authored, &lights, {0.5f, 1.0f, 2.0f}},
        {"no scene lights", KeyLightDirection::SceneMain, nullptr, {0.5f, 1.0f, 2.0f}},
        {"an empty set", KeyLightDirection::SceneMain, &empty, {0.5f, 1.0f, 2.0f}},
        {"scaled by the main light, negative as 0", KeyLightDirection::SceneMain, &lights, {0.2f, 0.0f, 2.0f}},
        {"ambient mode follows too", KeyLightDirection::SceneAmbient, &lights, {0.2f, 0.0f, 2.0f}},
        {"no main light: black", KeyLightDirection::SceneMain, &unlit, {0, 0, 0}},
        {"times the horizon", KeyLightDirection::SceneMain, &sinking, {0.25f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        // The environment is shared by all cases and only its mode changes, so every expected
        // colour starts from (0.5, 1, 2). The result is returned, not stored back, or the factors
        // would pile up from case to case.
        environment.keyLightDirection = c.mode;
        const std::array<float, 3> color = ResolvePicaEnvironmentKeyColor(environment, c.lights);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(color[k], c.expected[k], 1e-3f) << c.name << " channel " << k;
        }
    }
}

}  // namespace
