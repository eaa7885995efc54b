// The player query replacements through the typed dispatcher over a synthetic guest image: each answer, the
// fields they write, the literal words they insist on and the failures that hand the call back to the game.

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

// Return address placed in r14. A replacement that completes has to leave the guest here, as the
// original function's return would.
constexpr std::uint32_t kCaller = 0x00200404;
// An address the image does not back, used as a pointer whose target cannot be read.
constexpr std::uint32_t kUnmapped = 0x20000000;

// Builds the two guest objects the queries work on. Some entries take the player in r0 and others
// take the play object and find the player through it, so both are allocated and linked for each
// test.
class TypedPlayerQueries : public ::testing::Test {
protected:
    TypedPlayerQueries() {
        ResetWexorTypedGameplayStats();
        context.update_rate = 2.0f;
        // The sizes have to cover the highest offsets used below, 0x29B8 in the player and 0x5C2D
        // in the play object.
        player = image.Allocate(0x3000);
        play = image.Allocate(0x6000);
        image.Write32(play + 0x20AC, player);
        guest.r[14] = kCaller;
    }

    // Sets r0 and r15 for the call and clears the outputs. Other argument registers keep what the
    // test put in them, so r1 and r2 have to be set before the call.
    bool Call(std::uint32_t pc, std::uint32_t r0) {
        result = ExecutionResult{};
        blocks = 0;
        guest.r[0] = r0;
        guest.r[15] = pc;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }

    // Checks the common ending of a handled call: the guest is at the caller, the result names the
    // same address, detail carries the entry PC, and one block was counted.
    void ExpectReturned(std::uint32_t pc) {
        EXPECT_EQ(guest.r[15], kCaller);
        EXPECT_EQ(result.pc, kCaller);
        EXPECT_EQ(result.detail, pc);
        EXPECT_EQ(blocks, 1u);
    }

    std::uint16_t Read16(std::uint32_t address) {
        // A recognisable starting value that no test expects, so a failed read cannot pass for a
        // correct field.
        std::uint16_t value = 0xEEEE;
        EXPECT_TRUE(image.Memory().ReadFast(address, &value));
        return value;
    }

    GuestImageBuilder image;
    WexorTypedGameplayContext context;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
    std::uint32_t player = 0;
    std::uint32_t play = 0;
};

TEST_F(TypedPlayerQueries, EquipmentQueriesAnswerForEachEntry) {
    struct Case {
        std::uint32_t pc;
        std::uint8_t held;
        std::uint32_t flagWord, stateFlags, expected;
    };
    // The entries differ in what they look at. With 5 in the flag word, 0x34D4B0 turns from 1 to 0
    // while 0x355A60 still answers 1. The last entry returns the masked bit itself: 0xFF has bit 3
    // set and gives 8, 0xF7 lacks it and gives 0.
    const Case cases[] = {
        {0x3279DC, 19, 0, 0, 1},    {0x3279DC, 20, 0, 0, 0xFFFFFFFFu}, {0x34D4B0, 16, 0, 0, 1}, {0x34D4B0, 16, 5, 0, 0},
        {0x355A60, 17, 5, 0, 1},    {0x355A60, 18, 0, 0, 0},           {0x35D260, 6, 0, 0, 1},  {0x35D260, 8, 0, 0, 0},
        {0x34DD2C, 0, 0, 0xFFu, 8}, {0x34DD2C, 0, 0, 0xF7u, 0},
    };
    std::uint64_t done = 0;
    for (const Case& c : cases) {
        // The three fields are rewritten for each case, so nothing from the previous row affects
        // the answer.
        image.Write8(player + 0x1A9, c.held);
        image.Write32(player + 0x1224, c.flagWord);
        image.Write32(player + 0x1710, c.stateFlags);
        ASSERT_TRUE(Call(c.pc, player)) << std::hex << c.pc;
        EXPECT_EQ(guest.r[0], c.expected) << std::hex << c.pc << " held " << int{c.held};
        ExpectReturned(c.pc);
        ++done;
    }
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    EXPECT_EQ(stats.calls, done);
    EXPECT_EQ(stats.player_calls, done);
    EXPECT_FALSE(Call(0x3279DC, 0));  // a null player
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
    EXPECT_EQ(GetWexorTypedGameplayStats().retained_aot_fallbacks, 1u);
}

TEST_F(TypedPlayerQueries, SetCutsceneActionWritesTheFlagOnlyForItsSecondEntry) {
    for (const std::uint32_t pc : {0x36E980u, 0x330D5Cu}) {
        // Both entries store this halfword, 1 from 0x36E980 and 0 from 0x330D5C. Starting from
        // 0xABCD makes a missing store visible in either case.
        image.Write16(player + 0x12E2, 0xABCD);
        guest.r[1] = 0x11223344;
        guest.r[2] = 0x1234;
        ASSERT_TRUE(Call(pc, play));
        EXPECT_EQ(guest.r[0], 1u);
        // Just the low byte of r2 is compared, so 0x1234 arrives as 0x34, while r1 is stored as a
        // full word.
        EXPECT_EQ(image.Read32(player + 0x12BC) & 0xFF, 0x34u);
        EXPECT_EQ(image.Read32(player + 0x12C0), 0x11223344u);
        EXPECT_EQ(Read16(player + 0x12E2), pc == 0x36E980u ? 1 : 0);
        ExpectReturned(pc);
    }
    image.Write32(play + 0x20AC, 0);
    EXPECT_FALSE(Call(0x330D5C, play));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
    // A player whose fields are not writable (the code region) refuses before any write.
    image.Write32(play + 0x20AC, GuestImageBuilder::kCodeBase);
    EXPECT_FALSE(Call(0x330D5C, play));
    EXPECT_EQ(GetWexorTypedGameplayStats().write_failures, 1u);
    // Two successes and two refusals leave player_calls at 2: a refused call is not counted as a
    // player call.
    EXPECT_EQ(GetWexorTypedGameplayStats().player_calls, 2u);
}

TEST_F(TypedPlayerQueries, HostileLockOnWithAndWithoutATarget) {
    image.WriteCodeWord(0x3495DC, std::bit_cast<std::uint32_t>(3.0f));
    image.Write16(player + 0xBE, 7);
    image.Write16(player + 0x2220, 9);
    image.WriteFloat(player + 0x221C, 3.0f);
    // No target: mode 0, nothing read from a target; bit 4 drops and the source is copied.
    image.Write32(player + 0x1710, 0x11);
    ASSERT_TRUE(Call(0x349574, player));
    EXPECT_EQ(guest.r[0], 0u);
    EXPECT_EQ(image.Read32(player + 0x1710), 0x1u);
    EXPECT_EQ(Read16(player + 0x2220), 7);
    ExpectReturned(0x349574);
    // A hostile target locks on.
    const std::uint32_t target = image.Allocate(16);
    // With this target the call returns 1 and sets bit 4 again, taking the flags from 0x1 back to
    // 0x11.
    image.Write32(target + 4, 0x5);
    image.Write32(player + 0x16F8, target);
    ASSERT_TRUE(Call(0x349574, player));
    EXPECT_EQ(guest.r[0], 1u);
    EXPECT_EQ(image.Read32(player + 0x1710), 0x11u);
    // A target that cannot be read is a read failure.
    image.Write32(player + 0x16F8, kUnmapped);
    EXPECT_FALSE(Call(0x349574, player));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
    // So is an infinite literal.
    image.Write32(player + 0x16F8, 0);
    image.WriteCodeWord(0x3495DC, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(Call(0x349574, player));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 2u);
    // With no target, a completed call would have cleared bit 4 and left 0x1. The unchanged 0x11
    // shows that the literal is checked before the flags are written.
    EXPECT_EQ(image.Read32(player + 0x1710), 0x11u);
}

TEST_F(TypedPlayerQueries, SwimVerticalVelocityRefusesNonFiniteConstants) {
    const float constants[10] = {4.0f, 0.0f, -10.0f, 0.5f, 1.0f, 2.0f, 3.0f, 0.25f, -6.0f, -1.0f};
    for (std::uint32_t i = 0; i < 10; ++i) {
        // Ten words from 0x34B25C to 0x34B280; the eleventh, at 0x34B284, is written separately
        // below.
        image.WriteCodeWord(0x34B25C + 4 * i, std::bit_cast<std::uint32_t>(constants[i]));
    }
    image.WriteCodeWord(0x34B284, std::bit_cast<std::uint32_t>(100.0f));
    const std::uint32_t surface = image.Allocate(0x40);
    image.WriteFloat(surface + 0x28, 50.0f);
    image.Write32(player + 0x170C, surface);
    image.WriteFloat(player + 0x64, -1.0f);
    image.WriteFloat(player + 0x70, 9.0f);
    image.WriteFloat(player + 0x88, 200.0f);
    guest.r[0] = player;
    ASSERT_TRUE(Call(0x34B17C, player));
    EXPECT_EQ(guest.r[0], player);
    // Works out to -1 + (-1 - 0.25) = -2.25, starting from the -1 stored above.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(image.Read32(player + 0x64)), -1.0f + (-1.0f + -1.0f * 0.25f));
    EXPECT_EQ(std::bit_cast<float>(image.Read32(player + 0x70)), 0.0f);
    EXPECT_EQ(image.Read32(player + 0x1714), 0x400u);
    ExpectReturned(0x34B17C);

    // C10 is an integer, but a NaN bit pattern there refuses the call too; nothing is written.
    image.WriteFloat(player + 0x64, -1.0f);
    image.WriteCodeWord(0x34B284, 0x7FC00000u);
    EXPECT_FALSE(Call(0x34B17C, player));
    EXPECT_EQ(std::bit_cast<float>(image.Read32(player + 0x64)), -1.0f);
    // The good word goes back in, so the missing surface record is the one reason left for the
    // next refusal.
    image.WriteCodeWord(0x34B284, std::bit_cast<std::uint32_t>(100.0f));
    image.Write32(player + 0x170C, 0);  // no surface record
    EXPECT_FALSE(Call(0x34B17C, player));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 2u);
}

// The entry reads its table addresses from literal words in the code region, so the test plants
// those words as well as the data they point to.
TEST_F(TypedPlayerQueries, IdleAnimationReadsTheTableAndChecksItsLiteral) {
    const std::uint32_t table = image.Allocate(0x600);
    const std::uint32_t b5 = image.Allocate(4);
    image.WriteCodeWord(0x34D67C, 0x29B8);
    image.WriteCodeWord(0x34D680, table);
    image.WriteCodeWord(0x34D684, b5);
    image.Write8(player + 0x1B3, 3);
    // Index 3 times 4 bytes gives offset 12. A second bank starts 0x4F8 bytes later and holds the
    // answer for the same index once the two bytes set below select it.
    image.Write32(table + 12, 111);
    image.Write32(table + 12 + 0x4F8, 222);
    ASSERT_TRUE(Call(0x34D628, player));
    EXPECT_EQ(guest.r[0], 111u);
    image.Write8(player + 0x174E, 1);
    image.Write8(b5, 90);
    ASSERT_TRUE(Call(0x34D628, player));
    EXPECT_EQ(guest.r[0], 222u);
    ExpectReturned(0x34D628);
    image.WriteCodeWord(0x34D67C, 0x29BC);
    guest.r[0] = 0;
    EXPECT_FALSE(Call(0x34D628, player));
    // A refusal leaves r0 as Call set it, so the game's own code still finds its argument.
    EXPECT_EQ(guest.r[0], player);
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
}

TEST_F(TypedPlayerQueries, RuntimeFlagHeightAndCutsceneMode) {
    image.Write32(player + 0x29B8, 0x1);
    guest.r[1] = 1;
    ASSERT_TRUE(Call(0x35AF04, player));
    // Bit 9 is added to the existing bit 0: 0x1 becomes 0x201. The later call with r1 = 2 clears
    // bit 9 again and keeps bit 0.
    EXPECT_EQ(image.Read32(player + 0x29B8), 0x201u);
    EXPECT_EQ(guest.r[0], player + 0x2000);
    guest.r[1] = 2;  // only 1 sets it
    ASSERT_TRUE(Call(0x35AF04, player));
    EXPECT_EQ(image.Read32(player + 0x29B8), 0x1u);

    const std::uint32_t selector = image.Allocate(8);
    image.Write32(selector + 4, 0x55);
    image.WriteCodeWord(0x367F28, selector);
    const float heights[] = {10.0f, 20.0f, 1.0f, 2.0f};
    // The addresses skip 0x367F28, which holds the selector pointer and not a height.
    const std::uint32_t addresses[] = {0x367F20, 0x367F24, 0x367F2C, 0x367F30};
    for (int i = 0; i < 4; ++i) {
        image.WriteCodeWord(addresses[i], std::bit_cast<std::uint32_t>(heights[i]));
    }
    image.Write32(player + 0x1710, 1u << 23);
    ASSERT_TRUE(Call(0x367EF0, player));
    // With these inputs the answer is 20 + 1 = 21, returned as raw float bits in the first VFP
    // register, while r0 carries the word read at selector + 4.
    EXPECT_EQ(std::bit_cast<float>(guest.vfp[0]), 21.0f);
    EXPECT_EQ(guest.r[0], 0x55u);
    ExpectReturned(0x367EF0);

    const std::uint32_t h10 = image.Allocate(0x100);
    image.WriteCodeWord(0x36A830, 0x20AC);
    image.WriteCodeWord(0x36A834, 0x00800000u);
    image.WriteCodeWord(0x36A838, h10);
    // Clears bit 23, left set by the height check above, so it cannot influence the mode query.
    image.Write32(player + 0x1710, 0);
    ASSERT_TRUE(Call(0x36A7A0, play));
    EXPECT_EQ(guest.r[0], 0u);
    // The value 26 alone still answers 0; the answer becomes 1 once the halfword at h10 + 0x80 is
    // also nonzero.
    image.Write8(player + 0x1AC, 26);
    ASSERT_TRUE(Call(0x36A7A0, play));
    EXPECT_EQ(guest.r[0], 0u);
    image.Write16(h10 + 0x80, 1);
    ASSERT_TRUE(Call(0x36A7A0, play));
    EXPECT_EQ(guest.r[0], 1u);
    // Takes the player byte away and sets one in the play object instead, showing a second way to
    // reach the answer 1.
    image.Write8(player + 0x1AC, 0);
    image.Write8(play + 0x5C2D, 20);
    ASSERT_TRUE(Call(0x36A7A0, play));
    EXPECT_EQ(guest.r[0], 1u);
    ExpectReturned(0x36A7A0);
    image.WriteCodeWord(0x36A830, 0x20B0);
    EXPECT_FALSE(Call(0x36A7A0, play));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
    // Two flag calls, one height call and four mode calls make 7; the refused call adds nothing.
    EXPECT_EQ(GetWexorTypedGameplayStats().player_calls, 7u);
}

}  // namespace
