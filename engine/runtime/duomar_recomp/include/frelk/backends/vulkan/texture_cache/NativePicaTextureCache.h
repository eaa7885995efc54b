#pragma once
// The native PICA texture cache's state: the records every sampled texture lives in, the cache of them by
// key with its counts, the replacement bytes the budget reads, whether a replacement did not fit since the
// frame start, and the texture-pack generation the cache last swept; beside it the other textures draws
// sample (the lighting tables and the PBR materials of replaced textures) and the restored GPU copy images
// that are plain Vulkan images, all of them records released the same way.
//
// The part keeps the records, makes and touches cache entries, admits replacements within the budget and
// the frame's upload limit, and makes the lighting tables and the materials' bundles, its GPU objects made
// through a NativePicaTextureMaker. It runs the lookup every sampled texture of a draw goes through: the
// cache hits, the entries of missed views decoded and made, a render target's live Shadow2D image adopted,
// and textures derived on the GPU from copy surfaces; it captures and restores the decoded entries of a
// savestate. What the lookup needs of the GPU copies and the render targets it asks of a NativePicaTextureHost.
// The part releases the records. A retired record that may still be sampled by a recorded
// frame moves whole onto that frame slot's retire list, which the backend releases after the slot's fence;
// a release forgets the image in the upload and copy derivation passes and in the NRI interop context (or
// hands it back to the NRI texture image owner) and destroys the rest through the release queue at once:
// the caller has made sure the GPU no longer uses it. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/NativePicaRenderTarget.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureNodeAllocator.h"
#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/wexor/texture_packs/ReplacementResidency.h"

namespace Wexor::Renderer {
struct VavarePbrMaterial;
struct VavareTextureReplacement;
}  // namespace Wexor::Renderer

namespace Frelk {

struct GpuTextureCopyDerivation;
enum class GpuTextureCopyFallback : std::uint8_t;
class NativePicaTextureMaker;
class VulkanReleaseQueue;

namespace RendererDuomar {
struct PicaLightingLutView;
struct PicaTextureCacheEntrySnapshot;
struct PicaTextureView;
}  // namespace RendererDuomar

namespace Wexor {
class NriInteropContext;
class NriPicaDisplayCopyPass;
class NriPicaTextureImageOwner;
class NriPicaTextureUploadPass;
}  // namespace Wexor

// One RGBA8 texture with its mip chain, view and sampler, or an image someone else owns.
struct TextureRecord {
    VkDescriptorSet guiHandle = VK_NULL_HANDLE;  // the overlay's descriptor of the texture, made on demand
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipLevels = 1;
    std::uint32_t uploadedLevels = 0;  // consecutive levels from 0 that hold data
    std::vector<std::uint8_t> pixels;  // level 0 as the legacy API last uploaded it
    VkImage image = VK_NULL_HANDLE;
    VkImage registeredImage = VK_NULL_HANDLE;  // the handle NRI interop knows the image by
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    RendererDuomar::NativeSamplerState requestedSampler;
    RendererDuomar::NativeSamplerState appliedSampler;
    bool samplerValid = false;
    bool nriOwned = false;       // the NRI PICA texture image owner destroys image, view and memory
    bool externalImage = false;  // image and memory belong to someone else
    bool imageValid = false;
    bool uploaded = false;  // every level of a native PICA texture holds its texels
    VkImage nriCompanionImage = VK_NULL_HANDLE;
    // The native PICA texture cache's own state (gfx_vulkan_pica_texture_cache.cpp). A restored entry
    // keeps its decoded chain in restoredPayload, not uploaded, until its first lookup.
    std::vector<std::uint8_t> restoredPayload;
    VkImageLayout sampleLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;  // general for live views
    bool liveView = false;                // a view of a render target's shadow storage image
    NativePicaTargetImage baseFillImage;  // the decoded base a GPU-derived texture was filled from
    std::vector<std::uint64_t> copySurfaceKeys;
    bool sceneEffects = false;
    std::uint32_t ownedMinX = 0;
    std::uint32_t ownedMinY = 0;
    std::uint32_t ownedMaxX = 0;
    std::uint32_t ownedMaxY = 0;
    std::uint32_t declaredWidth = 0;
    std::uint32_t declaredHeight = 0;
    std::uint64_t lastUsedFrame = 0;    // frame serial of the last lookup that returned the entry
    std::uint64_t replacementHash = 0;  // the texture pack's hash of the texture, 0 when it has none
    std::uint64_t replacementPixelsHash = 0;
    bool isReplacement = false;
    bool replacementPending = false;  // the pack is loading a replacement
    bool replacementReady = false;    // the pack holds a replacement that is not shown yet
    // The replacement bytes this record adds to the renderer's replacement residency, 0 while it adds
    // none (gfx_vulkan_frame_start.cpp).
    std::uint64_t residencyBytes = 0;
};

// Running counts of the native PICA texture cache. Unresolved GPU copies count by fallback reason:
// reasons 0 and 3 share counter 0, reasons 1, 2 and 4 have counters 1, 2 and 3.
struct NativePicaTextureStatistics {
    std::uint64_t textureLookups = 0;
    std::array<std::uint64_t, 4> unresolvedCopyCounters{};
    std::uint64_t derivedTextures = 0;
    std::uint64_t derivedBytes = 0;
    std::uint64_t derivedTexels = 0;
    std::uint64_t declaredTexels = 0;
};

// Every sampled texture by the view it was made from and the sampler state it is read with, so two sampler
// variants of the same bytes are two entries. Ordered by key, which is the order ties are evicted in;
// lodBiasRaw compares signed.
struct NativePicaTextureKey {
    std::uint64_t contentHash = 0;
    std::uint64_t copyIdentity = 0;
    std::uint64_t replacementGeneration = 0;
    std::uint32_t physicalAddress = 0;
    std::uint16_t sourceWidth = 0;
    std::uint16_t sourceHeight = 0;
    std::uint8_t nativeFormat = 0;
    std::uint8_t nativeType = 0;
    std::uint8_t nativeWrapS = 0;
    std::uint8_t nativeWrapT = 0;
    std::uint8_t minLinear = 0;
    std::uint8_t magLinear = 0;
    std::uint8_t mipLinear = 0;
    std::int16_t lodBiasRaw = 0;
    std::uint8_t minMipLevel = 0;
    std::uint8_t maxMipLevel = 0;
    std::uint8_t customReplacement = 0;

    auto operator<=>(const NativePicaTextureKey&) const = default;
};

// The texture map, its nodes counted (NativePicaTextureNodeAllocator.h).
using NativePicaTextureMap =
    std::map<NativePicaTextureKey, TextureRecord, std::less<NativePicaTextureKey>,
             NativePicaTextureNodeAllocator<std::pair<const NativePicaTextureKey, TextureRecord>>>;

// The entries of a texture map that a lookup of `key` reads: the replacement's (the key with
// customReplacement 1) and the key's own, each the map's end when absent.
struct NativePicaTextureEntries {
    NativePicaTextureMap::iterator replacement;
    NativePicaTextureMap::iterator own;
};
NativePicaTextureEntries FindNativePicaTextureEntries(NativePicaTextureMap& entries, const NativePicaTextureKey& key);

// FindNativePicaTextureEntries' answers for the keys a frame asks again, kept while the map's node count
// stands still: a frame looks up the same few keys many times (each draw is executed more than once a
// frame) and seldom adds or drops an entry. A direct-mapped table by key, emptied when the count has moved;
// a key whose slot holds another key is descended for again. Answers exactly what the descent answers; a
// map whose nodes do not count into this memo is always descended.
class NativePicaTextureEntryMemo {
public:
    NativePicaTextureEntryMemo() = default;
    // The map counts into the memo: the memo stays where it is.
    NativePicaTextureEntryMemo(const NativePicaTextureEntryMemo&) = delete;
    NativePicaTextureEntryMemo& operator=(const NativePicaTextureEntryMemo&) = delete;

    // The allocator of the map this memo answers for.
    NativePicaTextureMap::allocator_type Allocator() { return NativePicaTextureMap::allocator_type(&changes_); }
    // A kept answer is given here, at the caller, which every draw's every texture passes through; the rest
    // is FindAndKeep's.
    NativePicaTextureEntries Find(NativePicaTextureMap& entries, const NativePicaTextureKey& key) {
        if (entries.get_allocator().changes == &changes_ && filledAt_ == changes_) {
            const std::size_t index = SlotOf(key);
            const Slot& slot = slots_[index];
            if ((filled_[index / 64] >> (index % 64) & 1) != 0 && SameKey(slot.key, key)) {
                return slot.found;
            }
        }
        return FindAndKeep(entries, key);
    }

private:
    static constexpr unsigned kSlotBits = 8;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    // A key is compared as six words rather than field by field. Its fields fill bytes 0..38 and 40..44;
    // the padding at byte 39 and bytes 45..47 holds whatever the key's storage held, so the two words that
    // cover it are masked. The masks are laid out byte by byte, so they cover the same bytes on any byte
    // order.
    static_assert(sizeof(NativePicaTextureKey) == 48);
    static_assert(offsetof(NativePicaTextureKey, mipLinear) == 38 && offsetof(NativePicaTextureKey, lodBiasRaw) == 40 &&
                  offsetof(NativePicaTextureKey, customReplacement) == 44);
    static std::uint64_t Word(const NativePicaTextureKey& key, std::size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(&key) + at, sizeof(word));
        return word;
    }
    static bool SameKey(const NativePicaTextureKey& a, const NativePicaTextureKey& b) {
        constexpr unsigned char kFormatBytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        constexpr unsigned char kLevelBytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
        std::uint64_t formatMask = 0;
        std::uint64_t levelMask = 0;
        std::memcpy(&formatMask, kFormatBytes, sizeof(formatMask));
        std::memcpy(&levelMask, kLevelBytes, sizeof(levelMask));
        const auto differ = [&](std::size_t at) { return Word(a, at) ^ Word(b, at); };
        return (differ(0) | differ(8) | differ(16) | differ(24) | (differ(32) & formatMask) |
                (differ(40) & levelMask)) == 0;
    }
    // The content hash spreads the keys already; the address parts textures of the same bytes.
    static std::size_t SlotOf(const NativePicaTextureKey& key) {
        const std::uint64_t mixed = (key.contentHash + key.physicalAddress) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(mixed >> (64 - kSlotBits));
    }
    // A map not counted here is descended; a moved count empties the slots; a miss is descended and kept.
    NativePicaTextureEntries FindAndKeep(NativePicaTextureMap& entries, const NativePicaTextureKey& key);

    // One cache line: the key and its two entries.
    struct alignas(64) Slot {
        NativePicaTextureKey key;
        NativePicaTextureEntries found;
    };

    std::uint64_t changes_ = 0;                        // nodes allocated and released by the map
    std::uint64_t filledAt_ = 0;                       // the count the slots were filled at
    std::array<std::uint64_t, kSlots / 64> filled_{};  // bit i: slot i holds an answer
    std::array<Slot, kSlots> slots_{};
};

// One distinct set of a draw's 24 lighting tables on the GPU: a 256 x 24 R32_UINT texture, table i in
// row i. Kept until the shader resources are destroyed.
struct NativePicaLightingLutTexture {
    TextureRecord texture;
    std::uint64_t lastUsedFrame = 0;
};

// The five textures of one revision of a PBR material, slot i for the material's image slot i.
struct NativePicaMaterialBundle {
    std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial> material;  // empty: an empty bundle
    std::array<TextureRecord, 5> textures;
    std::array<std::uint32_t, 5> uploadedRows{};  // rows of slot i already on the GPU
    std::uint8_t reuseMask = 0;                   // bit i: slot i keeps the active bundle's texture
};

// A replaced texture's material: the bundle draws bind and the revision being uploaded beside it.
struct NativePicaMaterialEntry {
    NativePicaMaterialBundle active;
    NativePicaMaterialBundle pending;
    std::uint64_t failedRevision = 0;  // 0: none
    std::uint64_t lastUsedFrame = 0;
};

// The frame a step runs in: its serial, which entries remember as their last use, and its slot's retire
// list, which records the frame may already use are retired onto.
struct NativePicaTextureFrame {
    std::uint64_t frameNumber = 0;
    std::vector<TextureRecord>& retired;
};

// What the texture cache's lookup needs of the renderer around it: the GPU copies a view samples (their
// derivation, the marking of the surfaces a found texture reads, the recording of a derived texture's base
// fill and regions, its diagnostic dump) and the render targets whose shadow storage a Shadow2D view may
// read live. The backend implements it; each call answers or throws as the backend's own member of that
// name documents.
class NativePicaTextureHost {
public:
    virtual ~NativePicaTextureHost() = default;
    virtual bool BuildGpuTextureCopyDerivation(const RendererDuomar::PicaTextureView& view,
                                               std::uint64_t targetNamespace, GpuTextureCopyDerivation& derivation,
                                               GpuTextureCopyFallback* fallback, std::string* error) const = 0;
    // Every surface of `surfaceKeys` that still exists was read in frame `frameNumber`.
    virtual void MarkGpuTextureCopySurfacesRead(std::span<const std::uint64_t> surfaceKeys,
                                                std::uint64_t frameNumber) = 0;
    virtual bool RecordGpuTextureCopyBaseFill(const GpuTextureCopyDerivation& derivation, VkImage baseImage,
                                              TextureRecord& record) = 0;
    virtual bool RecordGpuTextureCopyDerivation(const GpuTextureCopyDerivation& derivation, TextureRecord& record) = 0;
    virtual void DumpGpuTextureCopyConsumer(VkImage image, std::uint32_t width, std::uint32_t height,
                                            const RendererDuomar::PicaTextureView& view, std::uint64_t producer,
                                            std::uint8_t encoding, bool sceneEffects) = 0;
    // The first render target at the view's address and size that has shadow storage; null when none.
    virtual const NativePicaRenderTarget* FindNativePicaShadowStorageTarget(
        const RendererDuomar::PicaTextureView& view) = 0;
};

class NativePicaTextureCache {
public:
    // What the records are released through and what their GPU objects are made through; all of it
    // outlives the part.
    NativePicaTextureCache(VulkanReleaseQueue& releaseQueue, Wexor::NriPicaTextureImageOwner& textureImages,
                           Wexor::NriPicaTextureUploadPass& textureUploads,
                           Wexor::NriPicaDisplayCopyPass& copyDerivation, Wexor::NriInteropContext& interop,
                           NativePicaTextureMaker& maker)
        : releaseQueue_(releaseQueue),
          textureImages_(textureImages),
          textureUploads_(textureUploads),
          copyDerivation_(copyDerivation),
          interop_(interop),
          maker_(maker) {}
    NativePicaTextureCache(const NativePicaTextureCache&) = delete;
    NativePicaTextureCache& operator=(const NativePicaTextureCache&) = delete;

    // What the lookup asks about GPU copies and render targets; it outlives the part. Views that sample
    // GPU copies or Shadow2D views that miss need it.
    void Attach(NativePicaTextureHost& host) { host_ = &host; }

    // The lookup every sampled texture of a draw goes through, the only way a draw gets one: render thread
    // only, inside a recorded frame (a miss records its upload). drawNamespace is the draw's render-target
    // namespace, which GPU-produced copies are looked up in; contentHash, when given, is the caller's hash of
    // the whole encoded span and is used as it is.
    // Answers the record to bind, valid until the next retirement of cache entries, or null with the
    // failure text in error (when given); a texture that failed is tried again at its next lookup.
    TextureRecord* GetOrCreateNativePicaTexture(const RendererDuomar::PicaTextureView& view, std::string* error,
                                                std::uint64_t replacementGeneration, std::uint64_t drawNamespace,
                                                const std::uint64_t* contentHash, NativePicaTextureFrame frame);

    // A record holding any GPU object moves whole onto `retired` (the current frame slot's list, released
    // after the slot's fence); the record is reset to a fresh one either way.
    void RetireNativePicaTexture(TextureRecord& record, std::vector<TextureRecord>& retired);
    // Moves only the record's GPU objects onto `retired` and clears them, so a record whose upload failed
    // half way can be made again; its other state stays.
    void RetireNativePicaTextureObjects(TextureRecord& record, std::vector<TextureRecord>& retired);
    // Retires every cache entry of another texture-pack generation and remembers the generation swept.
    void RetireNativePicaTexturesOfOtherGenerations(std::uint64_t generation, std::vector<TextureRecord>& retired);
    // Where a record joins the texture cache or a retired list, and where it leaves both: the replacement
    // residency the budget reads follows these two calls (each is done once per record).
    void CountReplacementResidency(TextureRecord& record);
    void ForgetReplacementResidency(TextureRecord& record);
    // Releases the record's GPU objects at once (an external image stays with its owner) and clears them;
    // its overlay descriptor is the caller's.
    void DestroyTextureObjects(TextureRecord& record);

    // Retires the bundle's five records onto `retired` and empties it.
    void RetireNativePicaMaterial(NativePicaMaterialBundle& bundle, std::vector<TextureRecord>& retired);
    // A material no draw bound for 240 frames (8 seconds at 30 Hz) before `frameNumber` gives its textures
    // back onto `retired`.
    void RetireUnusedNativePicaMaterials(std::uint64_t frameNumber, std::vector<TextureRecord>& retired);
    // Releases every lighting table and material at once (the device is idle: the shader resources go).
    // None of these records is ever shown by the overlay, so none holds an overlay descriptor.
    void DestroyNativePicaLightingLutsAndMaterials();
    // Releases the plain restored copy image's record at once and answers true, or answers false when the
    // image is not one (it then belongs to the NRI interop context).
    bool ReleasePlainCopyImage(VkImage image);
    // Keeps the record of a plain image made for a restored copy surface until ReleasePlainCopyImage.
    void KeepPlainCopyImage(TextureRecord record);

    // The cache entry of `key`, made from `texels` (the whole chain) when new; an existing entry is only
    // touched. A new entry that cannot be made is not kept (its objects are retired) and the failure throws.
    // `inserted`, when given, answers whether the entry is new.
    TextureRecord& CreateNativePicaTextureEntry(const NativePicaTextureKey& key,
                                                const RendererDuomar::PicaTextureView& view,
                                                std::span<const std::uint8_t> texels, std::uint32_t width,
                                                std::uint32_t height, std::uint32_t levels, VkFormat format,
                                                std::uint64_t replacementHash, std::uint64_t replacementPixelsHash,
                                                bool isReplacement, NativePicaTextureFrame frame,
                                                bool* inserted = nullptr);
    // The lookup's cache hits: the shown replacement of `key` when there is one, else the entry of `key`,
    // touched (or polled for its queued replacement); null on a miss.
    TextureRecord* FindNativePicaTexture(const NativePicaTextureKey& key, const RendererDuomar::PicaTextureView& view,
                                         std::optional<std::uint64_t> baseHash, NativePicaTextureFrame frame);
    // A miss of a texture decoded on the CPU: the view's Shadow2D words or its whole RGBA8 mip chain, asked
    // of the texture pack (a ready replacement shown when admitted), made into the entry of `key`. Failures
    // throw and keep no entry.
    TextureRecord* CreateDecodedNativePicaTexture(const NativePicaTextureKey& key,
                                                  const RendererDuomar::PicaTextureView& view,
                                                  std::optional<std::uint64_t> baseHash, NativePicaTextureFrame frame);
    // The entry of `key` as a live R32_UINT view of a render target's shadow storage `image` of
    // width x height, which stays its owner's. A failure keeps no entry and throws.
    TextureRecord& AdoptLiveNativePicaShadow2d(const NativePicaTextureKey& key,
                                               const RendererDuomar::PicaTextureView& view, VkImage image,
                                               std::uint32_t width, std::uint32_t height, NativePicaTextureFrame frame);
    // Appends the savestate entries of the decoded textures (live views, GPU-derived entries and
    // replacements are made again after a load), each level read back through the maker; throws when a
    // record's size or payload is invalid. The device must be idle.
    void CaptureNativePicaTextureEntries(std::vector<RendererDuomar::PicaTextureCacheEntrySnapshot>& entries);
    // Releases every entry at once and makes one from each decoded-texture snapshot (the copy producers are
    // the GPU copies'), its payload kept until its first lookup; `frameNumber` is their last use. The list
    // is checked beforehand and the device is idle.
    void RestoreNativePicaTextureEntries(std::span<const RendererDuomar::PicaTextureCacheEntrySnapshot> entries,
                                         std::uint64_t frameNumber);
    // The entry of a texture derived on the GPU: storage of the derived size and its sampler, filled by the
    // caller's copy; an existing entry is answered as it is. A failure keeps no entry and throws.
    TextureRecord& CreateGpuCopiedTextureRecord(const NativePicaTextureKey& key,
                                                const RendererDuomar::PicaTextureView& view, std::uint32_t width,
                                                std::uint32_t height, NativePicaTextureFrame frame);
    // Marks the entry used in the frame and uploads a restored entry's payload on its first use (the grass
    // texture source sees the base level when `baseHash` is given); a failed upload keeps the payload for
    // the next lookup and throws.
    TextureRecord& TouchNativePicaTexture(const NativePicaTextureKey& key, TextureRecord& record,
                                          const RendererDuomar::PicaTextureView& view,
                                          std::optional<std::uint64_t> baseHash, NativePicaTextureFrame frame);
    // Asks the texture pack again for the entry's queued replacement and shows it once it is ready and
    // admitted; otherwise touches the entry.
    TextureRecord* PollNativePicaReplacement(const NativePicaTextureKey& key, TextureRecord& record,
                                             const RendererDuomar::PicaTextureView& view,
                                             std::optional<std::uint64_t> baseHash, NativePicaTextureFrame frame);
    // Shows a ready replacement image when the replacement budget and the per-frame upload limit allow it;
    // answers the replacement entry, or null when it must wait (a budget refusal also sets budgetExceeded_).
    TextureRecord* AdmitNativePicaReplacement(const NativePicaTextureKey& key,
                                              const RendererDuomar::PicaTextureView& view, std::uint64_t packHash,
                                              const ::Wexor::Renderer::VavareTextureReplacement& image,
                                              NativePicaTextureFrame frame);
    // The texture of the view's tables, shared by every draw with the same table hash (a new set records
    // its upload); null with the failure text in error (when given). Render thread, inside a recorded frame,
    // as is the material look-up below.
    TextureRecord* GetOrCreateNativePicaLightingLut(const RendererDuomar::PicaLightingLutView& view, std::string* error,
                                                    std::uint64_t frameNumber);
    // The bundle to bind for the material's texture hash. A new revision is uploaded in bands of whole rows
    // within the frame's replacement upload limit and replaces the active bundle only once all of it is on
    // the GPU (`replaced` is then set: what was shaded with the old material is stale); answers null while
    // the texture has no material on the GPU. A revision that fails is reported to the texture-pack runtime
    // and not tried again.
    NativePicaMaterialBundle* GetOrCreateNativePicaMaterial(
        const std::shared_ptr<const ::Wexor::Renderer::VavarePbrMaterial>& material, NativePicaTextureFrame frame,
        bool& replaced);

    // The native PICA texture cache by key and its counts; the memo of its lookups comes first, as the map
    // counts its nodes into it.
    NativePicaTextureEntryMemo textureEntryMemo_;
    NativePicaTextureMap textureCache_ = NativePicaTextureMap(textureEntryMemo_.Allocator());
    NativePicaTextureStatistics textureStatistics_;
    // The replacement bytes of the texture cache and both retired lists, as the replacement budget counts
    // them.
    SolvaneFrontend::ReplacementResidency replacementResidency_;
    // A texture-pack replacement did not fit its budget since the last frame start.
    bool budgetExceeded_ = false;
    // The texture-pack generation the cache was last swept to; none swept yet.
    std::optional<std::uint64_t> retiredTextureGeneration_;
    // The lighting-table textures by the hash of their tables.
    std::map<std::uint64_t, NativePicaLightingLutTexture> lightingLuts_;
    // The PBR materials of replaced textures by texture hash.
    std::map<std::uint64_t, NativePicaMaterialEntry> materials_;
    // Restored copy images made as plain Vulkan images (no NRI texture image owner), by image: released
    // with their record when their surface goes.
    std::map<VkImage, TextureRecord> plainCopyImages_;
    // Replacement and material texels uploaded since the frame start, held to 32 MiB a frame except for
    // the frame's first replacement; the frame start sets it back to 0.
    std::uint64_t replacementBytesThisFrame_ = 0;

private:
    // The lookup's steps: a view's key and hit or miss, the GPU-derived entry of a view that samples copies
    // with its content recorded, and the live Shadow2D view of a render target.
    TextureRecord* LookUpNativePicaTexture(const RendererDuomar::PicaTextureView& view,
                                           std::uint64_t replacementGeneration, std::uint64_t drawNamespace,
                                           const std::uint64_t* contentHash, NativePicaTextureFrame frame);
    TextureRecord* LookUpGpuDerivedNativePicaTexture(const RendererDuomar::PicaTextureView& view,
                                                     std::uint64_t replacementGeneration, std::uint64_t drawNamespace,
                                                     const std::uint64_t* contentHash, NativePicaTextureFrame frame);
    void CreateGpuCopiedTextureContent(TextureRecord& record, const RendererDuomar::PicaTextureView& view,
                                       const GpuTextureCopyDerivation& derivation, NativePicaTextureFrame frame);
    TextureRecord* FindLiveNativePicaShadow2d(const NativePicaTextureKey& key,
                                              const RendererDuomar::PicaTextureView& view,
                                              NativePicaTextureFrame frame);
    NativePicaTextureHost& Host() const;

    VulkanReleaseQueue& releaseQueue_;
    Wexor::NriPicaTextureImageOwner& textureImages_;
    Wexor::NriPicaTextureUploadPass& textureUploads_;
    Wexor::NriPicaDisplayCopyPass& copyDerivation_;
    Wexor::NriInteropContext& interop_;
    NativePicaTextureMaker& maker_;
    NativePicaTextureHost* host_ = nullptr;
};

}  // namespace Frelk
