// The live single-screen configuration: a revision that grows once per real change, so readers that
// compare revisions adopt every change exactly once and never a repeat of the same configuration.

#include <gtest/gtest.h>

#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"

namespace {

using WexorNativeGame::TopScreenUiConfig;
using WexorNativeGame::TopScreenUiConfigRuntime;

TEST(TopScreenUiConfigRuntime, PreviewBumpsTheRevisionOnlyForAChange) {
    TopScreenUiConfig start;
    start.rain_3d_density_percent = 50;
    TopScreenUiConfigRuntime runtime("hud.json", start);
    const std::uint64_t first = runtime.Snapshot().revision;
    EXPECT_EQ(runtime.Snapshot().config, start);

    runtime.Preview(start);
    EXPECT_EQ(runtime.Snapshot().revision, first) << "the same configuration is not a change";

    TopScreenUiConfig changed = start;
    changed.minimap_visible = false;
    runtime.Preview(changed);
    EXPECT_EQ(runtime.Snapshot().revision, first + 1);
    EXPECT_EQ(runtime.Snapshot().config, changed);
    runtime.Preview(start);
    EXPECT_EQ(runtime.Snapshot().revision, first + 2) << "going back is a change too";
}

TEST(TopScreenFreeCamera, ConfigurationOptionsAreCopied) {
    TopScreenUiConfig config;
    config.free_camera_enabled = true;
    config.free_camera_speed_level = 1;
    config.free_camera_smoothing = WexorNativeGame::TopScreenFreeCameraSmoothing::Heavy;
    config.free_camera_invert_x = true;
    WexorNativeGame::TopScreenFreeCameraState state;
    WexorNativeGame::ApplyTopScreenFreeCameraConfig(state, config);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.speedLevel, 1);
    EXPECT_EQ(state.smoothing, WexorNativeGame::TopScreenFreeCameraSmoothing::Heavy);
    EXPECT_TRUE(state.invertX);
    EXPECT_FALSE(state.invertY);
}

}  // namespace
