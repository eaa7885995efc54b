#pragma once
// The backend's answers to its parts' host interfaces, held in one record the constructor makes before it
// attaches the parts; the backend declares it before the parts so that it outlives them. Only the constructor
// names these objects, so only core/gfx_vulkan_lifecycle.cpp includes this header.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/display/VulkanDisplayGraphHost.h"
#include "frelk/backends/vulkan/draw/VulkanDrawAnchorsHost.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/backends/vulkan/gpu_copies/VulkanGpuCopiesHost.h"
#include "frelk/backends/vulkan/legacy/VulkanLegacyHost.h"
#include "frelk/backends/vulkan/targets/VulkanTargetsHost.h"
#include "frelk/backends/vulkan/texture_cache/VulkanTextureCacheHost.h"

namespace Frelk {

// Made and destroyed in member order, as the separate host objects were.
struct GfxRenderingAPIVulkan::HostObjects {
    explicit HostObjects(GfxRenderingAPIVulkan& backend)
        : targetsHost(backend),
          textureCacheHost(backend),
          gpuCopiesHost(backend),
          displayGraphHost(backend),
          legacyHost(backend),
          drawRecorderHost(backend),
          drawAnchorsHost(backend) {}

    TargetsHost targetsHost;
    TextureCacheHost textureCacheHost;
    GpuCopiesHost gpuCopiesHost;
    DisplayGraphHost displayGraphHost;
    LegacyHost legacyHost;
    DrawRecorderHost drawRecorderHost;
    DrawAnchorsHost drawAnchorsHost;
};

}  // namespace Frelk
