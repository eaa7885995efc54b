/*
 * Runs the game-over draw as a sequence of guest calls that come back to the same hook PC. On the
 * auxiliary route the first entry saves the caller's registers, hides pause children and sets the
 * pause viewport; later entries draw the pause page, run the game's own routine, set the full
 * viewport and return to the caller. The phase kept in the dispatch state tells each entry which
 * step is due. Other routes run the game's routine at once and leave the phase at its start.
 */
#include <stdexcept>
#include <string>

#include "game/hooks/dispatch/NativeDispatchSteps.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

namespace WexorA32Window {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;

namespace {

// The game's viewport routine and its pause page draw, which the auxiliary draw calls in turn.
constexpr std::uint32_t kTopScreenViewportCall = 0x002FEABC;
constexpr std::uint32_t kTopScreenPausePageDraw = 0x0041EC50;

// The stored value names the step the next entry performs, so it is advanced before the guest is
// handed on: 0, 1, 2, 3, 4 and back to 0.
enum GameOverPhase : std::uint32_t {
    kPrepare = 0,
    kPageDraw = 1,
    kGameRoutine = 2,
    kRestoreViewport = 3,
    kReturnToCaller = 4,
};

// Makes the guest call `entry` with r0..r3 = `args` and return to the hook.
void CallFromHook(GuestState& guest, ExecutionResult* result, std::uint32_t* executed, std::uint32_t entry,
                  const std::array<std::uint32_t, 4>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        guest.r[i] = args[i];
    }
    // LR is the hook PC itself and not the instruction after it, so the callee's return enters the
    // hook again for the next phase.
    guest.r[14] = kPauseRendererVisibilityNativeDraw;
    CompleteNativeReplacement(guest, result, executed, entry, kPauseRendererVisibilityNativeDraw);
}

// The guest calls in between may overwrite the argument registers, so they are put back before the
// game's routine runs and again before the caller resumes.
void RestoreArguments(const NativeCandidateDispatchState& state, GuestState& guest) {
    for (std::size_t i = 0; i < state.gameOverSavedArgs.size(); ++i) {
        guest.r[i] = state.gameOverSavedArgs[i];
    }
}

bool Prepare(NativeCandidateDispatchState& state, GuestState& guest, ExecutionResult* result, std::uint32_t budget,
             std::uint32_t* executed) {
    NativeDispatchOwners& owners = Owners(state);
    TopScreenPauseDrawInputs inputs;
    std::string error;
    if (!ReadTopScreenPauseDrawInputs(*state.memory, &inputs, &error) ||
        !owners.PrepareGameOverDraw(*state.memory, guest.r[0], inputs, state.touchRuntimeSceneLatch != 0,
                                    &state.rendererVisibilityRoute, &error)) {
        throw std::runtime_error("TopScreen GameOver prepare: " + error);
    }
    // Only the auxiliary mode starts the sequence. Here the phase is still kPrepare, so the next
    // entry prepares afresh.
    if (state.rendererVisibilityRoute.fade_step != kTopScreenGameOverAuxiliaryRouteMode) {
        return RunThroughCompiledCode(state, kPauseRendererVisibilityNativeDraw, guest, result, budget, executed, 0);
    }
    // This must precede CallFromHook, which overwrites r0 to r3 and LR with the viewport call's
    // values.
    for (std::size_t i = 0; i < state.gameOverSavedArgs.size(); ++i) {
        state.gameOverSavedArgs[i] = guest.r[i];
    }
    state.gameOverSavedLr = guest.r[14];
    if (!owners.BeginPauseChildSuppression(*state.memory, TopScreenPauseChildSuppressionSet::GameOver,
                                           &state.pauseChild, &error)) {
        throw std::runtime_error("TopScreen GameOver auxiliary draw: " + error);
    }
    // The phase moves on only once the suppression has begun; a throw above leaves it at kPrepare.
    state.gameOverPhase = kPageDraw;
    CallFromHook(guest, result, executed, kTopScreenViewportCall, {0, 40, 480, 320});
    return true;
}

}  // namespace

bool ExecuteTopScreenGameOverDraw(NativeCandidateDispatchState& state, GuestState& guest, ExecutionResult* result,
                                  std::uint32_t budget, std::uint32_t* executed) {
    switch (state.gameOverPhase) {
        case kPrepare:
            return Prepare(state, guest, result, budget, executed);
        case kPageDraw:
            state.gameOverPhase = kGameRoutine;
            // No arguments are loaded for the page draw; r0 to r3 are not restored until the next
            // phase.
            guest.r[14] = kPauseRendererVisibilityNativeDraw;
            CompleteNativeReplacement(guest, result, executed, kTopScreenPausePageDraw,
                                      kPauseRendererVisibilityNativeDraw);
            return true;
        case kGameRoutine: {
            std::string error;
            // The page draw has returned by now, so the children are restored before the game's
            // own routine runs.
            if (!Owners(state).EndPauseChildSuppression(*state.memory, state.pauseChild, &error)) {
                throw std::runtime_error("TopScreen GameOver restore: " + error);
            }
            state.gameOverPhase = kRestoreViewport;
            RestoreArguments(state, guest);
            // This LR makes the game's routine return to the hook, where kRestoreViewport is then
            // due.
            guest.r[14] = kPauseRendererVisibilityNativeDraw;
            return RunThroughCompiledCode(state, kPauseRendererVisibilityNativeDraw, guest, result, budget, executed,
                                          0);
        }
        case kRestoreViewport:
            state.gameOverPhase = kReturnToCaller;
            CallFromHook(guest, result, executed, kTopScreenViewportCall, {0, 0, 480, 400});
            return true;
        // Reached for kReturnToCaller and for an out-of-range phase. The phase is reset first,
        // then LR and the resume PC both become the address saved in Prepare.
        default:
            state.gameOverPhase = kPrepare;
            RestoreArguments(state, guest);
            guest.r[14] = state.gameOverSavedLr;
            CompleteNativeReplacement(guest, result, executed, state.gameOverSavedLr,
                                      kPauseRendererVisibilityNativeDraw);
            return true;
    }
}

}  // namespace WexorA32Window
