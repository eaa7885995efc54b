#pragma once

// The guest address space of the emulated process: named, non-overlapping regions over a two-level page
// table of 4 KiB pages. Pages that nothing needs to watch keep direct host pointers, so compiled code's
// loads and stores reach host memory in a few instructions; every other access takes the checked path
// through the region list, where generations, watches, the write observer, deferred writes and write
// tracing act.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/guest/memory/ZeroedBytes.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

static_assert(std::endian::native == std::endian::little, "guest memory is accessed in host byte order");

struct NativeA32MemoryRegionConfig {
    std::string name;  // non-empty
    std::uint32_t base_address = 0;
    std::uint64_t size = 0;  // at least 1; base_address + size at most 2^32
    bool writable = false;
    bool executable = false;
    std::span<const std::uint8_t> initial_image;  // copied to the start of the region; may be empty
};

class NativeA32Memory : public wexor::recomp::a32::MemoryBus {
public:
    struct Region {
        std::string name;
        uint32_t base_address = 0;
        ZeroedBytes bytes;  // never moves or changes size once mapped; untouched pages cost nothing
        bool writable = false;
        bool executable = false;

        std::uint64_t Size() const { return bytes.size(); }
        std::uint64_t End() const { return static_cast<std::uint64_t>(base_address) + bytes.size(); }
        bool Contains(std::uint32_t address, std::uint64_t size) const {
            return address >= base_address && static_cast<std::uint64_t>(address - base_address) + size <= bytes.size();
        }
    };

    // The console's QueryMemory view of one address.
    struct RegionQuery {
        std::uint32_t base_address = 0;
        std::uint32_t size = 0;
        std::uint32_t permission = 0;  // bit 0 read, bit 1 write, bit 2 execute
        std::uint32_t state = 0;       // 0 free, 1 reserved, 4 code, 5 private, 6 shared
    };

    // Writes the guest bytes from address up to address + destination.size() into destination.
    using DeferredProducer = std::function<bool(std::uint32_t address, std::span<std::uint8_t> destination)>;
    using WriteObserver = std::function<void(std::uint32_t address, std::size_t length)>;

    struct DeferredWrite {
        std::uint32_t address = 0;
        std::uint64_t length = 0;
        std::shared_ptr<const DeferredProducer> producer;  // shared by every range of one DeferWrites call

        std::uint64_t End() const { return static_cast<std::uint64_t>(address) + length; }
    };

    // A guest range; length may reach 2^32.
    struct GuestRange {
        std::uint32_t start = 0;
        std::uint64_t length = 0;

        std::uint64_t End() const { return static_cast<std::uint64_t>(start) + length; }
    };

    static constexpr std::uint32_t kPageBits = 12;
    static constexpr std::uint32_t kPageSize = 1u << kPageBits;
    static constexpr std::uint32_t kPageCount = 1u << 20;
    static constexpr std::uint32_t kGroupBits = 20;
    static constexpr std::uint32_t kGroupCount = 4096;
    static constexpr std::uint32_t kPagesPerGroup = 256;
    static constexpr std::size_t kMaxRegions = 65534;
    static constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

    NativeA32Memory();
    ~NativeA32Memory() override;
    // Copies and moves resolve the source's deferred writes first and keep page generations moving
    // forward, so every consumer of RangeWriteGeneration sees the replaced contents as changed.
    NativeA32Memory(const NativeA32Memory& other);
    NativeA32Memory& operator=(const NativeA32Memory& other);
    NativeA32Memory(NativeA32Memory&& other);
    NativeA32Memory& operator=(NativeA32Memory&& other) noexcept;

    // State document "wexor_native_a32_memory_state_v1"; a restore replaces everything or nothing. A
    // region restored at the place and of the size of one of this memory's keeps that one's storage, so
    // host pointers into it stay valid. `accept`, when given, sees the restored memory's regions (not yet
    // their contents) before anything is committed; its false fails the restore and leaves `error` to
    // the caller.
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& document, std::string* error = nullptr,
                      const std::function<bool(const NativeA32Memory&)>& accept = {});
    std::uint64_t ContentFingerprint() const;
    std::uint64_t StateFingerprint() const;
    // Takes over other's write observer, observed ranges, watches and watch counters.
    void PreserveAccessObserversFrom(const NativeA32Memory& other);

    // Regions.
    bool MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error = nullptr);
    // Whether MapRegion would take every one of `configs`, one after the other; maps nothing.
    bool CanMapRegions(std::span<const NativeA32MemoryRegionConfig> configs, std::string* error = nullptr) const;
    const Region* FindRegion(uint32_t address, size_t size) const;
    Region* FindRegion(uint32_t address, size_t size);
    bool IsMapped(uint32_t address, size_t size) const;
    bool IsWritable(uint32_t address, size_t size) const;
    bool IsExecutable(uint32_t address, size_t size) const;
    RegionQuery QueryRegion(uint32_t address) const;
    size_t RegionCount() const { return regions_.size(); }

    // Sized access. The direct path serves accesses that stay within one page whose pointer is set. Both
    // are always inlined: called out of line, the call costs more than the direct path itself.
    template <typename T>
    [[gnu::always_inline]] bool ReadFast(std::uint32_t address, T* value, std::uint32_t* fault = nullptr) const;
    template <typename T>
    [[gnu::always_inline]] bool WriteFast(std::uint32_t address, T value, std::uint32_t* fault = nullptr);
    bool ReadSized(std::uint32_t address, std::uint8_t size, std::uint64_t* value,
                   std::uint32_t* fault = nullptr) const;
    bool WriteSized(std::uint32_t address, std::uint8_t size, std::uint64_t value, std::uint32_t* fault = nullptr);
    // The same accesses for an interpreter that stays on a page for a while (below).
    class PageCursor;

    // MemoryBus.
    bool Read8(std::uint32_t address, std::uint8_t* value) override { return ReadFast(address, value); }
    bool Read16(std::uint32_t address, std::uint16_t* value) override { return ReadFast(address, value); }
    bool Read32(std::uint32_t address, std::uint32_t* value) override { return ReadFast(address, value); }
    bool Read64(std::uint32_t address, std::uint64_t* value, std::uint32_t* fault) override {
        return ReadFast(address, value, fault);
    }
    bool Write8(std::uint32_t address, std::uint8_t value) override { return WriteFast(address, value); }
    bool Write16(std::uint32_t address, std::uint16_t value) override { return WriteFast(address, value); }
    bool Write32(std::uint32_t address, std::uint32_t value) override { return WriteFast(address, value); }
    bool Write64(std::uint32_t address, std::uint64_t value, std::uint32_t* fault) override {
        return WriteFast(address, value, fault);
    }
    bool LoadExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t* value, std::uint64_t* token,
                       std::uint32_t* fault) override;
    int StoreExclusive(std::uint32_t address, std::uint8_t size, std::uint64_t value, std::uint64_t token,
                       std::uint32_t* fault) override;
    bool AtomicSwap(std::uint32_t address, std::uint8_t size, std::uint32_t value, std::uint32_t* old_value,
                    std::uint32_t* fault) override;

    // Byte ranges and host pointers.
    bool ReadBytes(std::uint32_t address, std::span<std::uint8_t> out) const;
    bool WriteBytes(std::uint32_t address, std::span<const std::uint8_t> data);
    // Like WriteBytes, into read-only regions too: writes made on the host's side.
    bool WriteHostBytes(std::uint32_t address, std::span<const std::uint8_t> data);
    bool Fill(std::uint32_t address, std::size_t size, std::uint8_t value);
    // Pointers the caller may keep for the life of the region.
    const std::uint8_t* GetReadPointer(std::uint32_t address, std::size_t size) const;
    std::uint8_t* GetWritePointer(std::uint32_t address, std::size_t size);
    // For immediate use only; not recorded as handed out.
    std::span<const std::uint8_t> SynchronousReadView(std::uint32_t address, std::size_t size) const;
    std::optional<std::uint32_t> GetGuestAddress(const void* pointer, std::size_t size) const;
    // The page table's direct path for native code that moves whole spans: the host address of `address`
    // when [address, address + size) lies in one page whose read (write) pointer is set; write pointers
    // are offered only while write tracing is off. A span written through one counts as one write by
    // NoteDirectSpanWrite (write generation advanced, the page stamped).
    const std::uint8_t* DirectReadSpan(std::uint32_t address, std::size_t size) const;
    std::uint8_t* DirectWriteSpan(std::uint32_t address, std::size_t size) const;
    void NoteDirectSpanWrite(std::uint32_t address);

    // Read verification (on while write tracing is on): direct reads repeated through the checked path.
    std::uint64_t FastReadMismatchCount() const { return mismatch_count_; }
    std::uint32_t LastFastReadMismatchAddress() const { return last_mismatch_address_; }
    std::uint64_t LastFastReadMismatchValue() const { return last_mismatch_direct_value_; }
    std::uint64_t LastCheckedReadMismatchValue() const { return last_mismatch_checked_value_; }

    // Write generations.
    std::uint64_t WriteGeneration() const { return page_generation_ - generation_offset_; }
    std::optional<std::uint64_t> RangeWriteGeneration(std::uint32_t address, std::size_t size) const;
    // What IsMapped, then SynchronousReadView (when `read`) and RangeWriteGeneration (when `generation`)
    // answer for one range, asked in that order. One region look-up serves all three while no deferred
    // write is pending; a pending one may be produced by the read and change the memory, so then each is
    // asked in full.
    struct RangeProbe {
        bool mapped = false;
        std::span<const std::uint8_t> bytes;      // empty when not read
        std::optional<std::uint64_t> generation;  // empty when not asked
    };
    RangeProbe ProbeRange(std::uint32_t address, std::size_t size, bool read, bool generation) const;
    bool HasEscapedWritePointer(std::uint32_t address, std::size_t size) const;

    // Range watches (diagnostics).
    void SetRangeWatch(std::span<const std::pair<std::uint32_t, std::uint32_t>> ranges);
    void ClearRangeWatch();
    bool WatchActive() const { return watch_active_; }
    std::size_t WatchRangeCount() const { return watch_ranges_.size(); }

    // Write observer.
    void SetWriteObserver(WriteObserver observer);
    bool ObserveWrites(std::uint32_t address, std::size_t size);
    void NotifyObservedWrite(std::uint32_t address, std::size_t size);

    // Deferred writes: ranges whose bytes a producer supplies only when somebody reads them.
    bool DeferWrites(std::span<const std::pair<std::uint32_t, std::uint64_t>> ranges, DeferredProducer producer);
    bool ResolveDeferredRead(std::uint32_t address, std::size_t size) const;
    void DiscardDeferredWrites(std::uint32_t address, std::size_t size) const;
    void ReleaseDeferredPageTraps() const;
    bool MaterializeDeferredWrites() const;

    // Write tracing: an FNV-1a-64 hash over every write's address, length and bytes.
    void EnableWriteTraceFingerprint(bool enabled);
    void RecordTracedWrite(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::uint64_t WriteTraceFingerprint();
    void FlushTracedPointerWrites();

    // Set by code writing guest memory on the host's behalf, and restored afterwards.
    bool observation_suppressed = false;

    // Watch counters and the first watched accesses, printed by the end-of-run diagnostics.
    mutable std::uint64_t typed_reads = 0;
    mutable std::uint64_t typed_writes = 0;
    mutable std::uint64_t byte_reads = 0;
    mutable std::uint64_t pointer_reads = 0;
    mutable std::uint64_t byte_writes = 0;
    mutable std::uint64_t suppressed_byte_writes = 0;
    mutable std::uint64_t host_byte_writes = 0;
    mutable std::uint64_t fills = 0;
    mutable std::uint64_t pointer_writes = 0;
    mutable std::uint32_t first_read = 0;
    mutable std::uint8_t first_size = 0;
    mutable bool first_read_recorded = false;
    mutable std::uint32_t first_write = 0;
    mutable std::uint8_t first_write_size = 0;
    mutable bool first_write_recorded = false;

private:
    // A power-of-two size, so that an address's entry is its page number shifted into place: one
    // instruction fewer on every direct access than a scaled multiple of three.
    struct alignas(32) PageEntry {
        std::uint8_t* read = nullptr;   // host address of the page's first byte, or null: reads go checked
        std::uint8_t* write = nullptr;  // the same, or null: writes go checked
        std::uint64_t generation = 0;   // page generation at the last write; 0 = unknown
    };
    static constexpr std::uint16_t kNoOwner = 0;
    static constexpr std::uint16_t kManyOwners = 0xFFFF;

    // Absent groups point at one shared group whose entries stay null, so the direct path needs no
    // presence check. It is never written: FindPage reports such pages as absent.
    static PageEntry absent_group_[kPagesPerGroup];

    PageEntry* FindPage(std::uint32_t page) const {
        PageEntry* group = group_table_[page >> (kGroupBits - kPageBits)];
        return group != absent_group_ ? &group[page & (kPagesPerGroup - 1)] : nullptr;
    }
    PageEntry& DirectEntry(std::uint32_t address) const {
        return group_table_[address >> kGroupBits][(address >> kPageBits) & (kPagesPerGroup - 1)];
    }
    std::uint64_t PageGeneration() const { return page_generation_; }

    static void AddMergedRange(std::vector<GuestRange>& ranges, std::uint32_t start, std::uint64_t length);
    Region* FindRegionMutable(std::uint32_t address, std::uint64_t size) const;
    // RangeWriteGeneration of a non-empty range known to lie in one region, 0 for none (a page stamp is never 0).
    // A plain number: an optional handed back is built on the stack with a byte store and read back whole, and
    // that load waits for the store to leave; every range probe of a capture asks for one.
    std::uint64_t MappedRangeWriteGeneration(std::uint32_t address, std::size_t size) const;
    void RebuildPageTable();
    // The same for a change that leaves the regions as they are, so the pages keep their stamps.
    void RebuildPageTableKeepingStamps();
    // The parts of a memory's state that copies, moves and observer hand-overs carry across.
    void CopyTraceStateFrom(const NativeA32Memory& other);
    void CopyWatchCountersFrom(const NativeA32Memory& other);
    void NoteGenerationsWrapped();
    template <typename T>
    [[gnu::always_inline]] void CommitDirectWrite(PageEntry& entry, std::uint8_t* destination, T value);
    // `count` direct writes to one page counted at once: the page generation and the page's stamp end where
    // `count` calls of CommitDirectWrite would leave them.
    void CommitDirectWrites(PageEntry& entry, std::uint64_t count);
    void VerifyFastRead(std::uint32_t address, std::uint8_t size, std::uint64_t direct_value) const;
    void AdvanceGeneration(std::uint32_t address, std::uint64_t size);
    void StampPage(PageEntry& entry);
    bool OverlapsWatch(std::uint32_t address, std::uint64_t size) const;
    void NotifyObserver(std::uint32_t address, std::uint64_t size) const;
    void SplitDeferredWrites(std::uint32_t address, std::uint64_t size) const;
    bool WriteRange(std::uint32_t address, std::span<const std::uint8_t> data, bool host_write);

    mutable std::vector<Region> regions_;    // sorted by base_address; deferred bytes land here from const reads
    std::vector<std::uint16_t> page_owner_;  // per page: 0 none, k = region k-1 only, 0xFFFF several
    std::array<std::unique_ptr<PageEntry[]>, kGroupCount> page_groups_;  // owned groups, or null
    std::array<PageEntry*, kGroupCount> group_table_;  // the same, or absent_group_; inline for the direct path

    mutable std::uint64_t mismatch_count_ = 0;
    mutable std::uint32_t last_mismatch_address_ = 0;
    mutable std::uint64_t last_mismatch_direct_value_ = 0;
    mutable std::uint64_t last_mismatch_checked_value_ = 0;

    // Only the page generation is counted; the write generation is derived from it, so a direct write
    // updates one counter. write generation = page_generation_ - generation_offset_ (modulo 2^64).
    std::uint64_t page_generation_ = 1;
    std::uint64_t generation_offset_ = 0;
    bool generations_valid_ = true;
    std::vector<GuestRange> escaped_write_ranges_;
    mutable std::vector<GuestRange> read_pointer_ranges_;

    std::vector<std::pair<std::uint32_t, std::uint32_t>> watch_ranges_;
    std::vector<std::uint32_t> watched_pages_;
    bool watch_active_ = false;

    WriteObserver write_observer_;
    std::vector<GuestRange> observed_ranges_;  // disjoint and never touching
    std::vector<std::uint32_t> observed_pages_;

    mutable std::vector<DeferredWrite> deferred_writes_;
    mutable std::vector<std::uint32_t> trapped_pages_;

    // While tracing, no page has a write pointer, so every write takes the checked path, which records it.
    bool trace_enabled_ = false;
    std::uint64_t trace_hash_ = kFnvOffsetBasis;
    std::vector<GuestRange> traced_pointer_writes_;
};

template <typename T>
inline bool NativeA32Memory::ReadFast(std::uint32_t address, T* value, std::uint32_t* fault) const {
    static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                  std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>);
    if (value == nullptr) {
        if (fault != nullptr) {
            *fault = address;
        }
        return false;
    }
    const std::uint32_t offset = address & (kPageSize - 1);
    if (offset <= kPageSize - sizeof(T)) {
        const std::uint8_t* page = DirectEntry(address).read;
        if (page != nullptr) {
            T direct;
            std::memcpy(&direct, page + offset, sizeof(T));
            if (trace_enabled_) [[unlikely]] {
                VerifyFastRead(address, sizeof(T), direct);
            }
            *value = direct;
            return true;
        }
    }
    std::uint64_t wide = 0;
    if (!ReadSized(address, sizeof(T), &wide, fault)) {
        return false;
    }
    *value = static_cast<T>(wide);
    return true;
}

template <typename T>
inline bool NativeA32Memory::WriteFast(std::uint32_t address, T value, std::uint32_t* fault) {
    static_assert(std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                  std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>);
    const std::uint32_t offset = address & (kPageSize - 1);
    if (offset <= kPageSize - sizeof(T)) {
        PageEntry& entry = DirectEntry(address);
        if (entry.write != nullptr) {  // only owned groups have pointers, so entry is not the shared one
            CommitDirectWrite(entry, entry.write + offset, value);
            return true;
        }
    }
    return WriteSized(address, sizeof(T), value, fault);
}

template <typename T>
inline void NativeA32Memory::CommitDirectWrite(PageEntry& entry, std::uint8_t* destination, T value) {
    // The generation is loaded before the byte store, which may alias it. The step's carry is the wrap to
    // 0, which the stores after it leave for the branch to test.
    std::uint64_t next = 0;
    const bool wrapped = __builtin_add_overflow(page_generation_, std::uint64_t{1}, &next);
    std::memcpy(destination, &value, sizeof(T));
    page_generation_ = next;
    entry.generation = next;
    if (wrapped) [[unlikely]] {
        NoteGenerationsWrapped();
    }
}

inline void NativeA32Memory::CommitDirectWrites(PageEntry& entry, std::uint64_t count) {
    const std::uint64_t previous = page_generation_;
    page_generation_ = previous + count;
    entry.generation = page_generation_;
    if (page_generation_ < previous) [[unlikely]] {  // the count passed through 0
        generations_valid_ = false;
    }
}

// The page an interpreter last read and the page it last wrote, with their direct pointers, so that a run
// of accesses to one page skips the page table's dependent lookups. Its accesses are exactly ReadFast's
// and WriteFast's, except that the writes to the kept page are counted in the cursor and added to the
// generations when it leaves the page, forgets it or goes: one dependent update of the counters in memory
// per write was most of a write's cost, and nothing reads them while the cursor holds. It holds only while
// nothing else reaches the memory: any other call (a checked access among them, whose observers and
// deferred producers run host code) may change the page table or read the generations, so the cursor
// forgets both pages before every checked access it makes, and its owner calls Forget before it hands
// control to anything else. While write tracing is on it never keeps a page.
class NativeA32Memory::PageCursor {
public:
    explicit PageCursor(NativeA32Memory& memory) : memory_(memory) {}
    PageCursor(const PageCursor&) = delete;
    PageCursor& operator=(const PageCursor&) = delete;
    ~PageCursor() { Publish(); }

    void Forget() {
        Publish();
        read_base_ = kNoPage;
        write_base_ = kNoPage;
    }

    template <typename T>
    [[gnu::always_inline]] bool Read(std::uint32_t address, T* value) {
        const std::uint64_t offset = std::uint64_t{address} - read_base_;
        if (offset <= kPageSize - sizeof(T)) [[likely]] {
            std::memcpy(value, read_ + offset, sizeof(T));
            return true;
        }
        // Through a value of its own, so that the caller's never has to live in memory.
        T other{};
        const bool read = ReadOtherPage(address, &other);
        *value = other;
        return read;
    }

    template <typename T>
    [[gnu::always_inline]] bool Write(std::uint32_t address, T value) {
        const std::uint64_t offset = std::uint64_t{address} - write_base_;
        if (offset <= kPageSize - sizeof(T)) [[likely]] {
            std::memcpy(write_ + offset, &value, sizeof(T));
            ++unpublished_;
            return true;
        }
        return WriteOtherPage(address, value);
    }

private:
    // Above every guest address by more than a page, so that no access matches a forgotten page.
    static constexpr std::uint64_t kNoPage = std::uint64_t{1} << 40;

    void Publish() {
        if (unpublished_ != 0) {
            memory_.CommitDirectWrites(*write_entry_, unpublished_);
            unpublished_ = 0;
        }
    }

    // Out of line: on the executor's hot path only the page compare is wanted.
    template <typename T>
    [[gnu::noinline]] bool ReadOtherPage(std::uint32_t address, T* value) {
        const std::uint32_t offset = address & (kPageSize - 1);
        if (offset <= kPageSize - sizeof(T) && !memory_.trace_enabled_) {
            if (const std::uint8_t* page = memory_.DirectEntry(address).read; page != nullptr) {
                read_base_ = address - offset;
                read_ = page;
                std::memcpy(value, page + offset, sizeof(T));
                return true;
            }
        }
        Forget();
        return memory_.ReadFast(address, value);
    }

    template <typename T>
    [[gnu::noinline]] bool WriteOtherPage(std::uint32_t address, T value) {
        Publish();
        const std::uint32_t offset = address & (kPageSize - 1);
        if (offset <= kPageSize - sizeof(T)) {
            PageEntry& entry = memory_.DirectEntry(address);
            if (entry.write != nullptr) {
                write_base_ = address - offset;
                write_ = entry.write;
                write_entry_ = &entry;
                std::memcpy(entry.write + offset, &value, sizeof(T));
                ++unpublished_;
                return true;
            }
        }
        Forget();
        return memory_.WriteFast(address, value);
    }

    NativeA32Memory& memory_;
    std::uint64_t read_base_ = kNoPage;
    const std::uint8_t* read_ = nullptr;
    std::uint64_t write_base_ = kNoPage;
    std::uint8_t* write_ = nullptr;  // write_entry_->write, kept so that a write loads nothing through the entry
    PageEntry* write_entry_ = nullptr;
    std::uint64_t unpublished_ = 0;  // writes to the kept page not yet in the generations
};

inline const std::uint8_t* NativeA32Memory::DirectReadSpan(std::uint32_t address, std::size_t size) const {
    const std::uint32_t offset = address & (kPageSize - 1);
    if (size > kPageSize - offset) {
        return nullptr;
    }
    const std::uint8_t* page = DirectEntry(address).read;
    return page != nullptr ? page + offset : nullptr;
}

inline std::uint8_t* NativeA32Memory::DirectWriteSpan(std::uint32_t address, std::size_t size) const {
    const std::uint32_t offset = address & (kPageSize - 1);
    if (size > kPageSize - offset) {
        return nullptr;
    }
    std::uint8_t* page = DirectEntry(address).write;
    return page != nullptr ? page + offset : nullptr;
}

inline void NativeA32Memory::NoteDirectSpanWrite(std::uint32_t address) {
    PageEntry* entry = FindPage(address >> kPageBits);
    ++page_generation_;
    if (entry != nullptr) {
        StampPage(*entry);
    } else if (page_generation_ == 0) {
        generations_valid_ = false;
    }
}

inline void NativeA32Memory::StampPage(PageEntry& entry) {
    entry.generation = PageGeneration();
    if (entry.generation == 0) [[unlikely]] {
        generations_valid_ = false;
    }
}

}  // namespace WexorNativeGame
