// The emulated clock: sleep durations in ticks, the sleep queue and its wake-ups, the DSP audio frames
// counted on the clock, sleeps completed inside synchronous guest calls, and fallbacks.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrTime.h"
#include "tests/services/support/GuestThreadControl.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::CreateGuestThread;
using services_harness::kReady;
using services_harness::kScratchAddress;
using services_harness::kWaiting;
using services_harness::MarkWaiting;
using services_harness::ServicesHarness;
using services_harness::SvcAndBlock;

// Sends sleep calls as chosen guest threads, moves the tick clock by hand and then checks the
// sleep queue, the thread statuses and the pending audio frames. Durations go in as nanoseconds
// and come out as whole ticks, compared with literals or with the 128-bit oracle ExactCeilTicks.
// Sleep also marks its thread waiting when the call answers Wait, and the later checks for a
// resumed thread depend on that step. Time moves through AdvanceSystemTicks, or through
// CompleteSynchronousWait, which jumps straight to a sleeper's wake tick.
constexpr std::uint64_t kTicksPerSecond = 268111856;
constexpr std::uint64_t kFramePeriod = 0x140000;

// The exact duration rounded up, computed on 128 bits: an oracle independent of the split arithmetic.
std::uint64_t ExactCeilTicks(std::int64_t nanoseconds) {
    // In 64 bits this product would overflow for sleeps beyond roughly 68.8 seconds. The cast to
    // unsigned also means the argument must not be negative.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(nanoseconds) * kTicksPerSecond;
    // Adding 999999999 before the division rounds any remainder up: 4 ns gives 1072447424, plus
    // 999999999 is 2072447423, so 2 ticks. The quotient fits 64 bits even for the largest signed
    // duration.
    return static_cast<std::uint64_t>((scaled + 999999999) / 1000000000);
}

// Going through the unsigned 64-bit type keeps the two's complement bits of negative durations, so
// -2 yields 0xFFFFFFFE here and 0xFFFFFFFF from High.
std::uint32_t Low(std::int64_t value) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}
// The cast comes before the shift, so zeros are shifted in and no sign bits. 5000000000 splits
// into high word 1 and low word 0x2A05F200.
std::uint32_t High(std::int64_t value) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32);
}

// The duration travels as two registers, low word in r0 and high word in r1. SvcAndBlock changes
// the thread's status only on Wait, so a yield leaves it as it was.
NativeA32HostResult Sleep(ServicesHarness& harness, std::int64_t nanoseconds, std::uint32_t thread = 0) {
    return SvcAndBlock(harness, 0x0A, {Low(nanoseconds), High(nanoseconds)}, thread);
}

// Needs at least one recorded call, since back() on an empty list is undefined. Read it before
// sending another call, which would become the last event.
const NativeA32DmrSvcEvent& LastEvent(ServicesHarness& harness) {
    return harness.Services().SvcEvents().back();
}

TEST(SystemClockTest, SleepDurationsRoundUpToWholeTicks) {
    struct Case {
        std::int64_t nanoseconds;
        std::uint64_t ticks;
    };
    // The 60 Hz case sits barely above a whole tick: 16666667 ns is about 4468531.02 ticks, so
    // truncating or rounding to nearest would give 4468531 instead of 4468532.
    const std::vector<Case> cases = {
        {1, 1},
        {3, 1},             // 0.8 ticks
        {4, 2},             // 1.07 ticks
        {1000000, 268112},  // 1 ms lies between 268,111 and 268,112 ticks
        {1000000000, kTicksPerSecond},
        {1000000001, kTicksPerSecond + 1},
        {16666667, 4468532},  // one 60 Hz frame
        {std::numeric_limits<std::int64_t>::max(), 0},
    };
    for (const Case& c : cases) {
        // A tick count of 0 in the table is a marker for "take the oracle's value", not an
        // expected result; a positive duration is at least one tick.
        const std::uint64_t expected = c.ticks != 0 ? c.ticks : ExactCeilTicks(c.nanoseconds);
        EXPECT_EQ(SleepNanosecondsToTicks(c.nanoseconds), expected) << c.nanoseconds;
        EXPECT_EQ(SleepNanosecondsToTicks(c.nanoseconds), ExactCeilTicks(c.nanoseconds)) << c.nanoseconds;
    }
    // A sweep against the 128-bit oracle, over remainders near whole seconds.
    for (std::int64_t seconds : {0LL, 1LL, 7LL, 9223372035LL}) {
        for (std::int64_t rest : {1LL, 2LL, 999999998LL, 999999999LL, 123456789LL}) {
            const std::int64_t ns = seconds * 1000000000LL + rest;
            EXPECT_EQ(SleepNanosecondsToTicks(ns), ExactCeilTicks(ns)) << ns;
        }
    }
    // Plain addition would wrap to 2 here, which as a wake tick would lie far in the past.
    EXPECT_EQ(SaturatingAddTicks(UINT64_MAX - 2, 5), UINT64_MAX);
    EXPECT_EQ(SaturatingAddTicks(10, 5), 15u);
}

TEST(SystemClockTest, SleepThreadRecordsItsWakeTickAndEventName) {
    ServicesHarness harness;
    // With the clock at 1000, the relative duration 268112 and the absolute wake tick 269112
    // differ, so mixing them up fails the checks below.
    harness.Services().AdvanceSystemTicks(1000);

    ASSERT_EQ(Sleep(harness, 1000000).Action(), NativeA32HostAction::Wait);
    EXPECT_EQ(LastEvent(harness).name, "SleepThread:nanoseconds=1000000:ticks=268112:wake=269112");
    EXPECT_EQ(LastEvent(harness).detail, 268112u);
    EXPECT_TRUE(LastEvent(harness).handled);
    EXPECT_EQ(harness.Services().NextSleepWakeTick(), std::optional<std::uint64_t>(269112));
    EXPECT_EQ(harness.Services().PendingSleepCount(), 1u);
    EXPECT_EQ(harness.Process().ThreadStatus(0), kWaiting);

    // Nothing moves the clock but an advance: one tick short wakes nobody, the wake tick itself does.
    harness.Services().AdvanceSystemTicks(268111);
    // The clock stands at 269111, one below the wake tick. The next advance makes them equal,
    // which shows that a sleeper is due at its wake tick and not one tick later.
    EXPECT_EQ(harness.Process().ThreadStatus(0), kWaiting);
    harness.Services().AdvanceSystemTicks(1);
    EXPECT_EQ(harness.Services().SystemTicks(), 269112u);
    EXPECT_EQ(harness.Process().ThreadStatus(0), kReady);
    EXPECT_EQ(harness.Services().PendingSleepCount(), 0u);
    EXPECT_FALSE(harness.Services().NextSleepWakeTick().has_value());
}

TEST(SystemClockTest, InfiniteSleepsAndYields) {
    struct Case {
        std::int64_t nanoseconds;
        NativeA32HostAction action;
        const char* name;
    };
    // Only -1 means forever. Zero and the other negative values yield: the call answers Continue
    // and the thread goes on without a timer.
    const std::vector<Case> cases = {
        {-1, NativeA32HostAction::Wait, "SleepThread:infinite"},
        {0, NativeA32HostAction::Continue, "SleepThread:yield=0"},
        {-2, NativeA32HostAction::Continue, "SleepThread:yield=-2"},
        {std::numeric_limits<std::int64_t>::min(), NativeA32HostAction::Continue,
         "SleepThread:yield=-9223372036854775808"},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        // Sent with Svc rather than Sleep, as no thread status is checked here and the bare answer
        // is enough. Each case gets a new harness, so an earlier one cannot leave a timer behind.
        EXPECT_EQ(harness.Svc(0x0A, {Low(c.nanoseconds), High(c.nanoseconds)}).Action(), c.action) << c.name;
        EXPECT_EQ(LastEvent(harness).name, c.name);
        EXPECT_TRUE(LastEvent(harness).handled) << c.name;
        EXPECT_EQ(harness.Services().PendingSleepCount(), 0u) << c.name;  // an infinite sleep has no timer
    }
}

TEST(SystemClockTest, ASecondSleepOfTheSameThreadReplacesTheFirst) {
    ServicesHarness harness;
    const std::uint32_t other = CreateGuestThread(harness, 0x30).id;
    ASSERT_EQ(Sleep(harness, 2000000000, other).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Sleep(harness, 5000000000).Action(), NativeA32HostAction::Wait);
    // Thread 0 is resumed by other means and sleeps again, for less.
    ASSERT_TRUE(harness.Process().ResumeThread(0, std::nullopt));
    // The resume did not come from the timer, so the five-second entry is still queued when this
    // call arrives. It has to be replaced, or thread 0 would have two wake ticks.
    ASSERT_EQ(Sleep(harness, 1000000000).Action(), NativeA32HostAction::Wait);

    const auto& sleepers = harness.Services().SleepWaiters();
    // Two entries, not three: one for each sleeping thread, however many times it has slept.
    ASSERT_EQ(sleepers.size(), 2u);
    EXPECT_EQ(sleepers[0].thread_id, other);  // the other thread keeps its place
    EXPECT_EQ(sleepers[1].thread_id, 0u);
    // The clock has not moved yet, so one second from now is exactly kTicksPerSecond; the dropped
    // entry would have shown five times that.
    EXPECT_EQ(sleepers[1].wake_tick, kTicksPerSecond);
    EXPECT_EQ(harness.Services().NextSleepWakeTick(), std::optional<std::uint64_t>(kTicksPerSecond));

    harness.Services().AdvanceSystemTicks(kTicksPerSecond);
    EXPECT_EQ(harness.Process().ThreadStatus(0), kReady);
    EXPECT_EQ(harness.Process().ThreadStatus(other), kWaiting);
    // The clock now reaches two seconds, the wake tick of the other thread, whose timer the
    // replacement left alone.
    harness.Services().AdvanceSystemTicks(kTicksPerSecond);
    EXPECT_EQ(harness.Process().ThreadStatus(other), kReady);
}

TEST(SystemClockTest, DueSleepersLeaveTheQueueAndOnlyWaitingThreadsResume) {
    ServicesHarness harness;
    const std::uint32_t a = CreateGuestThread(harness, 0x30).id;
    const std::uint32_t b = CreateGuestThread(harness, 0x30).id;
    ASSERT_EQ(Sleep(harness, 3000000000, a).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Sleep(harness, 1000000000, b).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Sleep(harness, 2000000000).Action(), NativeA32HostAction::Wait);
    // The timers were queued as 3 s, 1 s and 2 s, so the next wake tick is the smallest one, not
    // the first or the last added.
    EXPECT_EQ(harness.Services().NextSleepWakeTick(), std::optional<std::uint64_t>(kTicksPerSecond));
    // Thread b was resumed by something else before its timer fell due: its timer goes without resuming it twice.
    ASSERT_TRUE(harness.Process().ResumeThread(b, std::nullopt));
    // Thread a and thread 0 are still waiting, so the selection has to land on b and make it
    // Running.
    ASSERT_TRUE(harness.Process().SelectReadyThread());
    ASSERT_EQ(harness.Process().CurrentThreadId(), b);

    // One advance passes two wake ticks, b's at one second and thread 0's at two. Both entries
    // must go in the same step, while a's at three seconds stays.
    harness.Services().AdvanceSystemTicks(2 * kTicksPerSecond);
    // Resuming is tied to the Waiting status: b is already Running, so its due timer is dropped
    // and its status is left alone.
    EXPECT_EQ(harness.Process().ThreadStatus(b), static_cast<std::uint8_t>(NativeA32ThreadStatus::Running));
    EXPECT_EQ(harness.Process().ThreadStatus(0), kReady);
    EXPECT_EQ(harness.Process().ThreadStatus(a), kWaiting);
    ASSERT_EQ(harness.Services().PendingSleepCount(), 1u);
    EXPECT_EQ(harness.Services().SleepWaiters()[0].thread_id, a);
}

TEST(SystemClockTest, TheClockSaturates) {
    ServicesHarness harness;
    harness.Services().AdvanceSystemTicks(UINT64_MAX - 10);
    ASSERT_EQ(Sleep(harness, 1000000000).Action(), NativeA32HostAction::Wait);
    // One second is 268111856 ticks, so an unchecked sum would wrap to 268111845, a tick long
    // past, and the sleeper would be due at once.
    EXPECT_EQ(harness.Services().SleepWaiters().at(0).wake_tick, UINT64_MAX);
    // The advance itself would overflow too. The clock stops at its maximum, which equals the
    // clamped wake tick, so a sleeper with a saturated deadline can still wake.
    harness.Services().AdvanceSystemTicks(UINT64_MAX);
    EXPECT_EQ(harness.Services().SystemTicks(), UINT64_MAX);
    EXPECT_EQ(harness.Process().ThreadStatus(0), kReady);
    // GetSystemTick reports the saturated value.
    ASSERT_EQ(harness.Svc(0x28).Action(), NativeA32HostAction::Continue);
    // The 64-bit tick count is returned across r0 and r1, and both halves are all ones at the
    // maximum.
    EXPECT_EQ(harness.State().r[0], 0xFFFFFFFFu);
    EXPECT_EQ(harness.State().r[1], 0xFFFFFFFFu);
}

// Starts the DSP audio pipe with its frame clock, which schedules the first frame one period from now.
void StartDspAudio(ServicesHarness& harness) {
    const std::uint32_t srv = harness.ConnectSrv();
    const std::uint32_t dsp = harness.GetServiceHandle(srv, "dsp::DSP", 8);
    const std::uint32_t message = kScratchAddress + 0x400;
    // The command word must be in guest memory before the request goes out, because the request
    // passes only its address.
    ASSERT_TRUE(harness.Memory().Write32(message, 0));  // command 0: start with the clock
    const NativeA32HostResult result = harness.Request(dsp, {0x000D0082, 2, 4, (4u << 14) | 2, message});
    // A fatal assertion in a helper returns from the helper alone, so the error text is added here
    // to explain frame counts that fail later in the caller.
    ASSERT_EQ(result.Action(), NativeA32HostAction::Continue) << result.error;
}

TEST(SystemClockTest, DspAudioFramesAreCountedAtTheirBoundaries) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> advances;  // from the start of the clock
        std::uint32_t frames;
        std::uint64_t next_frame_after;  // the first tick at which one more frame falls due
    };
    // The first frame falls due at T = one period after the start.
    const std::uint64_t T = kFramePeriod;
    // The expected count is the number of period boundaries reached, however the time is split. In
    // the third case T - 1 plus three periods ends at 4T - 1, which has reached T, 2T and 3T, so 3
    // frames, with the next due at 4T.
    const std::vector<Case> cases = {
        {"one tick before the first frame", {T - 1}, 0, T},
        {"exactly at the first frame", {T}, 1, T + kFramePeriod},
        {"from T - 1, three periods", {T - 1, 3 * kFramePeriod}, 3, T + 3 * kFramePeriod},
        {"from T, three periods", {T + 3 * kFramePeriod}, 4, T + 4 * kFramePeriod},
        {"in small steps", {T / 2, T / 2, 1, kFramePeriod - 1}, 2, T + 2 * kFramePeriod},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        StartDspAudio(harness);
        for (const std::uint64_t delta : c.advances) {
            harness.Services().AdvanceSystemTicks(delta);
        }
        // Taking the frames also clears the count, so the two later calls report only what fell
        // due after this one.
        EXPECT_EQ(harness.Services().TakePendingDspAudioFrames(), c.frames) << c.what;
        // The next frame is due exactly at next_frame_after.
        const std::uint64_t now = harness.Services().SystemTicks();
        // next_frame_after is an absolute tick, which works because the audio clock starts at tick
        // 0. It must be greater than now, or the unsigned subtraction wraps. For "one tick before
        // the first frame" the step is 0; for "from T, three periods" it is one period less a
        // tick.
        harness.Services().AdvanceSystemTicks(c.next_frame_after - 1 - now);
        EXPECT_EQ(harness.Services().TakePendingDspAudioFrames(), 0u) << c.what;
        harness.Services().AdvanceSystemTicks(1);
        EXPECT_EQ(harness.Services().TakePendingDspAudioFrames(), 1u) << c.what;
    }
}

TEST(SystemClockTest, NoDspFramesWithoutARunningAudioClock) {
    ServicesHarness harness;
    // A hundred periods go by, but no frame was ever scheduled, so the passing of time alone must
    // not produce any.
    harness.Services().AdvanceSystemTicks(100 * kFramePeriod);
    EXPECT_EQ(harness.Services().TakePendingDspAudioFrames(), 0u);
}

TEST(SystemClockTest, SynchronousSleepJumpsTimeToItsWakeTick) {
    ServicesHarness harness;
    const std::uint32_t other = CreateGuestThread(harness, 0x30).id;
    ASSERT_EQ(Sleep(harness, 1000000, other).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Sleep(harness, 10000000000LL, 0).Action(), NativeA32HostAction::Wait);  // thread 0's own timer

    // A guest call on a copy of thread 0's state sleeps for 2 ms.
    wexor::recomp::a32::GuestState copy = harness.State(0);
    copy.r[0] = 2000000;
    copy.r[1] = 0;
    NativeA32HostContext context{&harness.Process(), 0};
    // HandleSvc is called directly so that the copy is used as the caller's state. The context
    // names thread 0, and so the new timer takes the place of its ten-second one.
    const NativeA32HostResult result = harness.Services().HandleSvc(0x0A, copy, harness.Memory(), context);
    ASSERT_EQ(result.Action(), NativeA32HostAction::Wait);
    std::string error;
    ASSERT_TRUE(harness.Services().CompleteSynchronousWait(0x0A, result, copy, harness.Memory(), context, &error))
        << error;
    EXPECT_TRUE(error.empty());
    // 2 ms is 536223.7 ticks, rounded up to 536224. The other thread's 1 ms timer at 268112 lies
    // before that, so the jump has to wake it as an ordinary advance would.
    EXPECT_EQ(harness.Services().SystemTicks(), ExactCeilTicks(2000000));
    // Its timer is gone (it had replaced thread 0's), and the other sleeper fell due on the way.
    EXPECT_EQ(harness.Services().PendingSleepCount(), 0u);
    EXPECT_EQ(harness.Process().ThreadStatus(other), kReady);

    // The next synchronous sleep moves the clock by exactly its own ticks.
    const std::uint64_t before = harness.Services().SystemTicks();
    copy.r[0] = 1;
    const NativeA32HostResult again = harness.Services().HandleSvc(0x0A, copy, harness.Memory(), context);
    ASSERT_TRUE(harness.Services().CompleteSynchronousWait(0x0A, again, copy, harness.Memory(), context, &error));
    // 1 ns rounds up to a single tick, so the jump is counted from the current clock and not from
    // zero.
    EXPECT_EQ(harness.Services().SystemTicks(), before + 1);
}

TEST(SystemClockTest, SynchronousWaitsThatCannotComplete) {
    struct Case {
        const char* what;
        std::uint32_t svc;
        NativeA32HostAction action;
        std::int64_t nanoseconds;
        bool make_timer;
        const char* error;
    };
    // The first two rows are not blocked sleeps, so they are turned down with an empty message.
    // The other three are blocked sleeps that have no usable wake tick, and each must say why.
    const std::vector<Case> cases = {
        {"another call", 0x25, NativeA32HostAction::Wait, 1000, true, ""},
        {"a sleep that continued", 0x0A, NativeA32HostAction::Continue, 1000, true, ""},
        {"an infinite sleep", 0x0A, NativeA32HostAction::Wait, -1, false,
         "synchronous SleepThread requires a finite positive duration"},
        {"a zero sleep", 0x0A, NativeA32HostAction::Wait, 0, false,
         "synchronous SleepThread requires a finite positive duration"},
        {"no timer", 0x0A, NativeA32HostAction::Wait, 1000, false, "synchronous SleepThread has no matching DMR timer"},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        if (c.make_timer) {
            // A real timer stays queued in these rows, so a wrongly accepted call would have
            // something to complete and would move the clock to tick 269.
            ASSERT_EQ(Sleep(harness, 1000).Action(), NativeA32HostAction::Wait);
        }
        wexor::recomp::a32::GuestState state = harness.State(0);
        state.r[0] = Low(c.nanoseconds);
        state.r[1] = High(c.nanoseconds);
        NativeA32HostContext context{&harness.Process(), 0};
        NativeA32HostResult result;
        // The result is filled in by hand, without a call behind it, so that each row can pair any
        // answer with any registers.
        result.action = static_cast<std::uint8_t>(c.action);
        std::string error;
        EXPECT_FALSE(
            harness.Services().CompleteSynchronousWait(c.svc, result, state, harness.Memory(), context, &error))
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // The error pointer is optional: the same refusal must come back when there is nowhere to
        // write the message.
        EXPECT_FALSE(
            harness.Services().CompleteSynchronousWait(c.svc, result, state, harness.Memory(), context, nullptr))
            << c.what;
        // A refusal changes nothing: the clock stays at zero and a queued timer remains for an
        // ordinary advance to complete.
        EXPECT_EQ(harness.Services().SystemTicks(), 0u) << c.what;
        EXPECT_EQ(harness.Services().PendingSleepCount(), c.make_timer ? 1u : 0u) << c.what;
    }
}

TEST(SystemClockTest, FallbacksAreRecordedAndFault) {
    ServicesHarness harness;
    // Taken as a baseline because the harness may already have recorded calls of its own while
    // being set up.
    const std::size_t events = harness.Services().SvcEvents().size();
    wexor::recomp::a32::PackedOp op{};
    op.word = 0xE7F000F0;
    const NativeA32HostResult result = harness.Services().HandleFallback(
        wexor::recomp::a32::FallbackReason::NoBlock, 0x0010ABC0, op, harness.State(), harness.Memory());
    EXPECT_EQ(result.Action(), NativeA32HostAction::Fault);
    // The message prints the address and the raw word in hexadecimal without leading zeros, and
    // the reason as its enum number, so renumbering FallbackReason changes this text.
    EXPECT_EQ(result.error, "boot reached an unimplemented A32 fallback at pc=0x10abc0, raw=0xe7f000f0, reason=4");
    EXPECT_EQ(harness.Services().FallbackPc(), 0x0010ABC0u);
    EXPECT_EQ(harness.Services().FallbackReason(), wexor::recomp::a32::FallbackReason::NoBlock);
    EXPECT_EQ(harness.Services().FallbackRawOperation(), 0xE7F000F0u);
    EXPECT_EQ(harness.Services().SvcEvents().size(), events);  // no event
}

}  // namespace
