// Display changes through the runtime: every transition with its stores, then a renderer loop that
// presents what the status asks for, against scripts of what the user does.
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RuntimeUnderTest.h"

namespace Frelk::Wexor {
namespace {

using Testing::MemoryPersistencePort;
using Testing::RuntimeUnderTest;
using State = PresentationTransactionState;
using Value = PresentationSettingsValue;

// Drives display changes through a runtime with a hand-moved clock and an in-memory port. A
// request enters Applying; the renderer's acknowledgement either ends the change or leads to
// AwaitingConfirmation, where the user confirms, reverts or lets 15000 ms run out. A revert passes
// through RollingBack until the renderer acknowledges the old value, and stores are held until the
// state is Idle again. DisplayChange plays both user and renderer: scripts call Request, Frame or
// Present, and Wait, then ExpectEnd compares settings, screen and disk.
constexpr uint32_t kTimeout = 15000;
constexpr Value kWindowed{WindowMode::Windowed, 1280, 720, true};
// Differs from kWindowed in size alone, as kWindowedNoVsync does in VSync alone; neither change
// asks for confirmation.
constexpr Value kWindowedLarge{WindowMode::Windowed, 1920, 1080, true};
constexpr Value kWindowedNoVsync{WindowMode::Windowed, 1280, 720, false};
constexpr Value kBorderless{WindowMode::Borderless, 1920, 1080, true};
constexpr Value kExclusive{WindowMode::ExclusiveFullscreen, 1920, 1080, true};
// Differs from kExclusive in size alone, yet unlike a windowed resize this change has to be
// confirmed.
constexpr Value kExclusiveLarge{WindowMode::ExclusiveFullscreen, 2560, 1440, true};

// A runtime over an in-memory port whose renderer can do everything, with the display at `start`,
// stored and idle.
class DisplayChange {
public:
    // Brings the runtime to the start value by the same route a script takes. A start that needs
    // confirming, such as kExclusive, is confirmed here; one that is already in effect leaves the
    // state Idle and skips the frames.
    explicit DisplayChange(Value start = kWindowed) {
        under.ReportEveryCapability();
        Request(start);
        if (Status().state != State::Idle) {
            Present();
            under.runtime.ConfirmPresentation();
        }
        EXPECT_EQ(Status().state, State::Idle);
        // Stores made while reaching the start value are left out of what NewStores reports.
        stores = port->graphicsStores;
    }

    // The user applies the display value, persisting at once as the panels do.
    void Request(const Value& value) {
        // Starting from the live snapshot changes the display value alone and keeps whatever other
        // options the script has set.
        GraphicsSettings settings = under.runtime.Snapshot();
        SetPresentationSettings(settings, value);
        under.runtime.Apply(settings, true);
    }

    // One frame of the renderer: tick, then put into effect what the status asks for and report it.
    void Frame() {
        // The tick comes first so that a deadline reached now is seen as RollingBack below and
        // acknowledged in the same frame. The snapshot is taken after it, since a report about
        // outdated display values is refused.
        under.runtime.TickPresentation();
        const GraphicsSettings snapshot = under.runtime.Snapshot();
        const PresentationTransactionStatus status = Status();
        if (status.state == State::AwaitingConfirmation && promptShown) {
            under.runtime.PresentationConfirmationVisible();
        }
        // A failing renderer refuses new targets but can still go back: in RollingBack the branch
        // below runs even while failure is set.
        if (status.state == State::Applying && failure) {
            under.runtime.RejectPresentationApply(snapshot, failure);
        } else if (status.state == State::Applying || status.state == State::RollingBack) {
            // On screen goes the pending value for a new change and the last known good one for a
            // revert. This is the one place where a frame changes presented, so a rejected target
            // never reaches it.
            presented = status.state == State::Applying ? status.pending : status.lastKnownGood;
            under.runtime.AcknowledgePresentationApplied(snapshot);
        }
    }

    // Frames until the renderer has nothing left to report.
    void Present() {
        // A mode change needs two frames: the first applies and acknowledges, the second shows the
        // prompt and starts the countdown. The clock stands still between frames, so the remaining
        // ones cannot run into the deadline.
        for (int frame = 0; frame < 4; ++frame)
            Frame();
    }

    // The runtime's time moves only when a script calls this, which makes deadlines exact to the
    // millisecond.
    void Wait(uint64_t milliseconds) { under.now += milliseconds; }

    PresentationTransactionStatus Status() { return under.runtime.PresentationStatus(); }
    Value Current() { return GetPresentationSettings(under.runtime.Snapshot()); }
    int NewStores() const { return port->graphicsStores - stores; }
    // Decodes the stored block with the real loader instead of comparing raw JSON. The lookup
    // throws if nothing has been stored yet; the constructor's persisted request comes before any
    // script.
    Value Stored() const {
        const nlohmann::json root = {{"Graphics", port->root.at("Graphics")}};
        return GetPresentationSettings(LoadGraphicsSettingsConfig(root, GraphicsSettings{}).Settings);
    }

    // The end of a script: the state, the display value in the settings, on screen and on disk.
    void ExpectEnd(State state, const Value& current, const Value& stored, int newStores) {
        EXPECT_EQ(Status().state, state);
        EXPECT_EQ(Current(), current);
        EXPECT_EQ(presented, current);
        EXPECT_EQ(Stored(), stored);
        EXPECT_EQ(NewStores(), newStores);
        // Outside Idle the disk deliberately lags behind the settings. Once Idle, the whole stored
        // block must match, not just the display value.
        if (state == State::Idle) {
            EXPECT_EQ(Status().lastKnownGood, current);
            EXPECT_EQ(port->root.at("Graphics"), SerializeGraphicsSettings(under.runtime.Snapshot()));
        }
    }

    // Must be declared before under, which is initialised from it; members are built in
    // declaration order.
    std::shared_ptr<MemoryPersistencePort> port = std::make_shared<MemoryPersistencePort>();
    RuntimeUnderTest under{port};
    Value presented = kWindowed;
    bool promptShown = true;
    const char* failure = nullptr;  // the renderer's error while it cannot apply a new target
    int stores = 0;
};

// Each row of the transition table from the state it names: the event, the state after it, the known
// good value and whether the settings were stored.
TEST(GraphicsSettingsRuntimePresentationTest, EveryTransitionWithItsStores) {
    // setUp brings a fresh change to the starting state, and event returns what the runtime call
    // answered, to be compared with result. With stored false, the event must cause no store at
    // all.
    struct Row {
        const char* name;
        std::function<void(DisplayChange&)> setUp;
        std::function<bool(DisplayChange&)> event;
        bool result;
        State state;
        Value lastKnownGood;
        Value current;
        bool stored;
    };
    // The inner lambda copies value because it runs later, from the table, when the reference
    // parameter is gone.
    const auto applying = [](const Value& value) { return [value](DisplayChange& c) { c.Request(value); }; };
    // Suits only values that need confirming: acknowledging kWindowedLarge here would already end
    // in Idle.
    const auto awaiting = [](const Value& value) {
        return [value](DisplayChange& c) {
            c.Request(value);
            ASSERT_TRUE(c.under.runtime.AcknowledgePresentationApplied(c.under.runtime.Snapshot()));
        };
    };
    // Reverts before the renderer has acknowledged anything, so the runtime must still wait for a
    // report on the old value.
    const auto rollingBack = [](DisplayChange& c) {
        c.Request(kBorderless);
        ASSERT_TRUE(c.under.runtime.RollbackPresentation());
    };
    // The true is the lambda's own, because Apply's outcome is not used; the state columns carry
    // the check for these rows.
    const auto request = [](const Value& value) {
        return [value](DisplayChange& c) {
            c.Request(value);
            return true;
        };
    };
    // Takes the snapshot at the moment of the call, so the report always matches the current
    // display value and is not refused as stale.
    const auto acknowledge = [](DisplayChange& c) {
        return c.under.runtime.AcknowledgePresentationApplied(c.under.runtime.Snapshot());
    };
    const auto reject = [](DisplayChange& c) {
        return c.under.runtime.RejectPresentationApply(c.under.runtime.Snapshot(), "mode not supported");
    };
    const auto prompt = [](DisplayChange& c) {
        c.under.runtime.PresentationConfirmationVisible();
        return true;
    };
    const auto confirm = [](DisplayChange& c) { return c.under.runtime.ConfirmPresentation(); };
    const auto revert = [](DisplayChange& c) { return c.under.runtime.RollbackPresentation(); };
    // The countdown must be started first; without the visible prompt, waiting the full timeout
    // would not trigger a revert.
    const auto tickAtDeadline = [](DisplayChange& c) {
        c.under.runtime.PresentationConfirmationVisible();
        c.Wait(kTimeout);
        return c.under.runtime.TickPresentation();
    };
    const auto none = [](DisplayChange&) {};
    // Throughout a change the last known good value stays at the starting one, even when a second
    // target replaces the first: borderless then exclusive still falls back to kWindowed. Asking
    // for the old value again goes to RollingBack, not straight to Idle, and stores nothing until
    // acknowledged. A rejection while rolling back returns true yet leaves the state alone,
    // whereas one in Idle returns false.
    const std::vector<Row> rows = {
        {"idle, change", none, request(kWindowedLarge), true, State::Applying, kWindowed, kWindowedLarge, false},
        {"applying, change", applying(kBorderless), request(kExclusive), true, State::Applying, kWindowed, kExclusive,
         false},
        {"awaiting, change", awaiting(kBorderless), request(kExclusive), true, State::Applying, kWindowed, kExclusive,
         false},
        {"rolling back, change", rollingBack, request(kExclusive), true, State::Applying, kWindowed, kExclusive, false},
        {"applying, old value again", applying(kBorderless), request(kWindowed), true, State::RollingBack, kWindowed,
         kWindowed, false},
        {"awaiting, old value again", awaiting(kBorderless), request(kWindowed), true, State::RollingBack, kWindowed,
         kWindowed, false},
        {"applying, acknowledged mode change", applying(kBorderless), acknowledge, true, State::AwaitingConfirmation,
         kWindowed, kBorderless, false},
        {"applying, acknowledged size change", applying(kWindowedLarge), acknowledge, true, State::Idle, kWindowedLarge,
         kWindowedLarge, true},
        {"applying, acknowledged VSync change", applying(kWindowedNoVsync), acknowledge, true, State::Idle,
         kWindowedNoVsync, kWindowedNoVsync, true},
        {"applying, rejected", applying(kBorderless), reject, true, State::Idle, kWindowed, kWindowed, true},
        {"awaiting, rejected", awaiting(kBorderless), reject, true, State::Idle, kWindowed, kWindowed, true},
        {"awaiting, prompt visible", awaiting(kBorderless), prompt, true, State::AwaitingConfirmation, kWindowed,
         kBorderless, false},
        {"awaiting, confirmed", awaiting(kBorderless), confirm, true, State::Idle, kBorderless, kBorderless, true},
        {"applying, reverted", applying(kBorderless), revert, true, State::RollingBack, kWindowed, kWindowed, false},
        {"awaiting, reverted", awaiting(kBorderless), revert, true, State::RollingBack, kWindowed, kWindowed, false},
        {"awaiting, deadline reached", awaiting(kBorderless), tickAtDeadline, true, State::RollingBack, kWindowed,
         kWindowed, false},
        {"rolling back, acknowledged", rollingBack, acknowledge, true, State::Idle, kWindowed, kWindowed, true},
        // What the table does not list changes nothing.
        {"idle, acknowledged", none, acknowledge, false, State::Idle, kWindowed, kWindowed, false},
        {"idle, rejected", none, reject, false, State::Idle, kWindowed, kWindowed, false},
        {"rolling back, rejected", rollingBack, reject, true, State::RollingBack, kWindowed, kWindowed, false},
        {"applying, confirmed", applying(kBorderless), confirm, false, State::Applying, kWindowed, kBorderless, false},
        {"rolling back, reverted", rollingBack, revert, false, State::RollingBack, kWindowed, kWindowed, false},
        {"idle, tick", none, [](DisplayChange& c) { return c.under.runtime.TickPresentation(); }, false, State::Idle,
         kWindowed, kWindowed, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayChange change;
        row.setUp(change);
        // Counted after setUp, so the row measures the event's own stores.
        const int storesBefore = change.port->graphicsStores;
        EXPECT_EQ(row.event(change), row.result);
        const PresentationTransactionStatus status = change.Status();
        EXPECT_EQ(status.state, row.state);
        EXPECT_EQ(status.lastKnownGood, row.lastKnownGood);
        EXPECT_EQ(change.Current(), row.current);
        EXPECT_EQ(change.port->graphicsStores - storesBefore, row.stored ? 1 : 0);
        if (row.stored) EXPECT_EQ(change.Stored(), row.current);
    }
}

TEST(GraphicsSettingsRuntimePresentationTest, AWindowedResizeEndsAtOnceWithoutAPrompt) {
    DisplayChange change;
    change.Request(kWindowedLarge);
    EXPECT_EQ(change.NewStores(), 0);  // held while the renderer has not reported it
    // The first frame acknowledges the new size, which ends the change and releases the one store
    // held since the request.
    change.Present();
    change.ExpectEnd(State::Idle, kWindowedLarge, kWindowedLarge, 1);
}

// The time left stays whole until the prompt shows, then counts down to 0.
TEST(GraphicsSettingsRuntimePresentationTest, TheCountdownStartsWhenThePromptShows) {
    DisplayChange change;
    change.promptShown = false;
    change.Request(kBorderless);
    change.Present();
    // Four times the timeout passes without effect, because the prompt has not been reported
    // visible.
    change.Wait(60000);  // a prompt that never shows keeps the change waiting
    change.Frame();
    EXPECT_EQ(change.Status().state, State::AwaitingConfirmation);
    EXPECT_EQ(change.Status().millisecondsLeft, kTimeout);
    change.promptShown = true;
    // This frame reports the prompt, and the 15000 ms run from the present clock value, not from
    // the earlier 60000 ms.
    change.Frame();
    change.Wait(4000);
    // No frame has run since the wait: the status works out the remaining time from the clock when
    // it is asked.
    EXPECT_EQ(change.Status().millisecondsLeft, kTimeout - 4000);
    change.Frame();  // shown again: the countdown is not restarted
    EXPECT_EQ(change.Status().millisecondsLeft, kTimeout - 4000);
    // 4000 + 10999 = 14999 ms since the prompt appeared, which leaves exactly 1.
    change.Wait(10999);
    change.Frame();
    EXPECT_EQ(change.Status().millisecondsLeft, 1u);
    EXPECT_EQ(change.Status().state, State::AwaitingConfirmation);
    // Before the deadline the new value is live and on screen while the disk still holds the old
    // one.
    change.ExpectEnd(State::AwaitingConfirmation, kBorderless, kWindowed, 0);
    change.Wait(1);
    change.Frame();  // at the deadline: reverted, restored and acknowledged in the same frame
    change.ExpectEnd(State::Idle, kWindowed, kWindowed, 1);
    EXPECT_EQ(change.Status().millisecondsLeft, 0u);
}

TEST(GraphicsSettingsRuntimePresentationTest, ConfirmedChangesAreKeptAndStored) {
    struct Case {
        const char* name;
        Value start;
        Value change;
    };
    const Case cases[] = {
        {"windowed to borderless", kWindowed, kBorderless},
        {"exclusive size change", kExclusive, kExclusiveLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayChange change(c.start);
        change.presented = c.start;
        change.Request(c.change);
        change.Present();
        // The request asked to persist, but the disk keeps the start value until the user
        // confirms.
        change.ExpectEnd(State::AwaitingConfirmation, c.change, c.start, 0);
        ASSERT_TRUE(change.under.runtime.ConfirmPresentation());
        // Confirming needs no further frame, since the value is already on screen; the held store
        // is written at once.
        change.ExpectEnd(State::Idle, c.change, c.change, 1);
    }
}

TEST(GraphicsSettingsRuntimePresentationTest, AppliedOldValuesEndTheChangeWithoutAPrompt) {
    DisplayChange change;
    change.Request(kBorderless);
    change.Present();
    // The prompt is up at this point, and choosing the old value replaces an answer to it. One
    // store follows although the display value on disk ends up unchanged.
    change.Request(kWindowed);
    EXPECT_EQ(change.Status().state, State::RollingBack);
    change.Present();
    change.ExpectEnd(State::Idle, kWindowed, kWindowed, 1);
}

// Another option persisted during the change is held, then the whole settings are written once.
TEST(GraphicsSettingsRuntimePresentationTest, AStoreDuringTheChangeWaitsForItsEnd) {
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed ? "confirmed" : "reverted");
        DisplayChange change;
        change.Request(kBorderless);
        change.Present();
        // The snapshot already carries the pending borderless value, so applying it changes the
        // camera option without starting another display change.
        GraphicsSettings settings = change.under.runtime.Snapshot();
        settings.Preset = GraphicsPreset::Custom;
        settings.Camera.ExtendedDrawDistance = !settings.Camera.ExtendedDrawDistance;
        change.under.runtime.Apply(settings, true);
        EXPECT_EQ(change.NewStores(), 0);
        EXPECT_EQ(change.under.runtime.SaveState(), GraphicsSettingsSaveState::AwaitingDisplayConfirmation);
        if (confirmed) {
            ASSERT_TRUE(change.under.runtime.ConfirmPresentation());
        } else {
            ASSERT_TRUE(change.under.runtime.RollbackPresentation());
            // A revert ends only when the renderer reports the old value, so it needs frames that
            // a confirmation does not.
            change.Present();
        }
        const Value end = confirmed ? kBorderless : kWindowed;
        // Two persisted applies, the display request and the camera option, end in a single store.
        change.ExpectEnd(State::Idle, end, end, 1);
        // Reverting restores the display value alone; the option changed in the meantime is kept.
        EXPECT_EQ(change.under.runtime.Snapshot().Camera.ExtendedDrawDistance, settings.Camera.ExtendedDrawDistance);
        EXPECT_EQ(change.under.runtime.SaveState(), GraphicsSettingsSaveState::Saved);
    }
}

TEST(GraphicsSettingsRuntimePresentationTest, ARejectionRestoresAndKeepsTheMessageUntilTheNextChange) {
    DisplayChange change;
    change.failure = "exclusive mode refused by the display";
    change.Request(kExclusive);
    // One frame is enough: the rejection returns to Idle directly, and presented still shows
    // kWindowed because the target was never put into effect.
    change.Frame();
    change.ExpectEnd(State::Idle, kWindowed, kWindowed, 1);
    EXPECT_EQ(change.under.runtime.LastPresentationRejection(), "exclusive mode refused by the display");
    change.failure = nullptr;
    change.Request(kWindowedLarge);
    // The request alone does not clear the message; it is gone once the renderer has applied the
    // new value.
    EXPECT_EQ(change.under.runtime.LastPresentationRejection(), "exclusive mode refused by the display");
    change.Present();
    EXPECT_EQ(change.under.runtime.LastPresentationRejection(), "");
}

// A report about display values that are no longer the current ones changes nothing.
TEST(GraphicsSettingsRuntimePresentationTest, AStaleRejectionIsRefused) {
    DisplayChange change;
    change.Request(kBorderless);
    GraphicsSettings stale = change.under.runtime.Snapshot();
    change.Request(kExclusive);
    // The report describes borderless, but exclusive is now pending. Accepting it would abandon a
    // target the renderer has not tried yet.
    EXPECT_FALSE(change.under.runtime.RejectPresentationApply(stale, "too late"));
    EXPECT_EQ(change.Status().state, State::Applying);
    EXPECT_EQ(change.Status().pending, kExclusive);
    EXPECT_EQ(change.Current(), kExclusive);
    EXPECT_EQ(change.under.runtime.LastPresentationRejection(), "");
    EXPECT_EQ(change.NewStores(), 0);
}

TEST(GraphicsSettingsRuntimePresentationTest, TheDeadlineRevertsNotAMillisecondBefore) {
    DisplayChange change;
    change.Request(kBorderless);
    change.Present();
    // Present has already shown the prompt at the current clock value, so 14999 ms have passed
    // here and the next wait reaches 15000.
    change.Wait(kTimeout - 1);
    EXPECT_FALSE(change.under.runtime.TickPresentation());
    EXPECT_EQ(change.Status().state, State::AwaitingConfirmation);
    change.Wait(1);
    EXPECT_TRUE(change.under.runtime.TickPresentation());
    EXPECT_EQ(change.Status().state, State::RollingBack);
}

// A known good value that the renderer can no longer run is restored as validation leaves it, and the
// revert ends there instead of holding every store for the rest of the run.
TEST(GraphicsSettingsRuntimePresentationTest, ARevertEndsAtWhatTheCapabilitiesStillAllow) {
    // start edits the whole settings, since a known good value may depend on more than the display
    // fields. restored is what validation makes of it once withdrawn is gone.
    struct Case {
        const char* name;
        std::function<void(GraphicsSettings&)> start;
        GraphicsCapability withdrawn;
        Value restored;
    };
    // Exclusive full screen falls back to borderless at the same 1920x1080, and windowed without
    // VSync falls back to the same window with VSync on.
    const Case cases[] = {
        {"exclusive full screen withdrawn", [](GraphicsSettings& s) { SetPresentationSettings(s, kExclusive); },
         GraphicsCapability::ExclusiveFullscreen, kBorderless},
        {"VSync off withdrawn",
         [](GraphicsSettings& s) {
             s.Preset = GraphicsPreset::Custom;
             s.FrameRate.Mode = FrameRateMode::Uncapped;
             SetPresentationSettings(s, kWindowedNoVsync);
         },
         GraphicsCapability::VsyncOff, kWindowed},
    };
    // The revert comes from the user, or from the renderer failing to apply the new value.
    for (const bool rejected : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rejected ? ", rejected" : ", reverted"));
            DisplayChange change;
            GraphicsSettings start = change.under.runtime.Snapshot();
            c.start(start);
            change.under.runtime.Apply(start, true);
            change.Present();
            // Exclusive full screen waits for this confirmation. The VSync change is already Idle
            // after its frames, so the call's result is ignored.
            change.under.runtime.ConfirmPresentation();
            ASSERT_EQ(change.Status().state, State::Idle);
            change.stores = change.port->graphicsStores;
            // In the exclusive case this target equals the fallback, so the revert ends on the
            // value it was leaving and must still reach Idle with one store.
            change.Request(kBorderless);
            if (rejected) {
                // Withdrawn while the change is still Applying, before any frame can report the
                // failure.
                change.under.runtime.SetCapability(c.withdrawn, false, "withdrawn for the test");
                change.failure = "no such mode";
            } else {
                change.Present();
                ASSERT_EQ(change.Status().state, State::AwaitingConfirmation);
                change.under.runtime.SetCapability(c.withdrawn, false, "withdrawn for the test");
                ASSERT_TRUE(change.under.runtime.RollbackPresentation());
            }
            // After a rejection the screen still shows the old value, which is no longer allowed.
            // The runtime therefore has to pass through RollingBack, and a frame must acknowledge
            // the fallback, before presented can match it.
            change.Present();
            change.ExpectEnd(State::Idle, c.restored, c.restored, 1);
            EXPECT_EQ(change.under.runtime.SaveState(), GraphicsSettingsSaveState::Saved);
            // A revert by the user leaves no message; only the renderer's refusal does, and it
            // outlasts the acknowledged rollback.
            EXPECT_EQ(change.under.runtime.LastPresentationRejection(), rejected ? "no such mode" : "");
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
