/*
 * Routes the single-screen UI hooks by guest PC to native blocks that make, skip or surround the
 * game call standing at the hook. The entry point tries the optional runtimes first, then the
 * table in Blocks, then the camera and contract blocks. A block that needs several guest calls
 * sets LR to its own hook and is entered again after each return, with its progress held in the
 * dispatch state. Most blocks first read the pause draw inputs and decline when that read fails.
 * The pause route state is shared by several of them.
 */
#include "game/hooks/dispatch/TopScreenUiSourcePortBlocks.h"

#include <optional>

#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/TopScreenSourcePortResume.h"
#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"
#include "game/topscreen/pause/TopScreenAlternateRenderers.h"
#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"
#include "game/topscreen/pause/TopScreenPauseController.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "game/topscreen/pause/TopScreenPauseDrawRouting.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "game/topscreen/pause/TopScreenRendererVisibility.h"
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"
#include "game/topscreen/pause/TopScreenTouchCoordinateSuppression.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorA32Window {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;

namespace {

// The game routines the blocks call, skip or come back from.
constexpr std::uint32_t kRoutedCompositionCall = 0x300240;
constexpr std::uint32_t kPauseOverlayCall = 0x41C500;
constexpr std::uint32_t kOverlayDraw = 0x41F308;
constexpr std::uint32_t kPausePageDraw = 0x41D1A8;
constexpr std::uint32_t kPauseControllerUpdate = 0x41AFAC;
constexpr std::uint32_t kRendererDraw = 0x2F1280;
constexpr std::uint32_t kTouchCoordinateUpdate = 0x4289DC;
constexpr std::uint32_t kAlternateRendererCall = 0x42A278;
// This is the alternate renderer hook, 0x300538, plus 4.
constexpr std::uint32_t kAlternateRendererResume = 0x30053C;
constexpr std::uint32_t kRendererVisibilityCall = 0x427A3C;
constexpr std::uint32_t kLowerLayerCall = 0x42CB54;
constexpr std::uint32_t kItemsLayerCall = 0x42CBCC;
constexpr std::uint32_t kSceneLayerCall = 0x4228E4;

// Without a scene the answer is false for every state number, so a stale scene_state is never
// compared.
bool SceneStateIs(const TopScreenPauseDrawInputs& inputs, std::uint8_t sceneState) {
    return inputs.scene_present && inputs.scene_state == sceneState;
}

// One object serves one entry. Anything that must last until the hook is entered again has to live
// in the dispatch state, not here. The methods return true once the guest has been handed on and
// false when the block declines.
struct Blocks {
    SourcePortVisit visit;
    NativeCandidateDispatchState& state;

    NativeA32Memory& Memory() { return *state.memory; }
    GuestState& Guest() { return visit.guest; }

    bool ReadInputs(TopScreenPauseDrawInputs* inputs) {
        return ReadTopScreenPauseDrawInputs(Memory(), inputs, nullptr);
    }
    bool RouteActive(const TopScreenPauseDrawInputs& inputs) {
        // The resolver gets the address of the stored route state, the same one PageProjection
        // uses, so the answer can depend on earlier entries and not on the inputs alone.
        return ResolveTopScreenPauseRouteActive(inputs, &state.pauseRouteState);
    }
    // The UI bridge is optional; without one the edge is dropped silently. Callers pass nullopt
    // when no pause edge is to be presented.
    void SetPauseEdge(const std::optional<TopScreenPauseEdgeGeometry>& edge) {
        if (state.uiBridge != nullptr) {
            state.uiBridge->SetTopScreenPauseEdgePresentation(edge);
        }
    }

    // 0x41952C, 0x4198B0: the composition call with its screen target swapped while the pause is routed.
    bool RoutedComposition() {
        TopScreenPauseDrawInputs inputs;
        if (!ReadInputs(&inputs)) {
            return false;
        }
        // Only r1 is replaced before the call; the other argument registers go through as the game
        // set them. The routine returns behind the hook, so one entry is enough.
        Guest().r[1] = ResolveTopScreenPauseRoutedCommand(Guest().r[1], RouteActive(inputs));
        return visit.Call(kRoutedCompositionCall);
    }

    // 0x419874
    bool PauseOverlay() {
        TopScreenPauseDrawInputs inputs;
        if (!ReadInputs(&inputs)) {
            return false;
        }
        return RouteActive(inputs) ? visit.Call(kPauseOverlayCall) : visit.Skip();
    }

    // 0x419838: the overlay drawn inside the pause viewport while the route is active.
    bool OverlayViewport() {
        // The reference points into the dispatch state, so assignments to it last between entries.
        // Phase 0 sets the viewport, phase 1 draws the overlay and phase 2 finishes.
        std::uint8_t& phase = state.overlayViewportDrawPhase;
        TopScreenPauseDrawInputs inputs;
        if (phase == 0) {
            if (!ReadInputs(&inputs)) {
                return false;
            }
            // The route is asked for in phase 0 only. Once started, the sequence runs to its end
            // even if the pause stops being routed meanwhile.
            if (RouteActive(inputs)) {
                phase = 1;
                visit.SetPauseViewport();
                return visit.CallAndComeBack(kTopScreenViewportRoutine);
            }
            SetPauseEdge(std::nullopt);
            return visit.Call(kOverlayDraw);
        }
        if (phase == 1) {
            phase = 2;
            return visit.CallAndComeBack(kOverlayDraw);
        }
        // Reset before the read that can fail, so that declining here does not leave the next
        // overlay draw starting in the middle of the sequence.
        phase = 0;
        SetPauseEdge(std::nullopt);
        if (!ReadInputs(&inputs)) {
            return false;
        }
        // The full viewport is set only for the scene-five case; otherwise no viewport call is
        // made here and the code after the hook runs with the one in force.
        if (!UseTopScreenSceneFiveViewport(inputs)) {
            return visit.Skip();
        }
        visit.SetFullViewport();
        // This last call returns to 0x41983C, past the hook, which ends the sequence.
        return visit.Call(kTopScreenViewportRoutine);
    }

    // 0x419850: the pause page drawn inside the alternate pause viewport.
    bool PausePageViewport() {
        std::uint8_t& phase = state.viewportDrawPhase;
        if (phase == 0) {
            TopScreenPauseDrawInputs inputs;
            if (!ReadInputs(&inputs)) {
                return false;
            }
            if (!UseTopScreenAlternatePauseViewport(inputs)) {
                return visit.Call(kPausePageDraw);
            }
            // The viewport arguments overwrite r0, which the page draw needs. It is kept in the
            // state because this object does not outlive the entry; r1 to r3 are not saved.
            state.savedViewportR0 = Guest().r[0];
            phase = 1;
            visit.SetPauseViewport();
            return visit.CallAndComeBack(kTopScreenViewportRoutine);
        }
        if (phase == 1) {
            phase = 2;
            // The saved r0 goes back just before the page draw. Coming back afterwards lets phase
            // 2 set the full viewport.
            Guest().r[0] = state.savedViewportR0;
            return visit.CallAndComeBack(kPausePageDraw);
        }
        phase = 0;
        state.savedViewportR0 = 0;
        visit.SetFullViewport();
        return visit.Call(kTopScreenViewportRoutine);
    }

    // Runs in phase 0. Two of the outcomes finish in this one entry; only
    // RunUpdateThenDrawAlternate sets phase 1 and has the update return to the hook so that the
    // renderers can follow.
    bool PauseControllerDecision() {
        TopScreenPauseControllerInputs inputs;
        TopScreenPauseControllerAction action = TopScreenPauseControllerAction::RunUpdate;
        // The order matters: the resolver and the route check both use the inputs, and the short
        // circuit keeps them from running on a failed read.
        if (!ReadTopScreenPauseControllerInputs(Memory(), &inputs, nullptr) ||
            !ResolveTopScreenPauseController(Memory(), inputs, RouteActive(inputs.draw), &state.pauseControllerState,
                                             &action, nullptr)) {
            return false;
        }
        switch (action) {
            case TopScreenPauseControllerAction::RunUpdateThenDrawAlternate:
                state.pauseControllerDrawPhase = 1;
                return visit.CallAndComeBack(kPauseControllerUpdate);
            case TopScreenPauseControllerAction::SkipUpdate:
                return visit.Skip();
            default:
                return visit.Call(kPauseControllerUpdate);
        }
    }

    bool PauseControllerFinish() {
        // Phase and renderer pair are cleared before the read that can fail, so a decline leaves
        // no old renderer address for a later sequence.
        state.pauseControllerDrawPhase = 0;
        state.alternateRendererPair = {};
        TopScreenPauseControllerInputs inputs;
        if (!ReadTopScreenPauseControllerInputs(Memory(), &inputs, nullptr)) {
            return false;
        }
        if (UseTopScreenSceneFiveViewport(inputs.draw)) {
            SetPauseEdge(std::nullopt);
        } else {
            // The edge is built from freshly read inputs, since the update and the renderers have
            // run since the decision was made.
            const TopScreenPauseDrawInputs& draw = inputs.draw;
            SetPauseEdge(BuildTopScreenPauseEdgeGeometry(draw.scene_present, draw.scene_state, draw.pause_state, 0, 0,
                                                         1.0f, 1.0f, draw.pause_owner_b != 0, false));
        }
        // The update has already run in this sequence, so the hook's call is passed over and the
        // guest goes on at 0x419890.
        return visit.Skip();
    }

    // 0x41988C: the pause controller update, followed while the pause is routed by the two alternate
    // renderers drawn inside the pause viewport.
    bool PauseControllerDraw() {
        // Phases: 0 decides and may run the update, 1 prepares the renderers and sets the pause
        // viewport, 2 and 3 draw them, 4 sets the full viewport and 5 finishes. A value above 5
        // starts again at 0.
        std::uint8_t& phase = state.pauseControllerDrawPhase;
        if (phase == 0 || phase > 5) {
            phase = 0;
            return PauseControllerDecision();
        }
        if (phase == 1) {
            if (!PrepareTopScreenPauseAlternateRenderers(Memory(), &state.pauseControllerState,
                                                         &state.alternateRendererPair, nullptr)) {
                // The sequence starts over at the next update rather than drawing half-prepared renderers.
                phase = 0;
                state.alternateRendererPair = {};
                return false;
            }
            phase = 2;
            visit.SetPauseViewport();
            return visit.CallAndComeBack(kTopScreenViewportRoutine);
        }
        // Phases 2 and 3 draw the first and the second renderer; a missing one passes on to the next phase.
        while (phase == 2 || phase == 3) {
            // The index is the phase less 2, and the phase advances before the test. With a pair
            // of {0, R}, phase 2 reads 0 and moves to 3, then the loop reads R, moves to 4 and
            // draws R. With {0, 0} the loop ends at 4 and the full viewport is set in the same
            // entry.
            const std::uint32_t renderer = state.alternateRendererPair[phase - 2];
            ++phase;
            if (renderer != 0) {
                // The renderer's address is the routine's r0. After the draw the hook is entered
                // again with the phase already advanced.
                Guest().r[0] = renderer;
                return visit.CallAndComeBack(kRendererDraw);
            }
        }
        if (phase == 4) {
            phase = 5;
            visit.SetFullViewport();
            return visit.CallAndComeBack(kTopScreenViewportRoutine);
        }
        return PauseControllerFinish();
    }

    // 0x41E984: the game's touch-coordinate update, after which the coordinates read as untouched while
    // the pause is routed.
    bool TouchCoordinateUpdate() {
        // The first entry only runs the game's update and asks to come back. Suppressing before it
        // would let the update write the coordinates again.
        if (state.touchCoordinateUpdatePhase == 0) {
            state.touchCoordinateUpdatePhase = 1;
            return visit.CallAndComeBack(kTouchCoordinateUpdate);
        }
        // Cleared before the reads, so that a decline below makes the next entry begin with the
        // game's update.
        state.touchCoordinateUpdatePhase = 0;
        TopScreenPauseDrawInputs inputs;
        std::uint32_t ownerC = 0;
        std::uint32_t mode = 0;
        if (!ReadInputs(&inputs) || !Memory().Read32(0x506CE8, &ownerC) || !Memory().Read32(0x4FDABC, &mode)) {
            return false;
        }
        TopScreenTouchCoordinateRouteState latch{state.touchRuntimeSceneLatch};
        const bool suppress =
            ResolveTopScreenTouchCoordinateSuppression(inputs, RouteActive(inputs), ownerC != 0, mode == 1, &latch);
        // Written back before the suppression is applied, so the latch is kept even if that write
        // fails. RendererVisibility, the game-over draw and the Quest draw gate read the same
        // latch.
        state.touchRuntimeSceneLatch = latch.child_latch;
        if (suppress && !ApplyTopScreenTouchCoordinateSuppression(Memory(), nullptr)) {
            return false;
        }
        return visit.Skip();
    }

    // 0x300538: the alternate renderers hidden around the game's call that would draw them for the
    // second screen.
    bool AlternateRendererDraw() {
        // The flag marks the second entry, after the game's call has returned. It is cleared
        // whether or not the restore succeeds, so the next entry counts as a first one.
        if (state.alternateRendererRestore) {
            (void)EndTopScreenAlternateRendererSuppression(Memory(), state.alternateRendererState, nullptr);
            state.alternateRendererRestore = false;
            return visit.GoTo(kAlternateRendererResume);
        }
        TopScreenPauseDrawInputs inputs;
        if (!ReadInputs(&inputs)) {
            return false;
        }
        // In scene state 5 the call is left out altogether, so there is nothing to hide or
        // restore.
        if (SceneStateIs(inputs, 5)) {
            return visit.Skip();
        }
        if (!UseTopScreenAlternatePauseViewport(inputs)) {
            return visit.Call(kAlternateRendererCall);
        }
        if (!BeginTopScreenAlternateRendererSuppression(Memory(), &state.alternateRendererState, nullptr)) {
            // What a failing write left hidden is put back before the game's own call runs.
            (void)EndTopScreenAlternateRendererSuppression(Memory(), state.alternateRendererState, nullptr);
            return false;
        }
        // Set only after the suppression has succeeded, and before the call that returns here.
        // Without it the second entry would hide the renderers and call again instead of restoring
        // them.
        state.alternateRendererRestore = true;
        return visit.CallAndComeBack(kAlternateRendererCall);
    }

    // 0x300544: the renderer visibility route decides whether the game's renderer update runs.
    bool RendererVisibility() {
        TopScreenPauseDrawInputs inputs;
        std::uint16_t redrawGate = 0;
        if (!ReadInputs(&inputs) || !Memory().Read16(0x58799C, &redrawGate)) {
            return false;
        }
        // At the hook r0 and r1 already hold the arguments of the game's call, which serve here as
        // controller and scene address. They are only read, so the call below still receives them.
        const std::uint32_t scene = Guest().r[1];
        TopScreenRendererVisibilityInputs route;
        route.controller = Guest().r[0];
        route.scene_present = scene != 0;
        route.title_states = SceneStateIs(inputs, 3) && (inputs.pause_state == 1 || inputs.pause_state == 2);
        route.touch_latch = state.touchRuntimeSceneLatch != 0;
        route.child_screen_active = inputs.child_screen_active;
        // The half-word is taken as signed: 0xFFFF becomes -1, not 65535.
        route.redraw_gate = static_cast<std::int16_t>(redrawGate);
        // The scene fields are read only for a non-zero address; otherwise they keep the defaults
        // of the input structure and scene_present is false.
        if (scene != 0 &&
            (!Memory().Read8(scene + 0x100, &route.scene_state) || !Memory().Read32(scene + 0x104, &route.scene_word) ||
             !Memory().Read16(scene + 0x318C, &route.scene_phase))) {
            return false;
        }
        TopScreenRendererVisibilityAction action;
        // The route state passed here is also the one the game-over draw fills and then tests for
        // its auxiliary mode.
        if (!ResolveTopScreenRendererVisibilityRoute(Memory(), route, &state.rendererVisibilityRoute, &action,
                                                     nullptr)) {
            return false;
        }
        return action.skip_renderer_update ? visit.Skip() : visit.Call(kRendererVisibilityCall);
    }

    // 0x30052C, 0x300550: the lower and the items layer, left out in scene state 5 (and the items layer
    // while the wide items page draws it).
    bool LayerCall(std::uint32_t routine) {
        TopScreenPauseDrawInputs inputs;
        if (!ReadInputs(&inputs)) {
            return false;
        }
        if (SceneStateIs(inputs, 5)) {
            return visit.Skip();
        }
        // Both layers share this method, so the PC test confines the wide items rule to the items
        // layer; at 0x30052C an active items page changes nothing.
        if (visit.pc == 0x300550 && state.wideItems != nullptr && state.wideItems->itemsPageActive) {
            return visit.Skip();
        }
        return visit.Call(routine);
    }

    // 0x300520
    bool SceneLayer() {
        TopScreenPauseDrawInputs inputs;
        if (!ReadInputs(&inputs)) {
            return false;
        }
        // State 7 is left out here as well, unlike in LayerCall, which skips only for state 5.
        if (SceneStateIs(inputs, 5) || SceneStateIs(inputs, 7)) {
            return visit.Skip();
        }
        return visit.Call(kSceneLayerCall);
    }

    // 0x1DADCC
    bool TitleLogoFadeHold() {
        // The result is preset and then passed for the hold to fill in. It supplies r0, r1 and the
        // resume address, so the guest does not simply go on at the next instruction. LR is left
        // alone.
        TopScreenTitleLogoFadeHoldResult hold{0, 1, 0x1DAFF8};
        if (!ApplyTopScreenTitleLogoFadeHold(Memory(), Guest().r[4], Guest().r[5], Guest().vfp[16], &hold, nullptr)) {
            return false;
        }
        // Counts only the holds that were applied; a decline has already returned above.
        ++state.titleLogoFadeHoldCalls;
        Guest().r[0] = hold.r0;
        Guest().r[1] = hold.r1;
        return visit.GoTo(hold.resume_pc);
    }

    // Step 6; nullopt when the PC is not one of these blocks.
    std::optional<bool> Table() {
        switch (visit.pc) {
            case 0x41952C:
            case 0x4198B0:
                return RoutedComposition();
            case 0x419874:
                return PauseOverlay();
            case 0x419838:
                return OverlayViewport();
            case 0x419850:
                return PausePageViewport();
            case 0x41988C:
                return PauseControllerDraw();
            case 0x41E984:
                return TouchCoordinateUpdate();
            case 0x300538:
                return AlternateRendererDraw();
            case 0x300544:
                return RendererVisibility();
            case 0x30052C:
                return LayerCall(kLowerLayerCall);
            case 0x300550:
                return LayerCall(kItemsLayerCall);
            case 0x300520:
                return SceneLayer();
            case 0x1DADCC:
                return TitleLogoFadeHold();
            default:
                return std::nullopt;
        }
    }
};

// Step 2: the song text and the pause transaction share the input update boundary.
bool InputUpdateBoundary(NativeCandidateDispatchState& state, GuestState& guest, ExecutionResult* result,
                         std::uint32_t* executed) {
    TopScreenVelloruTextRuntime* song = state.velloruTextRuntime;
    // The pause transaction goes first unless the song text is capturing. If it is held back or
    // declines, the song runtime gets its turn, so at most one of them completes the entry.
    if ((song == nullptr || !song->CaptureRunning()) && state.pauseTransaction != nullptr &&
        state.pauseTransaction->Execute(guest, result, executed)) {
        return true;
    }
    return song != nullptr && song->Execute(guest, result, executed);
}

// 0x41EE1C: the wide pause page's projection. Inside the System page's own draw the page is always
// projected; should that throw, the System page gives its suppressed state back first.
bool PageProjection(NativeCandidateDispatchState& state, GuestState& guest) {
    TopScreenSystemPageRuntime* system = state.systemPage;
    // All three conditions are needed; in any other phase, or with nothing suppressed, the usual
    // route check below decides.
    if (system != nullptr && system->SuppressionActive() && system->Phase() == 3) {
        try {
            return state.wideItems->ExecutePageProjection(guest, true);
        } catch (...) {
            // Cancelling before the rethrow keeps the exception from leaving the System page's
            // suppression in force.
            system->Cancel();
            throw;
        }
    }
    TopScreenPauseDrawInputs inputs;
    if (!ReadTopScreenPauseDrawInputs(*state.memory, &inputs, nullptr)) {
        return false;
    }
    // The latch pointer may be null, which counts as not latched. The route is resolved even when
    // the latch is set, so its stored state is still brought up to date.
    const bool latch = state.pauseRouteLatch != nullptr && *state.pauseRouteLatch != 0;
    const bool routeActive = ResolveTopScreenPauseRouteActive(inputs, &state.pauseRouteState);
    return state.wideItems->ExecutePageProjection(guest, latch || routeActive);
}

// Step 5; nullopt when the PC is not one of the wide items runtime's.
std::optional<bool> WideItems(std::uint32_t pc, NativeCandidateDispatchState& state, GuestState& guest,
                              ExecutionResult* result, std::uint32_t* executed) {
    // The caller has checked that the runtime exists; this function and PageProjection use it
    // without asking again.
    TopScreenWideItemsRuntime& items = *state.wideItems;
    switch (pc) {
        case 0x41E9A4:
            return items.ExecuteItemsUpdate(guest, result, executed);
        case 0x41EE74:
            return items.ExecuteItemsDraw(guest, result, executed);
        case 0x424C34:
            return items.ExecuteGearModelDraw(guest, result, executed);
        case 0x425878:
            return items.ExecuteViewModelTransform(guest, result, executed);
        case 0x434B98:
            return items.ExecuteShortcutCursor(guest, result, executed);
        case 0x434CDC:
        case 0x434D48:
            return items.ExecuteCursorDraw(pc, guest, result, executed);
        case 0x41EE1C:
            return PageProjection(state, guest);
        default:
            return std::nullopt;
    }
}

}  // namespace

bool ExecuteTopScreenUiSourcePortBlock(std::uint32_t pc, GuestState& guest, NativeCandidateDispatchState& state,
                                       ExecutionResult* result, std::uint32_t* executed) {
    // The blocks below use the memory without a null check, so this test must stay ahead of them.
    if (state.memory == nullptr || result == nullptr) {
        return false;
    }
    if (ExecuteTopScreenDungeonMapIconCoordinate(pc, guest, result, executed)) {
        return true;
    }
    // This PC is settled here: a false from both runtimes is returned at once and no later step
    // sees it.
    if (pc == 0x41E988) {
        return InputUpdateBoundary(state, guest, result, executed);
    }
    // A false from the gameplay runtime only means that the search goes on, and the same holds for
    // the item description below.
    if (state.gameplay != nullptr && state.gameplay->Execute(pc, guest, result, executed)) {
        return true;
    }
    if (pc == 0x419830 && state.itemDescription != nullptr && state.itemDescription->Execute(guest, result, executed)) {
        return true;
    }
    if (pc == 0x30055C && state.systemPage != nullptr) {
        return state.systemPage->Execute(guest, result, executed);
    }
    if (state.wideItems != nullptr) {
        // The condition asks whether the PC belonged to the runtime, not whether it succeeded. A
        // contained false therefore enters the branch and is returned as a decline.
        if (const std::optional<bool> handled = WideItems(pc, state, guest, result, executed)) {
            return *handled;
        }
    }
    const SourcePortVisit visit{pc, guest, result, executed};
    // The table's object is a temporary that holds a copy of the visit and a reference to the
    // state; phases changed through it remain after it is gone.
    if (const std::optional<bool> handled = Blocks{visit, state}.Table()) {
        return *handled;
    }
    // The contract blocks are tried only when the camera blocks return false, whether for a
    // foreign PC or a decline.
    return ExecuteTopScreenCameraBlock(visit, state) || ExecuteTopScreenContractBlock(visit, state);
}

}  // namespace WexorA32Window
