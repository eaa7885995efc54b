#pragma once

// What the window session keeps of each prepared visual transition: running totals for the run summary,
// and, with extended diagnostics, one JSON record per transition in an array that holds the latest 1024
// (the oldest record is dropped before a new one is added to a full array).

#include <cstddef>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "runtime/pica/interpolation/WexorPicaVisualTransitionStats.h"

namespace WexorNativeGame {

inline constexpr std::size_t kNativeVisualTransitionRecordLimit = 1024;

struct NativeVisualTransitionRecord {
    std::uint64_t hostFrame = 0;  // the run-wide guest refresh count the presentation carried
    std::uint64_t previousSequence = 0;
    std::uint64_t currentSequence = 0;
    WexorPicaVisualTransitionStats stats;
    double continuityThreshold = 0.0;  // read before the tracker judged the transition
    bool continuous = false;           // the tracker accepted it
};

// Appends the record as a JSON object to the array (made an array when it is null), keeping the latest
// kNativeVisualTransitionRecordLimit records.
void AppendNativeVisualTransitionRecord(nlohmann::json& records, const NativeVisualTransitionRecord& record);

// The transitions prepared and the running sums of their twelve draw counts, as the run summary names them.
struct NativeVisualTransitionTotals {
    std::uint64_t transitions = 0;
    std::uint64_t matched_draws = 0;
    std::uint64_t strict_unique_matched_draws = 0;
    std::uint64_t strict_ordinal_matched_draws = 0;
    std::uint64_t structural_ordinal_matched_draws = 0;
    std::uint64_t pipeline_ordinal_matched_draws = 0;
    std::uint64_t changed_continuous_draws = 0;
    std::uint64_t changed_per_instance_vertex_draws = 0;
    std::uint64_t changed_per_vertex_draws = 0;
    std::uint64_t ambiguous_previous_draws = 0;
    std::uint64_t ambiguous_current_draws = 0;
    std::uint64_t unmatched_previous_draws = 0;
    std::uint64_t unmatched_current_draws = 0;

    // Counts one transition and adds its draw counts.
    void Add(const WexorPicaVisualTransitionStats& stats);
};

}  // namespace WexorNativeGame
