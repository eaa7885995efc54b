// Texture snapshots of the submission queue: each enabled unit's whole mip chain, shared through a cache
// keyed by address and sampler settings, where the payload transform runs once per content and key. Parts
// of a texture that GPU-side copies still own are not in guest memory: such a texture is assembled from
// the bytes the CPU owns, with references naming the parts the renderer takes from its copies.

#include <algorithm>
#include <memory>
#include <mutex>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/submission/WexorPicaKeyHashCombine.h"

namespace WexorNativeGame {

namespace {

using Lock = std::lock_guard<WexorPicaQueueMutex>;
using Queue = WexorNativePicaSubmissionQueue;

// Exclusive end of the 32-bit physical address space, in 64 bits because the value itself does not
// fit in 32. A range may end exactly here.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
constexpr std::uint8_t kTextureUnitCount = 3;

// The braces fill the key by position, so this order must follow the declaration of
// TextureSnapshotKey. Every register the mip chain size memo keys on is here too, so equal keys
// mean equal chain sizes. One address sampled with two wrap modes gets two entries.
Queue::TextureSnapshotKey KeyOf(const WexorPicaTextureState& texture) {
    return {
        texture.physical_address, texture.width,         texture.height,       texture.format,     texture.type,
        texture.wrap_s,           texture.wrap_t,        texture.min_linear,   texture.mag_linear, texture.mip_linear,
        texture.lod_bias_raw,     texture.min_mip_level, texture.max_mip_level};
}

}  // namespace

// Field by field in key order. Spelled out rather than looped over a list: the map hashes a key again for
// every node its bucket walk passes, and the list's stores and loads cost as much as the mixing.
std::size_t WexorNativePicaSubmissionQueue::TextureSnapshotKeyHash::operator()(
    const TextureSnapshotKey& key) const noexcept {
    std::uint64_t seed = 0;
    CombineWexorPicaKeyHash(seed, key.physical_address);
    CombineWexorPicaKeyHash(seed, key.width);
    CombineWexorPicaKeyHash(seed, key.height);
    CombineWexorPicaKeyHash(seed, static_cast<std::uint64_t>(key.format));
    CombineWexorPicaKeyHash(seed, static_cast<std::uint64_t>(key.type));
    CombineWexorPicaKeyHash(seed, key.wrap_s);
    CombineWexorPicaKeyHash(seed, key.wrap_t);
    CombineWexorPicaKeyHash(seed, key.min_linear);
    CombineWexorPicaKeyHash(seed, key.mag_linear);
    CombineWexorPicaKeyHash(seed, key.mip_linear);
    // The cast drops sign extension: a raw bias of -1 is mixed in as 0xFFFF, not as 64 set bits.
    CombineWexorPicaKeyHash(seed, static_cast<std::uint16_t>(key.lod_bias_raw));
    CombineWexorPicaKeyHash(seed, key.min_mip_level);
    CombineWexorPicaKeyHash(seed, key.max_mip_level);
    return static_cast<std::size_t>(seed);
}

// Cached payloads were made by the previous transform, so they are dropped and built again on next
// use. Snapshots already handed out keep their buffers alive through their shared pointers.
void WexorNativePicaSubmissionQueue::SetTexturePayloadTransform(TexturePayloadTransform transform) {
    const Lock lock(mutex_);
    texture_payload_transform_ = std::move(transform);
    // The memo points into the map's nodes, so it must be emptied along with the map, or a later
    // lookup would return a destroyed entry.
    texture_entry_memo_.Clear();
    texture_cache_.clear();
}

// Stops at the first unit that fails. Snapshots of earlier units then remain in the submission, so
// a false result means it is incomplete. With no unit enabled it succeeds and adds nothing. The
// capture methods take no lock themselves, yet they use the cache, memo and transform that
// SetTexturePayloadTransform changes under mutex_.
bool WexorNativePicaSubmissionQueue::CaptureTextureResources(WexorPicaDrawSubmission& submission,
                                                             CaptureRefusal& refusal) {
    std::vector<CopyReference> references;
    for (std::uint8_t unit = 0; unit < kTextureUnitCount; ++unit) {
        const WexorPicaTextureState& texture = submission.decoded_state.textures[unit];
        if (!texture.enabled) {
            continue;
        }
        const std::optional<std::uint64_t> chain_size = mip_chain_size_memo_.Size(texture);
        if (!chain_size) {
            refusal = {&WexorPicaDrawSkipCounts::invalid_textures, "PICA texture has an invalid native format or size"};
            return false;
        }
        // Taken in its place in the list, as the geometry's are.
        WexorPicaResourceSnapshot& snapshot = submission.resources.emplace_back();
        snapshot.kind = WexorPicaResourceKind::Texture;
        snapshot.slot = unit;
        snapshot.physical_address = texture.physical_address;
        // Without copies in the ledger, no part of a texture is owned by one.
        if (raw_copy_producers_.empty()) {
            references.clear();
        } else {
            CollectCopyReferences(submission.submission_id, texture.physical_address, *chain_size, references);
        }
        // A single reference is enough to bypass the cache, whose entries are checked against
        // guest memory alone.
        const bool captured = references.empty() ? CaptureTextureFromCache(texture, *chain_size, snapshot, refusal)
                                                 : AssembleCopiedTexture(texture.physical_address, *chain_size,
                                                                         std::move(references), snapshot, refusal);
        if (!captured) {
            // Removes the partly filled element; the snapshot reference dangles from here on.
            submission.resources.pop_back();
            return false;
        }
    }
    return true;
}

// Finds the entry by key, decides whether its source still equals guest memory, rebuilds it if
// not, and fills the snapshot from it. The comparison uses the untransformed source bytes, because
// the payload may differ from guest memory by design.
bool WexorNativePicaSubmissionQueue::CaptureTextureFromCache(const WexorPicaTextureState& texture,
                                                             std::uint64_t chain_size,
                                                             WexorPicaResourceSnapshot& snapshot,
                                                             CaptureRefusal& refusal) {
    const TextureSnapshotKey key = KeyOf(texture);
    TextureSnapshotCacheEntry* entry = texture_entry_memo_.FindIn(texture_cache_, key);
    const WexorPicaPhysicalRangeSnapshot range =
        SnapshotPlacedRange(entry != nullptr ? &entry->placement : nullptr, texture.physical_address, chain_size);
    const std::optional<std::span<const std::uint8_t>>& guest = range.bytes;
    if (!guest) {
        refusal = {&WexorPicaDrawSkipCounts::unmapped_textures, "PICA texture is outside mapped guest memory"};
        return false;
    }
    // Taken before the bytes are compared or copied, so the entry is not credited with a
    // generation newer than the content it was checked against.
    const std::uint64_t generation = SnapshotWriteGeneration(range, texture.physical_address, chain_size);  // 0: none
    const bool profiling = runtime_profiling_enabled_;

    bool reusable = false;
    if (entry != nullptr) {
        // An equal, nonzero generation stands in for comparing the bytes. Zero means there is
        // none, so two zeros prove nothing and the content is compared.
        if (entry->source_bytes && generation != 0 && entry->source_bytes->size() == chain_size &&
            entry->write_generation == generation) {
            reusable = true;
        } else {
            if (profiling) {
                profile_.texture_snapshot_compared_bytes += chain_size;
            }
            // An entry restored without its bytes is known by the hash of its source alone.
            reusable = entry->source_bytes ? std::ranges::equal(*entry->source_bytes, *guest)
                                           : HashWexorPicaSnapshotBytes(*guest) == entry->source_hash;
        }
    }
    // A hit means unchanged source content. An entry that has lost only its payload bytes counts
    // as a hit, although its buffers are built again below.
    if (profiling) {
        if (reusable) {
            ++profile_.texture_snapshot_cache_hits;
        } else {
            ++profile_.texture_snapshot_cache_misses;
            profile_.texture_snapshot_copied_bytes += chain_size;
        }
    }

    // Reusable is set only for a found entry, so testing it first keeps a null entry from being
    // dereferenced.
    if (!reusable || !entry->payload_bytes) {
        const std::optional<std::uint64_t> base_size = WexorPicaTextureMipLevelByteSize(texture, 0);
        // Both uses of first() below need the base level to fit in the chain. A refusal here
        // leaves any existing entry as it was.
        if (!base_size || *base_size > chain_size) {
            refusal = {&WexorPicaDrawSkipCounts::invalid_textures, "PICA texture base mip is invalid"};
            return false;
        }
        // Snapshots taken earlier keep the buffers they share; the entry moves on to new ones.
        TextureSnapshotCacheEntry built;
        built.source_bytes = std::make_shared<const std::vector<std::uint8_t>>(guest->begin(), guest->end());
        built.payload_bytes = built.source_bytes;
        if (texture_payload_transform_) {
            // The transform writes in place, so it gets a copy and the source stays comparable
            // with guest memory. It sees the base level alone: with a 1024-byte base in a
            // 1280-byte chain, the last 256 bytes remain as the guest wrote them.
            auto payload = std::make_shared<std::vector<std::uint8_t>>(*built.source_bytes);
            texture_payload_transform_(texture, std::span<std::uint8_t>(*payload).first(*base_size));
            built.payload_bytes = std::move(payload);
        }
        built.source_hash = HashWexorPicaSnapshotBytes(*built.source_bytes);
        // Pointer equality shows that no transform ran, which saves hashing the same bytes twice.
        // A chain of one level likewise reuses the content hash for its base level.
        built.content_hash = built.payload_bytes == built.source_bytes
                                 ? built.source_hash
                                 : HashWexorPicaSnapshotBytes(*built.payload_bytes);
        built.base_level_hash =
            *base_size == chain_size
                ? built.content_hash
                : HashWexorPicaSnapshotBytes(std::span<const std::uint8_t>(*built.payload_bytes).first(*base_size));
        // Assigning to an existing key keeps its node, so a remembered pointer still holds. A new
        // key was not remembered by the failed lookup, hence the explicit call.
        entry = &texture_cache_.insert_or_assign(key, std::move(built)).first->second;
        texture_entry_memo_.Remember(key, *entry);
    }
    // Also stored after a comparison that matched: if the generation went from 7 to 8 with equal
    // bytes, the next draw at 8 skips the comparison.
    entry->write_generation = generation;

    snapshot.shared_bytes = entry->payload_bytes;
    snapshot.content_hash = entry->content_hash;
    snapshot.base_level_hash = entry->base_level_hash;
    // Runs for reused and rebuilt entries alike, once bytes and hashes are set.
    // AssembleCopiedTexture does not call it.
    if (texture_snapshot_hook) {
        texture_snapshot_hook(texture, snapshot);
    }
    return true;
}

// Walks the references by address and reads the gaps between them. For a chain of 0x400 bytes at
// 0x1000 with copies of 0x100 bytes at 0x1100 and 0x1300, it reads 0x1000-0x10FF and
// 0x1200-0x12FF, and no tail is left. The payload transform is not applied.
bool WexorNativePicaSubmissionQueue::AssembleCopiedTexture(std::uint32_t physical_address, std::uint64_t chain_size,
                                                           std::vector<CopyReference> references,
                                                           WexorPicaResourceSnapshot& snapshot,
                                                           CaptureRefusal& refusal) {
    // The cursor walk needs ascending addresses, and the snapshot promises the same order to its
    // reader.
    std::ranges::sort(references, {}, &CopyReference::physical_address);
    // The copied bytes stay 0: the renderer fills them from its copies.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(chain_size, 0);
    // Summed in 64 bits: 0xFFFFFF00 plus 0x200 gives 0x100000100, where 32 bits would wrap to
    // 0x100.
    const std::uint64_t end = std::uint64_t{physical_address} + chain_size;
    const auto read_cpu_bytes = [&](std::uint64_t from, std::uint64_t to) {
        // Checked before the address is narrowed. Callers pass from below to, so a start that
        // passes this check fits in 32 bits.
        return to <= kAddressSpaceEnd &&
               view_.Read(static_cast<std::uint32_t>(from),
                          std::span<std::uint8_t>(*bytes).subspan(from - physical_address, to - from));
    };
    std::uint64_t cursor = physical_address;
    std::uint64_t referenced_bytes = 0;
    for (const CopyReference& reference : references) {
        // A reference that starts right at the cursor leaves no gap, so nothing is read for it.
        if (reference.physical_address > cursor && !read_cpu_bytes(cursor, reference.physical_address)) {
            refusal = {&WexorPicaDrawSkipCounts::unmapped_textures,
                       "PICA copied texture has an unmapped CPU-owned gap"};
            return false;
        }
        cursor = std::uint64_t{reference.physical_address} + reference.byte_count;
        referenced_bytes += reference.byte_count;
    }
    if (cursor < end && !read_cpu_bytes(cursor, end)) {
        refusal = {&WexorPicaDrawSkipCounts::unmapped_textures, "PICA copied texture has an unmapped CPU-owned tail"};
        return false;
    }
    // Reached only after all reads succeeded, so refused textures add nothing. The count must be
    // taken before the references are moved away.
    if (runtime_profiling_enabled_) {
        profile_.texture_copy_references_collected += references.size();
        profile_.texture_copy_reference_bytes += referenced_bytes;
    }
    // Both hashes stay unset, since the zeros standing in for copied ranges are not the texture's
    // real content.
    snapshot.shared_bytes = std::move(bytes);
    snapshot.copy_references = std::move(references);
    return true;
}

}  // namespace WexorNativeGame
