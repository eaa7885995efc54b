// The run loop without a title module: limits and the primary thread, the fault for a PC without code,
// the native-block callback as the source of guest exits (blocks counted, PCs handed on to the tiers),
// scheduling after waits and continues, the fallback handler with its pending record, timing and the callback setters.

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/process/support/ScriptedHostServices.h"
#include "runtime/guest/tiers/ManualCompiledFunctions.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace {

using namespace WexorNativeGame;
using runloop_test::HostResult;
using runloop_test::ScriptedHostServices;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using wexor::recomp::a32::PackedOp;

constexpr std::uint32_t kEntry = 0x100000;

std::uint8_t Status(NativeA32RunStatus status) {
    return static_cast<std::uint8_t>(status);
}

std::uint8_t Status(NativeA32ThreadStatus status) {
    return static_cast<std::uint8_t>(status);
}

// Guest code played by the native-block callback: `step` decides the outcome of each PC.
struct FakeCode {
    using Step = std::function<bool(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                    std::uint32_t remaining, std::uint32_t* used)>;
    Step step;
    std::vector<std::uint32_t> pcs;
    std::vector<std::uint32_t> remaining;

    static bool Callback(std::uint32_t pc, GuestState& state, MemoryBus&, ExecutionResult* result,
                         std::uint32_t remaining, std::uint32_t* used, void* context) {
        auto* code = static_cast<FakeCode*>(context);
        code->pcs.push_back(pc);
        code->remaining.push_back(remaining);
        return code->step(pc, state, result, remaining, used);
    }
};

// Every PC is one instruction that makes supervisor call `svc`.
FakeCode SvcEverywhere(std::uint32_t svc) {
    FakeCode code;
    code.step = [svc](std::uint32_t pc, GuestState&, ExecutionResult* result, std::uint32_t, std::uint32_t*) {
        *result = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, svc);
        return true;
    };
    return code;
}

class RunLoop : public ::testing::Test {
protected:
    void SetUp() override {
        if (WexorWholeAotAvailable()) {
            GTEST_SKIP() << "a title module is present beside the test binary";
        }
    }

    // The primary thread at kEntry and a second thread of the given priority at kEntry + 0x40.
    auto MakeTwoThreadProcess(std::uint32_t priority) {
        auto process = runloop_test::MakeFixtureProcess(host, kEntry);
        NativeA32ThreadConfig config;
        config.entry_address = kEntry + 0x40;
        config.stack_top = 0x10002000;
        config.priority = priority;
        EXPECT_TRUE(process->CreateThread(config).has_value());
        return process;
    }

    ScriptedHostServices host;
};

TEST_F(RunLoop, PrimaryThreadAndLimits) {
    {
        NativeA32Process process(WexorNativeA32Registry(), host);
        const NativeA32ProcessRunResult result = process.Run(10, 10);
        EXPECT_EQ(result.status, Status(NativeA32RunStatus::Fault));
        EXPECT_EQ(result.error, "native A32 primary thread does not exist");
        EXPECT_EQ(process.PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Faulted));
        EXPECT_EQ(process.Run(10, 10).error, "native A32 primary thread is faulted");
    }
    struct Case {
        std::uint32_t budget, limit;
    };
    for (const Case test : {Case{0, 1}, Case{1, 0}, Case{0, 0}}) {
        auto process = runloop_test::MakeFixtureProcess(host, kEntry);
        const GuestState before = process->PrimaryThreadState();
        const NativeA32ProcessRunResult result = process->Run(test.budget, test.limit);
        EXPECT_EQ(result.status, Status(NativeA32RunStatus::Fault));
        EXPECT_EQ(result.error, "native A32 run limits must be nonzero");
        EXPECT_EQ(result.exit, ExecutionResult{});
        EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Faulted));
        const NativeA32ProcessRunResult again = process->Run(10, 10);
        EXPECT_EQ(again.status, Status(NativeA32RunStatus::Fault));
        EXPECT_EQ(again.error, "native A32 primary thread is faulted");
        EXPECT_EQ(process->PrimaryThreadState().r[15], before.r[15]);
    }
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(RunLoop, PcWithoutCodeFaults) {
    auto process = runloop_test::MakeFixtureProcess(host, kEntry + 0x20);
    const NativeA32ProcessRunResult result = process->Run(100, 10);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::Fault));
    EXPECT_EQ(result.error, "native A32 dispatch exited unexpectedly: kind=6 pc=0x00100020 detail=1463897940");
    EXPECT_EQ(result.exit, ExecutionResult::Make(ExecutionResultKind::MissingBlock, kEntry + 0x20, kWholeAotFallbackTag,
                                                 FallbackReason::NoBlock));
    EXPECT_EQ(result.host_transitions, 0u);
    EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Faulted));
}

TEST_F(RunLoop, NativeBlockCallbackBlocksAndPcs) {
    struct Case {
        const char* name;
        std::uint32_t used;
        std::uint32_t budget;
        std::vector<std::uint32_t> remaining;
    };
    const Case cases[] = {
        {"0 blocks count as one", 0, 3, {3, 2, 1}},
        {"one block each", 1, 3, {3, 2, 1}},
        {"more than remain count what remained", 5, 3, {3}},
        {"two blocks each", 2, 5, {5, 3, 1}},
    };
    for (const Case& test : cases) {
        auto process = runloop_test::MakeFixtureProcess(host, kEntry);
        FakeCode code;
        const std::uint32_t used = test.used;
        code.step = [used](std::uint32_t pc, GuestState&, ExecutionResult* result, std::uint32_t, std::uint32_t* out) {
            *result = ExecutionResult::Make(ExecutionResultKind::Branch, pc + 4);
            *out = used;
            return true;
        };
        process->SetNativeBlockCallback(&FakeCode::Callback, &code);
        const NativeA32ProcessRunResult result = process->Run(test.budget, 10);
        EXPECT_EQ(result.status, Status(NativeA32RunStatus::Yielded)) << test.name;
        const std::uint32_t end = kEntry + 4 * static_cast<std::uint32_t>(test.remaining.size());
        EXPECT_EQ(result.exit, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, end, test.budget))
            << test.name;
        EXPECT_EQ(code.remaining, test.remaining) << test.name;
        EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Ready)) << test.name;
        EXPECT_EQ(process->PrimaryThreadState().r[15], end) << test.name;
    }

    // Not handled after moving r15: the tiers run the new PC (here the 48-byte copy, which returns to r14
    // at once), and the callback sees where it returned.
    auto process = runloop_test::MakeFixtureProcess(host, kEntry);
    process->PrimaryThreadState().r[0] = 0x102000;
    process->PrimaryThreadState().r[1] = 0x102000;
    process->PrimaryThreadState().r[14] = kEntry + 0x100;
    FakeCode code;
    code.step = [](std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t, std::uint32_t*) {
        if (pc == kEntry) {
            state.r[15] = kManualCopy48;
            return false;
        }
        *result = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, 3);
        return true;
    };
    process->SetNativeBlockCallback(&FakeCode::Callback, &code);
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
    ResetWexorCompiledFunctionStats();
    const NativeA32ProcessRunResult result = process->Run(10, 10);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::AllExited));
    EXPECT_EQ(code.pcs, (std::vector<std::uint32_t>{kEntry, kEntry + 0x100}));
    EXPECT_EQ(GetWexorCompiledFunctionStats().calls, 1u);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].pc, kEntry + 0x100);
}

TEST_F(RunLoop, WaitsAndExitsHandOverToOtherThreads) {
    // Thread 1 (more urgent) waits in a supervisor call; thread 0 then exits: a thread still waits.
    {
        auto process = MakeTwoThreadProcess(0x20);
        FakeCode code = SvcEverywhere(1);
        process->SetNativeBlockCallback(&FakeCode::Callback, &code);
        host.calls.clear();
        host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Wait()));
        host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
        const NativeA32ProcessRunResult result = process->Run(10, 10);
        EXPECT_EQ(result.status, Status(NativeA32RunStatus::AllWaiting));
        EXPECT_EQ(result.host_transitions, 2u);
        ASSERT_EQ(host.calls.size(), 2u);
        EXPECT_EQ(host.calls[0].thread_id, 1u);
        EXPECT_EQ(host.calls[1].thread_id, 0u);
        EXPECT_EQ(process->ThreadStatus(1), Status(NativeA32ThreadStatus::Waiting));
        EXPECT_EQ(process->ThreadState(1)->r[15], kEntry + 0x44);
        EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Terminated));
    }
    // Guest code that waits by itself (a Wait exit) hands over to the next ready thread; once that one
    // exits, nothing is ready.
    {
        auto process = MakeTwoThreadProcess(0x40);
        FakeCode code;
        code.step = [](std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t, std::uint32_t*) {
            if (pc == kEntry) {  // a wait-for-interrupt: the thread goes on after it once resumed
                state.r[15] = pc + 4;
                *result = ExecutionResult::Make(ExecutionResultKind::Wait, pc + 4, 0xE320F003);
            } else {
                *result = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, 9);
            }
            return true;
        };
        process->SetNativeBlockCallback(&FakeCode::Callback, &code);
        host.calls.clear();
        host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
        const NativeA32ProcessRunResult result = process->Run(10, 10);
        EXPECT_EQ(result.status, Status(NativeA32RunStatus::AllWaiting));
        EXPECT_EQ(result.host_transitions, 2u);
        EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Waiting));
        EXPECT_EQ(process->ThreadStatus(1), Status(NativeA32ThreadStatus::Terminated));

        // Nothing ready: the next run says so at once.
        const NativeA32ProcessRunResult idle = process->Run(10, 10);
        EXPECT_EQ(idle.status, Status(NativeA32RunStatus::AllWaiting));
        EXPECT_EQ(idle.exit, ExecutionResult{});
        // Resumed, thread 0 exits too: every thread has ended.
        ASSERT_TRUE(process->ResumePrimaryThread(std::nullopt));
        host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
        EXPECT_EQ(process->Run(10, 10).status, Status(NativeA32RunStatus::AllExited));
        EXPECT_EQ(process->Run(10, 10).status, Status(NativeA32RunStatus::AllExited));
    }
}

TEST_F(RunLoop, AMoreUrgentThreadReadiedDuringAContinueRunsNext) {
    // Thread 1 (more urgent) waits; thread 0's next call readies it and continues. The run picks thread 1
    // before thread 0 goes on.
    auto process = MakeTwoThreadProcess(0x20);
    FakeCode code = SvcEverywhere(1);
    process->SetNativeBlockCallback(&FakeCode::Callback, &code);
    host.calls.clear();
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Wait()));
    host.script.push_back([](std::uint32_t, GuestState&, NativeA32Memory&, NativeA32HostContext& context) {
        EXPECT_TRUE(context.process->ResumeThread(1, std::nullopt));
        return NativeA32HostResult::Continue();
    });
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
    const NativeA32ProcessRunResult result = process->Run(10, 10);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::AllExited));
    EXPECT_EQ(result.host_transitions, 4u);
    ASSERT_EQ(host.calls.size(), 4u);
    const std::uint32_t threads[] = {1, 0, 1, 0};
    const std::uint32_t pcs[] = {kEntry + 0x40, kEntry, kEntry + 0x44, kEntry + 4};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(host.calls[i].thread_id, threads[i]) << "call " << i;
        EXPECT_EQ(host.calls[i].pc, pcs[i]) << "call " << i;
    }
}

TEST_F(RunLoop, FallbackHandlerAndPendingRecord) {
    const PackedOp op{0xE7F000F0, 0};
    GuestState state{};
    NativeA32Memory memory;
    EXPECT_EQ(
        NativeA32Process::DispatchFallback(FallbackReason::VfpInstruction, 0x2000, op, state, memory, nullptr),
        ExecutionResult::Make(ExecutionResultKind::Unimplemented, 0x2000, 0xE7F000F0, FallbackReason::VfpInstruction));

    struct Case {
        const char* name;
        FallbackReason reason;
        std::optional<NativeA32HostResult> answer;
        ExecutionResult expected;
        bool pending;
        std::string pending_error;
    };
    const ExecutionResult pending_exit =
        ExecutionResult::Make(ExecutionResultKind::Wait, 0x2000, 0x41333248, FallbackReason::CoreInstruction);
    const Case cases[] = {
        {"continue at the next instruction", FallbackReason::CoreInstruction, NativeA32HostResult::Continue(),
         ExecutionResult::Make(ExecutionResultKind::Continue, 0x2004), false, ""},
        {"continue at a resume PC with detail", FallbackReason::CoreInstruction,
         NativeA32HostResult::Continue(0x3000, 77), ExecutionResult::Make(ExecutionResultKind::Continue, 0x3000, 77),
         false, ""},
        {"missing block with a resume PC", FallbackReason::NoBlock, NativeA32HostResult::Continue(0x3000),
         ExecutionResult::Make(ExecutionResultKind::Continue, 0x3000), false, ""},
        {"missing block without a resume PC", FallbackReason::NoBlock, NativeA32HostResult::Continue(),
         ExecutionResult::Make(ExecutionResultKind::Wait, 0x2000, 0x41333248, FallbackReason::NoBlock), true,
         "missing-block fallback supplied no resume PC"},
        {"the default answer", FallbackReason::CoreInstruction, std::nullopt, pending_exit, true,
         "unhandled native A32 fallback"},
    };
    for (const Case& test : cases) {
        auto process = runloop_test::MakeFixtureProcess(host, kEntry);
        host.fallback_answer = test.answer;
        const ExecutionResult result =
            NativeA32Process::DispatchFallback(test.reason, 0x2000, op, state, process->Memory(), process.get());
        EXPECT_EQ(result, test.expected) << test.name;
        EXPECT_EQ(process->PendingFallback().active, test.pending) << test.name;
        if (test.pending) {
            EXPECT_EQ(process->PendingFallback().exit, test.expected) << test.name;
            EXPECT_EQ(process->PendingFallback().result.action, static_cast<std::uint8_t>(NativeA32HostAction::Fault));
            EXPECT_EQ(process->PendingFallback().result.error, test.pending_error) << test.name;
        }
    }

    // During a run the pending record is applied when the dispatch ends: here a wait at a resume PC.
    auto process = runloop_test::MakeFixtureProcess(host, kEntry);
    host.fallback_answer = NativeA32HostResult::Wait(0x100080);
    FakeCode code;
    NativeA32Process* raw = process.get();
    code.step = [raw](std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t, std::uint32_t*) {
        *result = NativeA32Process::DispatchFallback(FallbackReason::CoreInstruction, pc, PackedOp{0xE1200070, 0},
                                                     state, raw->Memory(), raw);
        return true;
    };
    process->SetNativeBlockCallback(&FakeCode::Callback, &code);
    process->SetTimingEnabled(true);
    const NativeA32ProcessRunResult result = process->Run(10, 10);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::AllWaiting));
    EXPECT_EQ(result.exit,
              ExecutionResult::Make(ExecutionResultKind::Wait, kEntry, 0x41333248, FallbackReason::CoreInstruction));
    EXPECT_EQ(result.host_transitions, 1u);
    EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Waiting));
    EXPECT_EQ(process->PrimaryThreadState().r[15], 0x100080u);
    EXPECT_EQ(process->TimingStats().fallbacks, 1u);

    // A fault answer ends the run with its message.
    ASSERT_TRUE(process->ResumePrimaryThread(kEntry));
    host.fallback_answer = NativeA32HostResult::Fault("");
    const NativeA32ProcessRunResult faulted = process->Run(10, 10);
    EXPECT_EQ(faulted.status, Status(NativeA32RunStatus::Fault));
    EXPECT_EQ(faulted.error, "native A32 host service failed");
    EXPECT_EQ(process->PrimaryThreadState().r[15], kEntry);
}

TEST_F(RunLoop, TimingCountsRunsDispatchesAndSupervisorCalls) {
    auto process = runloop_test::MakeFixtureProcess(host, kEntry);
    FakeCode code;
    code.step = [](std::uint32_t pc, GuestState&, ExecutionResult* result, std::uint32_t, std::uint32_t*) {
        *result = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, pc == kEntry ? 7u : 300u);
        return true;
    };
    process->SetNativeBlockCallback(&FakeCode::Callback, &code);
    host.default_handler = ScriptedHostServices::Answer(NativeA32HostResult::Continue());
    NativeA32ProcessRunResult result = process->Run(10, 2);
    EXPECT_EQ(process->TimingStats().runs, 0u) << "timing off";
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::Yielded));

    process->PrimaryThreadState().r[15] = kEntry;
    process->SetTimingEnabled(true);
    result = process->Run(10, 2);
    const NativeA32ProcessTimingStats stats = process->TimingStats();
    EXPECT_EQ(stats.runs, 1u);
    EXPECT_EQ(stats.dispatches, 2u);
    EXPECT_EQ(stats.svc_calls, 2u);
    EXPECT_EQ(stats.svc_calls_by_number[7], 1u);
    std::uint64_t numbered = 0;
    for (std::uint64_t count : stats.svc_calls_by_number) {
        numbered += count;
    }
    EXPECT_EQ(numbered, 1u) << "SVC 300 counts only in the totals";
    GuestState state = process->PrimaryThreadState();
    EXPECT_TRUE(process->InvokeSvcWithState(7, state, nullptr));
    EXPECT_EQ(process->TimingStats().svc_calls_by_number[7], 2u);
    process->SetTimingEnabled(true);
    EXPECT_EQ(process->TimingStats().svc_calls, 0u) << "setting the flag zeroes the counters";
}

TEST_F(RunLoop, CallbackSetters) {
    auto process = runloop_test::MakeFixtureProcess(host, kEntry);
    int context = 0;
    process->SetBlockEntryCallback(nullptr, &context, {8, 4});
    EXPECT_TRUE(process->BlockEntryPcs().empty());
    EXPECT_EQ(process->BlockEntryContext(), nullptr);
    const auto entry = [](std::uint32_t, GuestState&, MemoryBus&, void*) {};
    process->SetBlockEntryCallback(entry, &context, {8, 4, 8, 0});
    EXPECT_EQ(process->BlockEntryPcs(), (std::vector<std::uint32_t>{0, 4, 8}));
    EXPECT_EQ(process->BlockEntryContext(), &context);

    const auto native = [](std::uint32_t, GuestState&, MemoryBus&, ExecutionResult*, void*) { return false; };
    process->SetNativeFunctionCallback(native, &context, {12, 12, 4});
    EXPECT_EQ(process->NativeFunctionPcs(), (std::vector<std::uint32_t>{4, 12}));
    process->SetNativeFunctionCallback(nullptr, &context, {12});
    EXPECT_TRUE(process->NativeFunctionPcs().empty());
    EXPECT_EQ(process->NativeFunctionContext(), nullptr);

    process->SetNativeBlockCallback(nullptr, &context);
    EXPECT_EQ(process->NativeBlockContext(), nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Invocation failures that need no guest code

TEST_F(RunLoop, InvocationRefusesBadRequests) {
    auto process = runloop_test::MakeFixtureProcess(host, kEntry);
    const GuestState before = process->PrimaryThreadState();
    std::string error;
    const std::uint32_t five[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(process->InvokeFunction(kEntry, five, 0x60000000, &error, 1000000, 1024));
    EXPECT_EQ(error, "native A32 function accepts at most four arguments");
    EXPECT_FALSE(process->InvokeFunction(0x102000, {}, 0x60000000, &error, 1000000, 1024));
    EXPECT_EQ(error, "native A32 function entry is not executable");
    EXPECT_FALSE(process->InvokeFunction(0x900000, {}, 0x60000000, &error, 1000000, 1024));
    EXPECT_EQ(error, "native A32 function entry is not executable");
    EXPECT_FALSE(process->InvokeFunction(kEntry, {}, 0x60000000, &error, 0, 1024));
    EXPECT_EQ(error, "native A32 function limits must be nonzero");
    EXPECT_FALSE(process->InvokeFunction(kEntry, {}, 0x60000000, &error, 10, 0));
    EXPECT_EQ(error, "native A32 function limits must be nonzero");
    EXPECT_FALSE(process->InvokeFunction(kEntry, five, 0x60000000, nullptr, 10, 10));
    EXPECT_EQ(std::memcmp(&process->PrimaryThreadState(), &before, sizeof(GuestState)), 0);
    EXPECT_TRUE(host.calls.empty());

    // Without code, the dispatch's exit is the failure.
    EXPECT_FALSE(process->InvokeFunction(kEntry + 0x20, {}, 0x60000000, &error, 10, 10));
    EXPECT_EQ(error, "entry=1048608 exit_kind=6 exit_pc=1048608 detail=1463897940");
    EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Ready)) << "threads are not touched";

    // Supervisor calls outside any function.
    GuestState state{};
    state.r[15] = 0x1234;
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Continue(0x5678)));
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Continue()));
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Fault("no such call")));
    EXPECT_TRUE(process->InvokeSvcWithState(0x21, state, &error));
    EXPECT_EQ(state.r[15], 0x5678u);
    EXPECT_TRUE(process->InvokeSvcWithState(0x21, state, &error));
    EXPECT_EQ(state.r[15], 0x5678u);
    EXPECT_FALSE(process->InvokeSvcWithState(0x21, state, &error));
    EXPECT_EQ(error, "svc=33 host_action=2");
    EXPECT_FALSE(process->InvokeSvcWithState(0x22, state, &error));
    EXPECT_EQ(error, "svc=34 host_action=3 host_error=no such call");
}

}  // namespace
