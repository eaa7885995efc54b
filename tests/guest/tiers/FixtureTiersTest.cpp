// The tiers over the fixture modules (each in its own CTest entry, see tests/guest/runloop.cmake): the
// fixture program runs like under qemu-arm, the stop PC, the entry-point lists, and the block-entry
// filter cache, which must follow the contents of the caller's list rather than its address.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/module/support/FixtureProgramFiles.h"
#include "tests/guest/process/support/FixtureModule.h"
#include "runtime/guest/tiers/ManualCompiledFunctions.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

constexpr char kPrefix[] = "tiers.fixture";

std::uint32_t Symbol(const char* name) {
    return fixture_files::Symbol(name);
}

struct EntryLog {
    std::vector<std::uint32_t> pcs;
};

void LogEntry(std::uint32_t pc, GuestState&, MemoryBus&, void* context) {
    static_cast<EntryLog*>(context)->pcs.push_back(pc);
}

struct TierRun {
    bool ran = false;
    ExecutionResult result{};
    std::uint32_t blocks = 0;
};

TierRun RunTiers(std::uint32_t pc, GuestState& state, NativeA32Memory& memory, const std::uint32_t* list,
                 std::size_t count, EntryLog* log = nullptr, std::uint32_t stop_pc = 0) {
    TierRun run;
    state.r[15] = pc;
    run.ran = ExecuteWexorCompiledFunction(pc, state, memory, &run.result, 1000000, &run.blocks,
                                           log != nullptr ? &LogEntry : nullptr, log, list, count, false, true, true,
                                           stop_pc);
    return run;
}

TEST(FixtureTiers, RunsTheProgramLikeQemu) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    auto memory = fixture_files::MapProgram();
    GuestState state{};
    EntryLog log;
    ResetWexorCompiledFunctionStats();
    const TierRun run = RunTiers(Symbol("_start"), state, *memory, nullptr, 0, &log);
    ASSERT_TRUE(run.ran);
    const std::uint32_t write_call = Symbol("multiply_add") - 16;
    EXPECT_EQ(run.result, ExecutionResult::Make(ExecutionResultKind::SupervisorCall, write_call, 0));
    EXPECT_EQ(state.r[15], write_call);
    EXPECT_EQ(run.blocks, 14u);
    // An empty list calls the block-entry callback on every block.
    EXPECT_EQ(log.pcs.size(), 14u);
    EXPECT_EQ(GetWexorCompiledFunctionStats().whole_aot.calls, 1u);
    std::string bytes(state.r[2], '\0');
    ASSERT_TRUE(memory->ReadBytes(state.r[1], {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}));
    EXPECT_EQ(bytes, fixture_files::RunProgramUnderQemu());

    // Stopping where the loop ends leaves its sum.
    state = {};
    const TierRun stopped = RunTiers(Symbol("_start"), state, *memory, nullptr, 0, nullptr, Symbol("sum_loop") + 16);
    EXPECT_EQ(stopped.result, ExecutionResult::Make(ExecutionResultKind::Branch, Symbol("sum_loop") + 16));
    EXPECT_EQ(state.r[0], 55u);

    // Not an entry of the module: no tier has code.
    state = {};
    EXPECT_FALSE(RunTiers(Symbol("_start") + 4, state, *memory, nullptr, 0).ran);
}

TEST(FixtureTiers, FilterCacheFollowsTheListContents) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    auto memory = fixture_files::MapProgram();
    const std::uint32_t function = Symbol("multiply_add");
    const std::uint32_t loop = Symbol("sum_loop");

    std::vector<std::uint32_t> list = {function, function};
    EntryLog first;
    GuestState state{};
    ASSERT_TRUE(RunTiers(Symbol("_start"), state, *memory, list.data(), list.size(), &first).ran);
    EXPECT_EQ(first.pcs, std::vector<std::uint32_t>{function});

    // The same list again: same answer.
    EntryLog again;
    state = {};
    RunTiers(Symbol("_start"), state, *memory, list.data(), list.size(), &again);
    EXPECT_EQ(again.pcs, first.pcs);

    // The same storage with new contents must not be served from the old filter.
    list[0] = loop;
    list[1] = loop;
    EntryLog changed;
    state = {};
    RunTiers(Symbol("_start"), state, *memory, list.data(), list.size(), &changed);
    EXPECT_EQ(changed.pcs, std::vector<std::uint32_t>(10, loop));

    // Equal contents at another address give the same answer.
    const std::vector<std::uint32_t> copy = list;
    EntryLog copied;
    state = {};
    RunTiers(Symbol("_start"), state, *memory, copy.data(), copy.size(), &copied);
    EXPECT_EQ(copied.pcs, changed.pcs);

    // Unsorted, and then one shorter.
    std::vector<std::uint32_t> both = {function, loop, 0x4};
    EntryLog unsorted;
    state = {};
    RunTiers(Symbol("_start"), state, *memory, both.data(), both.size(), &unsorted);
    EXPECT_EQ(unsorted.pcs.size(), 11u);
    EntryLog shorter;
    state = {};
    RunTiers(Symbol("_start"), state, *memory, both.data(), 1, &shorter);
    EXPECT_EQ(shorter.pcs, std::vector<std::uint32_t>{function});
}

TEST(FixtureTiers, EntryPointLists) {
    WEXOR_REQUIRE_FIXTURE_MODULE(kPrefix);
    const auto module = WexorWholeAotEntryPoints();
    const auto listed = WexorCompiledFunctionEntryPoints(true, false);
    EXPECT_TRUE(std::equal(module.begin(), module.end(), listed.begin(), listed.end()));
    std::set<std::uint32_t> merged(module.begin(), module.end());
    merged.insert(kCompiledFunctionEntryPoints.begin(), kCompiledFunctionEntryPoints.end());
    const auto all = WexorCompiledFunctionEntryPoints(true, true);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), merged.begin(), merged.end()));
    // The fixture programs stay away from the hand-written PCs.
    for (std::uint32_t pc : kCompiledFunctionEntryPoints) {
        EXPECT_FALSE(std::binary_search(module.begin(), module.end(), pc)) << std::hex << pc;
    }
}

}  // namespace
