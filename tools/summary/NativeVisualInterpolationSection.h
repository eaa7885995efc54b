#pragma once

// The run summary's "visual_interpolation" object: whether interpolation was used, the session's totals
// of presented samples, matched and changed draws and discontinuities, the time spent matching, analysing
// and sampling, the PICA presentation scheduler's counters and timings, and the recent transitions.

#include <nlohmann/json.hpp>

namespace WexorNativeGame {
class WexorPicaPresentationScheduler;
struct WexorPicaPresentationSchedulerStats;
struct WexorPicaPresentationSchedulerTimings;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;

// 32 members; the session's transition log is moved in (null in the session afterwards). Absent sources
// give false, 0 and an empty list.
nlohmann::ordered_json BuildVisualInterpolationSection(const NativeA32WindowSummaryInputs& inputs);

// "execution_scheduler": the scheduler's 25 counters, its timing flag and 12 totals, read once each, and
// the execution time its parts leave unexplained (never below 0).
nlohmann::ordered_json BuildExecutionSchedulerSection(const WexorNativeGame::WexorPicaPresentationScheduler* scheduler);

// The same object over the two records once read.
nlohmann::ordered_json BuildExecutionSchedulerMembers(
    const WexorNativeGame::WexorPicaPresentationSchedulerStats& stats,
    const WexorNativeGame::WexorPicaPresentationSchedulerTimings& timings);

}  // namespace WexorA32Window
