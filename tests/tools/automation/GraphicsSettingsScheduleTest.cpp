// The settings schedule in this build: the empty schedule, a refused file, steps handed out once at or
// after their frame, and the merge patch that applies a step.
#include "tools/automation/GraphicsSettingsSchedule.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using WexorNativeGame::GraphicsSettingsSchedule;
using WexorNativeGame::GraphicsSettingsScheduleStep;

TEST(GraphicsSettingsScheduleTest, OnlyTheEmptyScheduleLoads) {
    GraphicsSettingsSchedule schedule = GraphicsSettingsSchedule::LoadFile("");
    EXPECT_TRUE(schedule.Empty());
    EXPECT_TRUE(schedule.TakeDue(UINT32_MAX).empty());
    try {
        (void)GraphicsSettingsSchedule::LoadFile("schedule.json");
        FAIL() << "a schedule file was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "--graphics-settings-schedule is not available in this build");
    }
}

TEST(GraphicsSettingsScheduleTest, StepsComeDueOnceInFrameOrder) {
    GraphicsSettingsSchedule schedule({{5, {{"a", 1}}}, {2, {{"b", 1}}}, {5, {{"c", 1}}}, {9, {{"d", 1}}}});
    EXPECT_TRUE(schedule.TakeDue(1).empty());
    std::vector<GraphicsSettingsScheduleStep> due = schedule.TakeDue(6);  // frame 2 was skipped over
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(due[0].frame, 2u);
    EXPECT_TRUE(due[1].graphics.contains("a"));
    EXPECT_TRUE(due[2].graphics.contains("c"));
    EXPECT_TRUE(schedule.TakeDue(6).empty());
    due = schedule.TakeDue(9);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_TRUE(schedule.Empty());
}

TEST(GraphicsSettingsScheduleTest, AStepMergesIntoTheSerializedSettings) {
    nlohmann::json document = {
        {"FrameRate", {{"Mode", "Original30"}}}, {"Camera", {{"FovMultiplier", 1.0}}}, {"Old", 1}};
    WexorNativeGame::MergeScheduledGraphics(document, {{"FrameRate", {{"Mode", "Uncapped"}}}, {"Old", nullptr}});
    EXPECT_EQ(document["FrameRate"]["Mode"], "Uncapped");
    EXPECT_EQ(document["Camera"]["FovMultiplier"], 1.0);
    EXPECT_FALSE(document.contains("Old"));
}

}  // namespace
