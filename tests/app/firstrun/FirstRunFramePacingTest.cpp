// The setup window's pacing: frames at once while the window opens and after input, then a wait for
// input that is long while idle and shorter while the kit runs.

#include <gtest/gtest.h>

#include "app/firstrun/FirstRunFramePacing.h"

namespace {

using WexorNativeGame::FirstRunFramePacing;

TEST(FirstRunFramePacing, WaitsForInputOnceTheScreenHasSettled) {
    FirstRunFramePacing pacing;
    // Opening: the first frames are drawn at once.
    for (int frame = 0; frame < FirstRunFramePacing::kSettleFrames; frame++) {
        EXPECT_EQ(pacing.NextWaitMilliseconds(false), 0) << frame;
        pacing.FrameDrawn(false);
    }
    EXPECT_EQ(pacing.NextWaitMilliseconds(false), FirstRunFramePacing::kIdleWaitMilliseconds);
    EXPECT_EQ(pacing.NextWaitMilliseconds(true), FirstRunFramePacing::kRunningWaitMilliseconds);
    EXPECT_GT(FirstRunFramePacing::kIdleWaitMilliseconds, 0);
    EXPECT_GT(FirstRunFramePacing::kRunningWaitMilliseconds, 0);

    // Input: frames at once again until ImGui has settled, then the wait comes back; idle frames keep it.
    pacing.FrameDrawn(true);
    for (int frame = 0; frame < FirstRunFramePacing::kSettleFrames; frame++) {
        EXPECT_EQ(pacing.NextWaitMilliseconds(true), 0) << frame;
        pacing.FrameDrawn(false);
    }
    for (int frame = 0; frame < 5; frame++) {
        EXPECT_EQ(pacing.NextWaitMilliseconds(false), FirstRunFramePacing::kIdleWaitMilliseconds);
        pacing.FrameDrawn(false);
    }
}

}  // namespace
