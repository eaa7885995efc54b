#pragma once

// The CPU time of one host frame before the rendering backend executes it, in seconds: guest work
// including the guest time spent inside the PICA drain, the drain with its plan building and capture,
// and the host work before the backend. A frame whose parts contradict each other (negative times, more
// nested guest time than guest time, a drain shorter than what it contains) is not a valid sample.

namespace WexorNativeGame {

struct PreBackendBudget {
    double guest_seconds = 0.0;
    double pica_submit_seconds = 0.0;
    double nested_guest_seconds = 0.0;  // guest time inside the drain: part of guest and of PICA submit
    double pica_plan_seconds = 0.0;     // part of PICA submit
    double host_frame_start_seconds = 0.0;
    double input_poll_seconds = 0.0;
    double dsp_mix_seconds = 0.0;
    double audio_output_seconds = 0.0;

    // The pre-backend total, summed in this order: guest + PICA submit - nested guest + host frame
    // start + input poll + DSP mix + audio output.
    double TotalSeconds() const;
    bool Valid() const;
};

}  // namespace WexorNativeGame
