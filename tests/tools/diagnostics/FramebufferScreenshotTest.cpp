// Screenshots in this build: a named file is refused at start-up, and a frame never writes one; a capture
// the frame asked for is not carried into later frames.
#include "tools/diagnostics/FramebufferScreenshot.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

TEST(FramebufferScreenshotTest, NamedFileIsRefusedAndNoFrameWritesOne) {
    EXPECT_NO_THROW(WexorNativeGame::RequireFramebufferScreenshotsAvailable({}));
    try {
        WexorNativeGame::RequireFramebufferScreenshotsAvailable({"capture.bmp"});
        FAIL() << "a screenshot file was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "--screenshot is not available in this build");
    }
    WexorNativeGame::FramebufferScreenshotState state;
    state.pending_path = "asked.bmp";
    WexorNativeGame::MaybeWriteFramebufferScreenshot({}, nullptr, 640, 480, 3, state, nullptr);
    EXPECT_FALSE(state.written);
    EXPECT_FALSE(state.pending_path.has_value());
}

}  // namespace
