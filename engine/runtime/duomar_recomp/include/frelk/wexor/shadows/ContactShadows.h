#pragma once
// Screen-space contact shadows of the directional light: the projection of the camera that drew the frame
// with its depth made reversed and infinitely far, the per-frame dispatch (the light's screen position or
// direction, the settings in their safe ranges and the group counts of the 64-pixel ray segments), and the
// compute shader that marches each pixel towards the light through the contact depth. All pure; a light
// that cannot be marched gives the empty dispatch, which draws nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

inline constexpr std::uint32_t kContactShadowWaveSize = 64;
inline constexpr std::uint32_t kContactShadowMaxGroups = 4096;
inline constexpr std::uint32_t kContactShadowLengthClasses = 3;
inline constexpr std::uint32_t kContactShadowParamsBytes = 48;

// Its first 48 bytes are the compute shader's push-constant block `Params` (std430).
struct ContactShadowDispatch {
    std::array<std::int32_t, 2> screen_size{};
    std::array<std::int32_t, 2> light_offset{};  // 64 x the first wave index on each axis
    // x, y: the light's screen position in pixels, or its unit screen direction when parallel; z: its
    // projected depth; w: +1 or -1 (the camera's side), 0 parallel.
    std::array<float, 4> light_coordinate{};
    float surface_thickness = 0.01f;
    float opacity = 1.0f;
    float blur = 1.0f;
    float taa_frame_count = 0.0f;
    std::uint32_t waveSize = 0;                  // work groups along X
    std::array<std::uint32_t, 2> groupCounts{};  // along Y and Z; 0 for the empty dispatch
};
static_assert(offsetof(ContactShadowDispatch, waveSize) == kContactShadowParamsBytes);

// The camera's projection from its clip-to-world and view-to-world matrices, with the third row made
// (0, 0, 0, 1) so that the stored depth is 1 / clip w. None when the clip-to-world matrix is singular, the
// product is not finite, or the clip w does not depend on position (an orthographic camera).
std::optional<std::array<float, 16>> BuildContactShadowProjection(const std::array<float, 16>& clipToWorld,
                                                                  const std::array<float, 16>& viewToWorld);

// The dispatch of one frame: `contactMatrix` maps world space to contact clip space, `lightDirection`
// points from the scene towards the light, `temporalFrame` phases the noise.
ContactShadowDispatch ResolveContactShadowDispatch(const std::array<float, 16>& contactMatrix,
                                                   const std::array<float, 3>& lightDirection, std::uint32_t width,
                                                   std::uint32_t height, const ContactShadowSettings& settings,
                                                   std::uint64_t temporalFrame);

// The GLSL of "wexor_contact_shadows_<length>.comp": 2, 3 or 4 depth reads per thread for length 0, 1 and
// 2 or more.
std::string ContactShadowComputeShader(std::uint32_t length);

// The pass-shader file name of that length class ("wexor_contact_shadows_0.comp" .. "_2.comp").
std::string ContactShadowShaderName(std::uint32_t length);

}  // namespace Frelk::Wexor
