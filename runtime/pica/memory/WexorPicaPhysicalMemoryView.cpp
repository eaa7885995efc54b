// The physical memory view: region translation, reads, shared write generations and alias copies.

#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// Turns physical ranges into guest addresses by walking a list of regions, and builds reads, write
// generations, snapshots and alias copies on that walk. WalkCandidates filters by region,
// WalkPhysical adds the readability test, and Translate and ForEachGuestAlias differ in when they
// end it. Snapshots use the candidates directly, because their probe reports readability itself.
// Regions and callbacks are set at construction, so the look-ups change nothing in the view;
// SynchronizeGuestWrite is the one that writes, and it writes guest memory.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;

bool FitsAddressSpace(std::uint32_t address, std::uint64_t size) {
    // Subtracting from 2^32 keeps a huge size from wrapping a sum. At address 0xFFFFFF00 there are
    // 0x100 bytes left, so size 0x100 fits and 0x101 does not. A size of 0 passes, so callers test
    // for it separately.
    return size <= kAddressSpaceEnd - address;
}

bool IsUsable(const WexorPicaPhysicalMemoryRegion& region) {
    return region.size != 0 && FitsAddressSpace(region.physical_address, region.size) &&
           FitsAddressSpace(region.guest_address, region.size);
}

// [address, address + size) lies in [base, base + region_size).
bool Contains(std::uint32_t base, std::uint64_t region_size, std::uint32_t address, std::uint64_t size) {
    // The first test must come first, as the unsigned difference would wrap for an address below
    // the base. The sum is not guarded against a size near 2^64, so callers bound the size
    // beforehand.
    return address >= base && std::uint64_t{address - base} + size <= region_size;
}

// Sets the memory's write-observation suppression and restores the earlier value however the scope ends.
class ObservationSuppression {
public:
    // The earlier value is saved before the body raises the flag, so nested scopes unwind
    // correctly: an inner one saves true and leaves true behind.
    explicit ObservationSuppression(NativeA32Memory& memory) : memory_(memory), saved_(memory.observation_suppressed) {
        memory_.observation_suppressed = true;
    }
    ~ObservationSuppression() { memory_.observation_suppressed = saved_; }
    // With a copy, the flag would be restored when the first of the two ended, while the other
    // still relied on it.
    ObservationSuppression(const ObservationSuppression&) = delete;
    ObservationSuppression& operator=(const ObservationSuppression&) = delete;

private:
    NativeA32Memory& memory_;
    bool saved_;
};

std::vector<WexorPicaPhysicalMemoryRegion> UsableRegions(const std::vector<WexorPicaPhysicalMemoryRegion>& regions) {
    std::vector<WexorPicaPhysicalMemoryRegion> usable;
    std::ranges::copy_if(regions, std::back_inserter(usable), IsUsable);
    return usable;
}

}  // namespace

// The usable list is built from the member regions_, not from the parameter, which has been moved
// from by then. This relies on regions_ being declared before usable_regions_.
WexorPicaPhysicalMemoryView::WexorPicaPhysicalMemoryView(std::vector<WexorPicaPhysicalMemoryRegion> regions,
                                                         ReadCallback read, WriteGenerationCallback write_generation,
                                                         ReadableCallback readable)
    : regions_(std::move(regions)),
      usable_regions_(UsableRegions(regions_)),
      read_(std::move(read)),
      write_generation_(std::move(write_generation)),
      readable_(std::move(readable)) {
    if (!read_) {
        throw std::invalid_argument("PICA memory view requires a read callback");
    }
}

WexorPicaPhysicalMemoryView::WexorPicaPhysicalMemoryView(const NativeA32Memory& memory,
                                                         std::vector<WexorPicaPhysicalMemoryRegion> regions)
    : WexorPicaPhysicalMemoryView(
          std::move(regions),
          [&memory](std::uint32_t guest, std::uint64_t size) { return memory.SynchronousReadView(guest, size); },
          [&memory](std::uint32_t guest, std::uint64_t size) { return memory.RangeWriteGeneration(guest, size); },
          [&memory](std::uint32_t guest, std::uint64_t size) { return memory.IsMapped(guest, size); }) {
    // Set only here, after the delegated constructor, so a view built from plain callbacks keeps
    // null and ProbeAliases takes the callback path.
    memory_ = &memory;
}

bool WexorPicaPhysicalMemoryView::IsReadable(std::uint32_t guest, std::uint64_t size) const {
    if (readable_) {
        return readable_(guest, size);
    }
    return read_(guest, size).size() == size;
}

template <typename Visit>
bool WexorPicaPhysicalMemoryView::WalkCandidates(std::uint32_t physical, std::uint64_t size, Visit&& visit) const {
    // An empty or overflowing range visits nothing yet counts as a completed walk, so callers must
    // notice for themselves that no address came. The check also bounds the size for Contains.
    if (size == 0 || !FitsAddressSpace(physical, size)) {
        return true;
    }
    for (const WexorPicaPhysicalMemoryRegion& region : usable_regions_) {
        if (!Contains(region.physical_address, region.size, physical, size)) {
            continue;
        }
        // The offset into the region carries over: with physical 0x1000, guest 0x8000 and size
        // 0x100, address 0x1010 gives 0x8010. The sum cannot wrap, because usable regions end by
        // 2^32 on both sides.
        if (!visit(static_cast<std::uint32_t>(region.guest_address + (physical - region.physical_address)))) {
            return false;
        }
    }
    return true;
}

template <typename Visit>
bool WexorPicaPhysicalMemoryView::WalkPhysical(std::uint32_t physical, std::uint64_t size, Visit&& visit) const {
    // An unreadable candidate yields true, which skips it and lets the walk go on; only the
    // visitor's own false ends it.
    return WalkCandidates(physical, size,
                          [&](std::uint32_t guest) { return !IsReadable(guest, size) || visit(guest); });
}

std::optional<std::uint32_t> WexorPicaPhysicalMemoryView::Translate(std::uint32_t physical, std::uint64_t size) const {
    std::optional<std::uint32_t> found;
    WalkPhysical(physical, size, [&](std::uint32_t guest) {
        found = guest;
        // Stopping at the first readable alias is what gives list order its priority.
        return false;
    });
    return found;
}

std::optional<std::uint32_t> WexorPicaPhysicalMemoryView::TranslateGuest(std::uint32_t guest,
                                                                         std::uint64_t size) const {
    if (size == 0 || !FitsAddressSpace(guest, size)) {
        return std::nullopt;
    }
    for (const WexorPicaPhysicalMemoryRegion& region : usable_regions_) {
        // The whole range must lie in one region; a range that runs across two adjoining regions
        // has no answer here.
        if (Contains(region.guest_address, region.size, guest, size)) {
            return static_cast<std::uint32_t>(region.physical_address + (guest - region.guest_address));
        }
    }
    return std::nullopt;
}

bool WexorPicaPhysicalMemoryView::ForEachGuestAlias(std::uint32_t physical, std::uint64_t size,
                                                    const AliasVisitor& visitor) const {
    bool visited = false;
    const bool completed = WalkPhysical(physical, size, [&](std::uint32_t guest) {
        visited = true;
        return visitor(guest, size);
    });
    // The visited flag separates a walk that ran to its end over readable aliases from one that
    // met none, which WalkPhysical alone reports as true.
    return completed && visited;
}

std::optional<std::pair<std::uint32_t, std::uint64_t>> WexorPicaPhysicalMemoryView::GuestSegment(
    std::uint32_t guest, std::uint64_t size) const {
    if (size == 0) {
        return std::nullopt;
    }
    for (const WexorPicaPhysicalMemoryRegion& region : regions_) {
        // This goes over the full list, so a region whose physical range passes 2^32 still
        // answers. Only the first byte is tested, as the range may run out of the region.
        if (region.size != 0 && FitsAddressSpace(region.guest_address, region.size) &&
            Contains(region.guest_address, region.size, guest, 1)) {
            const std::uint64_t region_end = std::uint64_t{region.guest_address} + region.size;
            // With a region at 0x8000 of size 0x100, guest 0x80F0 and size 0x40 give a length of
            // 0x10. The caller asks again from 0x8100 for the rest.
            return std::pair{guest, std::min(region_end - guest, size)};
        }
    }
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> WexorPicaPhysicalMemoryView::View(std::uint32_t physical,
                                                                               std::uint64_t size) const {
    const std::optional<std::uint32_t> guest = Translate(physical, size);
    if (!guest) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> bytes = read_(*guest, size);
    // Readability may come from a separate callback, so a range that Translate accepted can still
    // read short.
    if (bytes.size() != size) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint64_t> WexorPicaPhysicalMemoryView::RangeWriteGeneration(std::uint32_t physical,
                                                                               std::uint64_t size) const {
    if (!write_generation_) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> agreed;
    const bool complete = ForEachGuestAlias(physical, size, [&](std::uint32_t guest, std::uint64_t length) {
        const std::optional<std::uint64_t> generation = write_generation_(guest, length);
        // Generations 7 and 7 agree on 7, while 7 and 8 stop the walk, which makes the result
        // empty even though 7 was already stored.
        if (!generation || *generation == 0 || (agreed && *agreed != *generation)) {
            return false;
        }
        agreed = generation;
        return true;
    });
    return complete ? agreed : std::nullopt;
}

template <typename Walk, typename Probe>
WexorPicaPhysicalRangeSnapshot WexorPicaPhysicalMemoryView::SnapshotAliases(std::uint64_t size, Walk&& walk,
                                                                            Probe&& probe) const {
    WexorPicaPhysicalRangeSnapshot snapshot;
    std::optional<std::uint32_t> previous;
    // A generation that failed stays failed; the walk still goes on, since every alias counts for the addresses.
    bool agreed = static_cast<bool>(write_generation_);
    walk([&](std::uint32_t guest) {
        // Bytes are asked of the first mapped alias only, and generations only while they still
        // agree. Without a generation callback the last flag is false from the start, so the empty
        // function is never called.
        const NativeA32Memory::RangeProbe alias = probe(guest, !previous, agreed);
        if (!alias.mapped) {
            return true;
        }
        if (!previous) {
            // If the first mapped alias reads short, the bytes stay empty; later aliases do not
            // stand in, just as in View.
            if (alias.bytes.size() == size) {
                snapshot.bytes = alias.bytes;
            }
        } else if (*previous != guest) {
            snapshot.several_addresses = true;
        }
        // Comparing neighbours is enough: if two aliases in the walk differ, some adjacent pair
        // differs too.
        previous = guest;
        if (agreed) {
            // The probe's answer is read as its flag and its value, never copied whole: the probe stored the
            // two apart, and one wide load across both narrower stores waits for them to leave.
            const std::uint64_t generation = alias.generation.value_or(0);
            // An absent generation was folded into 0, so both fail here. After 5, 5, 6 the value
            // is cleared, and a later 5 cannot bring it back.
            agreed = generation != 0 && (!snapshot.generation || *snapshot.generation == generation);
            if (agreed) {
                snapshot.generation = generation;
            } else {
                snapshot.generation.reset();
            }
        }
        return true;
    });
    return snapshot;
}

template <typename Walk>
WexorPicaPhysicalRangeSnapshot WexorPicaPhysicalMemoryView::ProbeAliases(std::uint64_t size, Walk&& walk) const {
    // Over the memory itself, one probe per alias stands for its three callbacks and their three region
    // look-ups: every draw's capture takes a snapshot of each of its textures and vertex ranges.
    if (memory_ != nullptr) {
        return SnapshotAliases(size, walk, [&](std::uint32_t guest, bool read, bool generation) {
            return memory_->ProbeRange(guest, size, read, generation);
        });
    }
    return SnapshotAliases(size, walk, [&](std::uint32_t guest, bool read, bool generation) {
        NativeA32Memory::RangeProbe alias;
        alias.mapped = IsReadable(guest, size);
        if (alias.mapped && read) {
            alias.bytes = read_(guest, size);
        }
        if (alias.mapped && generation) {
            alias.generation = write_generation_(guest, size);
        }
        return alias;
    });
}

WexorPicaPhysicalRangeSnapshot WexorPicaPhysicalMemoryView::SnapshotRange(std::uint32_t physical,
                                                                          std::uint64_t size) const {
    return ProbeAliases(size, [&](auto&& visit) { WalkCandidates(physical, size, visit); });
}

std::optional<std::uint32_t> WexorPicaPhysicalMemoryView::SoleCandidate(std::uint32_t physical,
                                                                        std::uint64_t size) const {
    std::optional<std::uint32_t> sole;
    std::size_t count = 0;
    WalkCandidates(physical, size, [&](std::uint32_t guest) {
        sole = guest;
        // Stops at the second candidate, since more cannot change the answer. Two identical
        // regions count as two.
        return ++count < 2;
    });
    return count == 1 ? sole : std::nullopt;
}

WexorPicaPhysicalRangeSnapshot WexorPicaPhysicalMemoryView::SnapshotSoleCandidate(std::uint32_t guest,
                                                                                  std::uint64_t size) const {
    // Nothing is checked against the regions here, so the guest address and size must be those
    // SoleCandidate was asked about and answered.
    return ProbeAliases(size, [&](auto&& visit) { visit(guest); });
}

bool WexorPicaPhysicalMemoryView::Read(std::uint32_t physical, std::span<std::uint8_t> destination) const {
    if (destination.empty()) {
        return true;
    }
    const std::optional<std::uint32_t> guest = Translate(physical, destination.size());
    return guest && ReadGuest(*guest, destination);
}

bool WexorPicaPhysicalMemoryView::ReadGuest(std::uint32_t guest, std::span<std::uint8_t> destination) const {
    if (destination.empty()) {
        return true;
    }
    const std::span<const std::uint8_t> bytes = read_(guest, destination.size());
    // A longer span is accepted and only the destination's size is copied, whereas View demands an
    // exact length.
    if (bytes.size() < destination.size()) {
        return false;
    }
    std::memcpy(destination.data(), bytes.data(), destination.size());
    return true;
}

bool WexorPicaPhysicalMemoryView::SynchronizeGuestWrite(NativeA32Memory& memory, std::uint32_t guest,
                                                        std::uint64_t size) {
    const std::uint64_t write_end = std::uint64_t{guest} + size;
    for (const WexorPicaPhysicalMemoryRegion& region : regions_) {
        const std::uint64_t region_end = std::uint64_t{region.guest_address} + region.size;
        const std::uint64_t start = std::max<std::uint64_t>(guest, region.guest_address);
        const std::uint64_t end = std::min(write_end, region_end);
        // Skips regions the write does not touch, and also empty regions and empty writes. A write
        // outside the regions therefore succeeds with nothing copied.
        if (start >= end) {
            continue;
        }
        const auto written = static_cast<std::uint32_t>(start);
        // A write of 0x20 bytes at 0x80F0 into a region ending at 0x8100 is cut to 0x10 bytes; the
        // rest is handled by whichever region holds it.
        const std::uint64_t length = end - start;
        const std::span<const std::uint8_t> bytes = memory.SynchronousReadView(written, length);
        if (bytes.size() < length) {
            return false;
        }
        const ObservationSuppression suppression(memory);
        const auto physical = static_cast<std::uint32_t>(region.physical_address + (written - region.guest_address));
        const bool copied = ForEachGuestAlias(physical, length, [&](std::uint32_t alias, std::uint64_t) {
            // The written alias already has the bytes, so it is passed over but still counts as
            // visited, and a range with no other alias succeeds. A failed copy ends the walk,
            // leaving earlier copies in place.
            return alias == written || memory.WriteHostBytes(alias, bytes);
        });
        if (!copied) {
            return false;
        }
    }
    return true;
}

}  // namespace WexorNativeGame
