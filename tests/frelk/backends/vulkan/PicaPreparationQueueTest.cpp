// The preparation queue without a GPU: inline runs without workers, a queued task completed on the waiting
// thread while the workers are busy, failing tasks that neither take a worker down nor leave a waiter or a
// later drain hanging, the draining destructor, and a mixed run for the thread sanitizer. Workers are held
// with latches, never with sleeps.
#include "frelk/backends/vulkan/PicaPreparationQueue.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::PicaPreparationQueue;
using Frelk::RendererDuomar::PicaPreparationTask;

// What the tasks did, in the order they did it.
struct RunLog {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;
    void Add(const std::string& name) {
        std::lock_guard lock(mutex);
        names.push_back(name);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> Names() {
        std::lock_guard lock(mutex);
        return names;
    }
};

// Occupies one worker until Release; constructed once the worker has started it, and gone only once the
// worker has let go of its latches.
struct BusyWorker {
    PicaPreparationQueue& queue;
    std::latch started{1};
    std::latch release{1};
    std::shared_ptr<PicaPreparationTask> task;
    explicit BusyWorker(PicaPreparationQueue& owner) : queue(owner) {
        task = queue.Submit([this] {
            started.count_down();
            release.wait();
        });
        started.wait();
    }
    ~BusyWorker() {
        Release();
        queue.Complete(*task);
    }
    BusyWorker(const BusyWorker&) = delete;
    BusyWorker& operator=(const BusyWorker&) = delete;
    void Release() {
        if (!released.exchange(true)) {
            release.count_down();
        }
    }
    std::atomic<bool> released{false};
};

TEST(PicaPreparationQueue, RunsTasksInOrderAndDrainsOnTheCallingThread) {
    std::vector<int> order;
    {
        // No workers: each task has run on this thread when Submit returns, so nothing is ever pending.
        PicaPreparationQueue queue(0);
        for (int i = 0; i < 4; ++i) {
            const auto task = queue.Submit([&order, i] { order.push_back(i); });
            EXPECT_TRUE(task->Done());
            EXPECT_EQ(queue.Pending(), 0u);
        }
        queue.Drain();
        EXPECT_EQ(queue.Pending(), 0u);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));

    std::atomic<int> done{0};
    {
        PicaPreparationQueue queue(3);
        EXPECT_EQ(queue.WorkerCount(), 3u);
        for (int i = 0; i < 64; ++i) {
            queue.Submit([&done] { ++done; });
        }
        queue.Drain();
        EXPECT_EQ(done.load(), 64);
        EXPECT_EQ(queue.Pending(), 0u);
        queue.Submit([&done] { ++done; });
    }  // the destructor drains what is left before it stops the workers
    EXPECT_EQ(done.load(), 65);
}

TEST(PicaPreparationQueue, CompleteRunsAQueuedTaskOnTheCallerWhileEveryWorkerIsBusy) {
    RunLog log;
    PicaPreparationQueue queue(1);
    BusyWorker busy(queue);
    std::vector<std::shared_ptr<PicaPreparationTask>> tasks;
    for (const char* name : {"a", "b", "c", "d"}) {
        tasks.push_back(queue.Submit([&log, name] { log.Add(name); }));
    }
    EXPECT_EQ(queue.Pending(), 5u);

    queue.Complete(*tasks[2]);
    EXPECT_TRUE(tasks[2]->Done());
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(log.threads.at(0), std::this_thread::get_id());
    EXPECT_EQ(tasks[0]->State(), PicaPreparationTask::kQueued);
    EXPECT_EQ(queue.Pending(), 4u);

    // Completing a done task again returns at once.
    queue.Complete(*tasks[2]);
    busy.Release();
    queue.Drain();
    // The released worker and the draining caller may both take what is left, in either order.
    std::vector<std::string> names = log.Names();
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.front(), "c");
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b", "d"}));
    for (const auto& task : tasks) {
        EXPECT_TRUE(task->Done());
    }
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(PicaPreparationQueue, CompleteOfATaskAWorkerRunsWaitsUntilItIsDoneAndSeesItsWrites) {
    PicaPreparationQueue queue(2);
    std::latch entered(1);
    std::latch release(1);
    int written = 0;  // plain on purpose: the done state publishes it
    const auto task = queue.Submit([&] {
        entered.count_down();
        release.wait();
        written = 42;
    });
    entered.wait();
    std::thread releaser([&release] { release.count_down(); });
    queue.Complete(*task);
    EXPECT_EQ(written, 42);
    EXPECT_TRUE(task->Done());
    releaser.join();
}

TEST(PicaPreparationQueue, TheWorkIsDestroyedBeforeTheTaskTurnsDone) {
    PicaPreparationQueue queue(1);
    BusyWorker busy(queue);
    auto captured = std::make_shared<int>(7);
    const auto task = queue.Submit([captured] { EXPECT_EQ(*captured, 7); });
    EXPECT_EQ(captured.use_count(), 2);
    queue.Complete(*task);
    // What the task captured (a pipeline description, a program) is released by the time a waiter returns.
    EXPECT_EQ(captured.use_count(), 1);
    busy.Release();
}

// Where the failing task runs.
enum class FailingRunner { Submit, Worker, Complete, Drain };

struct FailureCase {
    const char* name;
    FailingRunner runner;
    bool standardException;
    const char* expectedLine;
};

TEST(PicaPreparationQueue, AFailingTaskIsReportedAndCountsAsDoneWhereverItRuns) {
    const FailureCase cases[] = {
        {"inline without workers", FailingRunner::Submit, true, "KESTROWE_PREPARATION_TASK_FAILED x\n"},
        {"on a worker", FailingRunner::Worker, true, "KESTROWE_PREPARATION_TASK_FAILED x\n"},
        {"completed on the caller", FailingRunner::Complete, true, "KESTROWE_PREPARATION_TASK_FAILED x\n"},
        {"drained on the caller", FailingRunner::Drain, true, "KESTROWE_PREPARATION_TASK_FAILED x\n"},
        {"not a standard exception", FailingRunner::Drain, false, "KESTROWE_PREPARATION_TASK_FAILED unknown\n"},
        {"not a standard exception on a worker", FailingRunner::Worker, false,
         "KESTROWE_PREPARATION_TASK_FAILED unknown\n"},
    };
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        const bool standard = row.standardException;
        auto fail = [standard] {
            if (standard) {
                throw std::runtime_error("x");
            }
            throw 5;
        };
        std::atomic<int> after{0};
        testing::internal::CaptureStderr();
        {
            PicaPreparationQueue queue(row.runner == FailingRunner::Submit ? 0 : 1);
            std::shared_ptr<PicaPreparationTask> failing;
            if (row.runner == FailingRunner::Submit || row.runner == FailingRunner::Worker) {
                failing = queue.Submit(fail);
                queue.Complete(*failing);
            } else {
                BusyWorker busy(queue);
                failing = queue.Submit(fail);
                if (row.runner == FailingRunner::Complete) {
                    queue.Complete(*failing);
                    EXPECT_TRUE(failing->Done());
                    busy.Release();
                } else {
                    // The worker is still busy while the drain runs the failing task, so the drain must
                    // wait for it afterwards with a correct running count.
                    std::thread releaser([&] {
                        while (!failing->Done()) {
                            std::this_thread::yield();
                        }
                        busy.Release();
                    });
                    queue.Drain();
                    releaser.join();
                }
            }
            EXPECT_TRUE(failing->Done());
            // The queue keeps working: a later task runs and a later drain returns.
            queue.Submit([&after] { ++after; });
            queue.Drain();
            EXPECT_EQ(queue.Pending(), 0u);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, row.expectedLine);
        EXPECT_EQ(after.load(), 1);
    }
}

TEST(PicaPreparationQueue, DestroyingAQueueRunsEverythingStillQueued) {
    RunLog log;
    {
        PicaPreparationQueue queue(2);
        BusyWorker first(queue);
        BusyWorker second(queue);
        for (const char* name : {"a", "b", "c"}) {
            queue.Submit([&log, name] { log.Add(name); });
        }
        EXPECT_EQ(queue.Pending(), 5u);
        first.Release();
        second.Release();
    }
    std::vector<std::string> names = log.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
}

// Several submitting threads, completions of random tasks and drains at once; run under the thread
// sanitizer too.
TEST(PicaPreparationQueue, SubmitCompleteAndDrainFromSeveralThreads) {
    constexpr int kThreads = 4;
    constexpr int kTasksPerThread = 200;
    std::atomic<int> ran{0};
    {
        PicaPreparationQueue queue(8);
        std::vector<std::thread> submitters;
        for (int t = 0; t < kThreads; ++t) {
            submitters.emplace_back([&queue, &ran, t] {
                std::vector<std::shared_ptr<PicaPreparationTask>> mine;
                for (int i = 0; i < kTasksPerThread; ++i) {
                    auto result = std::make_shared<int>(0);
                    mine.push_back(queue.Submit([&ran, result, i] {
                        *result = i;
                        ++ran;
                    }));
                    if ((i + t) % 7 == 0) {
                        queue.Complete(*mine[static_cast<std::size_t>(i / 2)]);
                    }
                    if (i % 50 == 49) {
                        queue.Drain();
                    }
                }
                for (const auto& task : mine) {
                    queue.Complete(*task);
                    EXPECT_TRUE(task->Done());
                }
            });
        }
        for (std::thread& submitter : submitters) {
            submitter.join();
        }
        queue.Drain();
        EXPECT_EQ(queue.Pending(), 0u);
    }
    EXPECT_EQ(ran.load(), kThreads * kTasksPerThread);
}

}  // namespace
}  // namespace wexor::test
