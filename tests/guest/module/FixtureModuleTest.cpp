// The fixture title modules built from the fixture program, checked against the assembled image and
// against the program's own output under qemu-arm. Each module loads once per process, so each runs as
// its own CTest entry (tests/guest/title_module.cmake).

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/module/support/RecordingInterpreter.h"
#include "tests/guest/module/support/FixtureProgramFiles.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/support/Isolated.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using wexor::recomp::a32::PackedOpKind;

// The tests of one entry share the process, and so the module selected by the first of them.
void LoadModuleUnderTest() {
    static const bool configured = [] {
        const char* path = std::getenv("WEXOR_TITLE_MODULE");
        if (path == nullptr) {
            return false;
        }
        ConfigureTitlePlugin(path);
        return true;
    }();
    ASSERT_TRUE(configured) << "WEXOR_TITLE_MODULE names no module";
}

std::string ResultBytes(const NativeA32Memory& memory, const GuestState& state) {
    // At the program's write call: r1 = buffer, r2 = length.
    std::string bytes(state.r[2], '\0');
    EXPECT_TRUE(memory.ReadBytes(state.r[1], {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}));
    return bytes;
}

// ---------------------------------------------------------------------------------------------------
// Version 1

TEST(FixtureTitleModule, DirectBlocksHandOverTheAssembledCode) {
    WEXOR_REQUIRE_ISOLATED("title_module.fixture_v1");
    LoadModuleUnderTest();
    ASSERT_FALSE(WexorWholeAotPluginV2Available());
    const DirectAotProgram* program = WexorDirectAotProgramDescriptor();
    ASSERT_NE(program, nullptr);

    const std::vector<std::uint8_t> image = fixture_files::ReadProgramImage();
    const auto symbols = fixture_files::ReadProgramSymbols();
    const auto entries = WexorWholeAotEntryPoints();
    const std::vector<std::uint32_t> entry_list(entries.begin(), entries.end());
    // Every label of the code is an entry.
    for (const auto& [name, address] : symbols) {
        if (address >= fixture_files::kImageBase && address < symbols.at("__text_end")) {
            EXPECT_NE(std::find(entry_list.begin(), entry_list.end(), address), entry_list.end()) << name;
        }
    }

    // Each block function hands over the operations at its own PC, up to the next entry, with the
    // words as assembled; branches and SVCs carry their kinds and every operation its condition.
    for (std::size_t i = 0; i < entry_list.size(); ++i) {
        direct_blocks::RecordedBlocks().clear();
        WexorWholeAotFlow flow{};
        WexorWholeAotFrame frame{};
        WexorWholeAotContext context{};
        const DirectAotBlockFunction block = program->blocks[program->block_indices[i]];
        ASSERT_NE(block, nullptr);
        block(&flow, &frame, &context, entry_list[i], &direct_blocks::RecordingInterpreter);
        ASSERT_EQ(direct_blocks::RecordedBlocks().size(), 1u);
        const direct_blocks::HandedBlock& handed = direct_blocks::RecordedBlocks().front();
        EXPECT_EQ(handed.pc, entry_list[i]);
        ASSERT_FALSE(handed.ops.empty());
        const std::uint32_t end = i + 1 < entry_list.size() ? entry_list[i + 1] : symbols.at("__text_end");
        EXPECT_LE(handed.pc + 4 * handed.ops.size(), end);
        for (std::size_t op = 0; op < handed.ops.size(); ++op) {
            const std::uint32_t pc = handed.pc + 4 * static_cast<std::uint32_t>(op);
            const std::uint32_t word = fixture_files::CodeWord(image, pc);
            EXPECT_EQ(handed.ops[op].word, word) << std::hex << pc;
            EXPECT_EQ(static_cast<std::uint32_t>(handed.ops[op].Cond()), (word >> 28) == 0xF ? 14u : word >> 28)
                << std::hex << pc;
            const bool last = op + 1 == handed.ops.size();
            const PackedOpKind kind = handed.ops[op].Kind();
            if (kind == PackedOpKind::Branch || kind == PackedOpKind::BranchExchange || kind == PackedOpKind::Svc) {
                EXPECT_TRUE(last) << "a branch ends its block at " << std::hex << pc;
            }
        }
    }
}

TEST(FixtureTitleModule, DirectBlocksRunTheProgramLikeQemu) {
    WEXOR_REQUIRE_ISOLATED("title_module.fixture_v1");
    LoadModuleUnderTest();
    const DirectAotProgram* program = WexorDirectAotProgramDescriptor();
    ASSERT_NE(program, nullptr);
    const std::string expected = fixture_files::RunProgramUnderQemu();

    // The runtime's version-1 tier drives the block functions with its block interpreter.
    auto memory = fixture_files::MapProgram();
    GuestState state{};
    ExecutionResult result{};
    WexorWholeAotStats stats{};
    std::uint32_t blocks = 0;
    ASSERT_TRUE(ExecuteWexorWholeAotFunction(fixture_files::Symbol("_start"), state, *memory, &result, &stats,
                                             &ContinueWholeAotExternalCallInGuest, 1000, &blocks, nullptr, nullptr,
                                             nullptr, 0, nullptr, false, 0));
    ASSERT_EQ(result.kind, ExecutionResultKind::SupervisorCall);
    EXPECT_EQ(blocks, 14u);
    EXPECT_EQ(state.r[7], 4u) << "stopped at the write call";
    EXPECT_EQ(ResultBytes(*memory, state), expected);
}

// ---------------------------------------------------------------------------------------------------
// Version 2

struct ModuleRun {
    ExecutionResult result{};
    std::uint32_t blocks = 0;
    WexorWholeAotStats stats{};
    bool ran = false;
};

WexorWholeAotFlow ContinueInGuest(std::uint32_t target, WexorWholeAotFrame&, NativeA32Memory&) {
    return {static_cast<std::uint8_t>(WexorWholeAotFlowKind::Continue), {}, target, 0};
}

// Stands in for a hand-written function: multiplies r0 by ten and returns to the caller.
WexorWholeAotFlow TimesTenNatively(std::uint32_t, WexorWholeAotFrame& frame, NativeA32Memory&) {
    frame.state->r[0] *= 10;
    return {static_cast<std::uint8_t>(WexorWholeAotFlowKind::ContinueAfterNativeCall), {}, frame.state->r[14], 0};
}

WexorWholeAotFlow FaultsNatively(std::uint32_t target, WexorWholeAotFrame&, NativeA32Memory&) {
    return {static_cast<std::uint8_t>(WexorWholeAotFlowKind::MemoryFault), {}, target, 0xDEAD0000};
}

struct Options {
    std::uint32_t budget = 1000;
    WexorWholeAotExternalCall external_call = &ContinueInGuest;
    wexor::recomp::a32::BlockEntryCallback callback = nullptr;
    void* callback_context = nullptr;
    std::vector<std::uint32_t> entry_list;
    const WexorAotBlockEntryFilter* filter = nullptr;
    bool skip_first = false;
    std::uint32_t stop_pc = 0;
};

ModuleRun Execute(std::uint32_t pc, GuestState& state, NativeA32Memory& memory, const Options& options) {
    const WholeAotProgram* program = WexorWholeAotProgramDescriptor();
    ModuleRun run;
    state.r[15] = pc;
    run.ran = program->execute(pc, state, memory, &run.result, &run.stats, options.external_call, options.budget,
                               &run.blocks, options.callback, options.callback_context, options.entry_list.data(),
                               options.entry_list.size(), options.filter, options.skip_first, options.stop_pc);
    return run;
}

struct Entries {
    std::vector<std::uint32_t> pcs;
    bool active_inside = true;
};

void RecordEntry(std::uint32_t pc, GuestState&, MemoryBus&, void* context) {
    auto* entries = static_cast<Entries*>(context);
    entries->pcs.push_back(pc);
    entries->active_inside = entries->active_inside && WexorWholeAotPluginExecutionActive();
}

TEST(FixtureTitleModule, WholeProgramRunsTheProgramLikeQemu) {
    WEXOR_REQUIRE_ISOLATED("title_module.fixture_v2");
    LoadModuleUnderTest();
    ASSERT_TRUE(WexorWholeAotPluginV2Available());
    EXPECT_TRUE(WexorWholeAotPluginObservesMemoryWrites());
    const std::string expected = fixture_files::RunProgramUnderQemu();

    auto memory = fixture_files::MapProgram();
    GuestState state{};
    const ModuleRun run = Execute(fixture_files::Symbol("_start"), state, *memory, {});
    ASSERT_TRUE(run.ran);
    const std::uint32_t write_call = fixture_files::Symbol("multiply_add") - 16;
    EXPECT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::SupervisorCall, write_call, 0));
    EXPECT_EQ(state.r[15], write_call);
    EXPECT_EQ(state.r[7], 4u);
    EXPECT_EQ(ResultBytes(*memory, state), expected);
    // The start block, ten loop passes, the call, the called function and the block after it.
    EXPECT_EQ(run.blocks, 14u);
    EXPECT_EQ(run.stats.calls, 1u);
    EXPECT_EQ(run.stats.direct_calls, 1u);
    EXPECT_EQ(run.stats.indirect_calls, 1u);
    EXPECT_EQ(run.stats.svc_exits, 1u);
    EXPECT_FALSE(WexorWholeAotPluginExecutionActive());
}

TEST(FixtureTitleModule, WholeProgramKeepsBudgetAndStopPc) {
    WEXOR_REQUIRE_ISOLATED("title_module.fixture_v2");
    LoadModuleUnderTest();
    const std::uint32_t start = fixture_files::Symbol("_start");
    const std::uint32_t loop = fixture_files::Symbol("sum_loop");
    auto memory = fixture_files::MapProgram();

    GuestState state{};
    Options budget;
    budget.budget = 3;
    const ModuleRun limited = Execute(start, state, *memory, budget);
    ASSERT_TRUE(limited.ran);
    EXPECT_EQ(limited.result, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, loop, 3));
    EXPECT_EQ(limited.blocks, 3u);
    EXPECT_EQ(limited.stats.block_limit_exits, 1u);
    EXPECT_EQ(state.r[15], loop);

    // Stopping where the loop ends leaves its sum, which qemu's run stores first.
    state = {};
    Options stop;
    stop.stop_pc = loop + 16;
    const ModuleRun stopped = Execute(start, state, *memory, stop);
    EXPECT_EQ(stopped.result, ExecutionResult::Make(ExecutionResultKind::Branch, loop + 16, 0));
    EXPECT_EQ(state.r[0], 55u);
    EXPECT_EQ(stopped.blocks, 11u);

    // No code: not an entry, and a budget of nothing.
    state = {};
    EXPECT_FALSE(Execute(start + 4, state, *memory, {}).ran);
    Options nothing;
    nothing.budget = 0;
    EXPECT_FALSE(Execute(start, state, *memory, nothing).ran);
}

TEST(FixtureTitleModule, WholeProgramCallsTheBlockEntryCallbackAsListed) {
    WEXOR_REQUIRE_ISOLATED("title_module.fixture_v2");
    LoadModuleUnderTest();
    const std::uint32_t start = fixture_files::Symbol("_start");
    const std::uint32_t loop = fixture_files::Symbol("sum_loop");
    const std::uint32_t function = fixture_files::Symbol("multiply_add");
    auto memory = fixture_files::MapProgram();

    WexorAotBlockEntryFilter listed{};
    WexorAotBlockEntryFilterAdd(listed, function);
    WexorAotBlockEntryFilter empty_filter{};

    struct Case {
        const char* name;
        std::vector<std::uint32_t> list;
        const WexorAotBlockEntryFilter* filter;
        bool skip_first;
        std::size_t calls;
        std::uint32_t first;
    };
    const Case cases[] = {
        {"empty list: every block", {}, nullptr, false, 14, start},
        {"empty list, first skipped", {}, nullptr, true, 13, loop},
        {"listed pc with its filter bit", {function}, &listed, false, 1, function},
        {"listed pc without a filter", {loop, function}, nullptr, false, 11, loop},
        {"filter without the pc's bit", {function}, &empty_filter, false, 0, 0},
    };
    for (const Case& test : cases) {
        GuestState state{};
        Entries entries;
        Options options;
        options.callback = &RecordEntry;
        options.callback_context = &entries;
        options.entry_list = test.list;
        options.filter = test.filter;
        options.skip_first = test.skip_first;
        const ModuleRun run = Execute(start, state, *memory, options);
        EXPECT_TRUE(run.ran) << test.name;
        EXPECT_EQ(entries.pcs.size(), test.calls) << test.name;
        if (!entries.pcs.empty()) {
            EXPECT_EQ(entries.pcs.front(), test.first) << test.name;
        }
        EXPECT_TRUE(entries.active_inside) << test.name;
    }
    EXPECT_FALSE(WexorWholeAotPluginExecutionActive());
}

struct ExitRequest {
    std::uint32_t pc = 0;
    GuestState state{};
};

void ExitAtEntry(std::uint32_t pc, GuestState& state, MemoryBus&, void* context) {
    auto* request = static_cast<ExitRequest*>(context);
    if (pc != request->pc) {
        return;
    }
    request->state = state;
    request->state.r[0] = 0xDEAD;
    request->state.vfp[3] = 0x12345678;
    WexorWholeAotPluginObservableExit(pc, request->state);
}

TEST(FixtureTitleModule, WholeProgramEndsAtAnObservableExit) {
    WEXOR_REQUIRE_ISOLATED("title_module.fixture_v2");
    LoadModuleUnderTest();
    auto memory = fixture_files::MapProgram();
    GuestState state{};
    ExitRequest request;
    request.pc = fixture_files::Symbol("multiply_add");
    Options options;
    options.callback = &ExitAtEntry;
    options.callback_context = &request;
    const ModuleRun run = Execute(fixture_files::Symbol("_start"), state, *memory, options);
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::Branch, request.pc, 0));
    EXPECT_EQ(std::memcmp(&state, &request.state, sizeof(GuestState)), 0);
    EXPECT_EQ(gWexorWholeAotObservableExitSnapshot.valid, 0);
    EXPECT_FALSE(WexorWholeAotPluginExecutionActive());
}

TEST(FixtureTitleModule, WholeProgramEndsAtCallsFaultsAndUnsupportedCode) {
    WEXOR_REQUIRE_ISOLATED("title_module.fixture_v2");
    LoadModuleUnderTest();
    const std::uint32_t call = fixture_files::Symbol("call_external");
    const std::uint32_t store = fixture_files::Symbol("store_to_r0");
    const std::uint32_t unsupported = fixture_files::Symbol("unsupported_instruction");
    const std::uint32_t external = fixture_files::Symbol("external_function");

    struct Case {
        const char* name;
        std::uint32_t pc;
        std::uint32_t r0;
        WexorWholeAotExternalCall external_call;
        ExecutionResult result;
        std::uint32_t result_r0;
        std::uint64_t WexorWholeAotStats::*counter;
    };
    const Case cases[] = {
        {"call handled natively", call, 0, &TimesTenNatively,
         ExecutionResult::Make(ExecutionResultKind::SupervisorCall, call + 12, 1), 51,
         &WexorWholeAotStats::external_calls},
        {"call left to guest code", call, 0, &ContinueInGuest,
         ExecutionResult::Make(ExecutionResultKind::Branch, external, 0), 5, &WexorWholeAotStats::external_calls},
        {"call that faults", call, 0, &FaultsNatively,
         ExecutionResult::Make(ExecutionResultKind::MemoryFault, external, 0xDEAD0000), 5,
         &WexorWholeAotStats::memory_faults},
        {"store to unmapped memory", store, 0x00500000, &ContinueInGuest,
         ExecutionResult::Make(ExecutionResultKind::MemoryFault, store + 4, 0x00500000), 0x00500000,
         &WexorWholeAotStats::memory_faults},
        {"store to read-only code", store, call, &ContinueInGuest,
         ExecutionResult::Make(ExecutionResultKind::MemoryFault, store + 4, call), call,
         &WexorWholeAotStats::memory_faults},
        {"instruction the module does not compile", unsupported, 7, &ContinueInGuest,
         ExecutionResult::Make(ExecutionResultKind::Fallback, unsupported, 0xE16F0F11,
                               FallbackReason::UnsupportedOperation),
         7, &WexorWholeAotStats::unsupported_exits},
    };
    for (const Case& test : cases) {
        auto memory = fixture_files::MapProgram();
        GuestState state{};
        state.r[0] = test.r0;
        Options options;
        options.external_call = test.external_call;
        const ModuleRun run = Execute(test.pc, state, *memory, options);
        ASSERT_TRUE(run.ran) << test.name;
        EXPECT_EQ(run.result, test.result) << test.name;
        EXPECT_EQ(state.r[15], test.result.pc) << test.name;
        EXPECT_EQ(state.r[0], test.result_r0) << test.name;
        EXPECT_EQ(run.stats.*test.counter, 1u) << test.name;
        if (test.pc == call) {
            EXPECT_EQ(state.r[14], call + 8) << test.name;
        }
    }
}

}  // namespace
