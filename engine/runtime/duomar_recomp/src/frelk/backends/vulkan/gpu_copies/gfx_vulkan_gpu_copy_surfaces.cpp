// The renderer's GPU copy surfaces: publication and capture, the guest bytes read lazily from a capture,
// the flush of the frame's recorded prefix those reads need, pins, the retirements and destructions with the
// textures derived from a surface, the images of restored surfaces, the derivation over the renderer's store,
// and whether a target's scene is resolved.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"

namespace Frelk {

bool GfxRenderingAPIVulkan::SetPinnedPicaTextureCopies(std::span<const RendererDuomar::PicaTextureCopyReference> copies,
                                                       std::string*) {
    gpuCopies_.Surfaces().Pin(copies);
    return true;
}

void GfxRenderingAPIVulkan::PublishGpuTextureCopySurface(GpuTextureCopySurface& surface) {
    gpuCopies_.Surfaces().Publish(surface);
}

bool GfxRenderingAPIVulkan::CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source,
                                                        GpuTextureCopySurface& surface) {
    surface.image = VK_NULL_HANDLE;
    surface.internalWidth = 0;
    surface.internalHeight = 0;
    if (source.image == VK_NULL_HANDLE || source.width == 0 || source.height == 0 ||
        !effectPasses_.rawCopyCapture_.Available()) {
        return false;
    }
    Wexor::NriOwnedTexture2D texture;
    if (!effectPasses_.interop_.CreateOwnedTexture2D(source.width, source.height, VK_FORMAT_R8G8B8A8_UNORM, texture, 1,
                                                     true) ||
        texture.image == VK_NULL_HANDLE) {
        return false;
    }
    Wexor::NriPicaDisplayCopyDesc desc;
    desc.frameSlot = frameState_.frameSlot;
    desc.frameSerial = frameState_.frameNumber;
    desc.source = source.image;
    desc.destination = texture.image;
    desc.format = source.format;
    desc.sourceWidth = desc.destinationWidth = source.width;
    desc.sourceHeight = desc.destinationHeight = source.height;
    desc.sourceShaderRead = source.sourceShaderRead;
    if (!effectPasses_.rawCopyCapture_.Execute(desc)) {
        gpuCopies_.ReleaseGpuTextureCopyImage(texture.image);
        return false;
    }
    surface.image = texture.image;
    surface.internalWidth = source.width;
    surface.internalHeight = source.height;
    surface.encoding = source.encoding;
    surface.sceneEffects = source.sceneEffects;
    surface.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return true;
}

bool GfxRenderingAPIVulkan::ReadGpuTextureCopyBytes(std::uint64_t key, std::uint32_t address,
                                                    std::span<std::uint8_t> bytes) {
    const auto found = gpuCopies_.Surfaces().copySurfaces.find(key);
    if (found == gpuCopies_.Surfaces().copySurfaces.end()) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    GpuTextureCopySurface& surface = found->second;
    GpuTextureCopySurfaceStore::Statistics& statistics = gpuCopies_.Surfaces().statistics;
    if (surface.encodedBytes.empty()) {
        const VkImage capture = surface.rawImage != VK_NULL_HANDLE ? surface.rawImage : surface.image;
        if (capture == VK_NULL_HANDLE) {
            return false;  // a restored surface before its image: nothing to encode yet
        }
        FlushGpuTextureCopyPrefix();
        const std::vector<std::uint8_t> pixels = CaptureNativePicaImageBytes(
            capture, surface.internalWidth, surface.internalHeight, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
        surface.encodedBytes =
            RendererDuomar::EncodePicaFramebuffer(pixels, surface.internalWidth, surface.internalHeight,
                                                  surface.sourceWidth, surface.sourceHeight, surface.sourceFormat);
        ++statistics.lazyEncodes;
        statistics.bytesReadBack += pixels.size();
    }
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::uint64_t next = std::uint64_t{address} + filled;
        const auto span = std::find_if(surface.spans.begin(), surface.spans.end(), [&](const auto& candidate) {
            return candidate.destinationAddress <= next &&
                   next < std::uint64_t{candidate.destinationAddress} + candidate.byteCount;
        });
        if (span == surface.spans.end()) {
            return false;
        }
        const std::uint64_t piece = std::min<std::uint64_t>(
            std::uint64_t{span->destinationAddress} + span->byteCount - next, bytes.size() - filled);
        // The piece's place in the encoded source surface; a span that starts before the surface is refused.
        const std::int64_t offset = static_cast<std::int64_t>(next) + span->sourceAddress -
                                    static_cast<std::int64_t>(span->destinationAddress) - surface.sourceAddress;
        if (offset < 0 || static_cast<std::uint64_t>(offset) + piece > surface.encodedBytes.size()) {
            return false;
        }
        std::memcpy(bytes.data() + filled, surface.encodedBytes.data() + offset, piece);
        filled += piece;
    }
    statistics.bytesServed += bytes.size();
    return true;
}

void GfxRenderingAPIVulkan::FlushGpuTextureCopyPrefix() {
    if (!frameState_.frameActive) {
        return;
    }
    EndNativePicaRenderPass();
    EndLegacyRenderPassForNativePica();
    WaitForAllPresents();
    const std::uint32_t slot = frameState_.frameSlot;
    const VkCommandBuffer commandBuffer = frameSync_.frameCommandBuffers_[slot];
    CheckVk(vkEndCommandBuffer(commandBuffer), "end materialization prefix");
    CheckVk(vkResetFences(device_, 1, &frameSync_.rawCopyFence_), "reset materialization fence");
    SubmitFrameCommandBuffer(commandBuffer, frameSync_.rawCopyFence_, VK_NULL_HANDLE, 0);
    CheckVk(vkWaitForFences(device_, 1, &frameSync_.rawCopyFence_, VK_TRUE, UINT64_MAX), "wait materialization fence");
    ++gpuCopies_.Surfaces().statistics.synchronousWaits;
    CheckVk(vkResetCommandBuffer(commandBuffer, 0), "reset materialization continuation");
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "begin materialization continuation");
    if (effectPasses_.interop_.Available() && !effectPasses_.interop_.WrapFrameCommandBuffer(slot, commandBuffer)) {
        throw std::runtime_error("cannot wrap materialization continuation in NRI");
    }
}

void GfxRenderingAPIVulkan::RetireGpuTextureCopyProducers(std::uint64_t completed) {
    for (const std::uint64_t key : gpuCopies_.Surfaces().RetiredKeys(completed)) {
        DestroyGpuTextureCopySurface(key);
    }
}

void GfxRenderingAPIVulkan::RetireGpuTextureCopySurfacesForTargetReset() {
    for (const std::uint64_t key : gpuCopies_.Surfaces().UnheldKeys()) {
        DestroyGpuTextureCopySurface(key);
    }
    gpuCopies_.Surfaces().ClearProtection();
}

void GpuTextureCopies::ReleaseGpuTextureCopyImage(VkImage image) {
    if (image == VK_NULL_HANDLE) {
        return;
    }
    const GpuTextureCopyPasses& passes = Passes();
    passes.rawCopyCapture.DropTexture(image);
    passes.rawCopyDerivation.DropTexture(image);
    if (passes.textureCache.ReleasePlainCopyImage(image)) {
        return;
    }
    passes.interop.DestroyOwnedTexture(image);
}

void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurface(std::uint64_t key) {
    const auto found = gpuCopies_.Surfaces().copySurfaces.find(key);
    if (found == gpuCopies_.Surfaces().copySurfaces.end()) {
        return;
    }
    // A derived texture samples nothing valid once its producer is gone: a later lookup derives it again
    // or falls back to the guest bytes.
    for (auto entry = picaTextureCache_.textureCache_.begin(); entry != picaTextureCache_.textureCache_.end();) {
        const std::vector<std::uint64_t>& keys = entry->second.copySurfaceKeys;
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            picaTextureCache_.ForgetReplacementResidency(entry->second);
            DestroyTexture(entry->second);
            entry = picaTextureCache_.textureCache_.erase(entry);
        } else {
            ++entry;
        }
    }
    gpuCopies_.ReleaseGpuTextureCopyImage(found->second.image);
    gpuCopies_.ReleaseGpuTextureCopyImage(found->second.rawImage);
    gpuCopies_.Surfaces().Forget(key);
}

void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurfaces(bool checkDeferredBytes) {
    const RendererDuomar::PicaDeferredWriteResolver& resolveAll = PicaPhysicalMemory().deferred_writes;
    if (checkDeferredBytes && resolveAll && !resolveAll()) {
        throw std::runtime_error("cannot retire GPU copies with unresolved guest bytes");
    }
    while (!gpuCopies_.Surfaces().copySurfaces.empty()) {
        DestroyGpuTextureCopySurface(gpuCopies_.Surfaces().copySurfaces.begin()->first);
    }
    gpuCopies_.Surfaces().ClearProtection();
}

void GfxRenderingAPIVulkan::MaterializeRestoredGpuTextureCopyProducers() {
    for (auto& [key, surface] : gpuCopies_.Surfaces().copySurfaces) {
        if (surface.restoredPixels.empty()) {
            continue;
        }
        const std::vector<std::uint8_t> pixels = std::move(surface.restoredPixels);
        surface.restoredPixels.clear();
        if (surface.image == VK_NULL_HANDLE &&
            pixels.size() == std::uint64_t{surface.internalWidth} * surface.internalHeight * 4) {
            gpuCopies_.MaterializeRestoredGpuTextureCopyImage(surface, pixels);
        }
    }
}

void GpuTextureCopies::MaterializeRestoredGpuTextureCopyImage(GpuTextureCopySurface& surface,
                                                              std::span<const std::uint8_t> pixels) {
    const GpuTextureCopyPasses& passes = Passes();
    TextureRecord record;
    try {
        passes.textureMaker.CreateNativePicaTextureImage(record, pixels, surface.internalWidth, surface.internalHeight,
                                                         1, VK_FORMAT_R8G8B8A8_UNORM, true);
    } catch (...) {
        passes.host.RetireNativePicaTexture(record);  // the frame may already hold its upload
        throw;
    }
    // The upload pass is done with the image: from here it belongs to the surface.
    passes.textureUploads.DropTexture(record.registeredImage);
    surface.image = record.image;
    surface.imageLayout = record.sampleLayout;
    if (!record.nriOwned) {
        // A plain image keeps its record (memory and view) until the surface releases it.
        passes.textureCache.KeepPlainCopyImage(std::move(record));
        return;
    }
    record.image = VK_NULL_HANDLE;
    record.registeredImage = VK_NULL_HANDLE;
    record.memory = VK_NULL_HANDLE;
    passes.host.DestroyTexture(record);
}

bool GfxRenderingAPIVulkan::NativePicaSceneFullyResolvedForTarget(std::uint64_t targetNamespace,
                                                                  std::uint32_t address) const {
    return nativePicaTargets_.NativePicaSceneFullyResolvedForTarget(targetNamespace, address);
}

bool GfxRenderingAPIVulkan::BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view,
                                                          std::uint64_t targetNamespace,
                                                          GpuTextureCopyDerivation& derivation,
                                                          GpuTextureCopyFallback* fallback, std::string* error) const {
    return Frelk::BuildGpuTextureCopyDerivation(view, targetNamespace, gpuCopies_.Surfaces().copySurfaces,
                                                gpuCopies_.Surfaces().producerRegistry, derivation, fallback, error);
}

bool GfxRenderingAPIVulkan::SampledFootprintInsideOwnedRect(const RendererDuomar::PicaDrawView& drawView,
                                                            const TextureRecord& record) const {
    return Frelk::SampledFootprintInsideOwnedRect(
        drawView, {record.sceneEffects, record.ownedMinX, record.ownedMinY, record.ownedMaxX, record.ownedMaxY,
                   record.declaredWidth, record.declaredHeight});
}

}  // namespace Frelk
