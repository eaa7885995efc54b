// The threaded executor against the block executor: seeded random blocks (every packed kind and meta
// bit, r15 in any field, faults, conditions, the callbacks) run both ways from the same state, on a
// memory reached through the virtual bus and on the real guest memory reached directly, compared
// result, registers, flags, memory, write generations and callback calls after every block. Blocks packed all through
// ExecuteCore are also compared with ExecuteCore run one instruction at a time, and random programs of
// several blocks dispatched with their blocks chained are compared with the blocks run one by one. The
// dispatcher's cache of decoded blocks must see a registry rebuilt at the same addresses.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest/cpu/A32Interpreter.h"
#include "runtime/guest/cpu/Dispatcher.h"
#include "runtime/guest/cpu/ThreadedBlockExecutor.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "tests/guest/cpu/support/FlatMemory.h"

namespace wexor::recomp::a32 {
namespace {

using testing::FlatMemory;

constexpr std::uint32_t kStart = 0x00100000;
// Straddles a page boundary, so that the guest memory's accesses move between pages and across them.
constexpr std::uint32_t kWindow = 0x001FFE00;
constexpr std::uint32_t kWindowSize = 0x400;

// Words shaped like the instructions blocks are made of, with every field free to take its odd values.
class WordSource {
public:
    explicit WordSource(std::uint64_t seed) : random_(seed) {}

    std::uint32_t Next() {
        switch (Pick(11)) {
            case 0:
            case 1:
            case 2:
            case 3:
                return DataProcessing();
            case 4:
            case 5:
            case 6:
                return Transfer();
            case 7:
                return Branch();
            case 8:
                return Multiple();
            default:
                return Other();
        }
    }

    std::uint32_t Pick(std::uint32_t count) { return static_cast<std::uint32_t>(random_() % count); }
    std::uint32_t Any() { return static_cast<std::uint32_t>(random_()); }

private:
    std::uint32_t Condition() { return Pick(4) == 0 ? Pick(16) : 0xEu; }
    std::uint32_t Register() { return Pick(12) == 0 ? 15u : Pick(15); }
    std::uint32_t Base() { return Pick(8) == 0 ? Register() : 8u + Pick(4); }

    std::uint32_t DataProcessing() {
        std::uint32_t word = Condition() << 28 | Pick(16) << 21 | Pick(2) << 20 | Register() << 16 | Register() << 12;
        if (Pick(2) == 0) {
            return word | 1u << 25 | Pick(16) << 8 | Pick(256);
        }
        if (Pick(6) == 0) {  // register-shifted register
            return word | Register() << 8 | Pick(4) << 5 | 1u << 4 | Register();
        }
        return word | Pick(32) << 7 | Pick(4) << 5 | Register();
    }

    std::uint32_t Transfer() {
        const std::uint32_t byte = Pick(4) == 0 ? 1u : 0u;
        const std::uint32_t writeback = Pick(3) == 0 ? 1u : 0u;
        std::uint32_t word = Condition() << 28 | 1u << 26 | Pick(2) << 24 | Pick(2) << 23 | byte << 22 |
                             writeback << 21 | Pick(2) << 20 | Base() << 16 | Register() << 12;
        if (Pick(3) == 0) {
            // Index registers r0..r3 hold small values; a set bit 4 makes a media word.
            return word | 1u << 25 | Pick(4) << 7 | Pick(4) << 5 | (Pick(10) == 0 ? 1u << 4 : 0u) |
                   (Pick(6) == 0 ? Register() : Pick(4));
        }
        return word | Pick(64) * (Pick(4) == 0 ? 1u : 4u) | (Pick(16) == 0 ? 0x800u : 0u);
    }

    // LDM and STM in every addressing mode over the window's bases, now and then with r15, the base in
    // a written-back list, the user-register bit or an empty list.
    std::uint32_t Multiple() {
        std::uint32_t list = Any() & (Pick(3) == 0 ? 0xFFFFu : 0x5FF0u);
        if (Pick(16) == 0) {
            list = 0;
        }
        return Condition() << 28 | 4u << 25 | Pick(4) << 23 | (Pick(12) == 0 ? 1u << 22 : 0u) | Pick(2) << 21 |
               Pick(2) << 20 | Base() << 16 | list;
    }

    std::uint32_t Branch() {
        if (Pick(2) == 0) {
            return Condition() << 28 | 0x0A000000u | Pick(2) << 24 | (Any() & 0x00FFFFFFu);
        }
        return Condition() << 28 | 0x012FFF10u | Pick(2) << 5 | Register();
    }

    std::uint32_t Other() {
        static constexpr std::array<std::uint32_t, 8> kWords = {
            0xE0010392u,  // mul r1, r2, r3
            0xE8BD000Fu,  // pop {r0-r3}
            0xE92D000Fu,  // push {r0-r3}
            0xE1D200B2u,  // ldrh r0, [r2, #2]
            0xE10F3000u,  // mrs r3, cpsr
            0xE6BF1F32u,  // rev r1, r2
            0xEF000011u,  // svc #0x11
            0xE320F003u,  // wfi
        };
        return Pick(4) == 0 ? Any() : kWords[Pick(kWords.size())];
    }

    std::mt19937_64 random_;
};

// Packs a word in any kind, the dedicated ones even when they do not fit, with random meta bits.
PackedOp RandomPack(std::uint32_t word, WordSource& source, bool core_only) {
    const Condition condition = source.Pick(5) == 0 ? static_cast<Condition>(source.Pick(16))
                                                    : static_cast<Condition>(word >> 28 == 0xFu ? 0xEu : word >> 28);
    if (core_only) {
        return PackedOp{word, MakePackedOpMeta(PackedOpKind::Core, condition)};
    }
    const std::uint32_t kind = source.Pick(20) == 0 ? 17u + source.Pick(3) : source.Pick(17);
    const std::uint32_t flags = source.Pick(3) == 0 ? (source.Any() & 0x3D000u) : 0u;
    return PackedOp{word, MakePackedOpMeta(static_cast<PackedOpKind>(kind), condition, flags)};
}

// Packs a word the way a title module does: branches, BX and SVC in their own kinds, everything else
// through ExecuteCore.
PackedOp NaturalPack(std::uint32_t word) {
    const Condition condition = static_cast<Condition>(word >> 28 == 0xFu ? 0xEu : word >> 28);
    PackedOpKind kind = PackedOpKind::Core;
    if (((word >> 25) & 7u) == 5u) {
        kind = PackedOpKind::Branch;
    } else if ((word & 0x0FFFFFD0u) == 0x012FFF10u) {
        kind = PackedOpKind::BranchExchange;
    } else if (((word >> 24) & 0xFu) == 0xFu) {
        kind = PackedOpKind::Svc;
    }
    return PackedOp{word, MakePackedOpMeta(kind, condition)};
}

// Naturally packed operations; a flag-setting data operation is often followed by a conditional branch
// (forward, out of the block), the pair the decoder fuses.
void AppendNatural(std::vector<PackedOp>& ops, WordSource& source) {
    const std::uint32_t word = source.Next();
    ops.push_back(NaturalPack(word));
    const bool sets_flags = ((word >> 26) & 3u) == 0 && ((word >> 20) & 1u) != 0;
    if (sets_flags && source.Pick(3) == 0) {
        ops.push_back(NaturalPack(source.Pick(14) << 28 | 0x0A000000u | source.Pick(64)));
    }
}

struct CallLog {
    std::vector<std::uint32_t> calls;  // reason or 0xFF000000 | native target, then pc and r15
    std::uint32_t answers = 0;
};

ExecutionResult LoggingFallback(FallbackReason reason, std::uint32_t pc, const PackedOp& op, GuestState& state,
                                MemoryBus&, void* context) {
    auto* log = static_cast<CallLog*>(context);
    log->calls.insert(log->calls.end(), {static_cast<std::uint32_t>(reason), pc, op.word, state.r[kRegPc]});
    state.r[0] += 0x101u;
    // Alternately goes on after the operation and stops with a handled result.
    return ++log->answers % 2 == 0 ? ExecutionResult::Make(ExecutionResultKind::Continue, pc + 4u)
                                   : ExecutionResult::Make(ExecutionResultKind::Unimplemented, pc, 7);
}

bool LoggingNative(std::uint32_t pc, GuestState& state, MemoryBus&, ExecutionResult* result, void* context) {
    auto* log = static_cast<CallLog*>(context);
    log->calls.insert(log->calls.end(), {0xFF000000u, pc, state.r[kRegLr]});
    *result = ExecutionResult::Make(ExecutionResultKind::Branch, state.r[kRegLr]);
    return (pc & 4u) != 0;
}

GuestState RandomState(WordSource& source) {
    GuestState state{};
    for (std::uint32_t r = 0; r < 16; ++r) {
        state.r[r] = source.Pick(3) == 0 ? source.Pick(64) : source.Any();
    }
    for (std::uint32_t r = 0; r < 4; ++r) {
        state.r[r] = source.Pick(16);  // index registers
    }
    for (std::uint32_t r = 8; r < 12; ++r) {
        state.r[r] = kWindow + 0x100u + 4u * source.Pick(96);
    }
    state.cpsr = source.Any() & 0xF8000000u;
    return state;
}

std::string Describe(const std::vector<PackedOp>& ops) {
    std::string text;
    char line[48];
    for (const PackedOp& op : ops) {
        std::snprintf(line, sizeof(line), "\n  word 0x%08x meta 0x%08x", op.word, op.meta);
        text += line;
    }
    return text;
}

void ExpectSameState(const GuestState& actual, const GuestState& expected, const std::string& context) {
    for (std::uint32_t r = 0; r < 16; ++r) {
        EXPECT_EQ(actual.r[r], expected.r[r]) << "r" << r << context;
    }
    EXPECT_EQ(actual.cpsr, expected.cpsr) << "cpsr" << context;
}

// Bytes from a seed, the window's or, given a size, more.
std::vector<std::uint8_t> WindowBytes(std::uint64_t seed, std::uint32_t size = kWindowSize) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937_64 random(seed);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

// One memory kind: a bus holding the window, refilled before each run, and its window bytes.
struct FlatBus {
    using Memory = FlatMemory;
    static std::unique_ptr<FlatMemory> Make() { return std::make_unique<FlatMemory>(kWindow, kWindowSize); }
    static void Fill(FlatMemory& memory, std::uint64_t seed) { memory.Bytes() = WindowBytes(seed); }
    static std::vector<std::uint8_t> Bytes(FlatMemory& memory) { return memory.Bytes(); }
    static std::vector<std::uint64_t> Generations(FlatMemory&, std::uint64_t) { return {}; }
    static std::uint64_t Since(FlatMemory&) { return 0; }
};

// The guest memory holds a region around the window that covers the page below the window's start
// whole, which the page table reaches directly, and the next one in part, which it reaches through the
// checked path only; the whole region is filled and compared.
struct GuestBus {
    using Memory = WexorNativeGame::NativeA32Memory;
    static constexpr std::uint32_t kRegion = kWindow & ~0xFFFu;
    static constexpr std::uint32_t kRegionSize = 0x1800;
    static_assert(kRegion + 0x1000u < kWindow + kWindowSize && kWindow + kWindowSize <= kRegion + kRegionSize);
    static std::unique_ptr<Memory> Make() {
        auto memory = std::make_unique<Memory>();
        std::string error;
        EXPECT_TRUE(memory->MapRegion({"window", kRegion, kRegionSize, true, false, {}}, &error)) << error;
        return memory;
    }
    static void Fill(Memory& memory, std::uint64_t seed) {
        EXPECT_TRUE(memory.WriteBytes(kRegion, WindowBytes(seed, kRegionSize)));
    }
    static std::vector<std::uint8_t> Bytes(Memory& memory) {
        std::vector<std::uint8_t> bytes(kRegionSize);
        EXPECT_TRUE(memory.ReadBytes(kRegion, bytes));
        return bytes;
    }
    // The write generation and that of each page the window touches, which every write moves; counted
    // from `since`, the write generation before the run, as the two memories are filled different times.
    static std::vector<std::uint64_t> Generations(Memory& memory, std::uint64_t since) {
        std::vector<std::uint64_t> generations{memory.WriteGeneration() - since};
        for (std::uint32_t page = kRegion; page < kRegion + kRegionSize; page += 0x1000u) {
            generations.push_back(memory.RangeWriteGeneration(page, 1).value_or(~since) - since);
        }
        return generations;
    }
    static std::uint64_t Since(Memory& memory) { return memory.WriteGeneration(); }
};

enum class Packing { Random, Natural };

template <class Bus>
void CompareRandomBlocks(std::uint64_t seed, int blocks, Packing packing = Packing::Random) {
    WordSource source(seed);
    const auto expected_memory = Bus::Make();
    const auto actual_memory = Bus::Make();
    for (int index = 0; index < blocks; ++index) {
        const bool core_only = packing == Packing::Random && source.Pick(4) == 0;
        std::vector<PackedOp> ops;
        const std::uint32_t words = source.Pick(12);
        for (std::uint32_t i = 0; i < words; ++i) {
            if (packing == Packing::Natural) {
                AppendNatural(ops, source);
            } else {
                ops.push_back(RandomPack(source.Next(), source, core_only));
            }
        }
        const std::uint32_t count = static_cast<std::uint32_t>(ops.size());
        const Block block{kStart, ops.data(), count, 0};
        const GuestState initial = RandomState(source);
        const std::uint64_t memory_seed = source.Any();
        const bool with_callbacks = source.Pick(2) == 0;
        const std::vector<std::uint32_t> native_pcs = {0x00000004u, kStart + 0x10u, kStart + 0x24u};
        const std::string context = "\nblock " + std::to_string(index) + " of seed " + std::to_string(seed) +
                                    (with_callbacks ? " with callbacks" : "") + Describe(ops);

        Bus::Fill(*expected_memory, memory_seed);
        const std::uint64_t expected_since = Bus::Since(*expected_memory);
        GuestState expected = initial;
        CallLog expected_log;
        const ExecutionResult expected_result =
            with_callbacks
                ? ExecuteBlock(block, expected, *expected_memory, LoggingFallback, &expected_log, LoggingNative,
                               &expected_log, native_pcs.data(), native_pcs.size())
                : ExecuteBlock(block, expected, *expected_memory, nullptr, nullptr, nullptr, nullptr, nullptr, 0);

        Bus::Fill(*actual_memory, memory_seed);
        const std::uint64_t actual_since = Bus::Since(*actual_memory);
        GuestState actual = initial;
        CallLog actual_log;
        const BlockCallbacks callbacks = with_callbacks
                                             ? BlockCallbacks{LoggingFallback, &actual_log,       LoggingNative,
                                                              &actual_log,     native_pcs.data(), native_pcs.size()}
                                             : BlockCallbacks{nullptr, nullptr, nullptr, nullptr, nullptr, 0};
        const ExecutionResult actual_result =
            ExecuteDecodedBlock(DecodeBlock(block), actual, *actual_memory, callbacks);

        ASSERT_EQ(actual_result, expected_result) << context;
        ExpectSameState(actual, expected, context);
        EXPECT_EQ(actual_log.calls, expected_log.calls) << context;
        ASSERT_EQ(Bus::Bytes(*actual_memory), Bus::Bytes(*expected_memory)) << context;
        ASSERT_EQ(Bus::Generations(*actual_memory, actual_since), Bus::Generations(*expected_memory, expected_since))
            << context;
        if (::testing::Test::HasFailure()) {
            return;
        }

        if (core_only && !with_callbacks && expected_result.kind == ExecutionResultKind::Continue) {
            // The same words through ExecuteCore one at a time, conditions from the packing.
            Bus::Fill(*expected_memory, memory_seed);
            typename Bus::Memory* single_memory = expected_memory.get();
            GuestState single = initial;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (ConditionPassed(ops[i].Cond(), single.cpsr)) {
                    const ExecutionResult step = ExecuteCore(ops[i].word, kStart + 4u * i, single, *single_memory);
                    ASSERT_EQ(step, ExecutionResult::Make(ExecutionResultKind::Continue, kStart + 4u * i + 4u))
                        << context;
                }
            }
            single.r[kRegPc] = kStart + 4u * count;
            ExpectSameState(actual, single, context + "\n(one instruction at a time)");
            ASSERT_EQ(Bus::Bytes(*actual_memory), Bus::Bytes(*single_memory)) << context;
        }
    }
}

TEST(ThreadedBlockExecutor, RandomBlocksMatchTheBlockExecutorThroughTheVirtualBus) {
    CompareRandomBlocks<FlatBus>(0x7A11'0001u, 20000);
}

TEST(ThreadedBlockExecutor, RandomBlocksMatchTheBlockExecutorOnTheGuestMemory) {
    CompareRandomBlocks<GuestBus>(0x7A11'0002u, 5000);
}

// Packed as a title module packs them, nearly every operation reaches a decoded handler, fused pairs
// included.
TEST(ThreadedBlockExecutor, NaturallyPackedBlocksMatchTheBlockExecutor) {
    CompareRandomBlocks<FlatBus>(0x7A11'0005u, 20000, Packing::Natural);
    CompareRandomBlocks<GuestBus>(0x7A11'0006u, 5000, Packing::Natural);
}

// The dispatcher as it ran blocks before they were decoded: ExecuteBlock one block at a time under the
// budget, a missing block offered to the fallback handler.
ExecutionResult DispatchBlockByBlock(const Registry& registry, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                                     FallbackHandler fallback, void* context, std::uint32_t max_blocks) {
    state.r[kRegPc] = pc;
    for (std::uint32_t used = 0; used < max_blocks; ++used) {
        ExecutionResult result;
        if (const Block* block = FindBlock(registry, pc); block != nullptr) {
            result = ExecuteBlock(*block, state, bus, fallback, context, nullptr, nullptr, nullptr, 0);
        } else if (fallback != nullptr) {
            const PackedOp op{0, MakePackedOpMeta(PackedOpKind::HostFallback, Condition::AL)};
            result = fallback(FallbackReason::NoBlock, pc, op, state, bus, context);
            state.r[kRegPc] = result.pc;
            if ((result.kind == ExecutionResultKind::Unimplemented || result.kind == ExecutionResultKind::Fallback) &&
                result.reason == FallbackReason::None) {
                result.reason = FallbackReason::NoBlock;
                return result;
            }
        } else {
            state.r[kRegPc] = pc;
            return ExecutionResult::Make(ExecutionResultKind::MissingBlock, pc);
        }
        if (result.kind != ExecutionResultKind::Continue && result.kind != ExecutionResultKind::Branch) {
            return result;
        }
        state.r[kRegPc] = result.pc;
        pc = result.pc;
    }
    return ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, pc, max_blocks);
}

// Random programs of a few blocks that branch among themselves (and now and then to no block), run by
// the dispatcher, which chains decoded blocks inside the executor when no callback has to see each
// block, against the reference loop: result, registers, flags, memory and fallback calls after every
// run, under budgets that end runs anywhere in a chain.
// With `counted`, a block's closing branch usually follows a flag-setting subtraction or compare (the
// pair the decoder fuses, mostly on NE, as a loop counts down), whose flags the next blocks may read.
template <class Bus>
void CompareRandomPrograms(std::uint64_t seed, int programs, bool counted = false) {
    WordSource source(seed);
    const auto expected_memory = Bus::Make();
    const auto actual_memory = Bus::Make();
    // Every program stays alive to the end: block lookups are cached by the registry's range array, so
    // no two programs may share one address.
    struct Program {
        std::vector<std::vector<PackedOp>> ops;
        std::vector<Block> blocks;
        BlockRange range;
    };
    std::vector<std::unique_ptr<Program>> kept;
    for (int index = 0; index < programs; ++index) {
        const std::uint32_t block_count = 1 + source.Pick(6);
        kept.push_back(std::make_unique<Program>());
        std::vector<std::vector<PackedOp>>& ops = kept.back()->ops;
        std::vector<Block>& blocks = kept.back()->blocks;
        ops.resize(block_count);
        std::uint32_t pc = kStart;
        for (std::uint32_t b = 0; b < block_count; ++b) {
            const std::uint32_t count = source.Pick(8);
            const bool natural = source.Pick(2) == 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (natural) {
                    AppendNatural(ops[b], source);
                } else {
                    ops[b].push_back(RandomPack(source.Next(), source, source.Pick(3) == 0));
                }
            }
            // Most blocks end in a branch, often conditional, to a block start (or past the program).
            if (source.Pick(4) != 0) {
                const bool count_down = counted && source.Pick(4) != 0;
                if (count_down) {
                    // subs or cmp of r0..r3 with an immediate or a register
                    const std::uint32_t opcode = source.Pick(2) == 0 ? 0x2u : 0xAu;
                    const std::uint32_t operand = source.Pick(2) == 0 ? 1u << 25 | source.Pick(4) : source.Pick(4);
                    const std::uint32_t rn = source.Pick(4);
                    ops[b].push_back(NaturalPack(0xE0100000u | opcode << 21 | rn << 16 | rn << 12 | operand));
                }
                const std::uint32_t target = kStart + 0x40u * source.Pick(block_count + 1);
                const std::uint32_t at = pc + 4u * static_cast<std::uint32_t>(ops[b].size());
                const std::uint32_t offset = ((target - at - 8u) >> 2) & 0x00FFFFFFu;
                const std::uint32_t condition = count_down && source.Pick(4) != 0 ? 0x1u
                                                : source.Pick(3) == 0             ? source.Pick(15)
                                                                                  : 0xEu;
                const std::uint32_t link = source.Pick(5) == 0 ? 1u << 24 : 0u;
                const std::uint32_t word = condition << 28 | 0x0A000000u | link | offset;
                ops[b].push_back(
                    PackedOp{word, MakePackedOpMeta(PackedOpKind::Branch, static_cast<Condition>(condition))});
            }
            blocks.push_back(Block{pc, ops[b].data(), static_cast<std::uint32_t>(ops[b].size()), 0});
            pc += 0x40u;
        }
        BlockRange& range = kept.back()->range;
        range = BlockRange{kStart, kStart + 0x40u * block_count - 1u, blocks.data(), block_count};
        const Registry registry{&range, 1, nullptr, 0};
        const GuestState initial = RandomState(source);
        const std::uint64_t memory_seed = source.Any();
        const bool with_fallback = source.Pick(2) == 0;
        const std::uint32_t budget = source.Pick(4) == 0 ? 1 + source.Pick(3) : 1 + source.Pick(200);
        std::string context = "\nprogram " + std::to_string(index) + " of seed " + std::to_string(seed) + " budget " +
                              std::to_string(budget) + (with_fallback ? " with fallback" : "");
        for (const auto& block_ops : ops) {
            context += "\n block" + Describe(block_ops);
        }

        Bus::Fill(*expected_memory, memory_seed);
        const std::uint64_t expected_since = Bus::Since(*expected_memory);
        GuestState expected = initial;
        CallLog expected_log;
        const ExecutionResult expected_result =
            DispatchBlockByBlock(registry, kStart, expected, *expected_memory,
                                 with_fallback ? LoggingFallback : nullptr, &expected_log, budget);

        Bus::Fill(*actual_memory, memory_seed);
        const std::uint64_t actual_since = Bus::Since(*actual_memory);
        GuestState actual = initial;
        CallLog actual_log;
        const ExecutionResult actual_result =
            Dispatch(registry, kStart, actual, *actual_memory, with_fallback ? LoggingFallback : nullptr, &actual_log,
                     budget, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);

        ASSERT_EQ(actual_result, expected_result) << context;
        ExpectSameState(actual, expected, context);
        EXPECT_EQ(actual_log.calls, expected_log.calls) << context;
        ASSERT_EQ(Bus::Bytes(*actual_memory), Bus::Bytes(*expected_memory)) << context;
        ASSERT_EQ(Bus::Generations(*actual_memory, actual_since), Bus::Generations(*expected_memory, expected_since))
            << context;
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

TEST(ThreadedBlockExecutor, ChainedProgramsMatchBlockByBlockDispatchThroughTheVirtualBus) {
    CompareRandomPrograms<FlatBus>(0x7A11'0003u, 6000);
}

TEST(ThreadedBlockExecutor, ChainedProgramsMatchBlockByBlockDispatchOnTheGuestMemory) {
    CompareRandomPrograms<GuestBus>(0x7A11'0004u, 3000);
}

TEST(ThreadedBlockExecutor, ChainedCountingProgramsMatchBlockByBlockDispatch) {
    CompareRandomPrograms<FlatBus>(0x7A11'0007u, 4000, true);
    CompareRandomPrograms<GuestBus>(0x7A11'0008u, 2000, true);
}

// A write observer that, in the middle of a block, watches the page the block has been reading and
// writing and turns write tracing on: the rest of the block sees both, exactly as ExecuteBlock does
// (the watched read counted, the later writes traced, the same generations).
TEST(ThreadedBlockExecutor, APageTableChangedInTheMiddleOfABlockReachesItsLaterAccesses) {
    using WexorNativeGame::NativeA32Memory;
    static constexpr std::uint32_t kPageA = 0x00300000;
    static constexpr std::uint32_t kPageB = 0x00301000;
    struct ObservedMemory : NativeA32Memory {
        std::optional<std::uint64_t> seen_generation;
    };
    const auto make = [] {
        auto memory = std::make_unique<ObservedMemory>();
        std::string error;
        EXPECT_TRUE(memory->MapRegion({"data", kPageA, 0x2000, true, false, {}}, &error)) << error;
        memory->SetWriteObserver([memory = memory.get()](std::uint32_t, std::size_t) {
            // What the observer sees of the writes made before it ran: they count by then.
            memory->seen_generation = memory->RangeWriteGeneration(kPageA, 0x1000);
            const std::pair<std::uint32_t, std::uint32_t> watch{kPageA, kPageA + 0x100u};
            memory->SetRangeWatch({&watch, 1});
            memory->EnableWriteTraceFingerprint(true);
        });
        EXPECT_TRUE(memory->ObserveWrites(kPageB, 4));
        return memory;
    };
    std::vector<PackedOp> ops;
    for (const std::uint32_t word : {
             0xE5981000u,  // ldr r1, [r8]
             0xE5881004u,  // str r1, [r8, #4]
             0xE5881014u,  // str r1, [r8, #20]: the second write to the page, which the executor keeps
             0xE5891000u,  // str r1, [r9]: observed, the observer runs
             0xE5982000u,  // ldr r2, [r8]: now watched
             0xE5882008u,  // str r2, [r8, #8]: now traced
             0xE5C8200Cu,  // strb r2, [r8, #12]
         }) {
        ops.push_back(NaturalPack(word));
    }
    const Block block{kStart, ops.data(), static_cast<std::uint32_t>(ops.size()), 0};
    GuestState initial{};
    initial.r[8] = kPageA + 0x10u;
    initial.r[9] = kPageB;

    const auto expected_memory = make();
    ASSERT_TRUE(expected_memory->Write32(kPageA + 0x10u, 0x12345678u));
    GuestState expected = initial;
    const ExecutionResult expected_result =
        ExecuteBlock(block, expected, *expected_memory, nullptr, nullptr, nullptr, nullptr, nullptr, 0);

    const auto actual_memory = make();
    ASSERT_TRUE(actual_memory->Write32(kPageA + 0x10u, 0x12345678u));
    GuestState actual = initial;
    const ExecutionResult actual_result = ExecuteDecodedBlock(
        DecodeBlock(block), actual, *actual_memory, BlockCallbacks{nullptr, nullptr, nullptr, nullptr, nullptr, 0});

    ASSERT_EQ(actual_result, expected_result);
    ExpectSameState(actual, expected, "");
    EXPECT_EQ(actual.r[2], 0x12345678u);
    EXPECT_EQ(actual_memory->typed_reads, 1u);
    EXPECT_EQ(actual_memory->typed_reads, expected_memory->typed_reads);
    EXPECT_EQ(actual_memory->WriteTraceFingerprint(), expected_memory->WriteTraceFingerprint());
    EXPECT_NE(actual_memory->WriteTraceFingerprint(), NativeA32Memory::kFnvOffsetBasis);
    EXPECT_EQ(actual_memory->WriteGeneration(), expected_memory->WriteGeneration());
    EXPECT_EQ(actual_memory->RangeWriteGeneration(kPageA, 0x2000),
              expected_memory->RangeWriteGeneration(kPageA, 0x2000));
    ASSERT_TRUE(expected_memory->seen_generation.has_value());
    EXPECT_EQ(actual_memory->seen_generation, expected_memory->seen_generation);
}

// Writes to the page the executor keeps are counted at once when it leaves the page: they end with the
// generations the same writes counted one by one give, also when a fault ends the block after them.
TEST(ThreadedBlockExecutor, WritesCountedAtOnceKeepTheGenerationsOfWritesCountedOneByOne) {
    using WexorNativeGame::NativeA32Memory;
    static constexpr std::uint32_t kPage = 0x00300000;
    const auto make = [] {
        auto memory = std::make_unique<NativeA32Memory>();
        std::string error;
        EXPECT_TRUE(memory->MapRegion({"data", kPage, 0x2000, true, false, {}}, &error)) << error;
        return memory;
    };
    std::vector<PackedOp> ops;
    for (const std::uint32_t word : {
             0xE5881000u,  // str r1, [r8]
             0xE5881004u,  // str r1, [r8, #4]
             0xE5C81008u,  // strb r1, [r8, #8]
             0xE888000Eu,  // stm r8, {r1, r2, r3}
             0xE5891000u,  // str r1, [r9]: the next page, or unmapped
             0xE5881010u,  // str r1, [r8, #16]
         }) {
        ops.push_back(NaturalPack(word));
    }
    const Block block{kStart, ops.data(), static_cast<std::uint32_t>(ops.size()), 0};
    for (const std::uint32_t r9 : {kPage + 0x1000u, 0x00500000u}) {
        SCOPED_TRACE(r9);
        GuestState initial{};
        initial.r[1] = 0x11223344u;
        initial.r[8] = kPage;
        initial.r[9] = r9;
        const auto expected_memory = make();
        GuestState expected = initial;
        const ExecutionResult expected_result =
            ExecuteBlock(block, expected, *expected_memory, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        const auto actual_memory = make();
        GuestState actual = initial;
        const ExecutionResult actual_result = ExecuteDecodedBlock(
            DecodeBlock(block), actual, *actual_memory, BlockCallbacks{nullptr, nullptr, nullptr, nullptr, nullptr, 0});
        ASSERT_EQ(actual_result, expected_result);
        ExpectSameState(actual, expected, "");
        EXPECT_EQ(actual_memory->WriteGeneration(), expected_memory->WriteGeneration());
        for (const std::uint32_t page : {kPage, kPage + 0x1000u}) {
            EXPECT_EQ(actual_memory->RangeWriteGeneration(page, 0x1000),
                      expected_memory->RangeWriteGeneration(page, 0x1000));
        }
        EXPECT_EQ(actual_memory->ContentFingerprint(), expected_memory->ContentFingerprint());
    }
}

// A registry rebuilt in the same storage with other operations runs the new ones, and a loop that goes
// through its block links counts every block against the budget.
TEST(ThreadedBlockExecutor, DispatcherSeesRebuiltBlocksAndCountsLinkedBlocks) {
    FlatMemory memory(kWindow, kWindowSize);
    std::vector<PackedOp> ops = {
        PackedOp{0xE2800001u, MakePackedOpMeta(PackedOpKind::Core, Condition::AL)},    // add r0, r0, #1
        PackedOp{0xEAFFFFFDu, MakePackedOpMeta(PackedOpKind::Branch, Condition::AL)},  // b to the block start
    };
    const Block block{kStart, ops.data(), 2, 0};
    const BlockRange range{kStart, kStart + 7u, &block, 1};
    const Registry registry{&range, 1, nullptr, 0};
    const auto run = [&](std::uint32_t budget) {
        GuestState state{};
        const ExecutionResult result = Dispatch(registry, kStart, state, memory, nullptr, nullptr, budget, nullptr,
                                                nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, kStart, budget));
        return state.r[0];
    };
    EXPECT_EQ(run(1000), 1000u);
    ops[0].word = 0xE2800003u;  // add r0, r0, #3
    EXPECT_EQ(run(7), 21u);
    ops[0].meta = MakePackedOpMeta(PackedOpKind::Core, Condition::NV);
    EXPECT_EQ(run(5), 0u);
}

}  // namespace
}  // namespace wexor::recomp::a32
