// The backend's forwarders to the GPU texture copies for the operations its interface overrides or the
// tests call on it, each in the frame the part's CurrentFrame answers, and the texture cache host's copy dump.
#include <cstdint>
#include <span>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/texture_cache/VulkanTextureCacheHost.h"

namespace Frelk {

// Cannot fail: the result is true for any list, and the error string is left untouched.
bool GfxRenderingAPIVulkan::SetPinnedPicaTextureCopies(std::span<const RendererDuomar::PicaTextureCopyReference> copies,
                                                       std::string*) {
    gpuCopies_.SetPinnedPicaTextureCopies(copies);
    return true;
}

void GfxRenderingAPIVulkan::PublishGpuTextureCopySurface(GpuTextureCopySurface& surface) {
    gpuCopies_.PublishGpuTextureCopySurface(surface);
}

bool GfxRenderingAPIVulkan::CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source,
                                                        GpuTextureCopySurface& surface) {
    // The frame is asked for at the moment of the call because it carries the current slot,
    // command buffer and frame number. A frame kept from an earlier call would name the wrong ones
    // once the backend moves on.
    return gpuCopies_.CaptureGpuTextureCopySource(source, surface, gpuCopies_.CurrentFrame());
}

bool GfxRenderingAPIVulkan::ReadGpuTextureCopyBytes(std::uint64_t key, std::uint32_t address,
                                                    std::span<std::uint8_t> bytes) {
    // No frame is passed here: the copies fetch it themselves, and only when the bytes have to be
    // encoded first.
    return gpuCopies_.ReadGpuTextureCopyBytes(key, address, bytes);
}

void GfxRenderingAPIVulkan::FlushGpuTextureCopyPrefix() {
    gpuCopies_.FlushGpuTextureCopyPrefix(gpuCopies_.CurrentFrame());
}

void GfxRenderingAPIVulkan::MaterializeRestoredGpuTextureCopyProducers() {
    gpuCopies_.MaterializeRestoredGpuTextureCopyProducers();
}

void GfxRenderingAPIVulkan::RetireGpuTextureCopyProducers(std::uint64_t completed) {
    // The value is compared with the producer and consumer serials of each surface, which are
    // frame numbers.
    gpuCopies_.RetireGpuTextureCopyProducers(completed);
}

void GfxRenderingAPIVulkan::RetireGpuTextureCopySurfacesForTargetReset() {
    gpuCopies_.RetireGpuTextureCopySurfacesForTargetReset();
}

void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurface(std::uint64_t key) {
    // A key that is not in the store is ignored, so destroying a surface twice does no harm.
    gpuCopies_.DestroyGpuTextureCopySurface(key);
}

void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurfaces(bool checkDeferredBytes) {
    // The guest memory access is passed for its deferred write resolver, which runs before the
    // first surface goes when checkDeferredBytes is set. If it reports failure, the call throws
    // and the surfaces stay.
    gpuCopies_.DestroyGpuTextureCopySurfaces(PicaPhysicalMemory(), checkDeferredBytes);
}

bool GfxRenderingAPIVulkan::NativePicaSceneFullyResolvedForTarget(std::uint64_t targetNamespace,
                                                                  std::uint32_t address) const {
    // Answered by the render targets, not by the copies: whether a scene is resolved is target
    // state.
    return nativePicaTargets_.NativePicaSceneFullyResolvedForTarget(targetNamespace, address);
}

bool GfxRenderingAPIVulkan::BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view,
                                                          std::uint64_t targetNamespace,
                                                          GpuTextureCopyDerivation& derivation,
                                                          GpuTextureCopyFallback* fallback, std::string* error) const {
    // Leaves the store as it is; the serials and keys that tie a texture to its surfaces are
    // written later, in RecordGpuTextureCopyDerivation.
    return gpuCopies_.BuildGpuTextureCopyDerivation(view, targetNamespace, derivation, fallback, error);
}

bool GfxRenderingAPIVulkan::SubmitNativePicaTextureCopy(const RendererDuomar::PicaDisplayTransferView& view,
                                                        std::string* error) {
    return gpuCopies_.SubmitNativePicaTextureCopy(view, gpuCopies_.CurrentFrame(), error);
}

void GfxRenderingAPIVulkan::DumpGpuTextureCopyCapture(const GpuTextureCopySurface& surface) {
    gpuCopies_.DumpGpuTextureCopyCapture(surface, gpuCopies_.CurrentFrame());
}

void GfxRenderingAPIVulkan::TextureCacheHost::DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width,
                                                                         std::uint32_t height,
                                                                         const RendererDuomar::PicaTextureView& view,
                                                                         std::uint64_t producer, std::uint8_t encoding,
                                                                         bool sceneEffects) {
    // The call that really dumps ends the open render passes and restarts the frame's command
    // buffer, so pipelines and descriptors bound before it have to be bound again.
    backend_.gpuCopies_.DumpGpuTextureCopyConsumer(image, width, height, view, producer, encoding, sceneEffects,
                                                   backend_.gpuCopies_.CurrentFrame());
}

}  // namespace Frelk
