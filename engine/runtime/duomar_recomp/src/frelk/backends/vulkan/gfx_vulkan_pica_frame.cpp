// The native PICA scene and texture operations the frame cycle calls at a frame's start. The render
// targets and their pass exist (gfx_vulkan_pica_targets.cpp, gfx_vulkan_pica_passes.cpp), and so does the
// pipeline prewarm (gfx_vulkan_pica_prewarm.cpp) and the texture cache's generation sweep
// (gfx_vulkan_pica_texture_cache.cpp), and the eviction of unused PBR materials is here; display images
// and geometry buffers are not part of this build yet: there is nothing of them to erase, retire or
// resize, so these keep only the state the frame cycle itself reads (the sample count and the internal
// resolution scale in force) and empty the draws' motion history whenever the targets it was drawn into
// change.
#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

// No surface carries a keep flag: the retirement rules of the copy surfaces decide when one goes
// (gfx_vulkan_gpu_copy_surfaces.cpp).
void GfxRenderingAPIVulkan::EraseUnkeptGpuTextureCopySurfaces() {}

void GfxRenderingAPIVulkan::ResetPicaFrameState() {}

void GfxRenderingAPIVulkan::ApplyNativePicaSampleCount(std::uint32_t samples) {
    sampleCount_ = samples;
    // The history's entries were drawn with the other sample count.
    ClearPicaTemporalHistory();
    spdlog::info("native PICA MSAA changed to {} samples", samples);
}

void GfxRenderingAPIVulkan::ApplyInternalResolutionScale(float scale) {
    ResetNativePicaRenderTargets(true);
    appliedResolutionScale_ = scale;
}

void GfxRenderingAPIVulkan::ResetNativePicaRenderTargets(bool) {
    ClearPicaTemporalHistory();
}

void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaGeometryBuffers(std::uint32_t) {}

void GfxRenderingAPIVulkan::ReleaseRetiredNativePicaDisplayImages(std::uint32_t) {}

void GfxRenderingAPIVulkan::RetireUnusedNativePicaMaterials() {
    // A material no draw bound for 240 frames (8 seconds at 30 Hz) gives its textures back.
    for (auto it = materials_.begin(); it != materials_.end();) {
        if (it->second.lastUsedFrame + 240 < frameState_.frameNumber) {
            RetireNativePicaMaterial(it->second.active);
            RetireNativePicaMaterial(it->second.pending);
            it = materials_.erase(it);
        } else {
            ++it;
        }
    }
}

void GfxRenderingAPIVulkan::ResizeNativePicaRenderTargets() {}

void GfxRenderingAPIVulkan::MarkNativePicaRenderTargetsForReallocation() {}

// An empty history has no previous frame: the next tracked frame reports every identified draw as new.
void GfxRenderingAPIVulkan::ClearPicaTemporalHistory() {
    picaTemporalHistory_ = {};
}

}  // namespace Frelk
