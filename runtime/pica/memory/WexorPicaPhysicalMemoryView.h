#pragma once

// The GPU names memory by physical address, guest code by guest address. This view maps physical ranges
// onto guest ranges through a short list of regions, reads guest bytes by physical address without
// copying, answers one write generation for all guest aliases of a physical range, and copies a guest
// write into the other aliases of the same physical bytes.
//
// Regions are kept in the order given and never sorted or checked; where several could answer, the
// first in list order wins. A region takes part in physical lookups only when it is non-empty and both its
// physical and its guest range end at or below 2^32. A guest alias counts only while it is readable. All
// lookups report failure by an empty optional or false and log nothing. The view is copyable; the one
// built over NativeA32Memory refers to that memory and must not outlive it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace WexorNativeGame {

class NativeA32Memory;

struct WexorPicaPhysicalMemoryRegion {
    std::uint32_t physical_address = 0;
    std::uint32_t guest_address = 0;
    std::uint64_t size = 0;

    bool operator==(const WexorPicaPhysicalMemoryRegion&) const = default;
};

// What a snapshot of a physical range reads of the view, from one walk over its readable guest aliases.
struct WexorPicaPhysicalRangeSnapshot {
    std::optional<std::span<const std::uint8_t>> bytes;  // as View gives them
    std::optional<std::uint64_t> generation;             // as RangeWriteGeneration gives it
    bool several_addresses = false;                      // the readable aliases lie at more than one guest address
};

class WexorPicaPhysicalMemoryView {
public:
    // A span shorter than the count asked for means the range cannot be read.
    using ReadCallback = std::function<std::span<const std::uint8_t>(std::uint32_t guest, std::uint64_t size)>;
    using WriteGenerationCallback =
        std::function<std::optional<std::uint64_t>(std::uint32_t guest, std::uint64_t size)>;
    using ReadableCallback = std::function<bool(std::uint32_t guest, std::uint64_t size)>;
    // Returns false to stop the walk.
    using AliasVisitor = std::function<bool(std::uint32_t guest, std::uint64_t size)>;

    // Throws std::invalid_argument when `read` is empty. Without `readable`, a guest range is readable when
    // `read` gives all of it.
    WexorPicaPhysicalMemoryView(std::vector<WexorPicaPhysicalMemoryRegion> regions, ReadCallback read,
                                WriteGenerationCallback write_generation = {}, ReadableCallback readable = {});
    // Reads, write generations and readability of `memory`.
    WexorPicaPhysicalMemoryView(const NativeA32Memory& memory, std::vector<WexorPicaPhysicalMemoryRegion> regions);

    // The first readable guest alias of a physical range.
    std::optional<std::uint32_t> Translate(std::uint32_t physical, std::uint64_t size) const;
    // The physical address of a guest range; readability is not asked.
    std::optional<std::uint32_t> TranslateGuest(std::uint32_t guest, std::uint64_t size) const;
    // Visits every readable guest alias in region order. False when the visitor stopped the walk or no
    // alias was readable.
    bool ForEachGuestAlias(std::uint32_t physical, std::uint64_t size, const AliasVisitor& visitor) const;
    // The start of a guest range and the length of it that lies in the first region holding its first byte.
    std::optional<std::pair<std::uint32_t, std::uint64_t>> GuestSegment(std::uint32_t guest, std::uint64_t size) const;
    // The guest bytes of a physical range, not copied; valid while the guest memory keeps its layout.
    std::optional<std::span<const std::uint8_t>> View(std::uint32_t physical, std::uint64_t size) const;
    // The write generation all aliases of a physical range agree on; nothing when one has none or 0, when
    // two differ, when none is readable or there is no generation callback. Callers treat nothing as changed.
    std::optional<std::uint64_t> RangeWriteGeneration(std::uint32_t physical, std::uint64_t size) const;
    // View, RangeWriteGeneration and whether the aliases differ, in one walk instead of three.
    WexorPicaPhysicalRangeSnapshot SnapshotRange(std::uint32_t physical, std::uint64_t size) const;
    // The guest address of a physical range when exactly one region holds it, readable or not; nothing when
    // none or several do. It depends on the regions alone, which never change, so a caller that takes the
    // same range's snapshot again and again may keep it.
    std::optional<std::uint32_t> SoleCandidate(std::uint32_t physical, std::uint64_t size) const;
    // SnapshotRange of the range SoleCandidate placed at `guest`, without walking the regions again.
    WexorPicaPhysicalRangeSnapshot SnapshotSoleCandidate(std::uint32_t guest, std::uint64_t size) const;
    // Copies out destination.size() bytes; an empty destination succeeds at once.
    bool Read(std::uint32_t physical, std::span<std::uint8_t> destination) const;
    // The same at a guest address, which need not lie in any region.
    bool ReadGuest(std::uint32_t guest, std::span<std::uint8_t> destination) const;

    // Called after the guest wrote [guest, guest + size): copies those bytes into every other alias of the
    // same physical bytes through WriteHostBytes, with the memory's write observation suppressed meanwhile
    // (the flag is restored to its earlier value, also when an exception leaves). False when the written
    // bytes cannot be read, a copy fails or a written physical range has no readable alias.
    bool SynchronizeGuestWrite(NativeA32Memory& memory, std::uint32_t guest, std::uint64_t size);

private:
    bool IsReadable(std::uint32_t guest, std::uint64_t size) const;
    // Calls `visit` with the guest address of each region holding the range, readable or not, until it
    // returns false; returns whether it ran to the end.
    template <typename Visit>
    bool WalkCandidates(std::uint32_t physical, std::uint64_t size, Visit&& visit) const;
    // The same over the readable candidates only.
    template <typename Visit>
    bool WalkPhysical(std::uint32_t physical, std::uint64_t size, Visit&& visit) const;
    // SnapshotRange's walk over the guest addresses `walk(visit)` visits; `probe(guest, read, generation)`
    // answers as NativeA32Memory::ProbeRange does, with readability for being mapped.
    template <typename Walk, typename Probe>
    WexorPicaPhysicalRangeSnapshot SnapshotAliases(std::uint64_t size, Walk&& walk, Probe&& probe) const;
    // SnapshotAliases with the memory's own probe when the view has one, else with the callbacks.
    template <typename Walk>
    WexorPicaPhysicalRangeSnapshot ProbeAliases(std::uint64_t size, Walk&& walk) const;

    std::vector<WexorPicaPhysicalMemoryRegion> regions_;
    // The regions whose physical and guest ranges are non-empty and end by 4 GiB, in order: only they
    // translate, and every capture walks them.
    std::vector<WexorPicaPhysicalMemoryRegion> usable_regions_;
    ReadCallback read_;
    WriteGenerationCallback write_generation_;
    ReadableCallback readable_;
    // Set when the callbacks are this memory's own, so that a snapshot can ask it directly.
    const NativeA32Memory* memory_ = nullptr;
};

}  // namespace WexorNativeGame
