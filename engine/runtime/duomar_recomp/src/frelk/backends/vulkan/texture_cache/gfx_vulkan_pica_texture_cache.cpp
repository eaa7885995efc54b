// The native PICA texture cache: the lookup every sampled texture unit of a draw goes through, with the
// decoded, Shadow2D (detiled or a live view of a render target), restored and replacement-waiting entries,
// textures derived on the GPU from copy surfaces, their creation and touching, the retirement of records and
// the sweep of older texture-pack generations; the backend answers the lookup's questions about GPU copies
// and render targets (NativePicaTextureHost).
//
// A ready replacement is shown once the replacement budget admits it; until then its decoded entry stays on
// screen and is polled again.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/texture_cache/VulkanTextureCacheHost.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopyDerivation.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureMaker.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/texture_packs/ReplacementBudget.h"
#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "runtime/pica/textures/PicaShadow2dDetile.h"
#include "runtime/pica/textures/PicaTextureDecode.h"

namespace Frelk {
namespace {

using RendererDuomar::PicaTextureView;

// Folds the fallback reason into a counter index; reason 4 goes to counter 3, and what has no
// counter of its own shares counter 0.
std::size_t UnresolvedCopyCounter(std::uint8_t reason) {
    switch (reason) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 4:
            return 3;
        default:
            return 0;  // reasons 0 and 3, and any reason the derivation adds later
    }
}

// Shared by the whole process: the first unresolved copy is printed, later ones are only counted.
std::atomic<bool> unresolvedCopyPrinted{false};

// Fills in what the view alone decides; contentHash, copyIdentity and customReplacement are left
// to the callers. Sampler fields are part of the key, so equal pixels sampled with another wrap or
// filter get an entry of their own.
NativePicaTextureKey MakeKey(const PicaTextureView& view, std::uint64_t generation) {
    NativePicaTextureKey key;
    key.replacementGeneration = generation;
    key.physicalAddress = view.physicalAddress;
    key.sourceWidth = view.width;
    key.sourceHeight = view.height;
    key.nativeFormat = view.format;
    key.nativeType = view.type;
    key.nativeWrapS = view.wrapS;
    key.nativeWrapT = view.wrapT;
    key.minLinear = view.minLinear;
    key.magLinear = view.magLinear;
    key.mipLinear = view.mipLinear;
    key.lodBiasRaw = view.lodBiasRaw;
    key.minMipLevel = view.minMipLevel;
    key.maxMipLevel = view.maxMipLevel;
    return key;
}

bool IsShadow2d(const NativePicaTextureKey& key) {
    return key.nativeType == kPicaTextureTypeShadow2d;
}

// The sampler a new entry is made with; throws for wrap modes the renderer cannot sample.
RendererDuomar::NativeSamplerState EntrySampler(const PicaTextureView& view, std::uint32_t levels, bool shadow) {
    RendererDuomar::NativeSamplerState sampler;
    sampler.wrap_s = DecodeNativePicaWrap(view.wrapS);
    sampler.wrap_t = DecodeNativePicaWrap(view.wrapT);
    sampler.lod_bias = 0.0f;
    // Shadow textures keep the default filters and levels: they are R32_UINT words, and integer
    // formats cannot be filtered linearly.
    if (!shadow) {
        sampler.min_filter = NativePicaMinFilter(view.minLinear, view.mipLinear, levels);
        sampler.mag_filter = view.magLinear != 0 ? 1 : 0;
        sampler.min_level = view.minMipLevel;
        sampler.max_level = view.maxMipLevel;
    }
    return sampler;
}

// The view's base level decoded to RGBA8, or empty when its format, size or bytes do not allow it.
std::vector<std::uint8_t> DecodeBaseLevel(const PicaTextureView& view) {
    std::vector<std::uint8_t> texels;
    const std::optional<std::uint64_t> baseBytes = NativePicaEncodedMipSize(view.format, view.width, view.height);
    if (baseBytes && view.bytes.size() >= *baseBytes) {
        ::Wexor::Renderer::DecodePicaTextureRgba8(view.format, view.width, view.height,
                                                  view.bytes.first(static_cast<std::size_t>(*baseBytes)), texels);
    }
    return texels;
}

// Every level of the view decoded to RGBA8, level after level.
std::vector<std::uint8_t> DecodeMipChain(const PicaTextureView& view, std::uint32_t levels) {
    std::vector<std::uint8_t> chain;
    std::vector<std::uint8_t> level;
    // The offset counts encoded bytes, which are padded to whole tiles, while the chain grows by
    // decoded bytes. At four nibbles per texel, a 16 x 16 base takes 512 bytes, so the 8 x 8 level
    // is read from byte 512.
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t width = std::max(std::uint32_t{view.width} >> i, 1u);
        const std::uint32_t height = std::max(std::uint32_t{view.height} >> i, 1u);
        const std::optional<std::uint64_t> encoded = NativePicaEncodedMipSize(view.format, width, height);
        // The offset is compared with the size before the subtraction, which would wrap for an
        // offset past the end.
        if (!encoded || view.bytes.size() < offset || view.bytes.size() - offset < *encoded) {
            throw std::runtime_error("native PICA mip chain is truncated");
        }
        std::string error;
        if (!::Wexor::Renderer::DecodePicaTextureRgba8(
                view.format, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                view.bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(*encoded)), level,
                &error)) {
            throw std::runtime_error("native PICA texture mip decode failed: " + error);
        }
        chain.insert(chain.end(), level.begin(), level.end());
        offset += *encoded;
    }
    return chain;
}

bool HoldsPixels(const ::Wexor::Renderer::VavareTextureResolveResult& answer) {
    return answer.replacement && answer.replacement->pixels && !answer.replacement->pixels->empty();
}

bool IsReady(const ::Wexor::Renderer::VavareTextureResolveResult& answer) {
    return answer.status == ::Wexor::Renderer::VavareResolveStatus::Ready;
}

bool IsPending(const ::Wexor::Renderer::VavareTextureResolveResult& answer) {
    return answer.status == ::Wexor::Renderer::VavareResolveStatus::Pending;
}

// The pack hash of an answer, 0 when none was computed.
std::uint64_t PackHashOf(const ::Wexor::Renderer::VavareTextureResolveResult& answer) {
    return answer.hashValid ? answer.hash : 0;
}

}  // namespace

// Returns the replacement's entry and the key's own entry, with end() for either one that is
// absent. For a key that is itself a replacement with customReplacement 1, both are the same
// entry.
NativePicaTextureEntries FindNativePicaTextureEntries(NativePicaTextureMap& entries, const NativePicaTextureKey& key) {
    NativePicaTextureKey replacementKey = key;
    replacementKey.customReplacement = 1;
    if (key.customReplacement != 0) {
        const auto own = entries.find(key);
        return {key.customReplacement == 1 ? own : entries.find(replacementKey), own};
    }
    // The replacement's key follows a key of customReplacement 0 at once in the map's order (it differs
    // only in the last field, by one step up), so one descent finds both: the first entry not below the key
    // is the key's own, or else the replacement's, which otherwise follows the key's own.
    const auto first = entries.lower_bound(key);
    const bool own = first != entries.end() && first->first == key;
    const auto next = own ? std::next(first) : first;
    // Without an own entry, the first position is already the candidate; with one, the candidate
    // is the position after it. The comparison is needed because that position may belong to an
    // unrelated, greater key.
    return {next != entries.end() && next->first == replacementKey ? next : entries.end(), own ? first : entries.end()};
}

TextureRecord* GfxRenderingAPIVulkan::GetOrCreateNativePicaTexture(const RendererDuomar::PicaTextureView& view,
                                                                   std::string* error,
                                                                   std::uint64_t replacementGeneration,
                                                                   std::uint64_t drawNamespace,
                                                                   const std::uint64_t* contentHash) {
    return picaTextureCache_.GetOrCreateNativePicaTexture(view, error, replacementGeneration, drawNamespace,
                                                          contentHash, picaSceneSteps_->PicaTextureFrame());
}

// The border between exceptions and callers: whatever the lookup throws as a std::exception
// becomes null plus its text in error. Failed lookups are counted too, and error is left untouched
// on success.
TextureRecord* NativePicaTextureCache::GetOrCreateNativePicaTexture(
    const RendererDuomar::PicaTextureView& view, std::string* error, std::uint64_t replacementGeneration,
    std::uint64_t drawNamespace, const std::uint64_t* contentHash, NativePicaTextureFrame frame) {
    ++textureStatistics_.textureLookups;
    try {
        return LookUpNativePicaTexture(view, replacementGeneration, drawNamespace, contentHash, frame);
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return nullptr;
    }
}

NativePicaTextureHost& NativePicaTextureCache::Host() const {
    if (host_ == nullptr) {
        throw std::logic_error("native PICA texture cache used without its host");
    }
    return *host_;
}

// Tries the sources in order of cost: an existing entry, for shadows a live render target, and
// last a decode of the guest bytes. Views with copy references leave early, since their pixels
// come from GPU surfaces.
TextureRecord* NativePicaTextureCache::LookUpNativePicaTexture(const RendererDuomar::PicaTextureView& view,
                                                               std::uint64_t replacementGeneration,
                                                               std::uint64_t drawNamespace,
                                                               const std::uint64_t* contentHash,
                                                               NativePicaTextureFrame frame) {
    NativePicaTextureKey key = MakeKey(view, replacementGeneration);
    const bool shadow = IsShadow2d(key);
    if (!view.copyReferences.empty()) {
        if (shadow) {
            throw std::runtime_error("GPU-produced PICA copies require an RGBA sampler, not a packed shadow sampler");
        }
        return LookUpGpuDerivedNativePicaTexture(view, replacementGeneration, drawNamespace, contentHash, frame);
    }
    // A hash given by the caller is used unchecked in place of hashing the bytes, so it must stand
    // for the same content; otherwise the lookup finds the wrong entry.
    key.contentHash = contentHash != nullptr ? *contentHash : NativePicaContentHash(view.bytes);
    // Shadow textures have no base hash, which also keeps them out of the texture catalog.
    const std::optional<std::uint64_t> baseHash =
        shadow ? std::nullopt : ResolveNativeTextureBaseLevelContentHash(view);
    if (baseHash) {
        Wexor::TextureCatalogRuntime::Instance().Observe(*baseHash, view.physicalAddress, view.width, view.height,
                                                         view.format);
    }
    if (TextureRecord* found = FindNativePicaTexture(key, view, baseHash, frame)) {
        return found;
    }
    // A live view is stored under this same key, so the next lookup with an equal key finds it
    // above and does not search the targets again.
    if (shadow) {
        if (TextureRecord* live = FindLiveNativePicaShadow2d(key, view, frame)) {
            return live;
        }
    }
    return CreateDecodedNativePicaTexture(key, view, baseHash, frame);
}

// Finds or makes a texture assembled from copy surfaces. The derivation is built before the key,
// because it tells whether guest bytes show through and must be hashed.
TextureRecord* NativePicaTextureCache::LookUpGpuDerivedNativePicaTexture(const RendererDuomar::PicaTextureView& view,
                                                                         std::uint64_t replacementGeneration,
                                                                         std::uint64_t drawNamespace,
                                                                         const std::uint64_t* contentHash,
                                                                         NativePicaTextureFrame frame) {
    GpuTextureCopyDerivation derivation;
    GpuTextureCopyFallback fallback = GpuTextureCopyFallback::None;
    std::string detail;
    // An unresolved copy is never replaced by the guest bytes: it is counted and thrown, so the
    // draw gets null and the detail text.
    if (!Host().BuildGpuTextureCopyDerivation(view, drawNamespace, derivation, &fallback, &detail)) {
        const auto reason = static_cast<std::uint8_t>(fallback);
        ++textureStatistics_.unresolvedCopyCounters[UnresolvedCopyCounter(reason)];
        if (!unresolvedCopyPrinted.exchange(true)) {
            std::fprintf(stderr, "KESTROWE_GPU_COPY_UNRESOLVED reason=%u texture=%ux%u address=0x%08X detail=%s\n",
                         unsigned{reason}, unsigned{view.width}, unsigned{view.height}, view.physicalAddress,
                         detail.c_str());
        }
        throw std::runtime_error("raw PICA copy samples cannot be resolved: " + detail);
    }
    NativePicaTextureKey key = MakeKey(view, replacementGeneration);
    key.copyIdentity = GpuTextureCopyReferenceIdentity(view, drawNamespace);
    // When the copies cover the whole texture, its guest bytes are not visible, and a change in
    // them must not make a new entry. With partial coverage they fill the rest, so their hash
    // belongs in the key.
    if (!derivation.coversWholeTexture) {
        key.contentHash = contentHash != nullptr ? *contentHash : NativePicaContentHash(view.bytes);
    }
    if (const auto found = textureCache_.find(key); found != textureCache_.end()) {
        // A hit records nothing new but still marks the source surfaces as read in this frame.
        Host().MarkGpuTextureCopySurfacesRead(found->second.copySurfaceKeys, frame.frameNumber);
        return &found->second;
    }
    // The record enters the cache before its content is recorded, so the failure path below has to
    // take it out again.
    TextureRecord& record =
        CreateGpuCopiedTextureRecord(key, view, derivation.derivedWidth, derivation.derivedHeight, frame);
    try {
        CreateGpuCopiedTextureContent(record, view, derivation, frame);
    } catch (...) {
        // The frame may already hold work on the half-built texture: its objects go with the slot.
        RetireNativePicaTexture(record, frame.retired);
        textureCache_.erase(key);
        throw;
    }
    return &record;
}

// Fills a derived texture in two steps: where copies leave gaps, the decoded guest base is spread
// over the whole image first, then the copy regions are written over it. The reverse order would
// cover the copies with the base.
void NativePicaTextureCache::CreateGpuCopiedTextureContent(TextureRecord& record, const PicaTextureView& view,
                                                           const GpuTextureCopyDerivation& derivation,
                                                           NativePicaTextureFrame frame) {
    if (!derivation.coversWholeTexture) {
        const std::optional<std::uint64_t> baseBytes = NativePicaEncodedMipSize(view.format, view.width, view.height);
        if (view.format > 13 || view.width == 0 || view.height == 0 || !baseBytes || view.bytes.size() < *baseBytes) {
            throw std::runtime_error("native PICA copy source bytes are truncated");
        }
        std::vector<std::uint8_t> texels;
        std::string error;
        if (!::Wexor::Renderer::DecodePicaTextureRgba8(view.format, view.width, view.height,
                                                       view.bytes.first(static_cast<std::size_t>(*baseBytes)), texels,
                                                       &error)) {
            throw std::runtime_error("native PICA copy base decode failed: " + error);
        }
        // A temporary record serves just to upload the decoded base level; its image is the source
        // of the fill.
        TextureRecord base;
        try {
            maker_.CreateNativePicaTextureImage(base, texels, view.width, view.height, 1, VK_FORMAT_R8G8B8A8_UNORM,
                                                false);
        } catch (...) {
            // Part of the upload may already be recorded in the frame, so the objects are retired
            // to the frame's list and not destroyed on the spot.
            RetireNativePicaTexture(base, frame.retired);
            throw;
        }
        // The record keeps the image (and, for a plain image, its memory and view) as its base fill.
        record.baseFillImage = {base.image, base.memory, base.view};
        // The upload pass is told to drop the image while its handle is still in the temporary
        // record.
        textureUploads_.DropTexture(base.registeredImage);
        // Ownership has moved to baseFillImage. With these handles cleared, destroying the
        // temporary record releases what is left, such as its sampler, and not the image that the
        // recorded fill still reads.
        base.image = VK_NULL_HANDLE;
        base.registeredImage = VK_NULL_HANDLE;
        base.memory = VK_NULL_HANDLE;
        base.view = VK_NULL_HANDLE;
        DestroyTextureObjects(base);
        if (!Host().RecordGpuTextureCopyBaseFill(derivation, record.baseFillImage.image, record)) {
            throw std::runtime_error("native PICA copy base fill was refused");
        }
    }
    // No recorded region counts as a failure, even after a base fill; otherwise a texture without
    // its copies would stay in the cache.
    if (!Host().RecordGpuTextureCopyDerivation(derivation, record)) {
        throw std::runtime_error("native PICA copy derivation recorded no region");
    }
    // These are copied once the derivation has been recorded, so they describe content that is
    // really in the image.
    record.sceneEffects = derivation.sceneEffects;
    record.ownedMinX = derivation.ownedMinX;
    record.ownedMinY = derivation.ownedMinY;
    record.ownedMaxX = derivation.ownedMaxX;
    record.ownedMaxY = derivation.ownedMaxY;
    record.declaredWidth = derivation.declaredWidth;
    record.declaredHeight = derivation.declaredHeight;
    Host().DumpGpuTextureCopyConsumer(record.image, record.width, record.height, view, derivation.producer,
                                      derivation.encoding, derivation.sceneEffects);
    // Derived and declared texels are kept apart to show the scaling: a 64 x 64 view derived at
    // 256 x 256 adds 65536 derived texels, 262144 bytes and 4096 declared texels. The products are
    // 64-bit.
    const std::uint64_t derivedTexels = std::uint64_t{record.width} * record.height;
    ++textureStatistics_.derivedTextures;
    textureStatistics_.derivedBytes += derivedTexels * 4;
    textureStatistics_.derivedTexels += derivedTexels;
    textureStatistics_.declaredTexels += std::uint64_t{view.width} * view.height;
}

// Null means that no target backs the view, and the lookup goes on to decode the guest bytes. The
// entry takes the target's size, which may differ from the guest size in the view.
TextureRecord* NativePicaTextureCache::FindLiveNativePicaShadow2d(const NativePicaTextureKey& key,
                                                                  const RendererDuomar::PicaTextureView& view,
                                                                  NativePicaTextureFrame frame) {
    const NativePicaRenderTarget* target = Host().FindNativePicaShadowStorageTarget(view);
    if (target == nullptr) {
        return nullptr;
    }
    return &AdoptLiveNativePicaShadow2d(key, view, target->shadowStorage.image, target->width, target->height, frame);
}

// The backend's side of the lookup: the GPU copies' surfaces and the render targets.
void GfxRenderingAPIVulkan::TextureCacheHost::MarkGpuTextureCopySurfacesRead(std::span<const std::uint64_t> surfaceKeys,
                                                                             std::uint64_t frameNumber) {
    for (const std::uint64_t surfaceKey : surfaceKeys) {
        // A surface that is gone by now is skipped, since a cached texture can outlive the
        // surfaces it was made from.
        if (const auto surface = backend_.gpuCopies_.Surfaces().copySurfaces.find(surfaceKey);
            surface != backend_.gpuCopies_.Surfaces().copySurfaces.end()) {
            surface->second.consumerSerial = frameNumber;
        }
    }
}

// A plain search over all targets: address and guest size must match, and the target must have a
// shadow storage image. The first match wins.
const NativePicaRenderTarget* GfxRenderingAPIVulkan::TextureCacheHost::FindNativePicaShadowStorageTarget(
    const RendererDuomar::PicaTextureView& view) {
    for (auto& [targetKey, target] : backend_.nativePicaTargets_.nativePicaRenderTargets_) {
        if (targetKey.colorAddress != view.physicalAddress || targetKey.width != view.width ||
            targetKey.height != view.height || target.shadowStorage.image == VK_NULL_HANDLE) {
            continue;
        }
        return &target;
    }
    return nullptr;
}

TextureRecord& NativePicaTextureCache::AdoptLiveNativePicaShadow2d(const NativePicaTextureKey& key,
                                                                   const RendererDuomar::PicaTextureView& view,
                                                                   VkImage image, std::uint32_t width,
                                                                   std::uint32_t height, NativePicaTextureFrame frame) {
    // Decode the wraps before anything is inserted, so a refused mode leaves no entry behind.
    const RendererDuomar::NativeSamplerState sampler = EntrySampler(view, 1, true);
    // The caller has just missed on this key, so this normally inserts a fresh record.
    const auto [position, inserted] = textureCache_.try_emplace(key);
    TextureRecord& record = position->second;
    try {
        // The image belongs to the render target. It goes into registeredImage with externalImage
        // set, while record.image is not touched; the view and sampler made below are the record's
        // own.
        record.registeredImage = image;
        record.externalImage = true;
        record.liveView = true;
        // Storage images are accessed in the GENERAL layout, so the view is sampled in that layout
        // and no transition is needed between writing and sampling.
        record.sampleLayout = VK_IMAGE_LAYOUT_GENERAL;
        record.width = width;
        record.height = height;
        record.mipLevels = 1;
        record.uploadedLevels = 1;
        record.requestedSampler = sampler;
        record.uploaded = true;
        record.lastUsedFrame = frame.frameNumber;
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = VK_FORMAT_R32_UINT;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        CheckVk(vkCreateImageView(releaseQueue_.Device(), &info, nullptr, &record.view),
                "vkCreateImageView(native PICA live Shadow2D)");
        maker_.RecreateSampler(record);
    } catch (...) {
        // Retiring comes first: it reads the record, which erase destroys.
        RetireNativePicaTexture(record, frame.retired);
        textureCache_.erase(position);
        throw;
    }
    return record;
}

// Looks for a shown replacement first, then for the key's own entry, and returns null when there
// is neither. Entries waiting for a replacement are polled; the others are just touched.
TextureRecord* NativePicaTextureCache::FindNativePicaTexture(const NativePicaTextureKey& key,
                                                             const RendererDuomar::PicaTextureView& view,
                                                             std::optional<std::uint64_t> baseHash,
                                                             NativePicaTextureFrame frame) {
    const bool shadow = IsShadow2d(key);
    const NativePicaTextureEntries found = textureEntryMemo_.Find(textureCache_, key);
    // Shadow words must not be swapped for RGBA pixels, so shadow keys pass over replacements.
    if (!shadow && found.replacement != textureCache_.end()) {
        NativePicaTextureKey replacementKey = key;
        replacementKey.customReplacement = 1;
        return &TouchNativePicaTexture(replacementKey, found.replacement->second, view, baseHash, frame);
    }
    if (found.own != textureCache_.end()) {
        TextureRecord& entry = found.own->second;
        // Polling needs a pack hash and at least one of the two flags. When both flags are false,
        // the pack has no image for this hash, and asking again at each lookup would be wasted
        // work.
        if (shadow || entry.replacementHash == 0 || (!entry.replacementPending && !entry.replacementReady)) {
            return &TouchNativePicaTexture(key, entry, view, baseHash, frame);
        }
        return PollNativePicaReplacement(key, entry, view, baseHash, frame);
    }
    return nullptr;
}

// Decodes the guest bytes, asks the texture pack for a replacement and creates one entry: the
// replacement if it can be shown at once, else the decoded pixels, marked for later polling.
TextureRecord* NativePicaTextureCache::CreateDecodedNativePicaTexture(const NativePicaTextureKey& key,
                                                                      const RendererDuomar::PicaTextureView& view,
                                                                      std::optional<std::uint64_t> baseHash,
                                                                      NativePicaTextureFrame frame) {
    const bool shadow = IsShadow2d(key);
    std::vector<std::uint8_t> texels;
    std::uint32_t levels = 1;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    if (shadow) {
        std::vector<std::uint32_t> words;
        std::string error;
        if (!Wexor::DetilePicaShadow2d(view.bytes, view.width, view.height, words, &error)) {
            throw std::runtime_error("native PICA Shadow2D decode failed: " + error);
        }
        // The detiled 32-bit words go up unchanged as bytes, four per texel, to match R32_UINT.
        texels.resize(words.size() * sizeof(std::uint32_t));
        std::memcpy(texels.data(), words.data(), texels.size());
        format = VK_FORMAT_R32_UINT;
    } else {
        if (view.width == 0 || view.height == 0) {
            throw std::runtime_error("native PICA texture has no valid mip levels");
        }
        levels = NativePicaMipLevelCount(view);
        texels = DecodeMipChain(view, levels);
        // The chain starts with the base level, so its first width x height x 4 bytes are what the
        // grass cache wants. Without a base hash, the content hash serves as the identity.
        const std::size_t baseBytes = std::size_t{view.width} * view.height * 4;
        Wexor::GrassTextureSourceCache::Instance().ObserveDecoded(
            baseHash.value_or(key.contentHash), view.width, view.height,
            std::span<const std::uint8_t>(texels).first(baseBytes));
    }

    ::Wexor::Renderer::VavareTextureResolveResult answer;
    if (!shadow) {
        // The size always has a value here: with both sides above zero the chain has at least one
        // level, and DecodeMipChain throws for a format without a size.
        const std::size_t encodedBase =
            static_cast<std::size_t>(*NativePicaEncodedMipSize(view.format, view.width, view.height));
        ::Wexor::Renderer::VavareTextureRequest request;
        request.width = view.width;
        request.height = view.height;
        request.format = view.format;
        // The request carries the base level alone, encoded and decoded, whatever the number of
        // mips.
        request.native = view.bytes.first(encodedBase);
        request.rgba8 = std::span<const std::uint8_t>(texels).first(std::size_t{view.width} * view.height * 4);
        answer = ::Wexor::Renderer::VavareTexturePackRuntime::Instance().ResolveOrQueue(request);
        if (baseHash && PackHashOf(answer) != 0) {
            Wexor::TextureCatalogRuntime::Instance().AssociateMaterial(*baseHash, view.width, view.height, view.format,
                                                                       answer.hash, answer.newHash);
        }
        // An admitted replacement is returned at once, and the decoded pixels are never uploaded.
        // If it is refused, the decoded entry below is shown instead.
        if (IsReady(answer) && HoldsPixels(answer)) {
            if (TextureRecord* shown = AdmitNativePicaReplacement(key, view, answer.hash, *answer.replacement, frame)) {
                return shown;
            }
        }
    }
    TextureRecord& entry = CreateNativePicaTextureEntry(key, view, texels, view.width, view.height, levels, format,
                                                        PackHashOf(answer), 0, false, frame);
    // A ready answer that was not admitted sets both flags, so the next lookup polls again. An
    // answer that is neither pending nor ready clears both and ends the polling.
    entry.replacementPending = IsPending(answer) || IsReady(answer);
    entry.replacementReady = IsReady(answer);
    return &entry;
}

// Marks the record as used and, for an entry restored without an image, uploads its saved payload
// at the first use. For an uploaded record nothing more happens.
TextureRecord& NativePicaTextureCache::TouchNativePicaTexture(const NativePicaTextureKey& key, TextureRecord& record,
                                                              const RendererDuomar::PicaTextureView& view,
                                                              std::optional<std::uint64_t> baseHash,
                                                              NativePicaTextureFrame frame) {
    record.lastUsedFrame = frame.frameNumber;
    if (record.uploaded) {
        return record;
    }
    const std::optional<std::uint64_t> chainBytes =
        NativePicaDecodedMipChainSize(record.width, record.height, record.mipLevels);
    // The payload must be the whole decoded chain: 4 x 4 with two levels needs 64 + 16 = 80 bytes.
    if (!chainBytes || record.restoredPayload.size() != *chainBytes) {
        throw std::runtime_error("restored native PICA texture payload is invalid");
    }
    // The payload leaves the record only once it is on the GPU, so a failed upload is tried again.
    const std::vector<std::uint8_t> payload = std::move(record.restoredPayload);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    record.restoredPayload.clear();
    // Replacements hold RGBA8 pixels even under a shadow key, so only an unreplaced shadow entry
    // is uploaded as R32_UINT.
    const bool shadowTexels = IsShadow2d(key) && !record.isReplacement;
    if (!IsShadow2d(key) && baseHash) {
        const std::size_t viewBytes = std::size_t{view.width} * view.height * 4;
        Wexor::GrassTextureSourceCache& grass = Wexor::GrassTextureSourceCache::Instance();
        // The payload can stand for the guest texture only if it is not a replacement and has the
        // view's size. Otherwise the guest base level is decoded again, so the grass cache does
        // not get replacement pixels.
        if (!record.isReplacement && record.width == view.width && record.height == view.height &&
            payload.size() >= viewBytes) {
            grass.ObserveDecoded(*baseHash, view.width, view.height,
                                 std::span<const std::uint8_t>(payload).first(viewBytes));
        } else if (const std::vector<std::uint8_t> base = DecodeBaseLevel(view); !base.empty()) {
            grass.ObserveDecoded(*baseHash, view.width, view.height, base);
        }
    }
    try {
        maker_.CreateNativePicaTextureImage(record, payload, record.width, record.height, record.mipLevels,
                                            shadowTexels ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM, false);
    } catch (...) {
        // Only the Vulkan objects are retired, because the record stays in the cache. With the
        // flags reset and the payload put back, the next lookup starts the upload afresh.
        RetireNativePicaTextureObjects(record, frame.retired);
        record.uploaded = false;
        record.uploadedLevels = 0;
        record.restoredPayload = payload;
        throw;
    }
    return record;
}

// Asks once more for the replacement of a decoded entry. Pending keeps the flags and shows the
// decoded pixels; ready tries to admit the image; any other answer ends the polling.
TextureRecord* NativePicaTextureCache::PollNativePicaReplacement(const NativePicaTextureKey& key, TextureRecord& record,
                                                                 const RendererDuomar::PicaTextureView& view,
                                                                 std::optional<std::uint64_t> baseHash,
                                                                 NativePicaTextureFrame frame) {
    const ::Wexor::Renderer::VavareTextureResolveResult answer =
        ::Wexor::Renderer::VavareTexturePackRuntime::Instance().PollQueued(record.replacementHash);
    if (IsPending(answer)) {
        return &TouchNativePicaTexture(key, record, view, baseHash, frame);
    }
    if (IsReady(answer) && HoldsPixels(answer)) {
        // The ready flag stays set even if the image is refused below, which makes
        // FindNativePicaTexture poll this entry again at the next lookup.
        record.replacementPending = false;
        record.replacementReady = true;
        if (TextureRecord* shown =
                AdmitNativePicaReplacement(key, view, record.replacementHash, *answer.replacement, frame)) {
            return shown;
        }
        return &TouchNativePicaTexture(key, record, view, baseHash, frame);
    }
    // A ready answer without pixels ends here too. With both flags clear, later lookups just touch
    // the decoded entry.
    record.replacementPending = false;
    record.replacementReady = false;
    return &TouchNativePicaTexture(key, record, view, baseHash, frame);
}

// Creates the replacement's entry if two limits allow it: the budget for replacements held in
// memory and the bytes uploaded in this frame. Null means not now, and the caller shows the
// decoded texture. The image must have pixels, which both callers check with HoldsPixels.
TextureRecord* NativePicaTextureCache::AdmitNativePicaReplacement(
    const NativePicaTextureKey& key, const RendererDuomar::PicaTextureView& view, std::uint64_t packHash,
    const ::Wexor::Renderer::VavareTextureReplacement& image, NativePicaTextureFrame frame) {
    const std::uint64_t bytes = image.pixels->size();
    if (!SolvaneFrontend::FitsReplacementBudget(replacementResidency_, bytes, packHash)) {
        // Only the memory budget sets this flag; waiting for the next frame is normal and leaves
        // no trace.
        budgetExceeded_ = true;
        return nullptr;
    }
    if (SolvaneFrontend::ReplacementWaitsForNextFrame(replacementBytesThisFrame_, bytes)) {
        return nullptr;
    }
    NativePicaTextureKey replacementKey = key;
    replacementKey.customReplacement = 1;
    // The entry is stored under the image's own generation, so it is found by lookups that ask for
    // that generation.
    replacementKey.replacementGeneration = image.generation;
    bool inserted = false;
    TextureRecord& entry =
        CreateNativePicaTextureEntry(replacementKey, view, *image.pixels, image.width, image.height, 1,
                                     VK_FORMAT_R8G8B8A8_UNORM, packHash, image.contentHash, true, frame, &inserted);
    // An entry that already existed uploaded nothing, so it must not use up the frame's limit.
    if (inserted) {
        replacementBytesThisFrame_ += bytes;
    }
    return &entry;
}

// Returns the entry of this key, creating and uploading it if needed. An existing entry keeps its
// pixels and ignores the ones passed in; inserted tells the caller which case it was.
TextureRecord& NativePicaTextureCache::CreateNativePicaTextureEntry(
    const NativePicaTextureKey& key, const RendererDuomar::PicaTextureView& view, std::span<const std::uint8_t> texels,
    std::uint32_t width, std::uint32_t height, std::uint32_t levels, VkFormat format, std::uint64_t replacementHash,
    std::uint64_t replacementPixelsHash, bool isReplacement, NativePicaTextureFrame frame, bool* inserted) {
    const auto found = textureCache_.find(key);
    if (found != textureCache_.end()) {
        found->second.lastUsedFrame = frame.frameNumber;
        if (inserted != nullptr) {
            *inserted = false;
        }
        return found->second;
    }
    // The sampler is worked out before the insertion because it throws for unsupported wrap modes,
    // and no empty entry may stay behind.
    const RendererDuomar::NativeSamplerState sampler = EntrySampler(view, levels, IsShadow2d(key) && !isReplacement);
    const auto position = textureCache_.try_emplace(key).first;
    TextureRecord& record = position->second;
    record.lastUsedFrame = frame.frameNumber;
    record.requestedSampler = sampler;
    record.replacementHash = replacementHash;
    record.replacementPixelsHash = replacementPixelsHash;
    record.isReplacement = isReplacement;
    record.replacementReady = isReplacement;
    if (isReplacement) {
        const std::vector<std::uint64_t> interfaceHashes = SolvaneFrontend::SortedInterfaceTextureHashes();
        // The binary search depends on the list being sorted.
        if (std::binary_search(interfaceHashes.begin(), interfaceHashes.end(), replacementHash)) {
            std::fprintf(stderr, "SOLVANE_INTERFACE_TEXTURE upload=%ux%u bytes=%llu\n", width, height,
                         static_cast<unsigned long long>(texels.size()));
        }
    }
    try {
        maker_.CreateNativePicaTextureImage(record, texels, width, height, levels, format, false);
    } catch (...) {
        // An entry without its image would be found, and fail, at every later lookup: it is not kept.
        RetireNativePicaTexture(record, frame.retired);
        textureCache_.erase(position);
        throw;
    }
    // Counted after the upload has succeeded, so a failed one takes nothing from the replacement
    // budget.
    CountReplacementResidency(record);
    if (inserted != nullptr) {
        *inserted = true;
    }
    return record;
}

// Creates the empty target of a derivation; CreateGpuCopiedTextureContent then records the
// content, and the caller removes the entry if that fails.
TextureRecord& NativePicaTextureCache::CreateGpuCopiedTextureRecord(const NativePicaTextureKey& key,
                                                                    const RendererDuomar::PicaTextureView& view,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    NativePicaTextureFrame frame) {
    if (const auto found = textureCache_.find(key); found != textureCache_.end()) {
        return found->second;
    }
    RendererDuomar::NativeSamplerState sampler;
    // The image has a single level, so the minification filter has just the values 0 and 1, and
    // mipLinear plays no part. The wraps are decoded before the insertion, so a refused mode
    // leaves no entry.
    sampler.min_filter = view.minLinear != 0 ? 1 : 0;
    sampler.mag_filter = view.magLinear != 0 ? 1 : 0;
    sampler.wrap_s = DecodeNativePicaWrap(view.wrapS);
    sampler.wrap_t = DecodeNativePicaWrap(view.wrapT);
    sampler.min_level = view.minMipLevel;
    sampler.max_level = view.maxMipLevel;
    const auto position = textureCache_.try_emplace(key).first;
    TextureRecord& record = position->second;
    record.requestedSampler = sampler;
    try {
        // The last argument asks for storage usage, because the derivation writes into this image.
        maker_.CreateNativePicaTextureStorage(record, width, height, 1, VK_FORMAT_R8G8B8A8_UNORM, true);
        record.uploadedLevels = 1;
        // Set although the pixels come later in the same lookup: no CPU payload exists, and
        // TouchNativePicaTexture would otherwise look for one.
        record.uploaded = true;
        maker_.RecreateSampler(record);
    } catch (...) {
        RetireNativePicaTexture(record, frame.retired);
        textureCache_.erase(position);
        throw;
    }
    return record;
}

// Pairs the frame number with the deferred list of the current frame slot, so textures retired
// during a lookup are listed with the frame whose commands may still use them.
NativePicaTextureFrame GfxRenderingAPIVulkan::PicaSceneSteps::PicaTextureFrame() {
    return {backend_.frameState_.frameNumber,
            backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot].deferredTextures};
}

// The upload arena is the frame slot's vertex arena. Texture bands and vertex data share one byte
// counter, passed by pointer, so neither overwrites the other, and large uploads leave less room
// for vertices.
NativePicaTextureUploadFrame GfxRenderingAPIVulkan::TextureCacheHost::TextureUploadFrame() {
    FrameResources& resources = backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot];
    return {backend_.frameState_.frameActive, backend_.frameState_.frameSlot,
            backend_.frameState_.frameNumber, backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot],
            &resources.vertexArena,           &resources.vertexBytesUsed};
}

void GfxRenderingAPIVulkan::CreateNativePicaTextureStorage(TextureRecord& record, std::uint32_t width,
                                                           std::uint32_t height, std::uint32_t levels, VkFormat format,
                                                           bool storage) {
    picaTextureUploads_.CreateNativePicaTextureStorage(record, width, height, levels, format, storage);
}

void GfxRenderingAPIVulkan::CreateNativePicaTextureImage(TextureRecord& record, std::span<const std::uint8_t> texels,
                                                         std::uint32_t width, std::uint32_t height,
                                                         std::uint32_t levels, VkFormat format, bool storage) {
    picaTextureUploads_.CreateNativePicaTextureImage(record, texels, width, height, levels, format, storage);
}

void GfxRenderingAPIVulkan::UploadNativePicaTextureRows(TextureRecord& record, std::span<const std::uint8_t> texels,
                                                        std::uint32_t width, std::uint32_t height, std::uint32_t level,
                                                        std::uint32_t levelCount, VkFormat format,
                                                        std::uint32_t firstRow, std::uint32_t rowCount) {
    picaTextureUploads_.UploadNativePicaTextureRows(record, texels, width, height, level, levelCount, format, firstRow,
                                                    rowCount);
}

}  // namespace Frelk
