// The surface lighting block over a synthetic set of 96 float registers: the native lighting it reads,
// the lights it adds and clears, and the inputs that give no block at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace {

using namespace Frelk::RendererDuomar;
using Vec4 = std::array<float, 4>;

// Builds the surface lighting block from a small synthetic register file and checks the result
// against values worked out by hand. Fixture describes a vertex program's register layout, fills
// those registers with three native lights that each take a different path, and turns its members
// into a request in Build. A test edits a Fixture, calls Build, and compares lanes of the block;
// the builder sees edits made after one Build at the next, since the request is put together anew.
// Camera must be called before Build where local, scene or placed lights or the enabled
// environment are tested, because these need a view.
constexpr std::uint8_t kLightingBit = 1;
constexpr std::uint8_t kDiffuse = 10;
constexpr std::uint8_t kAmbient = 11;
constexpr std::uint8_t kSelectorRegister = 12;
constexpr std::uint8_t kViewRegister = 4;
constexpr float kSelector = 7.0f;

// A vertex program whose lighting reads the diffuse and ambient registers 10 and 11, compares each light's
// fourth direction lane with register 12's y, and keeps its three lights at registers 20, 23 and 26; the
// camera rows are registers 4 to 6.
struct Fixture {
    PicaVertexShaderHookLayout hooks;
    std::array<Vec4, 96> registers{};
    // Bit 1 set turns the lighting on; the unlit case below clears the whole word.
    std::uint32_t booleans = 1u << kLightingBit;
    PicaNativeLightBinding binding;
    PicaEnvironmentLighting environment;
    std::optional<PicaSurfaceLightingView> view;
    std::optional<PicaPointShadowAssignment> assignment;
    // The length in bytes of the register span, 1536 for all 96. A test shortens it to make a
    // register unreachable without touching the array.
    std::size_t floatBytes = 96 * 16;

    Fixture() {
        PicaVertexTransformLayout& transform = hooks.transform;
        // An operation of 0 counts as no transform and gives no block.
        transform.operation = 1;
        transform.projection_first_uniform = 0;
        transform.projection_rows = 4;
        // The groups do not overlap: projection at registers 0 to 3, view at 4 to 6, model at 7 to
        // 9, material and selector at 10 to 12, lights at 20 to 28.
        transform.view_first_uniform = kViewRegister;
        transform.view_rows = 3;
        transform.model_first_uniform = 7;
        transform.model_rows = 3;
        transform.position_input = 0;
        transform.normal_input = 1;
        PicaVertexSurfaceLayout& surface = hooks.surface;
        surface.normal_temporary = 0;
        surface.tint_boolean_uniform = kLightingBit;
        surface.tint_first_uniform = kDiffuse;
        surface.tint_second_uniform = kAmbient;
        surface.inner_boolean_uniform = 2;
        surface.inner_input = 3;
        surface.inner_scale = {kSelectorRegister, 0};
        // The pair is register and lane, so the selector is register 12, lane 1, which holds 7.
        surface.light_selector = {kSelectorRegister, 1};
        // Each entry is the first of three consecutive registers: direction, diffuse, ambient.
        // Light 0 thus has its diffuse in register 21, which later tests overwrite directly.
        surface.light_rows = {20, 23, 26};
        registers[4] = {1, 0, 0, 0};
        registers[5] = {0, 1, 0, 0};
        registers[6] = {0, 0, 1, 0};
        registers[kDiffuse] = {0.5f, 0.25f, 1.0f, 1.0f};
        registers[kAmbient] = {0.2f, 0.4f, 0.6f, 1.0f};
        registers[kSelectorRegister] = {1.0f, kSelector, 0.0f, 0.0f};
        // The fourth direction lane equals the selector, so this light is active. Its coloured
        // diffuse makes it the one direct light of the fixture.
        Light(0, {0, -1, 0, kSelector}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0});
        Light(1, {1, 0, 0, 3.0f}, {1, 0, 0, 1}, {9, 9, 9, 0});        // the selector is 7: inactive
        Light(2, {0, 0, -1, kSelector}, {0, 0, 0, 1}, {1, 1, 1, 0});  // black: ambient only
    }

    void Light(std::size_t i, Vec4 direction, Vec4 diffuse, Vec4 ambient) {
        const std::size_t base = hooks.surface.light_rows[i];
        registers[base] = direction;
        registers[base + 1] = diffuse;
        registers[base + 2] = ambient;
    }

    // A camera translated by (0, 0, -5).
    void Camera() { view = BuildPicaSurfaceLightingView({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}); }

    // The span points into this fixture's registers, so the fixture must outlive it.
    std::span<const std::uint8_t> Floats() const {
        return {reinterpret_cast<const std::uint8_t*>(registers.data()), floatBytes};
    }

    // The request holds pointers to the fixture's own members and is used within this call alone.
    // An unset view or assignment is passed as null, which is how the tests express its absence.
    std::optional<PicaSurfaceLightingUniforms> Build() const {
        PicaSurfaceLightingRequest request;
        request.hooks = &hooks;
        request.boolUniforms = booleans;
        request.floatUniforms = Floats();
        request.lightBinding = &binding;
        request.environment = &environment;
        request.view = view ? &*view : nullptr;
        request.pointShadows = assignment ? &*assignment : nullptr;
        return BuildPicaSurfaceLightingUniforms(request);
    }
};

void ExpectNear(const Vec4& actual, const Vec4& expected, const char* label) {
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_NEAR(actual[c], expected[c], 1e-5f) << label << " lane " << c;
    }
}

TEST(PicaSurfaceLightingUniformsTest, NativeLightingFromTheRegisters) {
    const Fixture f;
    const auto native = ReadPicaNativeSurfaceLighting(f.hooks, f.booleans, f.Floats());
    ASSERT_TRUE(native.has_value());
    EXPECT_EQ(native->enabled, 1u);
    // Bit i stands for light i, and it needs both an active light and a diffuse that is not black.
    EXPECT_EQ(native->directMask, 0x1u);  // light 1 inactive, light 2 black
    EXPECT_EQ(native->mode, 2);
    // The register holds the direction in which the light travels; the result is negated to point
    // toward the source, and the last lane becomes the active flag. The negated zeros are -0.0,
    // which still compare equal to 0.
    EXPECT_EQ(native->lights[0].direction_enabled, (Vec4{0, 1, 0, 1}));
    EXPECT_EQ(native->lights[1].direction_enabled, (Vec4{-1, 0, 0, 0}));
    // Active lights only: 0.5 and 1.0 of the material ambient; light 1's 9s are not added.
    ExpectNear(native->resolvedAmbient, {0.3f, 0.6f, 0.9f, 0.0f}, "resolved ambient");

    const auto block = f.Build();
    ASSERT_TRUE(block.has_value());
    // The lanes are the lighting switch, the scene point count, the scene directional count, and a
    // word with flags in the low bits and the placed light count from bit 8 up.
    EXPECT_EQ(block->control, (std::array<std::uint32_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(block->lights[0].direction_enabled, (Vec4{0, 1, 0, 1}));
    EXPECT_EQ(block->lights[1], PicaSurfaceLight{});  // inactive: cleared
    EXPECT_EQ(block->material_diffuse, f.registers[kDiffuse]);
    ExpectNear(block->resolved_ambient, {0.3f, 0.6f, 0.9f, 0.0f}, "block ambient");
    // With the environment off the local and fog strengths are 0 and the native ambient keeps its
    // full weight of 1. The last lane is 1 when the environment is enabled.
    EXPECT_EQ(block->environment_parameters, (Vec4{0, 1, 0, 0}));
    EXPECT_EQ(block->view_to_world_linear[1], (Vec4{0, 1, 0, 0}));  // the camera rows' inverse

    Fixture unlit;
    unlit.booleans = 0;
    const auto dark = ReadPicaNativeSurfaceLighting(unlit.hooks, unlit.booleans, unlit.Floats());
    // Switched-off lighting is a valid reading with mode 0, not a failure, and the block is still
    // built with its native lights cleared.
    ASSERT_TRUE(dark.has_value());
    EXPECT_EQ(dark->mode, 0);
    const auto darkBlock = unlit.Build();
    ASSERT_TRUE(darkBlock.has_value());
    EXPECT_EQ(darkBlock->control[0], 0u);
    for (const PicaSurfaceLight& light : darkBlock->lights) {
        EXPECT_EQ(light, PicaSurfaceLight{});
    }

    Fixture ambientOnly;
    // Register 21 is light 0's diffuse. With it black no direct light is left, and the mode falls
    // from 2 to 1.
    ambientOnly.registers[21] = {0, 0, 0, 1};
    EXPECT_EQ(ReadPicaNativeSurfaceLighting(ambientOnly.hooks, ambientOnly.booleans, ambientOnly.Floats())->mode, 1);
}

TEST(PicaSurfaceLightingUniformsTest, InputsThatGiveNoBlock) {
    struct Case {
        const char* name;
        // A plain function pointer suffices because the lambdas capture nothing; each works on the
        // fixture it is handed.
        void (*edit)(Fixture&);
    };
    const Case cases[] = {
        {"a light row outside the span", [](Fixture& f) { f.floatBytes = 27 * 16; }},
        {"a NaN light lane", [](Fixture& f) { f.registers[24][2] = std::numeric_limits<float>::quiet_NaN(); }},
        {"an infinite material", [](Fixture& f) { f.registers[kDiffuse][3] = std::numeric_limits<float>::infinity(); }},
        {"a surface layout out of range", [](Fixture& f) { f.hooks.surface.light_rows[0] = 94; }},
        {"no transform", [](Fixture& f) { f.hooks.transform.operation = 0; }},
        {"a view scaled by 1e-5 (determinant 1e-15)",
         [](Fixture& f) {
             for (std::size_t j = 0; j < 3; ++j) {
                 f.registers[kViewRegister + j][j] = 1e-5f;
             }
         }},
        {"a local light without a view", [](Fixture& f) { f.binding.selectedLights[0].kind = 2; }},
        {"the environment without a view", [](Fixture& f) { f.environment.enabled = true; }},
        {"33 scene points",
         [](Fixture& f) {
             auto points = std::make_shared<PicaScenePointLights>();
             // The count alone triggers the refusal; the entries keep their defaults.
             points->count = 33;
             f.binding.scenePointLights = points;
             // The camera is set so that a missing view cannot be the reason for the refusal; the
             // cases below do the same.
             f.Camera();
         }},
        {"a scene point with setting 4",
         [](Fixture& f) {
             auto points = std::make_shared<PicaScenePointLights>();
             // The group selects an entry of environment.pointLights. The bad one sits in the
             // second light, so checking just the first would miss it.
             points->lights[1].group = 4;
             points->count = 2;
             f.binding.scenePointLights = points;
             f.Camera();
         }},
        {"three scene directionals",
         [](Fixture& f) {
             auto directionals = std::make_shared<PicaSceneDirectionalLights>();
             directionals->count = 3;
             f.binding.sceneDirectionalLights = directionals;
             f.Camera();
         }},
        {"17 placed lights",
         [](Fixture& f) {
             f.environment.enabled = true;
             f.environment.placedLightCount = 17;
             f.Camera();
         }},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps one edit from hiding the effect of another.
        Fixture f;
        c.edit(f);
        EXPECT_FALSE(f.Build().has_value()) << c.name;
    }
    // The counterpart to the cases: the unedited fixture with a camera does give a block.
    Fixture fine;
    fine.Camera();
    EXPECT_TRUE(fine.Build().has_value());
}

TEST(PicaSurfaceLightingUniformsTest, SceneLightsTakeTheReferenceColour) {
    Fixture f;
    f.Camera();
    auto directionals = std::make_shared<PicaSceneDirectionalLights>();
    directionals->lights[0].sourceIdentity = 40;
    directionals->lights[0].directionTowardSource = {0, 1, 0};
    directionals->lights[0].color = {2, 2, 2};
    directionals->count = 1;
    f.binding.sceneDirectionalLights = directionals;
    auto points = std::make_shared<PicaScenePointLights>();
    // Identity, world position, colour, radius, group and a flag, in that order. Group 1 takes its
    // intensity, radius scale and tint from environment.pointLights[1] below.
    points->lights[0] = {50, {1, 2, 3}, {1, 1, 1}, 2.0f, 1, false};
    points->lights[1] = {51, {0, 0, 0}, {1, 1, 1}, 2.0f, 2, false};  // its setting is off
    points->lights[2] = {52, {0, 0, 0}, {1, 1, 1}, 0.0f, 1, false};  // no radius
    points->count = 3;
    f.binding.scenePointLights = points;
    f.environment.pointLights[1].intensity = 2.0f;
    f.environment.pointLights[1].radiusScale = 1.5f;
    f.environment.pointLights[1].colorTint = {1.0f, 0.5f, 1.0f};
    f.environment.pointLights[2].enabled = false;
    // A native slot that is also the scene's point light 50: lit by the scene entry only.
    f.binding.selectedLights[0].sourceIdentity = 50;
    f.assignment = PicaPointShadowAssignment{};
    // The index in ids is the shadow slot, so the light with identity 50 gets slot 3, seen later
    // in the last colour lane.
    f.assignment->ids[3] = 50;
    f.assignment->point_shadow = {1, 0.5f, 512, 2};
    f.assignment->point_shadow_atlas = {1.0f / 3096, 1.0f / 2064, 0.015625f, 1};

    const auto block = f.Build();
    ASSERT_TRUE(block.has_value());
    // Native slot 0 shares identity 50 with a scene point, so it is cleared to avoid lighting the
    // surface twice.
    EXPECT_EQ(block->lights[0], PicaSurfaceLight{});
    EXPECT_EQ(block->control[2], 1u);
    ExpectNear(block->scene_directions[0], {0, 1, 0, 0}, "scene direction");
    // The reference is the material diffuse {0.5, 0.25, 1}; times the light's 2 it gives {1, 0.5,
    // 2}.
    ExpectNear(block->scene_directional_colors[0], {1.0f, 0.5f, 2.0f, 0}, "colour x diffuse reference");
    EXPECT_EQ(block->control[1], 1u);
    // The camera moves z = 3 by -5 to -2, and the radius 2 times the scale 1.5 is 3.
    ExpectNear(block->scene_points[0].position_radius, {1, 2, -2, 3}, "view position, radius x 1.5");
    // Green, for example, is 1 x tint 0.5 x intensity 2 x reference 0.25 = 0.25.
    ExpectNear(block->scene_points[0].color, {1.0f, 0.25f, 2.0f, 3.0f}, "tint x intensity x reference, slot 3");
    EXPECT_EQ(block->scene_points[1], PicaSurfaceScenePointLight{});
    EXPECT_EQ(block->point_shadow, f.assignment->point_shadow);
    EXPECT_EQ(block->point_shadow_atlas, f.assignment->point_shadow_atlas);
    // Mode 2: no baked path.
    EXPECT_EQ(block->baked_reference_up, Vec4{});

    // A black material diffuse makes the ambient the reference colour, and with no direct light the
    // baked reference up is the world up seen from the camera.
    f.registers[kDiffuse] = {0, 0, 0, 1};
    // The reference is now the material ambient {0.2, 0.4, 0.6}, so the same light of 2 gives
    // {0.4, 0.8, 1.2}.
    const auto ambient = f.Build();
    ASSERT_TRUE(ambient.has_value());
    ExpectNear(ambient->scene_directional_colors[0], {0.4f, 0.8f, 1.2f, 0}, "colour x ambient reference");
    ExpectNear(ambient->scene_points[0].color, {0.4f, 0.4f, 1.2f, 3.0f}, "point x ambient reference");
    EXPECT_EQ(ambient->baked_reference_up, (Vec4{0, 1, 0, 1}));
}

TEST(PicaSurfaceLightingUniformsTest, LocalNativeLightsMoveToTheView) {
    Fixture f;
    f.Camera();
    PicaNativeLightSlot& slot = f.binding.selectedLights[0];
    // Kind 2 makes the slot a local light, which has a position and radius and therefore needs the
    // view.
    slot.kind = 2;
    slot.sourceIdentity = 60;
    slot.positionWorld = {1, 1, 1};
    slot.radius = 4.0f;
    // Red is 0.25 / 0.5 x 0.5 = 0.25 and blue 0.5 / 0.25 x 2 = 4. Green was used as 0, so it takes
    // the colour 1 rather than dividing by zero.
    slot.values = {0.5f, 1.0f, 2.0f, 0.5f, 0.0f, 0.25f};  // light colour, then the colour the game used
    f.registers[21] = {0.25f, 0.75f, 0.5f, 1.0f};
    const auto block = f.Build();
    ASSERT_TRUE(block.has_value());
    ExpectNear(block->lights[0].position_radius, {1, 1, -4, 4}, "view position");
    // Per channel native / used x colour, or the colour where the game used 0; no assignment: slot -1.
    ExpectNear(block->lights[0].diffuse, {0.25f, 1.0f, 4.0f, -1.0f}, "diffuse");

    f.environment.enabled = true;
    // A local strength of 0 removes the light from the block altogether instead of leaving a black
    // entry.
    f.environment.nativeLocalStrength = 0.0f;
    EXPECT_EQ(f.Build()->lights[0], PicaSurfaceLight{});
}

TEST(PicaSurfaceLightingUniformsTest, PlacedLightCodesAndShapes) {
    Fixture f;
    f.Camera();
    f.environment.enabled = true;
    f.environment.nativeLocalStrength = 1.0f;
    // The shared values make the entries differ just in kind, spread, sidedness and reach, so a
    // difference in the result can be traced to one of these.
    const auto placed = [](PicaPlacedLightKind kind, float spread, bool twoSided = false, float reach = 3.0f) {
        PicaPlacedLight light;
        light.kind = kind;
        light.spreadDegrees = spread;
        light.twoSided = twoSided;
        light.reach = reach;
        light.positionWorld = {0, 0, 1};
        light.linearColorTimesIntensity = {2, 2, 2};
        light.halfExtents = {0.5f, 0.25f};
        light.cosBeamHalfAngle = 0.5f;
        light.cosCoreHalfAngle = 0.75f;
        light.castShadows = true;
        light.identity = 70;
        return light;
    };
    f.environment.placedLights = {placed(PicaPlacedLightKind::Disc, 0.4f),
                                  placed(PicaPlacedLightKind::Rectangle, 180.0f, true),
                                  placed(PicaPlacedLightKind::Disc, 90.5f),
                                  placed(PicaPlacedLightKind::Spot, 10.0f),
                                  placed(PicaPlacedLightKind::Point, 10.0f, false, 0.0f),  // no reach: skipped
                                  placed(static_cast<PicaPlacedLightKind>(6), 10.0f),      // unknown kind
                                  placed(PicaPlacedLightKind::Sun, 10.0f, false, 0.0f)};
    f.environment.placedLightCount = 7;
    f.assignment = PicaPointShadowAssignment{};
    f.assignment->ids[5] = 70;
    const auto block = f.Build();
    ASSERT_TRUE(block.has_value());
    // Seven go in and two are skipped. The survivors close up in order, which puts the sun at
    // index 4.
    EXPECT_EQ(block->control[3] >> 8, 5u);
    // The lane packs the kind code, 8 for a two-sided light, and 16 times (180 - whole degrees of
    // spread). Here that is 4 + 16 x 179 = 2868.
    EXPECT_EQ(block->placed_lights[0].axis_kind[3], 4.0f + 16.0f * 179.0f);  // 0.4 clamps to 1 degree
    EXPECT_EQ(block->placed_lights[1].axis_kind[3], 3.0f + 8.0f);            // 180 adds nothing
    EXPECT_EQ(block->placed_lights[2].axis_kind[3], 4.0f + 16.0f * 89.0f);   // 90.5 rounds away from zero
    // A spot adds nothing for its spread of 10 degrees; its cone goes to tangent_shape as cosines
    // instead.
    EXPECT_EQ(block->placed_lights[3].axis_kind[3], 2.0f);
    EXPECT_EQ(block->placed_lights[4].axis_kind[3], 5.0f);  // the sun without reach
    ExpectNear(block->placed_lights[0].position_reach, {0, 0, -4, 3}, "view position and reach");
    ExpectNear(block->placed_lights[0].color, {1.0f, 0.5f, 2.0f, 5.0f}, "colour x reference, slot 5");
    // The sun has identity 70 as well, which is assigned slot 5, yet it still gets -1.
    EXPECT_EQ(block->placed_lights[4].color[3], -1.0f);  // a sun casts no point shadow
    EXPECT_EQ(block->placed_lights[3].tangent_shape, (Vec4{0.5f, 0.75f, 0, 0}));
    // The last lane, 0.25, is the second half extent; the spot above leaves it at 0.
    EXPECT_EQ(block->placed_lights[0].tangent_shape, (Vec4{0.5f, 0, 0, 0.25f}));
}

TEST(PicaSurfaceLightingUniformsTest, EnvironmentStrengthsAndKeyLight) {
    Fixture f;
    f.Camera();
    f.environment.enabled = true;
    f.environment.preserveSceneBrightness = false;
    f.environment.nativeLocalStrength = 0.75f;
    f.environment.nativeAmbientStrength = 0.5f;
    f.environment.fogStrength = 0.25f;
    f.environment.ambientColor = {1, 0.5f, 1};
    f.environment.ambientIntensity = 2.0f;
    // Direction, colour and intensity. The intensity travels in the last lane of the direction and
    // is not multiplied into the colour.
    f.environment.directionalLights[0] = {{0, 0, 1}, {1, 1, 0.5f}, 2.0f};
    f.environment.directionalLights[1] = {{1, 0, 0}, {0.5f, 0.5f, 0.5f}, 0.0f};  // no gain: not written
    const auto block = f.Build();
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->environment_parameters, (Vec4{0.75f, 0.5f, 0.25f, 1.0f}));
    // Blue is colour 1 x intensity 2 x material ambient 0.6 = 1.2. Added to half of the native
    // 0.9, it makes the 1.65 of the resolved ambient below.
    ExpectNear(block->environment_ambient, {0.4f, 0.4f, 1.2f, 0}, "ambient x intensity x material ambient");
    // Native 0.3, 0.6, 0.9 at half strength plus the environment's ambient.
    ExpectNear(block->resolved_ambient, {0.55f, 0.7f, 1.65f, 0}, "resolved ambient");
    EXPECT_EQ(block->control[3] & 1u, 0u);
    ExpectNear(block->environment_directions[0], {0, 0, 1, 2}, "key");
    ExpectNear(block->environment_colors[0], {0.5f, 0.25f, 0.5f, 0}, "key colour x reference");
    EXPECT_EQ(block->environment_directions[1], Vec4{});

    // Following the scene's main light: its direction and its colour.
    auto directionals = std::make_shared<PicaSceneDirectionalLights>();
    directionals->lights[0].sourceIdentity = 40;
    // The length is 2 on purpose: the block must hold the normalised direction {0, 1, 0}.
    directionals->lights[0].directionTowardSource = {0, 2, 0};
    directionals->lights[0].color = {0.5f, 1, 1};
    directionals->count = 1;
    f.binding.sceneDirectionalLights = directionals;
    f.environment.keyLightDirection = KeyLightDirection::SceneMain;
    const auto following = f.Build();
    ASSERT_TRUE(following.has_value());
    ExpectNear(following->environment_directions[0], {0, 1, 0, 2}, "the main light's direction");
    // Red is key 1 x main 0.5 x reference 0.5 = 0.25.
    ExpectNear(following->environment_colors[0], {0.25f, 0.25f, 0.5f, 0}, "key x main x reference");

    // Without direct native light the baked path is active: the reference up and the unit key's colour are
    // written, and the key light even without gain.
    f.registers[21] = {0, 0, 0, 1};
    // Zero intensity would normally leave the entry unwritten, as with light 1 above; the baked
    // path still writes the key's direction, with a gain of 0.
    f.environment.directionalLights[0].intensity = 0.0f;
    const auto baked = f.Build();
    ASSERT_TRUE(baked.has_value());
    EXPECT_EQ(baked->baked_reference_up, (Vec4{0, 1, 0, 1}));
    // The unit key is white, so the key's own colour stays out: blue is 1 x 1 x 1 = 1, where the
    // key's 0.5 would have halved it.
    ExpectNear(baked->baked_reference_key, {0.25f, 0.25f, 1.0f, 0}, "unit key x main x reference");
    ExpectNear(baked->environment_directions[0], {0, 1, 0, 0}, "the key without gain");
}

}  // namespace
