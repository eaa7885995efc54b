// The renderer's GPU copy surfaces: publication, pins, the retirements and destructions with the textures
// derived from a surface, the derivation over the renderer's store, and whether a target's scene is
// resolved. The capture, the guest-byte reads, the prefix flush and the restore of savestate pixels are
// not part of this build yet.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

// Replaces nothing but the pins and cannot fail: the result is always true and the error string is
// left untouched.
bool GfxRenderingAPIVulkan::SetPinnedPicaTextureCopies(std::span<const RendererDuomar::PicaTextureCopyReference> copies,
                                                       std::string*) {
    gpuTextureCopies_.Pin(copies);
    return true;
}

void GfxRenderingAPIVulkan::PublishGpuTextureCopySurface(GpuTextureCopySurface& surface) {
    gpuTextureCopies_.Publish(surface);
}

// Destroys the surfaces the store reports as retired for this completed value. Going through
// DestroyGpuTextureCopySurface also removes the cached textures derived from them.
void GfxRenderingAPIVulkan::RetireGpuTextureCopyProducers(std::uint64_t completed) {
    for (const std::uint64_t key : gpuTextureCopies_.RetiredKeys(completed)) {
        DestroyGpuTextureCopySurface(key);
    }
}

// Surfaces that are still held survive the reset. Protection is cleared only after the loop, so
// clearing it cannot add surfaces to this round.
void GfxRenderingAPIVulkan::RetireGpuTextureCopySurfacesForTargetReset() {
    for (const std::uint64_t key : gpuTextureCopies_.UnheldKeys()) {
        DestroyGpuTextureCopySurface(key);
    }
    gpuTextureCopies_.ClearProtection();
}

// Accepts a null handle because a surface need not have both images. The capture drops the image
// first, while the handle still names a live texture.
void GfxRenderingAPIVulkan::ReleaseGpuTextureCopyImage(VkImage image) {
    if (image != VK_NULL_HANDLE) {
        rawCopyCapture_.DropTexture(image);
        interop_.DestroyOwnedTexture(image);
    }
}

// Removes a surface in dependency order: derived textures, then its two images, then the store's
// entry. An unknown key does nothing. The key is taken by value on purpose: a caller may pass the
// key stored in the very entry that Forget removes.
void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurface(std::uint64_t key) {
    const auto found = gpuTextureCopies_.copySurfaces.find(key);
    if (found == gpuTextureCopies_.copySurfaces.end()) {
        return;
    }
    // A derived texture samples nothing valid once its producer is gone: a later lookup derives it again
    // or falls back to the guest bytes.
    for (auto entry = textureCache_.begin(); entry != textureCache_.end();) {
        const std::vector<std::uint64_t>& keys = entry->second.copySurfaceKeys;
        // A texture can be derived from several surfaces, and losing one is enough to drop it:
        // with keys 3 and 8, destroying 8 removes it.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            // Residency is released while the record is still whole; after DestroyTexture and the
            // erase there is nothing left to look it up by.
            ForgetReplacementResidency(entry->second);
            DestroyTexture(entry->second);
            entry = textureCache_.erase(entry);
        } else {
            ++entry;
        }
    }
    // found must stay valid up to here, so the store's entry is forgotten last.
    ReleaseGpuTextureCopyImage(found->second.image);
    ReleaseGpuTextureCopyImage(found->second.rawImage);
    gpuTextureCopies_.Forget(key);
}

// Destroys every surface, pinned or not. With checkDeferredBytes the pending guest bytes are
// resolved first, and a failure throws before the first surface is touched. Without it, or with no
// resolver set, destruction starts at once.
void GfxRenderingAPIVulkan::DestroyGpuTextureCopySurfaces(bool checkDeferredBytes) {
    const RendererDuomar::PicaDeferredWriteResolver& resolveAll = PicaPhysicalMemory().deferred_writes;
    if (checkDeferredBytes && resolveAll && !resolveAll()) {
        throw std::runtime_error("cannot retire GPU copies with unresolved guest bytes");
    }
    // Takes the first entry anew on each pass because destroying one changes the map. The loop
    // ends only because Forget removes the entry.
    while (!gpuTextureCopies_.copySurfaces.empty()) {
        DestroyGpuTextureCopySurface(gpuTextureCopies_.copySurfaces.begin()->first);
    }
    gpuTextureCopies_.ClearProtection();
}

// True when the last committed scene is also the target's latest content. Serials 7 and 7 match, a
// committed 6 against content 7 does not, and a committed serial of 0 never counts. Address 0 and
// an unknown target give false.
bool GfxRenderingAPIVulkan::NativePicaSceneFullyResolvedForTarget(std::uint64_t targetNamespace,
                                                                  std::uint32_t address) const {
    if (address == 0) {
        return false;
    }
    for (const auto& [key, target] : nativePicaRenderTargets_) {
        if (key.namespaceId == targetNamespace && key.colorAddress == address) {
            // The first target with this namespace and address decides; the rest are not looked
            // at.
            return target.committedSceneSerial != 0 && target.committedSceneSerial == target.contentSerial;
        }
    }
    return false;
}

std::uint64_t GfxRenderingAPIVulkan::GpuTextureCopyReferenceIdentity(const RendererDuomar::PicaTextureView& view,
                                                                     std::uint64_t targetNamespace) const {
    // The qualifier is needed: inside the class the plain name finds this member, which would call
    // itself without end.
    return Frelk::GpuTextureCopyReferenceIdentity(view, targetNamespace);
}

bool GfxRenderingAPIVulkan::BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view,
                                                          std::uint64_t targetNamespace,
                                                          GpuTextureCopyDerivation& derivation,
                                                          GpuTextureCopyFallback* fallback, std::string* error) const {
    return Frelk::BuildGpuTextureCopyDerivation(view, targetNamespace, gpuTextureCopies_.copySurfaces,
                                                gpuTextureCopies_.producerRegistry, derivation, fallback, error);
}

bool GfxRenderingAPIVulkan::SampledFootprintInsideOwnedRect(const RendererDuomar::PicaDrawView& drawView,
                                                            const TextureRecord& record) const {
    return Frelk::SampledFootprintInsideOwnedRect(
        drawView, {record.sceneEffects, record.ownedMinX, record.ownedMinY, record.ownedMaxX, record.ownedMaxY,
                   record.declaredWidth, record.declaredHeight});
}

}  // namespace Frelk
