#include "game/hooks/policy/NativeBlockEntryGates.h"

#include <algorithm>
#include <mutex>
#include <span>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/dispatch/TopScreenItemDispatch.h"
#include "game/topscreen/hud/TopScreenHudCompositorGate.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "runtime/guest/module/TitleModuleLoader.h"

namespace WexorA32Window {

namespace {

bool Contains(std::span<const std::uint32_t> sorted, std::uint32_t pc) {
    return std::binary_search(sorted.begin(), sorted.end(), pc);
}

bool SiteGate(std::uint32_t pc, const NativeWidescreenProjectionState& state) {
    if (pc == kNativeCameraUpdatePc) {
        if (state.singleScreen) {
            return true;
        }
        if (state.devFreeCamera == nullptr) {
            return false;
        }
        std::lock_guard<std::mutex> lock(state.devFreeCamera->mutex);
        return state.devFreeCamera->enabled;
    }
    if (pc == kNativeCameraZoomPc) {
        return state.topScreenConfig.camera_zoom_percent != 100;
    }
    return true;
}

// An item-dispatch entry hands over only when the item-dispatch runtime asks for it, which needs guest
// memory, the input frame and that runtime; without one of the three the gate is false at every entry.
bool ItemDispatchGate(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                      const NativeWidescreenProjectionState& state) {
    if (!WexorNativeGame::IsTopScreenItemDispatchEntry(pc)) {
        return true;
    }
    if (state.memory == nullptr || state.topScreenInputFrame == nullptr || state.itemDispatchRuntime == nullptr) {
        return false;
    }
    return WexorNativeGame::ShouldObserveTopScreenItemDispatch(pc, *state.memory, guest, *state.topScreenInputFrame,
                                                               *state.itemDispatchRuntime);
}

}  // namespace

NativeBlockEntryGates EvaluateNativeBlockEntryGates(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                                                    const NativeWidescreenProjectionState& state, bool active) {
    NativeBlockEntryGates gates;
    gates.site = SiteGate(pc, state);
    gates.itemDispatch = ItemDispatchGate(pc, guest, state);
    gates.active = active;
    // The gameplay runtime's hook PCs hand over only when that runtime asks for them (it exists in the
    // single-screen profile alone); the rain adapter's when the adapter asks for them (in every profile).
    if (Contains(WexorNativeGame::TopScreenGameplayRuntime::HookPcs(), pc)) {
        gates.gameplay = state.gameplayRuntime != nullptr && state.gameplayRuntime->ShouldObserve(pc);
    }
    if (Contains(WexorNativeGame::ObjectBankExtension::HookPcs(), pc)) {
        gates.objectBank = state.objectBank != nullptr && state.objectBank->ShouldObserve(pc);
    }
    const std::span<const std::uint32_t> rain = WexorNativeGame::TopScreenRainAdapter::HookPcs();
    if (std::find(rain.begin(), rain.end(), pc) != rain.end()) {
        gates.rain = state.rainAdapter != nullptr && state.rainAdapter->ShouldObserve(pc);
    }
    return gates;
}

bool NativeObservableExitSiteHolds(std::uint32_t pc, const NativeWidescreenProjectionState& state) {
    if (pc == kNativeInputUpdateBoundaryPc) {
        // The song text must run its text routine here, or a pause transaction is pending or under way.
        const bool songText = state.velloruTextRuntime != nullptr && state.velloruTextRuntime->NeedsExecution();
        const WexorNativeGame::TopScreenPauseTransactionRuntime* pause = state.pauseTransactionRuntime;
        const bool transaction =
            pause != nullptr &&
            (pause->Request() != WexorNativeGame::TopScreenPauseRequest::None || pause->StepCount() != 0);
        if (!songText && !transaction) {
            return false;
        }
    }
    if (pc == kNativePauseDrawReturnPc) {
        // An item description under way, or one due and shown, hands this site over.
        const WexorNativeGame::TopScreenItemDescriptionRuntime* description = state.itemDescriptionRuntime;
        if (description == nullptr || (description->QueuedCalls() == 0 && !(description->due && description->shown))) {
            return false;
        }
    }
    if (!Contains(state.blockEntryNativeSites, pc)) {
        return false;
    }
    if (pc == kNativeQuestStatusPagePc) {
        // The native Quest draw takes the block only while the game's own draw is suppressed; without
        // guest memory or the latch, or on a failed read, the game's block runs.
        if (state.memory == nullptr || state.touchRuntimeSceneLatch == nullptr) {
            return false;
        }
        bool suppressed = false;
        return WexorNativeGame::ReadTopScreenQuestPageDrawSuppressed(*state.memory, *state.touchRuntimeSceneLatch != 0,
                                                                     &suppressed, nullptr) &&
               suppressed;
    }
    return true;
}

bool ShouldTakeNativeObservableExit(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                                    const NativeWidescreenProjectionState& state, bool active) {
    return active && Contains(state.blockEntryNativeSites, pc) && NativeObservableExitSiteHolds(pc, state) &&
           EvaluateNativeBlockEntryGates(pc, guest, state, active).All();
}

void TakeNativeObservableExit(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                              NativeWidescreenProjectionState& state) {
    if (state.candidateDispatch != nullptr) {
        state.candidateDispatch->observedEntryPc = pc;
        state.candidateDispatch->observedEntryPending = true;
    }
    WexorNativeGame::WexorWholeAotPluginObservableExit(pc, guest);
}

}  // namespace WexorA32Window
