// The pre-backend CPU time of a host frame and the checks that make a frame invalid.

#include "app/session/PreBackendBudget.h"

#include <cmath>

namespace WexorNativeGame {

namespace {

// Rounding in the phase sums may leave the drain a hair shorter than its parts.
constexpr double kDrainTolerance = 1e-9;

}  // namespace

double PreBackendBudget::TotalSeconds() const {
    return guest_seconds + pica_submit_seconds - nested_guest_seconds + host_frame_start_seconds + input_poll_seconds +
           dsp_mix_seconds + audio_output_seconds;
}

bool PreBackendBudget::Valid() const {
    return std::isfinite(TotalSeconds()) && guest_seconds >= 0.0 && host_frame_start_seconds >= 0.0 &&
           input_poll_seconds >= 0.0 && dsp_mix_seconds >= 0.0 && audio_output_seconds >= 0.0 &&
           pica_plan_seconds >= 0.0 && nested_guest_seconds >= 0.0 && guest_seconds >= nested_guest_seconds &&
           pica_submit_seconds - nested_guest_seconds - pica_plan_seconds >= -kDrainTolerance;
}

}  // namespace WexorNativeGame
