// The bounded diagnostics array of visual transitions and the transition totals.

#include "app/presentation/NativeVisualTransitionRecords.h"

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

// Files one transition as a JSON object at the end of the array. The keys are the report's own
// names, so several differ from the field they are filled from: "strict_ordinal_matched_draws"
// carries groupMatches and "p90_normalized_continuous_delta" carries highResidual.
void AppendNativeVisualTransitionRecord(nlohmann::json& records, const NativeVisualTransitionRecord& record) {
    // Whatever is not an array, not just null, is replaced here, so an object or a string passed
    // in loses its content.
    if (!records.is_array()) {
        records = nlohmann::json::array();
    }
    // A loop and not a single test, so an array that arrives too long is cut back as well: from
    // 1030 records seven are erased, leaving 1023, and the new one makes 1024.
    while (records.size() >= kNativeVisualTransitionRecordLimit) {
        records.erase(records.begin());
    }
    const WexorPicaVisualTransitionStats& stats = record.stats;
    records.push_back({
        {"host_frame", record.hostFrame},
        {"previous_sequence", record.previousSequence},
        {"current_sequence", record.currentSequence},
        {"matched_draws", stats.matchedDraws},
        {"strict_unique_matched_draws", stats.uniqueMatches},
        {"strict_ordinal_matched_draws", stats.groupMatches},
        {"structural_ordinal_matched_draws", stats.structuralMatches},
        {"pipeline_ordinal_matched_draws", stats.pipelineMatches},
        {"changed_per_instance_vertex_draws", stats.instanceVertexChanges},
        {"changed_per_vertex_draws", stats.vertexChanges},
        {"unmatched_previous_draws", stats.unmatchedPrevious},
        {"unmatched_current_draws", stats.unmatchedCurrent},
        {"top_target_matched_draws", stats.sceneDraws},
        {"matched_draw_coverage", stats.coverage},
        {"median_normalized_continuous_delta", stats.medianResidual},
        {"p90_normalized_continuous_delta", stats.highResidual},
        {"continuity_threshold", record.continuityThreshold},
        {"continuous", record.continuous},
    });
}

// Sums counts only; coverage and the residuals are ratios or quantiles that cannot be added up, so
// they appear in the records alone. The changed-continuous and the two ambiguous counts go the
// other way: they are kept here and in no record.
void NativeVisualTransitionTotals::Add(const WexorPicaVisualTransitionStats& stats) {
    ++transitions;
    matched_draws += stats.matchedDraws;
    strict_unique_matched_draws += stats.uniqueMatches;
    strict_ordinal_matched_draws += stats.groupMatches;
    structural_ordinal_matched_draws += stats.structuralMatches;
    pipeline_ordinal_matched_draws += stats.pipelineMatches;
    changed_continuous_draws += stats.changedDraws;
    changed_per_instance_vertex_draws += stats.instanceVertexChanges;
    changed_per_vertex_draws += stats.vertexChanges;
    ambiguous_previous_draws += stats.ambiguousPrevious;
    ambiguous_current_draws += stats.ambiguousCurrent;
    unmatched_previous_draws += stats.unmatchedPrevious;
    unmatched_current_draws += stats.unmatchedCurrent;
}

}  // namespace WexorNativeGame
