/*
 * Carries an actor's teardown and the update loop's init and update calls forward one step at a
 * time. PlanStep chooses the piece by PC; the piece edits the plan's registers, queues its stores
 * and sets the exit, and the plan is committed only when the code is below Decline. Teardown goes
 * through the destroy routine, the model context, six owned slots and the last owned resource,
 * leaving the step whenever a guest routine has to run. Between steps its state lives in guest
 * registers: R4 the slot index, R5 the slot base, R6 the actor, R7 zero.
 */
#include "game/hooks/typed/TypedActorLifecycle.h"

#include <algorithm>
#include <array>

#include "game/hooks/typed/TypedStepPlan.h"
#include "runtime/guest/cpu/A32CompareFlags.h"

namespace WexorNativeGame {
namespace {

using typed::TypedStepPlan;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kRegLr;
using wexor::recomp::a32::kRegSp;
using wexor::recomp::a32::SetCompareFlags;
using Code = TypedActorLifecycleCode;

// The destroy routine's pieces.
constexpr std::uint32_t kDestroyEntry = 0x2D644C;
// These four addresses are given to the guest routines as return addresses and are also listed in
// kEntries, so a routine's return starts the next step of the teardown.
constexpr std::uint32_t kAfterDestroyRoutine = 0x2D646C;
constexpr std::uint32_t kAfterModelContextRelease = 0x2D649C;
constexpr std::uint32_t kAfterSlotRelease = 0x2D64BC;
constexpr std::uint32_t kAfterLastResourceRelease = 0x2D64E0;
constexpr std::uint32_t kModelContextLiteral = 0x2D64F0;
// The update loop's callback calls.
constexpr std::uint32_t kInitCall = 0x4615D8;
constexpr std::uint32_t kAfterInit = 0x4615E8;
constexpr std::uint32_t kInitResume = 0x461698;
constexpr std::uint32_t kUpdateCall = 0x4617A4;

constexpr std::array<std::uint32_t, 8> kEntries = {kDestroyEntry,
                                                   kAfterDestroyRoutine,
                                                   kAfterModelContextRelease,
                                                   kAfterSlotRelease,
                                                   kAfterLastResourceRelease,
                                                   kInitCall,
                                                   kAfterInit,
                                                   kUpdateCall};

// Actor fields.
constexpr std::uint32_t kInitRoutine = 0x134;
constexpr std::uint32_t kDestroyRoutine = 0x138;
constexpr std::uint32_t kUpdateRoutine = 0x13C;
constexpr std::uint32_t kModelContext = 0x178;
constexpr std::uint32_t kOwnedSlots = 0x17C;
constexpr std::uint32_t kLastOwnedResource = 0x194;
constexpr std::uint32_t kLifecycleByte = 0x198;
// Six words from 0x17C end at 0x194, exactly where the last owned resource begins.
constexpr std::uint32_t kSlotCount = 6;
constexpr std::uint32_t kPlayContextOffset = 60;  // from the update loop's SP

constexpr int Int(Code code) {
    return static_cast<int>(code);
}

// Every actor field a step touches lies in [actor, actor + 0x199).
bool ActorFits(std::uint32_t actor) {
    return actor != 0 && typed::AddressFits(actor, kLifecycleByte, 1);
}

// The release method of an owned object: the second entry of its method table.
int ReadMethod(const NativeA32Memory& memory, std::uint32_t object, std::uint32_t entryOffset, std::uint32_t* method) {
    // The entry offset is in bytes and chosen by the caller: 4 for the slots and the last
    // resource, 16 for the object that releases the model context.
    std::uint32_t table = 0;
    if (!typed::ReadGuest(memory, object, &table)) {
        return Int(Code::ReadFailure);
    }
    // A table address too high to hold the entry is a Decline; ReadFailure is kept for reads that
    // were tried and failed.
    if (!typed::AddressFits(table, entryOffset, 4)) {
        return Int(Code::Decline);
    }
    return typed::ReadGuest(memory, table + entryOffset, method) ? 0 : Int(Code::ReadFailure);
}

// Last piece of the teardown: clears the last resource field with R7, sets the lifecycle byte to 2
// and undoes the push made by DestroyEntry.
int FinishDestroy(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    const std::uint32_t actor = regs.r[6];
    if (!plan.PlanStore(memory, actor + kLastOwnedResource, regs.r[7], 4) ||
        !plan.PlanStore(memory, actor + kLifecycleByte, 2, 1)) {
        return Int(Code::WriteFailure);
    }
    std::array<std::uint32_t, 6> saved{};
    // If no guest routine had to run since the entry, the push is still only planned and guest
    // memory does not hold it yet, so the words come from the plan. After any callback the push
    // has been committed and is read back from the guest stack.
    if (plan.HasPush()) {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            saved[i] = plan.PushedWord(i);
        }
    } else {
        if (!typed::AddressFits(regs.r[kRegSp], 0, 24)) {
            return Int(Code::Decline);
        }
        if (!typed::ReadGuestWords(memory, regs.r[kRegSp], &saved)) {
            return Int(Code::ReadFailure);
        }
    }
    regs.r[0] = 2;
    for (std::size_t i = 0; i < 5; ++i) {
        // Same order as the push: words 0 to 4 return to R4 to R8, and word 5, the caller's LR,
        // becomes the exit address.
        regs.r[4 + i] = saved[i];
    }
    regs.r[kRegSp] += 24;
    plan.SetExit(saved[5], 0x2D64EC);
    return Int(Code::DestroyReturn);
}

// Reached once all six slots are done. A zero resource ends the teardown within the same step; a
// set one is released first, and FinishDestroy clears the field when the release method returns.
int LastOwnedResource(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    const std::uint32_t actor = regs.r[6];
    std::uint32_t resource = 0;
    if (!typed::ReadGuest(memory, actor + kLastOwnedResource, &resource)) {
        return Int(Code::ReadFailure);
    }
    regs.r[0] = resource;
    // The guest's condition flags are part of the state a step leaves behind, so each zero test
    // made here is also recorded as a guest compare.
    SetCompareFlags(regs, resource, 0);
    if (resource == 0) {
        return FinishDestroy(plan, memory);
    }
    std::uint32_t method = 0;
    if (const int failed = ReadMethod(memory, resource, 4, &method); failed != 0) {
        return failed;
    }
    regs.r[1] = method;
    typed::EnterCallee(regs, kAfterLastResourceRelease);
    plan.SetExit(method, 0x2D64DC);
    return Int(Code::ResourceCleanupDispatch);
}

// A zero slot is stored as R7 and the scan goes on; a set one is released through its method.
int OwnedSlots(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    const std::uint32_t actor = regs.r[6];
    // The loop counter is the guest's R4 itself, so the scan can stop for a callback and continue
    // later. With slots 0 and 1 zero and slot 2 set, two stores are planned and the step leaves
    // with R4 = 2 and R5 = actor + 8, which AfterSlotRelease then uses to clear slot 2.
    while (regs.r[4] < kSlotCount) {
        regs.r[5] = actor + 4 * regs.r[4];
        std::uint32_t slot = 0;
        if (!typed::ReadGuest(memory, regs.r[5] + kOwnedSlots, &slot)) {
            return Int(Code::ReadFailure);
        }
        regs.r[0] = slot;
        SetCompareFlags(regs, slot, 0);
        if (slot != 0) {
            std::uint32_t method = 0;
            if (const int failed = ReadMethod(memory, slot, 4, &method); failed != 0) {
                return failed;
            }
            regs.r[1] = method;
            typed::EnterCallee(regs, kAfterSlotRelease);
            plan.SetExit(method, 0x2D64B8);
            return Int(Code::ResourceCleanupDispatch);
        }
        if (!plan.PlanStore(memory, regs.r[5] + kOwnedSlots, regs.r[7], 4)) {
            return Int(Code::WriteFailure);
        }
        // The compare uses the index before the increment, in the same order as in
        // AfterSlotRelease.
        SetCompareFlags(regs, regs.r[4], kSlotCount - 1);
        regs.r[4] += 1;
    }
    return LastOwnedResource(plan, memory);
}

// A zero context goes straight on to the slots, with R4 reset because OwnedSlots starts from
// whatever index it holds. A set context is released by a separate object, and its field is
// cleared only after that call returns.
int ModelContext(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    const std::uint32_t actor = regs.r[6];
    std::uint32_t context = 0;
    if (!typed::ReadGuest(memory, actor + kModelContext, &context)) {
        return Int(Code::ReadFailure);
    }
    regs.r[0] = context;
    SetCompareFlags(regs, context, 0);
    if (context == 0) {
        regs.r[4] = 0;
        return OwnedSlots(plan, memory);
    }
    // The releasing object is two reads away: the literal gives the holder's address, and the
    // holder gives the object.
    std::uint32_t holder = 0;
    std::uint32_t object = 0;
    if (!typed::ReadGuest(memory, kModelContextLiteral, &holder) || !typed::ReadGuest(memory, holder, &object)) {
        return Int(Code::ReadFailure);
    }
    std::uint32_t method = 0;
    if (const int failed = ReadMethod(memory, object, 16, &method); failed != 0) {
        return failed;
    }
    // R0 held the context for the zero test; for the call the object takes R0 and the context
    // moves to R1.
    regs.r[0] = object;
    regs.r[1] = context;
    regs.r[2] = object;
    regs.r[3] = method;
    typed::EnterCallee(regs, kAfterModelContextRelease);
    plan.SetExit(method, 0x2D6498);
    return Int(Code::ResourceCleanupDispatch);
}

int DestroyEntry(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    const std::uint32_t actor = regs.r[0];
    // The push needs 24 bytes below SP, and a smaller SP would wrap around when lowered.
    if (!ActorFits(actor) || regs.r[kRegSp] < 24) {
        return Int(Code::Decline);
    }
    std::uint32_t destroy = 0;
    if (!typed::ReadGuest(memory, actor + kDestroyRoutine, &destroy)) {
        return Int(Code::ReadFailure);
    }
    // Taken before R6 and R7 are reused, so the caller's values are the ones saved. FinishDestroy
    // relies on this order.
    const std::array<std::uint32_t, 6> saved = {regs.r[4], regs.r[5], regs.r[6], regs.r[7], regs.r[8], regs.r[kRegLr]};
    if (!plan.PlanPush(memory, regs.r[kRegSp], saved.data(), saved.size())) {
        return Int(Code::WriteFailure);
    }
    regs.r[kRegSp] -= 24;
    // R6 and R7 carry the actor and the zero through the whole teardown; the later pieces read
    // them and do not reload them.
    regs.r[6] = actor;
    regs.r[7] = 0;
    regs.r[2] = destroy;
    SetCompareFlags(regs, destroy, 0);
    if (destroy == 0) {
        return ModelContext(plan, memory);
    }
    regs.r[0] = actor;
    typed::EnterCallee(regs, kAfterDestroyRoutine);
    plan.SetExit(destroy, 0x2D6468);
    return Int(Code::DestroyCallbackDispatch);
}

// The index and slot base come back through a guest routine, so they must still agree before
// anything is stored. For an actor at 0x1000 and index 2, R5 has to be 0x1008, and the word
// cleared is at 0x1184.
int AfterSlotRelease(TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    const std::uint32_t slotIndex = regs.r[4];
    if (slotIndex >= kSlotCount || regs.r[5] != regs.r[6] + 4 * slotIndex) {
        return Int(Code::Decline);
    }
    if (!plan.PlanStore(memory, regs.r[5] + kOwnedSlots, regs.r[7], 4)) {
        return Int(Code::WriteFailure);
    }
    SetCompareFlags(regs, slotIndex, kSlotCount - 1);
    regs.r[4] = slotIndex + 1;
    // Index 5 was the last slot; after any lower one the scan resumes at the next index.
    return slotIndex == kSlotCount - 1 ? LastOwnedResource(plan, memory) : OwnedSlots(plan, memory);
}

// The init or update call of the update loop: R0 = actor, R1 = the play context, R2 = the routine.
int CallbackCall(TypedStepPlan& plan, const NativeA32Memory& memory, std::uint32_t routineOffset,
                 std::uint32_t returnPc, std::uint32_t value, Code code) {
    // In the update loop the actor is in R4, not in R6 as in the teardown.
    GuestState& regs = plan.registers;
    const std::uint32_t actor = regs.r[4];
    if (!ActorFits(actor) || !typed::AddressFits(regs.r[kRegSp], kPlayContextOffset, 4)) {
        return Int(Code::Decline);
    }
    std::uint32_t routine = 0;
    std::uint32_t playContext = 0;
    if (!typed::ReadGuest(memory, actor + routineOffset, &routine) ||
        !typed::ReadGuest(memory, regs.r[kRegSp] + kPlayContextOffset, &playContext)) {
        return Int(Code::ReadFailure);
    }
    regs.r[0] = actor;
    regs.r[1] = playContext;
    regs.r[2] = routine;
    typed::EnterCallee(regs, returnPc);
    plan.SetExit(routine, value);
    return Int(code);
}

int PlanStep(std::uint32_t pc, TypedStepPlan& plan, const NativeA32Memory& memory) {
    GuestState& regs = plan.registers;
    switch (pc) {
        case kDestroyEntry:
            return DestroyEntry(plan, memory);
        case kInitCall:
            return CallbackCall(plan, memory, kInitRoutine, kAfterInit, 0x4615E4, Code::InitCallbackDispatch);
        case kUpdateCall:
            // The return address 0x4617B4 is not in kEntries, so no step here follows the update
            // routine, unlike the init call.
            return CallbackCall(plan, memory, kUpdateRoutine, 0x4617B4, 0x4617B0, Code::UpdateCallbackDispatch);
        case kAfterInit:
            if (!ActorFits(regs.r[4])) {
                return Int(Code::Decline);
            }
            // The init routine field receives R10, the update loop's register, and the guest then
            // continues at kInitResume.
            if (!plan.PlanStore(memory, regs.r[4] + kInitRoutine, regs.r[10], 4)) {
                return Int(Code::WriteFailure);
            }
            plan.SetExit(kInitResume, kAfterInit);
            return Int(Code::InitCallbackReturn);
        default:
            break;
    }
    // The destroy chain's return points keep the actor in R6.
    if (!ActorFits(regs.r[6])) {
        return Int(Code::Decline);
    }
    switch (pc) {
        case kAfterDestroyRoutine:
            // Cleared only now that the routine has returned; the teardown then continues with the
            // model context in the same step.
            if (!plan.PlanStore(memory, regs.r[6] + kDestroyRoutine, regs.r[7], 4)) {
                return Int(Code::WriteFailure);
            }
            return ModelContext(plan, memory);
        case kAfterModelContextRelease:
            if (!plan.PlanStore(memory, regs.r[6] + kModelContext, regs.r[7], 4)) {
                return Int(Code::WriteFailure);
            }
            regs.r[4] = 0;
            return OwnedSlots(plan, memory);
        case kAfterSlotRelease:
            return AfterSlotRelease(plan, memory);
        // Only kAfterLastResourceRelease can get here, since the caller admits no PC outside
        // kEntries. A new entry needs its own case.
        default:
            return FinishDestroy(plan, memory);
    }
}

}  // namespace

std::span<const std::uint32_t> TypedActorLifecycleEntryPoints() {
    // The span refers to a constant with static storage, so it stays valid for the life of the
    // program.
    return kEntries;
}

int ExecuteWexorTypedActorLifecycle(std::uint32_t pc, GuestState& guest, NativeA32Memory& memory,
                                    ExecutionResult* result, std::uint32_t* blocks) {
    if (result == nullptr || std::find(kEntries.begin(), kEntries.end(), pc) == kEntries.end()) {
        return Int(Code::None);
    }
    TypedStepPlan plan(guest);
    const int code = PlanStep(pc, plan, memory);
    // The numeric order of the codes matters: everything from Decline up drops the plan, so a new
    // success code has to be numbered below it.
    if (code >= Int(Code::Decline)) {
        return code;
    }
    return plan.Commit(memory, guest, result, blocks) ? code : Int(Code::WriteFailure);
}

}  // namespace WexorNativeGame
