// The pause UI alpha update: two 16-bit alpha values of a pause UI object (R4) step toward 0 or 255 with
// the guest's own integer step routine, by amounts computed from the game's update rate with the guest's
// VFP arithmetic under the guest FPSCR (its exception flags ORed in). Transactional: the delay and flag
// bytes it decrements are planned stores, committed with the registers once the step is decided.

#include <array>

#include "game/hooks/typed/TypedCallSequences.h"
#include "game/hooks/typed/TypedStepPlan.h"
#include "runtime/guest/cpu/A32CompareFlags.h"
#include "runtime/guest/cpu/VfpBinary32.h"

namespace WexorNativeGame {
namespace {

using typed::TypedStepPlan;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
using wexor::recomp::a32::SetCompareFlags;

// The guest function is cut at its calls. This is its entry; the next three are the return
// addresses at which control comes back, and each PC selects one segment in PauseStep.
constexpr std::uint32_t kEntry = 0x47955C;
constexpr std::uint32_t kAfterPauseState = 0x47956C;
constexpr std::uint32_t kAfterFirstStepToZero = 0x4795EC;
constexpr std::uint32_t kAfterFirstStepToFull = 0x479660;
constexpr std::uint32_t kPauseStateQuery = 0x3695F8;
constexpr std::uint32_t kStepRoutine = 0x372AA8;
// Passed to SetExit with the final return. The other exits pass the address four bytes below the
// resume address, such as 0x479568 for 0x47956C.
constexpr std::uint32_t kReturnValue = 0x4796A0;
// From here to kSecondRateToFull these are guest addresses of literals, not their values; the
// words are read from guest memory when a step needs them.
constexpr std::uint32_t kRateHolderLiteral = 0x4796A4;
constexpr std::uint32_t kStartLiteral = 0x4796A8;
constexpr std::uint32_t kFirstRateToZero = 0x4796AC;
constexpr std::uint32_t kSecondRateToZero = 0x4796B0;
constexpr std::uint32_t kFirstRateToFull = 0x4796B4;
constexpr std::uint32_t kSecondRateToFull = 0x4796B8;
constexpr std::uint32_t kDelayByte = 0x11;
constexpr std::uint32_t kFlagByte = 0x10;
constexpr std::uint32_t kFirstAlpha = 0x12;
constexpr std::uint32_t kSecondAlpha = 0x14;
constexpr std::uint32_t kUpdateRateField = 0x110;
// One store for the delay byte and one for the flag byte, the most a single update can plan.
constexpr std::size_t kMaxByteStores = 2;

// The numbers are shared with the dispatcher's kPauseUiAlpha table. The order matters here too:
// codes from kDecline upward are treated as not committed.
enum Code : int {
    kPauseState = 1,
    kFirstStep = 2,
    kTailStep = 3,
    kReturn = 4,
    kDecline = 5,
    kReadFailure = 6,
    kWriteFailure = 7
};

// The low word of a VFP helper's result, its exception flags ORed into the guest FPSCR.
std::uint32_t Vfp(GuestState& regs, std::uint64_t outcome) {
    regs.fpscr |= static_cast<std::uint32_t>(outcome >> 32);
    return static_cast<std::uint32_t>(outcome);
}

// The u16 at 0x110 of the object whose address is stored at the address R5 holds.
bool ReadUpdateRate(const NativeA32Memory& memory, std::uint32_t holder, std::uint16_t* rate) {
    std::uint32_t object = 0;
    // Each test depends on the one before it: the object address must be read first, and its range
    // is checked before 0x110 is added to it.
    return typed::ReadGuest(memory, holder, &object) && typed::AddressFits(object, kUpdateRateField, 2) &&
           typed::ReadGuest(memory, object + kUpdateRateField, rate);
}

// The 24 pushed bytes at SP: S16, S17, R4, R5, R6, R14.
int Pop(TypedStepPlan& plan, const NativeA32Memory& memory, std::array<std::uint32_t, 6>* saved) {
    // Works on the plan's registers, so a failure leaves the guest untouched. The sixth word, the
    // saved R14, is handed back through `saved` because the callers use it differently: one jumps
    // to it, the other puts it in LR for a tail call.
    GuestState& regs = plan.registers;
    if (!typed::AddressFits(regs.r[kRegSp], 0, 24)) {
        return kDecline;
    }
    if (!typed::ReadGuestWords(memory, regs.r[kRegSp], saved)) {
        return kReadFailure;
    }
    regs.vfp[16] = (*saved)[0];
    regs.vfp[17] = (*saved)[1];
    regs.r[4] = (*saved)[2];
    regs.r[5] = (*saved)[3];
    regs.r[6] = (*saved)[4];
    regs.r[kRegSp] += 24;
    return 0;
}

int PopAndReturn(TypedStepPlan& plan, const NativeA32Memory& memory) {
    std::array<std::uint32_t, 6> saved{};
    if (const int failed = Pop(plan, memory, &saved); failed != 0) {
        return failed;
    }
    // The popped R14 becomes the next PC directly; LR itself is not reloaded.
    plan.SetExit(saved[5], kReturnValue);
    return kReturn;
}

// SUBS of a non-zero byte: R0 = the new value, the flags as the subtraction leaves them; the store is planned.
int DecrementByte(TypedStepPlan& plan, const NativeA32Memory& memory, std::uint32_t address, std::uint8_t* value) {
    GuestState& regs = plan.registers;
    // Must run before the value changes, because the flags come from old value minus 1. For a byte
    // of 1 the result is 0 and the zero flag is set.
    SetCompareFlags(regs, *value, 1);
    *value = static_cast<std::uint8_t>(*value - 1);
    regs.r[0] = *value;
    if (plan.SingleStoreCount() >= kMaxByteStores || !plan.PlanStore(memory, address, *value, 1)) {
        return kWriteFailure;
    }
    return 0;
}

int AfterPauseState(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    SetCompareFlags(regs, regs.r[0], 0);
    // A non-zero answer from the pause state query ends the update here, with the delay, the flag
    // and both alpha values unchanged.
    if (regs.r[0] != 0) {
        return PopAndReturn(plan, memory);
    }
    const std::uint32_t object = regs.r[4];
    // One check up to offset 0x12 covers both byte accesses that follow, at 0x11 and 0x10.
    if (!typed::AddressFits(object, kFirstAlpha, 0)) {
        return kDecline;
    }
    std::uint8_t delay = 0;
    if (!typed::ReadGuest(memory, object + kDelayByte, &delay)) {
        return kReadFailure;
    }
    regs.r[0] = delay;
    SetCompareFlags(regs, delay, 0);
    // A delay of 3 is stored as 2 and the update returns; a delay of 1 is stored as 0 and the
    // update carries on at once; a delay of 0 stores nothing. A delay of N thus skips N - 1
    // updates.
    if (delay != 0) {
        if (const int failed = DecrementByte(plan, memory, object + kDelayByte, &delay); failed != 0) {
            return failed;
        }
        if (delay != 0) {
            return PopAndReturn(plan, memory);
        }
    }
    std::uint8_t flag = 0;
    std::uint32_t holder = 0;
    std::uint32_t start = 0;
    if (!typed::ReadGuest(memory, object + kFlagByte, &flag) ||
        !typed::ReadGuest(memory, kRateHolderLiteral, &holder) || !typed::ReadGuest(memory, kStartLiteral, &start)) {
        return kReadFailure;
    }
    // R5 and S16 are set for the next segment as well: AfterFirstStep reads the rate through R5
    // and adds to S16, so both must survive the call to the step routine.
    regs.r[5] = holder;
    regs.vfp[16] = start;
    regs.r[0] = flag;
    SetCompareFlags(regs, flag, 0);
    if (flag != 0) {
        if (const int failed = DecrementByte(plan, memory, object + kFlagByte, &flag); failed != 0) {
            return failed;
        }
    }
    // Tests the flag after its decrement: 2 becomes 1 and steps toward 255, while 1 becomes 0 and
    // already steps toward 0, as an unset flag does.
    const bool towardFull = flag != 0;
    std::uint32_t rateConstant = 0;
    std::uint16_t rate = 0;
    if (!typed::ReadGuest(memory, towardFull ? kFirstRateToFull : kFirstRateToZero, &rateConstant) ||
        !ReadUpdateRate(memory, holder, &rate)) {
        return kReadFailure;
    }
    // Taken once so that the three operations run under the same FPSCR value, while Vfp adds their
    // exception flags to regs.fpscr.
    const std::uint32_t fpscr = regs.fpscr;
    regs.vfp[2] = rateConstant;
    regs.vfp[1] = Vfp(regs, wexor::recomp::a32::VfpBinary32FromSigned(rate, fpscr));
    regs.vfp[0] =
        Vfp(regs, wexor::recomp::a32::VfpBinary32MultiplyAccumulate(regs.vfp[16], regs.vfp[1], regs.vfp[2], fpscr));
    regs.vfp[0] = Vfp(regs, wexor::recomp::a32::VfpBinary32ToSigned(regs.vfp[0], fpscr));
    regs.r[0] = object + kFirstAlpha;
    regs.r[1] = towardFull ? 255 : 0;
    // Only the low 16 bits of the converted amount count, sign-extended: 300 stays 300, but 40000
    // (0x9C40) becomes -25536.
    regs.r[2] = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(regs.vfp[0])));
    // The return address is what carries the direction across the call: coming back at 0x479660
    // means toward 255, at 0x4795EC toward 0. The flag byte is not read again.
    typed::EnterCallee(regs, towardFull ? kAfterFirstStepToFull : kAfterFirstStepToZero);
    plan.SetExit(kStepRoutine, towardFull ? 0x47965C : 0x4795E8);
    return kFirstStep;
}

int AfterFirstStep(TypedStepPlan& plan, const NativeA32Memory& memory, bool towardFull) {
    GuestState& regs = plan.registers;
    std::uint32_t rateConstant = 0;
    std::uint16_t rate = 0;
    if (!typed::ReadGuest(memory, towardFull ? kSecondRateToFull : kSecondRateToZero, &rateConstant) ||
        !ReadUpdateRate(memory, regs.r[5], &rate)) {
        return kReadFailure;
    }
    // Copied before Pop puts the caller's R4 back, since the address of the second alpha value is
    // still needed after it.
    const std::uint32_t object = regs.r[4];
    const std::uint32_t fpscr = regs.fpscr;
    regs.vfp[0] = Vfp(regs, wexor::recomp::a32::VfpBinary32FromSigned(rate, fpscr));
    regs.vfp[1] = rateConstant;
    // Unlike the first step, the sum goes into S16 itself; Pop then overwrites it with the
    // caller's S16, so the amount is converted and placed in R2 beforehand.
    regs.vfp[16] =
        Vfp(regs, wexor::recomp::a32::VfpBinary32MultiplyAccumulate(regs.vfp[16], regs.vfp[0], regs.vfp[1], fpscr));
    regs.vfp[0] = Vfp(regs, wexor::recomp::a32::VfpBinary32ToSigned(regs.vfp[16], fpscr));
    regs.r[2] = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(regs.vfp[0])));
    std::array<std::uint32_t, 6> saved{};
    if (const int failed = Pop(plan, memory, &saved); failed != 0) {
        return failed;
    }
    // A tail call: the frame is already popped and LR holds the original return address, so the
    // step routine returns straight to this function's caller and no further resume point is
    // needed.
    regs.r[kRegLr] = saved[5];
    regs.r[0] = object + kSecondAlpha;
    regs.r[1] = towardFull ? 255 : 0;
    plan.SetExit(kStepRoutine, towardFull ? 0x479698 : 0x479624);
    return kTailStep;
}

int PauseStep(std::uint32_t pc, TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    switch (pc) {
        case kEntry: {
            const std::uint32_t sp = regs.r[kRegSp];
            // A stack pointer below 24 would wrap around zero when the frame is pushed.
            if (sp < 24) {
                return kDecline;
            }
            // The order must match what Pop reads back, lowest address first.
            const std::array<std::uint32_t, 6> saved = {regs.vfp[16], regs.vfp[17], regs.r[4],
                                                        regs.r[5],    regs.r[6],    regs.r[kRegLr]};
            if (!plan.PlanPush(memory, sp, saved.data(), saved.size())) {
                return kWriteFailure;
            }
            // The object arrives in R1 and moves to R4 so that it outlasts the pause state query;
            // the caller's R4 was captured for the push just before.
            regs.r[4] = regs.r[1];
            regs.r[kRegSp] = sp - 24;
            typed::EnterCallee(regs, kAfterPauseState);
            plan.SetExit(kPauseStateQuery, 0x479568);
            return kPauseState;
        }
        case kAfterPauseState:
            return AfterPauseState(plan, memory);
        case kAfterFirstStepToZero:
            return AfterFirstStep(plan, memory, false);
        case kAfterFirstStepToFull:
            return AfterFirstStep(plan, memory, true);
        default:
            return 0;
    }
}

}  // namespace

int ExecuteWexorTypedPauseUiAlpha(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                  std::uint32_t* blocks) {
    if (result == nullptr) {
        return 0;
    }
    // The segments change the plan's copy of the registers, not the guest. On a decline or failure
    // the plan is dropped, and the guest code can run from the same PC with its registers and
    // memory as they were.
    TypedStepPlan plan(guest);
    const int code = PauseStep(pc, plan, memory);
    if (code == 0 || code >= kDecline) {
        return code;
    }
    // An ok code is reported only once the commit has succeeded; otherwise the step counts as a
    // failed write.
    return plan.Commit(memory, guest, result, blocks) ? code : kWriteFailure;
}

}  // namespace WexorNativeGame
