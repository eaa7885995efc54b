#pragma once
// What the diffuse GI pass asks of a device, as pure rules over copied limits and format features, so they
// can be tried on any device's numbers: the bindings and storage images the kernels need, the buffer range
// each planned buffer needs, the dispatch size of the largest grid and the one parameter upload per frame.
// Each returns the fixed message of the first failing rule, empty when the rules hold.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

#include "frelk/wexor/gi/plan/PassExtent.h"
#include "frelk/wexor/gi/plan/PassParameterLayout.h"
#include "frelk/wexor/gi/plan/PassResourcePlan.h"

namespace Frelk::Renderer::DiffuseGi {

// The largest parameter upload one vkCmdUpdateBuffer may make.
inline constexpr std::uint32_t kPassParameterUpdateLimit = 65536;

// The storage-buffer count per stage, then the optimal-tiling storage-image feature of R16G16B16A16_SFLOAT
// and R32_SFLOAT.
const char* PassDeviceReason(const VkPhysicalDeviceLimits& limits, VkFormatFeatureFlags illuminationFeatures,
                             VkFormatFeatureFlags accessibilityFeatures);

// The larger of the device's uniform offset alignment and 16.
std::uint32_t PassUniformAlignment(const VkPhysicalDeviceLimits& limits);

// The first used buffer in id order (the uniform parameters buffer aside) above maxStorageBufferRange.
std::string PassStorageRangeReason(const PassResourcePlan& plan, const VkPhysicalDeviceLimits& limits);

// 8 x 8 groups over the larger of the work and output sizes must fit maxComputeWorkGroupCount.
const char* PassDispatchReason(const PassExtent& extent, const VkPhysicalDeviceLimits& limits);

const char* PassParameterLayoutReason(const PassParameterLayout& layout);

}  // namespace Frelk::Renderer::DiffuseGi
