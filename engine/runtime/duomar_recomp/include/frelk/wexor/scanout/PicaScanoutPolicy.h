#pragma once
// The renderer's scanout policy and the 128-byte push-constant block the scanout fragment shader reads
// (`ScanoutState`, std430, laid out byte for byte as the shader's `scanout` block). The renderer fills a
// `PicaScanoutPolicyInput` from the displayed transfer, the effect decisions and the graphics settings once
// per composition, validates it and converts it; the NRI scanout pass and the renderer's own Vulkan scanout
// pipeline push the same block at offset 0 for the fragment stage.
// Pure functions: no state, no lock, nothing thrown.
#include <array>
#include <cstddef>
#include <cstdint>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/scanout/PicaScanoutShaders.h"

namespace Frelk::Wexor {

struct PicaScanoutPolicyInput {
    std::uint32_t transferFlags = 0;     // flags of the display transfer that produced the displayed image
    std::uint32_t antiAliasingMode = 0;  // 1: the spatial anti-aliasing inside the scanout
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    std::uint32_t hizMipCount = 0;
    bool ambientOcclusion = false;
    bool outline = false;
    bool reflections = false;
    // The picture shown is a result of TAA, SMAA or an upscaler; no push constant depends on it.
    bool antiAliasedOrUpscaledShown = false;
    bool effectsSuppressed = false;      // none of the three effects is composed
    SceneColorEncoding colorEncoding{};  // of the display image: 1 linear, 2 display-encoded
    bool targetIsSrgb = false;           // the target format encodes sRGB itself
    std::uint8_t aoMode = 0;             // AO.Mode: 0 off, 1 GTAO, 2 CACAO, 3 MXAO
    std::uint8_t mxaoDebugView = 0;      // 0: off
    float reflectionStrength = 0.0f;
    float reflectionMaxDistance = 0.0f;
    float reflectionThickness = 0.0f;
    float reflectionEdgeFade = 0.0f;
    std::uint8_t reflectionMaxSteps = 0;
    float reflectionRoughnessBias = 0.0f;
    std::uint8_t reflectionDebugView = 0;
    float outlineWidth = 0.0f;  // for a 1080-pixel-high output
    float outlineSoftness = 0.0f;
    float outlineDepthSensitivity = 0.0f;
    float outlineNormalSensitivity = 0.0f;
    std::array<float, 3> outlineTint{};
    float outlineOpacity = 0.0f;
    PicaPerspectiveCameraState camera;
    bool cameraValid = false;
};

struct ScanoutState {
    std::uint32_t flip_y = 0;
    std::uint32_t aa_mode = 0;
    std::uint32_t ambient_occlusion = 0;
    std::uint32_t outline = 0;
    std::array<float, 2> inverse_size{};
    float outline_width = 0.0f;
    float outline_depth_sensitivity = 0.0f;
    std::array<float, 3> outline_color{};
    float outline_opacity = 0.0f;
    float outline_normal_sensitivity = 0.0f;
    float reflection_strength = 0.0f;
    float reflection_max_distance = 0.0f;
    float reflection_thickness = 0.0f;
    float reflection_edge_fade = 0.0f;
    std::uint32_t reflections = 0;
    std::uint32_t reflection_max_steps = 0;
    std::uint32_t hiz_mip_count = 0;
    std::uint32_t reflection_debug = 0;
    float projection_scale_x = 0.0f;
    float projection_scale_y = 0.0f;
    float projection_offset_x = 0.0f;
    float projection_offset_y = 0.0f;
    float near_plane = 0.0f;
    float far_plane = 0.0f;
    float reflection_roughness_bias = 0.0f;
    float reflection_normal_reject = 0.0f;
    std::uint32_t input_linear = 0;
    std::uint32_t encode_srgb = 0;
    float outline_softness = 0.0f;
};

inline constexpr std::uint32_t kScanoutStateBytes = 128;
static_assert(sizeof(ScanoutState) == kScanoutStateBytes);
static_assert(offsetof(ScanoutState, inverse_size) == 16);
static_assert(offsetof(ScanoutState, outline_color) == 32);
static_assert(offsetof(ScanoutState, outline_opacity) == 44);
static_assert(offsetof(ScanoutState, reflections) == 68);
static_assert(offsetof(ScanoutState, projection_scale_x) == 84);
static_assert(offsetof(ScanoutState, near_plane) == 100);
static_assert(offsetof(ScanoutState, input_linear) == 116);
static_assert(offsetof(ScanoutState, outline_softness) == 124);

// True when the output has both sides and the display image is linear (1) or display-encoded (2).
bool ValidatePicaScanoutPolicyInput(const PicaScanoutPolicyInput& policy);

// The push constants of the policy. Expects a policy that validated.
ScanoutState BuildPicaScanoutPushConstants(const PicaScanoutPolicyInput& policy);

// The output extent the block was built for, read back from `inverse_size`: each side rounded to the
// nearest integer (1 / (1 / 1920.0f) is a hair below 1920 in single precision), 1 where the inverse is not
// positive or not finite. The scanout describes its inputs with this extent.
std::array<std::uint32_t, 2> PicaScanoutExtent(const ScanoutState& state);

// The fragment shader variant that draws the block: the outline compiled in when `outline` is set, FXAA
// when `aa_mode` is 1, each left out otherwise.
PicaScanoutEffects PicaScanoutEffectsOf(const ScanoutState& state);

}  // namespace Frelk::Wexor
