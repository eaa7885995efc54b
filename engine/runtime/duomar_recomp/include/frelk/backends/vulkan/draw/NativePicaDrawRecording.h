#pragma once
// The record a recorded native PICA draw leaves in the renderer diagnostics. Pure.
#include <cstdint>

#include "frelk/backends/vulkan/WexorVulkanNativePicaDrawRecords.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {

// Alpha-tested opaque: depth test, alpha test and depth write on, no translucent blend, a red, green or
// blue write bit, in a multisampled frame (where alpha to coverage would matter).
bool NativePicaAlphaTestedOpaque(const RendererDuomar::PicaDrawView& draw, std::uint32_t sampleCount);

WexorVulkanNativePicaDrawRecord DescribeNativePicaDrawRecord(const RendererDuomar::PicaDrawView& draw,
                                                             std::uint32_t elementCount, std::uint32_t sampleCount);

}  // namespace Frelk
