// The frame-rate contract: every mode's contract, refused modes and rates, and the mode names.

#include "game/timing/NativeFrameRateContract.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

using WexorNativeGame::GameplayTimingMode;
using WexorNativeGame::NativeFrameRateContract;
using WexorNativeGame::ResolveNativeFrameRateContract;

// Resolves each named mode at two presentation rates and compares the whole contract with a
// hand-written row, so a changed value in the table shows up under the mode and rate named by the
// trace.
TEST(NativeFrameRateContract, ResolvesEveryModeAsTheTimingTable) {
    struct Row {
        GameplayTimingMode mode;
        std::uint32_t simulation_hz;
        double step_seconds;
        // In these rows the update rate is 60 divided by the simulation rate: 60 / 30 gives 2.0
        // and 60 / 60 gives 1.0. The step scale is half of it, 1.0 and 0.5, and so is the logical
        // frame delta, which counts in frames of the 30 Hz game.
        double native_update_rate;
        double native_step_scale;
        double logical_frame_delta;
        std::int16_t a32_update_rate;
        bool interpolation_allowed;
    };
    const Row rows[] = {
        {GameplayTimingMode::Native30Interpolated, 30, 1.0 / 30.0, 2.0, 1.0, 1.0, 2, true},
        {GameplayTimingMode::Native30NoInterpolation, 30, 1.0 / 30.0, 2.0, 1.0, 1.0, 2, false},
        {GameplayTimingMode::Enhanced60, 60, 1.0 / 60.0, 1.0, 0.5, 0.5, 1, false},
    };
    for (const Row& row : rows) {
        // A presentation rate of 0 means unlimited. 144 is a limited rate that is no multiple of
        // 30 or 60, and the simulation values are expected to be the same for both.
        for (unsigned presentation_hz : {0u, 144u}) {
            SCOPED_TRACE(std::string(WexorNativeGame::GameplayTimingModeName(row.mode)) + " at " +
                         std::to_string(presentation_hz));
            const NativeFrameRateContract contract = ResolveNativeFrameRateContract(row.mode, presentation_hz);
            EXPECT_EQ(contract.mode, row.mode);
            EXPECT_EQ(contract.simulation_hz, row.simulation_hz);
            EXPECT_EQ(contract.presentation_hz, presentation_hz);
            EXPECT_EQ(contract.presentation_unlimited, presentation_hz == 0);
            // 1/30 and 1/60 have no exact binary form, so this comparison allows a few units in
            // the last place. The values below are exact in binary (0.5, 1.0, 2.0) and are
            // compared with ==.
            EXPECT_DOUBLE_EQ(contract.step_seconds, row.step_seconds);
            EXPECT_EQ(contract.native_update_rate, row.native_update_rate);
            EXPECT_EQ(contract.native_step_scale, row.native_step_scale);
            EXPECT_EQ(contract.logical_frame_delta, row.logical_frame_delta);
            EXPECT_EQ(contract.a32_update_rate, row.a32_update_rate);
            // Holds for each row because 2.0 and 1.0 are whole numbers and fit the 16-bit integer
            // rate without rounding.
            EXPECT_TRUE(contract.a32_update_rate_exact);
            EXPECT_EQ(contract.visual_interpolation_allowed, row.interpolation_allowed);
            // Interpolation needs both the contract's permission and the caller's flag. With the
            // flag set the answer follows the row; with it clear the answer is false in every
            // mode.
            EXPECT_EQ(WexorNativeGame::ShouldUseNativeVisualInterpolation(contract, true), row.interpolation_allowed);
            EXPECT_FALSE(WexorNativeGame::ShouldUseNativeVisualInterpolation(contract, false));
        }
    }
}

// The unsigned first argument selects the overload that takes a rate. 30 Hz alone cannot tell the
// two 30 Hz modes apart, and the interpolated one is expected; the other has to be asked for by
// mode.
TEST(NativeFrameRateContract, SimulationRateSelectsTheInterpolatedOrEnhancedContract) {
    const NativeFrameRateContract at30 = ResolveNativeFrameRateContract(30u, 120u);
    EXPECT_EQ(at30.mode, GameplayTimingMode::Native30Interpolated);
    EXPECT_EQ(at30.presentation_hz, 120u);
    const NativeFrameRateContract at60 = ResolveNativeFrameRateContract(60u, 0u);
    EXPECT_EQ(at60.mode, GameplayTimingMode::Enhanced60);
    EXPECT_TRUE(at60.presentation_unlimited);
}

TEST(NativeFrameRateContract, RefusesUnknownModesAndRates) {
    // The rates cover zero, one just below a supported rate, one between the two, and a multiple
    // of both. Neither rounding to the nearest rate nor accepting multiples would pass.
    for (unsigned rate : {0u, 29u, 45u, 120u}) {
        try {
            ResolveNativeFrameRateContract(rate, 60u);
            ADD_FAILURE() << rate << " Hz was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "WEXOR gameplay timing supports only semantic 30 or 60 Hz modes");
        }
    }
    try {
        // 3 belongs to none of the named modes, so it must be refused with its own message and not
        // fall through to a default contract.
        ResolveNativeFrameRateContract(static_cast<GameplayTimingMode>(3), 60u);
        ADD_FAILURE() << "mode 3 was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "unknown WEXOR gameplay timing mode");
    }
}

// Parsing matches whole strings. Case, a trailing space and mixed separators all matter:
// "native30_no-interpolation" is neither the name nor its fully hyphenated form. "enhanced60" has
// no underscore to replace, so its second spelling adds a hyphen, and "enhanced_60" is refused.
TEST(GameplayTimingModeNames, ParseAcceptsExactlyTheNamesAndTheirHyphenatedSpellings) {
    struct Case {
        const char* text;
        bool accepted;
        // Meaningful for accepted rows only; the {} in refused rows is never compared.
        GameplayTimingMode mode;
    };
    const Case cases[] = {
        {"native30_interpolated", true, GameplayTimingMode::Native30Interpolated},
        {"native30-interpolated", true, GameplayTimingMode::Native30Interpolated},
        {"native30_no_interpolation", true, GameplayTimingMode::Native30NoInterpolation},
        {"native30-no-interpolation", true, GameplayTimingMode::Native30NoInterpolation},
        {"enhanced60", true, GameplayTimingMode::Enhanced60},
        {"enhanced-60", true, GameplayTimingMode::Enhanced60},
        {"enhanced_60", false, {}},
        {"Enhanced60", false, {}},
        {"Native30_interpolated", false, {}},
        {"native30_no-interpolation", false, {}},
        {"enhanced60 ", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // 0xEE is none of the named modes, so a refused parse that still wrote to its output would
        // be caught by the second check below.
        GameplayTimingMode mode = static_cast<GameplayTimingMode>(0xEE);
        EXPECT_EQ(WexorNativeGame::ParseGameplayTimingMode(c.text, &mode), c.accepted) << c.text;
        EXPECT_EQ(mode, c.accepted ? c.mode : static_cast<GameplayTimingMode>(0xEE)) << c.text;
    }
    // The text is a valid name here, so only the null output can cause the refusal.
    EXPECT_FALSE(WexorNativeGame::ParseGameplayTimingMode("enhanced60", nullptr));
}

TEST(GameplayTimingModeNames, NamesRoundTripAndOtherValuesAreUnknown) {
    for (auto mode : {GameplayTimingMode::Native30Interpolated, GameplayTimingMode::Native30NoInterpolation,
                      GameplayTimingMode::Enhanced60}) {
        GameplayTimingMode parsed{};
        // Stops the test when a name does not parse, since the zero-initialized value could
        // otherwise be mistaken for a parsed mode.
        ASSERT_TRUE(WexorNativeGame::ParseGameplayTimingMode(WexorNativeGame::GameplayTimingModeName(mode), &parsed));
        EXPECT_EQ(parsed, mode);
    }
    // A value without a name yields a printable string, not a null pointer.
    EXPECT_STREQ(WexorNativeGame::GameplayTimingModeName(static_cast<GameplayTimingMode>(3)), "unknown");
}

// The first argument is the current time and the second the deadline. The result is the pair of
// ticks still to advance and ticks already overrun, and at least one of them is zero in each case:
// 100 against 90 gives {0, 10}, 90 against 100 gives {10, 0}.
TEST(GuestClockDeadline, SplitsIntoTicksToAdvanceAndOverrun) {
    using Result = std::pair<std::uint64_t, std::uint64_t>;
    EXPECT_EQ(WexorNativeGame::ResolveNativeGuestClockDeadline(100, 90), (Result{0, 10}));
    EXPECT_EQ(WexorNativeGame::ResolveNativeGuestClockDeadline(90, 100), (Result{10, 0}));
    EXPECT_EQ(WexorNativeGame::ResolveNativeGuestClockDeadline(90, 90), (Result{0, 0}));
    // The longest possible distance must come back whole, which a signed or narrower difference
    // would lose.
    EXPECT_EQ(WexorNativeGame::ResolveNativeGuestClockDeadline(0, ~0ull), (Result{~0ull, 0}));
}

TEST(DelayedVisualSampleAlpha, HoldsOrLimitsTheAlpha) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool hold;
        float alpha;
        float used;
        float limited;
    };
    // Infinity shows that the used value is judged on the alpha as passed in: it becomes 0, while
    // the limited value becomes 1.
    const Case cases[] = {
        {false, 0.25f, 0.25f, 0.25f},  {false, 1.5f, 1.0f, 1.0f},    {true, 0.25f, 0.0f, 0.25f},
        {false, -0.25f, 0.0f, -0.25f}, {false, -0.0f, -0.0f, -0.0f}, {false, inf, 0.0f, 1.0f},
        {false, -inf, 0.0f, -inf},
    };
    for (const Case& c : cases) {
        const auto [used, limited] = WexorNativeGame::ResolveDelayedVisualSampleAlpha(c.hold, c.alpha);
        EXPECT_EQ(used, c.used) << c.hold << " " << c.alpha;
        EXPECT_EQ(limited, c.limited) << c.hold << " " << c.alpha;
    }
    // NaN is unequal to itself, so it cannot be a table row compared with EXPECT_EQ and needs
    // isnan.
    const auto [used, limited] = WexorNativeGame::ResolveDelayedVisualSampleAlpha(false, nan);
    EXPECT_EQ(used, 0.0f);
    EXPECT_TRUE(std::isnan(limited));
}

}  // namespace
