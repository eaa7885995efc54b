#pragma once
// The 112-byte root constants both GTAO kernels read (`GtaoState` in their text), filled from the output
// extent, the scene camera, the depth encoding, the AO settings, the surface orientation and the normal
// guide's format:
//   - view_x = (0, s * 2 / P0, (P8 - s) / P0, 0) with s = -1 when the surface is mirrored, else 1, and
//     view_y = (2 / P5, 0, (P9 - 1) / P5, 0) (P = the column-major projection): PICA surfaces lie a quarter
//     turn from upright, so the camera's x axis runs along the image's rows and its y axis along the columns;
//   - depth = (near, far, far - near, 1) for depth linear between the planes, else (near * far, far,
//     far - near, 0);
//   - radius_fade, response and edge_filter carry the AO settings, edge_filter.y the square of the normal
//     guide's quantisation (2/255 for 8-bit unorm, 1/1024 for RGBA16F, 0 for anything else).
#include <vulkan/vulkan.h>

#include <cstdint>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

struct GtaoState {
    std::uint32_t extent[2] = {0, 0};
    std::uint32_t padding = 0;
    std::uint32_t quality = 0;
    float view_x[4] = {};
    float view_y[4] = {};
    float depth[4] = {};
    float radius_fade[4] = {};
    float response[4] = {};
    float edge_filter[4] = {};
};
static_assert(sizeof(GtaoState) == 112);

// The smallest step between two normal-guide values of that format; 0 where it is not known.
float NormalGuideQuantisation(VkFormat format);

GtaoState BuildGtaoState(std::uint32_t width, std::uint32_t height, const PicaPerspectiveCameraState& camera,
                         bool linearDepth, const AmbientOcclusionSettings& settings, PicaSurfaceCoordinates coordinates,
                         VkFormat normalFormat);

}  // namespace Frelk::Wexor
