#pragma once

// What the presentation scheduler counts and, when asked, times. The member names are the names the run
// summary writes; the two tables beside the records list every member once, in record order, so that a
// writer iterates them instead of repeating the names.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace WexorNativeGame {

// What one execution is for; indexes the per-kind list counters.
enum class WexorPicaPresentationExecutionKind : std::uint8_t {
    CurrentFrame = 0,     // the newest visual frame, presented without interpolation
    Interpolated = 1,     // a sample between the previous and the newest frame
    Repeated = 2,         // a new sample of the same frame pair when no guest frame arrived
    DependencyFlush = 3,  // work the guest waits for before its frame ends; never presents
    NativeFrame = 4,      // a finished frame executed into the game's own render targets
};

inline constexpr std::size_t kWexorPicaPresentationExecutionKindCount = 5;

struct WexorPicaPresentationSchedulerStats {
    std::uint64_t produced_guest_draws = 0;
    std::uint64_t captured_memory_fills = 0;
    std::uint64_t captured_display_transfers = 0;
    std::uint64_t completed_visual_frames = 0;
    std::uint64_t superseded_visual_frames = 0;
    std::uint64_t selected_draws = 0;
    std::uint64_t executed_draws = 0;
    std::uint64_t prepared_draws = 0;
    std::uint64_t interpolated_draws = 0;
    std::uint64_t execution_lists = 0;
    std::uint64_t current_frame_lists = 0;
    std::uint64_t interpolated_frame_lists = 0;
    std::uint64_t repeated_frame_lists = 0;
    std::uint64_t dependency_flushes = 0;
    std::uint64_t native_frame_lists = 0;
    std::uint64_t memory_fills_executed = 0;
    std::uint64_t display_snapshots_executed = 0;
    std::uint64_t presented_transfers = 0;
    std::uint64_t reused_snapshots = 0;
    std::uint64_t duplicate_draw_attempts = 0;
    std::uint64_t redundant_top_snapshot_copies_avoided = 0;
    std::uint64_t composition_sequences_published = 0;
    std::uint64_t composition_draw_references_published = 0;
    std::uint64_t composition_publication_failures = 0;
    std::uint64_t resets = 0;

    bool operator==(const WexorPicaPresentationSchedulerStats&) const = default;
};

struct WexorPicaPresentationSchedulerCounter {
    std::string_view name;
    std::uint64_t WexorPicaPresentationSchedulerStats::*value;
};

#define WEXOR_PICA_SCHEDULER_COUNTER(member)                  \
    WexorPicaPresentationSchedulerCounter {                   \
#member, &WexorPicaPresentationSchedulerStats::member \
    }

inline constexpr std::array<WexorPicaPresentationSchedulerCounter, 25> kWexorPicaPresentationSchedulerCounters = {
    WEXOR_PICA_SCHEDULER_COUNTER(produced_guest_draws),
    WEXOR_PICA_SCHEDULER_COUNTER(captured_memory_fills),
    WEXOR_PICA_SCHEDULER_COUNTER(captured_display_transfers),
    WEXOR_PICA_SCHEDULER_COUNTER(completed_visual_frames),
    WEXOR_PICA_SCHEDULER_COUNTER(superseded_visual_frames),
    WEXOR_PICA_SCHEDULER_COUNTER(selected_draws),
    WEXOR_PICA_SCHEDULER_COUNTER(executed_draws),
    WEXOR_PICA_SCHEDULER_COUNTER(prepared_draws),
    WEXOR_PICA_SCHEDULER_COUNTER(interpolated_draws),
    WEXOR_PICA_SCHEDULER_COUNTER(execution_lists),
    WEXOR_PICA_SCHEDULER_COUNTER(current_frame_lists),
    WEXOR_PICA_SCHEDULER_COUNTER(interpolated_frame_lists),
    WEXOR_PICA_SCHEDULER_COUNTER(repeated_frame_lists),
    WEXOR_PICA_SCHEDULER_COUNTER(dependency_flushes),
    WEXOR_PICA_SCHEDULER_COUNTER(native_frame_lists),
    WEXOR_PICA_SCHEDULER_COUNTER(memory_fills_executed),
    WEXOR_PICA_SCHEDULER_COUNTER(display_snapshots_executed),
    WEXOR_PICA_SCHEDULER_COUNTER(presented_transfers),
    WEXOR_PICA_SCHEDULER_COUNTER(reused_snapshots),
    WEXOR_PICA_SCHEDULER_COUNTER(duplicate_draw_attempts),
    WEXOR_PICA_SCHEDULER_COUNTER(redundant_top_snapshot_copies_avoided),
    WEXOR_PICA_SCHEDULER_COUNTER(composition_sequences_published),
    WEXOR_PICA_SCHEDULER_COUNTER(composition_draw_references_published),
    WEXOR_PICA_SCHEDULER_COUNTER(composition_publication_failures),
    WEXOR_PICA_SCHEDULER_COUNTER(resets),
};

#undef WEXOR_PICA_SCHEDULER_COUNTER

// The list counters follow execution_lists, one per execution kind in kind order.
inline constexpr std::size_t kWexorPicaPresentationListCountersBegin = 10;

inline std::uint64_t& WexorPicaPresentationListCounter(WexorPicaPresentationSchedulerStats& stats,
                                                       WexorPicaPresentationExecutionKind kind) {
    const auto index = kWexorPicaPresentationListCountersBegin + static_cast<std::size_t>(kind);
    return stats.*kWexorPicaPresentationSchedulerCounters[index].value;
}

// Totals in seconds, kept only while timing_enabled is set.
struct WexorPicaPresentationSchedulerTimings {
    bool timing_enabled = false;
    double execute_seconds = 0.0;
    double validation_seconds = 0.0;
    double composition_publication_seconds = 0.0;
    double draw_preparation_seconds = 0.0;
    double draw_submission_seconds = 0.0;
    double draw_uniform_packing_seconds = 0.0;
    double draw_view_construction_seconds = 0.0;
    double draw_backend_submission_seconds = 0.0;
    double memory_fill_seconds = 0.0;
    double snapshot_transfer_seconds = 0.0;
    double present_transfer_seconds = 0.0;
    double present_existing_seconds = 0.0;
};

inline constexpr std::string_view kWexorPicaPresentationTimingEnabledName = "timing_enabled";

struct WexorPicaPresentationSchedulerTotal {
    std::string_view name;
    double WexorPicaPresentationSchedulerTimings::*seconds;
};

#define WEXOR_PICA_SCHEDULER_TOTAL(member)                      \
    WexorPicaPresentationSchedulerTotal {                       \
#member, &WexorPicaPresentationSchedulerTimings::member \
    }

inline constexpr std::array<WexorPicaPresentationSchedulerTotal, 12> kWexorPicaPresentationSchedulerTotals = {
    WEXOR_PICA_SCHEDULER_TOTAL(execute_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(validation_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(composition_publication_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(draw_preparation_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(draw_submission_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(draw_uniform_packing_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(draw_view_construction_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(draw_backend_submission_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(memory_fill_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(snapshot_transfer_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(present_transfer_seconds),
    WEXOR_PICA_SCHEDULER_TOTAL(present_existing_seconds),
};

#undef WEXOR_PICA_SCHEDULER_TOTAL

}  // namespace WexorNativeGame
