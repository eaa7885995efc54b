#include "game/hooks/policy/NativeA32BlockEntryHub.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "game/timing/NativeA32PlayerTemporalBridge.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/actors/NativeActorVisibilityHook.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/policy/NativeBlockEntryDiagnostics.h"
#include "game/hooks/policy/NativeBlockEntryGates.h"
#include "game/hooks/policy/NativeSingleScreenPauseHooks.h"
#include "game/hooks/policy/NativeWidescreenFrustumPolicy.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "game/timing/NativeA32SceneViewProbe.h"

namespace WexorA32Window {

namespace {

using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

bool IsEarlyCompositionPc(std::uint32_t pc) {
    return pc == kNativeEarlyCompositionPcA || pc == kNativeEarlyCompositionPcB;
}

// The PCs at which the steps with PCs of their own act: actor visibility (1), the HD fonts and early
// single-screen hooks (2), the early composition PCs (3), the player update entry (5), the frame-rate
// policy (12), the EnMag trace and the widescreen frustum (15). At any other PC each of those steps
// leaves everything as it is, so they are passed over after one lookup in this set, which is what most
// filtered entries cost. The exit decision and the steps that take every PC (the temporal bridge, the
// composition tracker, the UI lifecycle, the single-screen pause hooks and the diagnostics) run as before.
//
// The set is a bit per word-aligned PC folded onto 4,096 bits: a PC that shares a bit with a step's PC
// takes the full path, where the steps make their own exact tests.
class PolicyStepPcs {
public:
    constexpr PolicyStepPcs() {
        for (const std::uint32_t pc : WexorNativeGame::kNativeActorVisibilityHookPcs) {
            Insert(pc);
        }
        for (const std::uint32_t pc :
             {WexorNativeGame::kNativeVglA4Blit, WexorNativeGame::kNativeVglLookup, kNativeInputUpdateBoundaryPc,
              kNativePauseDrawReturnPc, kNativeEarlyCompositionPcA, kNativeEarlyCompositionPcB, kNativePlayerUpdatePc,
              WexorNativeGame::kNativeBeginFramePacingPc, WexorNativeGame::kNativeGameStateUpdatePc,
              WexorNativeGame::kNativeFramePacingIntervalPc, WexorNativeGame::kNativeFramePacingDeadlinePc,
              kEnMagInitPc, kEnMagUpdatePc, kEnMagDrawPc, kNativeFrustumPc, kNativeOrthographicPc}) {
            Insert(pc);
        }
    }

    constexpr bool MayContain(std::uint32_t pc) const { return (bits_[Word(pc)] >> Bit(pc) & 1) != 0; }

private:
    static constexpr std::uint32_t Word(std::uint32_t pc) { return (pc >> 8) & 63; }
    static constexpr std::uint32_t Bit(std::uint32_t pc) { return (pc >> 2) & 63; }
    constexpr void Insert(std::uint32_t pc) { bits_[Word(pc)] |= std::uint64_t{1} << Bit(pc); }

    std::array<std::uint64_t, 64> bits_{};
};

constexpr PolicyStepPcs kPolicyStepPcs;

void Require(bool applied, const char* what, const WexorNativeGame::NativeFrameRatePolicy& policy) {
    if (!applied) {
        throw std::runtime_error(std::string(what) + policy.LastError());
    }
}

// Step 2: the HD font sites, and otherwise the single-screen hooks that run before the exit decision.
void ObserveFontsAndEarlyHooks(std::uint32_t pc, GuestState& guest, NativeWidescreenProjectionState& state) {
    if (pc == WexorNativeGame::kNativeVglA4Blit || pc == WexorNativeGame::kNativeVglLookup) {
        if (state.hdFonts != nullptr && state.memory != nullptr) {
            if (pc == WexorNativeGame::kNativeVglA4Blit) {
                state.hdFonts->ObserveBlit(guest, *state.memory);
            } else {
                state.hdFonts->ObserveLookup(guest, *state.memory);
            }
        }
        return;
    }
    if (pc == kNativeInputUpdateBoundaryPc || pc == kNativePauseDrawReturnPc) {
        ApplyNativeSingleScreenEntryHooks(pc, guest, state);
    }
}

// Step 5: r0 is the player, r1 the play state.
void ObservePlayerUpdate(const GuestState& guest, MemoryBus& bus, NativeWidescreenProjectionState& state) {
    if (state.playerTimingProbe != nullptr) {
        state.playerTimingProbe->ObserveUpdateEntry(guest);
    }
    if (state.sceneViewProbe != nullptr) {
        state.sceneViewProbe->ObservePlayState(guest.r[1]);
    }
    if (state.extendedDiagnostics) {
        RecordPlayerTiming(bus, state);
    }
}

// Step 10.
void ObserveUiLifecycle(std::uint32_t pc, const GuestState& guest, NativeWidescreenProjectionState& state) {
    if (state.uiBridge == nullptr) {
        return;
    }
    const WexorNativeGame::NativeUiLifecycleObservation observation = state.uiBridge->ObserveGuestEntry(pc);
    if (state.lowerCompositionMarker != nullptr && WexorNativeGame::BeginsNativeGameplayUiPresentation(observation)) {
        *state.lowerCompositionMarker = 2;
    }
    if (state.singleScreen) {
        (void)state.uiBridge->ApplyTopScreenGuestHook(pc, guest.r[0]);
    }
}

// Step 12.
void ApplyFrameRatePolicy(std::uint32_t pc, const GuestState& guest, MemoryBus& bus,
                          WexorNativeGame::NativeFrameRatePolicy& policy) {
    switch (pc) {
        case WexorNativeGame::kNativeBeginFramePacingPc:
            policy.BeginFramePacing(guest.r[0]);
            break;
        case WexorNativeGame::kNativeGameStateUpdatePc:
            Require(policy.ApplyNativeTimeScaleAtGameStateUpdate(guest.r[0], bus),
                    "native frame-rate policy failed: ", policy);
            break;
        case WexorNativeGame::kNativeFramePacingIntervalPc:
            Require(policy.ApplyFramePacingInterval(guest.r[4], bus), "native frame-pacing policy failed: ", policy);
            break;
        case WexorNativeGame::kNativeFramePacingDeadlinePc:
            Require(policy.ApplyFramePacingDeadline(guest.r[4], bus),
                    "native frame-pacing deadline policy failed: ", policy);
            break;
        default:
            break;
    }
}

// Step 9, apart so that the record is built only for a traced entry.
[[gnu::noinline]] void TraceBlockEntry(std::uint32_t pc, const GuestState& guest,
                                       NativeWidescreenProjectionState& state) {
    state.RecordBlockEntry(BuildA32BlockTraceRecord(pc, guest, state));
}

// Steps 7 to 15, for an entry that did not exit; `stepPc` is false when no step with PCs of its own acts
// at pc.
void RunAfterExitDecision(std::uint32_t pc, GuestState& guest, MemoryBus& bus, NativeWidescreenProjectionState& state,
                          bool stepPc) {
    WexorNativeGame::NativeFrameRatePolicy* policy = state.frameRatePolicy;
    if (state.temporalBridge != nullptr && policy != nullptr) {
        state.temporalBridge->ObserveBlockEntry(pc, guest, bus, policy->GameplayClock().Context());
    }
    if (state.compositionTracker != nullptr && !IsEarlyCompositionPc(pc)) {
        state.compositionTracker->ObserveBlockEntry(pc, guest, bus);
    }
    if (state.blockTraceEnabled) {
        TraceBlockEntry(pc, guest, state);
    }
    ObserveUiLifecycle(pc, guest, state);
    if (state.singleScreen) {
        ApplyNativeSingleScreenPauseHooks(pc, guest, bus, state);
    }
    if (stepPc && policy != nullptr) {
        ApplyFrameRatePolicy(pc, guest, bus, *policy);
    }
    if (state.blockProfileEnabled) {
        SampleA32BlockProfile(pc, state);
    }
    if (state.extendedDiagnostics) {
        TraceGameState(pc, guest, bus, state);
        TraceUiLifecycle(pc, guest, state);
        TraceRendererQueue(pc, guest, bus, state);
    }
    if (!stepPc) {
        return;
    }
    // Both act at three and two PCs of their own; every other entry skips the calls.
    if (pc == kEnMagInitPc || pc == kEnMagUpdatePc || pc == kEnMagDrawPc) {
        TraceEnMag(pc, guest, bus, state);
    }
    if (pc == kNativeFrustumPc || pc == kNativeOrthographicPc) {
        ApplyNativeWidescreenFrustumPolicy(pc, guest, state);
    }
}

}  // namespace

void ApplyNativeWidescreenProjectionPolicy(unsigned int pc, GuestState& guest, MemoryBus& bus, void* session) {
    auto& state = *static_cast<NativeWidescreenProjectionState*>(session);
    const bool stepPc = kPolicyStepPcs.MayContain(pc);
    if (stepPc) {
        (void)WexorNativeGame::ApplyNativeActorVisibilityHook(pc, guest, bus, state.actorVisibility);
        ObserveFontsAndEarlyHooks(pc, guest, state);
        if (IsEarlyCompositionPc(pc) && state.compositionTracker != nullptr) {
            state.compositionTracker->ObserveBlockEntry(pc, guest, bus);
        }
    }
    // The title module is asked at every entry; the gates read nothing the player update changes, so
    // they are evaluated with the exit decision.
    const bool active = WexorNativeGame::WexorWholeAotPluginExecutionActive();
    if (stepPc && pc == kNativePlayerUpdatePc) {
        ObservePlayerUpdate(guest, bus, state);
    }
    // No exit without the title module's code running, which the decision itself asks first.
    if (active && ShouldTakeNativeObservableExit(pc, guest, state, active)) {
        TakeNativeObservableExit(pc, guest, state);
    }
    RunAfterExitDecision(pc, guest, bus, state, stepPc);
}

void AttachNativeBlockEntryRuntimes(NativeWidescreenProjectionState& policy, NativeCandidateDispatchState& dispatch) {
    policy.singleScreen = dispatch.topScreen;
    policy.velloruTextRuntime = dispatch.velloruTextRuntime;
    policy.pauseTransactionRuntime = dispatch.pauseTransaction;
    policy.systemPageRuntime = dispatch.systemPage;
    policy.itemDescriptionRuntime = dispatch.itemDescription;
    policy.wideItemsRuntime = dispatch.wideItems;
    policy.lowerCompositionMarker = dispatch.lowerCompositionMarker;
    policy.gameplayRuntime = dispatch.gameplay;
    policy.objectBank = dispatch.objectBank;
    policy.rainAdapter = dispatch.rainAdapter;
    policy.devFreeCamera = dispatch.freeCamera.get();
    policy.topScreenInputLatch = &dispatch.topScreenInputLatch;
    policy.topScreenInputFrame = &dispatch.topScreenInputFrame;
    policy.itemDispatchRuntime = &dispatch.itemDispatchRuntime;
    policy.touchRuntimeSceneLatch = &dispatch.touchRuntimeSceneLatch;
    policy.pauseRouteState = &dispatch.pauseRouteState;
}

}  // namespace WexorA32Window
