// The native PICA scene and texture operations the frame cycle calls at a frame's start and end. The
// native PICA scene path (render targets, display images, geometry buffers, texture-copy surfaces,
// material and texture caches, pipeline prewarming) is not part of this build: there is nothing to
// erase, retire, resize or prewarm, so these keep only the state the frame cycle itself reads (the
// sample count and the internal resolution scale in force, the texture generation last retired).
#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void GfxRenderingAPIVulkan::EraseUnkeptGpuTextureCopySurfaces() {}

void GfxRenderingAPIVulkan::ResetPicaFrameState() {}

void GfxRenderingAPIVulkan::ApplyNativePicaSampleCount(std::uint32_t samples) {
    sampleCount_ = samples;
    spdlog::info("native PICA MSAA changed to {} samples", samples);
}

void GfxRenderingAPIVulkan::ApplyInternalResolutionScale(float scale) {
    ResetNativePicaRenderTargets(true);
    appliedResolutionScale_ = scale;
}

void GfxRenderingAPIVulkan::ResetNativePicaRenderTargets(bool) {}

void GfxRenderingAPIVulkan::PrewarmNativePicaPipelines() {}

void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t) {}

void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaDisplayImages(std::uint32_t) {}

void GfxRenderingAPIVulkan::RetireGpuTextureCopyProducers(std::uint32_t) {}

void GfxRenderingAPIVulkan::RetireUnusedNativePicaMaterials() {}

void GfxRenderingAPIVulkan::RetireNativePicaTexturesOfOtherGenerations(std::uint64_t generation) {
    retiredTextureGeneration_ = generation;
}

void GfxRenderingAPIVulkan::ResizeNativePicaRenderTargets() {}

void GfxRenderingAPIVulkan::MarkNativePicaRenderTargetsForReallocation() {}

void GfxRenderingAPIVulkan::ClearPicaTemporalHistory() {}

void GfxRenderingAPIVulkan::EndNativePicaRenderPass() {}

}  // namespace Frelk
