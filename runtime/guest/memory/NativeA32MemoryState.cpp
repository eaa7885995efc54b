// Whole-memory operations: the state document, the content and state fingerprints, copies and moves, and
// carrying the observation set-up across a replacement of the contents.
//
// The write generation is derived: WriteGeneration() = page_generation_ - generation_offset_. Replacing
// the contents keeps page_generation_ moving forward (every page is stamped P + 1) while the offset is
// chosen so that WriteGeneration() reports the source's value.

#include "runtime/guest/memory/NativeA32Memory.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/LargePageAdvice.h"
#include "runtime/guest/common/DocumentReader.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {
namespace {

// Copies, moves, hashes, saves and restores a whole guest memory. Operations that read all the
// bytes first materialize deferred writes and throw if that fails, while a move carries the
// deferred entries along. Restoring builds a second memory from the checked document, lets the
// caller accept it, and then moves it into place, so it ends in the same move assignment as any
// other replacement. The page table holds host pointers into the regions' buffers, so it must be
// rebuilt or moved along whenever the regions are replaced.
constexpr char kMemoryStateFormat[] = "wexor_native_a32_memory_state_v1";
constexpr std::uint64_t kAddressSpaceEnd = 1ull << 32;

// One FNV-1a step: XOR first, then multiply. RecordTracedWrite mixes its bytes the same way.
void MixByte(std::uint64_t& hash, std::uint8_t byte) {
    hash ^= byte;
    hash *= NativeA32Memory::kFnvPrime;
}

template <typename T>
void MixLittleEndian(std::uint64_t& hash, T value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        // Shifting takes the low byte first on any host, so 0x1234 with two bytes mixes 0x34 and
        // then 0x12, and fingerprints agree between machines of different byte order.
        MixByte(hash, static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

// Bytes are mixed in the order of the region list, so the same regions listed in another order
// give another fingerprint.
void MixRegions(std::uint64_t& hash, const std::vector<NativeA32Memory::Region>& regions) {
    for (const NativeA32Memory::Region& region : regions) {
        for (char c : region.name) {
            MixByte(hash, static_cast<std::uint8_t>(c));
        }
        MixLittleEndian(hash, region.base_address, 4);
        MixByte(hash, region.writable ? 1 : 0);
        MixByte(hash, region.executable ? 1 : 0);
        for (std::uint8_t byte : region.bytes) {
            MixByte(hash, byte);
        }
    }
}

// A copy of the regions whose bytes move in block copies.
std::vector<NativeA32Memory::Region> CopyRegions(const std::vector<NativeA32Memory::Region>& source) {
    std::vector<NativeA32Memory::Region> regions;
    regions.reserve(source.size());
    for (const NativeA32Memory::Region& region : source) {
        // Fields are copied one by one, so a field added to Region must be added here as well or
        // copies will lack it.
        NativeA32Memory::Region& copy = regions.emplace_back();
        copy.name = region.name;
        copy.base_address = region.base_address;
        copy.bytes = ZeroedBytesCopyOf(region.bytes);
        copy.writable = region.writable;
        copy.executable = region.executable;
    }
    return regions;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Copies and moves

NativeA32Memory::NativeA32Memory(const NativeA32Memory& other) : NativeA32Memory() {
    // This fills in the source's bytes although the source is const. A copy has no deferred
    // entries of its own, so bytes still pending there would be missing here.
    if (!other.MaterializeDeferredWrites()) {
        throw std::runtime_error("cannot copy deferred guest memory");
    }
    regions_ = CopyRegions(other.regions_);
    // The copy starts its own count at the value the source reports. With an offset of 0, its
    // page_generation_ and WriteGeneration() are the same number.
    page_generation_ = other.WriteGeneration();
    generation_offset_ = 0;
    generations_valid_ = true;
    CopyTraceStateFrom(other);
    RebuildPageTable();
}

// Replaces the contents but keeps this memory's own observer, observed ranges and watches; the
// final rebuild applies them to the new regions.
NativeA32Memory& NativeA32Memory::operator=(const NativeA32Memory& other) {
    if (this == &other) {
        return *this;
    }
    // Everything that can fail on the source's side, this step and the region copy, comes before
    // the first change, so an exception there leaves this memory as it was.
    if (!other.MaterializeDeferredWrites()) {
        throw std::runtime_error("cannot copy deferred guest memory");
    }
    std::vector<Region> regions = CopyRegions(other.regions_);  // copied before anything here changes
    const std::uint64_t previous = page_generation_;
    // These lists describe the old buffers. A deferred entry left here would later be produced
    // over the new contents, and an old escaped range would block generations for bytes that its
    // pointer no longer reaches.
    deferred_writes_.clear();
    trapped_pages_.clear();
    read_pointer_ranges_.clear();
    escaped_write_ranges_.clear();
    regions_ = std::move(regions);
    const std::uint64_t write_generation = other.WriteGeneration();
    page_generation_ = previous + 1;
    // With a previous count of 40 and a source reporting 7, page_generation_ becomes 41 and the
    // offset 34, so WriteGeneration() gives 41 - 34 = 7.
    generation_offset_ = page_generation_ - write_generation;
    // A count that wraps to 0 would start to repeat old stamps, and 0 itself means unknown, so
    // generations are switched off from here on.
    if (page_generation_ == 0) {
        generations_valid_ = false;
    }
    CopyTraceStateFrom(other);
    RebuildPageTable();
    return *this;
}

NativeA32Memory::NativeA32Memory(NativeA32Memory&& other) : NativeA32Memory() {
    *this = std::move(other);
}

// Takes the source's regions, page table and observation set-up without copying guest bytes.
// Unlike the copy assignment, it replaces this memory's observer and watches with those of the
// source.
NativeA32Memory& NativeA32Memory::operator=(NativeA32Memory&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    const std::uint64_t previous = page_generation_;
    const std::uint64_t next = previous + 1;
    // Generations stay usable only if they were valid on both sides and this memory's count has
    // not wrapped to 0.
    generations_valid_ = generations_valid_ && next != 0 ? other.generations_valid_ : false;

    // The regions' byte buffers do not move with the vector, so the page groups' host pointers stay valid.
    // The old contents go to other, which is then emptied, so other stays a usable memory without regions.
    std::swap(regions_, other.regions_);
    std::swap(page_owner_, other.page_owner_);
    std::swap(page_groups_, other.page_groups_);
    std::swap(group_table_, other.group_table_);

    // The counters were not swapped above, so this still reads the source's value.
    const std::uint64_t write_generation = other.WriteGeneration();
    page_generation_ = next;
    // Unsigned wrap-around makes this work for a source that is ahead as well: with next 91 and a
    // source at 500, the offset wraps below zero, and 91 minus it gives 500 again.
    generation_offset_ = next - write_generation;
    CopyTraceStateFrom(other);

    // CopyTraceStateFrom brings the hash but not the pointer writes still waiting to enter it.
    // They must follow the buffers, since a flush reads their bytes from the regions.
    traced_pointer_writes_ = std::move(other.traced_pointer_writes_);
    watch_ranges_ = std::move(other.watch_ranges_);
    watched_pages_ = std::move(other.watched_pages_);
    CopyWatchCountersFrom(other);
    observation_suppressed = other.observation_suppressed;
    write_observer_ = std::move(other.write_observer_);
    observed_ranges_ = std::move(other.observed_ranges_);
    observed_pages_ = std::move(other.observed_pages_);
    // Pointers handed out by the source still point into the buffers that now belong here, so the
    // record of them has to move along.
    escaped_write_ranges_ = std::move(other.escaped_write_ranges_);
    read_pointer_ranges_ = std::move(other.read_pointer_ranges_);
    // The page groups taken over above already lack direct pointers for the trapped pages. Both
    // lists must come with them, or those pages would never get their pointers back.
    deferred_writes_ = std::move(other.deferred_writes_);
    trapped_pages_ = std::move(other.trapped_pages_);

    // The stamps come from the source's count and cannot be compared with this memory's. Setting
    // them all to next makes every range look newer than anything read here before the move.
    for (auto& group : page_groups_) {
        if (group) {
            for (std::uint32_t i = 0; i < kPagesPerGroup; ++i) {
                group[i].generation = next;
            }
        }
    }

    // other: no regions, no pages, nothing observed.
    other.regions_.clear();
    // After the swaps, other holds this memory's former page table. Its entries point into the
    // buffers just freed, so the owners, the groups and the lookup table are all reset.
    std::fill(other.page_owner_.begin(), other.page_owner_.end(), kNoOwner);
    for (auto& group : other.page_groups_) {
        group.reset();
    }
    other.group_table_.fill(absent_group_);
    other.traced_pointer_writes_.clear();
    other.watch_ranges_.clear();
    other.watched_pages_.clear();
    // CopyWatchCountersFrom has already taken this flag over, so it can be cleared here together
    // with the ranges it stands for.
    other.watch_active_ = false;
    other.write_observer_ = nullptr;
    other.observed_ranges_.clear();
    other.observed_pages_.clear();
    other.escaped_write_ranges_.clear();
    other.read_pointer_ranges_.clear();
    other.deferred_writes_.clear();
    other.trapped_pages_.clear();
    other.generations_valid_ = false;
    return *this;
}

// Copies the hash, the switch and the mismatch record. Pointer writes not yet hashed are left out;
// the move assignment transfers them itself.
void NativeA32Memory::CopyTraceStateFrom(const NativeA32Memory& other) {
    trace_hash_ = other.trace_hash_;
    trace_enabled_ = other.trace_enabled_;
    mismatch_count_ = other.mismatch_count_;
    last_mismatch_address_ = other.last_mismatch_address_;
    last_mismatch_direct_value_ = other.last_mismatch_direct_value_;
    last_mismatch_checked_value_ = other.last_mismatch_checked_value_;
}

// Besides the counters, this copies watch_active_, so the caller must also bring over the watch
// ranges that the flag refers to.
void NativeA32Memory::CopyWatchCountersFrom(const NativeA32Memory& other) {
    typed_reads = other.typed_reads;
    typed_writes = other.typed_writes;
    byte_reads = other.byte_reads;
    pointer_reads = other.pointer_reads;
    byte_writes = other.byte_writes;
    suppressed_byte_writes = other.suppressed_byte_writes;
    host_byte_writes = other.host_byte_writes;
    fills = other.fills;
    pointer_writes = other.pointer_writes;
    first_read = other.first_read;
    first_size = other.first_size;
    first_read_recorded = other.first_read_recorded;
    first_write = other.first_write;
    first_write_size = other.first_write_size;
    first_write_recorded = other.first_write_recorded;
    watch_active_ = other.watch_active_;
}

// Gives this memory the observer, watches and counters of another one while keeping its own
// regions. The regions must already be in place, because the rebuild at the end makes the page
// table from them.
void NativeA32Memory::PreserveAccessObserversFrom(const NativeA32Memory& other) {
    write_observer_ = other.write_observer_;
    if (&other != this) {
        observed_ranges_ = other.observed_ranges_;
        observed_pages_ = other.observed_pages_;
        watch_ranges_ = other.watch_ranges_;
        watched_pages_ = other.watched_pages_;
    }
    CopyWatchCountersFrom(other);
    RebuildPageTable();
}

// ---------------------------------------------------------------------------------------------------------
// Fingerprints

std::uint64_t NativeA32Memory::ContentFingerprint() const {
    if (!MaterializeDeferredWrites()) {
        throw std::runtime_error("cannot fingerprint deferred guest memory");
    }
    std::uint64_t hash = kFnvOffsetBasis;
    MixRegions(hash, regions_);
    return hash;
}

std::uint64_t NativeA32Memory::StateFingerprint() const {
    if (!MaterializeDeferredWrites()) {
        throw std::runtime_error("cannot fingerprint deferred guest memory");
    }
    std::uint64_t hash = kFnvOffsetBasis;
    // Mixing the generation in first makes this differ from ContentFingerprint: equal bytes with
    // different write generations give different results.
    MixLittleEndian(hash, WriteGeneration(), 8);
    MixRegions(hash, regions_);
    return hash;
}

// ---------------------------------------------------------------------------------------------------------
// State document

nlohmann::json NativeA32Memory::CaptureState() const {
    if (!MaterializeDeferredWrites()) {
        throw std::runtime_error("cannot capture deferred guest memory");
    }
    nlohmann::json regions = nlohmann::json::array();
    for (const Region& region : regions_) {
        nlohmann::json entry = nlohmann::json::object();
        entry["name"] = region.name;
        entry["base_address"] = region.base_address;
        entry["writable"] = region.writable;
        entry["executable"] = region.executable;
        entry["bytes"] = nlohmann::json::binary(wexor::platform::AdvisedCopyOf(region.bytes));
        regions.push_back(std::move(entry));
    }
    nlohmann::json document = nlohmann::json::object();
    document["format"] = kMemoryStateFormat;
    // The reported value is saved and not the raw page count, which depends on how often this
    // particular memory had its contents replaced.
    document["write_generation"] = WriteGeneration();
    document["regions"] = std::move(regions);
    return document;
}

// Returns false on any failure, with a message in error, except when accept refuses: then no
// message is set here. The document must outlive the call, since the region bytes are read from it
// until the last step.
bool NativeA32Memory::RestoreState(const nlohmann::json& document, std::string* error,
                                   const std::function<bool(const NativeA32Memory&)>& accept) {
    try {
        // The object test has to come first, because value() throws when the document is not an
        // object.
        if (!document.is_object() || document.value("format", std::string()) != kMemoryStateFormat ||
            !document.contains("regions") || !document["regions"].is_array()) {
            Fail(error, "native A32 memory state format is invalid");
            return false;
        }
        const nlohmann::json& region_documents = document["regions"];
        // The page table names a page's region by a 16-bit number, with some values reserved for
        // pages without a single owner, so the number of regions is limited.
        if (region_documents.size() > kMaxRegions) {
            Fail(error, "guest memory has too many regions for its page table");
            return false;
        }

        // The regions are checked as MapRegion checks them, then mapped with one page-table build, so a
        // document with many regions costs no more than one with few.
        auto fresh = std::make_unique<NativeA32Memory>();
        // Each region with its bytes in the document, and the region of this memory whose storage it takes
        // over, if any.
        struct Restored {
            Region region;
            std::span<const std::uint8_t> contents;
            Region* storage_of = nullptr;
        };
        std::vector<Restored> restored;
        restored.reserve(region_documents.size());
        for (const nlohmann::json& entry : region_documents) {
            if (!entry.is_object() || !entry.contains("bytes") || !entry["bytes"].is_binary()) {
                Fail(error, "native A32 memory region state is invalid");
                return false;
            }
            Region region;
            // A missing key or a wrong type throws here and in the readers below; the handler at
            // the end turns that into an error message.
            region.name = entry.at("name").get<std::string>();
            const std::uint64_t base = state_json::UnsignedValue(entry.at("base_address"), "base_address");
            region.writable = state_json::ReadBool(entry, "writable");
            region.executable = state_json::ReadBool(entry, "executable");
            const auto& bytes = entry["bytes"].get_binary();
            if (region.name.empty()) {
                Fail(error, "guest memory region has no name");
                return false;
            }
            // Testing base first keeps the sum from overflowing 64 bits. A region may end exactly
            // at the top: base 0xFFFFF000 with 0x1000 bytes is accepted, with 0x1001 bytes it is
            // not.
            if (bytes.empty() || base >= kAddressSpaceEnd || base + bytes.size() > kAddressSpaceEnd) {
                Fail(error, "guest memory region has an invalid address range");
                return false;
            }
            region.base_address = static_cast<std::uint32_t>(base);
            // The region's own bytes stay empty for now and contents only points into the
            // document, so checking a bad document costs no copies.
            restored.push_back(Restored{std::move(region), {bytes.data(), bytes.size()}});
        }
        // Once sorted by base address, a region can only overlap if two neighbours do, so one pass
        // is enough.
        std::sort(restored.begin(), restored.end(),
                  [](const Restored& a, const Restored& b) { return a.region.base_address < b.region.base_address; });
        for (std::size_t k = 1; k < restored.size(); ++k) {
            // The sum is in 64 bits because a region may end at 2^32. After a region at 0x1000 of
            // 0x1000 bytes, the next may start at 0x2000 but not at 0x1FFF.
            if (restored[k].region.base_address <
                std::uint64_t{restored[k - 1].region.base_address} + restored[k - 1].contents.size()) {
                Fail(error, "guest memory regions overlap");
                return false;
            }
        }

        const std::uint64_t write_generation = state_json::ReadU64(document, "write_generation");
        // Generation 0 stands for an unknown one, so a document cannot claim it.
        if (write_generation == 0) {
            Fail(error, "native A32 memory write generation is invalid");
            return false;
        }

        // A region at the place and of the size of one of this memory's takes over that one's storage,
        // whose pages the process already has: fresh storage would fault every page in again, which
        // costs more than the copy. Fresh storage is made first and the taken storage written last, so
        // this memory keeps its contents until nothing can fail, and a failure gives its storage back.
        for (Restored& each : restored) {
            // Sizes are compared with contents, as each region's own bytes are still empty. Both
            // place and size must match, because the final copy writes the taken buffer in full
            // and does not resize it.
            const auto same = std::find_if(regions_.begin(), regions_.end(), [&each](const Region& old) {
                return old.base_address == each.region.base_address && old.bytes.size() == each.contents.size();
            });
            if (same != regions_.end()) {
                each.storage_of = &*same;
            } else {
                each.region.bytes = ZeroedBytesCopyOf(each.contents);
            }
        }
        // Reserving first means that no push_back below has to allocate while storage is already
        // taken out of this memory.
        fresh->regions_.reserve(restored.size());
        for (Restored& each : restored) {
            if (each.storage_of != nullptr) {
                each.region.bytes = std::move(each.storage_of->bytes);
            }
            // Regions are added in the order of restored, so index k means the same region in both
            // lists. give_back and the final copy rely on this.
            fresh->regions_.push_back(std::move(each.region));
        }
        fresh->page_generation_ = write_generation;
        fresh->generation_offset_ = 0;
        const auto give_back = [&restored, &fresh] {
            for (std::size_t k = 0; k < restored.size(); ++k) {
                if (restored[k].storage_of != nullptr) {
                    restored[k].storage_of->bytes = std::move(fresh->regions_[k].bytes);
                }
            }
        };
        try {
            // Switching the trace on or off also resets the hash, so after a restore the
            // fingerprint starts over with the setting unchanged.
            fresh->EnableWriteTraceFingerprint(trace_enabled_);
            fresh->PreserveAccessObserversFrom(*this);  // also builds the page table
            // Storage taken over still holds this memory's old bytes at this point. accept can
            // judge names, places, flags and the generation, but not the restored contents of
            // those regions.
            if (accept && !accept(*fresh)) {
                give_back();
                return false;
            }
        } catch (...) {
            // The storage has to go back before the exception leaves, as the outer handler only
            // reports it and this memory would be left with emptied regions.
            give_back();
            throw;
        }
        // From here on nothing can fail: the sizes were matched above, and the move assignment
        // that follows is noexcept. That is why the old bytes are overwritten only now.
        for (std::size_t k = 0; k < restored.size(); ++k) {
            if (restored[k].storage_of != nullptr) {
                std::memcpy(fresh->regions_[k].bytes.data(), restored[k].contents.data(), restored[k].contents.size());
            }
        }
        *this = std::move(*fresh);
        return true;
    } catch (const std::exception& exception) {
        Fail(error, std::string("native A32 memory state decode failed: ") + exception.what());
    } catch (...) {
        Fail(error, "native A32 memory state decode failed: unknown error");
    }
    // Reached only after an exception; the checks above return on their own.
    return false;
}

}  // namespace WexorNativeGame
