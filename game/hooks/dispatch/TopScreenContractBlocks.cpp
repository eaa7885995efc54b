// The contract and dispatch blocks of the single-screen source port: the item dispatch, the gameplay
// composition prefix (whose lower-screen composition is left out), the verified control-flow and
// float-load contracts and the fixed blocks, tried in this order.

#include <bit>
#include <stdexcept>
#include <string>

#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/NativeDispatchPcs.h"
#include "game/hooks/dispatch/TopScreenSourcePortResume.h"
#include "game/topscreen/dispatch/TopScreenItemDispatch.h"
#include "game/topscreen/hud/TopScreenHudCompositorGate.h"
#include "game/topscreen/hud/TopScreenNativeTouchQuad28Layout.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "game/topscreen/pause/TopScreenPauseDrawRouting.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "runtime/guest/cpu/A32CompareFlags.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorA32Window {

using namespace WexorNativeGame;
using wexor::recomp::a32::GuestState;

namespace {

// The words the fixed blocks read.
constexpr std::uint32_t kTouchButtonWord = 0x50AF68;
constexpr std::uint32_t kPageOwnerD = 0x50A530;

// 0x2E278C: the prefix of the gameplay draw up to its lower-screen composition, whose registers, stack
// values and flags the code after the skipped composition expects.
bool GameplayCompositionPrefix(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    // All the checks that can decline here come before the first register write, so a false from
    // them leaves the guest as it was. The sixteen bytes tested for writing are the four stack
    // words stored below, and the resume PC comes from the verified control-flow contract of
    // 0x2E27C0, not from the hook's own PC.
    NativeA32Memory& memory = *state.memory;
    GuestState& guest = visit.guest;
    const std::uint32_t sp = guest.r[13];
    std::uint32_t limit = 0;
    std::uint32_t value = 0;
    std::uint32_t resume = 0;
    if (!memory.Read32(0x2E2A6C, &limit) || !memory.Read32(guest.r[4] + 0x7F38, &value) ||
        !memory.IsWritable(sp + 0x1DC, 16) || !ResolveTopScreenControlFlow(0x2E27C0, &resume)) {
        return false;
    }
    // Register 16 of the VFP file is moved as raw bits, with no float arithmetic, so its exact
    // pattern reaches registers 1 to 3 and the stack.
    const std::uint32_t scale = guest.vfp[16];
    guest.r[1] = limit;
    guest.vfp[3] = scale;
    // The value read above lies at r8 + 0x338, since 0x7F38 - 0x7C00 = 0x338.
    guest.r[8] = guest.r[4] + 0x7C00;
    guest.vfp[0] = value;
    guest.vfp[1] = scale;
    guest.vfp[2] = scale;
    // From sp + 0x1DC upwards the stack receives scale, scale, scale, value.
    if (!memory.Write32(sp + 0x1DC, guest.vfp[3]) || !memory.Write32(sp + 0x1E0, guest.vfp[1]) ||
        !memory.Write32(sp + 0x1E4, guest.vfp[3]) || !memory.Write32(sp + 0x1E8, guest.vfp[0])) {
        return false;
    }
    // The flags come from comparing the value in r0 with the limit in r1, in that order; swapping
    // the two would turn round the ordered conditions tested after the resume.
    guest.r[0] = value;
    wexor::recomp::a32::SetCompareFlags(guest, guest.r[0], guest.r[1]);
    return visit.GoTo(resume);
}

bool TouchButtonDraw(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    std::uint32_t button = 0;
    if (!state.memory->Read32(kTouchButtonWord, &button)) {
        return false;
    }
    // Leaving the call out goes to 0x41EAE4 with LR untouched, whereas making it sets LR to
    // 0x41EAE4 so that the routine returns there.
    return SuppressTopScreenTouchButtonDraw(button) ? visit.GoTo(visit.pc + 4) : visit.Call(0x42DDA8);
}

// Without a projection the block declines. Otherwise the pause values are adjusted first and the
// guest call to 0x2FBC50 follows, so that routine runs after the adjustment.
bool PauseProjection(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    if (state.pauseProjection == nullptr) {
        return false;
    }
    // A projection that cannot be applied leaves the pause values as the game wrote them.
    (void)ApplyTopScreenPauseProjection(*state.memory, *state.pauseProjection, nullptr, state.topScreenConfig);
    return visit.Call(0x2FBC50);
}

bool PausePageGate(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    std::uint32_t ownerD = 0;
    if (!state.memory->Read32(kPageOwnerD, &ownerD)) {
        return false;
    }
    const bool itemsPage = state.wideItems != nullptr && state.wideItems->itemsPageActive;
    // The condition groups as (itemsPage || ownerD != 0): either one is enough to jump to
    // 0x41EC10. With neither, the gate only reports false and has changed no register.
    return itemsPage || ownerD != 0 ? visit.GoTo(0x41EC10) : false;
}

bool QuestDrawGate(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    bool suppressed = false;
    std::string error;
    if (!ReadTopScreenQuestPageDrawSuppressed(*state.memory, state.touchRuntimeSceneLatch != 0, &suppressed, &error)) {
        throw std::runtime_error("TopScreen Quest draw gate: " + error);
    }
    // A suppressed draw resumes at LR, so the routine at the hook ends before its body runs. When
    // it is not suppressed, false leaves the guest where it stands.
    return suppressed ? visit.Return() : false;
}

bool TouchButtonPageDraw(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    NativeA32Memory& memory = *state.memory;
    // The layout is best effort: a touch quad it cannot move stays where the game put it.
    (void)ApplyTopScreenNativeTouchQuad28Layout(memory, nullptr, nullptr);
    std::uint32_t button = 0;
    TopScreenPauseDrawInputs inputs;
    if (!memory.Read32(kTouchButtonWord, &button) || !ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr)) {
        return false;
    }
    // The inputs are read after the layout step, and a failed read declines without undoing what
    // the layout moved.
    if (SuppressTopScreenTouchButtonPageDraw(button, inputs)) {
        return visit.GoTo(visit.pc + 4);
    }
    // The hook stands for a call through r1, so LR is set by hand to 0x42F5D0 and the target is
    // taken from the register. The skipping path above leaves both r1 and LR alone.
    visit.guest.r[14] = visit.pc + 4;
    return visit.GoTo(visit.guest.r[1]);
}

bool FixedBlock(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    switch (visit.pc) {
        case 0x41DDC8:
            return visit.GoTo(0x41DEC8);
        case 0x41EAE0:
            return TouchButtonDraw(visit, state);
        case 0x41EB28:
            return PauseProjection(visit, state);
        case 0x41EB40:
            return PausePageGate(visit, state);
        case 0x42B9F4:
            return QuestDrawGate(visit, state);
        case 0x42E644:
            // One instruction is replaced: r0 becomes 0 and the guest goes on at the next address.
            visit.guest.r[0] = 0;
            return visit.GoTo(0x42E648);
        case 0x42EC2C:
            // N is cleared and Z set while the other flags keep their values, so conditions at
            // 0x42F294 see a zero, non-negative result.
            visit.guest.cpsr = (visit.guest.cpsr & ~wexor::recomp::a32::kCpsrN) | wexor::recomp::a32::kCpsrZ;
            return visit.GoTo(0x42F294);
        case 0x42F5CC:
            return TouchButtonPageDraw(visit, state);
        case 0x442F38:
            return visit.Return();
        default:
            return false;
    }
}

}  // namespace

// The visit is a copy, but its guest member is a reference, so register changes made by a block
// reach the caller.
bool ExecuteTopScreenContractBlock(SourcePortVisit visit, NativeCandidateDispatchState& state) {
    GuestState& guest = visit.guest;
    // The item dispatch leaves its own resume address in r15, which is why the hand-over takes the
    // target from there.
    if (ExecuteTopScreenItemDispatch(visit.pc, *state.memory, guest, state.topScreenInputFrame,
                                     state.itemDispatchRuntime)) {
        return visit.GoTo(guest.r[15]);
    }
    if (visit.pc == kTopScreenGameplayCompositionPrefix) {
        return GameplayCompositionPrefix(visit, state);
    }
    std::uint32_t target = 0;
    // A contract of this kind is a bare jump: only the PC changes, and LR and the flags stay.
    if (ResolveTopScreenControlFlow(visit.pc, &target)) {
        return visit.GoTo(target);
    }
    std::uint8_t floatRegister = 0;
    std::uint32_t bits = 0;
    if (ResolveTopScreenFloatLoad(visit.pc, &floatRegister, &bits)) {
        // The bits go into the register unconverted; a contract giving 0x3F800000, for instance,
        // makes it read as 1.0f.
        guest.vfp[floatRegister] = bits;
        return visit.GoTo(visit.pc + 4);
    }
    return FixedBlock(visit, state);
}

}  // namespace WexorA32Window
