// The presentation scheduler: refreshes owed per host frame, their batch limit and the presented alpha.

#include "game/timing/NativePresentationScheduler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "game/timing/TimingMath.h"

namespace WexorNativeGame {

namespace {

constexpr double kGuestRefreshesPerSecond = 60.0;

// Phases never go below zero; NaN (only reachable from an elapsed time near the double range) becomes 0.
double NonNegative(double value) {
    return value > 0.0 ? value : 0.0;
}

}  // namespace

NativePresentationScheduler::NativePresentationScheduler(unsigned visual_sample_rate,
                                                         NativeSimulationCatchUpPolicy policy, unsigned batch_limit)
    : batch_limit_(std::clamp<std::uint32_t>(batch_limit, 1, kMaxGuestRefreshBatch)),
      visual_sample_rate_(visual_sample_rate),
      policy_(policy) {
    // This check runs after the member initialisers. A rate of 0 would freeze the visual phase, so
    // no elapsed time could ever complete a sample.
    if (visual_sample_rate == 0) {
        throw std::invalid_argument("visual sample rate must be positive");
    }
}

// Adds the elapsed time to two phases, takes whole refreshes and samples out of them and keeps the
// fractions for the next call. With a 30 Hz visual rate and zero phases, 1/60 s gives one refresh
// and alpha 0.5; the next 1/60 s gives another refresh, completes a sample and returns alpha 1.
NativePresentationStep NativePresentationScheduler::Advance(double elapsed_seconds) {
    // Checked before any member changes, so a throw leaves phases and statistics untouched.
    if (!std::isfinite(elapsed_seconds) || elapsed_seconds < 0.0) {
        throw std::invalid_argument("presentation elapsed time must be finite and non-negative");
    }
    NativePresentationStep step;
    ++stats_.presentation_frames;
    // While not started, both phases are 0 (Reset and Restore keep this), so the step's default
    // phases are already right.
    if (!started_) {
        started_ = true;
        step.guest_refreshes = 1;
        step.visual_alpha = 1.0;
        Record(step);
        return step;
    }
    guest_refresh_phase_ += elapsed_seconds * kGuestRefreshesPerSecond;
    visual_sample_phase_ += elapsed_seconds * static_cast<double>(visual_sample_rate_);
    ScheduleGuestRefreshes(step);

    const std::uint64_t samples = timing::WholeUnits64(visual_sample_phase_);
    if (samples > 0) {
        // The sample count accepts a phase up to 1e-9 short of a whole number, so the remainder
        // can be slightly negative and is raised to 0. The cap at 1.0 matters when the count
        // saturates and leaves a huge remainder.
        visual_sample_phase_ = std::min(NonNegative(visual_sample_phase_ - static_cast<double>(samples)), 1.0);
        step.visual_alpha = 1.0;
    } else {
        step.visual_alpha = visual_sample_phase_;
    }
    if (step.dropped_guest_refreshes > 0) {
        // Skipped refreshes break the visual continuity: present the newest sample.
        visual_sample_phase_ = 0.0;
        step.visual_alpha = 1.0;
    }
    step.guest_refresh_phase = guest_refresh_phase_;
    step.visual_sample_phase = visual_sample_phase_;
    Record(step);
    return step;
}

void NativePresentationScheduler::ScheduleGuestRefreshes(NativePresentationStep& step) {
    // Counted in doubles so that a huge elapsed time empties the phase; only the reported counts saturate.
    const double due = std::floor(guest_refresh_phase_ + 1e-9);
    if (!(due >= 1.0)) {
        return;
    }
    const double run = std::min(static_cast<double>(batch_limit_), due);
    double dropped = 0.0;
    double owed = 0.0;
    // With a batch limit of 2 and a phase of 12.5, Defer runs 2, finds 10 owed, drops 2 and keeps
    // 8.5. Drop runs 2, discards 10 and keeps 0.5.
    if (policy_ == NativeSimulationCatchUpPolicy::Defer) {
        guest_refresh_phase_ -= run;
        owed = std::floor(guest_refresh_phase_ + 1e-9);
        if (owed > kMaxDeferredGuestRefreshes) {
            dropped = owed - kMaxDeferredGuestRefreshes;
            guest_refresh_phase_ -= dropped;
            // Counted again from the phase instead of assumed to be the maximum: for huge phases,
            // subtracting 8 is lost to rounding, and nothing remains owed.
            owed = std::floor(guest_refresh_phase_ + 1e-9);
        }
    } else {
        guest_refresh_phase_ -= due;
        dropped = due - run;
    }
    guest_refresh_phase_ = NonNegative(guest_refresh_phase_);
    step.guest_refreshes = timing::WholeUnits32(run);
    step.deferred_guest_refreshes = timing::WholeUnits32(owed);
    step.dropped_guest_refreshes = timing::WholeUnits32(dropped);
}

// Both return paths of Advance come through here, so the first frame counts too. A refresh that
// stays owed for three frames adds 3 to the deferred observations.
void NativePresentationScheduler::Record(const NativePresentationStep& step) {
    stats_.guest_refreshes_scheduled += step.guest_refreshes;
    stats_.deferred_guest_refresh_observations += step.deferred_guest_refreshes;
    stats_.guest_refreshes_dropped += step.dropped_guest_refreshes;
    if (step.guest_refreshes > 1) {
        ++stats_.batched_presentation_frames;
    }
    stats_.maximum_guest_refresh_batch = std::max(stats_.maximum_guest_refresh_batch, step.guest_refreshes);
    stats_.maximum_deferred_guest_refreshes =
        std::max(stats_.maximum_deferred_guest_refreshes, step.deferred_guest_refreshes);
}

void NativePresentationScheduler::Reset() {
    guest_refresh_phase_ = 0.0;
    visual_sample_phase_ = 0.0;
    started_ = false;
}

NativePresentationSchedulerState NativePresentationScheduler::CaptureState() const {
    return {guest_refresh_phase_, visual_sample_phase_, started_};
}

bool NativePresentationScheduler::Restore(const NativePresentationSchedulerState& state, std::string* error) {
    const double guest = state.guest_refresh_phase;
    const double visual = state.visual_sample_phase;
    // A phase holds at most 8 owed refreshes plus a fraction, hence the bound just above 9. The
    // visual phase may reach 1.0 through the cap in Advance.
    const bool valid = std::isfinite(guest) && std::isfinite(visual) && guest >= 0.0 && guest < 9.000000001 &&
                       visual >= 0.0 && visual < 1.000000001 && (state.started || (guest == 0.0 && visual == 0.0));
    if (!valid) {
        if (error != nullptr) {
            *error = "native presentation scheduler state is invalid";
        }
        return false;
    }
    guest_refresh_phase_ = guest;
    visual_sample_phase_ = std::min(visual, 1.0);
    started_ = state.started;
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

}  // namespace WexorNativeGame
