/*
 * Checks that the cursor's hiding period in ticks is its seconds times the target rate of the
 * window behind the global instance, and that the countdown restarts from that number.
 */
#include <memory>

#include <gtest/gtest.h>

#include "frelk/interpreter/Interpreter.h"
#include "frelk/window/FrelkMouseStateManager.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"

namespace {

TEST(FrelkMouseStateManagerTest, TheHidingPeriodIsSecondsTimesTheFrameHostsTargetRate) {
    wexor::test::RecordingGfxRenderingAPI api;
    wexor::test::FakeGfxWindowBackend window;
    auto interpreter = std::make_shared<Frelk::Interpreter>();
    interpreter->Init(&window, &api, "Velloru", false, 640, 480, 0, 0);

    Frelk::FrelkMouseStateManager mouse;
    EXPECT_EQ(mouse.GetCursorVisibilityTime(), 3u);
    // Without a frame host in the instance slot the period stays as it was.
    Frelk::GfxSetInstance(nullptr);
    // The reset finds no rate to read, so the initial 180 ticks remain.
    mouse.ResetCursorVisibilityTimer();
    EXPECT_EQ(mouse.GetCursorVisibilityTimeTicks(), 180u);

    Frelk::GfxSetInstance(interpreter);
    struct Case {
        int fps;
        uint32_t seconds;
        uint32_t ticks;
    };
    // 144 frames a second for 2 seconds makes 288 ticks; a rate of 0 makes 0 ticks and is not
    // replaced by a default.
    for (const Case& c : {Case{60, 3, 180}, Case{30, 3, 90}, Case{144, 2, 288}, Case{0, 3, 0}}) {
        window.SetTargetFps(c.fps);
        mouse.SetCursorVisibilityTime(c.seconds);
        mouse.ResetCursorVisibilityTimer();
        EXPECT_EQ(mouse.GetCursorVisibilityTimeTicks(), c.ticks) << c.fps;
        EXPECT_EQ(mouse.GetCursorCountdown(), static_cast<int>(c.ticks)) << c.fps;
    }
    // The slot is global, so it is emptied before the interpreter is destroyed and later tests do
    // not find it there.
    Frelk::GfxSetInstance(nullptr);
    interpreter->Destroy();
}

}  // namespace
