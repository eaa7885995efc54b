// The block executor's own rules: packed conditions and meta bits, refusals, fallbacks and handler
// results, native-function branches, and the results it makes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/guest/cpu/support/FlatMemory.h"
#include "runtime/guest/cpu/BlockExecutor.h"

namespace wexor::recomp::a32 {
namespace {

using testing::FlatMemory;

constexpr std::uint32_t kStart = 0x00100000;
constexpr std::uint32_t kData = 0x00200000;

PackedOp Op(std::uint32_t word, PackedOpKind kind, Condition condition = Condition::AL, std::uint32_t flags = 0) {
    return PackedOp{word, MakePackedOpMeta(kind, condition, flags)};
}

PackedOp RawOp(std::uint32_t word, std::uint32_t meta) {
    return PackedOp{word, meta};
}

struct BlockRun {
    explicit BlockRun(std::vector<PackedOp> ops_in) : ops(std::move(ops_in)), memory(kData, 0x100) {
        state.r[kRegPc] = 0xDEAD0000u;
    }

    ExecutionResult Execute(FallbackHandler fallback = nullptr, void* context = nullptr,
                            NativeFunctionCallback native = nullptr, void* native_context = nullptr,
                            const std::vector<std::uint32_t>& native_pcs = {}) {
        const Block block{kStart, ops.data(), static_cast<std::uint32_t>(ops.size()), 0};
        return ExecuteBlock(block, state, memory, fallback, context, native, native_context, native_pcs.data(),
                            native_pcs.size());
    }

    std::vector<PackedOp> ops;
    GuestState state{};
    FlatMemory memory;
};

struct HandlerLog {
    std::vector<FallbackReason> reasons;
    std::vector<std::uint32_t> pcs;
    std::vector<std::uint32_t> r15_at_call;
    ExecutionResult answer = ExecutionResult::Make(ExecutionResultKind::Fallback, 0);
    bool continue_after = false;
};

ExecutionResult RecordingHandler(FallbackReason reason, std::uint32_t pc, const PackedOp&, GuestState& state,
                                 MemoryBus&, void* context) {
    auto* log = static_cast<HandlerLog*>(context);
    log->reasons.push_back(reason);
    log->pcs.push_back(pc);
    log->r15_at_call.push_back(state.r[kRegPc]);
    if (log->continue_after) {
        return ExecutionResult::Make(ExecutionResultKind::Continue, pc + 4);
    }
    ExecutionResult answer = log->answer;
    answer.pc = pc;
    return answer;
}

TEST(ExecuteBlock, EmptyAndNullBlocks) {
    GuestState state{};
    FlatMemory memory(kData, 0x10);
    const Block empty{kStart, nullptr, 0, 0};
    EXPECT_EQ(ExecuteBlock(empty, state, memory, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
              ExecutionResult::Make(ExecutionResultKind::Continue, kStart));
    EXPECT_EQ(state.r[kRegPc], kStart);
    const Block null_ops{kStart + 8, nullptr, 3, 0};
    EXPECT_EQ(
        ExecuteBlock(null_ops, state, memory, nullptr, nullptr, nullptr, nullptr, nullptr, 0),
        ExecutionResult::Make(ExecutionResultKind::Fallback, kStart + 8, 0, FallbackReason::UnsupportedOperation));
    EXPECT_EQ(state.r[kRegPc], kStart + 8);
}

TEST(ExecuteBlock, PackedConditionDecidesAndUnknownKindsAreSkipped) {
    BlockRun run({
        Op(0xE3A00001u /* mov r0, #1 */, PackedOpKind::MoveImmediate, Condition::NV),
        Op(0xE3A01002u /* mov r1, #2 */, PackedOpKind::MoveImmediate, Condition::EQ),
        Op(0xE3A02003u /* mov r2, #3 (its own field says AL) */, PackedOpKind::MoveImmediate, Condition::NE),
        RawOp(0xE3A03004u, 17u | (14u << 8)),
        RawOp(0xEF000000u, 255u | (14u << 8)),
    });
    run.state.cpsr = kCpsrZ;
    EXPECT_EQ(run.Execute(), ExecutionResult::Make(ExecutionResultKind::Continue, kStart + 20));
    EXPECT_EQ(run.state.r[0], 0u);
    EXPECT_EQ(run.state.r[1], 2u);
    EXPECT_EQ(run.state.r[2], 0u);
    EXPECT_EQ(run.state.r[3], 0u);
    EXPECT_EQ(run.state.r[kRegPc], kStart + 20);
}

TEST(ExecuteBlock, MovesAddSubCmpAndFlags) {
    BlockRun run({
        Op(0xE3E00000u /* mvn-shaped word: the move kind moves the operand (0) */, PackedOpKind::MoveImmediate),
        Op(0xE1A01062u /* mov r1, r2, rrx */, PackedOpKind::MoveRegister, Condition::AL, kPackedOpSetFlags),
        Op(0xE2833001u /* add r3, r3, #1 */, PackedOpKind::Add),
        Op(0xE0544005u /* subs r4, r4, r5 */, PackedOpKind::Sub),
        Op(0xE35F0000u /* cmp pc, #0: r15 reads as A + 8 */, PackedOpKind::Cmp),
    });
    run.state.r[2] = 3;
    run.state.cpsr = kCpsrC;
    run.state.r[3] = 0xFFFFFFFFu;
    run.state.r[4] = 5;
    run.state.r[5] = 5;
    EXPECT_EQ(run.Execute().kind, ExecutionResultKind::Continue);
    EXPECT_EQ(run.state.r[0], 0u);
    EXPECT_EQ(run.state.r[1], 0x80000001u);
    EXPECT_EQ(run.state.r[3], 0u);
    EXPECT_EQ(run.state.r[4], 0u);
    // CMP pc (0x100018) with 0: not zero, no borrow, positive.
    EXPECT_EQ(run.state.cpsr, kCpsrC);
}

TEST(ExecuteBlock, WritesToPcBranchOrAreRefused) {
    struct Case {
        const char* name;
        PackedOp op;
        ExecutionResult expected;
    };
    const ExecutionResult refused =
        ExecutionResult::Make(ExecutionResultKind::Fallback, kStart + 4, 0, FallbackReason::UnsupportedOperation);
    const auto refused_word = [&](std::uint32_t word) {
        ExecutionResult result = refused;
        result.detail = word;
        return result;
    };
    const Case cases[] = {
        {"mov pc, r1", Op(0xE1A0F001u, PackedOpKind::MoveRegister),
         ExecutionResult::Make(ExecutionResultKind::Branch, 0x00300000u)},
        {"movs pc, r1", Op(0xE1B0F001u, PackedOpKind::MoveRegister), refused_word(0xE1B0F001u)},
        {"mov pc, r1 with the meta flag bit",
         Op(0xE1A0F001u, PackedOpKind::MoveRegister, Condition::AL, kPackedOpSetFlags), refused_word(0xE1A0F001u)},
        {"add pc, pc, #4", Op(0xE28FF004u, PackedOpKind::Add),
         ExecutionResult::Make(ExecutionResultKind::Branch, kStart + 4 + 12)},
        {"subs pc, lr, #4", Op(0xE25EF004u, PackedOpKind::Sub), refused_word(0xE25EF004u)},
        {"ldr r0, [r1, r2, lsl r3]", Op(0xE7910312u, PackedOpKind::LoadWord), refused_word(0xE7910312u)},
        {"ldr r0, [pc, #4]!", Op(0xE5BF0004u, PackedOpKind::LoadWord), refused_word(0xE5BF0004u)},
        {"ldr r0, [pc], #4", Op(0xE49F0004u, PackedOpKind::LoadWord), refused_word(0xE49F0004u)},
        {"ldr r0, [pc, #4] with meta write-back",
         Op(0xE59F0004u, PackedOpKind::LoadWord, Condition::AL, kPackedOpWriteback), refused_word(0xE59F0004u)},
        {"ldr pc, [r1]", Op(0xE591F000u, PackedOpKind::LoadWord),
         ExecutionResult::Make(ExecutionResultKind::Branch, 0x00400000u)},
        {"svc #0x123456", Op(0xEF123456u, PackedOpKind::Svc),
         ExecutionResult::Make(ExecutionResultKind::SupervisorCall, kStart + 4, 0x123456u)},
        {"hand-over without a handler", Op(0xE320F000u, PackedOpKind::HostFallback), refused_word(0xE320F000u)},
    };
    for (const Case& c : cases) {
        BlockRun run({Op(0xE3A0A001u /* mov r10, #1 */, PackedOpKind::MoveImmediate), c.op,
                      Op(0xE3A0B001u /* mov r11, #1: never reached */, PackedOpKind::MoveImmediate)});
        run.state.r[1] = 0x00300000u;
        run.state.r[0] = 0x77u;
        if (c.op.KindValue() == 5 && ((c.op.word >> 12) & 15u) == 15u) {
            run.state.r[1] = kData;
            run.memory.SetWord(kData, 0x00400000u);
        }
        const std::uint32_t cpsr = run.state.cpsr;
        EXPECT_EQ(run.Execute(), c.expected) << c.name;
        EXPECT_EQ(run.state.r[kRegPc], c.expected.pc) << c.name;
        EXPECT_EQ(run.state.r[10], 1u) << c.name;
        EXPECT_EQ(run.state.r[11], 0u) << c.name;
        if (c.expected.kind == ExecutionResultKind::Fallback) {
            EXPECT_EQ(run.state.r[0], 0x77u) << c.name << ": a refused operation changes nothing";
            EXPECT_EQ(run.state.cpsr, cpsr) << c.name;
        }
    }
}

TEST(ExecuteBlock, WordTransfersFollowMetaBits) {
    struct Case {
        const char* name;
        PackedOp op;
        std::uint32_t address;  // accessed
        std::uint32_t base_after;
    };
    const std::uint32_t base = kData + 0x40;
    const Case cases[] = {
        {"ldr r0, [r1, #8]", Op(0xE5910008u, PackedOpKind::LoadWord), base + 8, base},
        {"ldr r0, [r1, #8]!", Op(0xE5B10008u, PackedOpKind::LoadWord), base + 8, base + 8},
        {"ldr r0, [r1], #8", Op(0xE4910008u, PackedOpKind::LoadWord), base, base + 8},
        {"ldr r0, [r1, #8] + write-back", Op(0xE5910008u, PackedOpKind::LoadWord, Condition::AL, kPackedOpWriteback),
         base + 8, base + 8},
        {"ldr r0, [r1, #8] + post-indexed",
         Op(0xE5910008u, PackedOpKind::LoadWord, Condition::AL, kPackedOpPostIndexed), base, base + 8},
        {"ldr r0, [r1, #8] + subtract", Op(0xE5910008u, PackedOpKind::LoadWord, Condition::AL, kPackedOpSubtract),
         base - 8, base},
        {"ldr r0, [r1, -r2, lsl #2]", Op(0xE7110102u, PackedOpKind::LoadWord), base - 12, base},
        {"str r0, [r1, #-4]!", Op(0xE5210004u, PackedOpKind::StoreWord), base - 4, base - 4},
        {"str r0, [r1], r2", Op(0xE6810002u, PackedOpKind::StoreWord), base, base + 3},
    };
    for (const Case& c : cases) {
        BlockRun run({c.op});
        run.state.r[1] = base;
        run.state.r[2] = 3;
        const bool load = c.op.KindValue() == 5;
        if (load) {
            run.memory.SetWord(c.address, 0xA1B2C3D4u);
        } else {
            run.state.r[0] = 0x0BADF00Du;
        }
        EXPECT_EQ(run.Execute(), ExecutionResult::Make(ExecutionResultKind::Continue, kStart + 4)) << c.name;
        EXPECT_EQ(run.state.r[1], c.base_after) << c.name;
        if (load) {
            EXPECT_EQ(run.state.r[0], 0xA1B2C3D4u) << c.name;
        } else {
            EXPECT_EQ(run.memory.Word(c.address), 0x0BADF00Du) << c.name;
        }
    }
}

TEST(ExecuteBlock, LoadedValueWinsOverBaseWriteBackAndStrStoresPcPlusEight) {
    BlockRun run({Op(0xE4B11004u /* ldrt-shaped ldr r1, [r1], #4 */, PackedOpKind::LoadWord),
                  Op(0xE582F000u /* str pc, [r2] */, PackedOpKind::StoreWord)});
    run.state.r[1] = kData;
    run.state.r[2] = kData + 0x80;
    run.memory.SetWord(kData, 0x12345678u);
    EXPECT_EQ(run.Execute().kind, ExecutionResultKind::Continue);
    EXPECT_EQ(run.state.r[1], 0x12345678u);
    EXPECT_EQ(run.memory.Word(kData + 0x80), kStart + 4 + 8);
}

TEST(ExecuteBlock, MemoryFaultStopsAtTheOperation) {
    BlockRun run({Op(0xE3A00001u, PackedOpKind::MoveImmediate),
                  Op(0xE5910000u /* ldr r0, [r1] */, PackedOpKind::LoadWord),
                  Op(0xE3A00002u, PackedOpKind::MoveImmediate)});
    run.state.r[1] = 0x00900000u;
    EXPECT_EQ(run.Execute(), ExecutionResult::Make(ExecutionResultKind::MemoryFault, kStart + 4, 0x00900000u));
    EXPECT_EQ(run.state.r[kRegPc], kStart + 4);
    EXPECT_EQ(run.state.r[0], 1u);
}

TEST(ExecuteBlock, BranchesAndLinks) {
    struct Case {
        const char* name;
        PackedOp op;
        std::uint32_t target;
        bool link;
    };
    const Case cases[] = {
        {"b .+0x100", Op(0xEA00003Eu, PackedOpKind::Branch), kStart + 4 + 0x100, false},
        {"bl .-8", Op(0xEBFFFFFCu, PackedOpKind::Branch), kStart + 4 - 8, true},
        {"b with the meta link bit", Op(0xEA00003Eu, PackedOpKind::Branch, Condition::AL, kPackedOpLink),
         kStart + 4 + 0x100, true},
        {"bx r3", Op(0xE12FFF13u, PackedOpKind::BranchExchange), 0x00300001u, false},
        {"blx lr (target read before lr is written)", Op(0xE12FFF3Eu, PackedOpKind::BranchExchange), 0x00500000u, true},
        {"bx pc", Op(0xE12FFF1Fu, PackedOpKind::BranchExchange), kStart + 4 + 8, false},
    };
    for (const Case& c : cases) {
        BlockRun run({Op(0xE3A00001u, PackedOpKind::MoveImmediate), c.op});
        run.state.r[3] = 0x00300001u;
        run.state.r[kRegLr] = 0x00500000u;
        EXPECT_EQ(run.Execute(), ExecutionResult::Make(ExecutionResultKind::Branch, c.target)) << c.name;
        EXPECT_EQ(run.state.r[kRegPc], c.target) << c.name;
        EXPECT_EQ(run.state.r[kRegLr], c.link ? kStart + 8 : 0x00500000u) << c.name;
    }
}

struct NativeLog {
    std::vector<std::uint32_t> calls;
    bool handle = false;
};

bool NativeFunction(std::uint32_t pc, GuestState& state, MemoryBus&, ExecutionResult* result, void* context) {
    auto* log = static_cast<NativeLog*>(context);
    log->calls.push_back(pc);
    if (!log->handle) {
        return false;
    }
    state.r[0] = 99;
    // A result of the callback's own making: returned as it is, r15 included.
    *result = ExecutionResult::Make(ExecutionResultKind::Continue, state.r[kRegLr], 7);
    return true;
}

TEST(ExecuteBlock, NativeFunctionBranches) {
    const std::uint32_t target = kStart + 0x108;  // the bl at kStart + 4
    const std::vector<std::uint32_t> pcs = {0x00100000u, target, 0x00200000u};
    {
        // Declined: a plain branch with r14 already written.
        BlockRun run({Op(0xE3A00001u, PackedOpKind::MoveImmediate), Op(0xEB00003Fu, PackedOpKind::Branch)});
        NativeLog log;
        EXPECT_EQ(run.Execute(nullptr, nullptr, NativeFunction, &log, pcs),
                  ExecutionResult::Make(ExecutionResultKind::Branch, target));
        EXPECT_EQ(log.calls, std::vector<std::uint32_t>{target});
        EXPECT_EQ(run.state.r[kRegLr], kStart + 8);
    }
    {
        // Handled: the callback's result comes back unchanged.
        BlockRun run({Op(0xE3A00001u, PackedOpKind::MoveImmediate), Op(0xEB00003Fu, PackedOpKind::Branch)});
        NativeLog log;
        log.handle = true;
        EXPECT_EQ(run.Execute(nullptr, nullptr, NativeFunction, &log, pcs),
                  ExecutionResult::Make(ExecutionResultKind::Continue, kStart + 8, 7));
        EXPECT_EQ(run.state.r[0], 99u);
    }
    {
        // Only branches that link are offered; PCs outside the list are not.
        BlockRun run({Op(0xEA000040u /* b */, PackedOpKind::Branch)});
        NativeLog log;
        log.handle = true;
        EXPECT_EQ(run.Execute(nullptr, nullptr, NativeFunction, &log, pcs).kind, ExecutionResultKind::Branch);
        BlockRun other({Op(0xEB000041u /* bl to a PC not listed */, PackedOpKind::Branch)});
        EXPECT_EQ(other.Execute(nullptr, nullptr, NativeFunction, &log, pcs).kind, ExecutionResultKind::Branch);
        EXPECT_TRUE(log.calls.empty());
    }
}

TEST(ExecuteBlock, ExecutorFallbacksGoToTheHandlerWithTheirReason) {
    struct Case {
        const char* name;
        PackedOp op;
        FallbackReason reason;
    };
    const Case cases[] = {
        {"core: sel", Op(0xE6800FB0u, PackedOpKind::Core), FallbackReason::CoreInstruction},
        {"system group: add", Op(0xE0810002u, PackedOpKind::System), FallbackReason::CoreInstruction},
        {"ALU group: ldr", Op(0xE5910000u, PackedOpKind::Alu), FallbackReason::CoreInstruction},
        {"memory group: add", Op(0xE0810002u, PackedOpKind::LoadStore), FallbackReason::CoreInstruction},
        {"VFP transport: add", Op(0xE0810002u, PackedOpKind::VfpTransport), FallbackReason::VfpInstruction},
        {"VFP scalar: add", Op(0xE0810002u, PackedOpKind::VfpScalar), FallbackReason::VfpInstruction},
    };
    for (const Case& c : cases) {
        {
            BlockRun run({Op(0xE3A00001u, PackedOpKind::MoveImmediate), c.op});
            EXPECT_EQ(run.Execute(),
                      ExecutionResult::Make(ExecutionResultKind::Unimplemented, kStart + 4, c.op.word, c.reason))
                << c.name;
            EXPECT_EQ(run.state.r[kRegPc], kStart + 4) << c.name;
        }
        {
            // A handler's fallback without a reason gets the one it was called with; Continue ends the block.
            BlockRun run(
                {Op(0xE3A00001u, PackedOpKind::MoveImmediate), c.op, Op(0xE3A00002u, PackedOpKind::MoveImmediate)});
            HandlerLog log;
            log.answer = ExecutionResult::Make(ExecutionResultKind::Unimplemented, 0, 5);
            EXPECT_EQ(run.Execute(RecordingHandler, &log),
                      ExecutionResult::Make(ExecutionResultKind::Unimplemented, kStart + 4, 5, c.reason))
                << c.name;
            EXPECT_EQ(log.r15_at_call, std::vector<std::uint32_t>{kStart + 4}) << c.name;
            log.continue_after = true;
            BlockRun again({c.op, Op(0xE3A00002u, PackedOpKind::MoveImmediate)});
            EXPECT_EQ(again.Execute(RecordingHandler, &log),
                      ExecutionResult::Make(ExecutionResultKind::Continue, kStart + 4))
                << c.name;
            EXPECT_EQ(again.state.r[0], 0u) << c.name;
        }
    }
}

TEST(ExecuteBlock, ExecutorResultsOtherThanContinueEndTheBlock) {
    BlockRun run({Op(0xE0810002u /* add r0, r1, r2 */, PackedOpKind::Alu),
                  Op(0xE320F003u /* wfi */, PackedOpKind::Core), Op(0xE3A00002u, PackedOpKind::MoveImmediate)});
    run.state.r[1] = 1;
    run.state.r[2] = 2;
    EXPECT_EQ(run.Execute(), ExecutionResult::Make(ExecutionResultKind::Wait, kStart + 8, 0xE320F003u));
    EXPECT_EQ(run.state.r[0], 3u);
}

TEST(ExecuteBlock, HostOperationsContinueWhenTheHandlerSaysSo) {
    BlockRun run({Op(0xE320F000u, PackedOpKind::HostFallback),
                  Op(0xE3A00002u /* mov r0, #2 */, PackedOpKind::MoveImmediate),
                  Op(0xE1A0F001u /* mov pc, r1 */, PackedOpKind::MoveRegister, Condition::AL, kPackedOpSetFlags)});
    HandlerLog log;
    log.continue_after = true;
    // The refused move is handed over too, and the handler's Continue then ends the block.
    EXPECT_EQ(run.Execute(RecordingHandler, &log), ExecutionResult::Make(ExecutionResultKind::Continue, kStart + 12));
    EXPECT_EQ(run.state.r[0], 2u);
    EXPECT_EQ(log.reasons, (std::vector<FallbackReason>{FallbackReason::UnsupportedOperation,
                                                        FallbackReason::UnsupportedOperation}));
    EXPECT_EQ(log.pcs, (std::vector<std::uint32_t>{kStart, kStart + 8}));
    EXPECT_EQ(log.r15_at_call, (std::vector<std::uint32_t>{kStart, kStart + 8}));
}

}  // namespace
}  // namespace wexor::recomp::a32
