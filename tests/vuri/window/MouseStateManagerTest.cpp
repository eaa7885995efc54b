/*
 * Drives the mouse state manager frame by frame through a test window that records each cursor and
 * capture call. The tests set mousePos or captured on the window, call StartFrame once per
 * simulated frame, and compare the recorded calls and the countdown. The recorded lists keep
 * growing within a test, so each expectation covers all calls made so far.
 */
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/window/gui/GuiWindow.h"

namespace {

using MouseStateManagerTest = vuri_test::GuiTestContext;

TEST_F(MouseStateManagerTest, TheCursorHidesOnceOnTheHundredAndEightyFirstStillFrame) {
    OpenWindow({}, false);
    Vuri::MouseStateManager& mouse = *window_->GetMouseStateManager();
    window_->mousePos = {5, 7};
    mouse.StartFrame();  // moved: shown, countdown restarted
    ASSERT_EQ(window_->cursorCalls, std::vector<bool>{true});
    // The 180 still frames use up the countdown without hiding anything; the next one, the 181st,
    // hides the cursor.
    for (int frame = 1; frame <= 180; frame++) {
        mouse.StartFrame();
    }
    EXPECT_EQ(window_->cursorCalls, std::vector<bool>{true});
    mouse.StartFrame();
    EXPECT_EQ(window_->cursorCalls, (std::vector<bool>{true, false}));
    // Staying still must not repeat the hide call, so the list keeps its two entries.
    for (int frame = 0; frame < 500; frame++) {
        mouse.StartFrame();
    }
    EXPECT_EQ(window_->cursorCalls.size(), 2u);
    window_->mousePos = {6, 7};
    mouse.StartFrame();
    EXPECT_EQ(window_->cursorCalls, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(mouse.GetCursorCountdown(), 180);
}

TEST_F(MouseStateManagerTest, TheCountdownHoldsWhileCapturedOrForcedVisible) {
    OpenWindow({}, false);
    Vuri::MouseStateManager& mouse = *window_->GetMouseStateManager();
    window_->mousePos = {1, 1};
    mouse.StartFrame();
    // The first frame saw a move and set 180; this still one takes it to 179.
    mouse.StartFrame();
    const int countdown = mouse.GetCursorCountdown();
    EXPECT_EQ(countdown, 179);
    struct Case {
        bool captured;
        bool forced;
    };
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        window_->captured = c.captured;
        mouse.SetForceCursorVisibility(c.forced);
        // If the move were noticed, the countdown would go back to 180 instead of holding at 179.
        window_->mousePos = {9, 9};  // even a move is not looked at
        for (int frame = 0; frame < 10; frame++) {
            mouse.StartFrame();
        }
        EXPECT_EQ(mouse.GetCursorCountdown(), countdown);
        window_->mousePos = {1, 1};
    }
    EXPECT_EQ(window_->cursorCalls, std::vector<bool>{true});
}

TEST_F(MouseStateManagerTest, UpdateMouseCaptureReleasesTheMouseAndRestartsTheTimerWhileAGuiShows) {
    OpenWindow({}, false);
    Vuri::MouseStateManager& mouse = *window_->GetMouseStateManager();
    // The new length applies from the next restart, which comes below when a GUI window shows and
    // the countdown becomes 50.
    mouse.SetCursorVisibilityTimeTicks(50);
    EXPECT_EQ(mouse.GetCursorCountdown(), 180);  // the running countdown is not touched

    window_->captured = true;
    mouse.UpdateMouseCapture();  // nothing shown: follows auto-capture, which is off
    EXPECT_EQ(window_->captureCalls, std::vector<bool>{false});
    EXPECT_EQ(mouse.GetCursorCountdown(), 180);

    mouse.SetAutoCaptureMouse(true);
    mouse.UpdateMouseCapture();
    EXPECT_EQ(window_->captureCalls.back(), true);

    Gui().GetGuiWindow("Stats")->Show();
    mouse.UpdateMouseCapture();
    EXPECT_EQ(window_->captureCalls.back(), false);
    EXPECT_EQ(mouse.GetCursorCountdown(), 50);

    // The override wins over the Stats window, which is still showing.
    mouse.ToggleMouseCaptureOverride();
    EXPECT_TRUE(window_->captured);
}

}  // namespace
