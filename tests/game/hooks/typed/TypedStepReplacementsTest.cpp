// The step-to and approach replacements through the typed dispatcher: the value at R0 stepped with the
// guest function's literals from the read-only code region, the result registers, and the refusals (a
// non-finite literal, a literal the step function rejects, an unwritable value) that leave the guest as it
// was.

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "game/gameplay/StepFunctions.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using WexorTestSupport::GuestImageBuilder;

// Placed in R14 before a call; a handled call must leave both R15 and the result's pc here.
constexpr std::uint32_t kCaller = 0x00200404;
// The same rate goes into the context and into the direct calls that compute the expected values,
// so both sides scale a step alike.
constexpr float kRate = 2.0f;

// Each test works out its expectation by calling the wexor::gameplay function directly, with the
// same inputs and literals it planted for the guest, then compares that with what the dispatcher
// leaves in memory and registers.
class TypedStepReplacements : public ::testing::Test {
protected:
    TypedStepReplacements() {
        // The counters are read through a free function rather than from the fixture, so they are
        // cleared here for the exact counts asserted below.
        ResetWexorTypedGameplayStats();
        context.update_rate = kRate;
        value = image.Allocate(16);
        // Stays below the stack top so that a stack argument can be written at SP itself.
        guest.r[13] = GuestImageBuilder::kStackTop - 0x100;
        guest.r[14] = kCaller;
    }

    // R0 is loaded again on each call because a handled call may replace the address with its
    // result. The other argument registers keep whatever the previous call left, and some tests
    // rely on that.
    bool Call(std::uint32_t pc) {
        result = ExecutionResult{};
        blocks = 0;
        guest.r[0] = value;
        guest.r[15] = pc;
        return ExecuteWexorTypedGameplay(pc, guest, image.Memory(), &result, context, &blocks);
    }

    void Literal(std::uint32_t address, float f) { image.WriteCodeWord(address, std::bit_cast<std::uint32_t>(f)); }
    void SetS(int index, float f) { guest.vfp[index] = std::bit_cast<std::uint32_t>(f); }
    float ValueF() { return std::bit_cast<float>(image.Read32(value)); }
    // Takes the low halfword and restores its sign: 0x0000FFFF reads as -1.
    std::int16_t ValueS() { return static_cast<std::int16_t>(image.Read32(value) & 0xFFFF); }

    // For a handled call only: control is back at the caller, detail names the function's entry
    // and one block was counted.
    void ExpectReturned(std::uint32_t pc) {
        EXPECT_EQ(guest.r[15], kCaller);
        EXPECT_EQ(result.pc, kCaller);
        EXPECT_EQ(result.detail, pc);
        EXPECT_EQ(blocks, 1u);
    }

    GuestImageBuilder image;
    WexorTypedGameplayContext context;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t blocks = 0;
    // Guest address of the stepped value, not the value itself; a test can change it to redirect
    // the next Call.
    std::uint32_t value = 0;
};

TEST_F(TypedStepReplacements, StepToFReachesOrNotAndRefusesBadLiterals) {
    Literal(0x370630, 0.5f);
    Literal(0x370628, 0.0f);
    struct Case {
        float start, target, step;
    };
    for (const Case c : {Case{0.0f, 10.0f, 1.0f}, Case{9.5f, 10.0f, 1.0f}}) {
        image.WriteFloat(value, c.start);
        SetS(0, c.target);
        SetS(1, c.step);
        float expected = c.start;
        // The step function updates expected in place and returns whether the target was reached,
        // which the guest reports as 1 or 0 in R0.
        const bool reached = wexor::gameplay::StepToF(expected, c.target, c.step, kRate, 0.5f, 0.0f);
        ASSERT_TRUE(Call(0x3705A0));
        EXPECT_EQ(ValueF(), expected);
        EXPECT_EQ(guest.r[0], reached ? 1u : 0u);
        ExpectReturned(0x3705A0);
    }
    EXPECT_EQ(GetWexorTypedGameplayStats().math_calls, 2u);

    image.WriteFloat(value, 3.0f);
    // The word itself can be read, but a non-finite literal still counts as a read failure.
    Literal(0x370630, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(Call(0x3705A0));
    EXPECT_EQ(GetWexorTypedGameplayStats().read_failures, 1u);
    // A zero literal that is not 0 is rejected by the step function: a plain decline.
    Literal(0x370630, 0.5f);
    Literal(0x370628, 1.0f);
    EXPECT_FALSE(Call(0x3705A0));
    const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
    // Both refusals count as fallbacks, the infinite literal and the rejected one, while only the
    // first is also a read failure.
    EXPECT_EQ(stats.retained_aot_fallbacks, 2u);
    EXPECT_EQ(stats.read_failures, 1u);
    EXPECT_EQ(stats.write_failures, 0u);
    EXPECT_EQ(ValueF(), 3.0f);
    // R0 still holds the address, so no 0 or 1 result was written before the refusal.
    EXPECT_EQ(guest.r[0], value);
}

TEST_F(TypedStepReplacements, FloatStepsWriteTheValueAndTheirResult) {
    Literal(0x36E280, 1.0f);
    Literal(0x36E284, 0.01f);
    image.WriteFloat(value, 0.0f);
    SetS(0, 8.0f);
    SetS(1, 0.25f);
    SetS(2, 100.0f);
    SetS(3, 0.0f);
    float expected = 0.0f;
    const float remaining = wexor::gameplay::SmoothStepToF(expected, 8.0f, 0.25f, 100.0f, 0.0f, kRate, 1.0f, 0.01f);
    ASSERT_TRUE(Call(0x36E168));
    EXPECT_EQ(ValueF(), expected);
    EXPECT_EQ(std::bit_cast<float>(guest.vfp[0]), remaining);
    ExpectReturned(0x36E168);

    // Only S0 is set again for this call: S1 and S2 must still hold 0.25 and 100 from the smooth
    // step.
    Literal(0x373590, 1.0f);
    Literal(0x373594, 0.01f);
    image.WriteFloat(value, 0.0f);
    SetS(0, 8.0f);  // the smooth step left its remaining distance in S0
    expected = 0.0f;
    wexor::gameplay::ApproachF(expected, 8.0f, 0.25f, 100.0f, kRate, 1.0f, 0.01f);
    ASSERT_TRUE(Call(0x373500));
    EXPECT_EQ(ValueF(), expected);

    Literal(0x36FCA0, 1.0f);
    Literal(0x36FCA4, 0.01f);
    image.WriteFloat(value, 5.0f);
    // With no target argument, 0.25 and 100 each move down one register, to S0 and S1.
    SetS(0, 0.25f);
    SetS(1, 100.0f);
    expected = 5.0f;
    wexor::gameplay::ApproachZeroF(expected, 0.25f, 100.0f, kRate, 1.0f, 0.01f);
    ASSERT_TRUE(Call(0x36FC20));
    EXPECT_EQ(ValueF(), expected);
    // Equality alone would also hold if neither side moved the value, so this demands a real step
    // towards zero.
    EXPECT_LT(ValueF(), 5.0f);
    EXPECT_EQ(GetWexorTypedGameplayStats().math_calls, 3u);
}

TEST_F(TypedStepReplacements, IntegerStepsUseTheLowHalvesAndReportReached) {
    struct Case {
        std::uint32_t pc, factor, bias;
    };
    // A bias address of 0 marks the form that has only one literal.
    const Case cases[] = {{0x370378, 0x37040C, 0}, {0x372AA8, 0x372B48, 0x372B4C}, {0x3529D4, 0x352AA0, 0x352AA4}};
    for (const Case& c : cases) {
        Literal(c.factor, 1.0f);
        if (c.bias != 0) {
            Literal(c.bias, 0.5f);
        }
        // From 990 the target 1000 is 10 away, within one step of 10, so a single call arrives;
        // from 0 it does not.
        for (const std::int16_t start : {std::int16_t{0}, std::int16_t{990}}) {
            image.Write16(value, static_cast<std::uint16_t>(start));
            guest.r[1] = 0xFFFF0000u | 1000u;  // only the low half is the target
            // The upper half is junk here too: a full-word read would give 0xABCD000A instead of
            // 10.
            guest.r[2] = 0xABCD0000u | 10u;
            std::int16_t expected = start;
            bool reached = false;
            if (c.pc == 0x370378) {
                reached = wexor::gameplay::ScaledStepToS(expected, 1000, 10, kRate, 1.0f);
            } else if (c.pc == 0x372AA8) {
                reached = wexor::gameplay::StepToS(expected, 1000, 10, kRate, 1.0f, 0.5f);
            } else {
                reached = wexor::gameplay::StepToAngleS(expected, 1000, 10, kRate, 1.0f, 0.5f);
            }
            ASSERT_TRUE(Call(c.pc)) << std::hex << c.pc;
            EXPECT_EQ(ValueS(), expected) << std::hex << c.pc;
            EXPECT_EQ(guest.r[0], reached ? 1u : 0u) << std::hex << c.pc;
            if (c.pc != 0x3529D4) {  // the angle form tests arrival before its step
                EXPECT_EQ(reached, start == 990) << std::hex << c.pc;
            }
            ExpectReturned(c.pc);
        }
    }
}

TEST_F(TypedStepReplacements, SmoothIntegerStepsReadTheStackAndTheirLiterals) {
    Literal(0x375B68, 1.0f);
    Literal(0x375B6C, 0.5f);
    // The first four arguments fill R0 to R3, so the fifth is read from the word at SP.
    image.Write32(guest.r[13], 5);  // min step
    image.Write16(value, 0);
    guest.r[1] = 4000;
    guest.r[2] = 4;
    guest.r[3] = 300;
    std::int16_t expected = 0;
    const int difference = wexor::gameplay::SmoothStepToS(expected, 4000, 4, 300, 5, kRate, 1.0f, 0.5f);
    ASSERT_TRUE(Call(0x375A18));
    EXPECT_EQ(ValueS(), expected);
    // The cast compares bit patterns, so a negative difference would match its two's complement
    // form in R0.
    EXPECT_EQ(guest.r[0], static_cast<std::uint32_t>(difference));
    ExpectReturned(0x375A18);

    Literal(0x370168, 1.0f);
    Literal(0x37016C, 0.5f);
    // R1 to R3 still hold 4000, 4 and 300 from the previous call. This form takes no minimum step,
    // and its direct counterpart returns the new value instead of updating an argument.
    image.Write16(value, 0);
    ASSERT_TRUE(Call(0x370084));
    EXPECT_EQ(ValueS(), wexor::gameplay::SmoothStepToSUpdateRate(0, 4000, 4, 300, kRate, 1.0f, 0.5f));
    // A scale of 0 is rejected by the step function: the guest's own function runs.
    image.Write16(value, 7);
    guest.r[2] = 0;
    EXPECT_FALSE(Call(0x370084));
    EXPECT_EQ(ValueS(), 7);
    EXPECT_EQ(GetWexorTypedGameplayStats().retained_aot_fallbacks, 1u);
    // A value in the read-only code region is a write failure; the registers stay.
    guest.r[2] = 4;
    // Call loads R0 from this member, so the guest now points at memory that it can read but not
    // write.
    value = GuestImageBuilder::kCodeBase + 0x100;
    EXPECT_FALSE(Call(0x370084));
    EXPECT_EQ(guest.r[0], value);
    EXPECT_EQ(GetWexorTypedGameplayStats().write_failures, 1u);
    // Only the two handled calls count; neither the rejected scale nor the failed write adds one.
    EXPECT_EQ(GetWexorTypedGameplayStats().math_calls, 2u);
}

}  // namespace
