#pragma once

// The small latches between the host poll and the guest's refresh: a press of a polled button shorter
// than a refresh still reaches the guest once, and START on the single-screen pause pages opens or closes
// the page instead of reaching the game. Plain functions over caller-owned state.

#include <cstdint>

#include "game/input/model/InputFrames.h"

namespace WexorNativeGame {

struct NativeA32PolledButtonLatch {
    bool held = false;     // the state at the last observation
    bool pending = false;  // a press not yet delivered to the guest
    std::uint64_t observed_presses = 0;
    std::uint64_t released_before_read = 0;  // pending presses delivered after the button was released
};

// At every host poll: a new press sets `pending` and is counted.
void ObserveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch);
// When the guest samples: a pending press is delivered once (and counted when already released);
// otherwise the button's state.
bool ResolveNativeA32PolledButton(bool held, NativeA32PolledButtonLatch& latch);

struct TopScreenStartRoutingState {
    bool start_held = false;      // START at the last routing
    bool open_requested = false;  // a START press was taken this refresh to open the pause page
    bool open_gesture_consumed = false;
    bool close_gesture_consumed = false;
    std::uint8_t last_page = 0;  // 1..3, the pause page to reopen
};

void ObserveTopScreenStartRoutingPage(bool a, bool b, bool c, TopScreenStartRoutingState& state);
void MarkTopScreenStartOpenGestureConsumed(TopScreenStartRoutingState& state);
void MarkTopScreenStartCloseGestureConsumed(TopScreenStartRoutingState& state);
void ReleaseTopScreenStartRoutingLatch(bool startHeld, TopScreenStartRoutingState& state);
// In the routed (single-screen) layout, a new START press during gameplay without touch input is taken
// from the frame to open the pause page; START stays taken while an open or close gesture is held.
void ApplyTopScreenStartRouting(NativeA32InputFrame& frame, bool routed, bool gameplay, bool touchActive, bool enabled,
                                TopScreenStartRoutingState& state);

// The version-choice screen shows its options only after a press (A, START or a touch). While the screen
// awaits that press, neither the press nor its continuation reaches the guest.
struct TopScreenVersionChoiceRevealState {
    bool latched = false;  // the revealing press is still held
};

// True when the press that reveals the options happened now; the frame is cleared where the guest must
// not see it.
bool ApplyTopScreenVersionChoiceReveal(NativeA32InputFrame& frame, bool awaitingReveal, bool prompting,
                                       TopScreenVersionChoiceRevealState& state);

// Whether the pointer acts as the lower touch screen: in the single-screen layout while a front-end or
// version-choice screen is presented or the pause page takes touch; otherwise while the native UI
// presents a touch screen.
bool ResolveNativeA32TouchInputEnabled(bool singleScreen, bool touchPresentation, bool frontEndOrVersionChoice,
                                       bool pauseTouch);

}  // namespace WexorNativeGame
