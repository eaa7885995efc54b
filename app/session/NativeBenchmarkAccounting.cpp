// The benchmark window: preparation and warm-up, then phase times, budgets and the slowest frames.

#include "app/session/NativeBenchmarkAccounting.h"

#include <array>

#include "app/session/PreBackendBudget.h"

namespace WexorA32Window {

namespace {

// The phases of a slow-frame breakdown, in the order the run summary reports them.
constexpr std::array<double NativeHostFrameSeconds::*, kSlowFramePhaseCount> kSlowFramePhases{
    &NativeHostFrameSeconds::guest_seconds,
    &NativeHostFrameSeconds::frame_start_seconds,
    &NativeHostFrameSeconds::host_frame_start_seconds,
    &NativeHostFrameSeconds::input_poll_seconds,
    &NativeHostFrameSeconds::renderer_frame_start_seconds,
    &NativeHostFrameSeconds::dsp_mix_seconds,
    &NativeHostFrameSeconds::audio_output_seconds,
    &NativeHostFrameSeconds::pica_submit_seconds,
    &NativeHostFrameSeconds::pica_plan_seconds,
    &NativeHostFrameSeconds::pica_backend_seconds,
    &NativeHostFrameSeconds::pica_diagnostics_seconds,
    &NativeHostFrameSeconds::visual_presentation_seconds,
    &NativeHostFrameSeconds::visual_replay_seconds,
    &NativeHostFrameSeconds::present_seconds,
    &NativeHostFrameSeconds::pacing_wait_seconds,
};

// Picks the phases that make up the pre-backend time. The nested guest time goes along because it
// is already contained in both the guest and the submit time.
WexorNativeGame::PreBackendBudget BudgetOf(const NativeHostFrameSeconds& delta) {
    WexorNativeGame::PreBackendBudget budget;
    budget.guest_seconds = delta.guest_seconds;
    budget.pica_submit_seconds = delta.pica_submit_seconds;
    budget.nested_guest_seconds = delta.nested_guest_seconds;
    budget.pica_plan_seconds = delta.pica_plan_seconds;
    budget.host_frame_start_seconds = delta.host_frame_start_seconds;
    budget.input_poll_seconds = delta.input_poll_seconds;
    budget.dsp_mix_seconds = delta.dsp_mix_seconds;
    budget.audio_output_seconds = delta.audio_output_seconds;
    return budget;
}

void MeasureFrame(NativeBenchmarkWindowStats& stats, const NativeBenchmarkFrame& frame) {
    // Both snapshots are running totals, so only their difference belongs to this frame:
    // guest_seconds of 12.500 at the start and 12.508 at the end charges 0.008.
    const NativeHostFrameSeconds delta = Difference(frame.at_frame_end, frame.at_frame_start);
    Accumulate(stats.totals, delta);

    const WexorNativeGame::PreBackendBudget budget = BudgetOf(delta);
    const double pre_backend_seconds = budget.TotalSeconds();
    // An invalid budget stays out of the distribution and is counted instead; the frame still
    // enters the totals, the envelope and the unattributed time.
    if (budget.Valid()) {
        stats.pre_backend_distribution.RecordMilliseconds(pre_backend_seconds * 1000.0);
    } else {
        ++stats.invalid_intervals;
    }

    // Measured from the previous frame's end, not this frame's start, so time between the two
    // frames is included.
    const double wall_seconds = std::chrono::duration<double>(frame.now - stats.last_frame_end).count();
    const double envelope_seconds =
        wall_seconds - delta.renderer_frame_start_seconds - delta.visual_presentation_seconds - delta.present_seconds;
    // With 16 ms of wall time and 1, 2 and 5 ms for the three subtracted phases, the envelope is 8
    // ms; a pre-backend time of 6 ms then adds 2 ms of unattributed time.
    stats.host_envelope_distribution.RecordMilliseconds(envelope_seconds * 1000.0);
    stats.unattributed_seconds += envelope_seconds - pre_backend_seconds;

    // The pointer doubles as the switch for frame timing; without it neither the wall time nor a
    // slow-frame sample is recorded.
    if (stats.frame_time_distribution) {
        std::array<double, kSlowFramePhaseCount> breakdown{};
        for (std::size_t phase = 0; phase < kSlowFramePhaseCount; ++phase) {
            // Positions in the breakdown follow kSlowFramePhases, so reordering that table changes
            // what each slot means to a reader of the samples.
            breakdown[phase] = delta.*kSlowFramePhases[phase] * 1000.0;
        }
        stats.slow_frames.Record(frame.completed_host_frames, wall_seconds * 1000.0, breakdown);
        stats.frame_time_distribution->RecordMilliseconds(wall_seconds * 1000.0);
    }

    // Moved on only after the wall time above has used the old value.
    stats.last_frame_end = frame.now;
    ++stats.measured_frames;
}

}  // namespace

void AccountBenchmarkFrame(NativeBenchmarkWindowStats& stats, const NativeBenchmarkFrame& frame) {
    if (!stats.started) {
        // Both conditions must hold. With 60 warm-up frames and preparation finishing at frame 75,
        // the window opens at 75 and frame 76 is the first one measured.
        if (frame.preparation_finished && frame.completed_host_frames >= frame.warmup_frames) {
            stats.window_start = frame.now;
            stats.last_frame_end = frame.now;
            stats.started = true;
        }
        // The opening frame only supplies the reference time from which the next frame's wall time
        // is taken.
        return;
    }
    // When the window opens exactly at the warm-up count, another call with that same count is not
    // measured.
    if (frame.completed_host_frames > frame.warmup_frames) {
        MeasureFrame(stats, frame);
    }
}

}  // namespace WexorA32Window
