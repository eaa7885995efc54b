// The input timeline in this build: the empty timeline only, disabled and neutral; naming a file is refused
// with the option's name rather than running the game on host input the user did not ask for.
#include "tools/automation/NativeA32InputTimeline.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

TEST(NativeA32InputTimelineTest, OnlyTheEmptyTimelineExists) {
    const WexorNativeGame::NativeA32InputTimeline timeline = WexorNativeGame::NativeA32InputTimeline::LoadFile("");
    EXPECT_FALSE(timeline.Enabled());
    const WexorNativeGame::NativeA32InputFrame frame = timeline.Sample(10, 20);
    EXPECT_EQ(frame, WexorNativeGame::NativeA32InputFrame{});
    EXPECT_EQ(frame.timeline_segment, -1);
    try {
        (void)WexorNativeGame::NativeA32InputTimeline::LoadFile("timeline.json");
        FAIL() << "a timeline file was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "--input-timeline is not available in this build");
    }
}

}  // namespace
