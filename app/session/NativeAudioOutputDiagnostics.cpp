// Audio hand-over statistics: gaps, buffer levels and underruns.

#include "app/session/NativeAudioOutputDiagnostics.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace WexorA32Window {

// Uses the steady clock, so changes to the system time cannot distort the gaps.
void NativeAudioOutputDiagnostics::Observe(std::uint32_t refreshes, int bufferedBefore, int bufferedAfter,
                                           std::uint64_t requestedFrames, int desiredBuffered) {
    ObserveAt(std::chrono::steady_clock::now(), refreshes, bufferedBefore, bufferedAfter, requestedFrames,
              desiredBuffered);
}

void NativeAudioOutputDiagnostics::ObserveAt(std::chrono::steady_clock::time_point now, std::uint32_t refreshes,
                                             int bufferedBefore, int bufferedAfter, std::uint64_t requestedFrames,
                                             int desiredBuffered) {
    // The first hand-over has no predecessor, so gaps are measured from the second one on.
    if (observed) {
        const double gap = std::chrono::duration<double>(now - last_observation).count();
        maximum_submit_gap_seconds = std::max(maximum_submit_gap_seconds, gap);
        // Only the list is limited; the maximum above still covers gaps that come after it is
        // full.
        if (gap >= kListedGapSeconds && submit_gap_events.size() < kMaxListedGaps) {
            submit_gap_events.push_back(
                {{"host_frame", refreshes}, {"gap_seconds", gap}, {"buffered_before", bufferedBefore}});
        }
    }
    last_observation = now;
    observed = true;
    ++submit_calls;
    requested_frames += requestedFrames;
    // A level that fell, or grew by less than was handed over, means the player took or lost frames meanwhile.
    const std::int64_t growth = static_cast<std::int64_t>(bufferedAfter) - bufferedBefore;
    const auto requested = static_cast<std::int64_t>(requestedFrames);
    // With 1000 frames before, 1300 after and 500 requested, growth is 300 and the shortfall 200.
    // If the level falls to 900, growth is -100 but counts as 0, so the shortfall is 500 and never
    // exceeds what was handed over.
    if (growth < requested) {
        ++short_growth_submissions;
        estimated_shortfall_frames += static_cast<std::uint64_t>(requested - std::max<std::int64_t>(growth, 0));
    }

    // The first hand-over seeds the ranges; starting from the zero defaults would pin the minimums
    // at 0 for non-negative levels.
    if (!range_initialized) {
        minimum_buffered_before = maximum_buffered_before = bufferedBefore;
        minimum_buffered_after = maximum_buffered_after = bufferedAfter;
        range_initialized = true;
    } else {
        minimum_buffered_before = std::min(minimum_buffered_before, bufferedBefore);
        maximum_buffered_before = std::max(maximum_buffered_before, bufferedBefore);
        minimum_buffered_after = std::min(minimum_buffered_after, bufferedAfter);
        maximum_buffered_after = std::max(maximum_buffered_after, bufferedAfter);
    }

    // Taken before the update, so the hand-over that first fills an empty buffer is not an
    // underrun. With a desired level of 1500, going from 0 to 2000 only primes; a later hand-over
    // that finds 0 counts. Nothing here resets primed.
    const bool was_primed = primed;
    if (bufferedAfter >= desiredBuffered) {
        primed = true;
    }
    if (bufferedBefore == 0 && was_primed) {
        ++starvation_observations;
        starvation_events.push_back({{"host_frame", refreshes},
                                     {"buffered_before", 0},
                                     {"buffered_after", bufferedAfter},
                                     {"requested_frames", requestedFrames}});
    }
}

}  // namespace WexorA32Window
