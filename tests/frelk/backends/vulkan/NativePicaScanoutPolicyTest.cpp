// The scanout's policy from what a display effect graph call left, checked through the push constants the
// scanout shader reads: a table of call states, each against the whole 128-byte block.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "frelk/backends/vulkan/NativePicaScanoutPolicy.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace {

using Frelk::NativePicaScanoutInputs;
using Frelk::Wexor::EffectsSettings;
using Frelk::Wexor::ScanoutState;
using Frelk::Wexor::SceneColorEncoding;

// A display image of the top screen (portrait, 240×400) shown display-encoded in a UNORM window.
NativePicaScanoutInputs Plain() {
    // What is not set here keeps its default, so a table row has to change just the inputs it is
    // about.
    NativePicaScanoutInputs inputs;
    inputs.width = 240;
    inputs.height = 400;
    inputs.sourceEncoding = SceneColorEncoding::Srgb;
    inputs.targetFormat = VK_FORMAT_B8G8R8A8_UNORM;
    return inputs;
}

// What the plain state gives with the default settings: nothing composed, no smoothing, the settings'
// reflection and outline values, the outline width for a 240-pixel short side, the default camera.
ScanoutState PlainState() {
    // The baseline that each row edits. Members left out here keep ScanoutState's own defaults,
    // and a change to a default in the settings has to be repeated in these numbers.
    ScanoutState state;
    // The flip is on when bit 0 of the transfer flags is clear; setting that bit turns it off.
    state.flip_y = 1;
    state.inverse_size = {1.0f / 240.0f, 1.0f / 400.0f};
    // Outline widths are given for a picture whose short side is 1080 pixels and scaled to the
    // real one: 1.25 * 240 / 1080 is about 0.28 pixels. The short side is the image's width here,
    // as it is stored portrait.
    state.outline_width = 1.25f * 240.0f / 1080.0f;
    state.outline_depth_sensitivity = 1.0f;
    state.outline_color = {0.03f, 0.04f, 0.06f};
    state.outline_opacity = 0.85f;
    state.outline_normal_sensitivity = 1.0f;
    state.reflection_strength = 0.65f;
    state.reflection_max_distance = 1500.0f;
    state.reflection_thickness = 8.0f;
    state.reflection_edge_fade = 0.08f;
    state.reflection_max_steps = 40;
    // The mip count is 1, not 0, when the inputs name no Hi-Z pyramid.
    state.hiz_mip_count = 1;
    // Without a scene camera the projection has unit scale and no offset, with planes at 0.1 and
    // 1000.
    state.projection_scale_x = 1.0f;
    state.projection_scale_y = 1.0f;
    state.near_plane = 0.1f;
    state.far_plane = 1000.0f;
    state.outline_softness = 1.0f;
    return state;
}

// Compares member by member, so that a failure names the field instead of reporting two unequal
// blocks. The 32 comparisons at four bytes each account for the 128 bytes. A member added to
// ScanoutState must be added here too, or no row will notice its value.
void ExpectSame(const ScanoutState& actual, const ScanoutState& expected) {
// Integer members must match exactly. The float variant below allows a few units in the last
// place, since a value such as the scaled outline width may be rounded differently on the two
// sides. Both append the member's name to the failure.
#define WEXOR_EXPECT_MEMBER(member) EXPECT_EQ(actual.member, expected.member) << #member
#define WEXOR_EXPECT_FLOAT(member) EXPECT_FLOAT_EQ(actual.member, expected.member) << #member
    WEXOR_EXPECT_MEMBER(flip_y);
    WEXOR_EXPECT_MEMBER(aa_mode);
    WEXOR_EXPECT_MEMBER(ambient_occlusion);
    WEXOR_EXPECT_MEMBER(outline);
    WEXOR_EXPECT_FLOAT(inverse_size[0]);
    WEXOR_EXPECT_FLOAT(inverse_size[1]);
    WEXOR_EXPECT_FLOAT(outline_width);
    WEXOR_EXPECT_FLOAT(outline_depth_sensitivity);
    WEXOR_EXPECT_FLOAT(outline_color[0]);
    WEXOR_EXPECT_FLOAT(outline_color[1]);
    WEXOR_EXPECT_FLOAT(outline_color[2]);
    WEXOR_EXPECT_FLOAT(outline_opacity);
    WEXOR_EXPECT_FLOAT(outline_normal_sensitivity);
    WEXOR_EXPECT_FLOAT(reflection_strength);
    WEXOR_EXPECT_FLOAT(reflection_max_distance);
    WEXOR_EXPECT_FLOAT(reflection_thickness);
    WEXOR_EXPECT_FLOAT(reflection_edge_fade);
    WEXOR_EXPECT_MEMBER(reflections);
    WEXOR_EXPECT_MEMBER(reflection_max_steps);
    WEXOR_EXPECT_MEMBER(hiz_mip_count);
    WEXOR_EXPECT_MEMBER(reflection_debug);
    WEXOR_EXPECT_FLOAT(projection_scale_x);
    WEXOR_EXPECT_FLOAT(projection_scale_y);
    WEXOR_EXPECT_FLOAT(projection_offset_x);
    WEXOR_EXPECT_FLOAT(projection_offset_y);
    WEXOR_EXPECT_FLOAT(near_plane);
    WEXOR_EXPECT_FLOAT(far_plane);
    WEXOR_EXPECT_FLOAT(reflection_roughness_bias);
    // No row sets this member and neither does the baseline, so it is held to ScanoutState's
    // default throughout.
    WEXOR_EXPECT_FLOAT(reflection_normal_reject);
    WEXOR_EXPECT_MEMBER(input_linear);
    WEXOR_EXPECT_MEMBER(encode_srgb);
    WEXOR_EXPECT_FLOAT(outline_softness);
#undef WEXOR_EXPECT_FLOAT
#undef WEXOR_EXPECT_MEMBER
}

TEST(NativePicaScanoutPolicyTest, EachCallStateReachesThePushConstants) {
    struct Case {
        const char* name;
        // Edits the plain inputs and the default settings into the state under test.
        std::function<void(NativePicaScanoutInputs&, EffectsSettings&)> given;
        // Edits the plain push constants in the same way. Whatever a row does not touch must keep
        // its baseline value, so a side effect on an unrelated member fails the row as well.
        std::function<void(ScanoutState&)> expected;
    };
    const std::vector<Case> cases = {
        {"plain", [](NativePicaScanoutInputs&, EffectsSettings&) {}, [](ScanoutState&) {}},
        {"transfer flipped by bit 0", [](NativePicaScanoutInputs& in, EffectsSettings&) { in.transferFlags = 0x1; },
         [](ScanoutState& s) { s.flip_y = 0; }},
        {"FXAA frame", [](NativePicaScanoutInputs& in, EffectsSettings&) { in.antiAliasing = 1; },
         [](ScanoutState& s) { s.aa_mode = 1; }},
        {"FXAA frame with SMAA planned: SMAA smooths instead",
         [](NativePicaScanoutInputs& in, EffectsSettings&) {
             // The smoothing mode stays 0 although the frame asks for FXAA. With both active the
             // picture would be smoothed twice.
             in.antiAliasing = 1;
             in.smaaPlanned = true;
         },
         [](ScanoutState&) {}},
        {"Hi-Z pyramid of 7 mips", [](NativePicaScanoutInputs& in, EffectsSettings&) { in.hizMipCount = 7; },
         [](ScanoutState& s) { s.hiz_mip_count = 7; }},
        {"occlusion bound", [](NativePicaScanoutInputs& in, EffectsSettings&) { in.ambientOcclusionBound = true; },
         [](ScanoutState& s) { s.ambient_occlusion = 1; }},
        {"outline active", [](NativePicaScanoutInputs& in, EffectsSettings&) { in.outlineActive = true; },
         [](ScanoutState& s) { s.outline = 1; }},
        {"reflections bound", [](NativePicaScanoutInputs& in, EffectsSettings&) { in.reflectionsBound = true; },
         [](ScanoutState& s) { s.reflections = 1; }},
        {"all three over an upscaled picture: still composed",
         [](NativePicaScanoutInputs& in, EffectsSettings&) {
             // An antialiased or upscaled picture does not contain the three effects yet, so the
             // scanout still has to add them.
             in.ambientOcclusionBound = in.outlineActive = in.reflectionsBound = true;
             in.antiAliasedOrUpscaledShown = true;
         },
         [](ScanoutState& s) { s.ambient_occlusion = s.outline = s.reflections = 1; }},
        {"all three over a composed picture: none again",
         [](NativePicaScanoutInputs& in, EffectsSettings&) {
             // Here the source already holds the effects. Their results are still bound, but
             // switching them on would apply them a second time.
             in.ambientOcclusionBound = in.outlineActive = in.reflectionsBound = true;
             in.sourceComposed = true;
         },
         [](ScanoutState&) {}},
        {"occlusion bound with the MXAO debug view on: the view shows instead",
         [](NativePicaScanoutInputs& in, EffectsSettings& e) {
             // Being bound is not enough for occlusion to be composed: with MXAO selected and a
             // nonzero debug view, the flag stays 0.
             in.ambientOcclusionBound = true;
             e.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::MXAO;
             e.MxaoDebugView = 2;
         },
         [](ScanoutState&) {}},
        {"occlusion bound with GTAO and an MXAO debug view: composed",
         [](NativePicaScanoutInputs& in, EffectsSettings& e) {
             // The debug view number belongs to MXAO alone. A value left over from it must not
             // switch off the occlusion when GTAO is the active mode.
             in.ambientOcclusionBound = true;
             e.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::GTAO;
             e.MxaoDebugView = 2;
         },
         [](ScanoutState& s) { s.ambient_occlusion = 1; }},
        {"linear source into a UNORM window: encoded by the shader",
         [](NativePicaScanoutInputs& in, EffectsSettings&) { in.sourceEncoding = SceneColorEncoding::Linear; },
         [](ScanoutState& s) { s.input_linear = s.encode_srgb = 1; }},
        {"linear source into a B8G8R8A8 sRGB window: encoded by the format",
         [](NativePicaScanoutInputs& in, EffectsSettings&) {
             // An sRGB format encodes on write in hardware, so encode_srgb must stay 0 here, or
             // the picture would be encoded twice and come out too bright.
             in.sourceEncoding = SceneColorEncoding::Linear;
             in.targetFormat = VK_FORMAT_B8G8R8A8_SRGB;
         },
         [](ScanoutState& s) { s.input_linear = 1; }},
        {"linear source into an R8G8B8A8 sRGB window",
         [](NativePicaScanoutInputs& in, EffectsSettings&) {
             // The other channel order takes the same path: both sRGB formats have to be
             // recognised, not just one.
             in.sourceEncoding = SceneColorEncoding::Linear;
             in.targetFormat = VK_FORMAT_R8G8B8A8_SRGB;
         },
         [](ScanoutState& s) { s.input_linear = 1; }},
        {"the frame's reflection and outline settings",
         [](NativePicaScanoutInputs&, EffectsSettings& e) {
             // The values differ from their defaults and nearly all from each other, so a setting
             // that is dropped or lands in the wrong member shows up.
             e.Reflections.Strength = 0.3f;
             e.Reflections.MaxDistance = 900.0f;
             e.Reflections.Thickness = 4.0f;
             e.Reflections.EdgeFade = 0.2f;
             e.Reflections.MaxSteps = 16;
             e.Reflections.RoughnessBias = 0.125f;
             e.Reflections.DebugView = 3;
             e.Toon.OutlineWidth = 2.0f;
             e.Toon.OutlineSoftness = 0.5f;
             e.Toon.OutlineDepthSensitivity = 3.0f;
             e.Toon.OutlineNormalSensitivity = 2.5f;
             e.Toon.OutlineTint = {1.0f, 0.0f, 0.5f};
             e.Toon.OutlineOpacity = 0.4f;
         },
         [](ScanoutState& s) {
             s.reflection_strength = 0.3f;
             s.reflection_max_distance = 900.0f;
             s.reflection_thickness = 4.0f;
             s.reflection_edge_fade = 0.2f;
             s.reflection_max_steps = 16;
             s.reflection_roughness_bias = 0.125f;
             s.reflection_debug = 3;
             // The only value in this row that is not passed on as it stands: 2.0 * 240 / 1080 is
             // about 0.44 pixels.
             s.outline_width = 2.0f * 240.0f / 1080.0f;
             s.outline_softness = 0.5f;
             s.outline_depth_sensitivity = 3.0f;
             s.outline_normal_sensitivity = 2.5f;
             s.outline_color = {1.0f, 0.0f, 0.5f};
             s.outline_opacity = 0.4f;
         }},
        {"the scene camera",
         [](NativePicaScanoutInputs& in, EffectsSettings&) {
             Frelk::Wexor::PicaPerspectiveCameraState camera;
             camera.nearPlane = 2.0f;
             camera.farPlane = 500.0f;
             // In a column-major 4x4 matrix, elements 0 and 5 are the x and y scale, and 8 and 9
             // are the x and y terms of the third column, which shift the projection off centre.
             // Four different values expose any swap between them.
             camera.projection[0] = 1.5f;
             camera.projection[5] = 2.5f;
             camera.projection[8] = 0.25f;
             camera.projection[9] = -0.125f;
             in.camera = camera;
         },
         [](ScanoutState& s) {
             s.projection_scale_x = 1.5f;
             s.projection_scale_y = 2.5f;
             s.projection_offset_x = 0.25f;
             s.projection_offset_y = -0.125f;
             s.near_plane = 2.0f;
             s.far_plane = 500.0f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inputs, settings and expectation are built anew for each row, so no row depends on the
        // ones before it.
        NativePicaScanoutInputs inputs = Plain();
        EffectsSettings effects;
        c.given(inputs, effects);
        // The path has two stages: inputs and settings become a policy, and the policy becomes
        // push constants. The check in between means that a row has to yield a valid policy and
        // not just matching numbers; a failure there ends the test, and the remaining rows do not
        // run.
        const Frelk::Wexor::PicaScanoutPolicyInput policy = Frelk::BuildNativePicaScanoutPolicy(inputs, effects);
        ASSERT_TRUE(Frelk::Wexor::ValidatePicaScanoutPolicyInput(policy));
        ScanoutState expected = PlainState();
        c.expected(expected);
        ExpectSame(Frelk::Wexor::BuildPicaScanoutPushConstants(policy), expected);
    }
}

}  // namespace
