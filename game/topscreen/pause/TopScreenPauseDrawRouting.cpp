/*
 * Turns pause samples into yes or no answers for touch coordinates, the page draw, the page redraw
 * and the touch buttons. Guest memory is read only to collect the redraw inputs; latches and hold
 * counters that must last between updates live in state objects the caller keeps. The target
 * command observer maintains the hold that the page draw decision needs to be 0, so both must be
 * given the same state. The touch and draw decisions each follow a child latch in their own state.
 */
#include "game/topscreen/pause/TopScreenPauseDrawRouting.h"

#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// Counted in observed main target commands, the only place where this hold moves.
constexpr std::uint16_t kTargetHoldUpdates = 180;
constexpr std::int16_t kRedrawHoldUpdates = 90;
constexpr std::uint32_t kRedrawGate = 0x0058799C;
constexpr std::uint32_t kRedrawOwner = 0x005093F8;

bool PlayScene(const TopScreenPauseDrawInputs& inputs) {
    return inputs.scene_present && inputs.scene_state == 3;
}

// Set while a child screen runs; outside the play scene it is cleared, inside it keeps its value.
void UpdateChildLatch(const TopScreenPauseDrawInputs& inputs, std::uint8_t& latch) {
    // A child screen that ends during the play scene leaves the latch at 1, which keeps the Game
    // Over test false and the page draw off until a sample from outside that scene arrives.
    if (inputs.child_screen_active) {
        latch = 1;
    } else if (!PlayScene(inputs)) {
        latch = 0;
    }
}

// The Game Over screen as these decisions see it: also no child screen latched.
bool GameOverTest(const TopScreenPauseDrawInputs& inputs, std::uint8_t latch) {
    return latch == 0 && IsTopScreenGameOverPresentation(inputs);
}

bool ButtonOfThePausePage(std::uint32_t button) {
    return button >= 12 && button <= 19;
}

}  // namespace

bool ResolveTopScreenTouchCoordinateSuppression(const TopScreenPauseDrawInputs& inputs, bool routeActive,
                                                bool ownerCOpen, bool modeOne,
                                                TopScreenTouchCoordinateRouteState* state) {
    if (state == nullptr) {
        return false;
    }
    // Runs before the result is formed, since the Game Over test reads the latch, and also when
    // routeActive alone settles the answer, so the latch misses no sample.
    UpdateChildLatch(inputs, state->child_latch);
    return routeActive || IsTopScreenTitleDemoRuntime(inputs) || GameOverTest(inputs, state->child_latch) ||
           (ownerCOpen && modeOne);
}

bool ResolveTopScreenPauseDrawAction(const TopScreenPauseDrawInputs& inputs, TopScreenPauseDrawRoutingState* state) {
    if (state == nullptr) {
        return false;
    }
    UpdateChildLatch(inputs, state->child_latch);
    return state->child_latch == 0 && !IsTopScreenTitleDemoRuntime(inputs) &&
           !GameOverTest(inputs, state->child_latch) && !UseTopScreenAlternatePauseViewport(inputs) &&
           inputs.any_page_open && state->blocked == 0 && state->target_hold == 0;
}

void ObserveTopScreenPauseTargetCommand(const TopScreenPauseDrawInputs& inputs, std::uint32_t command,
                                        TopScreenPauseDrawRoutingState* state) {
    if (state == nullptr || command != kTopScreenMainTargetCommand) {
        return;
    }
    // page_seen records that the redraw marker was set while a child screen ran. Once the marker
    // goes away with the child still active, each command reloads the hold, so it cannot run out
    // before the child ends or the marker returns.
    if (inputs.child_screen_active) {
        if (inputs.page_redraw_marker) {
            state->page_seen = 1;
        } else if (state->page_seen != 0) {
            state->target_hold = kTargetHoldUpdates;
        }
    } else {
        state->page_seen = 0;
    }
    // Also runs in the call that loaded the hold, so 180 is left as 179, and 179 more commands
    // without a reload bring it to 0. The alternate viewport ends the hold at once.
    if (state->target_hold > 0) {
        state->target_hold = UseTopScreenAlternatePauseViewport(inputs) ? 0 : state->target_hold - 1;
    }
}

bool ReadTopScreenPausePageRedrawInputs(NativeA32Memory& memory, bool systemPageActive,
                                        TopScreenPausePageRedrawInputs* out, std::string* error) {
    constexpr const char* kMessage = "cannot read TopScreen pause page-redraw state";
    if (out == nullptr) {
        return Fail(error, "missing TopScreen pause page-redraw output");
    }
    TopScreenPausePageRedrawInputs inputs;
    std::string drawError;
    if (!ReadTopScreenPauseDrawInputs(memory, &inputs.draw, &drawError)) {
        // Passes on the sample's more specific message and falls back to the general one if it is
        // empty.
        return Fail(error, drawError.empty() ? kMessage : drawError);
    }
    std::uint16_t gate = 0;
    if (!memory.Read16(kRedrawGate, &gate) || !memory.Read32(kRedrawOwner, &inputs.redraw_owner)) {
        return Fail(error, kMessage);
    }
    // The same 16 bits taken as signed: 0xFFFF becomes -1, which is below 1 and so restarts the
    // redraw hold.
    inputs.redraw_gate = static_cast<std::int16_t>(gate);
    inputs.system_page_active = systemPageActive;
    *out = inputs;
    return true;
}

bool ResolveTopScreenPausePageRedraw(const TopScreenPausePageRedrawInputs& inputs,
                                     TopScreenPausePageRedrawState* state) {
    if (state == nullptr) {
        return false;
    }
    const TopScreenPauseDrawInputs& draw = inputs.draw;
    // This return and the system page's leave redraw_hold untouched, so the countdown pauses there
    // and does not restart.
    if (IsTopScreenTitleDemoRuntime(draw)) {
        return false;
    }
    if (inputs.system_page_active) {
        return false;
    }
    // Reloads on each such update, so the countdown starts only after the last of them.
    if ((PlayScene(draw) && draw.scene_phase != 0) || inputs.redraw_gate < 1) {
        state->redraw_hold = kRedrawHoldUpdates;
        return false;
    }
    // The count drops before it is tested: from 90, the next 89 calls that get here are refused
    // and the 90th goes on to the tests below.
    if (state->redraw_hold > 0) {
        --state->redraw_hold;
        if (state->redraw_hold > 0) {
            return false;
        }
    }
    // A set marker overrides both the child screen and the alternate viewport; without it either
    // one refuses the redraw.
    if (!draw.page_redraw_marker && (draw.child_screen_active || UseTopScreenAlternatePauseViewport(draw))) {
        return false;
    }
    return draw.any_page_open && inputs.redraw_owner == 0;
}

bool SuppressTopScreenTouchButtonDraw(std::uint32_t button) {
    return ButtonOfThePausePage(button);
}

bool SuppressTopScreenTouchButtonPageDraw(std::uint32_t button, const TopScreenPauseDrawInputs& inputs) {
    // Tests the owner words themselves; for a sample read from guest memory this equals
    // any_page_open.
    return ButtonOfThePausePage(button) || inputs.pause_owner_a != 0 || inputs.pause_owner_b != 0 ||
           inputs.pause_owner_c != 0 || inputs.pause_owner_d != 0;
}

}  // namespace WexorNativeGame
