#pragma once

// The run summary's "hid_input" member: how input reached the game over the run, from the control
// configuration in force at its end to what the game itself read from its controller state.

#include <nlohmann/json.hpp>

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

// "hid_input" (37) with "mouse_polling" (6), "free_camera_input" (4) and "native_consumer" (11). The
// control configuration is snapshot once under its runtime's lock; the pending free-camera value is peeked,
// never consumed; the consumer's transitions are moved out (null in their owner afterwards). An absent
// source gives its neutral values: "unknown" names and an empty path without a control runtime, zeros and
// the "guest" origin without the others.
nlohmann::ordered_json BuildHidInputSection(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
