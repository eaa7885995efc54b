// The diagnostics array of visual transitions keeps the latest 1024 records with the keys the run's
// diagnostics carry; the totals count transitions and sum their draw counts.

#include <cstdint>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/presentation/NativeVisualTransitionRecords.h"

namespace {

using namespace WexorNativeGame;

// Both sequences are derived from the host frame, so a test can work out what to expect from one
// number: frame 7 gives 17 and 18, and frame 1025 gives a current sequence of 1036.
NativeVisualTransitionRecord Record(std::uint64_t hostFrame) {
    NativeVisualTransitionRecord record;
    record.hostFrame = hostFrame;
    record.previousSequence = hostFrame + 10;
    record.currentSequence = hostFrame + 11;
    return record;
}

TEST(NativeVisualTransitionRecords, TheArrayKeepsTheLatest1024) {
    // The value starts as JSON null, so the first append also has to turn it into an array.
    nlohmann::json records;
    // One append more than the limit: frame 1 must drop off the front, leaving 2 to 1025 in the
    // order they were added.
    for (std::uint64_t frame = 1; frame <= 1025; ++frame) {
        AppendNativeVisualTransitionRecord(records, Record(frame));
    }
    ASSERT_TRUE(records.is_array());
    ASSERT_EQ(records.size(), 1024u);
    EXPECT_EQ(records.front()["host_frame"], 2);
    EXPECT_EQ(records.back()["host_frame"], 1025);
    EXPECT_EQ(records.back()["current_sequence"], 1036);
}

TEST(NativeVisualTransitionRecords, ARecordCarriesTheTransitionAndTheVerdict) {
    NativeVisualTransitionRecord record = Record(7);
    WexorPicaVisualTransitionStats& stats = record.stats;
    // The counts differ from one another, so two fields written under each other's keys would show
    // up in the comparison.
    stats.matchedDraws = 10;
    stats.uniqueMatches = 4;
    stats.groupMatches = 3;
    stats.structuralMatches = 2;
    stats.pipelineMatches = 1;
    // The whole object is compared below, so an extra key holding this 99 would fail the test just
    // as a missing key would.
    stats.changedDraws = 99;  // not part of the record
    stats.instanceVertexChanges = 5;
    stats.vertexChanges = 6;
    stats.unmatchedPrevious = 7;
    stats.unmatchedCurrent = 8;
    stats.sceneDraws = 9;
    stats.coverage = 0.75;
    stats.medianResidual = 0.125;
    stats.highResidual = 0.5;
    // 0.6 has no exact binary form, so equality with the parsed text holds only while the
    // threshold stays in double precision.
    record.continuityThreshold = 0.6;
    record.continuous = true;
    nlohmann::json records;
    AppendNativeVisualTransitionRecord(records, record);
    // Several keys are named differently from their fields: groupMatches appears as
    // strict_ordinal_matched_draws, sceneDraws as top_target_matched_draws and highResidual as
    // p90_normalized_continuous_delta.
    const nlohmann::json expected = nlohmann::json::parse(R"({
        "host_frame": 7, "previous_sequence": 17, "current_sequence": 18, "matched_draws": 10,
        "strict_unique_matched_draws": 4, "strict_ordinal_matched_draws": 3,
        "structural_ordinal_matched_draws": 2, "pipeline_ordinal_matched_draws": 1,
        "changed_per_instance_vertex_draws": 5, "changed_per_vertex_draws": 6, "unmatched_previous_draws": 7,
        "unmatched_current_draws": 8, "top_target_matched_draws": 9, "matched_draw_coverage": 0.75,
        "median_normalized_continuous_delta": 0.125, "p90_normalized_continuous_delta": 0.5,
        "continuity_threshold": 0.6, "continuous": true})");
    EXPECT_EQ(records.at(0), expected);
}

TEST(NativeVisualTransitionTotals, CountTransitionsAndSumTheirTwelveDrawCounts) {
    WexorPicaVisualTransitionStats stats;
    // The twelve summed fields hold 1 to 12 in the order of the list below, which lets the loop
    // derive each expected sum from its index.
    stats.matchedDraws = 1;
    stats.uniqueMatches = 2;
    stats.groupMatches = 3;
    stats.structuralMatches = 4;
    stats.pipelineMatches = 5;
    stats.changedDraws = 6;
    stats.instanceVertexChanges = 7;
    stats.vertexChanges = 8;
    stats.ambiguousPrevious = 9;
    stats.ambiguousCurrent = 10;
    stats.unmatchedPrevious = 11;
    stats.unmatchedCurrent = 12;
    stats.sceneDraws = 100;  // not a total
    NativeVisualTransitionTotals totals;
    totals.Add(stats);
    // The second Add tells accumulation from assignment: matchedDraws must reach 2, where
    // overwriting would leave 1.
    totals.Add(stats);
    // The order must follow the assignments above, because position i stands for a field that was
    // set to i + 1. A total added here needs its field set to the next number and the loop bound
    // raised.
    const std::uint64_t sums[] = {totals.matched_draws,
                                  totals.strict_unique_matched_draws,
                                  totals.strict_ordinal_matched_draws,
                                  totals.structural_ordinal_matched_draws,
                                  totals.pipeline_ordinal_matched_draws,
                                  totals.changed_continuous_draws,
                                  totals.changed_per_instance_vertex_draws,
                                  totals.changed_per_vertex_draws,
                                  totals.ambiguous_previous_draws,
                                  totals.ambiguous_current_draws,
                                  totals.unmatched_previous_draws,
                                  totals.unmatched_current_draws};
    EXPECT_EQ(totals.transitions, 2u);
    for (std::uint64_t i = 0; i < 12; ++i) {
        EXPECT_EQ(sums[i], 2 * (i + 1)) << "count " << i;
    }
}

}  // namespace
