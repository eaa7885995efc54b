// The dispatcher: block budget, lookups, and the order and contracts of its callbacks.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/guest/cpu/support/FlatMemory.h"
#include "runtime/guest/cpu/Dispatcher.h"

namespace wexor::recomp::a32 {
namespace {

using testing::FlatMemory;

constexpr std::uint32_t kData = 0x00200000;

PackedOp Op(std::uint32_t word, PackedOpKind kind) {
    return PackedOp{word, MakePackedOpMeta(kind, Condition::AL)};
}

// b .+8 at any address: each block is one branch to the block after the next word.
constexpr std::uint32_t kBranchPlus8 = 0xEA000000u;

// Three one-operation blocks at 0x1000, 0x1008 and 0x1010, each branching 8 bytes on, and an add at 0x1020.
struct ChainRegistry {
    ChainRegistry() {
        blocks = {
            Block{0x1000, &branch, 1, 0},
            Block{0x1008, &branch, 1, 0},
            Block{0x1010, &branch, 1, 0},
            Block{0x1020, &add, 1, 1},
        };
        range = BlockRange{0x1000, 0x1FFF, blocks.data(), static_cast<std::uint32_t>(blocks.size())};
        registry = Registry{&range, 1, nullptr, 0};
    }

    PackedOp branch = Op(kBranchPlus8, PackedOpKind::Branch);
    PackedOp add = Op(0xE2800001u /* add r0, r0, #1 */, PackedOpKind::Add);
    std::vector<Block> blocks;
    BlockRange range{};
    Registry registry{};
};

ExecutionResult DispatchPlain(const Registry& registry, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                              std::uint32_t max_blocks, FallbackHandler fallback = nullptr, void* context = nullptr) {
    return Dispatch(registry, pc, state, bus, fallback, context, max_blocks, nullptr, nullptr, nullptr, 0, nullptr,
                    nullptr, nullptr, 0, nullptr, nullptr);
}

TEST(Dispatch, BudgetAndMissingBlocks) {
    static const ChainRegistry chain;  // lives as long as the lookup cache may name its blocks
    FlatMemory memory(kData, 0x10);
    GuestState state{};
    EXPECT_EQ(DispatchPlain(chain.registry, 0x1000, state, memory, 3),
              ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, 0x1018, 3));
    EXPECT_EQ(state.r[kRegPc], 0x1018u);

    // 0x1018 has no block: the chain runs out before the budget does.
    EXPECT_EQ(DispatchPlain(chain.registry, 0x1000, state, memory, 10),
              ExecutionResult::Make(ExecutionResultKind::MissingBlock, 0x1018));
    EXPECT_EQ(state.r[kRegPc], 0x1018u);

    EXPECT_EQ(DispatchPlain(chain.registry, 0x1008, state, memory, 0),
              ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, 0x1008, 0));

    const Registry empty{nullptr, 0, nullptr, 0};
    EXPECT_EQ(DispatchPlain(empty, 0x4000, state, memory, 100),
              ExecutionResult::Make(ExecutionResultKind::MissingBlock, 0x4000));
    EXPECT_EQ(state.r[kRegPc], 0x4000u);
}

struct FallbackLog {
    std::vector<std::uint32_t> pcs;
    std::vector<PackedOp> ops;
    ExecutionResult answer;
};

ExecutionResult NoBlockHandler(FallbackReason reason, std::uint32_t pc, const PackedOp& op, GuestState&, MemoryBus&,
                               void* context) {
    auto* log = static_cast<FallbackLog*>(context);
    EXPECT_EQ(reason, FallbackReason::NoBlock);
    log->pcs.push_back(pc);
    log->ops.push_back(op);
    return log->answer;
}

TEST(Dispatch, FallbackHandlerForMissingBlocks) {
    const Registry empty{nullptr, 0, nullptr, 0};
    FlatMemory memory(kData, 0x10);
    GuestState state{};
    {
        FallbackLog log;
        log.answer = ExecutionResult::Make(ExecutionResultKind::Fallback, 0x5000, 0x57);
        EXPECT_EQ(DispatchPlain(empty, 0x5000, state, memory, 10, NoBlockHandler, &log),
                  ExecutionResult::Make(ExecutionResultKind::Fallback, 0x5000, 0x57, FallbackReason::NoBlock));
        ASSERT_EQ(log.ops.size(), 1u);
        EXPECT_EQ(log.ops[0].word, 0u);
        EXPECT_EQ(log.ops[0].Kind(), PackedOpKind::HostFallback);
        EXPECT_EQ(log.ops[0].Cond(), Condition::AL);
    }
    {
        // A handler that keeps answering Branch uses up the budget instead of holding the loop.
        FallbackLog log;
        log.answer = ExecutionResult::Make(ExecutionResultKind::Branch, 0x6000);
        EXPECT_EQ(DispatchPlain(empty, 0x5000, state, memory, 4, NoBlockHandler, &log),
                  ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, 0x6000, 4));
        EXPECT_EQ(log.pcs, (std::vector<std::uint32_t>{0x5000, 0x6000, 0x6000, 0x6000}));
    }
    {
        // Other kinds come back as they are, with r15 at their pc.
        FallbackLog log;
        log.answer = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, 0x5100, 3);
        EXPECT_EQ(DispatchPlain(empty, 0x5000, state, memory, 4, NoBlockHandler, &log), log.answer);
        EXPECT_EQ(state.r[kRegPc], 0x5100u);
    }
}

struct CallbackLog {
    std::vector<std::uint32_t> entries;
    std::vector<std::uint32_t> natives;
    std::vector<std::uint32_t> native_blocks;
    std::vector<std::uint32_t> remaining;
    bool handle_native_block = false;
    std::uint32_t native_block_blocks = 1;
    ExecutionResult native_block_result;
};

void OnEntry(std::uint32_t pc, GuestState&, MemoryBus&, void* context) {
    static_cast<CallbackLog*>(context)->entries.push_back(pc);
}

bool OnNativeFunction(std::uint32_t pc, GuestState& state, MemoryBus&, ExecutionResult* result, void* context) {
    static_cast<CallbackLog*>(context)->natives.push_back(pc);
    state.r[1] += 1;
    *result = ExecutionResult::Make(ExecutionResultKind::Continue, 0x1010);
    return true;
}

bool OnNativeBlock(std::uint32_t pc, GuestState&, MemoryBus&, ExecutionResult* result, std::uint32_t remaining,
                   std::uint32_t* blocks_used, void* context) {
    auto* log = static_cast<CallbackLog*>(context);
    log->native_blocks.push_back(pc);
    log->remaining.push_back(remaining);
    EXPECT_EQ(result->kind, ExecutionResultKind::Continue);
    EXPECT_EQ(result->pc, 0u);
    EXPECT_EQ(*blocks_used, 1u);
    if (!log->handle_native_block) {
        return false;
    }
    *result = log->native_block_result;
    *blocks_used = log->native_block_blocks;
    return true;
}

TEST(Dispatch, CallbacksInOrder) {
    static const ChainRegistry chain;
    FlatMemory memory(kData, 0x10);
    const std::uint32_t natives[] = {0x1008};
    const std::uint32_t entries[] = {0x1010, 0x1000};  // unsorted on purpose

    GuestState state{};
    CallbackLog log;
    // 0x1000 runs as a block, 0x1008 natively (on to 0x1010), 0x1010 branches to 0x1018, which has no block
    // and is offered to the native-block callback, which declines.
    const ExecutionResult result = Dispatch(chain.registry, 0x1000, state, memory, nullptr, nullptr, 100, OnEntry, &log,
                                            entries, 2, OnNativeFunction, &log, natives, 1, OnNativeBlock, &log);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::MissingBlock, 0x1018));
    EXPECT_EQ(log.entries, (std::vector<std::uint32_t>{0x1000, 0x1010}));
    EXPECT_EQ(log.natives, std::vector<std::uint32_t>{0x1008});
    EXPECT_EQ(log.native_blocks, std::vector<std::uint32_t>{0x1018});
    EXPECT_EQ(log.remaining, std::vector<std::uint32_t>{97});
    EXPECT_EQ(state.r[1], 1u);

    // An empty entry list means every PC.
    CallbackLog every;
    Dispatch(chain.registry, 0x1000, state, memory, nullptr, nullptr, 100, OnEntry, &every, nullptr, 0, nullptr,
             nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(every.entries, (std::vector<std::uint32_t>{0x1000, 0x1008, 0x1010, 0x1018}));
}

TEST(Dispatch, NativeBlocksAtFunctionEntriesAndTheirBudget) {
    static const ChainRegistry chain;
    FlatMemory memory(kData, 0x10);
    GuestState state{};
    {
        // Declined at a function entry: the block runs.
        CallbackLog log;
        Dispatch(chain.registry, 0x1020, state, memory, nullptr, nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr,
                 nullptr, nullptr, 0, OnNativeBlock, &log);
        EXPECT_EQ(log.native_blocks, std::vector<std::uint32_t>{0x1020});
        EXPECT_EQ(state.r[0], 1u);
    }
    {
        // Handled: its blocks count, clamped to what remains.
        CallbackLog log;
        log.handle_native_block = true;
        log.native_block_blocks = 50;
        log.native_block_result = ExecutionResult::Make(ExecutionResultKind::Branch, 0x1000);
        EXPECT_EQ(Dispatch(chain.registry, 0x1020, state, memory, nullptr, nullptr, 10, nullptr, nullptr, nullptr, 0,
                           nullptr, nullptr, nullptr, 0, OnNativeBlock, &log),
                  ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, 0x1000, 10));
        EXPECT_EQ(state.r[0], 1u);
        // A count of 0 still uses one block.
        log.native_blocks.clear();
        log.native_block_blocks = 0;
        log.native_block_result = ExecutionResult::Make(ExecutionResultKind::Continue, 0x1020);
        EXPECT_EQ(Dispatch(chain.registry, 0x1020, state, memory, nullptr, nullptr, 3, nullptr, nullptr, nullptr, 0,
                           nullptr, nullptr, nullptr, 0, OnNativeBlock, &log),
                  ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, 0x1020, 3));
        EXPECT_EQ(log.native_blocks.size(), 3u);
        // Kinds above Branch are returned with r15 at their pc.
        log.native_block_result = ExecutionResult::Make(ExecutionResultKind::MemoryFault, 0x1024, 0x99);
        EXPECT_EQ(Dispatch(chain.registry, 0x1020, state, memory, nullptr, nullptr, 3, nullptr, nullptr, nullptr, 0,
                           nullptr, nullptr, nullptr, 0, OnNativeBlock, &log),
                  log.native_block_result);
        EXPECT_EQ(state.r[kRegPc], 0x1024u);
    }
}

}  // namespace
}  // namespace wexor::recomp::a32
