// The compiled-function tiers without a title module: the order of tiers, the version-1 path over
// hand-built descriptors (flow-to-result mapping, budget, stop PC, block-entry callback, observable
// exits), the interpreter entry, external calls and their profiling, and the fixed stubs.

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/cpu/DecodedBlockCache.h"
#include "tests/guest/tiers/support/TierTestMemory.h"
#include "runtime/guest/tiers/ManualCompiledFunctions.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace {

using namespace WexorNativeGame;
using tier_test::kDataBase;
using tier_test::TestMemory;
using wexor::recomp::a32::Condition;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MakePackedOpMeta;
using wexor::recomp::a32::MemoryBus;
using wexor::recomp::a32::PackedOp;
using wexor::recomp::a32::PackedOpKind;

constexpr std::uint8_t Kind(WexorWholeAotFlowKind kind) {
    return static_cast<std::uint8_t>(kind);
}

// ---------------------------------------------------------------------------------------------------
// A hand-built version-1 program.

constexpr std::uint32_t kChain = 0x100000;       // mov r0, #1 -> mov r1, #2 -> svc #5
constexpr std::uint32_t kStore = 0x100010;       // str r1, [r0]
constexpr std::uint32_t kHostOp = 0x100020;      // an operation for the host
constexpr std::uint32_t kScripted = 0x100030;    // writes tScriptedFlow
constexpr std::uint32_t kSilent = 0x100040;      // never writes the flow
constexpr std::uint32_t kExits = 0x100050;       // observable exit
constexpr std::uint32_t kNoFunction = 0x100060;  // listed, null block function
constexpr std::uint32_t kTwoBlocks = 0x100070;   // hands over two blocks
constexpr std::uint32_t kNoOps = 0x100080;       // hands over no operations
constexpr std::uint32_t kUndefined = 0x100090;   // a core instruction nobody executes

const PackedOp kMovR0[] = {{0xE3A00001, MakePackedOpMeta(PackedOpKind::MoveImmediate, Condition::AL)}};
const PackedOp kMovR1[] = {{0xE3A01002, MakePackedOpMeta(PackedOpKind::MoveImmediate, Condition::AL)}};
const PackedOp kSvc[] = {{0xEF000005, MakePackedOpMeta(PackedOpKind::Svc, Condition::AL)}};
const PackedOp kStr[] = {{0xE5801000, MakePackedOpMeta(PackedOpKind::StoreWord, Condition::AL)}};
const PackedOp kHost[] = {{0xE7F000F0, MakePackedOpMeta(PackedOpKind::HostFallback, Condition::AL)}};
const PackedOp kUdf[] = {{0xE7F001F2, MakePackedOpMeta(PackedOpKind::Core, Condition::AL)}};

thread_local WexorWholeAotFlow tScriptedFlow{};
thread_local bool tActiveInside = false;
thread_local GuestState tExitState{};
thread_local std::uint32_t tExitSnapshotPc = 0;

template <const PackedOp* Ops, std::uint32_t Pc>
void Interpret(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame, WexorWholeAotContext* context, std::uint32_t pc,
               DirectAotInterpreterEntry interpret) {
    EXPECT_EQ(pc, Pc);
    tActiveInside = gWexorWholeAotExecutionActive;
    interpret(flow, frame, context, pc, Ops, 1);
}

void Scripted(WexorWholeAotFlow* flow, WexorWholeAotFrame*, WexorWholeAotContext*, std::uint32_t,
              DirectAotInterpreterEntry) {
    *flow = tScriptedFlow;
}

void Silent(WexorWholeAotFlow*, WexorWholeAotFrame*, WexorWholeAotContext*, std::uint32_t, DirectAotInterpreterEntry) {}

void Exits(WexorWholeAotFlow*, WexorWholeAotFrame* frame, WexorWholeAotContext*, std::uint32_t pc,
           DirectAotInterpreterEntry) {
    frame->state->r[0] = 0x1111;  // progress of the compiled code before the exit
    gWexorWholeAotObservableExitSnapshot.state = tExitState;
    gWexorWholeAotObservableExitSnapshot.pc = tExitSnapshotPc;
    gWexorWholeAotObservableExitSnapshot.valid = 1;
    throw WexorWholeAotObservableExit{pc + 8};
}

void TwoBlocks(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame, WexorWholeAotContext* context, std::uint32_t pc,
               DirectAotInterpreterEntry interpret) {
    interpret(flow, frame, context, pc, kMovR0, 1);
    if (flow->kind == Kind(WexorWholeAotFlowKind::Continue)) {
        interpret(flow, frame, context, flow->pc, kMovR1, 1);
    }
}

void NoOps(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame, WexorWholeAotContext* context, std::uint32_t pc,
           DirectAotInterpreterEntry interpret) {
    interpret(flow, frame, context, pc, kMovR0, 0);
}

const std::uint32_t kEntryPcs[] = {kChain,  kChain + 4, kChain + 8,  kStore,     kHostOp, kScripted,
                                   kSilent, kExits,     kNoFunction, kTwoBlocks, kNoOps,  kUndefined};
const DirectAotBlockFunction kBlocks[] = {
    &Interpret<kMovR0, kChain>,
    &Interpret<kMovR1, kChain + 4>,
    &Interpret<kSvc, kChain + 8>,
    &Interpret<kStr, kStore>,
    &Interpret<kHost, kHostOp>,
    &Scripted,
    &Silent,
    &Exits,
    nullptr,
    &TwoBlocks,
    &NoOps,
    &Interpret<kUdf, kUndefined>,
};
const std::uint32_t kBlockIndices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const DirectAotProgram kProgram = {kDirectAotAbiVersion, sizeof(DirectAotProgram), kEntryPcs,
                                   kBlockIndices,        std::size(kEntryPcs),     kBlocks,
                                   std::size(kBlocks)};

struct RunOptions {
    std::uint32_t budget = 100;
    wexor::recomp::a32::BlockEntryCallback callback = nullptr;
    void* callback_context = nullptr;
    std::vector<std::uint32_t> list;
    const WexorAotBlockEntryFilter* filter = nullptr;
    bool skip_first = false;
    std::uint32_t stop_pc = 0;
};

struct DirectRun {
    bool ran = false;
    ExecutionResult result{};
    std::uint32_t blocks = 0xFFFF;
    WexorWholeAotStats stats{};
};

DirectRun RunDirect(std::uint32_t pc, GuestState& state, TestMemory& bed, const RunOptions& options = {}) {
    DirectRun run;
    run.ran = ExecuteDirectAotProgram(kProgram, pc, state, *bed.memory, &run.result, &run.stats,
                                      &ContinueWholeAotExternalCallInGuest, options.budget, &run.blocks,
                                      options.callback, options.callback_context, options.list.data(),
                                      options.list.size(), options.filter, options.skip_first, options.stop_pc);
    return run;
}

TEST(DirectAotTier, RunsBlocksUntilTheFlowLeaves) {
    TestMemory bed;
    GuestState state{};
    const DirectRun run = RunDirect(kChain, state, bed);
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::SupervisorCall, kChain + 8, 5));
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[1], 2u);
    EXPECT_EQ(state.r[15], kChain + 8);
    EXPECT_EQ(run.blocks, 3u);
    EXPECT_EQ(run.stats.calls, 1u);
    EXPECT_EQ(run.stats.resolved_indirect_calls, 2u);
    EXPECT_EQ(run.stats.svc_exits, 1u);
    EXPECT_TRUE(tActiveInside);
    EXPECT_FALSE(gWexorWholeAotExecutionActive);
}

TEST(DirectAotTier, MapsEveryFlowKindToAResult) {
    struct Case {
        std::uint8_t kind;
        bool ran;
        ExecutionResult result;
        std::uint64_t unsupported;
    };
    const Case cases[] = {
        {0, true, ExecutionResult::Make(ExecutionResultKind::Branch, 0xDEAD0000), 0},
        {1, true, ExecutionResult::Make(ExecutionResultKind::Branch, 0xDEAD0000), 0},
        {2, true, ExecutionResult::Make(ExecutionResultKind::SupervisorCall, 0xDEAD0000, 0x77), 0},
        {3, true, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, 0xDEAD0000, 0), 0},
        {4, true, ExecutionResult::Make(ExecutionResultKind::MemoryFault, 0xDEAD0000, 0x77), 0},
        {5, true,
         ExecutionResult::Make(ExecutionResultKind::Fallback, 0xDEAD0000, 0x77, FallbackReason::UnsupportedOperation),
         1},
        {6, false, {}, 0},
        {200, false, {}, 0},
    };
    for (const Case& test : cases) {
        TestMemory bed;
        GuestState state{};
        tScriptedFlow = {test.kind, {}, 0xDEAD0000, 0x77};
        const DirectRun run = RunDirect(kScripted, state, bed);
        EXPECT_EQ(run.ran, test.ran) << int{test.kind};
        EXPECT_EQ(run.stats.calls, 1u) << int{test.kind};
        EXPECT_EQ(state.r[15], 0xDEAD0000u) << int{test.kind};
        EXPECT_EQ(run.blocks, 1u) << "at least one block is counted";
        if (test.ran) {
            EXPECT_EQ(run.result, test.result) << int{test.kind};
        }
        EXPECT_EQ(run.stats.unsupported_exits, test.unsupported) << int{test.kind};
    }

    // A block function that never writes the flow leaves the prepared one: a fallback at pc 0, detail 0.
    TestMemory bed;
    GuestState state{};
    const DirectRun silent = RunDirect(kSilent, state, bed);
    ASSERT_TRUE(silent.ran);
    EXPECT_EQ(silent.result,
              ExecutionResult::Make(ExecutionResultKind::Fallback, 0, 0, FallbackReason::UnsupportedOperation));
}

TEST(DirectAotTier, RefusesWhatItCannotRun) {
    TestMemory bed;
    GuestState state{};
    RunOptions no_budget;
    no_budget.budget = 0;
    EXPECT_FALSE(RunDirect(kChain, state, bed, no_budget).ran);
    const DirectRun not_listed = RunDirect(kChain + 12, state, bed);
    EXPECT_FALSE(not_listed.ran);
    EXPECT_EQ(not_listed.blocks, 0u);
    EXPECT_FALSE(RunDirect(kNoFunction, state, bed).ran);
    EXPECT_FALSE(gWexorWholeAotExecutionActive);
    ExecutionResult result{};
    EXPECT_FALSE(ExecuteDirectAotProgram(kProgram, kChain, state, *bed.memory, &result, nullptr,
                                         &ContinueWholeAotExternalCallInGuest, 10, nullptr, nullptr, nullptr, nullptr,
                                         0, nullptr, false, 0));
    WexorWholeAotStats stats{};
    EXPECT_FALSE(ExecuteDirectAotProgram(kProgram, kChain, state, *bed.memory, nullptr, &stats,
                                         &ContinueWholeAotExternalCallInGuest, 10, nullptr, nullptr, nullptr, nullptr,
                                         0, nullptr, false, 0));
}

TEST(DirectAotTier, StopsAtTheStopPcAndTheBudget) {
    TestMemory bed;
    GuestState state{};
    RunOptions stop;
    stop.stop_pc = kChain + 8;
    const DirectRun stopped = RunDirect(kChain, state, bed, stop);
    EXPECT_EQ(stopped.result, ExecutionResult::Make(ExecutionResultKind::Branch, kChain + 8));
    EXPECT_EQ(stopped.blocks, 2u);
    EXPECT_EQ(state.r[15], kChain + 8);
    EXPECT_EQ(state.r[1], 2u);

    // Out of blocks between block functions: the run ends with a branch to the next PC.
    state = {};
    RunOptions two;
    two.budget = 2;
    const DirectRun limited = RunDirect(kChain, state, bed, two);
    EXPECT_EQ(limited.result, ExecutionResult::Make(ExecutionResultKind::Branch, kChain + 8));
    EXPECT_EQ(limited.blocks, 2u);

    // Out of blocks inside a block function: the interpreter entry reports the limit.
    state = {};
    RunOptions one;
    one.budget = 1;
    const DirectRun inside = RunDirect(kTwoBlocks, state, bed, one);
    EXPECT_EQ(inside.result, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, kTwoBlocks + 4, 1));
    EXPECT_EQ(inside.stats.block_limit_exits, 1u);
    EXPECT_EQ(inside.blocks, 1u);
    EXPECT_EQ(state.r[0], 1u);
    EXPECT_EQ(state.r[1], 0u);
}

struct EntryLog {
    std::vector<std::uint32_t> pcs;
};

void LogEntry(std::uint32_t pc, GuestState&, MemoryBus&, void* context) {
    static_cast<EntryLog*>(context)->pcs.push_back(pc);
}

TEST(DirectAotTier, CallsTheBlockEntryCallbackAsListed) {
    WexorAotBlockEntryFilter middle{};
    WexorAotBlockEntryFilterAdd(middle, kChain + 4);
    WexorAotBlockEntryFilter empty{};
    struct Case {
        const char* name;
        std::vector<std::uint32_t> list;
        const WexorAotBlockEntryFilter* filter;
        bool skip_first;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"empty list: every block", {}, nullptr, false, {kChain, kChain + 4, kChain + 8}},
        {"empty list, first skipped", {}, nullptr, true, {kChain + 4, kChain + 8}},
        {"listed with the filter bit", {kChain + 4}, &middle, false, {kChain + 4}},
        {"listed, no filter", {kChain, kChain + 8}, nullptr, false, {kChain, kChain + 8}},
        {"listed first, skipped", {kChain, kChain + 8}, nullptr, true, {kChain + 8}},
        {"the filter rules the pc out", {kChain + 4}, &empty, false, {}},
    };
    for (const Case& test : cases) {
        TestMemory bed;
        GuestState state{};
        EntryLog log;
        RunOptions options;
        options.callback = &LogEntry;
        options.callback_context = &log;
        options.list = test.list;
        options.filter = test.filter;
        options.skip_first = test.skip_first;
        ASSERT_TRUE(RunDirect(kChain, state, bed, options).ran) << test.name;
        EXPECT_EQ(log.pcs, test.expected) << test.name;
    }
}

TEST(DirectAotTier, ObservableExitEndsTheRunAtItsPc) {
    for (bool matching : {true, false}) {
        TestMemory bed;
        GuestState state{};
        state.r[5] = 0x55;
        tExitState = {};
        tExitState.r[0] = 0xAAAA;
        tExitState.vfp[7] = 0x3F800000;
        tExitSnapshotPc = matching ? kExits + 8 : kExits + 12;
        const DirectRun run = RunDirect(kExits, state, bed);
        ASSERT_TRUE(run.ran);
        EXPECT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::Branch, kExits + 8));
        EXPECT_EQ(gWexorWholeAotObservableExitSnapshot.valid, 0);
        EXPECT_FALSE(gWexorWholeAotExecutionActive);
        EXPECT_EQ(state.r[15], kExits + 8);
        if (matching) {
            EXPECT_EQ(state.r[0], 0xAAAAu);
            EXPECT_EQ(state.vfp[7], 0x3F800000u);
            EXPECT_EQ(state.r[5], 0u) << "every field comes from the snapshot";
        } else {
            EXPECT_EQ(state.r[0], 0x1111u) << "the state stays as the compiled code left it";
            EXPECT_EQ(state.r[5], 0x55u);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The interpreter entry

// Guest memory, state and counters wired into the frame and context a direct block call takes.
struct DirectBlockBed {
    TestMemory bed;
    GuestState state{};
    WexorWholeAotStats stats{};
    WexorWholeAotFrame frame{};
    WexorWholeAotContext context{};

    DirectBlockBed() {
        frame.state = &state;
        context.memory = bed.memory.get();
        context.bus = bed.memory.get();
        context.stats = &stats;
    }
    DirectBlockBed(const DirectBlockBed&) = delete;
    DirectBlockBed& operator=(const DirectBlockBed&) = delete;
};

TEST(DirectAotTier, InterpreterEntryMapsBlockResultsToFlows) {
    struct Case {
        const char* name;
        std::uint32_t pc;
        std::uint32_t r0;
        WexorWholeAotFlow flow;
        std::uint64_t WexorWholeAotStats::*counter;
    };
    const Case cases[] = {
        {"continue", kChain, 0, {Kind(WexorWholeAotFlowKind::Continue), {}, kChain + 4, 0}, nullptr},
        {"supervisor call",
         kChain + 8,
         0,
         {Kind(WexorWholeAotFlowKind::SupervisorCall), {}, kChain + 8, 5},
         &WexorWholeAotStats::svc_exits},
        {"store to unmapped memory",
         kStore,
         0x00900000,
         {Kind(WexorWholeAotFlowKind::MemoryFault), {}, kStore, 0x00900000},
         &WexorWholeAotStats::memory_faults},
        {"store to read-only memory",
         kStore,
         tier_test::kReadOnlyBase,
         {Kind(WexorWholeAotFlowKind::MemoryFault), {}, kStore, tier_test::kReadOnlyBase},
         &WexorWholeAotStats::memory_faults},
        {"operation for the host",
         kHostOp,
         0,
         {Kind(WexorWholeAotFlowKind::HostFallback), {}, kHostOp, 0xE7F000F0},
         nullptr},
        {"undefined instruction",
         kUndefined,
         0,
         {Kind(WexorWholeAotFlowKind::HostFallback), {}, kUndefined, 0xE7F001F2},
         nullptr},
        {"no operations", kNoOps, 0, {Kind(WexorWholeAotFlowKind::HostFallback), {}, kNoOps, 0}, nullptr},
    };
    for (const Case& test : cases) {
        TestMemory bed;
        GuestState state{};
        state.r[0] = test.r0;
        state.r[1] = 0x5A;
        tScriptedFlow = {};
        RunOptions options;
        options.budget = 1;
        const DirectRun run = RunDirect(test.pc, state, bed, options);
        ASSERT_TRUE(run.ran) << test.name;
        EXPECT_EQ(state.r[15], test.flow.pc) << test.name;
        // The flow reached the result through the version-1 mapping; check the flow-level counters too.
        if (test.counter != nullptr) {
            EXPECT_EQ(run.stats.*test.counter, 1u) << test.name;
        }
        switch (test.flow.kind) {
            case Kind(WexorWholeAotFlowKind::Continue):
                EXPECT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::Branch, test.flow.pc)) << test.name;
                break;
            case Kind(WexorWholeAotFlowKind::SupervisorCall):
                EXPECT_EQ(run.result,
                          ExecutionResult::Make(ExecutionResultKind::SupervisorCall, test.flow.pc, test.flow.detail))
                    << test.name;
                break;
            case Kind(WexorWholeAotFlowKind::MemoryFault):
                EXPECT_EQ(run.result,
                          ExecutionResult::Make(ExecutionResultKind::MemoryFault, test.flow.pc, test.flow.detail))
                    << test.name;
                break;
            default:
                EXPECT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::Fallback, test.flow.pc,
                                                            test.flow.detail, FallbackReason::UnsupportedOperation))
                    << test.name;
        }
    }

    // Direct calls: null records and an exhausted budget.
    WexorWholeAotFlow flow{};
    ExecuteDirectAotBlock(&flow, nullptr, nullptr, 0x1234, kMovR0, 1);
    EXPECT_EQ(flow.kind, Kind(WexorWholeAotFlowKind::HostFallback));
    EXPECT_EQ(flow.pc, 0x1234u);
    ExecuteDirectAotBlock(nullptr, nullptr, nullptr, 0x1234, kMovR0, 1);  // nothing to write; no crash
    DirectBlockBed direct;
    GuestState& state = direct.state;
    WexorWholeAotStats& stats = direct.stats;
    ExecuteDirectAotBlock(&flow, &direct.frame, &direct.context, 0x2000, kMovR0, 1);
    EXPECT_EQ(flow.kind, Kind(WexorWholeAotFlowKind::BlockLimit));
    EXPECT_EQ(flow.pc, 0x2000u);
    EXPECT_EQ(stats.block_limit_exits, 1u);
    EXPECT_EQ(state.r[0], 0u) << "nothing ran";
}

// Blocks are decoded once per thread and kept by their operations' address; a module loaded again at
// the same address may bring other operations, another length or another start, and each call outside
// a program run must see them.
TEST(DirectAotTier, InterpreterEntryRunsOperationsRewrittenInPlace) {
    DirectBlockBed direct;
    GuestState& state = direct.state;
    WexorWholeAotFrame& frame = direct.frame;
    WexorWholeAotContext& context = direct.context;
    context.blocks_remaining = 10;
    PackedOp ops[] = {{0xE2800001u, MakePackedOpMeta(PackedOpKind::Core, Condition::AL)},   // add r0, r0, #1
                      {0xE2800002u, MakePackedOpMeta(PackedOpKind::Core, Condition::AL)}};  // add r0, r0, #2
    const auto run = [&](std::uint32_t pc, std::uint32_t count) {
        WexorWholeAotFlow flow{};
        ExecuteDirectAotBlock(&flow, &frame, &context, pc, ops, count);
        EXPECT_EQ(flow.kind, Kind(WexorWholeAotFlowKind::Continue));
        EXPECT_EQ(flow.pc, pc + 4u * count);
        EXPECT_EQ(state.r[15], pc + 4u * count);
        return state.r[0];
    };
    EXPECT_EQ(run(0x2000, 2), 3u);
    ops[1].word = 0xE2800010u;  // add r0, r0, #16
    EXPECT_EQ(run(0x2000, 2), 20u);
    EXPECT_EQ(run(0x2000, 1), 21u);
    EXPECT_EQ(run(0x3000, 1), 22u);
    ops[0].meta = MakePackedOpMeta(PackedOpKind::Core, Condition::NV);
    EXPECT_EQ(run(0x3000, 2), 38u);

    // Within one run, as inside a program call, the same operations at another start or length.
    const wexor::recomp::a32::DecodedBlockCache::Run decoded_blocks;
    ops[0].meta = MakePackedOpMeta(PackedOpKind::Core, Condition::AL);
    EXPECT_EQ(run(0x2000, 2), 55u);
    EXPECT_EQ(run(0x4000, 1), 56u);
    EXPECT_EQ(run(0x2000, 2), 73u);
    EXPECT_EQ(run(0x2000, 1), 74u);
}

// ---------------------------------------------------------------------------------------------------
// Tier order without a title module

class NoModule : public ::testing::Test {
protected:
    void SetUp() override {
        if (WexorWholeAotAvailable()) {
            GTEST_SKIP() << "a title module is present beside the test binary";
        }
    }
};

TEST_F(NoModule, TierOrder) {
    TestMemory bed;
    GuestState state{};
    state.r[14] = 0x4444;
    ExecutionResult result{};
    std::uint32_t blocks = 0;
    // A hand-written function runs first (r0 == r1: the 48-byte copy returns at once).
    ASSERT_TRUE(ExecuteWexorCompiledFunction(kManualCopy48, state, *bed.memory, &result, 10, &blocks, nullptr, nullptr,
                                             nullptr, 0, false, true, true, 0));
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Branch, 0x4444, kManualCopy48));
    EXPECT_EQ(blocks, 1u);

    // Hand-written tier off, whole-program tier off: the tiers' own fallback.
    state = {};
    blocks = 0;
    ASSERT_TRUE(ExecuteWexorCompiledFunction(kManualCopy48, state, *bed.memory, &result, 10, &blocks, nullptr, nullptr,
                                             nullptr, 0, false, false, false, 0));
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Fallback, kManualCopy48, kWholeAotFallbackTag,
                                            FallbackReason::UnsupportedOperation));
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(kWholeAotFallbackTag, 1463897940u);

    // No module: nothing runs the PC.
    EXPECT_FALSE(ExecuteWexorCompiledFunction(0x100000, state, *bed.memory, &result, 10, &blocks, nullptr, nullptr,
                                              nullptr, 0, false, true, true, 0));
    WexorWholeAotStats stats{};
    EXPECT_FALSE(ExecuteWexorWholeAotFunction(0x100000, state, *bed.memory, &result, &stats,
                                              &ContinueWholeAotExternalCallInGuest, 10, &blocks, nullptr, nullptr,
                                              nullptr, 0, nullptr, false, 0));
    EXPECT_FALSE(ExecuteWexorCompiledFunction(kManualCopy48, state, *bed.memory, nullptr, 10, &blocks, nullptr, nullptr,
                                              nullptr, 0, false, true, true, 0));

    // The hooks' form needs guest memory behind the bus.
    struct OtherBus : MemoryBus {
        bool Read32(std::uint32_t, std::uint32_t*) override { return false; }
        bool Write32(std::uint32_t, std::uint32_t) override { return false; }
    } other;
    state = {};
    state.r[14] = 0x4444;
    EXPECT_FALSE(ExecuteWexorCompiledFunction(kManualCopy48, state, other, &result, nullptr));
    EXPECT_TRUE(ExecuteWexorCompiledFunction(kManualCopy48, state, *bed.memory, &result, nullptr));
}

TEST_F(NoModule, EntryPointLists) {
    const auto all = WexorCompiledFunctionEntryPoints(true, true);
    const auto hand_written = WexorCompiledFunctionEntryPoints(false, true);
    EXPECT_TRUE(
        std::equal(all.begin(), all.end(), kCompiledFunctionEntryPoints.begin(), kCompiledFunctionEntryPoints.end()));
    EXPECT_TRUE(std::equal(hand_written.begin(), hand_written.end(), kCompiledFunctionEntryPoints.begin(),
                           kCompiledFunctionEntryPoints.end()));
    EXPECT_TRUE(WexorCompiledFunctionEntryPoints(true, false).empty());
    EXPECT_TRUE(WexorCompiledFunctionEntryPoints(false, false).empty());
    EXPECT_EQ(WexorCompiledFunctionEntryPoints(true, true).data(), all.data()) << "built once";
}

// ---------------------------------------------------------------------------------------------------
// External calls and profiling

WexorWholeAotFlow CallExternal(std::uint32_t target, GuestState& state, TestMemory& bed) {
    WexorWholeAotFrame frame{};
    frame.state = &state;
    return ExecuteWholeAotExternalCall(target, frame, *bed.memory);
}

TEST(CompiledFunctionProfiling, ExternalCallsTryTheHandWrittenFunctions) {
    TestMemory bed;
    GuestState state{};
    state.r[14] = 0x4444;
    WexorWholeAotFlow flow = CallExternal(kManualCopy48, state, bed);  // r0 == r1: returns at once
    EXPECT_EQ(flow.kind, Kind(WexorWholeAotFlowKind::ContinueAfterNativeCall));
    EXPECT_EQ(flow.pc, 0x4444u);
    EXPECT_EQ(state.r[15], 0x4444u);

    state = {};
    flow = CallExternal(0x180000, state, bed);
    EXPECT_EQ(flow.kind, Kind(WexorWholeAotFlowKind::Continue));
    EXPECT_EQ(flow.pc, 0x180000u);
    EXPECT_EQ(state.r[15], 0x180000u);

    // A declining body leaves the call to guest code.
    state = {};
    state.r[0] = tier_test::kReadOnlyBase;
    state.r[1] = kDataBase;
    flow = CallExternal(kManualCopy48, state, bed);
    EXPECT_EQ(flow.kind, Kind(WexorWholeAotFlowKind::Continue));
    EXPECT_EQ(flow.pc, kManualCopy48);

    state = {};
    WexorWholeAotFrame frame{};
    frame.state = &state;
    flow = ContinueWholeAotExternalCallInGuest(kManualCopy48, frame, *bed.memory);
    EXPECT_EQ(flow.kind, Kind(WexorWholeAotFlowKind::Continue));
    EXPECT_EQ(flow.pc, kManualCopy48);
    EXPECT_EQ(state.r[15], 0u) << "nothing else happens";
}

TEST(CompiledFunctionProfiling, CountsAndOrdersTargets) {
    TestMemory bed;
    GuestState state{};
    SetWexorCompiledFunctionProfilingEnabled(false);
    CallExternal(0x100000, state, bed);
    EXPECT_TRUE(GetWexorWholeAotExternalTargets(10).empty()) << "profiling off";

    SetWexorCompiledFunctionProfilingEnabled(true);
    ResetWexorCompiledFunctionStats();
    const std::pair<std::uint32_t, int> calls[] = {{0x100004, 5}, {0x100000, 5}, {0x100008, 9}, {0x500000, 3},
                                                   {0x100002, 3}, {0x4FFFFC, 1}, {0xFFFFC, 2}};
    for (auto [target, count] : calls) {
        for (int i = 0; i < count; ++i) {
            CallExternal(target, state, bed);
        }
    }
    state.r[14] = 0x4444;
    CallExternal(kManualCopy48, state, bed);  // handled
    state.r[0] = tier_test::kReadOnlyBase;
    CallExternal(kManualCopy48, state, bed);  // declined

    const auto top = GetWexorWholeAotExternalTargets(2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].entry, 0x100008u);
    EXPECT_EQ(top[0].calls, 9u);
    EXPECT_EQ(top[1].entry, 0x100000u);
    EXPECT_TRUE(GetWexorWholeAotExternalTargets(0).empty());

    const auto all = GetWexorWholeAotExternalTargets(100);
    std::vector<std::uint32_t> entries;
    for (const auto& row : all) {
        entries.push_back(row.entry);
    }
    // 0x500000, 0x100002 and 0xFFFFC are outside the table; equal counts go by lower PC.
    EXPECT_EQ(entries, (std::vector<std::uint32_t>{0x100008, 0x100000, 0x100004, kManualCopy48, 0x4FFFFC}));
    const auto copy = std::find_if(all.begin(), all.end(), [](const auto& row) { return row.entry == kManualCopy48; });
    ASSERT_NE(copy, all.end());
    EXPECT_EQ(copy->calls, 2u);
    EXPECT_EQ(copy->manual_compiled_calls, 1u);

    // One call in 64 is timed.
    ResetWexorCompiledFunctionStats();
    EXPECT_TRUE(GetWexorWholeAotExternalTargets(10).empty()) << "reset clears every entry";
    for (int i = 0; i < 130; ++i) {
        CallExternal(0x100100, state, bed);
    }
    const auto timed = GetWexorWholeAotExternalTargets(1);
    ASSERT_EQ(timed.size(), 1u);
    EXPECT_EQ(timed[0].calls, 130u);
    EXPECT_EQ(timed[0].timing_samples, 2u);

    SetWexorCompiledFunctionProfilingEnabled(false);
    EXPECT_TRUE(GetWexorWholeAotExternalTargets(10).empty());
}

// ---------------------------------------------------------------------------------------------------
// Fixed stubs

TEST(CompiledFunctionStubs, TrueCompiledLoopFillsBytes) {
    TestMemory bed;
    ResetWexorTrueAotBlockStats();
    GuestState state{};
    state.r[0] = kDataBase + 0x1000;
    state.r[1] = kDataBase + 0x1000;
    state.r[2] = 0x999;
    state.r[5] = 0x1AB;
    state.r[8] = kDataBase + 0x100;
    state.cpsr = 0x10 | wexor::recomp::a32::kCpsrQ;
    bed.Put(kDataBase + 0x100 + 76, 3);
    bed.Put(kDataBase + 0x1000, 0xEEEEEEEE);
    ExecutionResult result{};
    ASSERT_TRUE(ExecuteWexorTrueAotBlock(kTrueAotLoopPc, state, *bed.memory, &result, nullptr));
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Continue, 0x3247C4));
    EXPECT_EQ(bed.Get(kDataBase + 0x1000), 0xEEABABABu);
    EXPECT_EQ(state.r[0], kDataBase + 0x1003);
    EXPECT_EQ(state.r[2], kDataBase + 0x1003);
    EXPECT_EQ(state.r[15], 0x3247C4u);
    EXPECT_EQ(state.cpsr, 0x10 | wexor::recomp::a32::kCpsrQ | wexor::recomp::a32::kCpsrZ | wexor::recomp::a32::kCpsrC);
    WexorTrueAotBlockStats stats = GetWexorTrueAotBlockStats();
    EXPECT_EQ(stats.calls, 1u);
    EXPECT_EQ(stats.iterations, 3u);

    // Faults at the store and at the reload.
    state.r[0] = 0x00900000;
    ASSERT_TRUE(ExecuteWexorTrueAotBlock(kTrueAotLoopPc, state, *bed.memory, &result, nullptr));
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::MemoryFault, 0x3247B0, 0x00900000));
    EXPECT_EQ(state.r[15], 0x3247B0u);
    EXPECT_EQ(state.r[0], 0x00900000u);
    state.r[0] = kDataBase + 0x2000;
    state.r[8] = 0x00900000;
    ASSERT_TRUE(ExecuteWexorTrueAotBlock(kTrueAotLoopPc, state, *bed.memory, &result, nullptr));
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::MemoryFault, 0x3247B4, 0x00900000 + 76));
    EXPECT_EQ(state.r[0], kDataBase + 0x2001);
    EXPECT_EQ(GetWexorTrueAotBlockStats().memory_faults, 2u);

    EXPECT_FALSE(ExecuteWexorTrueAotBlock(kTrueAotLoopPc + 4, state, *bed.memory, &result, nullptr));
    EXPECT_FALSE(ExecuteWexorTrueAotBlock(kTrueAotLoopPc, state, *bed.memory, nullptr, nullptr));
    ASSERT_EQ(WexorTrueAotBlockEntryPoints().size(), 1u);
    EXPECT_EQ(WexorTrueAotBlockEntryPoints()[0], 0x3247B0u);
    ResetWexorTrueAotBlockStats();
    EXPECT_EQ(GetWexorTrueAotBlockStats().calls, 0u);
}

TEST(CompiledFunctionStubs, MassCompilationIsNeverPresent) {
    TestMemory bed;
    GuestState state{};
    ExecutionResult result{};
    std::uint32_t blocks = 7;
    const std::uint32_t pcs[] = {0x100000};
    const WexorMassAotPcFilter filter = BuildWexorMassAotPcFilter(pcs, true);
    EXPECT_TRUE(filter.flag);
    EXPECT_FALSE(WexorMassAotAvailable());
    EXPECT_TRUE(WexorMassAotBlockEntryPoints().empty());
    EXPECT_EQ(WexorMassAotExcludedBoundaryCount(), 0u);
    EXPECT_FALSE(ExecuteWexorMassAot(0x100000, state, *bed.memory, &result, 10, &blocks, nullptr, nullptr, filter,
                                     filter, false));
    EXPECT_EQ(blocks, 7u);
    ResetWexorMassAotStats();
    const WexorMassAotStats stats = GetWexorMassAotStats();
    EXPECT_EQ(stats.calls + stats.blocks + stats.unsupported_exits, 0u);
    const auto& registry = WexorNativeA32Registry();
    EXPECT_EQ(registry.range_count, 0u);
    EXPECT_EQ(registry.function_count, 0u);
}

}  // namespace
