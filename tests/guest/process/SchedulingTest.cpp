// Thread scheduling: the most urgent ready thread, background threads, the dispatch budget, resumption.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/process/support/ProcessFixture.h"

namespace {

using namespace WexorNativeGame;
using namespace process_fixture;
using S = NativeA32ThreadStatus;

// ThreadStatus and CurrentThreadStatus work with the raw status byte, so an enumerator has to be
// converted before it is stored or compared.
constexpr std::uint8_t Value(S status) {
    return static_cast<std::uint8_t>(status);
}

// Brings every thread to its status with the operations the run loop uses: park all as waiting, then
// select each thread alone to give it a final status, then resume the ready ones.
void SetStatuses(NativeA32Process& process, const std::vector<S>& statuses) {
    // Each pass selects one ready thread and parks it, so the loop ends when none is ready.
    // Threads that are already waiting, terminated or faulted are never selected and keep their
    // status.
    while (process.SelectReadyThread()) {
        process.CurrentThreadStatus() = Value(S::Waiting);
    }
    for (std::uint32_t id = 0; id < statuses.size(); ++id) {
        // Waiting is already in place after the parking loop, and Ready has to be left for the
        // last loop: a second ready thread here could win the selection and break the check on
        // CurrentThreadId.
        if (statuses[id] != S::Ready && statuses[id] != S::Waiting) {
            // Resuming works only on a waiting thread. As the sole ready thread it must then be
            // selected, and that makes it the current thread, the one whose status can be written
            // through CurrentThreadStatus.
            ASSERT_TRUE(process.ResumeThread(id, std::nullopt));
            ASSERT_TRUE(process.SelectReadyThread());
            ASSERT_EQ(process.CurrentThreadId(), id);
            process.CurrentThreadStatus() = Value(statuses[id]);
        }
    }
    // Ready threads are resumed only after the final statuses are set. For {Ready, Running,
    // Ready}, thread 1 is selected alone and left Running, then threads 0 and 2 become ready with
    // no further selection.
    for (std::uint32_t id = 0; id < statuses.size(); ++id) {
        if (statuses[id] == S::Ready) {
            ASSERT_TRUE(process.ResumeThread(id, std::nullopt));
        }
    }
    // Confirms the starting point of the test. A failed ASSERT leaves only this helper, so the
    // calling test still carries on after it.
    for (std::uint32_t id = 0; id < statuses.size(); ++id) {
        ASSERT_EQ(process.ThreadStatus(id), Value(statuses[id])) << id;
    }
}

// Thread 0 (priority 0x30) and one secondary thread per priority.
std::unique_ptr<NativeA32Process> ProcessWith(const std::vector<std::uint32_t>& priorities) {
    auto process = MakeProcess();
    std::string error;
    // ASSERT macros need a function returning void, so this helper reports failures with EXPECT
    // and returns the process anyway.
    EXPECT_TRUE(process->CreatePrimaryThread(PrimaryConfig(), &error)) << error;
    // Ids follow the order of creation, so priorities[0] belongs to thread 1. New threads start
    // out ready.
    for (std::uint32_t priority : priorities) {
        EXPECT_TRUE(process->CreateThread(ThreadConfig(priority), &error).has_value()) << error;
    }
    return process;
}

// A lower number is more urgent and a tie goes to the lower id. With thread 0 at 0x30, secondaries
// at 0x31 and 0x2F lead to thread 2, while a single secondary at 0x30 loses to thread 0.
TEST(NativeA32Scheduling, SelectsTheMostUrgentReadyThread) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> priorities;  // of threads 1, 2, ...
        // Needs one entry more than priorities, because thread 0 comes first. A thread without an
        // entry would simply stay waiting.
        std::vector<S> statuses;                // of threads 0, 1, 2, ...
        std::optional<std::uint32_t> chosen;
    };
    const Case cases[] = {
        {"thread 0 alone", {}, {S::Ready}, 0},
        {"tie with thread 0", {0x30}, {S::Ready, S::Ready}, 0},
        {"more urgent secondary", {0x31, 0x2F}, {S::Ready, S::Ready, S::Ready}, 2},
        {"tie among secondaries", {0x40, 0x40}, {S::Waiting, S::Ready, S::Ready}, 1},
        {"first ready secondary when thread 0 waits", {0x50, 0x60}, {S::Waiting, S::Waiting, S::Ready}, 2},
        {"less urgent secondary still runs when thread 0 waits", {0x99}, {S::Waiting, S::Ready}, 1},
        {"running threads are not candidates", {0x10, 0x20}, {S::Ready, S::Running, S::Ready}, 2},
        {"terminated and faulted never run", {0x10, 0x20}, {S::Terminated, S::Faulted, S::Terminated}, std::nullopt},
        {"nothing ready", {0x10}, {S::Waiting, S::Waiting}, std::nullopt},
    };
    for (const Case& test : cases) {
        auto process = ProcessWith(test.priorities);
        SetStatuses(*process, test.statuses);
        // Read after SetStatuses, which changes the current thread through its own selections. A
        // selection that finds nothing must leave this id as it is.
        const std::uint32_t before = process->CurrentThreadId();
        // Asked before the selection, since selecting turns the chosen thread from Ready to
        // Running and could leave no ready thread behind.
        EXPECT_EQ(process->HasReadyThread(), test.chosen.has_value()) << test.name;
        const bool selected = process->SelectReadyThread();
        EXPECT_EQ(selected, test.chosen.has_value()) << test.name;
        if (test.chosen) {
            EXPECT_EQ(process->CurrentThreadId(), *test.chosen) << test.name;
            EXPECT_EQ(process->ThreadStatus(*test.chosen), Value(S::Running)) << test.name;
            // Compares addresses, not contents: the current state must be the chosen thread's own
            // state object and not a copy of it.
            EXPECT_EQ(&process->CurrentThreadState(), process->ThreadState(*test.chosen)) << test.name;
        } else {
            EXPECT_EQ(process->CurrentThreadId(), before) << test.name;
        }
        // Other threads keep their statuses.
        for (std::uint32_t id = 0; id < test.statuses.size(); ++id) {
            // When nothing is chosen, this covers all threads. In the tie with thread 0, it shows
            // that thread 1 is still Ready.
            if (!test.chosen || id != *test.chosen) {
                EXPECT_EQ(process->ThreadStatus(id), Value(test.statuses[id])) << test.name << " thread " << id;
            }
        }
    }
}

// The answer is true while thread 0 waits and no thread at its priority or a more urgent one is
// ready or running. With thread 0 at 0x30, a running thread at 0x20 makes it false, but the same
// thread waiting does not. It is also true when nothing at all can run.
TEST(NativeA32Scheduling, BackgroundThreadsAndTheDispatchBudget) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> priorities;
        std::vector<S> statuses;
        bool only_background;
    };
    const Case cases[] = {
        {"thread 0 ready", {0x40}, {S::Ready, S::Ready}, false},
        {"thread 0 waits, lower-priority thread ready", {0x40}, {S::Waiting, S::Ready}, true},
        {"thread 0 waits, nothing else runs", {0x40}, {S::Waiting, S::Waiting}, true},
        {"thread 0 waits, equal priority ready", {0x30}, {S::Waiting, S::Ready}, false},
        {"thread 0 waits, more urgent thread running", {0x40, 0x20}, {S::Waiting, S::Ready, S::Running}, false},
        {"thread 0 waits, more urgent thread waiting", {0x40, 0x20}, {S::Waiting, S::Ready, S::Waiting}, true},
        {"thread 0 terminated", {0x40}, {S::Terminated, S::Ready}, false},
    };
    for (const Case& test : cases) {
        auto process = ProcessWith(test.priorities);
        SetStatuses(*process, test.statuses);
        EXPECT_EQ(process->OnlyBackgroundThreadsReady(), test.only_background) << test.name;
        // While only background threads are left, a request for 50000 blocks is cut to 10000,
        // otherwise it is granted in full.
        EXPECT_EQ(process->DispatchBlockBudget(50000), test.only_background ? 10000u : 50000u) << test.name;
        // A request already below the reduced budget comes back unchanged in both situations, so
        // the budget is a cap and not a fixed value.
        EXPECT_EQ(process->DispatchBlockBudget(500), 500u) << test.name;
    }
}

// A process without threads does not count as terminated, and neither does one with a faulted
// thread: each existing thread has to be Terminated, and there must be at least one.
TEST(NativeA32Scheduling, AllThreadsTerminated) {
    auto empty = MakeProcess();
    EXPECT_FALSE(empty->AllThreadsTerminated());

    auto alone = ProcessWith({});
    SetStatuses(*alone, {S::Terminated});
    EXPECT_TRUE(alone->AllThreadsTerminated());

    auto faulted = ProcessWith({0x40});
    SetStatuses(*faulted, {S::Terminated, S::Faulted});
    EXPECT_FALSE(faulted->AllThreadsTerminated());

    auto done = ProcessWith({0x40, 0x50});
    SetStatuses(*done, {S::Terminated, S::Terminated, S::Terminated});
    EXPECT_TRUE(done->AllThreadsTerminated());
}

TEST(NativeA32Scheduling, ResumesOnlyWaitingThreads) {
    auto process = ProcessWith({0x40, 0x50});
    std::string error;
    // The threads are fresh from creation and therefore Ready, which is enough for a refusal. Id 7
    // lies beyond the three threads and gets a different message.
    EXPECT_FALSE(process->ResumeThread(1, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread is not waiting");
    EXPECT_FALSE(process->ResumeThread(7, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread does not exist");
    EXPECT_FALSE(process->ResumePrimaryThread(std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread is not waiting");

    SetStatuses(*process, {S::Waiting, S::Waiting, S::Waiting});
    const std::uint32_t pc1 = process->ThreadState(1)->r[15];
    // The data region is mapped but not executable. The refusal must come before any change, so
    // both the status and the PC in r[15] are compared afterwards.
    EXPECT_FALSE(process->ResumeThread(1, kDataBase, &error));
    EXPECT_EQ(error, "native A32 resume PC is not executable");
    EXPECT_EQ(process->ThreadStatus(1), Value(S::Waiting));
    EXPECT_EQ(process->ThreadState(1)->r[15], pc1);

    EXPECT_TRUE(process->ResumeThread(1, kCodeBase + 0x80, &error)) << error;
    EXPECT_EQ(process->ThreadStatus(1), Value(S::Ready));
    EXPECT_EQ(process->ThreadState(1)->r[15], kCodeBase + 0x80);

    const std::uint32_t pc2 = process->ThreadState(2)->r[15];
    // Without a resume PC the thread continues where it stopped, so r[15] must not move.
    EXPECT_TRUE(process->ResumeThread(2, std::nullopt, &error)) << error;
    EXPECT_EQ(process->ThreadState(2)->r[15], pc2);

    EXPECT_TRUE(process->ResumePrimaryThread(kCodeBase + 0x10, &error)) << error;
    EXPECT_EQ(process->PrimaryThreadStatus(), Value(S::Ready));
    EXPECT_EQ(process->PrimaryThreadState().r[15], kCodeBase + 0x10);

    // All three threads are ready again by now, so the helper can park them and give them new
    // statuses. Terminated and faulted threads are refused with the same message as ready ones.
    SetStatuses(*process, {S::Terminated, S::Faulted, S::Ready});
    EXPECT_FALSE(process->ResumeThread(0, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread is not waiting");
    EXPECT_FALSE(process->ResumeThread(1, std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread is not waiting");

    auto absent = MakeProcess();
    EXPECT_FALSE(absent->ResumePrimaryThread(std::nullopt, &error));
    EXPECT_EQ(error, "native A32 thread does not exist");
    // The error pointer is optional even when the call fails.
    EXPECT_FALSE(absent->ResumeThread(1, std::nullopt, nullptr));
}

}  // namespace
