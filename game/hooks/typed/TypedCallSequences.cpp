/*
 * Runs four short guest sequences natively, in steps picked by guest PC or, for the last, entered
 * directly. A step checks its addresses, reads what it needs, tests its targets writable and
 * writes memory; only then does it change registers and pass the next PC to FinishTypedStep, so a
 * failing step leaves the registers alone. Two sequences are split around a guest call: the first
 * half pushes R4 and LR and points LR at the second half, which finds its object in R4, pops the
 * pair and continues at the original caller. The halves share no native state, only guest
 * registers and the guest stack.
 */
#include "game/hooks/typed/TypedCallSequences.h"

#include <array>

#include "game/hooks/typed/TypedStepPlan.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;

constexpr std::uint32_t kGameStateMain = 0x417014;
// Placed in LR by GameStateMain, so the routine it enters comes back at a PC that
// ExecuteWexorTypedGameState recognises.
constexpr std::uint32_t kGameStateReturn = 0x417024;
constexpr std::uint32_t kGameStateFrameCounter = 0xF8;

constexpr std::uint32_t kRecordInitializerEntry = 0x2FFA20;
constexpr std::uint32_t kRecordInitializerReturn = 0x2FFA40;
constexpr std::uint32_t kGuestFillRoutine = 0x343280;
// The 72 bytes left to the guest fill routine plus the two words at 0x48 and 0x4C written
// natively: 72 + 8 = 80.
constexpr std::uint32_t kRecordSize = 80;

constexpr std::uint32_t kActorUpdateRecordInitialize = 0x47C938;
constexpr std::uint32_t kActorUpdateRecordClear = 0x47CCDC;
// A guest address, not a value: the word stored there is read again on each initialize.
constexpr std::uint32_t kActorUpdateRecordLiteral = 0x47C960;

constexpr std::uint32_t kPlayerLockOnRelease = 0x334354;
constexpr std::uint32_t kLockOnTarget = 0x16F8;
constexpr std::uint32_t kPlayerStateFlags = 0x1714;
constexpr std::uint32_t kLockOnFlag = 0x2000;

// Lays two words out as a descending guest push does: with sp at 0x1000, low goes to 0xFF8 and
// high to 0xFFC. It neither moves SP nor tests the range, so callers first refuse an sp below 8,
// where the subtraction would wrap, and test the 8 bytes.
bool PushPair(NativeA32Memory& memory, std::uint32_t sp, std::uint32_t low, std::uint32_t high) {
    return memory.WriteFast(sp - 8, low) && memory.WriteFast(sp - 4, high);
}

int GameStateMain(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t state = guest.r[0];
    const std::uint32_t sp = guest.r[kRegSp];
    std::uint32_t mainRoutine = 0;
    if (!typed::AddressFits(state, 4, 4) || !typed::ReadGuest(memory, state + 4, &mainRoutine)) {
        return 3;
    }
    if (sp < 8 || !typed::GuestWritable(memory, sp - 8, 8) || !PushPair(memory, sp, guest.r[4], guest.r[kRegLr])) {
        return 4;
    }
    // R0 still holds the state when the main routine is entered. R4 carries it across the call for
    // GameStateReturn, which is why the caller's R4 and LR must be on the stack before these lines
    // replace them.
    guest.r[1] = mainRoutine;
    guest.r[4] = state;
    guest.r[kRegSp] = sp - 8;
    guest.r[kRegLr] = kGameStateReturn;
    typed::FinishTypedStep(guest, result, blocks, mainRoutine, kGameStateMain);
    return 1;
}

int GameStateReturn(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result, std::uint32_t* blocks) {
    std::array<std::uint32_t, 2> saved{};
    const std::uint32_t counterAddress = guest.r[4] + kGameStateFrameCounter;
    std::uint32_t counter = 0;
    // The saved pair is read before the counter is written. A failed read therefore leaves the
    // counter as it was, and running the block again cannot count the same frame twice.
    if (!typed::AddressFits(guest.r[kRegSp], 0, 8) || !typed::ReadGuestWords(memory, guest.r[kRegSp], &saved) ||
        !typed::AddressFits(guest.r[4], kGameStateFrameCounter, 4) ||
        !typed::ReadGuest(memory, counterAddress, &counter)) {
        return 3;
    }
    if (!typed::GuestWritable(memory, counterAddress, 4) || !memory.WriteFast(counterAddress, counter + 1)) {
        return 4;
    }
    // R0 leaves with the new count, which wraps from 0xFFFFFFFF to 0. R4 had to serve as the base
    // of the counter address before its saved value could replace it here.
    guest.r[0] = counter + 1;
    guest.r[4] = saved[0];
    guest.r[kRegSp] += 8;
    typed::FinishTypedStep(guest, result, blocks, saved[1], kGameStateReturn);
    return 2;
}

int RecordInitializerEntry(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t record = guest.r[0];
    const std::uint32_t sp = guest.r[kRegSp];
    if (sp <= 7 || !typed::AddressFits(record, 0, kRecordSize)) {
        return 3;
    }
    // Stack slot and whole record are both tested before the push, so a record that is not
    // writable is refused before the stack is touched.
    if (!typed::GuestWritable(memory, sp - 8, 8) || !typed::GuestWritable(memory, record, kRecordSize)) {
        return 5;
    }
    if (!PushPair(memory, sp, guest.r[4], guest.r[kRegLr]) || !memory.WriteFast(record + 0x48, std::uint32_t{0}) ||
        !memory.WriteFast(record + 0x4C, std::uint32_t{0})) {
        return 5;
    }
    guest.r[4] = record;
    guest.r[kRegSp] = sp - 8;
    // R1 is the byte count for the fill routine and R0 still points at the record. Offsets 0 to 71
    // are left to that routine; the words at 72 and 76 are already zero.
    guest.r[1] = 72;
    guest.r[kRegLr] = kRecordInitializerReturn;
    typed::FinishTypedStep(guest, result, blocks, kGuestFillRoutine, 0x2FFA3C);
    return 1;
}

int RecordInitializerReturn(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                            std::uint32_t* blocks) {
    if (!typed::AddressFits(guest.r[kRegSp], 0, 8)) {
        return 3;
    }
    std::array<std::uint32_t, 2> saved{};
    if (!typed::ReadGuestWords(memory, guest.r[kRegSp], &saved)) {
        return 4;
    }
    // The record must move from R4 to R0 before R4 is restored, or the caller would receive its
    // own old R4 as the result.
    guest.r[0] = guest.r[4];
    guest.r[4] = saved[0];
    guest.r[kRegSp] += 8;
    typed::FinishTypedStep(guest, result, blocks, saved[1], 0x2FFA44);
    return 2;
}

int ActorUpdateRecordInitialize(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                std::uint32_t* blocks) {
    const std::uint32_t record = guest.r[0];
    std::uint32_t word = 0;
    if (!typed::ReadGuest(memory, kActorUpdateRecordLiteral, &word)) {
        return 3;
    }
    // The range check uses the highest offset, 0x18 with 4 bytes, so it covers the lower fields at
    // 4, 8 and 0xC too.
    if (!typed::AddressFits(record, 0x18, 4) || !typed::GuestWritable(memory, record + 0x18, 4) ||
        !typed::GuestWritable(memory, record + 0xC, 4) || !typed::GuestWritable(memory, record + 8, 4) ||
        !typed::GuestWritable(memory, record + 4, 4)) {
        return 4;
    }
    // Four single-byte stores clear 0x18 to 0x1B; the field is not written as one word.
    for (std::uint32_t i = 0; i < 4; ++i) {
        if (!memory.WriteFast(record + 0x18 + i, std::uint8_t{0})) {
            return 4;
        }
    }
    if (!memory.WriteFast(record + 0xC, word) || !memory.WriteFast(record + 8, word) ||
        !memory.WriteFast(record + 4, word)) {
        return 4;
    }
    // Besides the record, the caller sees R1 zero and the literal's word in the first VFP
    // register. No frame was built, so the step leaves through LR as it stands.
    guest.r[1] = 0;
    guest.vfp[0] = word;
    typed::FinishTypedStep(guest, result, blocks, guest.r[kRegLr], kActorUpdateRecordInitialize);
    return 1;
}

// Clears only the 16-bit values at 4 and 0xC. The upper halves of the words that the initialize
// step stores there, and its fields at 8 and 0x18, keep their contents.
int ActorUpdateRecordClear(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t record = guest.r[0];
    if (!typed::AddressFits(record, 0xC, 2) || !typed::GuestWritable(memory, record + 4, 2) ||
        !typed::GuestWritable(memory, record + 0xC, 2)) {
        return 4;
    }
    if (!memory.WriteFast(record + 4, std::uint16_t{0}) || !memory.WriteFast(record + 0xC, std::uint16_t{0})) {
        return 4;
    }
    guest.r[1] = 0;
    typed::FinishTypedStep(guest, result, blocks, guest.r[kRegLr], kActorUpdateRecordClear);
    return 2;
}

}  // namespace

int ExecuteWexorTypedGameState(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                               std::uint32_t* blocks) {
    if (result == nullptr) {
        return 0;
    }
    if (pc == kGameStateMain) {
        return GameStateMain(guest, memory, result, blocks);
    }
    return pc == kGameStateReturn ? GameStateReturn(guest, memory, result, blocks) : 0;
}

int ExecuteWexorTypedRecordInitializer(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                       ExecutionResult* result, std::uint32_t* blocks) {
    if (result == nullptr) {
        return 0;
    }
    if (pc == kRecordInitializerEntry) {
        return RecordInitializerEntry(guest, memory, result, blocks);
    }
    return pc == kRecordInitializerReturn ? RecordInitializerReturn(guest, memory, result, blocks) : 0;
}

int ExecuteWexorTypedActorUpdateRecord(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                       ExecutionResult* result, std::uint32_t* blocks) {
    if (result == nullptr) {
        return 0;
    }
    if (pc == kActorUpdateRecordInitialize) {
        return ActorUpdateRecordInitialize(guest, memory, result, blocks);
    }
    return pc == kActorUpdateRecordClear ? ActorUpdateRecordClear(guest, memory, result, blocks) : 0;
}

int ExecuteWexorTypedPlayerLockOn(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                  std::uint32_t* blocks) {
    if (result == nullptr) {
        return 0;
    }
    const std::uint32_t player = guest.r[0];
    std::uint32_t flags = 0;
    if (!typed::AddressFits(player, kPlayerStateFlags, 4) ||
        !typed::ReadGuest(memory, player + kPlayerStateFlags, &flags)) {
        return 2;
    }
    if (!typed::GuestWritable(memory, player + kLockOnTarget, 4) ||
        !typed::GuestWritable(memory, player + kPlayerStateFlags, 4)) {
        return 3;
    }
    // Only the lock-on bit is dropped: flags of 0x2011 become 0x0011. The word was read before
    // either store, so the other bits go back unchanged.
    flags &= ~kLockOnFlag;
    if (!memory.WriteFast(player + kLockOnTarget, std::uint32_t{0}) ||
        !memory.WriteFast(player + kPlayerStateFlags, flags)) {
        return 3;
    }
    // R0 leaves as the player address plus 0x1000, not the player itself, and R1 as the flags just
    // stored.
    guest.r[0] = player + 0x1000;
    guest.r[1] = flags;
    typed::FinishTypedStep(guest, result, blocks, guest.r[kRegLr], kPlayerLockOnRelease);
    return 1;
}

}  // namespace WexorNativeGame
