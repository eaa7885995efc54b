// The two transactional call-sequence replacements: the audio request callback and the dyna interaction
// reset. Both decide the whole step on a plan and commit it only then.

#include <array>

#include "game/hooks/typed/TypedCallSequences.h"
#include "game/hooks/typed/TypedStepPlan.h"
#include "runtime/guest/cpu/A32CompareFlags.h"

namespace WexorNativeGame {
namespace {

using typed::TypedStepPlan;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrZ;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
using wexor::recomp::a32::SetCompareFlags;
using wexor::recomp::a32::WithNzcv;

constexpr std::uint32_t kAudioEntry = 0x465304;
constexpr std::uint32_t kAudioAfterAcquire = 0x465318;
constexpr std::uint32_t kAudioAfterStatusQuery = 0x465348;
constexpr std::uint32_t kAudioReturn = 0x465364;
// This is the address of a word that holds the globals pointer, not the pointer itself, so it is
// read from guest memory.
constexpr std::uint32_t kAudioGlobalsLiteral = 0x465368;
constexpr std::uint32_t kAudioAcquireRoutine = 0x30EE14;
constexpr std::uint32_t kAudioStatusQueryRoutine = 0x481580;
constexpr std::uint32_t kAudioCleanupRoutine = 0x30EDE0;
constexpr std::uint32_t kRequestStatus = 156;
constexpr std::uint32_t kGlobalsStatus = 40;

// The order matters: 1 to 4 name steps that are committed, and everything from `kAudioDecline` up
// is returned without a commit. Zero stays free for a null result or an unknown PC.
enum AudioCode : int {
    kAcquire = 1,
    kStatusQuery = 2,
    kCleanup = 3,
    kCallbackReturn = 4,
    kAudioDecline = 5,
    kAudioReadFailure = 6,
    kAudioWriteFailure = 7
};

// R0 = SP and the call of the reference cleanup, which returns to the callback's epilogue.
int EnterCleanup(TypedStepPlan& plan) {
    plan.registers.r[0] = plan.registers.r[kRegSp];
    typed::EnterCallee(plan.registers, kAudioReturn);
    // The second argument is the address 4 bytes before the return address, as at the other two
    // calls: 0x465360 and 0x465364 here.
    plan.SetExit(kAudioCleanupRoutine, 0x465360);
    return kCleanup;
}

// Expects R4 to hold the address of the request pointer, as the entry step left it. Registers
// change only in the plan, so a failure halfway leaves the guest as it was.
int AudioAfterAcquire(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    std::uint32_t request = 0;
    std::uint32_t globals = 0;
    if (!typed::ReadGuest(memory, regs.r[4], &request) || !typed::ReadGuest(memory, kAudioGlobalsLiteral, &globals)) {
        return kAudioReadFailure;
    }
    // Both ranges are checked before the offsets are added, so neither sum can wrap. A null
    // request passes here and skips its read below.
    if (!typed::AddressFits(globals, kGlobalsStatus, 4) || !typed::AddressFits(request, kRequestStatus, 4)) {
        return kAudioDecline;
    }
    // A null request reads as status -1.
    std::uint32_t status = 0xFFFFFFFFu;
    std::uint32_t expected = 0;
    if ((request != 0 && !typed::ReadGuest(memory, request + kRequestStatus, &status)) ||
        !typed::ReadGuest(memory, globals + kGlobalsStatus, &expected)) {
        return kAudioReadFailure;
    }
    regs.r[0] = status;
    regs.r[1] = expected;
    // R4 changes its meaning here, from the request's address to the globals; the step after the
    // status query relies on that.
    regs.r[4] = globals;
    SetCompareFlags(regs, status, expected);
    // An expected value of 0xFFFFFFFF also matches a null request, which then takes this path.
    if (status == expected) {
        std::uint32_t pending = 0;
        // This is the stack word whose address the entry step passed to the acquire routine in R0.
        if (!typed::ReadGuest(memory, regs.r[kRegSp], &pending)) {
            return kAudioReadFailure;
        }
        regs.r[0] = pending;
        SetCompareFlags(regs, pending, 0);
        if (pending != 0) {
            typed::EnterCallee(regs, kAudioAfterStatusQuery);
            plan.SetExit(kAudioStatusQueryRoutine, 0x465344);
            return kStatusQuery;
        }
        // With nothing pending the byte at globals + 4 is cleared without a query. An address that
        // would wrap counts as a write failure here, not as a decline.
        if (!typed::AddressFits(globals, 4, 1) || !plan.PlanStore(memory, globals + 4, 0, 1)) {
            return kAudioWriteFailure;
        }
    }
    return EnterCleanup(plan);
}

// Each case runs up to the next guest call or return. Between cases the state lives only in guest
// registers and on the guest stack, so R4 and SP must be exactly what the previous step left.
int AudioStep(std::uint32_t pc, TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    const std::uint32_t sp = regs.r[kRegSp];
    switch (pc) {
        case kAudioEntry: {
            // The push needs 16 bytes below SP; a smaller SP would wrap.
            if (sp < 16) {
                return kAudioDecline;
            }
            // The return case reads the words back in this same order, with LR last.
            const std::array<std::uint32_t, 4> saved = {regs.r[3], regs.r[4], regs.r[5], regs.r[kRegLr]};
            if (!plan.PlanPush(memory, sp, saved.data(), saved.size())) {
                return kAudioWriteFailure;
            }
            regs.r[kRegSp] = sp - 16;
            // R4 and R1 must take the argument before R0 is overwritten with the new SP. For SP
            // 0x1000, R0 and SP both become 0xFF0, the slot that holds the saved R3.
            regs.r[4] = regs.r[0];
            regs.r[1] = regs.r[0];
            regs.r[0] = sp - 16;
            typed::EnterCallee(regs, kAudioAfterAcquire);
            plan.SetExit(kAudioAcquireRoutine, 0x465314);
            return kAcquire;
        }
        case kAudioAfterAcquire:
            return AudioAfterAcquire(plan, memory);
        case kAudioAfterStatusQuery:
            SetCompareFlags(regs, regs.r[0], 12);
            // The comparison is unsigned: 12 clears the byte, while 13 or a negative code such as
            // 0xFFFFFFFF does not.
            if (regs.r[0] <= 12) {
                if (!typed::AddressFits(regs.r[4], 4, 1) || !plan.PlanStore(memory, regs.r[4] + 4, 0, 1)) {
                    return kAudioWriteFailure;
                }
            }
            return EnterCleanup(plan);
        case kAudioReturn: {
            if (!typed::AddressFits(sp, 0, 16)) {
                return kAudioDecline;
            }
            std::array<std::uint32_t, 4> saved{};
            if (!typed::ReadGuestWords(memory, sp, &saved)) {
                return kAudioReadFailure;
            }
            regs.r[3] = saved[0];
            regs.r[4] = saved[1];
            regs.r[5] = saved[2];
            regs.r[kRegSp] = sp + 16;
            // Control goes to the LR saved at entry; the LR register itself is not reloaded.
            plan.SetExit(saved[3], kAudioReturn);
            return kCallbackReturn;
        }
        default:
            return 0;
    }
}

// The dyna interaction table: 50 entries of flags, states and bound targets.
constexpr std::uint32_t kDynaEntries = 50;
constexpr std::uint32_t kDynaFlags = 0x151C;
// The two bases are never read from; they only form the values left in R2 and LR. For index 3 the
// reads are at R1 + 0x1522, context + 0x200A and context + 0xC30.
constexpr std::uint32_t kDynaStateBase = 0x1F98;
constexpr std::uint32_t kDynaState = 0x2004;
constexpr std::uint32_t kDynaRecordBase = 0xA98;
constexpr std::uint32_t kDynaRecordTarget = 0xAEC;
constexpr std::uint32_t kDynaRecordStride = 108;
constexpr std::uint32_t kTargetInteractionByte = 0x1B8;

enum DynaCode : int { kMatch = 1, kMiss = 2, kDynaReadFailure = 3, kDynaWriteFailure = 4 };

// Scans for the first active entry bound to the target in R2 and clears one byte of that target.
// The saved words are written below SP, but SP itself stays put because the whole function, return
// included, is one step.
int DynaStep(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    // The scan overwrites R2 and the miss path overwrites LR, so the arguments and the return
    // address come from this copy.
    const GuestState entry = regs;
    const std::uint32_t context = entry.r[0];
    const std::uint32_t sp = entry.r[kRegSp];
    if (sp <= 7) {
        return kDynaWriteFailure;
    }
    const std::array<std::uint32_t, 2> saved = {entry.r[4], entry.r[kRegLr]};
    if (!plan.PlanPush(memory, sp, saved.data(), saved.size())) {
        return kDynaWriteFailure;
    }
    // Every address the scan forms stays below 2^32 when the highest of each kind does.
    if (!typed::AddressFits(entry.r[1], kDynaFlags + 2 * kDynaEntries, 0) ||
        !typed::AddressFits(context, kDynaState + 2 * kDynaEntries, 0) ||
        !typed::AddressFits(context, kDynaRecordTarget + kDynaRecordStride * (kDynaEntries - 1), 4)) {
        return kDynaReadFailure;
    }
    bool matched = false;
    std::uint32_t index = 0;
    for (; index < kDynaEntries && !matched; ++index) {
        std::uint16_t flags = 0;
        if (!typed::ReadGuest(memory, entry.r[1] + kDynaFlags + 2 * index, &flags)) {
            return kDynaReadFailure;
        }
        regs.r[2] = flags;
        if ((flags & 1) == 0) {
            continue;
        }
        regs.r[2] = context + kDynaStateBase + 2 * index;
        std::uint16_t state = 0;
        if (!typed::ReadGuest(memory, context + kDynaState + 2 * index, &state)) {
            return kDynaReadFailure;
        }
        // Only the low two bits count: 1 and 5 pass, 3 does not. This skip zeroes R12, while the
        // flag skip above leaves it alone.
        if ((state & 3) != 1) {
            regs.r[12] = 0;
            continue;
        }
        regs.r[2] = context + kDynaRecordBase + kDynaRecordStride * index;
        std::uint32_t bound = 0;
        if (!typed::ReadGuest(memory, context + kDynaRecordTarget + kDynaRecordStride * index, &bound)) {
            return kDynaReadFailure;
        }
        regs.r[12] = bound;
        // An unbound entry never matches, even when the target in R2 is null.
        if (bound != 0 && bound == entry.r[2]) {
            if (!typed::AddressFits(entry.r[2], kTargetInteractionByte, 1) ||
                !plan.PlanStore(memory, entry.r[2] + kTargetInteractionByte, 0, 1)) {
                return kDynaWriteFailure;
            }
            matched = true;
        }
    }
    regs.r[0] = entry.r[2];
    // The loop's increment still runs after a match: a hit at entry 7 ends with index 8 and gives
    // R3 = 7. A miss gives 50.
    regs.r[3] = matched ? index - 1 : kDynaEntries;
    if (matched) {
        regs.r[1] = 0;
    } else {
        regs.r[kRegLr] = context + kDynaRecordBase;
    }
    // Z and C set are the flags of comparing two equal values; both outcomes leave them.
    regs.cpsr = WithNzcv(regs.cpsr, kCpsrZ | kCpsrC);
    plan.SetExit(entry.r[kRegLr], matched ? 0x483CA4 : 0x47AFAC);
    return matched ? kMatch : kMiss;
}

}  // namespace

int ExecuteWexorTypedAudioRequestCallback(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                          ExecutionResult* result, std::uint32_t* blocks) {
    if (result == nullptr) {
        return 0;
    }
    TypedStepPlan plan(guest);
    const int code = AudioStep(pc, plan, memory);
    // A decline or failure must return before the commit, so that the plan is dropped and the
    // guest stays unchanged.
    if (code == 0 || code >= kAudioDecline) {
        return code;
    }
    return plan.Commit(memory, guest, result, blocks) ? code : kAudioWriteFailure;
}

int ExecuteWexorTypedDynaInteractionReset(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                          std::uint32_t* blocks) {
    if (result == nullptr) {
        return 0;
    }
    TypedStepPlan plan(guest);
    const int code = DynaStep(plan, memory);
    // A miss is still committed, because its registers, flags and stack words must reach the
    // guest.
    if (code >= kDynaReadFailure) {
        return code;
    }
    return plan.Commit(memory, guest, result, blocks) ? code : kDynaWriteFailure;
}

}  // namespace WexorNativeGame
