#pragma once

// The run summary's "frame_rate" object: the gameplay timing mode and its rates, the presentation
// scheduler's refresh decisions, the gameplay clock's position, visual interpolation and its sample
// cadence, the player temporal bridge and the frame-rate policy's writes into the guest's timing state.

#include <nlohmann/json.hpp>

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

// "disabled", "fixed_2x", "fixed_3x", "adaptive"; "unknown" above 3.
const char* VisualInterpolationModeName(unsigned mode);

// 52 members. A missing policy, scheduler, cadence or bridge reads as a fresh one (the contract of the
// default 30 Hz mode, zero counters), a missing composition policy as "disabled"; no key is left out.
nlohmann::ordered_json BuildFrameRateSection(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
