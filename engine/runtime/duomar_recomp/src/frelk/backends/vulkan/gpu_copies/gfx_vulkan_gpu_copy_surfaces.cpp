// The GPU texture copies' surfaces: capture, the guest bytes read lazily from a capture, the flush of the
// frame's recorded prefix those reads need, the retirements and destructions with the textures derived from
// a surface (the host evicts those from the texture cache), the images of restored surfaces and the
// derivation over the part's store.
#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopies.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyFootprint.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureMaker.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"
#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"

namespace Frelk {

GpuTextureCopyFrame GpuTextureCopies::CurrentFrame() {
    return Passes().host.TextureCopyFrame();
}

// Copies the source into a new texture of the same size, with no scaling or guest encoding; those
// wait until the bytes are read or a texture is derived. The surface gets no key here, that is the
// work of Publish.
bool GpuTextureCopies::CaptureGpuTextureCopySource(const GpuTextureCopySourceImport& source,
                                                   GpuTextureCopySurface& surface, const GpuTextureCopyFrame& frame) {
    const GpuTextureCopyPasses& passes = Passes();
    // Cleared before the first check, so each return of false leaves a surface without an image or
    // extent, even if the caller passed one that was in use.
    surface.image = VK_NULL_HANDLE;
    surface.internalWidth = 0;
    surface.internalHeight = 0;
    if (source.image == VK_NULL_HANDLE || source.width == 0 || source.height == 0 ||
        !passes.rawCopyCapture.Available()) {
        return false;
    }
    Wexor::NriOwnedTexture2D texture;
    if (!passes.interop.CreateOwnedTexture2D(source.width, source.height, VK_FORMAT_R8G8B8A8_UNORM, texture, 1, true) ||
        texture.image == VK_NULL_HANDLE) {
        return false;
    }
    Wexor::NriPicaDisplayCopyDesc desc;
    desc.frameSlot = frame.frameSlot;
    desc.frameSerial = frame.frameNumber;
    desc.source = source.image;
    desc.destination = texture.image;
    desc.format = source.format;
    desc.sourceWidth = desc.destinationWidth = source.width;
    desc.sourceHeight = desc.destinationHeight = source.height;
    desc.sourceShaderRead = source.sourceShaderRead;
    if (!passes.rawCopyCapture.Execute(desc)) {
        // The surface does not own the texture yet, so it has to be released here. Going through
        // the common release also makes the passes drop whatever they hold for the image.
        ReleaseGpuTextureCopyImage(texture.image);
        return false;
    }
    surface.image = texture.image;
    surface.internalWidth = source.width;
    surface.internalHeight = source.height;
    surface.encoding = source.encoding;
    surface.sceneEffects = source.sceneEffects;
    // The readback in ReadGpuTextureCopyBytes names this layout as the current one, so the two
    // have to change together.
    surface.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    return true;
}

// The first read of a surface flushes the frame, reads the capture back and encodes it; later
// reads are served from encodedBytes. An unknown key gives false even for an empty range. When a
// later piece of the range fails, the result is false but the pieces before it are already written
// to the output.
bool GpuTextureCopies::ReadGpuTextureCopyBytes(std::uint64_t key, std::uint32_t address,
                                               std::span<std::uint8_t> bytes) {
    const auto found = surfaces_.copySurfaces.find(key);
    if (found == surfaces_.copySurfaces.end()) {
        return false;
    }
    if (bytes.empty()) {
        return true;
    }
    GpuTextureCopySurface& surface = found->second;
    GpuTextureCopySurfaceStore::Statistics& statistics = surfaces_.statistics;
    if (surface.encodedBytes.empty()) {
        // The raw image takes precedence when there is one, and is read with the same internal
        // extent as the normal image.
        const VkImage capture = surface.rawImage != VK_NULL_HANDLE ? surface.rawImage : surface.image;
        if (capture == VK_NULL_HANDLE) {
            return false;  // a restored surface before its image: nothing to encode yet
        }
        // The commands that fill the capture may still be unsubmitted in this frame, so they have
        // to run before the pixels are read.
        FlushGpuTextureCopyPrefix(CurrentFrame());
        const std::vector<std::uint8_t> pixels = Passes().host.CaptureNativePicaImageBytes(
            capture, surface.internalWidth, surface.internalHeight, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
        // Encoded once at the guest's source size and kept with the surface, which spares later
        // reads both the GPU wait and the encoding.
        surface.encodedBytes =
            RendererDuomar::EncodePicaFramebuffer(pixels, surface.internalWidth, surface.internalHeight,
                                                  surface.sourceWidth, surface.sourceHeight, surface.sourceFormat);
        ++statistics.lazyEncodes;
        statistics.bytesReadBack += pixels.size();
    }
    std::size_t filled = 0;
    // A range may run across several spans: with spans of 0x100 bytes at 0x1000 and 0x80 bytes at
    // 0x1100, reading 0x20 bytes from 0x10F0 takes 0x10 from each. The span found contains the
    // next byte, so each piece is at least one byte long and the loop advances; a gap between
    // spans ends the read with false.
    while (filled < bytes.size()) {
        // Kept in 64 bits so that a range near the top of the 32-bit address space does not wrap
        // to 0.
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
        // For a surface at source 0x2000 and a span from 0x2040 to 0x8000, the byte at 0x8010 lies
        // at offset 0x50. The signed offset lets a span that begins below the surface show up as
        // negative instead of as a huge index.
        if (offset < 0 || static_cast<std::uint64_t>(offset) + piece > surface.encodedBytes.size()) {
            return false;
        }
        std::memcpy(bytes.data() + filled, surface.encodedBytes.data() + offset, piece);
        filled += piece;
    }
    statistics.bytesServed += bytes.size();
    return true;
}

// Splits the frame: the commands recorded so far are submitted and waited for, then recording goes
// on in the same command buffer. Bound state is lost, and the CPU stalls until the GPU is done,
// which synchronousWaits counts.
void GpuTextureCopies::FlushGpuTextureCopyPrefix(const GpuTextureCopyFrame& frame) {
    if (!frame.frameActive) {
        return;
    }
    const GpuTextureCopyPasses& passes = Passes();
    passes.host.EndNativePicaRenderPass();
    passes.host.EndLegacyRenderPassForNativePica();
    passes.host.WaitForAllPresents();
    const std::uint32_t slot = frame.frameSlot;
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    CheckVk(vkEndCommandBuffer(commandBuffer), "end materialization prefix");
    // A fence has to be unsignalled when it is submitted, and this one may still be signalled from
    // an earlier flush.
    CheckVk(vkResetFences(device_.device, 1, &frame.rawCopyFence), "reset materialization fence");
    passes.host.SubmitFrameCommandBuffer(commandBuffer, frame.rawCopyFence, VK_NULL_HANDLE, 0);
    // Waits without a time limit, because the command buffer may be reset only after the GPU has
    // finished with it.
    CheckVk(vkWaitForFences(device_.device, 1, &frame.rawCopyFence, VK_TRUE, UINT64_MAX), "wait materialization fence");
    ++surfaces_.statistics.synchronousWaits;
    CheckVk(vkResetCommandBuffer(commandBuffer, 0), "reset materialization continuation");
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "begin materialization continuation");
    if (passes.interop.Available() && !passes.interop.WrapFrameCommandBuffer(slot, commandBuffer)) {
        throw std::runtime_error("cannot wrap materialization continuation in NRI");
    }
}

void GpuTextureCopies::RetireGpuTextureCopyProducers(std::uint64_t completed) {
    // RetiredKeys returns a separate list, so destroying surfaces inside the loop does not disturb
    // the walk over the map.
    for (const std::uint64_t key : surfaces_.RetiredKeys(completed)) {
        DestroyGpuTextureCopySurface(key);
    }
}

void GpuTextureCopies::RetireGpuTextureCopySurfacesForTargetReset() {
    // Serials and pins play no part here; a surface stays only while its token is shared.
    for (const std::uint64_t key : surfaces_.UnheldKeys()) {
        DestroyGpuTextureCopySurface(key);
    }
    // With the protection gone, a surface that was held above can be retired as soon as its holder
    // lets go and its serials have completed.
    surfaces_.ClearProtection();
}

void GpuTextureCopies::ReleaseGpuTextureCopyImage(VkImage image) {
    // DestroyGpuTextureCopySurface passes both of a surface's images without checking them, and
    // either may be null.
    if (image == VK_NULL_HANDLE) {
        return;
    }
    const GpuTextureCopyPasses& passes = Passes();
    // Both passes forget the image before it is destroyed, otherwise they would keep entries for a
    // dead handle that Vulkan may hand out again.
    passes.rawCopyCapture.DropTexture(image);
    passes.rawCopyDerivation.DropTexture(image);
    // A restored surface may own a plain image whose memory and view the texture cache keeps. The
    // cache releases those, and the remaining images belong to the interop context.
    if (passes.textureCache.ReleasePlainCopyImage(image)) {
        return;
    }
    passes.interop.DestroyOwnedTexture(image);
}

void GpuTextureCopies::DestroyGpuTextureCopySurface(std::uint64_t key) {
    const auto found = surfaces_.copySurfaces.find(key);
    if (found == surfaces_.copySurfaces.end()) {
        return;
    }
    // A derived texture samples nothing valid once its producer is gone: a later lookup derives it again
    // or falls back to the guest bytes.
    Passes().host.EvictGpuTextureCopyConsumers(key);
    ReleaseGpuTextureCopyImage(found->second.image);
    ReleaseGpuTextureCopyImage(found->second.rawImage);
    // Comes last because the two releases above still read the entry that this erases.
    surfaces_.Forget(key);
}

void GpuTextureCopies::DestroyGpuTextureCopySurfaces(const RendererDuomar::PicaPhysicalMemoryAccess& memory,
                                                     bool checkDeferredBytes) {
    const RendererDuomar::PicaDeferredWriteResolver& resolveAll = memory.deferred_writes;
    // Deferred guest bytes may still have to be read from these surfaces, and
    // ReadGpuTextureCopyBytes finds nothing once they are gone. So the resolver runs first, and a
    // failure throws before anything is destroyed.
    if (checkDeferredBytes && resolveAll && !resolveAll()) {
        throw std::runtime_error("cannot retire GPU copies with unresolved guest bytes");
    }
    // Takes the first entry until none is left, without regard to holders, serials or pins. The
    // key is passed by value, so it survives the erasure of its own entry.
    while (!surfaces_.copySurfaces.empty()) {
        DestroyGpuTextureCopySurface(surfaces_.copySurfaces.begin()->first);
    }
    surfaces_.ClearProtection();
}

void GpuTextureCopies::MaterializeRestoredGpuTextureCopyProducers() {
    for (auto& [key, surface] : surfaces_.copySurfaces) {
        if (surface.restoredPixels.empty()) {
            continue;
        }
        // The pixels are taken out of the surface whether or not they are used, so a restored
        // surface is handled once. If it already has an image, or the size is not width times
        // height times 4, they are dropped.
        const std::vector<std::uint8_t> pixels = std::move(surface.restoredPixels);
        surface.restoredPixels.clear();
        if (surface.image == VK_NULL_HANDLE &&
            pixels.size() == std::uint64_t{surface.internalWidth} * surface.internalHeight * 4) {
            MaterializeRestoredGpuTextureCopyImage(surface, pixels);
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
    // Ownership parts here. For a plain image the whole record moves to the texture cache, where
    // ReleaseGpuTextureCopyImage later finds it by the handle copied into the surface above.
    if (!record.nriOwned) {
        // A plain image keeps its record (memory and view) until the surface releases it.
        passes.textureCache.KeepPlainCopyImage(std::move(record));
        return;
    }
    // The surface now owns the NRI image, so the handles are cleared first; DestroyTexture then
    // disposes of the rest of the record without touching the image.
    record.image = VK_NULL_HANDLE;
    record.registeredImage = VK_NULL_HANDLE;
    record.memory = VK_NULL_HANDLE;
    passes.host.DestroyTexture(record);
}

bool GpuTextureCopies::BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view,
                                                     std::uint64_t targetNamespace,
                                                     GpuTextureCopyDerivation& derivation,
                                                     GpuTextureCopyFallback* fallback, std::string* error) const {
    // The qualifier selects the free function; the bare name would find this member first.
    return Frelk::BuildGpuTextureCopyDerivation(view, targetNamespace, surfaces_.copySurfaces,
                                                surfaces_.producerRegistry, derivation, fallback, error);
}

bool GpuTextureCopies::SampledFootprintInsideOwnedRect(const RendererDuomar::PicaDrawView& drawView,
                                                       const TextureRecord& record) {
    return Frelk::SampledFootprintInsideOwnedRect(
        drawView, {record.sceneEffects, record.ownedMinX, record.ownedMinY, record.ownedMaxX, record.ownedMaxY,
                   record.declaredWidth, record.declaredHeight});
}

}  // namespace Frelk
