// The renderer's side of the raw copy GPU encoder, the texture copy submission and the copy dumps, which
// live in the GPU texture copies: the calls go through with the current frame, and what the encoder's
// growth replaced goes to the current frame slot, since a frame in flight may still use it (the word image
// with the slot's textures, the staging buffer with its buffers).
#include <cstdint>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/texture_cache/VulkanTextureCacheHost.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::EnsureRawCopyEncodeResources(std::uint32_t byteCount, std::string* error) {
    const bool ready = gpuCopies_.EnsureRawCopyEncodeResources(byteCount, error);
    gpuCopies_.RetireReplacedRawCopyObjects(TextureCopyFrame());
    return ready;
}

void GfxRenderingAPIVulkan::DestroyRawCopyEncodeResources() {
    Step("DestroyRawCopyEncodeResources");
    gpuCopies_.DestroyRawCopyEncodeResources();
}

GpuTextureCopyFrame GfxRenderingAPIVulkan::TextureCopyFrame() {
    const std::uint32_t slot = frameState_.frameSlot;
    return {PicaPhysicalMemory(),
            nativePicaTargets_.nativePicaRenderTargets_,
            frameResources_[slot].retiredBuffers,
            frameSync_.frameCommandBuffers_[slot],
            frameSync_.rawCopyFence_,
            vulkanDevice_.GraphicsQueue(),
            slot,
            frameState_.frameNumber,
            frameState_.frameActive,
            frameSync_.externalComputeSplit_,
            displayGraph_.scanoutPresented_};
}

bool GfxRenderingAPIVulkan::SubmitNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view,
                                                        std::string* error) {
    return gpuCopies_.SubmitNativePicaTextureCopy(view, TextureCopyFrame(), error);
}

void GfxRenderingAPIVulkan::DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface) {
    gpuCopies_.DumpGpuTextureCopyCapture(surface, TextureCopyFrame());
}

void GfxRenderingAPIVulkan::TextureCacheHost::DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width,
                                                                         std::uint32_t height,
                                                                         const RendererDuomar::PicaTextureView& view,
                                                                         std::uint64_t producer, std::uint8_t encoding,
                                                                         bool sceneEffects) {
    backend_.gpuCopies_.DumpGpuTextureCopyConsumer(image, width, height, view, producer, encoding, sceneEffects,
                                                   backend_.TextureCopyFrame());
}

}  // namespace Frelk
