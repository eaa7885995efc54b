// The texture cache in savestates: decoded textures travel as their decoded chains and GPU copies as their
// pictures at the copy's source size, so a state restores at any internal render scale. The restore
// checks the whole list before it touches the cache, then leaves every texture to be uploaded at its first
// lookup and every copy surface to get its image before the next draw.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/backends/vulkan/PicaTextureCacheSnapshotValidation.h"
#include "frelk/wexor/texture_packs/VavareCityHash.h"
#include "runtime/pica/framebuffer/PicaGuestExtentResample.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaTextureCacheEntrySnapshot;

// The message is optional: with a null error the caller learns of a failure from the false return
// alone.
void StoreError(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

// Gathers decoded textures first and copy surfaces after them into one list. Every failure in here
// is thrown and turned into a message and false at the end. The list is cleared at the start but
// not on failure, so after false it may hold a partial set and must not be saved.
bool GfxRenderingAPIVulkan::CapturePicaTextureCache(std::vector<PicaTextureCacheEntrySnapshot>& entries,
                                                    std::string* error) {
    entries.clear();
    try {
        // Records and surfaces may only be walked between frames, when no scene is half recorded.
        // The restore asks for the same condition.
        if (!picaSceneSteps_->AtIdleFrameBoundary()) {
            throw std::runtime_error("native PICA texture capture requires an idle frame boundary");
        }
        WaitForAllPresents();
        // The image readbacks below need finished contents, so presents and all device work are
        // waited for before the first one.
        CheckNativeVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(native PICA texture capture)");
        picaTextureCache_.CaptureNativePicaTextureEntries(entries);
        for (const auto& [key, surface] : gpuCopies_.Surfaces().copySurfaces) {
            // The first factor is widened to 64 bits so the product cannot wrap in 32. Four bytes
            // a pixel: a 400x240 source held at 800x480 gives 800 * 480 * 4 = 1,536,000 bytes.
            const std::uint64_t internalBytes = std::uint64_t{surface.internalWidth} * surface.internalHeight * 4;
            // A surface restored from a state and not drawn since still holds its picture in memory: a
            // save right after a load keeps it.
            const bool restored = surface.image == VK_NULL_HANDLE && !surface.restoredPixels.empty();
            // Passed over are surfaces with neither an image nor a restored picture, and surfaces
            // with a zero extent, since they have no pixels to save.
            if ((surface.image == VK_NULL_HANDLE && !restored) || internalBytes == 0) {
                continue;
            }
            PicaTextureCacheEntrySnapshot& entry = entries.emplace_back();
            // The entry states the source size and not the internal one, because the pixels are
            // resampled to it below. The restore then takes this size as the surface's internal
            // size.
            entry.imageWidth = surface.sourceWidth;
            entry.imageHeight = surface.sourceHeight;
            entry.mipLevels = 1;
            entry.imageFormat = 0;
            // This flag divides the list: on restore, flagged entries become copy surfaces and the
            // texture cache passes over them.
            entry.hasCopyProducer = true;
            entry.copyProducerNamespace = surface.targetNamespace;
            entry.copyProducerCompletionId = surface.producer;
            entry.copyProducerAfterDrawSubmissionId = surface.version;
            entry.copyProducerSourcePhysicalAddress = surface.sourceAddress;
            entry.copyProducerSourceWidth = surface.sourceWidth;
            entry.copyProducerSourceHeight = surface.sourceHeight;
            entry.copyProducerSourceNativeFormat = surface.sourceFormat;
            entry.copyProducerSpans = surface.spans;
            entry.copyProducerColorEncoding = surface.encoding;
            entry.copyProducerSceneEffectsResolved = surface.sceneEffects;
            // A restored surface hands over its kept bytes and needs no GPU work. Otherwise the
            // image is read back at internal size, and it has to be in the shader-read layout
            // named here.
            const std::vector<std::uint8_t> pixels =
                restored
                    ? surface.restoredPixels
                    : CaptureNativePicaImageBytes(surface.image, surface.internalWidth, surface.internalHeight, 4,
                                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                  VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
            // Checked before resampling, which relies on the buffer matching the internal extent.
            // It also covers restored bytes whose length does not fit that extent.
            if (pixels.size() != internalBytes) {
                throw std::runtime_error("native PICA copy producer capture is incomplete");
            }
            // Brings the picture from internal to source size. In the 800x480 example the
            // 1,536,000 bytes become 400 * 240 * 4 = 384,000, whatever render scale was in use.
            entry.pixelBytes = RendererDuomar::ResamplePicaRgba8(pixels, surface.internalWidth, surface.internalHeight,
                                                                 surface.sourceWidth, surface.sourceHeight);
        }
    } catch (const std::exception& failure) {
        StoreError(error, failure.what());
        return false;
    }
    return true;
}

// Runs its checks in order: idle frame, no live or external records, valid list. Only then does it
// hand over to the scene steps, which change the cache. A failed check returns false with the
// cache unchanged.
bool GfxRenderingAPIVulkan::RestorePicaTextureCache(std::span<const PicaTextureCacheEntrySnapshot> entries,
                                                    std::string* error) {
    try {
        if (!picaSceneSteps_->AtIdleFrameBoundary()) {
            throw std::runtime_error("native PICA texture restore requires an idle frame boundary");
        }
        // Records that view a live target or wrap an external image belong to running renderer
        // state, so the caller has to reset the renderer before restoring.
        for (const auto& [key, record] : picaTextureCache_.textureCache_) {
            if (record.liveView || record.externalImage) {
                throw std::runtime_error("native PICA texture restore requires reset renderer state");
            }
        }
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(vulkanDevice_.PhysicalDevice(), &properties);
        std::string invalid;
        // The limit comes from the device in use now, so a state saved on a device with larger
        // images can be refused here and not later at image creation.
        if (!ValidatePicaTextureCacheSnapshots(entries, properties.limits.maxImageDimension2D, &invalid)) {
            throw std::runtime_error(invalid);
        }
        picaSceneSteps_->RestorePicaTextureCacheEntries(entries);
    } catch (const std::exception& failure) {
        StoreError(error, failure.what());
        return false;
    }
    return true;
}

// Rebuilds both halves from the one list: flagged entries become copy surfaces here, and the rest
// become cache records in the call at the end. No image is created in this loop; the pixels wait
// in memory.
void GfxRenderingAPIVulkan::PicaSceneSteps::RestorePicaTextureCacheEntries(
    std::span<const PicaTextureCacheEntrySnapshot> entries) {
    // The copy surfaces go first: their refusal (guest bytes still waiting on a copy) then leaves the cache
    // as it was.
    backend_.gpuCopies_.DestroyGpuTextureCopySurfaces(backend_.PicaPhysicalMemory());
    for (const PicaTextureCacheEntrySnapshot& entry : entries) {
        if (entry.hasCopyProducer) {
            GpuTextureCopySurface surface;
            // Keys are handed out anew from the running counter and are not part of the snapshot.
            // The token carries the same number in shared ownership.
            surface.key = ++backend_.gpuCopies_.Surfaces().nextKey;
            surface.token = std::make_shared<const std::uint64_t>(surface.key);
            surface.targetNamespace = entry.copyProducerNamespace;
            surface.producer = entry.copyProducerCompletionId;
            surface.version = entry.copyProducerAfterDrawSubmissionId;
            // A snapshot holds only the source side of a copy, so the destination address repeats
            // the source address and the native extent and format repeat the source's.
            surface.destinationAddress = entry.copyProducerSourcePhysicalAddress;
            surface.sourceAddress = entry.copyProducerSourcePhysicalAddress;
            surface.nativeWidth = entry.copyProducerSourceWidth;
            surface.nativeHeight = entry.copyProducerSourceHeight;
            surface.nativeFormat = entry.copyProducerSourceNativeFormat;
            surface.sourceWidth = entry.copyProducerSourceWidth;
            surface.sourceHeight = entry.copyProducerSourceHeight;
            surface.sourceFormat = entry.copyProducerSourceNativeFormat;
            // Derived again from format and extent, since the snapshot does not store it.
            surface.nativeByteSize =
                PicaCopySourceNativeByteSize(surface.sourceFormat, surface.sourceWidth, surface.sourceHeight);
            surface.spans = entry.copyProducerSpans;
            // The saved picture's own size becomes the internal size, so restoredPixels matches
            // internalWidth * internalHeight * 4, the length a later capture checks for.
            surface.internalWidth = entry.imageWidth;
            surface.internalHeight = entry.imageHeight;
            surface.encoding = entry.copyProducerColorEncoding;
            surface.sceneEffects = entry.copyProducerSceneEffectsResolved;
            surface.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            surface.restoredPixels = entry.pixelBytes;
            // Copied out first because the surface is moved from in the emplace call, and the key
            // is needed again for the registry.
            const std::uint64_t key = surface.key;
            if (backend_.gpuCopies_.Surfaces().copySurfaces.emplace(key, std::move(surface)).second) {
                // The registry finds a surface by namespace, completion and draw submission. If
                // two entries carry the same three values, both surfaces exist but the later one
                // is what the registry points to.
                backend_.gpuCopies_.Surfaces().producerRegistry.insert_or_assign(
                    {entry.copyProducerNamespace, entry.copyProducerCompletionId,
                     entry.copyProducerAfterDrawSubmissionId},
                    key);
                backend_.gpuCopies_.Surfaces().highWaterMark = std::max<std::uint64_t>(
                    backend_.gpuCopies_.Surfaces().highWaterMark, backend_.gpuCopies_.Surfaces().copySurfaces.size());
                ++backend_.gpuCopies_.Surfaces().statistics.restoredProducers;
            }
        }
    }
    // The whole list is passed, as the cache skips the copy entries itself. The current frame
    // number becomes the last-used frame of the restored records.
    backend_.picaTextureCache_.RestoreNativePicaTextureEntries(entries, backend_.frameState_.frameNumber);
}

// Appends one entry for each cached texture that cannot be derived from something else. It throws
// on a bad record, and the capture that calls it turns that into a false return.
void NativePicaTextureCache::CaptureNativePicaTextureEntries(std::vector<PicaTextureCacheEntrySnapshot>& entries) {
    // Live views and GPU-derived entries are rebuilt from the targets and copies; replacements come
    // from their texture pack again.
    for (const auto& [key, record] : textureCache_) {
        if (record.liveView || record.externalImage || key.copyIdentity != 0 || key.customReplacement != 0) {
            continue;
        }
        // The byte length the whole mip chain must have. No value means the record's extent and
        // level count do not describe a valid chain, and the capture stops.
        const std::optional<std::uint64_t> chain =
            NativePicaDecodedMipChainSize(record.width, record.height, record.mipLevels);
        if (!chain) {
            throw std::runtime_error("native PICA cached texture has an invalid identity");
        }
        PicaTextureCacheEntrySnapshot& entry = entries.emplace_back();
        entry.contentHash = key.contentHash;
        entry.replacementGeneration = key.replacementGeneration;
        entry.physicalAddress = key.physicalAddress;
        entry.sourceWidth = key.sourceWidth;
        entry.sourceHeight = key.sourceHeight;
        entry.nativeFormat = key.nativeFormat;
        entry.nativeType = key.nativeType;
        entry.nativeWrapS = key.nativeWrapS;
        entry.nativeWrapT = key.nativeWrapT;
        entry.minLinear = key.minLinear;
        entry.magLinear = key.magLinear;
        entry.mipLinear = key.mipLinear;
        entry.lodBiasRaw = key.lodBiasRaw;
        entry.minMipLevel = key.minMipLevel;
        entry.maxMipLevel = key.maxMipLevel;
        entry.customReplacement = false;
        entry.imageWidth = record.width;
        entry.imageHeight = record.height;
        entry.mipLevels = static_cast<std::uint8_t>(record.mipLevels);
        // Shadow textures are marked 1 and all others 0, matching the special case for shadow
        // samplers in the restore.
        entry.imageFormat = key.nativeType == kPicaTextureTypeShadow2d ? 1 : 0;
        entry.customReplacementHash = record.replacementHash;
        entry.customReplacementPending = record.replacementPending;
        entry.customReplacementReady = record.replacementReady;
        // Levels are appended from the base downwards with no gaps. With three levels the buffer
        // holds level 0, then 1, then 2.
        if (record.uploaded) {
            for (std::uint32_t level = 0; level < record.mipLevels; ++level) {
                const std::vector<std::uint8_t> bytes = maker_.CaptureNativePicaTextureLevel(record, level);
                entry.pixelBytes.insert(entry.pixelBytes.end(), bytes.begin(), bytes.end());
            }
        } else {
            // A record restored earlier and not looked up since has no image yet, so its payload
            // is passed on as it came. That keeps a save made soon after a load complete.
            entry.pixelBytes = record.restoredPayload;
        }
        if (entry.pixelBytes.size() != *chain) {
            throw std::runtime_error("native PICA cached texture payload is invalid");
        }
    }
}

// Replaces the whole cache. Copy entries are skipped, and each other entry becomes a record with
// its payload in memory and no image.
void NativePicaTextureCache::RestoreNativePicaTextureEntries(std::span<const PicaTextureCacheEntrySnapshot> entries,
                                                             std::uint64_t frameNumber) {
    // Both calls need the record's own contents, so they run before the map is cleared. The first
    // pairs with CountReplacementResidency, called for each restored record below.
    for (auto& [key, record] : textureCache_) {
        ForgetReplacementResidency(record);
        DestroyTextureObjects(record);
    }
    textureCache_.clear();
    retiredTextureGeneration_.reset();
    for (const PicaTextureCacheEntrySnapshot& entry : entries) {
        if (entry.hasCopyProducer) {
            continue;
        }
        // The values are positional and must follow the declaration order of the key. The literal
        // 0 fits captured textures, since the capture leaves out keys with a nonzero copyIdentity.
        const NativePicaTextureKey key{entry.contentHash,
                                       0,
                                       entry.replacementGeneration,
                                       entry.physicalAddress,
                                       entry.sourceWidth,
                                       entry.sourceHeight,
                                       entry.nativeFormat,
                                       entry.nativeType,
                                       entry.nativeWrapS,
                                       entry.nativeWrapT,
                                       entry.minLinear,
                                       entry.magLinear,
                                       entry.mipLinear,
                                       entry.lodBiasRaw,
                                       entry.minMipLevel,
                                       entry.maxMipLevel,
                                       static_cast<std::uint8_t>(entry.customReplacement ? 1 : 0)};
        // With two entries of the same key the first one stays and the later one is ignored.
        const auto [position, inserted] = textureCache_.try_emplace(key);
        if (!inserted) {
            continue;
        }
        TextureRecord& record = position->second;
        record.width = entry.imageWidth;
        record.height = entry.imageHeight;
        record.mipLevels = entry.mipLevels;
        // Kept until the upload. A capture made before then reads the texture from here.
        record.restoredPayload = entry.pixelBytes;
        record.isReplacement = entry.customReplacement;
        // The capture in this file writes the flag as false, so this branch serves entries that
        // arrive with it set. The hash covers the entire payload.
        if (record.isReplacement) {
            record.replacementPixelsHash = ::Wexor::Renderer::VavareCityHash64(entry.pixelBytes);
        }
        RendererDuomar::NativeSamplerState sampler;
        // Shadow textures keep the sampler's default filters and level range; only the wrap modes
        // below come from the entry for them.
        if (entry.nativeType != kPicaTextureTypeShadow2d) {
            sampler.min_filter = NativePicaMinFilter(entry.minLinear, entry.mipLinear, entry.mipLevels);
            sampler.mag_filter = entry.magLinear != 0 ? 1 : 0;
            sampler.min_level = entry.minMipLevel;
            sampler.max_level = entry.maxMipLevel;
        }
        sampler.wrap_s = DecodeNativePicaWrap(entry.nativeWrapS);
        sampler.wrap_t = DecodeNativePicaWrap(entry.nativeWrapT);
        sampler.lod_bias = 0.0f;
        record.requestedSampler = sampler;
        record.replacementHash = entry.customReplacementHash;
        record.replacementPending = entry.customReplacementPending;
        record.replacementReady = entry.customReplacementReady;
        // Snapshots carry no frame number, so a restored record counts as used in the current
        // frame and ages from there.
        record.lastUsedFrame = frameNumber;
        // Comes last, once the replacement flags and hashes of the record are in place.
        CountReplacementResidency(record);
    }
}

}  // namespace Frelk
