// The run loop and guest function invocation over the fixture program, through the version-1 and the
// version-2 fixture modules (each in its own CTest entry, see tests/guest/runloop.cmake).

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/module/support/FixtureProgramFiles.h"
#include "tests/guest/process/support/FixtureModule.h"
#include "tests/guest/process/support/ScriptedHostServices.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace {

using namespace WexorNativeGame;
using runloop_test::HostResult;
using runloop_test::ScriptedHostServices;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

// Drives a NativeA32Process over the fixture program in two ways: as a thread scheduled by Run,
// and as single function calls through the Invoke methods. In both, guest code runs in dispatches
// until a supervisor call, a used-up budget or a fault stops it, and for a supervisor call the
// host's answer decides whether it goes on. The tests load the answers into ScriptedHostServices
// before the guest starts, then compare status, exit record, registers, recorded calls and exact
// error text. Code addresses are looked up by symbol, so the tests depend on the layout of the
// assembled program.
constexpr char kPrefix[] = "runloop.fixture";
// Handed to invoked functions as the place to return to; arriving there ends the invocation as a
// success.
constexpr std::uint32_t kReturnAddress = 0x60000000;
// Blocks that one dispatch may run before it stops with BudgetExhausted.
constexpr std::uint32_t kBudget = 1000000;
// Host transitions allowed per Run or invocation. Supervisor calls count, and so do used-up
// dispatch budgets during an invocation.
constexpr std::uint32_t kLimit = 1024;

// Run results carry their status as a plain byte, so the enumerator is converted here to let
// EXPECT_EQ compare equal types.
std::uint8_t Status(NativeA32RunStatus status) {
    return static_cast<std::uint8_t>(status);
}

std::uint8_t Status(NativeA32ThreadStatus status) {
    return static_cast<std::uint8_t>(status);
}

std::uint32_t Symbol(const char* name) {
    return fixture_files::Symbol(name);
}

// The write call of _start and the exit call after it.
std::uint32_t WriteCall() {
    // The call is found by counting back four 4-byte ARM instructions from multiply_add, which
    // directly follows _start. Adding or removing an instruction in between moves the call and
    // breaks this offset.
    return Symbol("multiply_add") - 16;
}

std::uint32_t ExitCall() {
    // Three instructions after the write call, which makes it the last word before multiply_add:
    // -16 + 12 = -4.
    return WriteCall() + 12;
}

// Copies the 24 result bytes out of guest memory. The string gets its full size first because
// ReadBytes fills its buffer in place. A failed read is reported here, and the caller still gets a
// string of 24 bytes.
std::string Results(const NativeA32Process& process) {
    std::string bytes(24, '\0');
    EXPECT_TRUE(process.Memory().ReadBytes(Symbol("results"), {reinterpret_cast<std::uint8_t*>(bytes.data()), 24}));
    return bytes;
}

// Runs _start once per kind of host answer, with a new host and process each time. Without a PC in
// the answer, Continue, Wait and Exit leave r15 on the instruction after the call; a fault leaves
// it on the call itself.
TEST(FixtureRunLoop, HostActions) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    const std::uint32_t write_call = WriteCall();
    const std::uint32_t exit_call = ExitCall();
    // One row holds the answers in the order of the supervisor calls, then the expected end.
    // svc_pcs needs at least one entry, because its last one is also the PC expected in the exit
    // record.
    struct Case {
        const char* name;
        std::vector<NativeA32HostResult> answers;
        std::uint8_t status;
        std::uint8_t thread_status;
        std::vector<std::uint32_t> svc_pcs;
        std::uint32_t r15;
        // Compared exactly. A fault answer with an empty message is reported with a default text.
        std::string error;
    };
    // The resume-PC row sends the thread back to _start, so the write call is met twice and the
    // exit call is not reached. Its Exit(0x100000) shows that an exit can set r15 too.
    const Case cases[] = {
        {"continue, then exit",
         {NativeA32HostResult::Continue(), NativeA32HostResult::Exit()},
         Status(NativeA32RunStatus::AllExited),
         Status(NativeA32ThreadStatus::Terminated),
         {write_call, exit_call},
         exit_call + 4,
         ""},
        {"continue at a resume PC (the program starts over)",
         {NativeA32HostResult::Continue(Symbol("_start")), NativeA32HostResult::Exit(0x100000)},
         Status(NativeA32RunStatus::AllExited),
         Status(NativeA32ThreadStatus::Terminated),
         {write_call, write_call},
         0x100000,
         ""},
        {"wait",
         {NativeA32HostResult::Wait()},
         Status(NativeA32RunStatus::AllWaiting),
         Status(NativeA32ThreadStatus::Waiting),
         {write_call},
         write_call + 4,
         ""},
        {"exit",
         {NativeA32HostResult::Exit()},
         Status(NativeA32RunStatus::AllExited),
         Status(NativeA32ThreadStatus::Terminated),
         {write_call},
         write_call + 4,
         ""},
        {"fault with a message",
         {NativeA32HostResult::Fault("device lost")},
         Status(NativeA32RunStatus::Fault),
         Status(NativeA32ThreadStatus::Faulted),
         {write_call},
         write_call,
         "device lost"},
        {"fault without a message",
         {NativeA32HostResult::Fault("")},
         Status(NativeA32RunStatus::Fault),
         Status(NativeA32ThreadStatus::Faulted),
         {write_call},
         write_call,
         "native A32 host service failed"},
        {"an action outside the enumeration",
         {HostResult(9)},
         Status(NativeA32RunStatus::Fault),
         Status(NativeA32ThreadStatus::Faulted),
         {write_call},
         write_call,
         "invalid native A32 host action"},
    };
    // Taken once for all rows. It holds even for those stopped at the first call, because the
    // program stores its results before the write call, and starting over computes the same bytes
    // again.
    const std::string expected_results = fixture_files::RunProgramUnderQemu();
    for (const Case& test : cases) {
        ScriptedHostServices host;
        for (const NativeA32HostResult& answer : test.answers) {
            host.script.push_back(ScriptedHostServices::Answer(answer));
        }
        auto process = runloop_test::MakeFixtureProcess(host, Symbol("_start"));
        const NativeA32ProcessRunResult result = process->Run(kBudget, kLimit);
        EXPECT_EQ(result.status, test.status) << test.name;
        EXPECT_EQ(result.error, test.error) << test.name;
        EXPECT_EQ(result.host_transitions, test.svc_pcs.size()) << test.name;
        // This holds for fault answers as well: the exit record tells why the guest code stopped,
        // while the host's refusal shows in status and error.
        EXPECT_EQ(result.exit, ExecutionResult::Make(ExecutionResultKind::SupervisorCall, test.svc_pcs.back(), 0))
            << test.name;
        EXPECT_EQ(process->PrimaryThreadStatus(), test.thread_status) << test.name;
        EXPECT_EQ(process->PrimaryThreadState().r[15], test.r15) << test.name;
        // Comparing the whole list catches a wrong order or place of the calls, not just a wrong
        // number of them.
        std::vector<std::uint32_t> pcs;
        for (const runloop_test::SvcCall& call : host.calls) {
            pcs.push_back(call.pc);
            EXPECT_EQ(call.thread_id, 0u);
        }
        EXPECT_EQ(pcs, test.svc_pcs) << test.name;
        EXPECT_EQ(Results(*process), expected_results) << test.name;
    }
}

// Sets each of the two limits to one in turn. A run stopped by a limit must keep its place: the
// thread stays Ready, and the next Run goes on from the saved registers.
TEST(FixtureRunLoop, LimitsOfOne) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    ScriptedHostServices host;
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Continue()));
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Exit()));
    auto process = runloop_test::MakeFixtureProcess(host, Symbol("_start"));

    // One host transition: the run yields right after the first supervisor call.
    NativeA32ProcessRunResult result = process->Run(kBudget, 1);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::Yielded));
    // The record is BudgetExhausted rather than SupervisorCall. Its PC is where the thread will go
    // on, and its detail is the one transition allowed, not the budget of 1000000 blocks.
    EXPECT_EQ(result.exit, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, WriteCall() + 4, 1));
    EXPECT_EQ(result.host_transitions, 1u);
    EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Ready));
    // The second call is answered with Exit. Ending the thread takes precedence over the limit of
    // one, which this run reaches at the same moment.
    result = process->Run(kBudget, 1);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::AllExited));
    EXPECT_EQ(host.calls.size(), 2u);

    // One block per dispatch: every run yields after one block.
    ScriptedHostServices quiet;
    auto stepped = runloop_test::MakeFixtureProcess(quiet, Symbol("_start"));
    const std::uint32_t loop = Symbol("sum_loop");
    // The first block is the part of _start before sum_loop, so the run stops at the start of the
    // loop with no pass done.
    result = stepped->Run(1, kLimit);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::Yielded));
    EXPECT_EQ(result.exit, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, loop, 1));
    EXPECT_EQ(stepped->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Ready));
    // Each pass is one block that branches back to its own start. After three more blocks the PC
    // is therefore still sum_loop, and the detail is this run's budget of 3.
    result = stepped->Run(3, kLimit);
    EXPECT_EQ(result.exit, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, loop, 3));
    EXPECT_EQ(stepped->PrimaryThreadState().r[0], 6u) << "1 + 2 + 3 after three passes";
    EXPECT_TRUE(quiet.calls.empty());
}

// Keeps the entered PCs in order of entry.
struct EntryLog {
    std::vector<std::uint32_t> pcs;
};

// The context is the untyped pointer given to SetBlockEntryCallback, so it must point to an
// EntryLog that is alive whenever the process runs.
void LogEntry(std::uint32_t pc, GuestState&, MemoryBus&, void* context) {
    static_cast<EntryLog*>(context)->pcs.push_back(pc);
}

// Checks that the callback fires for the listed block starts, then two faults that end a run
// without the host being asked.
TEST(FixtureRunLoop, BlockEntryCallbackAndFaults) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    ScriptedHostServices host;
    auto process = runloop_test::MakeFixtureProcess(host, Symbol("_start"));
    EntryLog log;
    // The list is a filter. Its order does not affect the order of the log, and 0x100, which the
    // program does not enter, leaves no entry.
    process->SetBlockEntryCallback(&LogEntry, &log, {Symbol("multiply_add"), Symbol("sum_loop"), 0x100});
    host.script.push_back(ScriptedHostServices::Answer(NativeA32HostResult::Wait()));
    ASSERT_EQ(process->Run(kBudget, kLimit).status, Status(NativeA32RunStatus::AllWaiting));
    // The loop makes ten passes and is reported for each one, although it branches to itself;
    // multiply_add follows once. The Wait answer then stops the program at the write call.
    std::vector<std::uint32_t> expected(10, Symbol("sum_loop"));
    expected.push_back(Symbol("multiply_add"));
    EXPECT_EQ(log.pcs, expected);

    // A store to unmapped memory ends the run with the dispatch's fault.
    auto faulting = runloop_test::MakeFixtureProcess(host, Symbol("store_to_r0"));
    // store_to_r0 writes through r0, so this picks the faulting address. The error shows it as a
    // decimal detail: 0x00500000 is 5242880.
    faulting->PrimaryThreadState().r[0] = 0x00500000;
    const NativeA32ProcessRunResult result = faulting->Run(kBudget, kLimit);
    EXPECT_EQ(result.status, Status(NativeA32RunStatus::Fault));
    char expected_error[128];
    std::snprintf(expected_error, sizeof(expected_error),
                  "native A32 dispatch exited unexpectedly: kind=4 pc=0x%08X detail=5242880",
                  Symbol("store_to_r0") + 4);
    EXPECT_EQ(result.error, expected_error);
    EXPECT_EQ(faulting->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Faulted));

    // A call into code no tier has: the missing block at the callee.
    auto missing = runloop_test::MakeFixtureProcess(host, Symbol("call_external"));
    // The PC is the address that was called, not that of the calling instruction, and kind 6 sets
    // this apart from the memory fault's kind 4.
    EXPECT_EQ(missing->Run(kBudget, kLimit).error,
              "native A32 dispatch exited unexpectedly: kind=6 pc=0x00180000 detail=1463897940");
}

// ---------------------------------------------------------------------------------------------------
// Invocation

TEST(FixtureInvocation, ReturnsValuesWithoutTouchingThreads) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    ScriptedHostServices host;
    auto process = runloop_test::MakeFixtureProcess(host, Symbol("_start"));
    process->PrimaryThreadState().r[2] = 0x2222;
    // Taken after the marker is put into r2, so the memcmp below catches an invocation that writes
    // its registers back to the thread.
    const GuestState before = process->PrimaryThreadState();
    struct Case {
        std::vector<std::uint32_t> arguments;
        std::uint32_t result;
    };
    // multiply_add gives r0 * r1 + 3 in 32 bits: 7 * 6 + 3 = 45, and 0xFFFFFFFF * 2 + 3 wraps
    // round to 1. Further arguments land in registers that do not affect the result.
    const Case cases[] = {{{7, 6}, 45}, {{7, 6, 1, 2}, 45}, {{0, 9}, 3}, {{0xFFFFFFFF, 2}, 1}};
    for (const Case& test : cases) {
        std::uint32_t result = 0;
        std::string error;
        ASSERT_TRUE(process->InvokeFunctionWithResult(Symbol("multiply_add"), test.arguments, kReturnAddress, &result,
                                                      &error, kBudget, kLimit))
            << error;
        EXPECT_EQ(result, test.result);
    }
    EXPECT_EQ(std::memcmp(&process->PrimaryThreadState(), &before, sizeof(GuestState)), 0);
    EXPECT_EQ(process->PrimaryThreadStatus(), Status(NativeA32ThreadStatus::Ready));
    EXPECT_TRUE(host.calls.empty());

    // Fewer arguments leave the copied registers: r1 = 0 from thread 0.
    std::uint32_t result = 0;
    const std::uint32_t one[] = {5};
    ASSERT_TRUE(process->InvokeFunctionWithResult(Symbol("multiply_add"), one, kReturnAddress, &result, nullptr,
                                                  kBudget, kLimit));
    // 5 * 0 + 3 = 3. The call also shows that the error pointer may be null.
    EXPECT_EQ(result, 3u);

    // The entry may equal the return address: at least one block runs there.
    GuestState state{};
    // InvokeFunctionWithState takes the registers from the caller and leaves the final ones in the
    // same object. If the return address were tested before the first dispatch, r0 would still be
    // 7.
    state.r[0] = 7;
    state.r[1] = 6;
    ASSERT_TRUE(process->InvokeFunctionWithState(Symbol("multiply_add"), state, Symbol("multiply_add"), nullptr,
                                                 kBudget, kLimit));
    EXPECT_EQ(state.r[0], 45u);
}

// Calls a function that starts with supervisor call 4 and checks how each host answer ends the
// invocation. A Wait has to be completed by the host on the spot, or the invocation fails.
TEST(FixtureInvocation, ServesSupervisorCalls) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    const std::uint32_t entry = Symbol("svc_then_return");
    // The entry address is printed in decimal. The raw action value follows, so an unknown action
    // 7 appears as it is.
    const std::string prefix = "entry=" + std::to_string(entry) + " svc=4 host_action=";
    struct Case {
        const char* name;
        NativeA32HostResult answer;
        std::uint32_t limit;
        // Whether the host manages to complete a wait when asked; wait_error is the text it gives
        // if not.
        bool complete_waits;
        std::string wait_error;
        bool ok;
        std::string error;
        // Times the host is asked to complete a wait: once for a Wait answer, not at all for the
        // others.
        int wait_calls;
    };
    NativeA32HostResult wait_with_error = NativeA32HostResult::Wait();
    wait_with_error.error = "own words";
    // With limit 1 the single supervisor call uses up the allowance before the function has
    // returned, so it fails although the host said Continue; limit 2 leaves room to return. The
    // host_error part appears when there is a text to show.
    const Case cases[] = {
        {"continue, limit 2", NativeA32HostResult::Continue(), 2, false, "", true, "", 0},
        {"continue, limit 1", NativeA32HostResult::Continue(), 1, false, "", false,
         "native A32 function exceeded host-transition limit", 0},
        {"exit", NativeA32HostResult::Exit(), 2, false, "", false, prefix + "2", 0},
        {"fault", NativeA32HostResult::Fault("bad handle"), 2, false, "", false, prefix + "3 host_error=bad handle", 0},
        {"invalid action", HostResult(7), 2, false, "", false, prefix + "7", 0},
        {"wait completed on the spot", NativeA32HostResult::Wait(), 2, true, "", true, "", 1},
        {"wait that cannot complete", NativeA32HostResult::Wait(), 2, false, "timed out", false,
         prefix + "1 host_error=timed out", 1},
        {"wait that cannot complete, silently", NativeA32HostResult::Wait(), 2, false, "", false, prefix + "1", 1},
        {"the host's own error wins", wait_with_error, 2, false, "timed out", false, prefix + "1 host_error=own words",
         1},
    };
    for (const Case& test : cases) {
        ScriptedHostServices host;
        host.default_handler = ScriptedHostServices::Answer(test.answer);
        host.complete_waits = test.complete_waits;
        host.wait_error = test.wait_error;
        auto process = runloop_test::MakeFixtureProcess(host, Symbol("_start"));
        std::uint32_t result = 0;
        std::string error;
        const std::uint32_t arguments[] = {41};
        const bool ok =
            process->InvokeFunctionWithResult(entry, arguments, kReturnAddress, &result, &error, kBudget, test.limit);
        EXPECT_EQ(ok, test.ok) << test.name;
        EXPECT_EQ(error, test.error) << test.name;
        if (ok) {
            // 41 goes in as r0 and comes back one higher once the code after the call has run.
            EXPECT_EQ(result, 42u) << test.name;
        }
        // Failing rows expect one call too: a refused call must not be tried again.
        ASSERT_EQ(host.calls.size(), 1u) << test.name;
        EXPECT_EQ(host.calls[0].pc, entry) << test.name;
        EXPECT_EQ(host.calls[0].svc, 4u) << test.name;
        EXPECT_EQ(host.wait_calls, test.wait_calls) << test.name;
    }

    // A null result pointer still runs the function.
    ScriptedHostServices host;
    host.default_handler = ScriptedHostServices::Answer(NativeA32HostResult::Continue());
    auto process = runloop_test::MakeFixtureProcess(host, Symbol("_start"));
    const std::uint32_t arguments[] = {1};
    EXPECT_TRUE(process->InvokeFunctionWithResult(entry, arguments, kReturnAddress, nullptr, nullptr, kBudget, kLimit));
    EXPECT_EQ(host.calls.size(), 1u);
}

// One process serves all rows, so this also shows that a failed invocation does not disturb the
// next one.
TEST(FixtureInvocation, BudgetsAndFaults) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    ScriptedHostServices host;
    auto process = runloop_test::MakeFixtureProcess(host, Symbol("_start"));
    const std::uint32_t count_down = Symbol("count_down");
    // count_down(5) runs six blocks. Each used-up dispatch budget counts as a host transition; a budget
    // that runs out exactly at the return still returns.
    struct Case {
        std::uint32_t budget;
        std::uint32_t limit;
        bool ok;
    };
    // A row succeeds if fewer dispatches run out than the limit allows. Budget 2 splits the six
    // blocks into 2 + 2 + 2: two dispatches run out and the third ends on the return, so limit 3
    // passes and limit 2 fails. Budget 1 runs out five times and needs limit 6.
    const Case cases[] = {{4, 2, true}, {4, 1, false}, {2, 3, true}, {2, 2, false},
                          {6, 1, true}, {1, 6, true},  {1, 5, false}};
    for (const Case& test : cases) {
        // Starts at a value other than the expected 0, so a success has to write it.
        std::uint32_t result = 99;
        std::string error;
        const std::uint32_t arguments[] = {5};
        const bool ok = process->InvokeFunctionWithResult(count_down, arguments, kReturnAddress, &result, &error,
                                                          test.budget, test.limit);
        EXPECT_EQ(ok, test.ok) << "budget " << test.budget << " limit " << test.limit;
        if (ok) {
            EXPECT_EQ(result, 0u);
        } else {
            EXPECT_EQ(error, "native A32 function exceeded host-transition limit");
        }
    }

    const std::uint32_t store = Symbol("store_to_r0");
    std::string error;
    const std::uint32_t unmapped[] = {0x00500000};
    EXPECT_FALSE(process->InvokeFunction(store, unmapped, kReturnAddress, &error, kBudget, kLimit));
    // The same fault as in the run loop, but worded for invocations: it names the entry and prints
    // the exit PC in decimal.
    EXPECT_EQ(error, "entry=" + std::to_string(store) + " exit_kind=4 exit_pc=" + std::to_string(store + 4) +
                         " detail=5242880");
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
