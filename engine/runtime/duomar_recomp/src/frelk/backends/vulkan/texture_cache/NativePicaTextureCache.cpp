/*
 * Takes texture records out of the cache and the materials and frees the Vulkan and NRI objects
 * behind them. Removal has two stages: the retire methods move records into a list held by the
 * caller and leave empty ones behind, and DestroyTextureObjects later frees the handles. Flags in
 * the record decide who frees what: the NRI image owner, the release queue, or nobody for an
 * external image. The byte count of replacement textures is kept alongside, so a retired record
 * stays counted while it waits.
 */
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"

#include <utility>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"
#include "frelk/wexor/texture_packs/ReplacementBudget.h"

namespace Frelk {

void NativePicaTextureCache::RetireNativePicaTexture(TextureRecord& record, std::vector<TextureRecord>& retired) {
    if (record.image != VK_NULL_HANDLE || record.registeredImage != VK_NULL_HANDLE || record.memory != VK_NULL_HANDLE ||
        record.sampler != VK_NULL_HANDLE || record.baseFillImage.image != VK_NULL_HANDLE) {
        // A cache record stays counted as it moves; a record from elsewhere (a material's) joins here.
        CountReplacementResidency(record);
        retired.push_back(std::move(record));
    } else {
        // With nothing left to free, the record does not enter the list and its bytes leave the
        // count at once.
        ForgetReplacementResidency(record);
    }
    // Resets the caller's record, which would otherwise be in a moved-from state or keep stale
    // values.
    record = TextureRecord{};
}

// Retires only the main GPU objects and leaves the rest of the record, such as its base fill image
// and counted bytes, in place.
void NativePicaTextureCache::RetireNativePicaTextureObjects(TextureRecord& record,
                                                            std::vector<TextureRecord>& retired) {
    TextureRecord objects;
    objects.guiHandle = std::exchange(record.guiHandle, VK_NULL_HANDLE);
    objects.image = std::exchange(record.image, VK_NULL_HANDLE);
    objects.registeredImage = std::exchange(record.registeredImage, VK_NULL_HANDLE);
    objects.memory = std::exchange(record.memory, VK_NULL_HANDLE);
    objects.view = std::exchange(record.view, VK_NULL_HANDLE);
    objects.sampler = std::exchange(record.sampler, VK_NULL_HANDLE);
    objects.nriOwned = std::exchange(record.nriOwned, false);
    // Copied and not cleared, so that destruction of the retired part knows whether the image
    // belongs to someone else.
    objects.externalImage = record.externalImage;
    objects.nriCompanionImage = std::exchange(record.nriCompanionImage, VK_NULL_HANDLE);
    record.samplerValid = false;
    RetireNativePicaTexture(objects, retired);
}

void NativePicaTextureCache::RetireNativePicaTexturesOfOtherGenerations(std::uint64_t generation,
                                                                        std::vector<TextureRecord>& retired) {
    for (auto it = textureCache_.begin(); it != textureCache_.end();) {
        if (it->first.replacementGeneration == generation) {
            ++it;
            continue;
        }
        RetireNativePicaTexture(it->second, retired);
        // `erase` returns the next element; the iterator to the removed one may no longer be
        // advanced.
        it = textureCache_.erase(it);
    }
    retiredTextureGeneration_ = generation;
}

void NativePicaTextureCache::CountReplacementResidency(TextureRecord& record) {
    // Zero bytes mean not yet counted, so a record that passes here twice is added once.
    if (record.residencyBytes == 0) {
        record.residencyBytes = SolvaneFrontend::ReplacementRecordBytes(record);
        replacementResidency_.Add(record.replacementHash, record.residencyBytes);
    }
}

void NativePicaTextureCache::ForgetReplacementResidency(TextureRecord& record) {
    // The exchange leaves 0 behind, so a repeated call removes nothing more and a later count may
    // add the record again.
    replacementResidency_.Remove(record.replacementHash, std::exchange(record.residencyBytes, 0));
}

// Frees everything the record holds and leaves it without handles. The replacement byte count is
// not touched here.
void NativePicaTextureCache::DestroyTextureObjects(TextureRecord& record) {
    // An external image (a live view of a render target's shadow storage) stays known to its owner.
    if (record.registeredImage != VK_NULL_HANDLE && !record.externalImage) {
        textureUploads_.DropTexture(record.registeredImage);
        copyDerivation_.DropTexture(record.registeredImage);
        if (record.nriOwned) {
            textureImages_.Destroy(record.registeredImage);
        } else {
            interop_.ForgetTexture(record.registeredImage);
        }
    }
    if (record.sampler != VK_NULL_HANDLE) {
        releaseQueue_.Destroy(record.sampler);
    }
    // For an NRI-owned record only the sampler is destroyed directly; view, image and memory are
    // not released here.
    if (!record.nriOwned) {
        if (record.view != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(record.view);
        }
        // A record with an external image owns its view and sampler but neither the image nor its
        // memory.
        if (!record.externalImage) {
            if (record.image != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(record.image);
            }
            if (record.memory != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(record.memory);
            }
        }
    }
    if (record.nriCompanionImage != VK_NULL_HANDLE) {
        textureImages_.Destroy(record.nriCompanionImage);
        record.nriCompanionImage = VK_NULL_HANDLE;
    }
    // The decoded base of a derived texture: an image of the NRI texture image owner (which keeps its
    // memory, so none is recorded here), or a plain image with its memory that the upload and derivation
    // passes may have wrapped.
    NativePicaTargetImage& baseFill = record.baseFillImage;
    if (baseFill.image != VK_NULL_HANDLE) {
        textureUploads_.DropTexture(baseFill.image);
        copyDerivation_.DropTexture(baseFill.image);
    }
    if (baseFill.image != VK_NULL_HANDLE && baseFill.memory == VK_NULL_HANDLE) {
        textureImages_.Destroy(baseFill.image);
    } else {
        if (baseFill.image != VK_NULL_HANDLE) {
            interop_.ForgetTexture(baseFill.image);
        }
        // The view goes before its image and the image before its memory, as each depends on the
        // next.
        if (baseFill.view != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(baseFill.view);
        }
        if (baseFill.image != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(baseFill.image);
        }
        if (baseFill.memory != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(baseFill.memory);
        }
    }
    baseFill = {};
    record.uploadedLevels = 0;
    record.image = VK_NULL_HANDLE;
    record.registeredImage = VK_NULL_HANDLE;
    record.memory = VK_NULL_HANDLE;
    record.view = VK_NULL_HANDLE;
    record.sampler = VK_NULL_HANDLE;
    record.samplerValid = false;
    record.nriOwned = false;
    record.externalImage = false;
    record.imageValid = false;
    record.uploaded = false;
}

void NativePicaTextureCache::RetireNativePicaMaterial(NativePicaMaterialBundle& bundle,
                                                      std::vector<TextureRecord>& retired) {
    for (TextureRecord& texture : bundle.textures) {
        RetireNativePicaTexture(texture, retired);
    }
    bundle = NativePicaMaterialBundle{};
}

void NativePicaTextureCache::RetireUnusedNativePicaMaterials(std::uint64_t frameNumber,
                                                             std::vector<TextureRecord>& retired) {
    for (auto it = materials_.begin(); it != materials_.end();) {
        // A material last used in frame 100 is kept up to frame 340 and retired from 341 on.
        // Adding on the left avoids a subtraction that would wrap below zero.
        if (it->second.lastUsedFrame + 240 < frameNumber) {
            RetireNativePicaMaterial(it->second.active, retired);
            RetireNativePicaMaterial(it->second.pending, retired);
            it = materials_.erase(it);
        } else {
            ++it;
        }
    }
}

// Destroys directly instead of filling a retired list, so the GPU must have finished with these
// textures.
void NativePicaTextureCache::DestroyNativePicaLightingLutsAndMaterials() {
    for (auto& [hash, lut] : lightingLuts_) {
        DestroyTextureObjects(lut.texture);
    }
    lightingLuts_.clear();
    for (auto& [hash, entry] : materials_) {
        // The pending bundle can hold textures as well, so both are walked.
        for (NativePicaMaterialBundle* bundle : {&entry.active, &entry.pending}) {
            for (TextureRecord& texture : bundle->textures) {
                DestroyTextureObjects(texture);
            }
        }
    }
    materials_.clear();
}

// Returns false for an image not kept here, which tells the caller that nothing was released.
bool NativePicaTextureCache::ReleasePlainCopyImage(VkImage image) {
    const auto plain = plainCopyImages_.find(image);
    if (plain == plainCopyImages_.end()) {
        return false;
    }
    DestroyTextureObjects(plain->second);
    plainCopyImages_.erase(plain);
    return true;
}

void NativePicaTextureCache::KeepPlainCopyImage(TextureRecord record) {
    // The handle is read before the record is moved, since it serves as the key under which
    // ReleasePlainCopyImage finds the record.
    const VkImage image = record.image;
    plainCopyImages_.emplace(image, std::move(record));
}

}  // namespace Frelk
