/*
 * Decides on each update whether the renderer is left alone, faded or hidden, and whether its own
 * update is to be skipped. The route state carries the hold and fade counters and the owner
 * conflict from one update to the next, so the same object must be passed each time. Scene states
 * 3 and 7 act on it; other states leave it untouched.
 */
#include "game/topscreen/pause/TopScreenRendererVisibility.h"

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

void ZeroCounters(TopScreenRendererVisibilityRouteState& state) {
    state.fade_step = 0;
    state.hold_updates = 0;
}

bool HideWithReconcile(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                       TopScreenRendererVisibilityRouteState& state, std::string* error) {
    bool conflict = false;
    if (!ReconcileAndHideTopScreenRenderer(memory, controller, reconcile, &conflict, error)) {
        return false;
    }
    state.owner_conflict = conflict;
    return true;
}

// Scene state 3: hold, fade, then hide.
bool ResolveGameOverRoute(NativeA32Memory& memory, const TopScreenRendererVisibilityInputs& inputs,
                          TopScreenRendererVisibilityRouteState& state, TopScreenRendererVisibilityAction& action,
                          std::string* error) {
    // These exits restart the hold and the fade but keep owner_conflict, which is cleared only
    // once they are passed.
    if (inputs.title_states || inputs.touch_latch || inputs.child_screen_active ||
        (inputs.scene_phase == 0 && inputs.redraw_gate >= 1)) {
        ZeroCounters(state);
        return true;
    }
    state.owner_conflict = false;
    if (inputs.scene_phase <= 3) {
        ZeroCounters(state);
        return true;
    }
    // Each update takes one step: the holds, then fade steps 1 up to the limit, then the hide,
    // repeated on later updates while the phase stays above 3. With a hold limit of N, update N +
    // 1 applies fade step 1.
    if (state.fade_step < kTopScreenRendererFadeSteps) {
        if (state.hold_updates < kTopScreenRendererHoldUpdates) {
            ++state.hold_updates;
            return true;
        }
        ++state.fade_step;
        return ApplyTopScreenRendererFade(memory, state.fade_step, error);
    }
    // Phases 4 to 6 ask for reconciling; from phase 7 on the hide is requested without it.
    if (!HideWithReconcile(memory, inputs.controller, inputs.scene_phase < 7, state, error)) {
        return false;
    }
    action.skip_renderer_update = true;
    return true;
}

}  // namespace

bool ResolveTopScreenRendererVisibilityRoute(NativeA32Memory& memory, const TopScreenRendererVisibilityInputs& inputs,
                                             TopScreenRendererVisibilityRouteState* state,
                                             TopScreenRendererVisibilityAction* action, std::string* error) {
    if (state == nullptr || action == nullptr) {
        return Fail(error, "missing TopScreen renderer visibility output");
    }
    action->skip_renderer_update = false;
    if (inputs.controller == 0 || !inputs.scene_present) {
        return true;
    }
    if (inputs.scene_state == 3) {
        return ResolveGameOverRoute(memory, inputs, *state, *action, error);
    }
    if (inputs.scene_state == 7) {
        if (inputs.scene_word != 4) {
            state->owner_conflict = false;
            ZeroCounters(*state);
        } else if (!HideWithReconcile(memory, inputs.controller, true, *state, error)) {
            return false;
        }
        // Scene state 7 skips the update whether or not the renderer was hidden; a failed hide
        // returns before this.
        action->skip_renderer_update = true;
    }
    return true;
}

bool ReconcileAndHideTopScreenRenderer(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                                       bool* conflict, std::string* error) {
    // The explicit template argument selects the template; a plain call would prefer this
    // non-template overload and recurse without end.
    return ReconcileAndHideTopScreenRenderer<NativeA32Memory>(memory, controller, reconcile, conflict, error);
}

bool ApplyTopScreenRendererFade(NativeA32Memory& memory, std::int32_t step, std::string* error) {
    return ApplyTopScreenRendererFade<NativeA32Memory>(memory, step, error);
}

}  // namespace WexorNativeGame
