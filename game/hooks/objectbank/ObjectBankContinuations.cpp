// The object bank's multi-step jobs: each makes the guest call one of the game's routines with the hook
// PC as its return address, and goes on natively when the guest comes back there.

#include <stdexcept>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kReleaseRoutine = 0x2F70C4;
constexpr std::uint32_t kCancelRoutine = 0x31B99C;
constexpr std::uint32_t kFreeRoutine = 0x34FC6C;
constexpr std::uint32_t kTeardownContinuation = 0x46053C;
constexpr std::uint32_t kTeardownReturn = 0x44E784;
constexpr std::uint32_t kRoomReplaceResume = 0x3A763C;
constexpr std::uint32_t kAges = ObjectBankExtension::kRegionBase + 0xA04;
// The twenty age bytes starting at 0xA04 run right up to this flag: 0xA04 + 20 = 0xA18.
constexpr std::uint32_t kSweepPending = ObjectBankExtension::kRegionBase + 0xA18;
// A queued record is an entry without its first 16 bytes: 16 + 112 = 128.
constexpr std::uint32_t kRecordSize = 112;

// The id is a signed halfword: positive once loaded, negative while the load is unfinished, zero
// when the entry is free. A stored 0xFFC7 therefore reads as -57.
std::int32_t EntryId(const ObjectBankExtension& bank, std::uint32_t entry) {
    return static_cast<std::int16_t>(bank.Read16(entry));
}

}  // namespace

// Saves the registers from which the job's guest calls and its final resume are built. The hook PC
// is kept in r15 of the copy, because Execute compares it with the current PC to tell a returning
// call from a fresh visit. There is one saved state, so a second job cannot start while one is
// pending.
void ObjectBankExtension::Begin(Frame& frame, Operation operation) {
    if (Pending()) {
        throw std::runtime_error("object bank continuation is already active");
    }
    const std::uint32_t sp = frame.guest.r[13];
    // These 32 bytes are the gap NativeCall opens under the caller's stack. An sp below 32 is
    // refused first, since the subtraction would wrap.
    if (sp < 32 || !memory_->IsWritable(sp - 32, 32)) {
        throw std::runtime_error("object bank native call has no caller stack");
    }
    caller_ = frame.guest;
    caller_.r[15] = frame.pc;
    operation_ = operation;
    awaiting_ = Call::None;
    index_ = 0;
    buffer_ = 0;
}

// Puts the caller's registers back and ends the job. Whatever is still needed from caller_, index_
// or the routine's return value has to be copied out before this runs.
void ObjectBankExtension::Clear(GuestState& guest) {
    guest = caller_;
    operation_ = Operation::None;
    awaiting_ = Call::None;
    index_ = 0;
    buffer_ = 0;
    caller_ = GuestState{};
}

// Starts from the saved registers, not from what the previous routine left behind, so a caller
// that needs more arguments must set them after this returns. With lr holding the hook PC, the
// routine returns into Execute, which passes control to Step. A caller sp of 0x1000 becomes 0xFE0
// for the routine.
bool ObjectBankExtension::NativeCall(Frame& frame, Call call, std::uint32_t routine, std::uint32_t argument) {
    awaiting_ = call;
    const std::uint32_t hookPc = caller_.r[15];
    frame.guest = caller_;
    frame.guest.r[0] = argument;
    frame.guest.r[13] = caller_.r[13] - 32;
    frame.guest.r[14] = hookPc;
    ++stats_.nativeCalls;
    return Complete(frame, routine, hookPc);
}

bool ObjectBankExtension::Step(Frame& frame) {
    GuestState& guest = frame.guest;
    // A routine that balanced its stack comes back exactly 32 bytes under the caller's sp. Another
    // sp or thread pointer means that a different call reached this PC. The 64-bit sum keeps a
    // wrapped sp from matching.
    if (static_cast<std::uint64_t>(guest.r[13]) + 32 != caller_.r[13] ||
        guest.thread_pointer != caller_.thread_pointer) {
        throw std::runtime_error("object bank re-entry caller does not match");
    }
    switch (operation_) {
        case Operation::Cancel:
        case Operation::RoomReplace:
            return RecordReleased(frame);
        case Operation::Release:
            // Each queued record takes two calls, the release routine and then the free of
            // buffer_, and the index advances after the second.
            if (awaiting_ == Call::Free) {
                ++stats_.deferredReleases;
                ++index_;
                return NextRelease(frame);
            }
            if (awaiting_ == Call::ReleaseLoad) {
                return NativeCall(frame, Call::Free, kFreeRoutine, buffer_);
            }
            throw std::runtime_error("object bank release has no native call");
        default:
            return StepBank(frame);
    }
}

// Serves Load, Sweep and FreeAll, which all work on extra entry index_; awaiting_ says which
// routine has just returned.
bool ObjectBankExtension::StepBank(Frame& frame) {
    GuestState& guest = frame.guest;
    if (index_ > 19) {
        throw std::runtime_error("object bank extra index out of range");
    }
    const std::uint32_t entry = Extra(index_);
    switch (awaiting_) {
        case Call::Free:
            Write32(entry + 4, 0);
            Write16(entry, 0);
            Write8(kAges + index_, 0);
            ++stats_.frees;
            // A sweep frees the top entry, so its index is the new count: freeing index 4 of five
            // entries leaves 4. The value FreeAll writes is temporary, as Finish zeroes it.
            Write8(kRegionBase, static_cast<std::uint8_t>(operation_ == Operation::Sweep ? index_ : index_ + 1));
            return NextFree(frame);
        case Call::ReleaseLoad:
            // NextFree calls the release routine when this word is nonzero, so zero records that
            // the step is done.
            Write32(entry + 8, 0);
            return NativeCall(frame, Call::Free, kFreeRoutine, Read32(entry + 4));
        case Call::Load: {
            // With two entries before the call, index_ is 2, and success needs r0 = 2, a count of
            // 3, a positive id and no outstanding request. The test must come before Clear, which
            // overwrites r0 and index_.
            const bool loaded = guest.r[0] == index_ && Count().count == index_ + 1 && EntryId(*this, entry) >= 1 &&
                                Read32(entry + 12) == 0;
            const std::uint32_t hookPc = caller_.r[15];
            const std::uint32_t index = index_;
            Clear(guest);
            if (loaded) {
                Write8(kAges + index, 0);
                ++stats_.loads;
                guest.r[0] = entry;
                guest.r[14] = 0x33AB28;
                return Complete(frame, 0x33AB28, hookPc);
            }
            ++stats_.loadFailures;
            guest.r[0] = 0;
            return Complete(frame, 0x33AB54, hookPc);
        }
        default:
            throw std::runtime_error("object bank continuation has no native call");
    }
}

// Chooses the next entry to free and starts its first call, or finishes the job. FreeAll climbs
// from the bottom and needs no increment after a free: StepBank has zeroed that id, so the scan
// passes it.
bool ObjectBankExtension::NextFree(Frame& frame) {
    if (operation_ == Operation::FreeAll) {
        while (index_ < kExtraCapacity && EntryId(*this, Extra(index_)) <= 0) {
            ++index_;
        }
        if (index_ == kExtraCapacity) {
            return Finish(frame);
        }
    } else {
        // Only the top entry is ever freed, so the extension shrinks from its end.
        const Counts counts = Count();
        // Entries below the mark are not swept. With mark 2, count 5 and ages 4, 1, 5 for entries
        // 2 to 4, entry 4 is freed, then entry 3 stops the sweep, and entry 2 stays despite its
        // age.
        if (counts.mark >= counts.count || Read8(kAges + counts.count - 1) < 4) {
            return Finish(frame);
        }
        index_ = counts.count - 1u;
    }
    const std::uint32_t entry = Extra(index_);
    if (Read32(entry + 8) != 0) {
        return NativeCall(frame, Call::ReleaseLoad, kReleaseRoutine, entry + 16);
    }
    return NativeCall(frame, Call::Free, kFreeRoutine, Read32(entry + 4));
}

bool ObjectBankExtension::Finish(Frame& frame) {
    GuestState& guest = frame.guest;
    const std::uint32_t hookPc = caller_.r[15];
    if (operation_ == Operation::FreeAll) {
        Clear(guest);
        // Count and mark are the two low bytes of this word, so one write empties the bank.
        Write32(kRegionBase, 0);
        for (std::uint32_t k = 0; k < kExtraCapacity; ++k) {
            Write8(kAges + k, 0);
        }
        Write8(kSweepPending, 0);
        Write32(kRegionBase + 0xA1C, 0);
        ++stats_.nativeCalls;
        // The continuation is entered like a call, with lr sending it back to the teardown code.
        guest.r[14] = kTeardownReturn;
        return Complete(frame, kTeardownContinuation, hookPc);
    }
    const Counts counts = Count();
    bool aging = false;
    for (std::uint32_t k = counts.mark; k < counts.count; ++k) {
        aging = aging || Read8(kAges + k) != 0;
    }
    // While this is zero, PrepareSweep declines without walking the actor lists.
    Write8(kSweepPending, aging ? 1 : 0);
    // Returns from the function that holds the sweep site: pop r4-r11 and the return address above its frame.
    const std::uint32_t s = caller_.r[13];
    GuestState next = caller_;
    for (std::uint32_t i = 0; i < 8; ++i) {
        next.r[4 + i] = Read32(Add(s, 532 + 4 * i));
    }
    // Eight registers from offset 532 end at 564, and the return address after them brings sp to
    // 568.
    const std::uint32_t returnPc = Read32(Add(s, 564));
    next.r[13] = Add(s, 568);
    Clear(guest);
    guest = next;
    return Complete(frame, returnPc, hookPc);
}

// Numbers both banks in one sequence, so index 20 is extra entry 1. The native address comes from
// the saved r5, because the live register may hold whatever the last routine left.
std::uint32_t ObjectBankExtension::CancelEntry(std::uint32_t index) const {
    if (index < kNativeCapacity) {
        return Add(caller_.r[5], 0x3A5C + std::uint64_t{128} * index);
    }
    return Extra(index - kNativeCapacity);
}

bool ObjectBankExtension::NextCancel(Frame& frame) {
    const std::uint32_t end = HasRegion() ? kNativeCapacity + kExtraCapacity : kNativeCapacity;
    for (; index_ < end; ++index_) {
        const std::uint32_t entry = CancelEntry(index_);
        if (EntryId(*this, entry) >= 0) {
            continue;
        }
        if (const std::uint32_t request = Read32(entry + 12); request != 0) {
            return NativeCall(frame, Call::CancelLoad, kCancelRoutine, request);
        }
        if (const std::uint32_t allocation = Read32(entry + 4); allocation != 0) {
            return NativeCall(frame, Call::Free, kFreeRoutine, allocation);
        }
        ClearRecord(entry);
    }
    // Without the extension there is nothing more to free. Returning false with the caller's
    // registers restored lets the game's own block run.
    if (end == kNativeCapacity) {
        Clear(frame.guest);
        return false;
    }
    // Continues under the same saved state; Begin would throw here because the job is still
    // pending.
    operation_ = Operation::FreeAll;
    index_ = 0;
    NextFree(frame);
    return true;
}

void ObjectBankExtension::ClearRecord(std::uint32_t entry) {
    Write32(entry + 12, 0);
    Write32(entry + 4, 0);
    Write32(entry + 8, 0);
    Write16(entry, 0);
    ++stats_.loadingCancels;
}

// Takes one record through cancel, free and clear, skipping the free when it has no allocation.
// After a Free call the local allocation stays zero, so control falls through to ClearRecord.
bool ObjectBankExtension::RecordReleased(Frame& frame) {
    const std::uint32_t entry = operation_ == Operation::RoomReplace ? caller_.r[4] : CancelEntry(index_);
    std::uint32_t allocation = 0;
    if (awaiting_ == Call::CancelLoad) {
        Write32(entry + 12, 0);
        allocation = Read32(entry + 4);
    } else if (awaiting_ != Call::Free) {
        throw std::runtime_error("object bank record release has no native call");
    }
    if (allocation != 0) {
        return NativeCall(frame, Call::Free, kFreeRoutine, allocation);
    }
    ClearRecord(entry);
    if (operation_ == Operation::Cancel) {
        ++index_;
        return NextCancel(frame);
    }
    const std::uint32_t hookPc = caller_.r[15];
    Clear(frame.guest);
    return Complete(frame, kRoomReplaceResume, hookPc);
}

bool ObjectBankExtension::RoomReplace(Frame& frame) {
    const std::uint32_t e = frame.guest.r[4];
    const std::uint32_t p = frame.guest.r[9];
    if (static_cast<std::uint64_t>(e) + 128 > 0x100000000ull || !memory_->IsWritable(e, 128) ||
        static_cast<std::uint64_t>(p) + 0x43DC > 0xFFFFFFFFull || !memory_->IsWritable(p + 0x43DC, 4)) {
        return false;
    }
    if (const std::uint32_t request = Read32(e + 12); request != 0) {
        Begin(frame, Operation::RoomReplace);
        return NativeCall(frame, Call::CancelLoad, kCancelRoutine, request);
    }
    // Below this level the game's own block does the replacement; from 19 on the release is put
    // off to the queue.
    if (Read16(p + 0x43DC) < 19) {
        return false;
    }
    std::string error;
    if (!EnsureReleaseQueue(&error)) {
        throw std::runtime_error(error);
    }
    // A full queue takes no further record; the room object is detached all the same.
    if (const std::uint32_t queued = QueuedReleases(); queued < 19) {
        for (std::uint32_t i = 0; i < kRecordSize; ++i) {
            Write8(kReleaseQueueBase + 0x10 + kRecordSize * queued + i, Read8(e + 16 + i));
        }
        Write8(kReleaseQueueBase, static_cast<std::uint8_t>(queued + 1));
        ++stats_.deferredQueued;
    }
    Write16(p + 0x43DE, 1);
    Write32(e + 4, 0);
    Write32(e + 8, 0);
    return Complete(frame, kRoomReplaceResume, frame.pc);
}

bool ObjectBankExtension::NextRelease(Frame& frame) {
    if (index_ < QueuedReleases()) {
        const std::uint32_t record = kReleaseQueueBase + 0x10 + kRecordSize * index_;
        // Noted before the release routine gets the record, so the later free does not depend on
        // what that routine leaves there.
        buffer_ = Read32(record + 24);
        return NativeCall(frame, Call::ReleaseLoad, kReleaseRoutine, record);
    }
    // The queue is emptied once all its records are done, and false then lets the game's block at
    // the hook run.
    Write8(kReleaseQueueBase, 0);
    Clear(frame.guest);
    return false;
}

}  // namespace WexorNativeGame
