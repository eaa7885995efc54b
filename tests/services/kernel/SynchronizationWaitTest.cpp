// WaitSynchronizationN and the synchronization wake pass: immediate acquisition, queued waiters woken in
// priority order, wait-any indices, wait-all, thread handles, and the unserved cases.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tests/services/support/GuestThreadControl.h"
#include "tests/services/support/ServicesHarness.h"

namespace {

using namespace WexorNativeGame;
using services_harness::CreateGuestThread;
using services_harness::kReady;
using services_harness::kScratchAddress;
using services_harness::kWaiting;
using services_harness::ServicesHarness;
using services_harness::SvcAndBlock;
using ::testing::StartsWith;

// Wait and the table of unserved cases write their handles here, 4 bytes each.
constexpr std::uint32_t kHandleArray = kScratchAddress + 0x300;

const NativeA32DmrSvcEvent& LastEvent(ServicesHarness& harness) {
    return harness.Services().SvcEvents().back();
}

// Reset type 0 gives a one-shot event, whose signal is used up by one wait; type 1 gives a sticky
// event, which stays set. The call runs as thread 0 and replaces its r1.
std::uint32_t CreateEvent(ServicesHarness& harness, std::uint32_t reset_type) {
    EXPECT_EQ(harness.Svc(0x17, {0, reset_type}).Action(), NativeA32HostAction::Continue);
    return harness.State().r[1];
}

// A signal also wakes the queued waiters it satisfies. The caller is thread 0 by default, so a
// test in which thread 0 is waiting passes another thread. A failed assertion leaves this helper
// but not the test that called it.
void Signal(ServicesHarness& harness, std::uint32_t event, std::uint32_t thread = 0) {
    ASSERT_EQ(harness.Svc(0x18, {event}, thread).Action(), NativeA32HostAction::Continue);
}

// WaitSynchronizationN as thread `thread` on the handles, written to the handle array.
NativeA32HostResult Wait(ServicesHarness& harness, const std::vector<std::uint32_t>& handles, bool wait_all,
                         std::uint32_t thread = 0) {
    // Later waits overwrite the same array. That does not disturb threads already queued: in the
    // thread exit test thread 0 is still woken by the worker after the worker's own wait has
    // replaced the handle.
    for (std::size_t i = 0; i < handles.size(); ++i) {
        harness.Memory().Write32(kHandleArray + static_cast<std::uint32_t>(4 * i), handles[i]);
    }
    // r0 starts as 0xDEAD, so a zero found there afterwards was written by the call or by the
    // wake-up.
    return SvcAndBlock(harness, 0x25,
                       {0xDEAD, kHandleArray, static_cast<std::uint32_t>(handles.size()), wait_all ? 1u : 0u}, thread);
}

// Gives eight digits with leading zeros, the form in which event names show handles. The ninth
// byte of the buffer is for the terminator.
std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

TEST(SynchronizationWaitTest, ReadyObjectsAreAcquiredAtOnce) {
    ServicesHarness harness;
    const std::uint32_t one_shot = CreateEvent(harness, 0);
    const std::uint32_t sticky = CreateEvent(harness, 1);
    const std::uint32_t helper = CreateGuestThread(harness, 0x30).id;
    Signal(harness, sticky);

    // Wait-any takes the first ready object in array order and reports its index.
    ASSERT_EQ(Wait(harness, {one_shot, sticky}, false).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.State().r[0], 0u);
    EXPECT_EQ(harness.State().r[1], 1u);
    EXPECT_EQ(LastEvent(harness).name,
              "WaitSynchronizationN:any:0x" + Hex8(one_shot) + "=event:guest,0x" + Hex8(sticky) + "=event:guest");
    // The detail is the first handle of the array, not the one that was acquired.
    EXPECT_EQ(LastEvent(harness).detail, one_shot);
    EXPECT_TRUE(LastEvent(harness).handled);

    // Wait-all needs every object; it waits while the one-shot event is clear ...
    ASSERT_EQ(Wait(harness, {sticky, one_shot}, true).Action(), NativeA32HostAction::Wait);
    EXPECT_THAT(LastEvent(harness).name, StartsWith("WaitSynchronizationN:all:0x" + Hex8(sticky) + "="));
    EXPECT_EQ(harness.Services().SynchronizationWaiters().size(), 1u);
    // ... and is satisfied by the signal, which the wait then consumes.
    Signal(harness, one_shot, helper);
    EXPECT_EQ(harness.Process().ThreadStatus(0), kReady);
    EXPECT_EQ(harness.State().r[0], 0u);
    // A satisfied wait-all reports 0 in r1, since no single index applies.
    EXPECT_EQ(harness.State().r[1], 0u);
    EXPECT_TRUE(harness.Services().SynchronizationWaiters().empty());
    // That this waits again proves that the wait-all used up the signal.
    ASSERT_EQ(Wait(harness, {one_shot}, false).Action(), NativeA32HostAction::Wait);
}

TEST(SynchronizationWaitTest, EmptyHandleLists) {
    ServicesHarness harness;
    // Wait-all on nothing succeeds; wait-any on nothing waits for ever.
    EXPECT_EQ(Wait(harness, {}, true).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(LastEvent(harness).name, "WaitSynchronizationN:all");
    EXPECT_EQ(Wait(harness, {}, false).Action(), NativeA32HostAction::Wait);
    EXPECT_EQ(LastEvent(harness).name, "WaitSynchronizationN:any");
    EXPECT_TRUE(LastEvent(harness).handled);
    // Even an explicit wake pass finds no object that could end a wait-any on an empty list.
    harness.Services().WakeSynchronizationWaiters();
    EXPECT_EQ(harness.Process().ThreadStatus(0), kWaiting);
}

// A lower number is more urgent, so 0x20 goes before 0x30.
TEST(SynchronizationWaitTest, AOneShotSignalWakesTheMostUrgentWaiterOnly) {
    ServicesHarness harness;
    const std::uint32_t event = CreateEvent(harness, 0);
    const std::uint32_t low = CreateGuestThread(harness, 0x30).id;
    const std::uint32_t high = CreateGuestThread(harness, 0x20).id;
    // The less urgent thread is queued first, so waking in arrival order would pick the wrong one.
    ASSERT_EQ(Wait(harness, {event}, false, low).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Wait(harness, {event}, false, high).Action(), NativeA32HostAction::Wait);
    // Index 0 is the expected result; the marker shows that it was written and not left over.
    harness.State(high).r[1] = 0xFFFF;

    Signal(harness, event);
    EXPECT_EQ(harness.Process().ThreadStatus(high), kReady);
    EXPECT_EQ(harness.State(high).r[0], 0u);
    EXPECT_EQ(harness.State(high).r[1], 0u);
    EXPECT_EQ(harness.Process().ThreadStatus(low), kWaiting);
    ASSERT_EQ(harness.Services().SynchronizationWaiters().size(), 1u);
    EXPECT_EQ(harness.Services().SynchronizationWaiters()[0].thread_id, low);

    // The first signal was used up by the urgent thread, so the other one needs a signal of its
    // own.
    Signal(harness, event);
    EXPECT_EQ(harness.Process().ThreadStatus(low), kReady);
    EXPECT_TRUE(harness.Services().SynchronizationWaiters().empty());
}

// The waiter queue belongs to the services and the threads to the process. Restoring the process
// alone therefore leaves a waiter whose thread does not exist.
TEST(SynchronizationWaitTest, AWaiterWhoseThreadIsUnknownIsPassedOverAndKept) {
    ServicesHarness harness;
    const std::uint32_t event = CreateEvent(harness, 0);
    const std::uint32_t known = CreateGuestThread(harness, 0x30).id;
    // The state is captured between the two creations, so after the restore the known thread
    // exists and the other does not.
    const nlohmann::json before = harness.Process().CaptureState();
    const std::uint32_t vanished = CreateGuestThread(harness, 0x18).id;
    ASSERT_EQ(Wait(harness, {event}, false, vanished).Action(), NativeA32HostAction::Wait);
    // The process goes back to a state without that thread; its waiter stays queued.
    ASSERT_TRUE(harness.Process().RestoreState(before));
    ASSERT_FALSE(harness.Process().ThreadPriority(vanished).has_value());

    // Alone, it is never selected: the signal stays on the event.
    Signal(harness, event);
    ASSERT_EQ(harness.Services().SynchronizationWaiters().size(), 1u);
    // The unknown waiter must not use up the signal, so the event stays set.
    EXPECT_EQ(harness.Services().LookupHandle(event)->object->available_count, 1);

    // Behind it, a known thread takes the signal although the unknown waiter came first and ranks higher.
    ASSERT_EQ(harness.Svc(0x19, {event}).Action(), NativeA32HostAction::Continue);  // ClearEvent
    ASSERT_EQ(Wait(harness, {event}, false, known).Action(), NativeA32HostAction::Wait);
    Signal(harness, event);
    EXPECT_EQ(harness.Process().ThreadStatus(known), kReady);
    ASSERT_EQ(harness.Services().SynchronizationWaiters().size(), 1u);
    // The unknown waiter is skipped but not removed from the queue.
    EXPECT_EQ(harness.Services().SynchronizationWaiters()[0].thread_id, vanished);
}

// Both threads have priority 0x28, so the order of their waits decides. A one-shot signal wakes
// one of them, whereas a sticky event is not used up and wakes both.
TEST(SynchronizationWaitTest, EqualPrioritiesWakeInArrivalOrderAndStickyEventsWakeEveryone) {
    ServicesHarness harness;
    const std::uint32_t one_shot = CreateEvent(harness, 0);
    const std::uint32_t sticky = CreateEvent(harness, 1);
    const std::uint32_t first = CreateGuestThread(harness, 0x28).id;
    const std::uint32_t second = CreateGuestThread(harness, 0x28).id;
    ASSERT_EQ(Wait(harness, {one_shot}, false, first).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Wait(harness, {one_shot}, false, second).Action(), NativeA32HostAction::Wait);
    Signal(harness, one_shot);
    EXPECT_EQ(harness.Process().ThreadStatus(first), kReady);
    EXPECT_EQ(harness.Process().ThreadStatus(second), kWaiting);
    Signal(harness, one_shot);
    EXPECT_EQ(harness.Process().ThreadStatus(second), kReady);

    ASSERT_EQ(Wait(harness, {sticky}, false, first).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(Wait(harness, {sticky}, false, second).Action(), NativeA32HostAction::Wait);
    Signal(harness, sticky);
    EXPECT_EQ(harness.Process().ThreadStatus(first), kReady);
    EXPECT_EQ(harness.Process().ThreadStatus(second), kReady);
}

TEST(SynchronizationWaitTest, WaitAnyReportsTheIndexOfTheSignalledObject) {
    ServicesHarness harness;
    const std::uint32_t a = CreateEvent(harness, 0);
    const std::uint32_t b = CreateEvent(harness, 0);
    const std::uint32_t c = CreateEvent(harness, 0);
    const std::uint32_t thread = CreateGuestThread(harness, 0x20).id;
    struct Case {
        std::uint32_t signalled;
        std::uint32_t index;
    };
    // A wake-up uses up the one-shot signal, so each round starts with three clear events. Index 0
    // comes last, and the 0xFFFF marker in r1 shows that it was really written.
    for (const Case& k : std::vector<Case>{{b, 1}, {c, 2}, {a, 0}}) {
        ASSERT_EQ(Wait(harness, {a, b, c}, false, thread).Action(), NativeA32HostAction::Wait);
        harness.State(thread).r[1] = 0xFFFF;
        Signal(harness, k.signalled);
        EXPECT_EQ(harness.Process().ThreadStatus(thread), kReady) << k.index;
        EXPECT_EQ(harness.State(thread).r[0], 0u) << k.index;
        EXPECT_EQ(harness.State(thread).r[1], k.index);
    }
}

// A free mutex counts as ready, so the first wait makes thread 0 its owner.
TEST(SynchronizationWaitTest, AReleasedMutexGoesToTheWaiterThatThenOwnsIt) {
    ServicesHarness harness;
    const std::uint32_t mutex = harness.Services().CreateHandle("mutex:guest");
    const std::uint32_t thread = CreateGuestThread(harness, 0x20).id;
    ASSERT_EQ(Wait(harness, {mutex}, false).Action(), NativeA32HostAction::Continue);  // thread 0 owns it
    ASSERT_EQ(Wait(harness, {mutex}, false, thread).Action(), NativeA32HostAction::Wait);
    // The release starts the wake pass, which acquires the mutex for the waiting thread. The mutex
    // is therefore owned again when the call returns.
    ASSERT_EQ(harness.Svc(0x14, {mutex}).Action(), NativeA32HostAction::Continue);
    EXPECT_EQ(harness.Process().ThreadStatus(thread), kReady);
    const auto* record = harness.Services().LookupHandle(mutex);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->object->owner_thread_id, std::optional<std::uint32_t>(thread));
}

// A thread handle becomes ready when its thread ends. The test checks this at two moments: during
// the ExitThread call and after the thread's status has become Terminated.
TEST(SynchronizationWaitTest, AThreadHandleWaiterIsWokenByThatThreadsExit) {
    ServicesHarness harness;
    const auto worker = CreateGuestThread(harness, 0x20);
    const auto bystander = CreateGuestThread(harness, 0x20);
    ASSERT_EQ(Wait(harness, {worker.handle}, false).Action(), NativeA32HostAction::Wait);
    EXPECT_EQ(LastEvent(harness).name, "WaitSynchronizationN:any:0x" + Hex8(worker.handle) + "=thread");
    // The worker also waits, on a thread that never ends here. Its entry in the queue shows that
    // the exit does not satisfy waits on other threads.
    ASSERT_EQ(Wait(harness, {bystander.handle}, true, worker.id).Action(), NativeA32HostAction::Wait);
    // The worker is made ready by hand so that it can call ExitThread. Its own waiter stays in the
    // queue.
    ASSERT_TRUE(harness.Process().ResumeThread(worker.id, std::nullopt));

    // The worker ends; its waiter wakes with that exit, before the run loop marks the worker terminated.
    ASSERT_EQ(harness.Svc(0x09, {}, worker.id).Action(), NativeA32HostAction::Exit);
    EXPECT_EQ(harness.Process().ThreadStatus(0), kReady);
    EXPECT_EQ(harness.State(0).r[0], 0u);
    EXPECT_EQ(harness.State(0).r[1], 0u);
    // Only the exiting thread counts as ended: a waiter on another thread stays.
    ASSERT_EQ(harness.Services().SynchronizationWaiters().size(), 1u);
    EXPECT_EQ(harness.Services().SynchronizationWaiters()[0].thread_id, worker.id);
    // Once the run loop has applied the exit, a new wait on the ended thread returns at once ...
    ASSERT_TRUE(harness.Process().SelectReadyThread());
    ASSERT_EQ(harness.Process().CurrentThreadId(), worker.id);  // the more urgent of the ready threads
    // Does by hand what the run loop does with an exit. SelectReadyThread has to come first,
    // because the status is set on the current thread.
    harness.Process().CurrentThreadStatus() = static_cast<std::uint8_t>(NativeA32ThreadStatus::Terminated);
    EXPECT_EQ(Wait(harness, {bystander.handle, worker.handle}, false).Action(), NativeA32HostAction::Continue);
    // The bystander at index 0 has not ended, so the wait-any reports the worker at index 1.
    EXPECT_EQ(harness.State(0).r[1], 1u);
    // ... while a thread that has not ended is not ready.
    ASSERT_EQ(Wait(harness, {bystander.handle}, false).Action(), NativeA32HostAction::Wait);
}

// A refused wait faults, records an event that is not handled and puts nothing in the queue, even
// when a handle before the bad one was valid.
TEST(SynchronizationWaitTest, UnservedWaits) {
    constexpr std::uint32_t kKnown = 0;  // stands for a valid event handle in the table below
    struct Case {
        const char* what;
        std::uint32_t array;
        std::uint32_t count;
        std::vector<std::uint32_t> handles;
        bool detail_is_first;
    };
    // When the count is acceptable and the array readable, the detail is the first handle, even if
    // a later one is at fault. With 65 handles or an unreadable array it stays 0.
    const std::vector<Case> cases = {
        {"more than 64 handles", kHandleArray, 65, {}, false},
        {"an unreadable handle array", 0x00000010, 1, {}, false},
        {"an unknown second handle", kHandleArray, 2, {kKnown, 0x12345}, true},
        {"a pseudo-handle", kHandleArray, 1, {0xFFFF8000}, true},
    };
    for (const Case& c : cases) {
        ServicesHarness harness;
        const std::uint32_t known = CreateEvent(harness, 0);
        for (std::size_t i = 0; i < c.handles.size(); ++i) {
            harness.Memory().Write32(kHandleArray + static_cast<std::uint32_t>(4 * i),
                                     c.handles[i] == kKnown ? known : c.handles[i]);
        }
        // Uses Svc directly because the helper Wait fixes the array address and the count, which
        // the rows need to vary.
        const NativeA32HostResult result = harness.Svc(0x25, {0, c.array, c.count, 0});
        EXPECT_EQ(result.Action(), NativeA32HostAction::Fault) << c.what;
        EXPECT_THAT(result.error, StartsWith("KESTROWE_HOST_REQUEST_UNSERVED svc=0x25")) << c.what;
        EXPECT_EQ(LastEvent(harness).name, "WaitSynchronizationN") << c.what;
        EXPECT_FALSE(LastEvent(harness).handled) << c.what;
        const std::uint32_t first = c.handles.empty() ? 0 : (c.handles[0] == kKnown ? known : c.handles[0]);
        EXPECT_EQ(LastEvent(harness).detail, c.detail_is_first ? first : 0u) << c.what;
        EXPECT_TRUE(harness.Services().SynchronizationWaiters().empty()) << c.what;
    }
}

TEST(SynchronizationWaitTest, WaitersKeepTheirObjectsAfterTheHandleCloses) {
    ServicesHarness harness;
    const std::uint32_t event = CreateEvent(harness, 0);
    // The second handle gives the test a way to signal the event after the first handle has
    // closed.
    const std::uint32_t other = harness.Services().CreateHandle(harness.Services().LookupHandle(event)->object);
    const std::uint32_t thread = CreateGuestThread(harness, 0x20).id;
    ASSERT_EQ(Wait(harness, {event}, false, thread).Action(), NativeA32HostAction::Wait);
    ASSERT_EQ(harness.Svc(0x23, {event}).Action(), NativeA32HostAction::Continue);
    // The waiter holds the object and not the handle value, so closing the handle it waited on
    // neither wakes nor drops it.
    EXPECT_EQ(harness.Services().SynchronizationWaiters().size(), 1u);
    Signal(harness, other);
    EXPECT_EQ(harness.Process().ThreadStatus(thread), kReady);
}

}  // namespace
