#pragma once

// The seconds a host frame spends in each of its phases, accumulated over the run; each field is named
// by the run-summary key that reports it. The session's host-frame statistics carry one record; the
// benchmark takes the difference of two snapshots to charge one frame.

#include <array>

namespace WexorA32Window {

struct NativeHostFrameSeconds {
    double guest_seconds = 0.0;                 // guest runs
    double nested_guest_seconds = 0.0;          // guest runs inside the PICA drain (part of guest and submit)
    double guest_clock_included_seconds = 0.0;  // guest runs while advancing the guest clock
    double frame_start_seconds = 0.0;           // frame start to the first refresh (encloses the next three)
    double host_frame_start_seconds = 0.0;      // mouse, GUI start, renderer frame start posting
    double input_poll_seconds = 0.0;            // hot keys, input polling, settings schedule
    double renderer_frame_start_seconds = 0.0;  // settings snapshot, frame configuration, holds
    double dsp_mix_seconds = 0.0;
    double audio_output_seconds = 0.0;
    double pica_submit_seconds = 0.0;   // the PICA drain after each refresh
    double pica_plan_seconds = 0.0;     // draw-plan building inside the drain
    double pica_backend_seconds = 0.0;  // render side
    double pica_diagnostics_seconds = 0.0;
    double visual_presentation_seconds = 0.0;
    double visual_replay_seconds = 0.0;  // render side
    double present_seconds = 0.0;        // end of the UI planes to the end of the frame
    double pacing_wait_seconds = 0.0;    // render side
};

struct NativeHostFrameSecondsField {
    const char* key;
    double NativeHostFrameSeconds::*member;
};

// Every field once, in declaration order: the one list that sums, differences and reports walk.
inline constexpr std::array<NativeHostFrameSecondsField, 17> kNativeHostFrameSecondsFields{{
    {"guest_seconds", &NativeHostFrameSeconds::guest_seconds},
    {"nested_guest_seconds", &NativeHostFrameSeconds::nested_guest_seconds},
    {"guest_clock_included_seconds", &NativeHostFrameSeconds::guest_clock_included_seconds},
    {"frame_start_seconds", &NativeHostFrameSeconds::frame_start_seconds},
    {"host_frame_start_seconds", &NativeHostFrameSeconds::host_frame_start_seconds},
    {"input_poll_seconds", &NativeHostFrameSeconds::input_poll_seconds},
    {"renderer_frame_start_seconds", &NativeHostFrameSeconds::renderer_frame_start_seconds},
    {"dsp_mix_seconds", &NativeHostFrameSeconds::dsp_mix_seconds},
    {"audio_output_seconds", &NativeHostFrameSeconds::audio_output_seconds},
    {"pica_submit_seconds", &NativeHostFrameSeconds::pica_submit_seconds},
    {"pica_plan_seconds", &NativeHostFrameSeconds::pica_plan_seconds},
    {"pica_backend_seconds", &NativeHostFrameSeconds::pica_backend_seconds},
    {"pica_diagnostics_seconds", &NativeHostFrameSeconds::pica_diagnostics_seconds},
    {"visual_presentation_seconds", &NativeHostFrameSeconds::visual_presentation_seconds},
    {"visual_replay_seconds", &NativeHostFrameSeconds::visual_replay_seconds},
    {"present_seconds", &NativeHostFrameSeconds::present_seconds},
    {"pacing_wait_seconds", &NativeHostFrameSeconds::pacing_wait_seconds},
}};

// end - start, field by field.
inline NativeHostFrameSeconds Difference(const NativeHostFrameSeconds& end, const NativeHostFrameSeconds& start) {
    NativeHostFrameSeconds delta;
    for (const auto& field : kNativeHostFrameSecondsFields) {
        delta.*field.member = end.*field.member - start.*field.member;
    }
    return delta;
}

inline void Accumulate(NativeHostFrameSeconds& totals, const NativeHostFrameSeconds& delta) {
    for (const auto& field : kNativeHostFrameSecondsFields) {
        totals.*field.member += delta.*field.member;
    }
}

}  // namespace WexorA32Window
