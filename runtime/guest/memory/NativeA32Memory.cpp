// Guest memory: region mapping, the page table and the checked access paths.

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/common/ErrorText.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace WexorNativeGame {
namespace {

// Held in 64 bits because one past the last 32-bit address does not fit in 32 bits. A range may
// end exactly here: base 0xFFFFF000 with size 0x1000 reaches 2^32 and is accepted.
constexpr std::uint64_t kAddressSpaceEnd = 1ull << 32;
constexpr char kSharedMemoryPrefix[] = "shared_memory:";

// Sizes that pass also fit the eight-byte buffers of ReadSized and WriteSized, whose memcpy calls
// rely on this check.
bool ValidAccessSize(std::uint8_t size) {
    return size == 1 || size == 2 || size == 4 || size == 8;
}

// Both ranges are half-open, so neighbours that only touch do not overlap: [0x1000, 0x2000) and
// [0x2000, 0x3000) give false.
bool RangesOverlap(std::uint64_t a_start, std::uint64_t a_end, std::uint64_t b_start, std::uint64_t b_end) {
    return a_start < b_end && b_start < a_end;
}

// The list must be sorted in ascending order, because binary search gives no reliable answer
// otherwise.
bool ContainsPage(const std::vector<std::uint32_t>& pages, std::uint32_t page) {
    return std::binary_search(pages.begin(), pages.end(), page);
}

std::uint32_t FirstPage(std::uint32_t address) {
    return address >> NativeA32Memory::kPageBits;
}

// Page of the last byte, not of the end address, so a range ending on a page boundary does not
// claim the next page. The size must not be zero. The sum is 64-bit because a region may end at
// 2^32.
std::uint32_t LastPage(std::uint32_t address, std::uint64_t size) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(address) + size - 1) >> NativeA32Memory::kPageBits);
}

// Reports the faulting address to a caller that asked for it.
bool FaultAt(std::uint32_t address, std::uint32_t* fault) {
    // The result is false whether or not the caller wants the address, so access methods can
    // return this call directly as their failure.
    if (fault != nullptr) {
        *fault = address;
    }
    return false;
}

}  // namespace

// One value-initialized group stands in for every group that has no region. Table lookups
// therefore find an entry to read without testing for null. All instances share it, so entries
// must be written only through groups owned by page_groups_.
NativeA32Memory::PageEntry NativeA32Memory::absent_group_[NativeA32Memory::kPagesPerGroup]{};

NativeA32Memory::NativeA32Memory() : page_owner_(kPageCount, kNoOwner) {
    group_table_.fill(absent_group_);
}

NativeA32Memory::~NativeA32Memory() = default;

// Adds [start, start + length) to a sorted list, absorbing every range it overlaps or touches.
void NativeA32Memory::AddMergedRange(std::vector<GuestRange>& ranges, std::uint32_t start, std::uint64_t length) {
    // Worked in 64 bits so that a range ending at 2^32 keeps its true end.
    std::uint64_t begin = start;
    std::uint64_t end = begin + length;
    // Finds the first range that does not end before the new one begins. The strict comparison
    // keeps a range that ends exactly at begin, so touching ranges merge too. The search works
    // because the list is sorted and its ranges are disjoint.
    auto first = std::lower_bound(ranges.begin(), ranges.end(), begin,
                                  [](const GuestRange& range, std::uint64_t value) { return range.End() < value; });
    auto last = first;
    // The end grows as ranges are absorbed. With [0x100, 0x200) and [0x300, 0x400) in the list,
    // adding 0x200 with length 0x100 touches both and leaves the single range [0x100, 0x400).
    while (last != ranges.end() && last->start <= end) {
        begin = std::min<std::uint64_t>(begin, last->start);
        end = std::max(end, last->End());
        ++last;
    }
    // Erasing invalidates the old iterators. The one returned marks where the merged range
    // belongs, so the list stays sorted.
    first = ranges.erase(first, last);
    ranges.insert(first, GuestRange{static_cast<std::uint32_t>(begin), end - begin});
}

// ---------------------------------------------------------------------------------------------------------
// Regions and the page table

bool NativeA32Memory::CanMapRegions(std::span<const NativeA32MemoryRegionConfig> configs, std::string* error) const {
    // The inner min keeps the unsigned subtraction from wrapping if the count ever exceeds
    // kMaxRegions. The limit matters because page_owner_ stores a region's index plus one in 16
    // bits.
    if (configs.size() > kMaxRegions - std::min(regions_.size(), kMaxRegions)) {
        Fail(error, "guest memory has too many regions for its page table");
        return false;
    }
    // Checks the whole batch without changing any mapping, so a caller learns whether every region
    // fits before it maps the first.
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const NativeA32MemoryRegionConfig& config = configs[i];
        if (config.name.empty()) {
            Fail(error, "guest memory region has no name");
            return false;
        }
        if (config.size == 0 || static_cast<uint64_t>(config.base_address) + config.size > kAddressSpaceEnd) {
            Fail(error, "guest memory region has an invalid address range");
            return false;
        }
        // A shorter image is allowed; MapRegion leaves the bytes after it at zero.
        if (config.initial_image.size() > config.size) {
            Fail(error, "guest memory initial image exceeds its region");
            return false;
        }
        const uint64_t new_begin = config.base_address;
        const uint64_t new_end = new_begin + config.size;
        const auto overlaps = [&](uint64_t begin, uint64_t end) {
            return RangesOverlap(new_begin, new_end, begin, end);
        };
        // Compares with the mapped regions and with the earlier entries of the same batch. Each
        // later entry is checked against this one in its own turn, so every pair in the batch is
        // covered.
        const bool taken =
            std::any_of(regions_.begin(), regions_.end(),
                        [&](const Region& region) { return overlaps(region.base_address, region.End()); }) ||
            std::any_of(configs.begin(), configs.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const NativeA32MemoryRegionConfig& other) {
                            return overlaps(other.base_address, other.base_address + other.size);
                        });
        if (taken) {
            Fail(error, "guest memory regions overlap");
            return false;
        }
    }
    return true;
}

// Validation comes before any change, so a rejected region leaves the mappings and the page table
// as they were.
bool NativeA32Memory::MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error) {
    if (!CanMapRegions(std::span(&config, 1), error)) {
        return false;
    }

    Region region;
    region.name = config.name;
    region.base_address = config.base_address;
    region.bytes.resize(static_cast<size_t>(config.size));  // fresh storage: zero, and unwritten until used
    if (!config.initial_image.empty()) {
        std::memcpy(region.bytes.data(), config.initial_image.data(), config.initial_image.size());
    }
    region.writable = config.writable;
    region.executable = config.executable;
    // Keeps regions_ sorted by base address, which the binary search in FindRegionMutable and the
    // gap scan in QueryRegion depend on.
    auto position = std::upper_bound(regions_.begin(), regions_.end(), region.base_address,
                                     [](std::uint32_t base, const Region& other) { return base < other.base_address; });
    regions_.insert(position, std::move(region));
    // The insertion shifts the index of every region after it and may move the Region objects, so
    // the owner numbers in page_owner_ are stale until this rebuild. Region pointers obtained
    // earlier must not be used after it.
    RebuildPageTable();
    return true;
}

// Rebuilds everything from regions_ and the watched, trapped and observed page lists. Covered
// pages get new generation stamps; use RebuildPageTableKeepingStamps when the stamps must survive.
void NativeA32Memory::RebuildPageTable() {
    std::fill(page_owner_.begin(), page_owner_.end(), kNoOwner);
    for (auto& group : page_groups_) {
        group.reset();
    }
    group_table_.fill(absent_group_);
    for (std::size_t k = 0; k < regions_.size(); ++k) {
        Region& region = regions_[k];
        const std::uint32_t first = FirstPage(region.base_address);
        const std::uint32_t last = LastPage(region.base_address, region.Size());
        for (std::uint64_t page = first; page <= last; ++page) {
            std::uint16_t& owner = page_owner_[page];
            // Stores the index plus one, which FindRegionMutable undoes. A second region on the
            // same page turns the slot into kManyOwners, and a third leaves it so. For region 0
            // alone the slot is 1.
            owner = owner == kNoOwner ? static_cast<std::uint16_t>(k + 1) : kManyOwners;

            auto& group = page_groups_[page >> (kGroupBits - kPageBits)];
            // Groups are allocated only where a region has pages. page_groups_ owns the storage,
            // and group_table_ holds the raw pointer used for lookups.
            if (!group) {
                group = std::make_unique<PageEntry[]>(kPagesPerGroup);
                group_table_[page >> (kGroupBits - kPageBits)] = group.get();
            }
            PageEntry& entry = group[page & (kPagesPerGroup - 1)];
            entry.generation = PageGeneration();
            // Cleared first, so a page that fails the tests below keeps no direct host pointer.
            entry.read = nullptr;
            entry.write = nullptr;

            const std::uint32_t page_address = static_cast<std::uint32_t>(page << kPageBits);
            const std::uint32_t page_number = static_cast<std::uint32_t>(page);
            // A direct pointer needs one region to contain the whole page; a page that is partly
            // mapped or shared by two regions gets none. Watched and trapped pages get none
            // either, which leaves their accesses to the checked methods that count them and
            // resolve deferred reads.
            if (region.Contains(page_address, kPageSize) && !ContainsPage(watched_pages_, page_number) &&
                !ContainsPage(trapped_pages_, page_number)) {
                std::uint8_t* host = region.bytes.data() + (page_address - region.base_address);
                entry.read = host;
                // Reads may stay direct when writes may not. Tracing and observed pages withhold
                // only the write pointer, because RecordTracedWrite and NotifyObserver run from
                // the checked write methods.
                if (region.writable && !trace_enabled_ && !ContainsPage(observed_pages_, page_number)) {
                    entry.write = host;
                }
            }
        }
    }
}

void NativeA32Memory::RebuildPageTableKeepingStamps() {
    // A group that exists before and after the rebuild covers the same pages; only its pages' stamps are
    // carried over.
    std::vector<std::pair<std::size_t, std::vector<std::uint64_t>>> kept;
    // The stamps must be copied out first, because the rebuild frees every group together with its
    // entries.
    for (std::size_t g = 0; g < page_groups_.size(); ++g) {
        if (page_groups_[g]) {
            std::vector<std::uint64_t>& stamps = kept.emplace_back(g, std::vector<std::uint64_t>()).second;
            for (std::uint32_t i = 0; i < kPagesPerGroup; ++i) {
                stamps.push_back(page_groups_[g][i].generation);
            }
        }
    }
    RebuildPageTable();
    for (const auto& [g, stamps] : kept) {
        // A group may be gone after the rebuild, and its stamps are then dropped. A group that is
        // new keeps the stamps the rebuild gave it.
        if (page_groups_[g]) {
            for (std::uint32_t i = 0; i < kPagesPerGroup; ++i) {
                page_groups_[g][i].generation = stamps[i];
            }
        }
    }
}

// The access must lie inside one region. With regions [0x1000, 0x2000) and [0x2000, 0x3000), four
// bytes at 0x1FFE return null although every byte is mapped. A size of zero also returns null, so
// callers that accept empty ranges must handle them first.
NativeA32Memory::Region* NativeA32Memory::FindRegionMutable(std::uint32_t address, std::uint64_t size) const {
    if (size == 0 || static_cast<std::uint64_t>(address) + size > kAddressSpaceEnd) {
        return nullptr;
    }
    // Shortcut for a page with a single owner: the region is found without a search. Pages with
    // several owners fall through to the binary search.
    const std::uint16_t owner = page_owner_[FirstPage(address)];
    if (owner != kNoOwner && owner != kManyOwners) {
        Region& region = regions_[owner - 1u];
        if (region.Contains(address, size)) {
            return &region;
        }
    }
    // Finds the first region that starts above the address. The one before it has the highest base
    // not above the address, and since regions never overlap it is the only one that can contain
    // the access.
    auto after =
        std::upper_bound(regions_.begin(), regions_.end(), address,
                         [](std::uint32_t value, const Region& region) { return value < region.base_address; });
    if (after == regions_.begin()) {
        return nullptr;
    }
    Region& candidate = *(after - 1);
    return candidate.Contains(address, size) ? &candidate : nullptr;
}

const NativeA32Memory::Region* NativeA32Memory::FindRegion(std::uint32_t address, std::size_t size) const {
    return FindRegionMutable(address, size);
}

NativeA32Memory::Region* NativeA32Memory::FindRegion(std::uint32_t address, std::size_t size) {
    return FindRegionMutable(address, size);
}

// True only if a single region holds the whole range; a size of zero gives false.
bool NativeA32Memory::IsMapped(std::uint32_t address, std::size_t size) const {
    return FindRegion(address, size) != nullptr;
}

bool NativeA32Memory::IsWritable(std::uint32_t address, std::size_t size) const {
    const Region* region = FindRegion(address, size);
    return region != nullptr && region->writable;
}

bool NativeA32Memory::IsExecutable(std::uint32_t address, std::size_t size) const {
    const Region* region = FindRegion(address, size);
    return region != nullptr && region->executable;
}

NativeA32Memory::RegionQuery NativeA32Memory::QueryRegion(std::uint32_t address) const {
    constexpr std::uint32_t kUserSpaceEnd = 0x40000000;
    RegionQuery query;
    // Everything from here up is reported as one block without consulting regions_. Base
    // 0x40000000 plus size 0xC0000000 ends exactly at 2^32.
    if (address >= kUserSpaceEnd) {
        query.base_address = kUserSpaceEnd;
        query.size = 0xC0000000;
        query.permission = 0;
        query.state = 1;
        return query;
    }
    if (const Region* region = FindRegion(address, 1)) {
        query.base_address = region->base_address;
        // A region may reach 2^32 bytes, which the console's 32-bit size cannot hold.
        query.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(region->Size(), 0xFFFFFFFFu));
        // The bits add up: a region that is writable but not executable gives 3, one that is
        // executable but not writable gives 5.
        query.permission = 1u | (region->writable ? 2u : 0u) | (region->executable ? 4u : 0u);
        query.state = region->executable ? 4u : 5u;
        // The name prefix overrides the state chosen from the executable flag.
        if (region->name.starts_with(kSharedMemoryPrefix)) {
            query.state = 6;
        }
        return query;
    }
    // The address is unmapped, so the answer is the gap around it. With regions [0x100000,
    // 0x200000) and [0x300000, 0x400000), address 0x250000 gives base 0x200000 and size 0x100000.
    std::uint64_t gap_begin = 0;
    std::uint64_t gap_end = kUserSpaceEnd;
    bool next_found = false;
    for (const Region& region : regions_) {  // sorted by base: the first one above address is the lowest
        if (region.End() <= address) {
            gap_begin = std::max(gap_begin, region.End());
        } else if (region.base_address > address && !next_found) {
            gap_end = region.base_address;
            next_found = true;
        }
    }
    query.base_address = static_cast<std::uint32_t>(gap_begin);
    query.size = static_cast<std::uint32_t>(gap_end - gap_begin);
    query.permission = 0;
    query.state = 0;
    return query;
}

// ---------------------------------------------------------------------------------------------------------
// Sized access

// Out of line: the direct write's rare tail.
void NativeA32Memory::NoteGenerationsWrapped() {
    generations_valid_ = false;
}

// Repeats a direct read through ReadSized and compares the values. A checked read that fails is
// not counted as a mismatch. The repeat has the side effects of any checked read, such as raising
// typed_reads on a watched range. Only the latest mismatch is kept in detail.
void NativeA32Memory::VerifyFastRead(std::uint32_t address, std::uint8_t size, std::uint64_t direct_value) const {
    std::uint64_t checked = 0;
    if (ReadSized(address, size, &checked, nullptr) && checked != direct_value) {
        ++mismatch_count_;
        last_mismatch_address_ = address;
        last_mismatch_direct_value_ = direct_value;
        last_mismatch_checked_value_ = checked;
    }
}

// On failure value is left untouched and fault receives the start of the access, even if only a
// later byte lies outside the region. Alignment is not required.
bool NativeA32Memory::ReadSized(std::uint32_t address, std::uint8_t size, std::uint64_t* value,
                                std::uint32_t* fault) const {
    if (value == nullptr || !ValidAccessSize(size)) {
        return FaultAt(address, fault);
    }
    const Region* region = FindRegion(address, size);
    // Deferred data must be resolved before the bytes are copied below; if that fails, the read is
    // reported as a fault.
    if (region == nullptr || !ResolveDeferredRead(address, size)) {
        return FaultAt(address, fault);
    }
    // Starting from zero clears the bytes a short read does not fill. On a little-endian host,
    // bytes 34 12 read with size 2 give 0x1234.
    std::uint64_t assembled = 0;
    std::memcpy(&assembled, region->bytes.data() + (address - region->base_address), size);
    *value = assembled;
    if (OverlapsWatch(address, size)) {
        ++typed_reads;
        if (!first_read_recorded) {
            first_read_recorded = true;
            first_read = address;
            first_size = size;
        }
    }
    return true;
}

// Every check precedes the copy, so a failed write changes no guest byte and leaves the generation
// alone.
bool NativeA32Memory::WriteSized(std::uint32_t address, std::uint8_t size, std::uint64_t value, std::uint32_t* fault) {
    if (!ValidAccessSize(size)) {
        return FaultAt(address, fault);
    }
    Region* region = FindRegion(address, size);
    if (region == nullptr || !region->writable) {
        return FaultAt(address, fault);
    }
    // On a little-endian host the low-order bytes come first: value 0x11223344 with size 2 stores
    // 44 33. The same buffer feeds the trace, limited to the bytes written.
    std::uint8_t bytes[8];
    std::memcpy(bytes, &value, sizeof(bytes));
    std::memcpy(region->bytes.data() + (address - region->base_address), bytes, size);
    if (trace_enabled_) {
        RecordTracedWrite(address, std::span<const std::uint8_t>(bytes, size));
    }
    // The generation moves only once the new bytes are in place. LoadExclusive tokens and page
    // stamps depend on every write path making this call.
    AdvanceGeneration(address, size);
    if (OverlapsWatch(address, size)) {
        ++typed_writes;
        if (!first_write_recorded) {
            first_write_recorded = true;
            first_write = address;
            first_write_size = size;
        }
    }
    DiscardDeferredWrites(address, size);
    // Runs last, so the observer finds the new bytes and the advanced generation already in place.
    NotifyObserver(address, size);
    return true;
}

bool NativeA32Memory::LoadExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t* value,
                                    std::uint64_t* token, std::uint32_t* fault) {
    // Tested before the read, so a missing token pointer leaves value unwritten and no counter
    // raised.
    if (token == nullptr) {
        return FaultAt(address, fault);
    }
    if (!ReadSized(address, size, value, fault)) {
        return false;
    }
    *token = WriteGeneration();
    return true;
}

// The token covers all of guest memory, not one address. If two loads both return token 7, the
// first successful store advances the generation and the second store returns 1. That result
// leaves fault unset, and it takes precedence over a bad address because the token is compared
// first.
int NativeA32Memory::StoreExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t value, std::uint64_t token,
                                    std::uint32_t* fault) {
    // Every write of any guest byte advances the generation, so any store since the load breaks the
    // reservation.
    if (token != WriteGeneration()) {
        return 1;
    }
    return WriteSized(address, size, value, fault) ? 0 : 2;
}

bool NativeA32Memory::AtomicSwap(std::uint32_t address, std::uint8_t size, std::uint32_t value,
                                 std::uint32_t* old_value, std::uint32_t* fault) {
    if (old_value == nullptr) {
        return FaultAt(address, fault);
    }
    std::uint64_t old = 0;
    // The old value is read before it is overwritten. In a region that is not writable the read
    // succeeds and the write fails, so the result is false and old_value stays untouched.
    if (!ReadSized(address, size, &old, fault) || !WriteSized(address, size, value, fault)) {
        return false;
    }
    *old_value = static_cast<std::uint32_t>(old);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Byte ranges and host pointers

bool NativeA32Memory::ReadBytes(std::uint32_t address, std::span<std::uint8_t> out) const {
    // An empty read succeeds at any address, even an unmapped one. Without this line FindRegion
    // would reject the zero size.
    if (out.empty()) {
        return true;
    }
    const Region* region = FindRegion(address, out.size());
    if (region == nullptr || !ResolveDeferredRead(address, out.size())) {
        return false;
    }
    std::memcpy(out.data(), region->bytes.data() + (address - region->base_address), out.size());
    // Suppression affects only the counter; the lookup, the deferred read and the copy are the
    // same.
    if (!observation_suppressed && OverlapsWatch(address, out.size())) {
        ++byte_reads;
    }
    return true;
}

// Shared by WriteBytes and WriteHostBytes. A host write may change a region that is not writable,
// but it still must fit in one region, and it advances the generation, reaches the trace and
// notifies the observer just as a guest write does.
bool NativeA32Memory::WriteRange(std::uint32_t address, std::span<const std::uint8_t> data, bool host_write) {
    if (data.empty()) {
        return true;
    }
    Region* region = FindRegion(address, data.size());
    if (region == nullptr || (!host_write && !region->writable)) {
        return false;
    }
    std::memcpy(region->bytes.data() + (address - region->base_address), data.data(), data.size());
    if (OverlapsWatch(address, data.size())) {
        // A suppressed host write is not counted at all, while a suppressed guest write goes to
        // its own counter.
        if (host_write) {
            if (!observation_suppressed) {
                ++host_byte_writes;
            }
        } else if (observation_suppressed) {
            ++suppressed_byte_writes;
        } else {
            ++byte_writes;
        }
    }
    if (trace_enabled_) {
        RecordTracedWrite(address, data);
    }
    AdvanceGeneration(address, data.size());
    DiscardDeferredWrites(address, data.size());
    NotifyObserver(address, data.size());
    return true;
}

bool NativeA32Memory::WriteBytes(std::uint32_t address, std::span<const std::uint8_t> data) {
    return WriteRange(address, data, false);
}

bool NativeA32Memory::WriteHostBytes(std::uint32_t address, std::span<const std::uint8_t> data) {
    return WriteRange(address, data, true);
}

bool NativeA32Memory::Fill(std::uint32_t address, std::size_t size, std::uint8_t value) {
    if (size == 0) {
        return true;
    }
    Region* region = FindRegion(address, size);
    if (region == nullptr || !region->writable) {
        return false;
    }
    std::uint8_t* destination = region->bytes.data() + (address - region->base_address);
    std::memset(destination, value, size);
    if (!observation_suppressed && OverlapsWatch(address, size)) {
        ++fills;
    }
    if (trace_enabled_) {
        // The trace reads the filled bytes back from guest memory, so this must come after the
        // memset.
        RecordTracedWrite(address, std::span<const std::uint8_t>(destination, size));
    }
    AdvanceGeneration(address, size);
    DiscardDeferredWrites(address, size);
    NotifyObserver(address, size);
    return true;
}

// Reads through the returned pointer bypass the counters and the deferred-read step, so both are
// handled here, once, for the whole range. The range is remembered in read_pointer_ranges_. A size
// of zero returns null.
const std::uint8_t* NativeA32Memory::GetReadPointer(std::uint32_t address, std::size_t size) const {
    const Region* region = FindRegion(address, size);
    if (region == nullptr || !ResolveDeferredRead(address, size)) {
        return nullptr;
    }
    AddMergedRange(read_pointer_ranges_, address, size);
    if (!observation_suppressed && OverlapsWatch(address, size)) {
        ++pointer_reads;
    }
    return region->bytes.data() + (address - region->base_address);
}

std::uint8_t* NativeA32Memory::GetWritePointer(std::uint32_t address, std::size_t size) {
    Region* region = FindRegion(address, size);
    // Deferred data is resolved although the caller intends to write: it may read through the
    // pointer or change only part of the range, and the remaining bytes must then be current.
    if (region == nullptr || !region->writable || !ResolveDeferredRead(address, size)) {
        return nullptr;
    }
    if (!observation_suppressed && OverlapsWatch(address, size)) {
        ++pointer_writes;
    }
    if (trace_enabled_) {
        // Only the range can be recorded, because the bytes are not yet known when the pointer is
        // handed out.
        traced_pointer_writes_.push_back(GuestRange{address, size});
    }
    // Stores made through the pointer later do not pass through this class, so the range is kept
    // on record as one that may change unannounced. The generation advance and the notification
    // below happen once, at hand-out, and not for each store.
    AddMergedRange(escaped_write_ranges_, address, size);
    DiscardDeferredWrites(address, size);
    NotifyObserver(address, size);
    AdvanceGeneration(address, size);
    return region->bytes.data() + (address - region->base_address);
}

// Unlike GetReadPointer, this neither records the range nor raises a counter. An empty span means
// failure or a size of zero.
std::span<const std::uint8_t> NativeA32Memory::SynchronousReadView(std::uint32_t address, std::size_t size) const {
    const Region* region = FindRegion(address, size);
    if (region == nullptr || !ResolveDeferredRead(address, size)) {
        return {};
    }
    return std::span<const std::uint8_t>(region->bytes.data() + (address - region->base_address), size);
}

std::optional<std::uint32_t> NativeA32Memory::GetGuestAddress(const void* pointer, std::size_t size) const {
    if (pointer == nullptr || size == 0) {
        return std::nullopt;
    }
    const auto host = reinterpret_cast<std::uintptr_t>(pointer);
    for (const Region& region : regions_) {
        const auto begin = reinterpret_cast<std::uintptr_t>(region.bytes.data());
        const std::uintptr_t length = region.bytes.size();
        // Written with subtractions so that no sum can wrap. The second test guarantees that the
        // offset does not exceed the length before it is subtracted from it. With length 0x1000
        // and offset 0xFF0, size 0x20 fails because only 0x10 bytes remain.
        if (host >= begin && host - begin <= length && size <= length - (host - begin)) {
            const std::uint64_t guest = static_cast<std::uint64_t>(region.base_address) + (host - begin);
            if (guest < kAddressSpaceEnd) {
                return static_cast<std::uint32_t>(guest);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace WexorNativeGame
