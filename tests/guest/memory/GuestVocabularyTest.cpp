// The guest's shared vocabulary: condition evaluation, execution results, packed operations and
// registry lookups.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/cpu/PackedOp.h"
#include "runtime/guest/module/Registry.h"

namespace wexor::recomp::a32 {
namespace {

// Checks the small value types and lookups that the guest runtime shares: conditions against CPSR
// bits, the byte layout of results, the decoding of operation metadata, and the block and function
// searches. The larger tests walk a table of cases and print the failing input. The FindBlock
// tests also rely on a lookup cache kept per thread, so they repeat queries or alter a table
// between them to tell a remembered answer from a new search.
constexpr std::uint32_t kN = kCpsrN;
constexpr std::uint32_t kZ = kCpsrZ;
constexpr std::uint32_t kC = kCpsrC;
constexpr std::uint32_t kV = kCpsrV;

TEST(ConditionPassed, NeverConditionFailsAndAlwaysPassesForEveryFlagSet) {
    // Shifting 0 to 31 by 27 covers each combination of bits 31 to 27, which are N, Z, C, V and Q.
    // The value 1, for example, sets Q alone.
    for (std::uint32_t flags = 0; flags < 32; ++flags) {
        const std::uint32_t cpsr = flags << 27;
        EXPECT_FALSE(ConditionPassed(Condition::NV, cpsr)) << std::hex << cpsr;
        EXPECT_TRUE(ConditionPassed(Condition::AL, cpsr)) << std::hex << cpsr;
    }
}

TEST(ConditionPassed, CompoundConditionsAtTheirBoundaries) {
    struct Case {
        Condition condition;
        std::uint32_t cpsr;
        bool passes;
    };
    // HI needs C set and Z clear, and LS is its opposite. GE compares N with V, so it passes with
    // both set; GT needs Z clear as well. The last case sets the other flags but not Z, and EQ
    // must still fail.
    const Case cases[] = {
        {Condition::EQ, kZ, true},       {Condition::NE, kZ, false},      {Condition::CS, kC, true},
        {Condition::CC, kC, false},      {Condition::MI, kN, true},       {Condition::PL, kN, false},
        {Condition::VS, kV, true},       {Condition::VC, kV, false},      {Condition::HI, kC, true},
        {Condition::HI, kC | kZ, false}, {Condition::LS, kC | kZ, true},  {Condition::LS, kC, false},
        {Condition::LS, 0, true},        {Condition::GE, kN | kV, true},  {Condition::GE, kN, false},
        {Condition::LT, kV, true},       {Condition::LT, kN | kV, false}, {Condition::GT, 0, true},
        {Condition::GT, kZ, false},      {Condition::GT, kN, false},      {Condition::LE, kZ | kN | kV, true},
        {Condition::LE, kN | kV, false}, {Condition::LE, kN, true},       {Condition::EQ, kN | kC | kV | kCpsrQ, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConditionPassed(c.condition, c.cpsr), c.passes)
            << "condition " << static_cast<int>(c.condition) << " cpsr " << std::hex << c.cpsr;
    }
}

TEST(ExecutionResult, DefaultAndMadeResultsHaveZeroPadding) {
    const ExecutionResult made =
        ExecutionResult::Make(ExecutionResultKind::Fallback, 0x100004, 0xE7F000F0, FallbackReason::VfpInstruction);
    // The raw bytes are compared because a field-by-field check would not show garbage in the
    // padding.
    std::array<std::uint8_t, sizeof(ExecutionResult)> bytes{};
    std::memcpy(bytes.data(), &made, sizeof(made));
    // Little-endian layout: kind 8 with zeros up to offset 4, the pc 0x100004, reason 2 with its
    // zeros, then the word 0xE7F000F0.
    const std::array<std::uint8_t, 16> expected = {8, 0, 0, 0, 0x04, 0x00, 0x10, 0x00,
                                                   2, 0, 0, 0, 0xF0, 0x00, 0xF0, 0xE7};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ExecutionResult{}, ExecutionResult::Make(ExecutionResultKind::Continue, 0));
}

TEST(PackedOp, MetaFieldsDecode) {
    // Ones are ORed into the top twelve metadata bits, so a decoder that fails to mask its own
    // field gives a wrong value.
    const PackedOp op{
        0xE5912004,
        MakePackedOpMeta(PackedOpKind::LoadWord, Condition::NE, kPackedOpWriteback | kPackedOpSubtract) | 0xFFF00000u};
    EXPECT_EQ(op.Kind(), PackedOpKind::LoadWord);
    EXPECT_EQ(op.Cond(), Condition::NE);
    EXPECT_TRUE(op.Writeback());
    EXPECT_TRUE(op.Subtract());
    EXPECT_FALSE(op.PostIndexed());
    EXPECT_FALSE(op.SetFlags());
    EXPECT_FALSE(op.Link());
}

// Two ranges with gaps between blocks; blocks are not populated with ops since lookups only read start_pc.
struct RegistryFixture {
    // The ranges and the registry point into this object's own arrays, so use a fixture in place:
    // a copy would still refer to the original's blocks. Starts are in ascending order.
    std::array<Block, 3> low_blocks{{{0x1000, nullptr, 0, 0}, {0x1010, nullptr, 0, 1}, {0x1100, nullptr, 0, 0}}};
    std::array<Block, 1> high_blocks{{{0x8000, nullptr, 0, 0}}};
    // Last addresses are inclusive, so 0x11FF belongs to the first range and 0x1200 does not. The
    // middle range has a null block array with count 0, which a lookup must not read.
    std::array<BlockRange, 3> ranges{{{0x1000, 0x11FF, low_blocks.data(), 3},
                                      {0x4000, 0x4FFF, nullptr, 0},
                                      {0x8000, 0x8FFF, high_blocks.data(), 1}}};
    Registry registry{ranges.data(), 3, nullptr, 0};
};

TEST(FindBlock, LooksUpExactStartsOnly) {
    RegistryFixture fixture;
    struct Case {
        std::uint32_t pc;
        const Block* expected;
    };
    const Case cases[] = {
        {0x1000, &fixture.low_blocks[0]},
        {0x1010, &fixture.low_blocks[1]},
        {0x1100, &fixture.low_blocks[2]},
        {0x8000, &fixture.high_blocks[0]},
        {0x0FFC, nullptr},  // before every range
        {0x1004, nullptr},  // between two blocks of a range
        {0x1200, nullptr},  // past a range's last_pc
        {0x4000, nullptr},  // a range without blocks
        {0xFFFFFFFC, nullptr},
    };
    for (int pass = 0; pass < 2; ++pass) {  // the second pass is answered by the cache
        for (const Case& c : cases) {
            EXPECT_EQ(FindBlock(fixture.registry, c.pc), c.expected) << std::hex << c.pc << " pass " << pass;
        }
    }
}

TEST(FindBlock, NegativeAnswerInsideARangeIsCachedPerRegistry) {
    RegistryFixture fixture;
    // This miss is what stores the null answer that the later lookup of the same address must get
    // back.
    ASSERT_EQ(FindBlock(fixture.registry, 0x1008), nullptr);
    // The registry is read-only by contract; changing it here shows the cached answer is used.
    fixture.low_blocks[1].start_pc = 0x1008;
    EXPECT_EQ(FindBlock(fixture.registry, 0x1008), nullptr);

    // Another registry (another range array) is not answered from this cache entry.
    RegistryFixture other;
    // Both fixtures are alive at once, so their range arrays have different addresses and the two
    // registries cannot be confused.
    other.low_blocks[1].start_pc = 0x1008;
    EXPECT_EQ(FindBlock(other.registry, 0x1008), &other.low_blocks[1]);

    // The cache belongs to each thread: a fresh thread searches again.
    const Block* seen_elsewhere = nullptr;
    // Joining before the check makes the thread's write to seen_elsewhere visible here without an
    // atomic.
    std::thread([&] { seen_elsewhere = FindBlock(fixture.registry, 0x1008); }).join();
    EXPECT_EQ(seen_elsewhere, &fixture.low_blocks[1]);
}

TEST(FindBlock, EmptyRegistryReturnsNullWithoutCaching) {
    RegistryFixture fixture;
    const Registry empty{nullptr, 0, nullptr, 0};
    // This registry shares its range array with the fixture's. Had its null answer for 0x1000 been
    // cached under that array, the last lookup would wrongly return null.
    const Registry zero_count{fixture.ranges.data(), 0, nullptr, 0};
    EXPECT_EQ(FindBlock(empty, 0x2000), nullptr);
    EXPECT_EQ(FindBlock(zero_count, 0x1000), nullptr);
    EXPECT_EQ(FindBlock(fixture.registry, 0x1000), &fixture.low_blocks[0]);
}

TEST(FindFunction, OverlappingRangesReturnTheLastContainingOne) {
    // Ends are exclusive here, unlike a block range's last address. 0x1310 lies past the third
    // function and past the second, so the search has to go on back to the first, which still
    // contains it.
    const std::array<FunctionRange, 4> functions{
        {{0x1000, 0x1400}, {0x1100, 0x1200}, {0x1300, 0x1310}, {0x2000, 0x2004}}};
    const Registry registry{nullptr, 0, functions.data(), static_cast<std::uint32_t>(functions.size())};
    struct Case {
        std::uint32_t pc;
        const FunctionRange* expected;
    };
    const Case cases[] = {
        {0x0FFF, nullptr},       {0x1000, &functions[0]}, {0x1100, &functions[1]}, {0x11FF, &functions[1]},
        {0x1200, &functions[0]}, {0x1308, &functions[2]}, {0x1310, &functions[0]}, {0x1400, nullptr},
        {0x2003, &functions[3]}, {0x2004, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFunction(registry, c.pc), c.expected) << std::hex << c.pc;
    }
    // Without functions the answer is null.
    EXPECT_EQ(FindFunction(Registry{nullptr, 0, nullptr, 0}, 0x1000), nullptr);
}

}  // namespace
}  // namespace wexor::recomp::a32
