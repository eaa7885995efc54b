/*
 * Turns button levels sampled by the host into events that the guest sees once, and keeps consumed
 * presses hidden until they are let go. For a polled button, the observe call arms a latch on a
 * rising edge and the resolve call spends it. START and the version-choice screen work on the
 * frame itself: a consumed press sets a flag in the caller's state, and later frames are edited
 * until that press ends. The same state object must therefore be passed on each refresh.
 */
#include "game/input/NativeInputLatches.h"

namespace WexorNativeGame {

void ObserveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch) {
    // Only the change from up to down arms the latch; a button that stays down is not counted
    // again.
    if (held && !latch.held) {
        latch.pending = true;
        ++latch.observed_presses;
    }
    latch.held = held;
}

bool ResolveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch) {
    // A press and release between two reads gives true on the first read and false on the next.
    // Two such presses before one read are still delivered as one.
    if (latch.pending) {
        if (!held) {
            ++latch.released_before_read;
        }
        latch.pending = false;
        return true;
    }
    return held;
}

void ObserveTopScreenStartRoutingPage(bool a, bool b, bool c, TopScreenStartRoutingState& state) {
    if (a || b || c) {
        // When several flags are set, a wins over b and b over c; with none set the last page is
        // kept.
        state.last_page = a ? 3 : (b ? 1 : 2);
    }
}

void MarkTopScreenStartOpenGestureConsumed(TopScreenStartRoutingState& state) {
    // At most one gesture flag is set at a time, and either makes the routing hide START until it
    // sees the button up.
    state.open_gesture_consumed = true;
    state.close_gesture_consumed = false;
}

void MarkTopScreenStartCloseGestureConsumed(TopScreenStartRoutingState& state) {
    state.close_gesture_consumed = true;
    state.open_gesture_consumed = false;
}

void ReleaseTopScreenStartRoutingLatch(bool startHeld, TopScreenStartRoutingState& state) {
    if (!startHeld) {
        state.start_held = false;
        state.open_gesture_consumed = false;
        state.close_gesture_consumed = false;
    }
}

void ApplyTopScreenStartRouting(NativeA32InputFrame& frame, bool routed, bool gameplay, bool touchActive, bool enabled,
                                TopScreenStartRoutingState& state) {
    if (!enabled) {
        return;
    }
    constexpr auto kStart = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::Start);
    state.open_requested = false;
    const bool wasHeld = state.start_held;
    const bool held = (frame.buttons & kStart) != 0;
    // Recorded even when not routed, so a START already down when routing begins is not taken for
    // a new press.
    state.start_held = held;
    if (!routed) {
        state.open_gesture_consumed = false;
        state.close_gesture_consumed = false;
        return;
    }
    if (state.open_gesture_consumed || state.close_gesture_consumed) {
        if (held) {
            frame.buttons &= ~kStart;
        } else {
            state.open_gesture_consumed = false;
            state.close_gesture_consumed = false;
        }
        // The frame that sees the release only clears the flags; the next press can open the page
        // again.
        return;
    }
    if (gameplay && !touchActive && held && !wasHeld) {
        frame.buttons &= ~kStart;
        state.open_requested = true;
        state.open_gesture_consumed = true;
        state.close_gesture_consumed = false;
    }
}

bool ApplyTopScreenVersionChoiceReveal(NativeA32InputFrame& frame, bool awaitingReveal, bool prompting,
                                       TopScreenVersionChoiceRevealState& state) {
    using DuomarRecomp::Input::Button;
    // Read before any clearing, because clear() wipes the buttons and touch this depends on.
    const bool press = IsButtonHeld(frame, Button::A) || IsButtonHeld(frame, Button::Start) || frame.touch_pressed;
    const auto clear = [&] {
        frame.touch_pressed = false;
        frame.buttons = 0;
        frame.circle_pad_x = 0;
        frame.circle_pad_y = 0;
    };
    if (state.latched) {
        if (press) {
            clear();
            return false;
        }
        state.latched = false;
        if (awaitingReveal) {
            clear();
        }
        return false;
    }
    if (awaitingReveal) {
        clear();
        state.latched = press;
        return press;
    }
    if (prompting && press) {
        // This frame still reaches the guest with its press; only the following frames are blanked
        // while the press lasts.
        state.latched = true;
        return true;
    }
    return false;
}

bool ResolveNativeA32TouchInputEnabled(bool singleScreen, bool touchPresentation, bool frontEndOrVersionChoice,
                                       bool pauseTouch) {
    return singleScreen ? (frontEndOrVersionChoice || pauseTouch) : touchPresentation;
}

}  // namespace WexorNativeGame
