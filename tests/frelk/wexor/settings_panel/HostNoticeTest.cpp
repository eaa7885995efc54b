// The host notice's lifetimes, the keep-or-revert dialog against the runtime's display change, and the
// status block's failed store with its retry.
#include "frelk/wexor/settings_panel/HostNotice.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>
#include <imgui.h>

#include "frelk/wexor/settings/records/PresentationSettingsValue.h"
#include "tests/frelk/wexor/settings_panel/support/PanelUnderTest.h"

namespace Frelk::Wexor {
namespace {

using namespace std::chrono_literals;
using State = PresentationTransactionState;

// Time in these tests is the member `now`, handed to the notice code as its clock and moved
// forward by hand, so a lifetime can be checked to the millisecond without sleeping.
class HostNoticeTest : public testing::Test {
protected:
    void SetUp() override {
        SetHostNoticeClock([this] { return now; });
    }
    // The installed lambda holds this fixture's address. It has to be taken out before the fixture
    // is destroyed, or a later read of the clock would reach a dead `now`.
    void TearDown() override { SetHostNoticeClock(nullptr); }
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

TEST_F(HostNoticeTest, ANoticeLastsThreeSecondsAnErrorEightAndANewerOneReplacesIt) {
    Testing::PanelHarness harness([] { DrawHostNotice(); });
    EXPECT_FALSE(HostNoticeActive());

    PostHostNotice("State saved", false);
    harness.Frame();
    ASSERT_TRUE(harness.Shows("State saved"));
    EXPECT_EQ(harness.Find("State saved")->colour, 0u);
    // The end is exclusive: a plain notice is still active at 2999 ms and gone at exactly 3000 ms.
    now += 2999ms;
    EXPECT_TRUE(HostNoticeActive());
    now += 1ms;
    EXPECT_FALSE(HostNoticeActive());
    harness.Frame();
    EXPECT_FALSE(harness.Shows("State saved"));

    PostHostNotice("Could not load state", true);
    // The first error is 2 s old when the second replaces it. The full 8000 ms then count from the
    // second post; a deadline kept from the first would already pass 6000 ms after it, and the
    // check at 7999 ms would fail.
    now += 2s;
    PostHostNotice("Could not save state", true);
    harness.Frame();
    EXPECT_FALSE(harness.Shows("Could not load state"));
    ASSERT_TRUE(harness.Shows("Could not save state"));
    EXPECT_EQ(harness.Find("Could not save state")->colour,
              ImGui::ColorConvertFloat4ToU32(ImVec4(1.0f, 0.45f, 0.40f, 1.0f)));
    now += 7999ms;
    EXPECT_TRUE(HostNoticeActive());
    now += 1ms;
    EXPECT_FALSE(HostNoticeActive());
}

TEST(DisplayConfirmationTest, TheCountdownRoundsUpToWholeSeconds) {
    struct Case {
        unsigned milliseconds;
        unsigned seconds;
    };
    // 14001 ms gives 15 and 1 ms gives 1, so the countdown reads 0 only when no time is left. The
    // last row is the largest 32-bit value: adding 999 before dividing by 1000 would wrap to 998
    // and give 0 instead of 4294968.
    const Case cases[] = {{15000, 15}, {14001, 15}, {14000, 14}, {1001, 2}, {1, 1}, {0, 0}, {4294967295u, 4294968}};
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayConfirmationSecondsLeft(c.milliseconds), c.seconds) << c.milliseconds;
    }
}

// A display change the renderer has put into effect and that awaits the user's answer.
class DisplayConfirmationDialogTest : public testing::Test {
protected:
    DisplayConfirmationDialogTest() { under.ReportEveryCapability(); }

    // Plays both sides of a change: Apply is the user's request, the acknowledgement is the
    // renderer's answer. Only after both does the runtime wait for confirmation. A failed ASSERT
    // here leaves this helper, not the calling test.
    void BeginBorderlessChange() {
        GraphicsSettings settings = runtime().Snapshot();
        SetPresentationSettings(settings, {WindowMode::Borderless, 1920, 1080, true});
        runtime().Apply(settings, true);
        runtime().AcknowledgePresentationApplied(runtime().Snapshot());
        ASSERT_EQ(runtime().PresentationStatus().state, State::AwaitingConfirmation);
    }

    GraphicsSettingsRuntime& runtime() { return under.runtime; }

    Testing::RuntimeUnderTest under{std::make_shared<Testing::MemoryPersistencePort>()};
    Testing::PanelHarness dialog{[this] { DrawDisplayConfirmation(runtime()); }};
};

TEST_F(DisplayConfirmationDialogTest, TheDialogCountsDownAndKeepReachesTheRuntime) {
    dialog.Frame();
    EXPECT_FALSE(dialog.Shows("Keep display settings"));
    runtime().PublishDisplayMetrics({1920, 1080, 1920, 1080, 1.0f, WindowMode::Borderless});
    BeginBorderlessChange();

    dialog.Frame();
    EXPECT_EQ(dialog.TextStartingWith("Output:"), "Output: 1920 x 1080");
    EXPECT_EQ(dialog.TextStartingWith("Reverting"), "Reverting in 15 seconds");
    // 999 ms leave 14001 of the 15000, which still rounds up to 15; one more leaves 14000, the
    // first value shown as 14.
    under.now += 999;
    dialog.Frame();
    EXPECT_EQ(dialog.TextStartingWith("Reverting"), "Reverting in 15 seconds");
    under.now += 1;
    dialog.Frame();
    EXPECT_EQ(dialog.TextStartingWith("Reverting"), "Reverting in 14 seconds");

    dialog.Click("Keep display settings");
    EXPECT_EQ(runtime().PresentationStatus().state, State::Idle);
    EXPECT_EQ(runtime().Snapshot().Window.Mode, WindowMode::Borderless);
    dialog.Frame();
    EXPECT_FALSE(dialog.Shows("Keep display settings"));
}

TEST_F(DisplayConfirmationDialogTest, RevertRollsBackAndTheDialogClosesWhenTheStateLeavesAwaiting) {
    BeginBorderlessChange();
    dialog.Frame();
    dialog.Click("Revert display settings");
    // Revert only starts the rollback. The state stays RollingBack until the renderer acknowledges
    // the old settings, but the dialog is gone already, because it shows only while an answer is
    // awaited.
    EXPECT_EQ(runtime().PresentationStatus().state, State::RollingBack);
    dialog.Frame();
    EXPECT_FALSE(dialog.Shows("Revert display settings"));

    // Finishes the first rollback, so the second change starts from Idle.
    runtime().AcknowledgePresentationApplied(runtime().Snapshot());
    ASSERT_EQ(runtime().PresentationStatus().state, State::Idle);
    BeginBorderlessChange();
    dialog.Frame();
    ASSERT_TRUE(dialog.Shows("Keep display settings"));
    // The time runs out: the runtime reverts on its own and the dialog goes.
    under.now += 15000;
    runtime().TickPresentation();
    ASSERT_NE(runtime().PresentationStatus().state, State::AwaitingConfirmation);
    dialog.Frame();
    dialog.Frame();
    EXPECT_FALSE(dialog.Shows("Keep display settings"));
}

TEST(PresentationStatusTest, AFailedStoreIsShownOnTheGraphicsPageAndARetryThatSucceedsClearsIt) {
    auto port = std::make_shared<Testing::MemoryPersistencePort>();
    Testing::PanelUnderTest test(Testing::kGraphicsPage, port);
    EXPECT_FALSE(test.harness.Shows("Retry saving graphics"));

    port->store = Testing::MemoryPersistencePort::Answer::ReturnFalse;
    GraphicsSettings settings = test.under.runtime.Snapshot();
    // Flipping the flag makes the applied settings differ from the current ones whatever its
    // default is.
    settings.Camera.ExtendedDrawDistance = !settings.Camera.ExtendedDrawDistance;
    test.under.runtime.Apply(settings, true);
    test.harness.Frame();
    EXPECT_TRUE(test.harness.Shows("Settings applied, but could not be saved."));
    ASSERT_TRUE(test.harness.Shows("Retry saving graphics"));

    port->store = Testing::MemoryPersistencePort::Answer::Succeed;
    // Counted after the port works again, so the rise below proves that the click really stored
    // once more and did not merely clear the message.
    const int stores = port->graphicsStores;
    test.harness.Click("Retry saving graphics");
    EXPECT_GT(port->graphicsStores, stores);
    EXPECT_EQ(test.under.runtime.SaveState(), GraphicsSettingsSaveState::Saved);
    EXPECT_TRUE(test.harness.Shows("Graphics: saved"));
    EXPECT_FALSE(test.harness.Shows("Retry saving graphics"));
}

}  // namespace
}  // namespace Frelk::Wexor
