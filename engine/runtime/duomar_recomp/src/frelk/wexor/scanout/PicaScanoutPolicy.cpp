/*
 * Turns the scanout settings of one picture into the push constants that the scanout shader reads,
 * and derives the picture's extent and its effect variant back from those constants. The functions
 * keep no state, and each result depends on the argument alone. Validation is a separate step
 * which the builder does not call; the builder only guards its own divisions against a zero size.
 */
#include "frelk/wexor/scanout/PicaScanoutPolicy.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {
namespace {

std::uint32_t Bit(std::uint32_t flags, unsigned bit) {
    return (flags >> bit) & 1u;
}

// Written as a negated comparison so that NaN also gives 1. Rounding matters because a float
// inverse is inexact: 1/1080 turns back into a value only near 1080, which truncation could make
// 1079. The clamp keeps the cast within 32 bits.
std::uint32_t ExtentOf(float inverse) {
    if (!(inverse > 0.0f) || !std::isfinite(inverse)) {
        return 1;
    }
    const double side = std::round(1.0 / static_cast<double>(inverse));
    return static_cast<std::uint32_t>(std::clamp(side, 1.0, 4294967295.0));
}

}  // namespace

bool ValidatePicaScanoutPolicyInput(const PicaScanoutPolicyInput& policy) {
    const auto encoding = static_cast<std::uint8_t>(policy.colorEncoding);
    return policy.outputWidth != 0 && policy.outputHeight != 0 && (encoding == 1 || encoding == 2);
}

ScanoutState BuildPicaScanoutPushConstants(const PicaScanoutPolicyInput& policy) {
    ScanoutState state;
    // The two flag bits cancel each other: with neither or both set the result is 1, with exactly
    // one set it is 0. Flags 0x21 give 1 ^ 1 ^ 1 = 1, and 0x20 gives 0.
    state.flip_y = 1u ^ Bit(policy.transferFlags, 0) ^ Bit(policy.transferFlags, 5);
    state.aa_mode = policy.antiAliasingMode;
    // The MXAO debug view replaces the picture, so its occlusion is not composed over the scene.
    const bool mxaoDebug = policy.mxaoDebugView != 0 && policy.aoMode == 3;
    state.ambient_occlusion = policy.ambientOcclusion && !policy.effectsSuppressed && !mxaoDebug ? 1u : 0u;
    state.outline = policy.outline && !policy.effectsSuppressed ? 1u : 0u;
    state.reflections = policy.reflections && !policy.effectsSuppressed ? 1u : 0u;
    state.inverse_size = {1.0f / static_cast<float>(std::max(policy.outputWidth, 1u)),
                          1.0f / static_cast<float>(std::max(policy.outputHeight, 1u))};
    // The width setting is given for a 1080-pixel-high output.
    state.outline_width =
        policy.outlineWidth * static_cast<float>(std::min(policy.outputWidth, policy.outputHeight)) / 1080.0f;
    state.outline_depth_sensitivity = policy.outlineDepthSensitivity;
    state.outline_normal_sensitivity = policy.outlineNormalSensitivity;
    state.outline_opacity = policy.outlineOpacity;
    state.outline_softness = policy.outlineSoftness;
    state.outline_color = policy.outlineTint;
    state.reflection_strength = policy.reflectionStrength;
    state.reflection_max_distance = policy.reflectionMaxDistance;
    state.reflection_thickness = policy.reflectionThickness;
    state.reflection_edge_fade = policy.reflectionEdgeFade;
    state.reflection_max_steps = policy.reflectionMaxSteps;
    state.reflection_roughness_bias = policy.reflectionRoughnessBias;
    state.reflection_debug = policy.reflectionDebugView;
    state.reflection_normal_reject = 0.0f;
    state.hiz_mip_count = std::max(policy.hizMipCount, 1u);
    const bool linear = policy.colorEncoding == SceneColorEncoding::HighDynamicRange;
    state.input_linear = linear ? 1u : 0u;
    // Encoding is left to an sRGB target when there is one; doing it in the shader as well would
    // apply the curve twice.
    state.encode_srgb = linear && !policy.targetIsSrgb ? 1u : 0u;
    state.projection_scale_x = 1.0f;
    state.projection_scale_y = 1.0f;
    state.projection_offset_x = 0.0f;
    state.projection_offset_y = 0.0f;
    state.near_plane = 0.1f;
    state.far_plane = 1000.0f;
    if (policy.cameraValid) {
        // Column-major: entry (column c, row r) is projection[c * 4 + r].
        const std::array<float, 16>& projection = policy.camera.projection;
        state.projection_scale_x = projection[0];
        state.projection_scale_y = projection[5];
        // Column 2, rows 0 and 1: 2 * 4 + 0 = 8 and 2 * 4 + 1 = 9.
        state.projection_offset_x = projection[8];
        state.projection_offset_y = projection[9];
        state.near_plane = policy.camera.nearPlane;
        state.far_plane = policy.camera.farPlane;
    }
    return state;
}

std::array<std::uint32_t, 2> PicaScanoutExtent(const ScanoutState& state) {
    return {ExtentOf(state.inverse_size[0]), ExtentOf(state.inverse_size[1])};
}

PicaScanoutEffects PicaScanoutEffectsOf(const ScanoutState& state) {
    // Only mode 1 asks for FXAA; any other mode selects a variant without it.
    return {state.outline != 0u, state.aa_mode == 1u};
}

}  // namespace Frelk::Wexor
