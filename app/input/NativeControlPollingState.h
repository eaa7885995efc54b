#pragma once

// What the window session's input poll keeps from one host frame to the next: the gamepad in use, the
// actions' previous states and press latches, mouse-look motion and input time not yet handed to a guest
// refresh, whether gameplay owned the mouse, the mouse-polling counters the run summary reports, the
// c-stick smoothing and virtual motion that the control mapping carries, and the gamepad button edges.
// One per window session, all zero at session start.

#include <array>
#include <cstdint>

#include "game/input/NativeControlConfig.h"
#include "game/input/model/InputResolution.h"
#include "game/input/model/MotionAndTouch.h"

namespace WexorA32Window {

// Poll counts reported under "mouse_polling".
struct NativeMousePollingCounters {
    std::uint64_t eligible = 0;             // polls in which gameplay owned the mouse
    std::uint64_t released = 0;             // polls in which the user had released the capture
    std::uint64_t host_ui = 0;              // polls in which the GUI captured input
    std::uint64_t native_ui = 0;            // polls with touch input enabled
    std::uint64_t capture_transitions = 0;  // polls in which mouse look or the capture changed
    std::uint64_t movement = 0;             // polls with mouse motion
};

struct NativeControlPollingState {
    // SDL joystick instance id of the gamepad chosen by the previous poll; -1 none.
    std::int32_t selected_controller_id = 0;
    std::array<bool, WexorNativeGame::kNativeControlActionCount> action_held{};
    std::array<bool, WexorNativeGame::kNativeControlActionCount> action_latch{};
    // Mouse-look motion gathered since the last refresh.
    std::int64_t pending_mouse_x = 0;
    std::int64_t pending_mouse_y = 0;
    double input_period_accumulator = 0.0;
    // Mouse look was active in the previous poll; the refresh routes the c-stick by it.
    bool gameplay_mouse_owned = false;
    NativeMousePollingCounters mouse_polling;
    DuomarRecomp::Input::CStickFilterState c_stick_filter;
    DuomarRecomp::Input::VirtualMotionState virtual_motion;
    std::uint32_t previous_gamepad_buttons = 0;
    std::uint32_t pending_gamepad_presses = 0;
};

// What session setup and a savestate load do to the polling state: the virtual motion restarts from the
// given gravity, and no input time or mouse-look motion from before carries over.
void RestoreNativeControlPolling(NativeControlPollingState& polling, const std::array<float, 3>& gravity);

}  // namespace WexorA32Window
