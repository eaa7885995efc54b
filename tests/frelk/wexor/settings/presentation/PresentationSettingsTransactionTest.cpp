/*
 * Drives a PresentationSettingsTransaction by hand through its states, passing explicit
 * millisecond values so that no test waits on a real clock. A change goes from Begin to
 * MarkApplied, which either ends it or leaves it waiting; Confirm then keeps it, while Advance at
 * the deadline or RequestRollback starts a revert that a further MarkApplied or CompleteRollback
 * ends. A call made in the wrong state returns false, so the tests assert refused calls next to
 * accepted ones. The last tests cover two free functions: the rule for which changes need
 * confirmation, and the choice of the request the renderer is given for a status.
 */
#include "frelk/wexor/settings/presentation/PresentationSettingsTransaction.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

using State = PresentationTransactionState;

// The largest time a caller can pass: used to reach the saturated deadline and to show that no
// deadline is left after a confirmation.
constexpr uint64_t kLatest = std::numeric_limits<uint64_t>::max();
// In milliseconds. The literal times in the tests are worked out from it, such as 5000 + 15000 =
// 20000, so changing it means changing them too.
constexpr uint32_t kTimeout = 15000;

// Has to equal the value a new transaction reports, because some tests compare with it before any
// Begin has succeeded.
constexpr PresentationSettingsValue kStart{WindowMode::Windowed, 1280, 720, true};
// Differs from kStart in size alone, so going from one to the other needs no confirmation.
constexpr PresentationSettingsValue kLarger{WindowMode::Windowed, 1920, 1080, true};
constexpr PresentationSettingsValue kBorderless{WindowMode::Borderless, 1920, 1080, true};
// Shares its mode with kExclusiveSmaller and differs only in size, which separates the exclusive
// fullscreen rule from the mode change rule.
constexpr PresentationSettingsValue kExclusive{WindowMode::ExclusiveFullscreen, 3840, 2160, true};
constexpr PresentationSettingsValue kExclusiveSmaller{WindowMode::ExclusiveFullscreen, 1920, 1080, true};

TEST(PresentationSettingsTransactionTest, StartsIdleAtTheDefaultValue) {
    // Status and LastKnownGood work on a const transaction. Status takes the current time to work
    // out the time left; it is Advance that moves the state when time has passed.
    const PresentationSettingsTransaction transaction(kTimeout);
    const PresentationTransactionStatus status = transaction.Status(0);
    EXPECT_EQ(status.state, State::Idle);
    EXPECT_EQ(status.pending, kStart);
    EXPECT_EQ(status.lastKnownGood, kStart);
    EXPECT_EQ(status.millisecondsLeft, 0u);
    EXPECT_EQ(transaction.LastKnownGood(), kStart);
}

// Which changes end at once when applied and which wait for the user.
TEST(PresentationSettingsTransactionTest, OnlyModeChangesAndExclusiveFullscreenWaitForConfirmation) {
    struct Case {
        PresentationSettingsValue from;
        PresentationSettingsValue to;
        State afterApplied;
    };
    const Case cases[] = {
        {kStart, kLarger, State::Idle},                                   // size only
        {kStart, {WindowMode::Windowed, 1280, 720, false}, State::Idle},  // VSync only
        {kStart, kBorderless, State::AwaitingConfirmation},               // mode change
        {kBorderless, kStart, State::AwaitingConfirmation},               // mode change back
        {kExclusive, kExclusiveSmaller, State::AwaitingConfirmation},     // stays exclusive
        {kStart, kExclusive, State::AwaitingConfirmation},                // enters exclusive
    };
    // Each case gets a new transaction, since a finished change leaves its value behind as the
    // last known good one.
    for (const Case& c : cases) {
        PresentationSettingsTransaction transaction(kTimeout);
        ASSERT_TRUE(transaction.Begin(c.from, c.to));
        EXPECT_EQ(transaction.Status(0).state, State::Applying);
        // Begin from idle takes its first argument as the last known good value. In the case from
        // kBorderless to kStart that is kBorderless, although the new transaction held kStart.
        EXPECT_EQ(transaction.LastKnownGood(), c.from);
        // With false as the last argument a countdown, where one is needed, starts at the given
        // time; with true it waits for ConfirmationVisible.
        ASSERT_TRUE(transaction.MarkApplied(c.to, 1000, false));
        const PresentationTransactionStatus status = transaction.Status(1000);
        EXPECT_EQ(status.state, c.afterApplied);
        EXPECT_EQ(status.pending, c.to);
        // A change that ends at once becomes the last known good value itself: kStart to kLarger
        // leaves kLarger. One that waits keeps the old value to return to: kStart to kBorderless
        // leaves kStart.
        EXPECT_EQ(status.lastKnownGood, c.afterApplied == State::Idle ? c.to : c.from);
    }
}

TEST(PresentationSettingsTransactionTest, AnUnchangedValueBeginsNothingWhileIdle) {
    PresentationSettingsTransaction transaction(kTimeout);
    EXPECT_FALSE(transaction.Begin(kLarger, kLarger));
    EXPECT_EQ(transaction.Status(0).state, State::Idle);
    // The refused Begin does not adopt its argument either: the value stays kStart, not kLarger.
    EXPECT_EQ(transaction.LastKnownGood(), kStart);
}

TEST(PresentationSettingsTransactionTest, ABeginDuringAChangeKeepsTheLastKnownGoodValue) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kStart, kBorderless));
    // kBorderless was never confirmed, so passing it as the current value here must not make it
    // the one to return to. Otherwise a rollback would end at a value the user never accepted.
    ASSERT_TRUE(transaction.Begin(kBorderless, kExclusive));
    EXPECT_EQ(transaction.Status(0).state, State::Applying);
    EXPECT_EQ(transaction.Status(0).pending, kExclusive);
    EXPECT_EQ(transaction.LastKnownGood(), kStart);
    // Asking for the last known good value again is a rollback.
    ASSERT_TRUE(transaction.Begin(kExclusive, kStart));
    EXPECT_EQ(transaction.Status(0).state, State::RollingBack);
    // While rolling back, the only report accepted is the one for the last known good value. A
    // late report for kExclusive would otherwise end the revert with the wrong value on screen.
    EXPECT_FALSE(transaction.MarkApplied(kExclusive, 0, false));
    // Returning to kStart changes the mode, yet it ends at Idle at once: a rollback asks for no
    // confirmation.
    ASSERT_TRUE(transaction.MarkApplied(kStart, 0, false));
    EXPECT_EQ(transaction.Status(0).state, State::Idle);
    EXPECT_EQ(transaction.Status(0).pending, kStart);
}

TEST(PresentationSettingsTransactionTest, AppliedReportsOfAnotherValueAreRefused) {
    PresentationSettingsTransaction transaction(kTimeout);
    EXPECT_FALSE(transaction.MarkApplied(kStart, 0, false));  // idle
    ASSERT_TRUE(transaction.Begin(kStart, kBorderless));
    EXPECT_FALSE(transaction.MarkApplied(kLarger, 0, false));
    // A refused report leaves the state alone, so the right report can still arrive afterwards.
    EXPECT_EQ(transaction.Status(0).state, State::Applying);
    ASSERT_TRUE(transaction.MarkApplied(kBorderless, 0, false));
    // Accepting a repeated report would give the countdown a new start.
    EXPECT_FALSE(transaction.MarkApplied(kBorderless, 0, false));  // already awaiting confirmation
}

// The deadline is the applied time plus the timeout; Advance rolls back at the deadline, not before.
TEST(PresentationSettingsTransactionTest, TheCountdownRollsBackAtItsDeadline) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kStart, kExclusive));
    // Applied at 5000, so the deadline is 5000 + 15000 = 20000.
    ASSERT_TRUE(transaction.MarkApplied(kExclusive, 5000, false));
    EXPECT_EQ(transaction.Status(5000).millisecondsLeft, kTimeout);
    // One millisecond before the deadline: 20000 - 19999 = 1.
    EXPECT_EQ(transaction.Status(19999).millisecondsLeft, 1u);
    // Status alone does not start the rollback when the time is used up; that needs the Advance
    // below.
    EXPECT_EQ(transaction.Status(20000).millisecondsLeft, 0u);
    EXPECT_FALSE(transaction.ConfirmationVisible(6000));  // the countdown already runs
    EXPECT_FALSE(transaction.Advance(19999));
    EXPECT_EQ(transaction.Status(19999).state, State::AwaitingConfirmation);
    EXPECT_TRUE(transaction.Advance(20000));
    EXPECT_EQ(transaction.Status(20000).state, State::RollingBack);
    EXPECT_EQ(transaction.Status(20000).millisecondsLeft, 0u);
    // Advance returns true for the call that starts the rollback, not for later ones, so a caller
    // polling it sees the change once.
    EXPECT_FALSE(transaction.Advance(30000));
    // The revert lasts until the restored value is reported, however late that is; the report's
    // time starts no new countdown.
    ASSERT_TRUE(transaction.MarkApplied(kStart, 20001, false));
    EXPECT_EQ(transaction.Status(20001).state, State::Idle);
    EXPECT_EQ(transaction.Status(20001).pending, kStart);
    EXPECT_EQ(transaction.LastKnownGood(), kStart);
}

TEST(PresentationSettingsTransactionTest, ADeferredCountdownStartsWhenThePromptShows) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kStart, kBorderless));
    // The last argument defers the countdown, so the applied time of 1000 sets no deadline.
    ASSERT_TRUE(transaction.MarkApplied(kBorderless, 1000, true));
    // Without a deadline nothing times out, and the whole timeout is left.
    EXPECT_EQ(transaction.Status(900000).millisecondsLeft, kTimeout);
    EXPECT_FALSE(transaction.Advance(900000));
    // The deadline counts from this call: 2000 + 15000 = 17000. The second call at 3000 is
    // refused, so showing the prompt again cannot push the deadline to 18000.
    ASSERT_TRUE(transaction.ConfirmationVisible(2000));
    EXPECT_FALSE(transaction.ConfirmationVisible(3000));
    EXPECT_EQ(transaction.Status(2000).millisecondsLeft, kTimeout);
    EXPECT_FALSE(transaction.Advance(16999));
    EXPECT_TRUE(transaction.Advance(17000));
}

TEST(PresentationSettingsTransactionTest, ConfirmKeepsTheChange) {
    PresentationSettingsTransaction transaction(kTimeout);
    // Confirm is accepted only while a change awaits confirmation; here the transaction is idle,
    // and below it is still applying.
    EXPECT_FALSE(transaction.Confirm());
    ASSERT_TRUE(transaction.Begin(kStart, kBorderless));
    EXPECT_FALSE(transaction.Confirm());  // not applied yet
    ASSERT_TRUE(transaction.MarkApplied(kBorderless, 0, false));
    ASSERT_TRUE(transaction.Confirm());
    const PresentationTransactionStatus status = transaction.Status(0);
    EXPECT_EQ(status.state, State::Idle);
    EXPECT_EQ(status.lastKnownGood, kBorderless);
    // Confirming ends the countdown, so even the largest time triggers no rollback.
    EXPECT_FALSE(transaction.Advance(kLatest));
}

TEST(PresentationSettingsTransactionTest, RollbackIsRefusedWhenIdleOrAlreadyRollingBack) {
    PresentationSettingsTransaction transaction(kTimeout);
    EXPECT_FALSE(transaction.RequestRollback());
    ASSERT_TRUE(transaction.Begin(kStart, kLarger));
    // The change is still being applied, so a rollback need not wait for the confirmation stage.
    // This one would never reach it, being a change of size only.
    EXPECT_TRUE(transaction.RequestRollback());
    EXPECT_EQ(transaction.Status(0).state, State::RollingBack);
    EXPECT_FALSE(transaction.RequestRollback());
    ASSERT_TRUE(transaction.MarkApplied(kStart, 0, false));
    // The pending value returns to kStart as well; the abandoned kLarger must not remain as the
    // value shown to callers.
    EXPECT_EQ(transaction.Status(0).pending, kStart);
}

// A revert that had to end at another value than the known good one (a capability was withdrawn) is
// acknowledged with that value; outside a revert the known good value is not replaced.
TEST(PresentationSettingsTransactionTest, ARevertCanEndAtTheValueActuallyRestored) {
    PresentationSettingsTransaction transaction(kTimeout);
    EXPECT_FALSE(transaction.ReplaceLastKnownGood(kBorderless));
    // Starts from kExclusive, which becomes the value to return to and is the one replaced further
    // down.
    ASSERT_TRUE(transaction.Begin(kExclusive, kStart));
    EXPECT_FALSE(transaction.ReplaceLastKnownGood(kBorderless));
    EXPECT_EQ(transaction.LastKnownGood(), kExclusive);
    ASSERT_TRUE(transaction.RequestRollback());
    // The replacement also changes which report ends the revert: from here kExclusive is refused
    // and kBorderless accepted.
    ASSERT_TRUE(transaction.ReplaceLastKnownGood(kBorderless));
    EXPECT_EQ(transaction.Status(0).state, State::RollingBack);
    EXPECT_FALSE(transaction.MarkApplied(kExclusive, 0, false));
    ASSERT_TRUE(transaction.MarkApplied(kBorderless, 0, false));
    EXPECT_EQ(transaction.Status(0).state, State::Idle);
    EXPECT_EQ(transaction.Status(0).pending, kBorderless);
}

// A zero timeout is one millisecond; deadlines saturate instead of wrapping; the time left is capped
// to 32 bits when asked for before the change was applied.
TEST(PresentationSettingsTransactionTest, TimeoutEdges) {
    PresentationSettingsTransaction tiny(0);
    ASSERT_TRUE(tiny.Begin(kStart, kBorderless));
    ASSERT_TRUE(tiny.MarkApplied(kBorderless, 100, true));
    // The countdown is deferred, so the whole timeout is left, and that is 1 rather than the 0
    // passed in.
    EXPECT_EQ(tiny.Status(100).millisecondsLeft, 1u);
    ASSERT_TRUE(tiny.ConfirmationVisible(100));
    // The deadline is 100 + 1 = 101. A timeout of zero would have expired in this very call,
    // before the user could answer.
    EXPECT_FALSE(tiny.Advance(100));
    EXPECT_TRUE(tiny.Advance(101));

    PresentationSettingsTransaction late(kTimeout);
    ASSERT_TRUE(late.Begin(kStart, kBorderless));
    // Added without a limit, kLatest - 10 + 15000 wraps to 14989, a deadline long past. Held at
    // kLatest, it leaves 10 milliseconds.
    ASSERT_TRUE(late.MarkApplied(kBorderless, kLatest - 10, false));
    EXPECT_EQ(late.Status(kLatest - 10).millisecondsLeft, 10u);
    EXPECT_FALSE(late.Advance(kLatest - 1));
    EXPECT_TRUE(late.Advance(kLatest));

    constexpr uint32_t kLongest = std::numeric_limits<uint32_t>::max();
    PresentationSettingsTransaction longest(kLongest);
    ASSERT_TRUE(longest.Begin(kStart, kBorderless));
    ASSERT_TRUE(longest.MarkApplied(kBorderless, uint64_t{1} << 40, false));
    // At time 0 the distance to the deadline is 2^40 + 2^32 - 1, which does not fit the 32-bit
    // result, so the largest value is reported.
    EXPECT_EQ(longest.Status(0).millisecondsLeft, kLongest);
    EXPECT_EQ(longest.Status((uint64_t{1} << 40) + 1).millisecondsLeft, kLongest - 1);
}

TEST(PresentationSettingsTransactionTest, ConfirmationRuleFollowsTheModeAndExclusiveFullscreen) {
    struct Case {
        PresentationSettingsValue current;
        PresentationSettingsValue requested;
        bool confirm;
    };
    // kExclusive to itself still needs confirmation: the rule looks at the mode and does not ask
    // whether anything changed. Refusing an unchanged value is left to Begin.
    const Case cases[] = {
        {kStart, kLarger, false},       {kStart, {WindowMode::Windowed, 1280, 720, false}, false},
        {kStart, kBorderless, true},    {kBorderless, kStart, true},
        {kExclusive, kExclusive, true}, {kExclusive, kExclusiveSmaller, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequiresPresentationConfirmation(c.current, c.requested), c.confirm)
            << static_cast<int>(c.current.mode) << " -> " << static_cast<int>(c.requested.mode);
    }
}

// The renderer is shown the last known good value while rolling back and the pending one otherwise;
// CompleteRollback ends any state at the last known good value.
TEST(PresentationSettingsTransactionTest, TargetAndCompleteRollback) {
    PresentationSettingsTransaction transaction(kTimeout);
    EXPECT_EQ(transaction.Target(), kStart);
    ASSERT_TRUE(transaction.Begin(kStart, kExclusive));
    EXPECT_EQ(transaction.Target(), kExclusive);
    ASSERT_TRUE(transaction.MarkApplied(kExclusive, 0, true));
    EXPECT_EQ(transaction.Target(), kExclusive);
    ASSERT_TRUE(transaction.RequestRollback());
    EXPECT_EQ(transaction.Target(), kStart);
    // During a rollback the pending value is still the one being withdrawn, so Target is what
    // tells the value to show.
    EXPECT_EQ(transaction.Status(0).pending, kExclusive);
    // Ends the rollback without a MarkApplied report, and the pending value falls back to kStart
    // with it.
    transaction.CompleteRollback();
    const PresentationTransactionStatus status = transaction.Status(0);
    EXPECT_EQ(status.state, State::Idle);
    EXPECT_EQ(status.pending, kStart);
    EXPECT_EQ(transaction.Target(), kStart);

    ASSERT_TRUE(transaction.Begin(kStart, kLarger));
    transaction.CompleteRollback();  // from applying
    EXPECT_EQ(transaction.Status(0).state, State::Idle);
    EXPECT_EQ(transaction.Status(0).pending, kStart);
}

TEST(PresentationSettingsTransactionTest, ResolvesOneRendererRequestPerState) {
    GraphicsSettings settings;
    // The settings hold kLarger while the status below holds kBorderless as pending and kStart as
    // last known good. With three different values, the value of a request shows which source it
    // came from.
    SetPresentationSettings(settings, kLarger);
    const auto statusIn = [](State state) { return PresentationTransactionStatus{state, kBorderless, kStart, 0}; };
    struct Case {
        State state;
        bool known;
        bool present;
        RendererPresentationRequestKind kind;
        PresentationSettingsValue value;
    };
    using Kind = RendererPresentationRequestKind;
    // Rolling back and applying give a request whatever the known flag says. In the other two
    // states the current settings are sent when the flag is false, and nothing when it is true.
    const Case cases[] = {
        {State::RollingBack, true, true, Kind::Rollback, kStart},
        {State::RollingBack, false, true, Kind::Rollback, kStart},
        {State::Applying, true, true, Kind::Apply, kBorderless},
        {State::Applying, false, true, Kind::Apply, kBorderless},
        {State::Idle, false, true, Kind::Current, kLarger},
        {State::AwaitingConfirmation, false, true, Kind::Current, kLarger},
        {State::Idle, true, false, Kind::Current, {}},
        {State::AwaitingConfirmation, true, false, Kind::Current, {}},
    };
    for (const Case& c : cases) {
        const RendererPresentationRequest request =
            ResolveRendererPresentationRequest(settings, statusIn(c.state), c.known);
        EXPECT_EQ(request.present, c.present) << static_cast<int>(c.state) << " known " << c.known;
        // Kind and value are checked only for a request that is present; in the other rows they
        // just fill the table.
        if (c.present) {
            EXPECT_EQ(request.kind, c.kind) << static_cast<int>(c.state);
            EXPECT_EQ(request.value, c.value) << static_cast<int>(c.state);
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
