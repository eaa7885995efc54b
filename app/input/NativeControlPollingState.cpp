/*
 * Restarts motion, input time and mouse-look motion together; action latches, button edges and the
 * selected gamepad stay untouched.
 */
#include "app/input/NativeControlPollingState.h"

namespace WexorA32Window {

void RestoreNativeControlPolling(NativeControlPollingState& polling, const std::array<float, 3>& gravity) {
    polling.virtual_motion.RestoreGravity(gravity);
    polling.input_period_accumulator = 0.0;
    polling.pending_mouse_x = 0;
    polling.pending_mouse_y = 0;
}

}  // namespace WexorA32Window
