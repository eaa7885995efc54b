/*
 * Routes a block entry by its program counter, letting the frame-rate policy act before the
 * observers. The probe runs second and the temporal bridge last, so the bridge receives the
 * gameplay clock context as the policy left it for this entry. A refusal throws out of the
 * callback, and neither observer then sees the entry.
 */
#include "app/window/NativeA32BlockEntryHub.h"

#include <stdexcept>
#include <string>

#include "app/timing/NativeA32PlayerTemporalBridge.h"
#include "app/timing/NativeFrameRatePolicy.h"
#include "app/timing/NativeWidescreenProjectionState.h"
#include "runtime/guest/cpu/GuestState.h"
#include "tools/diagnostics/NativeA32SceneViewProbe.h"

namespace WexorA32Window {

namespace {

// Must follow the refused call directly, because the reason comes from the policy's last error.
void Require(bool applied, const char* what, const WexorNativeGame::NativeFrameRatePolicy& policy) {
    if (!applied) {
        throw std::runtime_error(std::string(what) + policy.LastError());
    }
}

}  // namespace

void ApplyNativeWidescreenProjectionPolicy(unsigned int pc, wexor::recomp::a32::GuestState& state,
                                           wexor::recomp::a32::MemoryBus& bus, void* session) {
    // The cast is unchecked and the result is dereferenced at once, so the session must be
    // non-null and of this type.
    auto& policyState = *static_cast<NativeWidescreenProjectionState*>(session);
    WexorNativeGame::NativeFrameRatePolicy* policy = policyState.frameRatePolicy;
    if (policy != nullptr) {
        switch (pc) {
            case WexorNativeGame::kNativeBeginFramePacingPc:
                // The register differs by site: r0 here and at the game-state update, r4 at the
                // interval and deadline sites. This call has no result checked by Require.
                policy->BeginFramePacing(state.r[0]);
                break;
            case WexorNativeGame::kNativeGameStateUpdatePc:
                Require(policy->ApplyNativeTimeScaleAtGameStateUpdate(state.r[0], bus),
                        "native frame-rate policy failed: ", *policy);
                break;
            case WexorNativeGame::kNativeFramePacingIntervalPc:
                Require(policy->ApplyFramePacingInterval(state.r[4], bus),
                        "native frame-pacing policy failed: ", *policy);
                break;
            case WexorNativeGame::kNativeFramePacingDeadlinePc:
                Require(policy->ApplyFramePacingDeadline(state.r[4], bus),
                        "native frame-pacing deadline policy failed: ", *policy);
                break;
            default:
                break;
        }
    }
    // The player's timing is observed at its update. This build has no temporal ledger to hand the
    // snapshot to (the session attaches none), so the capture only keeps the probe's own record.
    if (pc == kNativePlayerUpdatePc && policyState.playerTimingProbe != nullptr) {
        (void)policyState.playerTimingProbe->Capture(bus);
    }
    // The gameplay clock belongs to the policy, so a bridge without a policy observes nothing.
    if (policyState.temporalBridge != nullptr && policy != nullptr) {
        policyState.temporalBridge->ObserveBlockEntry(pc, state, bus, policy->GameplayClock().Context());
    }
}

}  // namespace WexorA32Window
