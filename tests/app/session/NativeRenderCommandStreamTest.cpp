// The render command stream's ordering, capacity, flags and failure reporting. Threads meet through
// latches and semaphores; the only timed waits check that a submitter is still blocked.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/session/NativeRenderCommandStream.h"

namespace {

using WexorNativeGame::NativeRenderCommandStream;
using Mode = NativeRenderCommandStream::Mode;

// How long a submitter that must be blocked is watched before it is let go.
constexpr auto kBlockedWatch = std::chrono::milliseconds(20);

// Records, in order, what the commands did; safe from any thread.
class Log {
public:
    // The entry is moved into the vector under the lock, so the worker and the test thread can add
    // at the same time without tearing the order.
    void Add(std::string entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Returns a copy made under the lock, so a test can compare it while the worker is still
    // adding entries.
    std::vector<std::string> Entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// A command that waits until the test opens its gate, so that later submissions meet a busy worker.
struct Gate {
    // Counted down once by the running command; the latch has no reset, so each Gate serves a
    // single command.
    std::latch started{1};
    // Starts at 0, so the command blocks until the test releases it. A release that comes before
    // the acquire is kept, so neither order loses the wake-up.
    std::binary_semaphore open{0};

    std::function<void()> Command(Log& log, std::string name) {
        // The command holds a pointer to this gate and a reference to the log, so both must stay
        // alive until it has run. The name is logged only after the gate opens, which lets a test
        // see an empty log while the command is held.
        return [this, &log, name] {
            started.count_down();
            open.acquire();
            log.Add(name);
        };
    }

    // Submits the gated command and returns once the worker is running it.
    void Hold(NativeRenderCommandStream& stream, Log& log, std::string name, bool bounded) {
        stream.Submit(Command(log, std::move(name)), bounded);
        // Without this wait the command might still be queued, and later checks would not be
        // meeting a busy worker.
        started.wait();
    }
};

// The two flags are compared as one value; the brace lists below give in_command first, then
// synchronous.
struct FlagState {
    bool in_command = false;
    bool synchronous = false;
    bool operator==(const FlagState&) const = default;
};

// Reads the flags as the calling thread sees them, so it has to be called from inside a command to
// learn that command's flags.
FlagState FlagsOf(const NativeRenderCommandStream& stream) {
    return {stream.InCommand(), stream.InSynchronousCommand()};
}

// The first bounded command takes the single place even while it runs, so the second submitter
// must block. A literal capacity of 0 would already block the first submission, and an unlimited
// one would let the second return at once.
TEST(NativeRenderCommandStream, CapacityZeroActsAsOne) {
    NativeRenderCommandStream stream(Mode::Worker, 0);
    Log log;
    Gate gate;
    gate.Hold(stream, log, "first", true);

    // Submitted from another thread because the call is expected to block; on the test thread it
    // would never reach the release below.
    auto second = std::async(std::launch::async, [&] { stream.Submit([&] { log.Add("second"); }, true); });
    EXPECT_EQ(second.wait_for(kBlockedWatch), std::future_status::timeout);
    gate.open.release();
    // Waits until the second command is really queued, and rethrows anything its Submit threw.
    // Draining before this could finish with only the first command done.
    second.get();
    stream.Drain();
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(stream.ExecutedCommands(), 2u);
}

TEST(NativeRenderCommandStream, BoundedSubmitWaitsForRoomWhileUnboundedOnesPassInOrder) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    Log log;
    Gate gate;
    gate.Hold(stream, log, "bounded 1", true);
    // The worker is busy with a bounded command: unbounded submissions still return at once.
    stream.Submit([&] { log.Add("unbounded 1"); }, false);
    stream.Submit([&] { log.Add("unbounded 2"); }, false);

    // This submission gets its place only when "bounded 1" finishes, by which time both unbounded
    // commands are already queued. That makes the final order certain: "bounded 2" comes last.
    auto bounded = std::async(std::launch::async, [&] { stream.Submit([&] { log.Add("bounded 2"); }, true); });
    EXPECT_EQ(bounded.wait_for(kBlockedWatch), std::future_status::timeout);
    EXPECT_TRUE(log.Entries().empty());
    gate.open.release();
    bounded.get();
    stream.Drain();
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"bounded 1", "unbounded 1", "unbounded 2", "bounded 2"}));
}

// A type of its own, so that an unrelated std::runtime_error from the stream cannot satisfy the
// checks.
struct RenderFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(NativeRenderCommandStream, FailureReachesTheBlockedBoundedSubmitterOnceAndDropsItsCommand) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    const std::exception_ptr failure = std::make_exception_ptr(RenderFailure("present failed"));
    // Remembers the address of the exception object. It stays valid after the catch block because
    // the exception_ptr above keeps the object alive for the whole test.
    const RenderFailure* thrown = nullptr;
    try {
        std::rethrow_exception(failure);
    } catch (const RenderFailure& error) {
        thrown = &error;
    }

    Log log;
    std::latch started{1};
    std::binary_semaphore open{0};
    stream.Submit(
        [&] {
            started.count_down();
            open.acquire();
            std::rethrow_exception(failure);
        },
        true);
    started.wait();

    // Returns the address of what Submit threw, or null when it threw nothing, so that the
    // comparison below also fails if the failure is lost.
    auto blocked = std::async(std::launch::async, [&]() -> const RenderFailure* {
        try {
            stream.Submit([&] { log.Add("never"); }, true);
        } catch (const RenderFailure& error) {
            return &error;
        }
        return nullptr;
    });
    EXPECT_EQ(blocked.wait_for(kBlockedWatch), std::future_status::timeout);
    open.release();
    // The same exception object, not a copy.
    EXPECT_EQ(blocked.get(), thrown);

    EXPECT_NO_THROW(stream.Drain());  // reported once only
    // A bounded submission on purpose: with a capacity of 1 it would block here if the failed or
    // the dropped command still held the place.
    stream.Submit([&] { log.Add("after"); }, true);
    stream.Drain();
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"after"});
    EXPECT_EQ(stream.ExecutedCommands(), 2u);  // the failed command was written off, the dropped one never counted
}

TEST(NativeRenderCommandStream, AQueuedFailureDiscardsTheCommandsBehindIt) {
    // Whichever of Drain, Submit, Run and SetMode comes next reports the failure.
    const std::function<void(NativeRenderCommandStream&, Log&)> reporters[] = {
        [](auto& stream, auto&) { stream.Drain(); },
        [](auto& stream, auto& log) { stream.Submit([&log] { log.Add("unreached"); }, false); },
        [](auto& stream, auto& log) { stream.Run([&log] { log.Add("unreached"); }); },
        [](auto& stream, auto&) { stream.SetMode(Mode::Inline); },
    };
    // Each reporter gets a fresh stream, because reporting a failure clears it and the next
    // reporter would find nothing.
    for (std::size_t reporter = 0; reporter < std::size(reporters); ++reporter) {
        SCOPED_TRACE(reporter);
        NativeRenderCommandStream stream(Mode::Worker, 1);
        Log log;
        Gate gate;
        // Unbounded, like the failing command after it, so that the bounded third command finds
        // the single place free and its Submit returns while the gate is still shut.
        gate.Hold(stream, log, "first", false);
        stream.Submit([] { throw RenderFailure("second"); }, false);
        // The worker destroys the commands it discards once the failure is pending: the third command's
        // token tells the test so without reporting the failure.
        std::latch discarded{1};
        // A shared_ptr built with a deleter calls it even for a null pointer, once the last copy
        // is gone. The latch therefore falls when the last copy of the third command is destroyed,
        // whether or not that command ran; the log check tells the two apart.
        std::shared_ptr<void> token(nullptr, [&discarded](void*) { discarded.count_down(); });
        stream.Submit([&log, token = std::move(token)] { log.Add("third"); }, true);
        gate.open.release();
        // Makes sure the failure is already pending before the reporter runs, so that each
        // reporter meets the same state.
        discarded.wait();

        EXPECT_THROW(reporters[reporter](stream, log), RenderFailure);
        // The command that ran, the one that failed and the one discarded from the queue each
        // count: 1 + 1 + 1 = 3. The reporter's own command is neither counted nor logged.
        EXPECT_EQ(stream.ExecutedCommands(), 3u);
        EXPECT_NO_THROW(stream.Drain());
        EXPECT_EQ(log.Entries(), std::vector<std::string>{"first"});
    }
}

TEST(NativeRenderCommandStream, ThreadFlagsTellWhereACommandRuns) {
    // One way of running a command, with the flags that the command itself must see.
    struct Case {
        const char* name;
        Mode mode;
        std::function<void(NativeRenderCommandStream&, std::function<void()>)> run;
        FlagState inside;
    };
    // Only the plain worker submission expects synchronous to be false, since there the submitter
    // does not wait for the command. The other four expect both flags, including Enqueue with its
    // last argument true.
    const Case cases[] = {
        {"inline submit", Mode::Inline, [](auto& stream, auto command) { stream.Submit(command, true); }, {true, true}},
        {"worker submit",
         Mode::Worker,
         [](auto& stream, auto command) { stream.Submit(command, false); },
         {true, false}},
        {"synchronous worker entry",
         Mode::Worker,
         [](auto& stream, auto command) { stream.Enqueue(command, false, true); },
         {true, true}},
        {"run beside a worker",
         Mode::Worker,
         [](auto& stream, auto command) {
             // Gives the worker something to do first, so that Run is tested on a stream whose
             // worker is in use.
             stream.Submit([] {}, false);
             stream.Run(command);
         },
         {true, true}},
        {"run inline", Mode::Inline, [](auto& stream, auto command) { stream.Run(command); }, {true, true}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        NativeRenderCommandStream stream(test.mode, 1);
        FlagState inside;
        std::atomic<bool> ran{false};
        // The flags are stored before the atomic is set, and the test reads the atomic first, so
        // the plain variable is read without a race even when the worker wrote it.
        test.run(stream, [&] {
            inside = FlagsOf(stream);
            ran = true;
        });
        stream.Drain();
        ASSERT_TRUE(ran);
        EXPECT_EQ(inside, test.inside);
        // The test thread must see both flags false again, whichever thread ran the command.
        EXPECT_EQ(FlagsOf(stream), FlagState{});
    }
}

TEST(NativeRenderCommandStream, InlineFailuresPropagateWithFlagsClearedAndNoCount) {
    NativeRenderCommandStream stream(Mode::Inline, 1);
    // Inline, the exception leaves through the very call that ran the command, so nothing stays
    // pending for a later one.
    EXPECT_THROW(stream.Submit([] { throw RenderFailure("inline"); }, false), RenderFailure);
    EXPECT_THROW(stream.Run([] { throw RenderFailure("run"); }), RenderFailure);
    EXPECT_THROW(stream.Run(nullptr), std::bad_function_call);
    EXPECT_THROW(stream.Submit(nullptr, false), std::bad_function_call);
    EXPECT_EQ(FlagsOf(stream), FlagState{});
    // Four attempts failed above and none is counted, unlike a command that fails on the worker.
    EXPECT_EQ(stream.ExecutedCommands(), 0u);

    NativeRenderCommandStream worker(Mode::Worker, 1);
    EXPECT_THROW(worker.Run(nullptr), std::bad_function_call);
    EXPECT_EQ(FlagsOf(worker), FlagState{});
    // An empty queued command fails on the worker like any other.
    worker.Submit(nullptr, false);
    // Submit only queued the empty function; calling it on the worker throws, and the error
    // surfaces at the next reporting call.
    EXPECT_THROW(worker.Drain(), std::bad_function_call);
}

TEST(NativeRenderCommandStream, SwitchingToInlineRunsTheQueueAndJoinsTheWorker) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    Log log;
    Gate gate;
    gate.Hold(stream, log, "first", true);
    stream.Submit([&] { log.Add("second"); }, false);
    std::thread::id worker_thread;
    // The id is a plain variable written by the worker. Reading it after SetMode is sound because
    // the switch finishes the queue and joins that thread first.
    stream.Submit([&] { worker_thread = std::this_thread::get_id(); }, false);
    gate.open.release();
    stream.SetMode(Mode::Inline);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first", "second"}));
    EXPECT_NE(worker_thread, std::this_thread::get_id());

    std::thread::id inline_thread;
    stream.Submit([&] { inline_thread = std::this_thread::get_id(); }, true);
    EXPECT_EQ(inline_thread, std::this_thread::get_id());
    // Three commands ran on the worker and one inline, so the count carries over the mode switch:
    // 3 + 1 = 4.
    EXPECT_EQ(stream.ExecutedCommands(), 4u);

    // Back to the worker mode: a fresh worker starts with the next command.
    stream.SetMode(Mode::Worker);
    // Nothing has been queued since the switch back, so this Drain must return without waiting for
    // a command.
    stream.Drain();
    stream.Submit([&] { log.Add("again"); }, false);
    stream.Drain();
    EXPECT_EQ(log.Entries().back(), "again");
}

TEST(NativeRenderCommandStream, DestructionRunsEveryQueuedCommand) {
    // Declared outside the inner scope because the commands still write to it while the stream is
    // being destroyed.
    Log log;
    {
        NativeRenderCommandStream stream(Mode::Worker, 1);
        Gate gate;
        gate.Hold(stream, log, "first", true);
        stream.Submit([&] { log.Add("second"); }, false);
        stream.Submit([&] { log.Add("third"); }, false);
        gate.open.release();
    }
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(NativeRenderCommandStream, AFailureLeftByAStoppedWorkerIsStillReported) {
    NativeRenderCommandStream stream(Mode::Worker, 1);
    stream.Submit([] { throw RenderFailure("last"); }, false);
    // Stopping must not throw although the queued command failed; the failure stays pending until
    // SetMode reports it. The failed command is counted once.
    stream.StopWorker();
    EXPECT_THROW(stream.SetMode(Mode::Inline), RenderFailure);
    EXPECT_EQ(stream.ExecutedCommands(), 1u);
}

}  // namespace
