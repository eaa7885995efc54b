/*
 * Routes a guest PC to the native code that replaces or wraps it, and returns false when no group
 * claims it. Touch HUD, object bank, rain and top-screen sites are tried in that order, and the
 * first match settles the result, so a PC listed in two groups reaches only the earlier one.
 * Within a match the block-entry policy comes before the owner. A PC that the object bank, rain or
 * source-port owner refuses runs through compiled code instead.
 */
#include <algorithm>
#include <atomic>
#include <mutex>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeDispatchSteps.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"

namespace WexorA32Window {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

namespace {

bool IsTouchHudPc(const NativeCandidateDispatchState& state, std::uint32_t pc) {
    const SolvaneFrontend::TouchHudBridge::Configuration& hud = SolvaneFrontend::NativeTouchHud.configuration;
    // The memory test belongs to the match because RunTouchHudFunction dereferences `state.memory`
    // without checking it again.
    return (pc == hud.itemsHookPc || pc == hud.actionHookPc) && state.memory != nullptr &&
           SolvaneFrontend::NativeTouchHud.Bound();
}

// Runs the whole HUD function and places the buttons around it: the items before, the action button
// after the function returned to its caller.
bool RunTouchHudFunction(NativeCandidateDispatchState& state, std::uint32_t pc, GuestState& guest,
                         ExecutionResult* result, std::uint32_t budget, std::uint32_t* executed) {
    SolvaneFrontend::TouchHudBridge& hud = SolvaneFrontend::NativeTouchHud;
    NativeDispatchOwners& owners = Owners(state);
    const std::uint32_t itemsPc = hud.configuration.itemsHookPc;
    const std::uint32_t actionPc = hud.configuration.actionHookPc;
    if (pc == itemsPc) {
        bool live = false;
        // A zero r0 short-circuits the test, so the bridge is not asked and `live` stays false.
        if (guest.r[0] != 0 && owners.TouchHudGameplay(hud, *state.memory)) {
            SolvaneFrontend::TouchHudAnchors anchors;
            {
                // The lock covers only the copy; the validity check then works on a snapshot that
                // cannot change under it.
                std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchHudMutex);
                anchors = SolvaneFrontend::TouchHudLayout;
            }
            live = SolvaneFrontend::ValidTouchHudAnchors(anchors);
        }
        // Stored on every items visit, false included, so a HUD that was live stops being so once
        // gameplay ends or the anchors turn invalid. Placing the items below depends on r0 alone,
        // not on this flag.
        SolvaneFrontend::TouchHudLive.store(live, std::memory_order_release);
        if (guest.r[0] != 0) {
            owners.TouchHudPlaceItems(hud, *state.memory);
        }
    }
    // Read before the run, because the guest function may overwrite r14. The value is both the
    // stop address and the test for a finished call.
    const std::uint32_t caller = guest.r[14];
    if (!RunThroughCompiledCode(state, pc, guest, result, budget, executed, caller)) {
        return false;
    }
    // A handled run may still end early, for example when the budget is spent. With r14 = 0x1000,
    // the action button is placed only if the result's PC is 0x1000; any other PC means the
    // function has not yet returned.
    if (pc == actionPc && result->pc == caller) {
        owners.TouchHudPlaceAction(hud, *state.memory);
    }
    return true;
}

}  // namespace

void CountHandledSourcePortBlock(NativeCandidateDispatchState& state, std::uint32_t pc) {
    // Counts every handled source-port block; the steps below are for the lower-screen composition
    // alone, and its marker and bridge are both optional.
    ++state.sourcePortCalls;
    if (pc != kTopScreenGameplayCompositionPrefix) {
        return;
    }
    ++state.lowerCompositionSkips;
    if (state.lowerCompositionMarker != nullptr) {
        *state.lowerCompositionMarker = 2;
    }
    if (state.uiBridge != nullptr) {
        Owners(state).ObserveGameplayComposition(*state.uiBridge);
    }
}

bool ExecuteProductTopScreenHook(std::uint32_t pc, GuestState& guest, MemoryBus& bus, ExecutionResult* result,
                                 std::uint32_t budget, std::uint32_t* executed, void* user) {
    if (user == nullptr || result == nullptr) {
        return false;
    }
    NativeCandidateDispatchState& state = *static_cast<NativeCandidateDispatchState*>(user);
    // Taken before any group is tried, since it also clears the marker: an entry observed for one
    // PC must not suppress the policy on a later visit, even if this call ends in false.
    const bool alreadyObserved = TakeObservedEntry(state, pc);
    NativeDispatchOwners& owners = Owners(state);

    if (IsTouchHudPc(state, pc)) {
        ObserveBlockEntry(state, pc, guest, bus, alreadyObserved);
        return RunTouchHudFunction(state, pc, guest, result, budget, executed);
    }
    if (state.objectBank != nullptr && state.memory != nullptr &&
        SortedContains(WexorNativeGame::ObjectBankExtension::HookPcs(), pc)) {
        ObserveBlockEntry(state, pc, guest, bus, alreadyObserved);
        if (owners.ObjectBank(*state.objectBank, pc, guest, result, executed)) {
            return true;
        }
        // The entry was already observed above, so a refusal goes straight to compiled code, with
        // 0 as stop address because nothing has to follow the function's return.
        return RunThroughCompiledCode(state, pc, guest, result, budget, executed, 0);
    }
    if (state.rainAdapter != nullptr && state.memory != nullptr) {
        const std::span<const std::uint32_t> rainPcs = WexorNativeGame::TopScreenRainAdapter::HookPcs();
        // A linear search, so this list need not be sorted, whereas the SortedContains lookups
        // rely on ascending order.
        if (std::find(rainPcs.begin(), rainPcs.end(), pc) != rainPcs.end()) {
            ObserveBlockEntry(state, pc, guest, bus, alreadyObserved);
            if (owners.Rain(*state.rainAdapter, pc, guest, result, executed)) {
                return true;
            }
            return RunThroughCompiledCode(state, pc, guest, result, budget, executed, 0);
        }
    }
    if (state.topScreen && state.memory != nullptr && SortedContains(state.dispatchSites, pc)) {
        ObserveBlockEntry(state, pc, guest, bus, alreadyObserved);
        // The Game Over draw has to be among the dispatch sites to get here. Its result is
        // returned as it is, without the source-port count or the fallback below.
        if (pc == kPauseRendererVisibilityNativeDraw) {
            return ExecuteTopScreenGameOverDraw(state, guest, result, budget, executed);
        }
        if (owners.SourcePortBlock(pc, guest, state, result, executed)) {
            CountHandledSourcePortBlock(state, pc);
            return true;
        }
        return RunThroughCompiledCode(state, pc, guest, result, budget, executed, 0);
    }
    return false;
}

}  // namespace WexorA32Window
