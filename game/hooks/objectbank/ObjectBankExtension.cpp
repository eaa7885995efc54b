/*
 * Extends the game's nineteen-entry object bank with twenty more entries kept in a guest memory
 * region of their own, and answers the game's lookups, loads and queries for both. Execute is the
 * entry: it filters the PC, resumes a pending job through Step, or dispatches to the handler of
 * that site, which sets the guest registers and ends in Complete. Slots 0 to 18 are native and 19
 * to 38 are extra. Extra entries above a mark age from room to room and are freed by sweeps.
 * Counts, ages and flags live in guest memory, while the pending job lives in this object.
 */
#include "game/hooks/objectbank/ObjectBankExtension.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "runtime/guest/cpu/A32CompareFlags.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kPlayStatePointer = 0x5043E0;
constexpr std::uint32_t kNativeCountOffset = 0x3A58;
// The entries start four bytes after the count, as they do in the extension region, so one load
// routine can work on either bank given its base address.
constexpr std::uint32_t kNativeEntriesOffset = 0x3A5C;
constexpr std::uint32_t kEntrySize = 128;
constexpr std::uint32_t kAgesOffset = 0xA04;
constexpr std::uint32_t kMagicOffset = 0xFF0;
constexpr std::uint32_t kVersionOffset = 0xFF4;

// Must stay in ascending order, because Execute looks sites up by binary search.
constexpr std::array<std::uint32_t, 20> kLookupSites = {
    0x164BC8, 0x167DA4, 0x167E38, 0x168B20, 0x18D7AC, 0x1B3130, 0x1B3208, 0x1BBC9C, 0x1F85B0, 0x215A60,
    0x2293AC, 0x22AB70, 0x22DEC4, 0x339DFC, 0x33A950, 0x34FE68, 0x352F28, 0x353CE4, 0x36A96C, 0x372F7C};

// Packs the text with its first character in the lowest byte, so a little-endian store spells it
// in memory order: "WXOB" becomes 0x424F5857.
std::uint32_t Magic(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// A mapping at the right address is not enough: it must be writable, not executable, and carry the
// expected tag and version 1. A failed read counts as no region.
bool HasTaggedRegion(NativeA32Memory& memory, std::uint32_t base, std::uint32_t magic) {
    if (!memory.IsWritable(base, ObjectBankExtension::kRegionSize) ||
        memory.IsExecutable(base, ObjectBankExtension::kRegionSize)) {
        return false;
    }
    std::uint32_t stored = 0;
    std::uint32_t version = 0;
    return memory.Read32(base + kMagicOffset, &stored) && memory.Read32(base + kVersionOffset, &version) &&
           stored == magic && version == 1;
}

// Can be called repeatedly, since a region that already carries the tag is kept with its contents.
// Otherwise the result and the error text come from MapRegion.
bool EnsureTaggedRegion(NativeA32Memory& memory, const char* name, std::uint32_t base, std::uint32_t magic,
                        std::string* error) {
    if (HasTaggedRegion(memory, base, magic)) {
        return true;
    }
    // Created with its tag in place, so that the region is whole from the first guest access on.
    std::vector<std::uint8_t> image(ObjectBankExtension::kRegionSize, 0);
    for (std::uint32_t i = 0; i < 4; ++i) {
        image[kMagicOffset + i] = static_cast<std::uint8_t>(magic >> (8 * i));
    }
    image[kVersionOffset] = 1;
    NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base_address = base;
    config.size = ObjectBankExtension::kRegionSize;
    config.writable = true;
    config.executable = false;
    config.initial_image = image;
    return memory.MapRegion(config, error);
}

std::int32_t EntryId(const ObjectBankExtension& bank, std::uint32_t entry) {
    return static_cast<std::int16_t>(bank.Read16(entry));
}

}  // namespace

// The accessors turn a failed guest access into an exception, so a job stops there instead of
// going on with a zero it never read.
std::uint8_t ObjectBankExtension::Read8(std::uint32_t address) const {
    std::uint8_t value = 0;
    if (!memory_->Read8(address, &value)) {
        throw std::runtime_error("object bank byte read failed");
    }
    return value;
}

std::uint16_t ObjectBankExtension::Read16(std::uint32_t address) const {
    std::uint16_t value = 0;
    if (!memory_->Read16(address, &value)) {
        throw std::runtime_error("object bank halfword read failed");
    }
    return value;
}

std::uint32_t ObjectBankExtension::Read32(std::uint32_t address) const {
    std::uint32_t value = 0;
    if (!memory_->Read32(address, &value)) {
        throw std::runtime_error("object bank word read failed");
    }
    return value;
}

void ObjectBankExtension::Write8(std::uint32_t address, std::uint8_t value) {
    if (!memory_->Write8(address, value)) {
        throw std::runtime_error("object bank byte write failed");
    }
}

void ObjectBankExtension::Write16(std::uint32_t address, std::uint16_t value) {
    if (!memory_->Write16(address, value)) {
        throw std::runtime_error("object bank halfword write failed");
    }
}

void ObjectBankExtension::Write32(std::uint32_t address, std::uint32_t value) {
    if (!memory_->Write32(address, value)) {
        throw std::runtime_error("object bank word write failed");
    }
}

// Adds in 64 bits and refuses results outside the guest's address space: 0xFFFFFFF0 + 0x20 throws
// instead of giving 0x10. The separate test of b catches an offset so large that the 64-bit sum
// itself would wrap.
std::uint32_t ObjectBankExtension::Add(std::uint32_t a, std::uint64_t b) {
    const std::uint64_t sum = static_cast<std::uint64_t>(a) + b;
    if (b > 0xFFFFFFFFull || sum > 0xFFFFFFFFull) {
        throw std::runtime_error("object bank guest address overflow");
    }
    return static_cast<std::uint32_t>(sum);
}

// Entry 19 starts at offset 4 + 128 * 19 = 0x984 and ends at 0xA04, where the ages begin. An index
// past the capacity would reach into them, hence the throw.
std::uint32_t ObjectBankExtension::Extra(std::uint32_t k) {
    if (k >= kExtraCapacity) {
        throw std::runtime_error("object bank extra index out of range");
    }
    return kRegionBase + 4 + kEntrySize * k;
}

void ObjectBankExtension::Compare(GuestState& guest, std::uint32_t a, std::uint32_t b) {
    wexor::recomp::a32::SetCompareFlags(guest, a, b);
}

bool ObjectBankExtension::HasRegion() const {
    return HasTaggedRegion(*memory_, kRegionBase, Magic("WXOB"));
}

bool ObjectBankExtension::EnsureRegion(std::string* error) {
    return EnsureTaggedRegion(*memory_, "object_bank_extension", kRegionBase, Magic("WXOB"), error);
}

bool ObjectBankExtension::HasReleaseQueue() const {
    return HasTaggedRegion(*memory_, kReleaseQueueBase, Magic("WXDQ"));
}

bool ObjectBankExtension::EnsureReleaseQueue(std::string* error) {
    return EnsureTaggedRegion(*memory_, "object_bank_release_queue", kReleaseQueueBase, Magic("WXDQ"), error);
}

void ObjectBankExtension::EnsureRegionOrThrow() {
    std::string error;
    if (!EnsureRegion(&error)) {
        throw std::runtime_error(error);
    }
}

std::uint32_t ObjectBankExtension::Play() const {
    return Read32(kPlayStatePointer);
}

// Byte 0 is the number of entries in use and byte 1 the mark below which sweeps do not free. The
// mark may equal the count but not pass it, and loops from mark to count rely on that. The region
// must exist before this is called.
ObjectBankExtension::Counts ObjectBankExtension::Count() const {
    const Counts counts{Read8(kRegionBase), Read8(kRegionBase + 1)};
    if (counts.count > kExtraCapacity || counts.count < counts.mark) {
        throw std::runtime_error("object bank counts are invalid");
    }
    return counts;
}

// A missing queue counts as empty, so callers need not create it just to ask.
std::uint32_t ObjectBankExtension::QueuedReleases() const {
    if (!HasReleaseQueue()) {
        return 0;
    }
    const std::uint32_t queued = Read8(kReleaseQueueBase);
    if (queued >= 20) {
        throw std::runtime_error("object bank release queue count is invalid");
    }
    return queued;
}

bool ObjectBankExtension::Active() const {
    return enabled_ || Pending() || (HasRegion() && Count().count != 0);
}

// Decides whether a hook PC needs native handling at this moment. The hook table has to be sorted
// for the search.
bool ObjectBankExtension::ShouldObserve(std::uint32_t pc) const {
    if (!std::binary_search(kObjectBankHookPcs.begin(), kObjectBankHookPcs.end(), pc)) {
        return false;
    }
    // A pending job must see its return PC even if the extension has been disabled since. The
    // teardown and room replacement sites are observed regardless, because they also deal with
    // native entries that are still loading.
    if (Pending() || pc == 0x44E778 || pc == 0x3A75F0) {
        return true;
    }
    if (pc == 0x44E768 || pc == 0x452430) {
        return QueuedReleases() != 0;
    }
    // Disabling the extension does not drop entries already loaded; their lookups and sweeps go on
    // until the count is zero.
    return enabled_ || (HasRegion() && Count().count != 0);
}

// Forgets a pending job without restoring the guest's registers and zeroes the counters. The
// regions in guest memory and the enabled setting stay as they are.
void ObjectBankExtension::Reset() {
    operation_ = Operation::None;
    awaiting_ = Call::None;
    index_ = 0;
    buffer_ = 0;
    caller_ = GuestState{};
    stats_ = Counters{};
}

std::array<std::pair<const char*, std::uint64_t>, 12> ObjectBankExtension::SummaryCounters() const {
    return {{{"object_bank_lookups", stats_.lookups},
             {"object_bank_extra_hits", stats_.extraHits},
             {"object_bank_loads", stats_.loads},
             {"object_bank_load_failures", stats_.loadFailures},
             {"object_bank_frees", stats_.frees},
             {"object_bank_room_marks", stats_.roomMarks},
             {"object_bank_sweeps", stats_.sweeps},
             {"object_bank_native_calls", stats_.nativeCalls},
             {"object_bank_loading_cancels", stats_.loadingCancels},
             {"object_bank_deferred_queued", stats_.deferredQueued},
             {"object_bank_deferred_releases", stats_.deferredReleases},
             {"object_bank_pending", Pending() ? 1u : 0u}}};
}

// Returns a slot number, not an address: a match at k = 2 gives slot 21.
std::uint32_t ObjectBankExtension::FindExtra(std::uint32_t id) {
    if (!HasRegion()) {
        return kNoExtra;
    }
    const Counts counts = Count();
    for (std::uint32_t k = 0; k < counts.count; ++k) {
        // The absolute value makes an entry that is still loading match too, so the same id is not
        // requested twice.
        if (static_cast<std::uint32_t>(std::abs(EntryId(*this, Extra(k)))) == id) {
            // Age 0 takes the entry out of ageing until a later room mark sets it to 1 again.
            Write8(kRegionBase + kAgesOffset + k, 0);
            ++stats_.extraHits;
            return kNativeCapacity + k;
        }
    }
    return kNoExtra;
}

// Searches the native bank first, then the extension, and returns the entry's address, or 0 when
// neither has the id.
std::uint32_t ObjectBankExtension::FindSlot(std::uint32_t id) {
    const std::uint32_t play = Play();
    if (play == 0) {
        throw std::runtime_error("object bank has no PlayState");
    }
    // The result is dropped on purpose: the call throws if the end of the native table would pass
    // the address range, so the plain additions below cannot wrap.
    Add(play, kNativeEntriesOffset + kEntrySize * kNativeCapacity);
    const std::uint32_t count = Read8(play + kNativeCountOffset);
    if (count >= 20) {
        throw std::runtime_error("native object bank count exceeds nineteen");
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t entry = play + kNativeEntriesOffset + kEntrySize * i;
        if (static_cast<std::uint32_t>(std::abs(EntryId(*this, entry))) == id) {
            return entry;
        }
    }
    const std::uint32_t slot = FindExtra(id);
    return slot == kNoExtra ? 0 : Extra(slot - kNativeCapacity);
}

// Maps slot 18 to the last native entry, 19 to extra entry 0 and 38 to extra entry 19. Slot 39 and
// above, a negative slot seen as unsigned, or a missing play state give 0.
std::uint32_t ObjectBankExtension::SlotAddress(std::uint32_t slot) {
    if (slot < kNativeCapacity) {
        const std::uint64_t entry =
            static_cast<std::uint64_t>(Play()) + kNativeEntriesOffset + std::uint64_t{kEntrySize} * slot;
        return Play() == 0 || entry > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(entry);
    }
    if (slot < kNativeCapacity + kExtraCapacity) {
        return Extra(slot - kNativeCapacity);
    }
    return 0;
}

// Ends a handled block: the guest continues at resumePc, and the result carries the value passed,
// which the handlers here set to the hook PC. Both output pointers may be null.
bool ObjectBankExtension::Complete(Frame& frame, std::uint32_t resumePc, std::uint32_t value) {
    if (frame.result != nullptr) {
        *frame.result = ExecutionResult::Make(ExecutionResultKind::Branch, resumePc, value);
    }
    if (frame.executed != nullptr) {
        *frame.executed = 1;
    }
    frame.guest.r[15] = resumePc;
    return true;
}

bool ObjectBankExtension::Execute(std::uint32_t pc, GuestState& guest, ExecutionResult* result,
                                  std::uint32_t* executed) {
    if (!ShouldObserve(pc)) {
        return false;
    }
    Frame frame{guest, result, executed, pc};
    // Comes before the dispatch because a job's hook PC doubles as its return address. The same PC
    // starts a job when none is pending and continues it otherwise. Other hooks met inside a
    // called routine, such as the capacity check during a load, still go to their handlers.
    if (Pending() && pc == caller_.r[15]) {
        return Step(frame);
    }
    if (pc == 0x34F270 || std::binary_search(kLookupSites.begin(), kLookupSites.end(), pc)) {
        return SlotLookup(frame);
    }
    switch (pc) {
        case 0x33AB24:
            return GetOrLoad(frame);
        case 0x363CAC:
            // Does the function's exit by hand: r4 is the one saved register on the stack, and
            // control returns through lr with the extra slot in r0.
            guest.r[4] = Read32(guest.r[13]);
            guest.r[13] += 4;
            guest.r[0] = FindExtra(guest.r[1]);
            return Complete(frame, guest.r[14], pc);
        case 0x373074:
        case 0x4849F0:
            return LoadedQuery(frame);
        case 0x2E4FC8:
            return Sweep(frame);
        case 0x32E21C:
            return CapacityCheck(frame);
        case 0x32E274:
            return FailedAllocation(frame);
        case 0x3A75F0:
            return RoomReplace(frame);
        case 0x3A7698:
            return RoomMark(frame);
        case 0x3A7700:
            return EndOfRoomPass(frame);
        case 0x44E768:
        case 0x452430:
            // Without queued records the game's block runs untouched, and no job is begun.
            if (QueuedReleases() == 0) {
                return false;
            }
            Begin(frame, Operation::Release);
            return NextRelease(frame);
        case 0x44E778:
            return Teardown(frame);
        default:
            return false;
    }
}

// Replaces the step that turns a slot number in r0 into an entry address, and leaves 0 there for a
// slot outside both banks.
bool ObjectBankExtension::SlotLookup(Frame& frame) {
    GuestState& guest = frame.guest;
    const std::uint32_t slot = guest.r[0];
    if (slot >= kNativeCapacity && slot < kNativeCapacity + kExtraCapacity) {
        EnsureRegionOrThrow();
    }
    // Leaves the flags of a signed bounds check: slot 5 is compared with 0, slot 25 with 38, slot
    // 40 also with 38. This must happen before r0 is overwritten by the address.
    Compare(guest, guest.r[0], static_cast<std::int32_t>(slot) < 19 ? 0 : 38);
    guest.r[0] = SlotAddress(slot);
    ++stats_.lookups;
    if (frame.pc == 0x34F270) {
        return Complete(frame, 0x34F274, frame.pc);
    }
    // At these sites lr is set to the next instruction, as a call would have done; the site
    // handled above keeps its lr.
    guest.r[14] = frame.pc + 4;
    return Complete(frame, frame.pc + 4, frame.pc);
}

// Finds the entry for the model id that r4 and r5 select, or starts loading it into the first
// unused extra entry. A found entry returns at once; a load ends in StepBank, which uses the same
// two resume points for success and failure.
bool ObjectBankExtension::GetOrLoad(Frame& frame) {
    GuestState& guest = frame.guest;
    // Model records are 8 bytes apart, and 0x1FFFFFFF * 8 = 0xFFFFFFF8 is the last product that
    // fits in 32 bits.
    if (guest.r[5] > 0x1FFFFFFF) {
        throw std::runtime_error("object bank model index overflow");
    }
    const std::uint32_t models = Read32(Add(guest.r[4], 4));
    const std::uint32_t id = Read32(Add(models, std::uint64_t{8} * guest.r[5]));
    if (const std::uint32_t entry = FindSlot(id); entry != 0) {
        guest.r[0] = entry;
        guest.r[14] = 0x33AB28;
        return Complete(frame, 0x33AB28, frame.pc);
    }
    // An id must fit a positive signed halfword, since the entry stores it negated while loading.
    if (id >= 1 && id <= 32767 && enabled_) {
        EnsureRegionOrThrow();
        const std::uint32_t count = Count().count;
        if (count != kExtraCapacity) {
            const std::uint32_t play = Play();
            Begin(frame, Operation::Load);
            index_ = count;
            NativeCall(frame, Call::Load, 0x32E21C, kRegionBase);
            // These must be set after NativeCall, which resets the registers to the caller's.
            guest.r[1] = id;
            guest.r[2] = play;
            return true;
        }
    }
    ++stats_.loadFailures;
    guest.r[0] = 0;
    return Complete(frame, 0x33AB54, frame.pc);
}

// Serves two sites with different inputs and tests. The first is a whole function with the slot in
// r1 that answers 1 for an id above zero; the other reads the slot from a signed byte and also
// accepts an id of zero.
bool ObjectBankExtension::LoadedQuery(Frame& frame) {
    GuestState& guest = frame.guest;
    const bool query = frame.pc == 0x373074;
    const std::uint32_t context = query ? guest.r[0] : guest.r[7];
    std::int32_t slot = static_cast<std::int32_t>(guest.r[1]);
    if (!query) {
        slot = static_cast<std::int8_t>(Read8(Add(guest.r[4], 0x1E)));
        guest.r[1] = static_cast<std::uint32_t>(slot);
    }
    // A slot outside both banks keeps -1, which both sites report as not loaded.
    std::int32_t id = -1;
    if (slot >= 19 && slot <= 38) {
        EnsureRegionOrThrow();
        id = EntryId(*this, Extra(static_cast<std::uint32_t>(slot) - kNativeCapacity));
    } else if (slot >= 0 && slot <= 18) {
        id = EntryId(*this, Add(context, 4 + std::uint64_t{kEntrySize} * static_cast<std::uint32_t>(slot)));
    }
    if (query) {
        guest.r[0] = id > 0 ? 1 : 0;
        // These are the flags of comparing the id with zero: subtracting zero never borrows, so
        // carry is set, and overflow stays clear.
        std::uint32_t flags = wexor::recomp::a32::kCpsrC;
        flags |= id < 0 ? wexor::recomp::a32::kCpsrN : 0;
        flags |= id == 0 ? wexor::recomp::a32::kCpsrZ : 0;
        guest.cpsr = wexor::recomp::a32::WithNzcv(guest.cpsr, flags);
        return Complete(frame, guest.r[14], frame.pc);
    }
    guest.r[0] = id >= 0 ? 1 : 0;
    guest.r[14] = 0x4849FC;
    return Complete(frame, 0x4849FC, frame.pc);
}

// Steps in when r8 points at the current play state's own bank and a sweep is due; otherwise the
// game's code runs. Even when no entry is old enough the job completes through Finish, which
// returns from the game function.
bool ObjectBankExtension::Sweep(Frame& frame) {
    if (!HasRegion() || frame.guest.r[8] != Play() + kNativeCountOffset || !PrepareSweep()) {
        return false;
    }
    Begin(frame, Operation::Sweep);
    NextFree(frame);
    return true;
}

// Runs at the start of the load routine for either bank, told apart by the base address in r0. A
// full bank returns -1 to the caller at once; with room left, the game's routine goes on.
bool ObjectBankExtension::CapacityCheck(Frame& frame) {
    GuestState& guest = frame.guest;
    const std::uint32_t capacity = guest.r[0] == kRegionBase ? kExtraCapacity : kNativeCapacity;
    if (Read8(guest.r[0]) < capacity) {
        return false;
    }
    guest.r[0] = 0xFFFFFFFF;
    return Complete(frame, guest.r[14], frame.pc);
}

// Leaves the load routine early when its allocation returned zero. The count is not raised, and r0
// = -1 differs from any index, so the Load case in StepBank takes its failure path.
bool ObjectBankExtension::FailedAllocation(Frame& frame) {
    GuestState& guest = frame.guest;
    if (guest.r[0] != 0) {
        return false;
    }
    const std::uint32_t capacity = guest.r[4] == kRegionBase ? kExtraCapacity : kNativeCapacity;
    const std::uint32_t n = Read8(guest.r[4]);
    if (n >= capacity) {
        throw std::runtime_error("object bank failed allocation index is invalid");
    }
    // This is the bank base plus 128 * n, four bytes before the entry, so offsets 4 and 12 are the
    // entry's id and its word at 8. It is worked out before the epilogue reloads r4.
    const std::uint32_t e = Add(guest.r[4], kEntrySize * n);
    Write16(Add(e, 4), 0);
    Write32(Add(e, 12), 0);
    // The load routine's own epilogue: pop r4-r8 and the return address above its 528-byte frame.
    const std::uint32_t s = Add(guest.r[13], 528);
    for (std::uint32_t i = 0; i < 5; ++i) {
        guest.r[4 + i] = Read32(Add(s, 4 * i));
    }
    const std::uint32_t returnPc = Read32(Add(s, 20));
    guest.r[13] = Add(s, 24);
    guest.r[0] = 0xFFFFFFFF;
    guest.r[1] = e;
    guest.r[2] = 0;
    guest.cpsr = wexor::recomp::a32::WithNzcv(guest.cpsr, wexor::recomp::a32::kCpsrZ | wexor::recomp::a32::kCpsrC);
    return Complete(frame, returnPc, frame.pc);
}

// Marks the bank for ageing, then does the replaced loop test itself: the byte at offset 1 of the
// room data against the counter on the stack, compared as signed.
bool ObjectBankExtension::RoomMark(Frame& frame) {
    GuestState& guest = frame.guest;
    MarkRoom(guest.r[9]);
    const std::uint32_t room = Read32(Add(guest.r[13], 24));
    guest.r[1] = Read8(Add(room, 1));
    guest.r[0] = Read32(Add(guest.r[13], 4));
    Compare(guest, guest.r[1], guest.r[0]);
    const bool more = static_cast<std::int32_t>(guest.r[1]) > static_cast<std::int32_t>(guest.r[0]);
    return Complete(frame, more ? 0x3A76AC : 0x3A7700, frame.pc);
}

// Finishes the room pass and, in room state 1, raises the mark to the current count. With three
// extra entries loaded the mark becomes 3, so those stay and later ones can be swept.
bool ObjectBankExtension::EndOfRoomPass(Frame& frame) {
    GuestState& guest = frame.guest;
    const std::uint8_t roomState = Read8(Add(guest.r[9], 0x101));
    const bool region = HasRegion();
    const std::uint8_t count = region ? Count().count : 0;
    // Has to precede the epilogue, which replaces r8 and r10.
    Write8(Add(guest.r[8], 0xA58), static_cast<std::uint8_t>(guest.r[10]));
    if (roomState == 1 && region) {
        Write8(kRegionBase + 1, count);
    }
    // The room pass's epilogue: pop r4-r11 and the return address above its 28-byte frame.
    const std::uint32_t s = Add(guest.r[13], 28);
    for (std::uint32_t i = 0; i < 8; ++i) {
        guest.r[4 + i] = Read32(Add(s, 4 * i));
    }
    const std::uint32_t returnPc = Read32(Add(s, 32));
    guest.r[13] = Add(s, 36);
    guest.r[0] = 1;
    return Complete(frame, returnPc, frame.pc);
}

// Empties the extension when the play state ends. If an entry is still loading, a Cancel job
// clears such entries first and then turns into FreeAll; otherwise FreeAll starts directly.
bool ObjectBankExtension::Teardown(Frame& frame) {
    const std::uint32_t play = frame.guest.r[5];
    const std::uint64_t nativeEntries = static_cast<std::uint64_t>(play) + kNativeEntriesOffset;
    // 0x980 is 19 * 128, the whole native table. If it cannot be reached, the scan starts at slot
    // 19 and leaves native entries alone.
    const bool native = play != 0 && nativeEntries + 0x980 <= 0x100000000ull &&
                        memory_->IsWritable(static_cast<std::uint32_t>(nativeEntries), 0x980);
    const std::uint32_t start = native ? 0 : kNativeCapacity;
    const bool region = HasRegion();
    if (region || start == 0) {
        const std::uint32_t end = region ? kNativeCapacity + kExtraCapacity : kNativeCapacity;
        for (std::uint32_t slot = start; slot < end; ++slot) {
            const std::uint32_t entry = slot < kNativeCapacity
                                            ? static_cast<std::uint32_t>(nativeEntries) + kEntrySize * slot
                                            : Extra(slot - kNativeCapacity);
            if (EntryId(*this, entry) < 0) {
                Begin(frame, Operation::Cancel);
                index_ = start;
                return NextCancel(frame);
            }
        }
    }
    // No load is unfinished and no extension exists, so the game's teardown needs no help.
    if (!region) {
        return false;
    }
    Begin(frame, Operation::FreeAll);
    NextFree(frame);
    return true;
}

// In room state 2, starts the ageing of entries above the mark by setting them to 1, and records
// which play state this was done for.
void ObjectBankExtension::MarkRoom(std::uint32_t play) {
    const std::uint32_t roomState = Add(play, 0x101);
    if (Read8(roomState) != 2) {
        return;
    }
    EnsureRegionOrThrow();
    const Counts counts = Count();
    bool aged = false;
    for (std::uint32_t k = counts.mark; k < counts.count; ++k) {
        if (EntryId(*this, Extra(k)) != 0) {
            Write8(kRegionBase + kAgesOffset + k, 1);
            aged = true;
        }
    }
    Write32(kRegionBase + 0xA1C, play);
    // A mark that found nothing to age leaves an earlier pending flag as it is.
    if (aged) {
        Write8(kRegionBase + 0xA18, 1);
    }
    ++stats_.roomMarks;
}

// Ages the entries before NextFree judges them, and answers false when no sweep is due. An unused
// entry goes from 1 to 2, 3 and 4 over three sweeps and meets the limit of 4 in the third.
bool ObjectBankExtension::PrepareSweep() {
    if (!HasRegion() || Read8(kRegionBase + 0xA18) == 0) {
        return false;
    }
    const std::uint32_t play = Play();
    // Ages are void if the play state has changed since the mark, or if the room state is no
    // longer 2.
    if (play == 0 || play != Read32(kRegionBase + 0xA1C) || Read8(Add(play, 0x101)) != 2) {
        return false;
    }
    std::array<bool, kExtraCapacity> used{};
    std::uint32_t visited = 0;
    for (std::uint32_t list = 0; list < 12; ++list) {
        // Walks twelve actor lists whose heads lie 8 bytes apart; the next pointer is at 0x130 and
        // zero ends a list.
        for (std::uint32_t actor = Read32(Add(play, 0x209C + 8 * list)); actor != 0;
             actor = Read32(Add(actor, 0x130))) {
            // The total runs over all twelve lists, so a looped list ends in an exception instead
            // of hanging.
            if (++visited > 65536) {
                throw std::runtime_error("object bank actor list is cyclic");
            }
            const std::uint8_t slot = Read8(Add(actor, 0x1E));
            if (slot >= kNativeCapacity && slot < kNativeCapacity + kExtraCapacity) {
                used[slot - kNativeCapacity] = true;
            }
        }
    }
    const Counts counts = Count();
    for (std::uint32_t k = counts.mark; k < counts.count; ++k) {
        const std::uint32_t age = kRegionBase + kAgesOffset + k;
        const std::uint8_t current = Read8(age);
        if (current != 0) {
            // An entry some actor still uses falls back to 1, so it needs three unused sweeps
            // again. The cap at 255 keeps the byte from wrapping to 0, which would mean not
            // ageing.
            Write8(age, used[k] ? 1 : static_cast<std::uint8_t>(std::min<std::uint32_t>(current + 1u, 255u)));
        }
    }
    ++stats_.sweeps;
    return true;
}

}  // namespace WexorNativeGame
