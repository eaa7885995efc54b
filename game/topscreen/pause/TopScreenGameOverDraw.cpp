/*
 * Advances the Game Over fade state that the caller keeps between draws. Outside the presentation
 * the state is cleared; inside it, a state still at rest is first checked against the guest's
 * renderers and moved to the end of the fade if they show it already ran. The shared visibility
 * route then steps the state, and its false return, like that of a failed read, reaches the
 * caller.
 */
#include "game/topscreen/pause/TopScreenGameOverDraw.h"

#include "game/topscreen/pause/TopScreenRendererRecord.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// The fade finished before this Game Over was entered: the terminal renderer is hidden and a visible
// renderer already owns its slot. Sets `*finished`; false only on a failed read.
bool GameOverAlreadyFaded(NativeA32Memory& memory, std::uint32_t controller, bool* finished, std::string* error) {
    *finished = false;
    std::uint32_t terminal = 0;
    std::uint8_t visibility = 0;
    if (!memory.Read32(controller + kTopScreenControllerTerminal, &terminal) ||
        (terminal != 0 && !memory.Read8(terminal + kTopScreenRendererVisibilityOffset, &visibility))) {
        return Fail(error, "cannot read GameOver resume state");
    }
    // A missing terminal renderer also leaves `visibility` at 0, so the pointer is tested as well;
    // both cases answer "not finished" without an error.
    if (terminal == 0 || visibility != 0) {
        return true;
    }
    for (std::uint32_t slot = 0; slot < kTopScreenControllerSlotCount; ++slot) {
        std::uint32_t renderer = 0;
        if (!memory.Read32(controller + kTopScreenControllerRendererSlots + 4 * slot, &renderer)) {
            return Fail(error, "cannot read GameOver resumed choices");
        }
        if (renderer == 0) {
            continue;
        }
        std::uint8_t shown = 0;
        std::uint32_t owner = 0;
        // Slots are 4 bytes apart, so slot 2 lies 8 bytes past the base. The owner word is read
        // only for a renderer whose visibility byte is exactly 1.
        if (!memory.Read8(renderer + kTopScreenRendererVisibilityOffset, &shown) ||
            (shown == 1 && !memory.Read32(controller + kTopScreenControllerOwnerSlots + 4 * slot, &owner))) {
            return Fail(error, "cannot read GameOver resumed choices");
        }
        if (shown == 1 && owner == renderer) {
            *finished = true;
            return true;
        }
    }
    return true;
}

}  // namespace

bool PrepareTopScreenGameOverDraw(NativeA32Memory& memory, std::uint32_t controller,
                                  const TopScreenPauseDrawInputs& inputs, bool touchLatch,
                                  TopScreenRendererVisibilityRouteState* routeState, std::string* error) {
    if (routeState == nullptr) {
        return Fail(error, "missing TopScreen GameOver presentation state");
    }
    // Clearing here makes the next Game Over start its fade and hold from zero.
    if (!IsTopScreenGameOverPresentation(inputs) || touchLatch || IsTopScreenTitleDemoRuntime(inputs)) {
        *routeState = {};
        return true;
    }
    // Both counters at zero mean the route has not started, so a fade under way is not cut short
    // by this check.
    if (controller != 0 && inputs.scene_phase >= 4 && routeState->fade_step == 0 && routeState->hold_updates == 0) {
        bool finished = false;
        if (!GameOverAlreadyFaded(memory, controller, &finished, error)) {
            return false;
        }
        if (finished) {
            routeState->fade_step = kTopScreenRendererFadeSteps;
            routeState->hold_updates = kTopScreenRendererHoldUpdates;
        }
    }
    // The scene state is fixed at 3 and not taken from `inputs`. The resolved action goes to a
    // local and is dropped; only `routeState` carries the result out.
    TopScreenRendererVisibilityInputs route;
    route.controller = controller;
    route.scene_present = inputs.scene_present;
    route.scene_state = 3;
    route.scene_phase = inputs.scene_phase;
    TopScreenRendererVisibilityAction scratch;
    return ResolveTopScreenRendererVisibilityRoute(memory, route, routeState, &scratch, error);
}

}  // namespace WexorNativeGame
