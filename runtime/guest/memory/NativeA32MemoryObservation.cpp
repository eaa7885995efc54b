// What NativeA32Memory tells the rest of the system about guest bytes: write generations, range watches,
// the write observer, deferred writes and the write-trace fingerprint. Pages any of these must see lose
// their direct pointers, so every access to them reaches the checked path where this code runs.

#include "runtime/guest/memory/NativeA32Memory.h"

#include <algorithm>

namespace WexorNativeGame {
namespace {

// Tracks changes to guest memory at two grains: page stamps and page pointers work on whole pages,
// while lists of ranges decide which bytes count. A deferred write stores a producer instead of
// bytes; ResolveDeferredRead runs it for just the part being read, and direct page pointers come
// back once no deferred write is left. Ranges with an escaped write pointer get no generation and
// can be neither observed nor deferred, since a store through such a pointer passes no code here.
// Const methods also change the deferred list and the page pointers, because a read may first have
// to produce its bytes.
constexpr std::uint64_t kAddressSpaceEnd = 1ull << 32;

// Inserts at the lower bound and skips duplicates, so the list stays sorted and unique.
// ContainsPage depends on that order for its binary search.
void AddSortedPage(std::vector<std::uint32_t>& pages, std::uint32_t page) {
    auto it = std::lower_bound(pages.begin(), pages.end(), page);
    if (it == pages.end() || *it != page) {
        pages.insert(it, page);
    }
}

bool ContainsPage(const std::vector<std::uint32_t>& pages, std::uint32_t page) {
    return std::binary_search(pages.begin(), pages.end(), page);
}

// AnyRangeOverlaps' search, for ranges that are not empty.
bool AnyNonEmptyRangeOverlaps(const std::vector<NativeA32Memory::GuestRange>& ranges, std::uint64_t start,
                              std::uint64_t end) {
    // Finds the first range that ends after start; with sorted, disjoint ranges no other one needs
    // a look. Ends are exclusive: with ranges 0x1000-0x2000 and 0x3000-0x4000, a query for
    // 0x2000-0x3000 lands on the second, whose start 0x3000 is not below the end 0x3000, so
    // nothing overlaps.
    auto it = std::upper_bound(
        ranges.begin(), ranges.end(), start,
        [](std::uint64_t value, const NativeA32Memory::GuestRange& range) { return value < range.End(); });
    return it != ranges.end() && it->start < end;
}

// Most often there are no ranges at all: that case is answered where the caller asks, without a call.
inline bool AnyRangeOverlaps(const std::vector<NativeA32Memory::GuestRange>& ranges, std::uint64_t start,
                             std::uint64_t end) {
    return !ranges.empty() && AnyNonEmptyRangeOverlaps(ranges, start, end);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Write generations

void NativeA32Memory::AdvanceGeneration(std::uint32_t address, std::uint64_t size) {
    // The counter moves even for an empty write; only the page stamps depend on the size.
    ++page_generation_;
    if (size == 0) {
        return;
    }
    // The sum is made in 64 bits so that a range at the top of the address space does not wrap to
    // page 0. Subtracting 1 keeps a write that ends exactly on a page boundary from stamping the
    // next page.
    const std::uint64_t last = (static_cast<std::uint64_t>(address) + size - 1) >> kPageBits;
    for (std::uint64_t page = address >> kPageBits; page <= last; ++page) {
        if (PageEntry* entry = FindPage(static_cast<std::uint32_t>(page))) {
            StampPage(*entry);
        }
    }
}

// Turns the internal 0, which means that no generation can be vouched for, into nullopt. A caller
// holding nullopt cannot conclude that the bytes are unchanged.
std::optional<std::uint64_t> NativeA32Memory::RangeWriteGeneration(std::uint32_t address, std::size_t size) const {
    if (FindRegion(address, size) == nullptr) {
        return std::nullopt;
    }
    const std::uint64_t newest = MappedRangeWriteGeneration(address, size);
    return newest != 0 ? std::optional<std::uint64_t>(newest) : std::nullopt;
}

// Answers several questions with one region lookup. A range outside a region leaves the probe as
// constructed, with mapped not set.
NativeA32Memory::RangeProbe NativeA32Memory::ProbeRange(std::uint32_t address, std::size_t size, bool read,
                                                        bool generation) const {
    RangeProbe probe;
    const Region* region = FindRegion(address, size);
    if (region == nullptr) {
        return probe;
    }
    probe.mapped = true;
    // While any write is deferred, the region's own bytes may be out of date, so the view is not
    // taken from them directly as it is below. The view comes before the generation because
    // obtaining it may run a producer, and a producer may touch this memory.
    if (!deferred_writes_.empty()) {
        if (read) {
            probe.bytes = SynchronousReadView(address, size);
        }
        if (generation) {
            probe.generation = RangeWriteGeneration(address, size);
        }
        return probe;
    }
    if (read) {
        probe.bytes = std::span<const std::uint8_t>(region->bytes.data() + (address - region->base_address), size);
    }
    if (generation) {
        const std::uint64_t newest = MappedRangeWriteGeneration(address, size);
        if (newest != 0) {
            probe.generation = newest;
        }
    }
    return probe;
}

// Returns the largest stamp among the pages touched, so stamps 5, 9 and 7 give 9. Stamps belong to
// whole pages: a write beside the range but on one of its pages also raises the result, which can
// report a change that missed the range. Callers look up the region first.
std::uint64_t NativeA32Memory::MappedRangeWriteGeneration(std::uint32_t address, std::size_t size) const {
    // A store through an escaped pointer leaves no stamp, so a number given for such a range could
    // stay the same while its bytes change.
    if (!generations_valid_ ||
        AnyRangeOverlaps(escaped_write_ranges_, address, static_cast<std::uint64_t>(address) + size)) {
        return 0;
    }
    std::uint64_t newest = 0;
    const std::uint64_t last = (static_cast<std::uint64_t>(address) + size - 1) >> kPageBits;
    for (std::uint64_t page = address >> kPageBits; page <= last; ++page) {
        const PageEntry* entry = FindPage(static_cast<std::uint32_t>(page));
        // One page without a stamp makes the whole range unknown; skipping it would report the
        // newest of the other pages as if it covered this one too.
        if (entry == nullptr || entry->generation == 0) {
            return 0;
        }
        newest = std::max(newest, entry->generation);
    }
    return newest;
}

bool NativeA32Memory::HasEscapedWritePointer(std::uint32_t address, std::size_t size) const {
    // Size 0 needs its own test: an empty query at 0x1800 would otherwise count as overlapping a
    // range 0x1000-0x2000, since that range ends after 0x1800 and starts before it.
    return size != 0 && AnyRangeOverlaps(escaped_write_ranges_, address, static_cast<std::uint64_t>(address) + size);
}

// ---------------------------------------------------------------------------------------------------------
// Range watches

bool NativeA32Memory::OverlapsWatch(std::uint32_t address, std::uint64_t size) const {
    if (!watch_active_) {
        return false;
    }
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    // The watch ranges stay in the order the caller gave and may overlap each other, so a linear
    // scan is used here and not the binary search that the sorted lists allow.
    return std::any_of(watch_ranges_.begin(), watch_ranges_.end(),
                       [&](const std::pair<std::uint32_t, std::uint32_t>& range) {
                           return range.first < end && address < range.second;
                       });
}

// Replaces the earlier watch completely. The exact ranges serve OverlapsWatch, while the page list
// derived from them decides which pages go without direct pointers.
void NativeA32Memory::SetRangeWatch(std::span<const std::pair<std::uint32_t, std::uint32_t>> ranges) {
    watch_ranges_.assign(ranges.begin(), ranges.end());
    watch_active_ = !watch_ranges_.empty();
    std::vector<std::uint32_t> pages;
    for (const auto& [begin, end] : watch_ranges_) {
        // An empty range must be skipped before the loop: with an end of 0, end - 1 would wrap to
        // 0xFFFFFFFF and the loop would mark pages up to the top of the address space.
        if (begin >= end) {
            continue;
        }
        for (std::uint32_t page = begin >> kPageBits; page <= (end - 1) >> kPageBits; ++page) {
            pages.push_back(page);
        }
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    // The page table depends only on which pages are watched. Moving a range within the same pages
    // takes effect through watch_ranges_ alone and saves the rebuild.
    if (pages != watched_pages_) {
        watched_pages_ = std::move(pages);
        RebuildPageTable();
    }
}

void NativeA32Memory::ClearRangeWatch() {
    watch_ranges_.clear();
    watch_active_ = false;
    if (!watched_pages_.empty()) {
        watched_pages_.clear();
        RebuildPageTable();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Write observer

void NativeA32Memory::SetWriteObserver(WriteObserver observer) {
    write_observer_ = std::move(observer);
    // Only removing the observer drops the observed ranges. Replacing one observer with another
    // keeps them, so the new one is called for ranges registered under the old one.
    if (!write_observer_ && !observed_pages_.empty()) {
        observed_ranges_.clear();
        observed_pages_.clear();
        RebuildPageTable();
    }
}

// Registers a range for the current observer and returns false when writes to it could not be
// reported: no observer is set, the range is empty or not mapped, or a write pointer into it has
// already escaped.
bool NativeA32Memory::ObserveWrites(std::uint32_t address, std::size_t size) {
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    if (!write_observer_ || size == 0 || end > kAddressSpaceEnd || FindRegion(address, size) == nullptr ||
        AnyRangeOverlaps(escaped_write_ranges_, address, end)) {
        return false;
    }
    auto containing =
        std::upper_bound(observed_ranges_.begin(), observed_ranges_.end(), static_cast<std::uint64_t>(address),
                         [](std::uint64_t value, const GuestRange& range) { return value < range.End(); });
    // Only full containment ends the call early. A range that is covered in part goes on to be
    // merged, and its pages are then processed again, which changes nothing for those already
    // listed.
    if (containing != observed_ranges_.end() && containing->start <= address && end <= containing->End()) {
        return true;
    }
    AddMergedRange(observed_ranges_, address, size);

    for (std::uint64_t page = address >> kPageBits; page <= (end - 1) >> kPageBits; ++page) {
        AddSortedPage(observed_pages_, static_cast<std::uint32_t>(page));
        if (PageEntry* entry = FindPage(static_cast<std::uint32_t>(page))) {
            // Only the write pointer goes, so reads of an observed page stay direct. The entries
            // are edited in place, which avoids a table rebuild for each new range; the page list
            // lets later rebuilds and ReleaseDeferredPageTraps keep the pointer away.
            entry->write = nullptr;
        }
    }
    return true;
}

// Calls the observer once for a write that touches at least one observed range, passing the whole
// write and not just the observed part. Writes that merely share a page with an observed range are
// filtered out here.
void NativeA32Memory::NotifyObserver(std::uint32_t address, std::uint64_t size) const {
    if (!write_observer_ || observation_suppressed || size == 0 || observed_ranges_.empty()) {
        return;
    }
    const std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    auto it = std::upper_bound(observed_ranges_.begin(), observed_ranges_.end(), static_cast<std::uint64_t>(address),
                               [](std::uint64_t value, const GuestRange& range) { return value < range.End(); });
    if (it == observed_ranges_.end() || it->start >= end) {
        return;
    }
    // A copy, so an observer that replaces itself does not destroy the function it is running in.
    const WriteObserver observer = write_observer_;
    observer(address, static_cast<std::size_t>(size));
}

void NativeA32Memory::NotifyObservedWrite(std::uint32_t address, std::size_t size) {
    // The new bytes replace anything still deferred for this range. This comes before the observer
    // runs, because an observer that reads the range could otherwise make the old producer
    // overwrite what was just written.
    DiscardDeferredWrites(address, size);
    NotifyObserver(address, size);
}

// ---------------------------------------------------------------------------------------------------------
// Deferred writes

bool NativeA32Memory::DeferWrites(std::span<const std::pair<std::uint32_t, std::uint64_t>> ranges,
                                  DeferredProducer producer) {
    // The write trace hashes bytes as they are written, and a deferred write has none to offer
    // yet, so the two exclude each other.
    if (!producer || ranges.empty() || trace_enabled_) {
        return false;
    }
    // All ranges are checked before the first one is recorded, so a refusal leaves the memory
    // unchanged.
    for (const auto& [address, length] : ranges) {
        const std::uint64_t end = static_cast<std::uint64_t>(address) + length;
        if (length == 0 || end > kAddressSpaceEnd) {
            return false;
        }
        const Region* region = FindRegion(address, static_cast<std::size_t>(length));
        // A pointer already handed out for reading would go on showing the old bytes, as nothing
        // runs the producer when it is used.
        if (region == nullptr || !region->writable || AnyRangeOverlaps(escaped_write_ranges_, address, end) ||
            AnyRangeOverlaps(read_pointer_ranges_, address, end)) {
            return false;
        }
    }
    auto shared = std::make_shared<const DeferredProducer>(std::move(producer));
    for (const auto& [address, length] : ranges) {
        // Cuts away older deferred writes under this range, so entries never overlap and the
        // latest write wins, also between ranges of the same call.
        SplitDeferredWrites(address, length);
        deferred_writes_.push_back(DeferredWrite{address, length, shared});
        const std::uint64_t last = (static_cast<std::uint64_t>(address) + length - 1) >> kPageBits;
        for (std::uint64_t page = address >> kPageBits; page <= last; ++page) {
            AddSortedPage(trapped_pages_, static_cast<std::uint32_t>(page));
            if (PageEntry* entry = FindPage(static_cast<std::uint32_t>(page))) {
                // Both pointers go: a direct read would see the old bytes, and a direct write
                // would leave the entry pending, to be produced over it later.
                entry->read = nullptr;
                entry->write = nullptr;
            }
        }
        // The contents count as changed from this moment. ResolveDeferredRead adds no stamp when
        // it fills the bytes in, because that completes this write and is not a new one.
        AdvanceGeneration(address, length);
    }
    return true;
}

// Removes the range from the pending entries and keeps what sticks out on either side. Cutting
// 0x2000-0x3000 out of an entry 0x1000-0x5000 leaves 0x1000-0x2000 and 0x3000-0x5000, both with
// the same shared producer.
void NativeA32Memory::SplitDeferredWrites(std::uint32_t address, std::uint64_t size) const {
    if (size == 0 || deferred_writes_.empty()) {
        return;
    }
    const std::uint64_t begin = address;
    const std::uint64_t end = begin + size;
    std::vector<DeferredWrite> kept;
    // Entries are disjoint, so at most one can stick out on both sides of the cut, and the list
    // grows by one at most.
    kept.reserve(deferred_writes_.size() + 1);
    for (DeferredWrite& pending : deferred_writes_) {
        if (!(pending.address < end && begin < pending.End())) {
            kept.push_back(std::move(pending));
            continue;
        }
        if (pending.address < begin) {
            kept.push_back(DeferredWrite{pending.address, begin - pending.address, pending.producer});
        }
        if (end < pending.End()) {
            kept.push_back(DeferredWrite{static_cast<std::uint32_t>(end), pending.End() - end, pending.producer});
        }
    }
    deferred_writes_ = std::move(kept);
}

void NativeA32Memory::DiscardDeferredWrites(std::uint32_t address, std::size_t size) const {
    SplitDeferredWrites(address, size);
    ReleaseDeferredPageTraps();
}

// Gives trapped pages their direct pointers back, but only after the last deferred write is gone;
// until then even pages without a pending entry stay on the checked path.
void NativeA32Memory::ReleaseDeferredPageTraps() const {
    if (!deferred_writes_.empty() || trapped_pages_.empty()) {
        return;
    }
    for (std::uint32_t page : trapped_pages_) {
        PageEntry* entry = FindPage(page);
        // A page can lack pointers for more than one reason. Watched pages get neither pointer
        // back, and observed pages get only the read pointer.
        if (entry == nullptr || ContainsPage(watched_pages_, page)) {
            continue;
        }
        const std::uint16_t owner = page_owner_[page];
        if (owner == kNoOwner || owner == kManyOwners) {
            continue;
        }
        // The owner table holds the region's index plus one. A page shared by several regions, or
        // only partly inside its region, has no single host block behind it and stays without
        // pointers.
        Region& region = regions_[owner - 1u];
        const std::uint32_t page_address = page << kPageBits;
        if (!region.Contains(page_address, kPageSize)) {
            continue;
        }
        std::uint8_t* host = region.bytes.data() + (page_address - region.base_address);
        entry->read = host;
        if (region.writable && !ContainsPage(observed_pages_, page)) {
            entry->write = host;
        }
    }
    trapped_pages_.clear();
}

// Produces the pending bytes that overlap the range and returns true once none are left. A read of
// 0x2000-0x2100 from an entry 0x1000-0x5000 asks the producer for 0x100 bytes; the rest stays
// deferred as two pieces.
bool NativeA32Memory::ResolveDeferredRead(std::uint32_t address, std::size_t size) const {
    if (size == 0 || deferred_writes_.empty()) {
        return true;
    }
    const std::uint64_t begin = address;
    const std::uint64_t end = begin + size;
    while (true) {
        // The search starts afresh on each pass, since both the producer and the discard below can
        // replace the list and invalidate the iterator.
        auto pending = std::find_if(deferred_writes_.begin(), deferred_writes_.end(), [&](const DeferredWrite& write) {
            return write.address < end && begin < write.End();
        });
        if (pending == deferred_writes_.end()) {
            return true;
        }
        const std::uint64_t overlap_begin = std::max<std::uint64_t>(begin, pending->address);
        const std::uint64_t overlap_length = std::min(end, pending->End()) - overlap_begin;
        // Held locally: the producer may touch this memory and reshape the deferred list.
        const std::shared_ptr<const DeferredProducer> producer = pending->producer;
        Region* region = FindRegionMutable(static_cast<std::uint32_t>(overlap_begin), overlap_length);
        if (region == nullptr || !producer || !*producer) {
            return false;
        }
        std::span<std::uint8_t> destination(region->bytes.data() + (overlap_begin - region->base_address),
                                            static_cast<std::size_t>(overlap_length));
        bool produced = false;
        try {
            produced = (*producer)(static_cast<std::uint32_t>(overlap_begin), destination);
        } catch (...) {
            produced = false;
        }
        // A refusal or an exception leaves the entry pending, so a later read can try again. The
        // destination may have been partly filled by then.
        if (!produced) {
            return false;
        }
        DiscardDeferredWrites(static_cast<std::uint32_t>(overlap_begin), static_cast<std::size_t>(overlap_length));
    }
}

// Produces everything still pending, for operations that need the whole contents. Each pass
// removes the front entry; after a failure, the entries already produced stay produced and the
// others stay deferred.
bool NativeA32Memory::MaterializeDeferredWrites() const {
    while (!deferred_writes_.empty()) {
        const DeferredWrite first = deferred_writes_.front();
        if (!ResolveDeferredRead(first.address, static_cast<std::size_t>(first.length))) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Write-trace fingerprint

void NativeA32Memory::EnableWriteTraceFingerprint(bool enabled) {
    const bool changed = trace_enabled_ != enabled;
    trace_enabled_ = enabled;
    trace_hash_ = kFnvOffsetBasis;
    traced_pointer_writes_.clear();
    if (changed) {
        RebuildPageTableKeepingStamps();
    }
}

// Extends an FNV-1a hash with the address, the length and the bytes, so the order of writes
// matters. Address 0x00012345 goes in as 45, 23, 01, 00, whatever the host's byte order.
void NativeA32Memory::RecordTracedWrite(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (!trace_enabled_) {
        return;
    }
    std::uint64_t hash = trace_hash_;
    const auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= kFnvPrime;
    };
    for (int i = 0; i < 4; ++i) {
        mix(static_cast<std::uint8_t>(address >> (8 * i)));
    }
    // Hashing the length marks where a write ends, so one write of two bytes differs from two
    // writes of one byte.
    const std::uint64_t length = bytes.size();
    for (int i = 0; i < 8; ++i) {
        mix(static_cast<std::uint8_t>(length >> (8 * i)));
    }
    for (std::uint8_t byte : bytes) {
        mix(byte);
    }
    trace_hash_ = hash;
}

// Hashes the bytes that the recorded ranges hold now. Several stores through one pointer before a
// flush therefore count as one write of the final contents, and a range no longer mapped is
// skipped.
void NativeA32Memory::FlushTracedPointerWrites() {
    std::vector<GuestRange> pending = std::move(traced_pointer_writes_);
    traced_pointer_writes_.clear();
    for (const GuestRange& range : pending) {
        if (const Region* region = FindRegion(range.start, static_cast<std::size_t>(range.length))) {
            RecordTracedWrite(range.start,
                              std::span<const std::uint8_t>(region->bytes.data() + (range.start - region->base_address),
                                                            static_cast<std::size_t>(range.length)));
        }
    }
}

std::uint64_t NativeA32Memory::WriteTraceFingerprint() {
    // Pointer writes reach the hash only through a flush, so without this step the result would
    // leave out those still waiting.
    FlushTracedPointerWrites();
    return trace_hash_;
}

}  // namespace WexorNativeGame
