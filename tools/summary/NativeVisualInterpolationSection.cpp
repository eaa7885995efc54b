/*
 * Builds the visual-interpolation section: counters, three durations, the scheduler's own object
 * and the list of recent transitions. Counters from two nested structures are merged into one
 * document order by a table whose entries point into one or the other. The scheduler object is
 * made by a function that takes plain statistics and timings, with a wrapper that supplies
 * defaults when there is no scheduler. The scheduler is only read, whereas the list of transitions
 * is taken from its owner, so this section is meant to be built once.
 */
#include "tools/summary/NativeVisualInterpolationSection.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "app/window/SessionStats.h"
#include "runtime/pica/interpolation/WexorPicaVisualTransitionStats.h"
#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"
#include "runtime/pica/presentation/WexorPicaPresentationSchedulerStats.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using Counters = NativeVisualPresentationCounters;
using Totals = WexorNativeGame::NativeVisualTransitionTotals;

// The session's visual-interpolation totals under the document's keys, in the document's order: the
// presentation counters and, nested in them, the transition totals.
struct InterpolationTotal {
    // The key can differ from the field: "selected_top_transfers" reads new_top_transfers.
    const char* key;
    // An entry sets exactly one of the two member pointers. The builder tests this one and
    // otherwise applies the other unchecked, so an entry with neither would dereference a null
    // member pointer, and in an entry with both the transition would be ignored.
    std::uint64_t Counters::*counter = nullptr;
    std::uint64_t Totals::*transition = nullptr;
};

// Transition totals stand in the middle of the presentation counters, which is why one table with
// two pointer kinds is used and not two tables. The size must match the number of entries, or the
// last ones would have no key and no pointer.
constexpr std::array<InterpolationTotal, 24> kInterpolationTotals = {{
    {"direct_current_frames_presented", &Counters::direct_current_frames_presented},
    {"reused_snapshot_presentations", &Counters::reused_snapshot_presentations},
    {"selected_top_transfers", &Counters::new_top_transfers},
    {"complete_snapshots", &Counters::complete_snapshots},
    {"transitions", nullptr, &Totals::transitions},
    {"matched_draws", nullptr, &Totals::matched_draws},
    {"strict_unique_matched_draws", nullptr, &Totals::strict_unique_matched_draws},
    {"strict_ordinal_matched_draws", nullptr, &Totals::strict_ordinal_matched_draws},
    {"structural_ordinal_matched_draws", nullptr, &Totals::structural_ordinal_matched_draws},
    {"pipeline_ordinal_matched_draws", nullptr, &Totals::pipeline_ordinal_matched_draws},
    {"changed_continuous_draws", nullptr, &Totals::changed_continuous_draws},
    {"changed_per_instance_vertex_draws", nullptr, &Totals::changed_per_instance_vertex_draws},
    {"changed_per_vertex_draws", nullptr, &Totals::changed_per_vertex_draws},
    {"ambiguous_previous_draws", nullptr, &Totals::ambiguous_previous_draws},
    {"ambiguous_current_draws", nullptr, &Totals::ambiguous_current_draws},
    {"unmatched_previous_draws", nullptr, &Totals::unmatched_previous_draws},
    {"unmatched_current_draws", nullptr, &Totals::unmatched_current_draws},
    {"samples_presented", &Counters::samples_presented},
    {"discontinuities", &Counters::discontinuities},
    {"namespace_resynchronizations", &Counters::namespace_resynchronizations},
    {"sample_draws", &Counters::sample_draws},
    {"interpolated_draws", &Counters::interpolated_draws},
    {"interpolated_per_instance_vertex_draws", &Counters::interpolated_per_instance_vertex_draws},
    {"interpolated_per_vertex_draws", &Counters::interpolated_per_vertex_draws},
}};

// The timings the execute time is made of, subtracted in this order; the draw submission's own parts and
// the presentation of existing images are not among them.
constexpr std::array<double WexorNativeGame::WexorPicaPresentationSchedulerTimings::*, 7> kExecuteParts = {
    &WexorNativeGame::WexorPicaPresentationSchedulerTimings::validation_seconds,
    &WexorNativeGame::WexorPicaPresentationSchedulerTimings::composition_publication_seconds,
    &WexorNativeGame::WexorPicaPresentationSchedulerTimings::draw_preparation_seconds,
    &WexorNativeGame::WexorPicaPresentationSchedulerTimings::draw_submission_seconds,
    &WexorNativeGame::WexorPicaPresentationSchedulerTimings::memory_fill_seconds,
    &WexorNativeGame::WexorPicaPresentationSchedulerTimings::snapshot_transfer_seconds,
    &WexorNativeGame::WexorPicaPresentationSchedulerTimings::present_transfer_seconds,
};

}  // namespace

// A missing scheduler is passed on as default statistics and timings, so the object has the same
// keys with or without one.
Json BuildExecutionSchedulerSection(const WexorNativeGame::WexorPicaPresentationScheduler* scheduler) {
    if (scheduler == nullptr) {
        return BuildExecutionSchedulerMembers({}, {});
    }
    return BuildExecutionSchedulerMembers(scheduler->Stats(), scheduler->Timings());
}

// Separate from the wrapper above so that the object can be built from values alone, without a
// live scheduler.
Json BuildExecutionSchedulerMembers(const WexorNativeGame::WexorPicaPresentationSchedulerStats& stats,
                                    const WexorNativeGame::WexorPicaPresentationSchedulerTimings& timings) {
    Json section = Json::object();
    // The names and fields come from the scheduler's own table, so a counter added there appears
    // here without a change in this function.
    for (const auto& counter : WexorNativeGame::kWexorPicaPresentationSchedulerCounters) {
        section[std::string(counter.name)] = stats.*counter.value;
    }
    section[std::string(WexorNativeGame::kWexorPicaPresentationTimingEnabledName)] = timings.timing_enabled;
    for (const auto& total : WexorNativeGame::kWexorPicaPresentationSchedulerTotals) {
        section[std::string(total.name)] = timings.*total.seconds;
    }
    // Sums the parts first and subtracts once. A part listed in kExecuteParts must not lie inside
    // another listed part, or its time would be taken off twice and the overhead would come out
    // too small.
    double parts = 0.0;
    for (const auto part : kExecuteParts) {
        parts += timings.*part;
    }
    // What remains of the execute time after its measured parts: 0.010 s with parts of 0.008 s
    // leaves 0.002 s. If the parts add up to more, say 0.011 s, the result is held at 0.
    section["execute_overhead_seconds"] = std::max(0.0, timings.execute_seconds - parts);
    return section;
}

Json BuildVisualInterpolationSection(const NativeA32WindowSummaryInputs& inputs) {
    // A null flag counts as inactive. The value feeds both "enabled" members below, so they are
    // always equal.
    const bool active = inputs.visual_interpolation_active != nullptr && *inputs.visual_interpolation_active;
    const Counters counters =
        inputs.visual_interpolation_stats != nullptr ? *inputs.visual_interpolation_stats : Counters{};
    const WexorNativeGame::WexorPicaVisualInterpolationTiming timing =
        inputs.visual_interpolation_timing != nullptr ? *inputs.visual_interpolation_timing
                                                      : WexorNativeGame::WexorPicaVisualInterpolationTiming{};
    Json section = Json::object();
    section["snapshot_replay_enabled"] = active;
    section["cross_frame_history_enabled"] = active;
    for (const InterpolationTotal& total : kInterpolationTotals) {
        // The transition totals are a member of the counters, so the second case needs two steps:
        // counters.transitions first, then the field.
        section[total.key] =
            total.counter != nullptr ? counters.*total.counter : counters.transitions.*total.transition;
    }
    // The totals are kept signed; a negative one (a clock that went back) is written as no time.
    const auto seconds = [](std::int64_t nanoseconds) {
        // Clamps before converting: 2500000 ns becomes 0.0025 s, and -40 ns becomes 0.
        return static_cast<double>(std::max<std::int64_t>(nanoseconds, 0)) * 1e-9;
    };
    section["matching_seconds"] = seconds(timing.matchingNanoseconds);
    section["analysis_seconds"] = seconds(timing.analysisNanoseconds);
    section["sampling_seconds"] = seconds(timing.samplingNanoseconds);
    const WexorNativeGame::WexorPicaPresentationScheduler* scheduler = inputs.pica_presentation_scheduler;
    // The draws still waiting when the summary is written, not a total over the run.
    section["pending_draws"] = scheduler != nullptr ? scheduler->PendingDrawCount() : 0;
    section["execution_scheduler"] = BuildExecutionSchedulerSection(scheduler);
    // A null source gives an empty array, so the member is a list even for a run that kept no
    // transitions.
    section["recent_transitions"] = inputs.recent_visual_transitions != nullptr
                                        ? TakeNativeA32WindowSummaryList(*inputs.recent_visual_transitions)
                                        : Json::array();
    return section;
}

}  // namespace WexorA32Window
