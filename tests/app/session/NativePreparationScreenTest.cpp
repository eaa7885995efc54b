/*
 * Takes the preparation screen through its phases: holding the guest, watching the first frames,
 * finished. HoldsGuest receives the backend's status and moves the screen on once everything is
 * ready; only then does ObserveFrame count frames, until enough smooth ones or the time limit end
 * the phase. Draw and the report line show what those two calls have gathered. Times are passed
 * in, so the tests choose them freely, and the drawing tests measure the vertices that ImGui
 * produced.
 */
#include "app/session/NativePreparationScreen.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vuri/gui/support/ImGuiHarness.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaPreparationStatus;
using Clock = NativePreparationScreen::Clock;
using std::chrono::milliseconds;

const Clock::time_point kStart{std::chrono::seconds(1000)};
// The fields are the total programs, the finished ones, whether the programs are ready and whether
// the upscaler is ready. With nothing to prepare, both flags are already true.
const PicaPreparationStatus kNoPreparationBackend{0, 0, true, true};

TEST(NativePreparationScreen, WithoutAPreparationBackendTheGuestRunsAtOnceUnderTheFirstFrames) {
    NativePreparationScreen screen(kStart);
    EXPECT_FALSE(screen.HoldsGuest(kNoPreparationBackend, kStart + milliseconds(250)));
    EXPECT_EQ(screen.CurrentPhase(), NativePreparationScreen::kFirstFrames);
    // Startup runs from construction to the release of the guest. The wait runs from the first
    // hold, and here there was none.
    EXPECT_DOUBLE_EQ(screen.StartupSeconds(), 0.25);
    EXPECT_DOUBLE_EQ(screen.WaitSeconds(), 0.0);
}

TEST(NativePreparationScreen, HoldsTheGuestUntilProgramsAndUpscalerAreReady) {
    NativePreparationScreen screen(kStart);
    // In the second step all 40 programs are done, but the upscaler is not, so the guest is still
    // held.
    const PicaPreparationStatus steps[] = {{40, 10, false, false}, {40, 40, true, false}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_TRUE(screen.HoldsGuest(steps[i], kStart + std::chrono::seconds(1 + i)));
    }
    EXPECT_FALSE(screen.HoldsGuest({40, 40, true, true}, kStart + std::chrono::seconds(5)));
    EXPECT_EQ(screen.TotalPrograms(), 40u);
    EXPECT_DOUBLE_EQ(screen.StartupSeconds(), 5.0);
    EXPECT_DOUBLE_EQ(screen.WaitSeconds(), 4.0);  // from the first hold
    // Phases only move forward: a later status that is not ready does not hold again.
    EXPECT_FALSE(screen.HoldsGuest({40, 10, false, false}, kStart + std::chrono::seconds(6)));
}

// A run of ten frames below 100 ms ends the phase, and so do 30 s since the guest was released.
// Observed frames include the slow ones, so they can exceed the length of the run.
TEST(NativePreparationScreen, FinishesAfterTenSmoothFramesInARowOrThirtySeconds) {
    const struct {
        const char* name;
        std::vector<double> frames;
        milliseconds step;
        bool finished;
        uint32_t observed;
    } cases[] = {
        {"ten smooth frames", std::vector<double>(10, 16.0), milliseconds(16), true, 10},
        {"nine smooth frames", std::vector<double>(9, 16.0), milliseconds(16), false, 9},
        {"a slow frame restarts the count",
         [] {
             // Nine smooth frames, a slow one, nine more: 18 smooth frames in total, but never ten
             // in a row.
             std::vector<double> frames(9, 16.0);
             frames.push_back(150.0);
             frames.insert(frames.end(), 9, 16.0);
             return frames;
         }(),
         milliseconds(16), false, 19},
        {"a frame of exactly 100 ms is not smooth", std::vector<double>(10, 100.0), milliseconds(100), false, 10},
        {"slow frames until 30 s", std::vector<double>(20, 1500.0), milliseconds(1500), true, 20},
        {"slow frames just short of 30 s", std::vector<double>(19, 1500.0), milliseconds(1500), false, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativePreparationScreen screen(kStart);
        ASSERT_FALSE(screen.HoldsGuest(kNoPreparationBackend, kStart));
        Clock::time_point now = kStart;
        for (double frame : c.frames) {
            // Frame time and clock are separate inputs: the first decides smoothness, the second
            // the time limit. 20 steps of 1.5 s reach 30 s, while 19 reach only 28.5 s.
            now += c.step;
            screen.ObserveFrame(frame, now);
        }
        EXPECT_EQ(screen.CurrentPhase() == NativePreparationScreen::kFinished, c.finished);
        EXPECT_EQ(screen.FirstFramesObserved(), c.observed);
    }
}

TEST(NativePreparationScreen, FramesBeforeTheGuestRunsOrAfterTheEndAreNotCounted) {
    NativePreparationScreen screen(kStart);
    // The guest has not been released yet, so this smooth frame must not count towards the ten.
    screen.ObserveFrame(16.0, kStart);
    EXPECT_EQ(screen.FirstFramesObserved(), 0u);
    ASSERT_FALSE(screen.HoldsGuest(kNoPreparationBackend, kStart));
    // The tenth frame finishes the screen, so the last two change neither the count nor the time,
    // which stays at 10 x 16 ms.
    for (int i = 1; i <= 12; ++i) {
        screen.ObserveFrame(16.0, kStart + milliseconds(16 * i));
    }
    EXPECT_EQ(screen.FirstFramesObserved(), 10u);
    EXPECT_DOUBLE_EQ(screen.FirstFramesSeconds(), 0.16);
}

TEST(NativePreparationScreen, TheFinishedScreenReportsItsFiguresInOneLine) {
    NativePreparationScreen screen(kStart);
    // The first hold at 0.5 s starts the wait, so the release at 2.75 s gives 2.25 s of waiting.
    ASSERT_TRUE(screen.HoldsGuest({1234, 5, false, false}, kStart + milliseconds(500)));
    ASSERT_FALSE(screen.HoldsGuest({1234, 1234, true, true}, kStart + milliseconds(2750)));
    for (int i = 1; i <= 10; ++i) {
        // The clock advances 17 ms for frames reported as 16 ms. The expected 0.170 s shows that
        // the duration comes from the clock, not from adding up frame times.
        screen.ObserveFrame(16.0, kStart + milliseconds(2750 + 17 * i));
    }
    EXPECT_EQ(screen.InitialPreparationLine(),
              "KESTROWE_INITIAL_PREPARATION parts=1234 startup_seconds=2.750 wait_seconds=2.250 first_frames=10 "
              "first_frames_seconds=0.170\n");
}

// The x extent of the vertices of one colour in the frame's draw lists.
struct Extent {
    // The limits start the wrong way round so that the first matching vertex replaces both. If
    // none matches they stay that way, and Width() returns 0.
    float min_x = 1e9f;
    float max_x = -1e9f;
    float Width() const { return max_x > min_x ? max_x - min_x : 0.0f; }
};

// Needs a rendered frame, since ImGui has no draw data before one. Colours are compared exactly,
// and all shapes of one colour merge into a single extent, so the bar, its fill and the background
// must differ in colour.
Extent ColourExtent(ImU32 colour) {
    Extent extent;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; data != nullptr && list < data->CmdListsCount; ++list) {
        for (const ImDrawVert& vertex : data->CmdLists[list]->VtxBuffer) {
            if (vertex.col == colour) {
                extent.min_x = std::min(extent.min_x, vertex.pos.x);
                extent.max_x = std::max(extent.max_x, vertex.pos.x);
            }
        }
    }
    return extent;
}

TEST(NativePreparationScreen, DrawsTheStatusLineOverABarFilledWithTheProgress) {
    vuri_test::ImGuiHarness harness;
    // The harness's 1280 x 800 viewport: scale 800 / 720, bar width min(0.4 x 1280, 640 x scale) = 512.
    constexpr float kBarWidth = 512.0f;
    // 30 of 40 programs fill 0.75 x 512 = 384 pixels. A total of 0 gives a full bar and must not
    // lead to a division by zero.
    const struct {
        const char* name;
        PicaPreparationStatus status;
        ImWchar marker;  // a character only this status line holds
        float filled;
    } cases[] = {
        {"programs", {40, 30, false, false}, '/', 0.75f * kBarWidth},
        {"upscaler over a full bar", {40, 40, true, false}, 'U', kBarWidth},
        {"no programs counts as done", {0, 0, false, false}, '/', kBarWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NativePreparationScreen screen(kStart);
        // The screen must be holding the guest when it is drawn, as these status lines belong to
        // that phase.
        ASSERT_TRUE(screen.HoldsGuest(c.status, kStart));
        harness.Frame([&] { screen.Draw(c.status); });
        EXPECT_FALSE(vuri_test::ImGuiHarness::FindGlyphs(c.marker).empty());
        // The dark grey is the whole bar, the light grey its filled part, and the black covers the
        // full width of the viewport.
        EXPECT_NEAR(ColourExtent(IM_COL32(50, 50, 50, 255)).Width(), kBarWidth, 0.5f);
        EXPECT_NEAR(ColourExtent(IM_COL32(200, 200, 200, 255)).Width(), c.filled, 0.5f);
        EXPECT_NEAR(ColourExtent(IM_COL32(0, 0, 0, 255)).Width(), 1280.0f, 0.5f);
    }
}

TEST(NativePreparationScreen, TheFirstFramesFillTheBarWithTheSmoothFramesAndTheFinishedScreenDrawsNothing) {
    vuri_test::ImGuiHarness harness;
    NativePreparationScreen screen(kStart);
    ASSERT_FALSE(screen.HoldsGuest(kNoPreparationBackend, kStart));
    for (int i = 1; i <= 4; ++i) {
        screen.ObserveFrame(16.0, kStart + milliseconds(16 * i));
    }
    harness.Frame([&] { screen.Draw(kNoPreparationBackend); });
    EXPECT_FALSE(vuri_test::ImGuiHarness::FindGlyphs('F').empty());
    // Four of the ten smooth frames needed: 0.4 x 512 = 204.8 pixels.
    EXPECT_NEAR(ColourExtent(IM_COL32(200, 200, 200, 255)).Width(), 0.4f * 512.0f, 0.5f);

    // Frames 5 to 10 continue the same run and complete the ten.
    for (int i = 5; i <= 10; ++i) {
        screen.ObserveFrame(16.0, kStart + milliseconds(16 * i));
    }
    ASSERT_EQ(screen.CurrentPhase(), NativePreparationScreen::kFinished);
    // A new frame is needed, because the draw data still holds the bar from the previous one.
    harness.Frame([&] { screen.Draw(kNoPreparationBackend); });
    EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
}

}  // namespace
}  // namespace WexorNativeGame
