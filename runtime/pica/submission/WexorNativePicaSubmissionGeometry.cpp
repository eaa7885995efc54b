// The geometry snapshot cache of the submission queue: one entry per (kind, slot, physical range), reused
// while its guest bytes are unchanged, refreshed with a new content version when they change, and evicted
// least recently used beyond its capacity.

#include <algorithm>
#include <memory>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/submission/WexorPicaKeyHashCombine.h"

namespace WexorNativeGame {

std::size_t WexorNativePicaSubmissionQueue::GeometrySnapshotKeyHash::operator()(
    const GeometrySnapshotKey& key) const noexcept {
    std::uint64_t seed = 0;
    CombineWexorPicaKeyHash(seed, static_cast<std::uint64_t>(key.kind));
    CombineWexorPicaKeyHash(seed, key.slot);
    CombineWexorPicaKeyHash(seed, key.physical_address);
    CombineWexorPicaKeyHash(seed, key.byte_count);
    return static_cast<std::size_t>(seed);
}

bool WexorNativePicaSubmissionQueue::CaptureGeometryResource(WexorPicaResourceKind kind, std::uint8_t slot,
                                                             std::uint32_t physical_address,
                                                             std::uint32_t first_vertex_index, std::uint64_t byte_count,
                                                             WexorPicaResourceSnapshot& snapshot) {
    const GeometrySnapshotKey key{kind, slot, physical_address, byte_count};
    GeometrySnapshotCacheEntry* entry = geometry_entry_memo_.FindIn(geometry_cache_, key);
    // A view into guest memory: nothing is copied unless the bytes changed.
    const WexorPicaPhysicalRangeSnapshot range =
        SnapshotPlacedRange(entry != nullptr ? &entry->placement : nullptr, physical_address, byte_count);
    const std::optional<std::span<const std::uint8_t>>& guest = range.bytes;
    if (!guest) {
        return false;
    }
    const std::uint64_t generation = SnapshotWriteGeneration(range, physical_address, byte_count);  // 0: none
    const bool profiling = runtime_profiling_enabled_;

    bool reuse = false;
    if (entry != nullptr) {
        if (entry->bytes && entry->bytes->size() == byte_count && generation != 0 &&
            generation == entry->write_generation) {
            reuse = true;
            if (profiling) {
                ++profile_.geometry_snapshot_version_hits;
            }
        } else {
            if (profiling) {
                ++profile_.geometry_snapshot_version_misses;
                profile_.geometry_snapshot_compared_bytes += byte_count;
            }
            if (entry->bytes) {
                reuse = std::ranges::equal(*entry->bytes, *guest);
            } else if (HashWexorPicaSnapshotBytes(*guest) == entry->content_hash) {
                // Restored without its bytes: the content is known by its hash alone.
                entry->bytes = std::make_shared<const std::vector<std::uint8_t>>(guest->begin(), guest->end());
                reuse = true;
            }
        }
    } else {
        if (profiling) {
            ++profile_.geometry_snapshot_version_misses;
        }
        entry = &InsertGeometryEntry(key);
    }

    if (reuse) {
        if (profiling) {
            ++profile_.geometry_snapshot_cache_hits;
        }
        entry->write_generation = generation;
    } else {
        if (profiling) {
            ++profile_.geometry_snapshot_cache_misses;
            profile_.geometry_snapshot_copied_bytes += byte_count;
        }
        FillGeometryEntry(*entry, *guest, generation);
    }
    entry->last_used_sequence = ++geometry_snapshot_sequence_;

    snapshot.kind = kind;
    snapshot.slot = slot;
    snapshot.physical_address = physical_address;
    snapshot.first_vertex_index = first_vertex_index;
    snapshot.shared_bytes = entry->bytes;
    snapshot.content_version = entry->content_version;
    return true;
}

WexorNativePicaSubmissionQueue::GeometrySnapshotCacheEntry& WexorNativePicaSubmissionQueue::InsertGeometryEntry(
    const GeometrySnapshotKey& key) {
    if (geometry_cache_.size() >= kGeometrySnapshotCacheCapacity) {
        // The first of equally old entries goes; only restored entries can share a use stamp.
        const auto oldest = std::ranges::min_element(geometry_cache_, {},
                                                     [](const auto& item) { return item.second.last_used_sequence; });
        geometry_entry_memo_.Forget(oldest->first);
        geometry_cache_.erase(oldest);
    }
    GeometrySnapshotCacheEntry& entry = geometry_cache_[key];
    geometry_entry_memo_.Remember(key, entry);
    return entry;
}

void WexorNativePicaSubmissionQueue::FillGeometryEntry(GeometrySnapshotCacheEntry& entry,
                                                       std::span<const std::uint8_t> guest_bytes,
                                                       std::uint64_t write_generation) {
    // Snapshots taken earlier keep the buffer they share; the entry moves on to a new one.
    // The hash of bytes the entry holds is only ever asked for by a state capture, which works it out then:
    // vertices that change every frame would otherwise be hashed every frame for nothing.
    entry.bytes = std::make_shared<const std::vector<std::uint8_t>>(guest_bytes.begin(), guest_bytes.end());
    entry.content_hash = 0;
    entry.content_version = next_geometry_content_version_;
    if (++next_geometry_content_version_ == 0) {
        next_geometry_content_version_ = 1;  // 0 never names a content
    }
    entry.write_generation = write_generation;
}

std::optional<std::uint64_t> WexorNativePicaSubmissionQueue::AliasedWriteGeneration(std::uint32_t physical_address,
                                                                                    std::uint64_t byte_count) const {
    // A write through one alias reaches the others only while writes are observed and mirrored, so the
    // generation of a range seen at several addresses is trusted only under observation, and read again
    // once the observation began.
    if (!guest_write_observation_ || !view_.ForEachGuestAlias(physical_address, byte_count, guest_write_observation_)) {
        return std::nullopt;
    }
    return view_.RangeWriteGeneration(physical_address, byte_count);
}

}  // namespace WexorNativeGame
