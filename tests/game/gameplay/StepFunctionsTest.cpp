// The step functions against hand-worked values of the game's arithmetic, their refusals (each message,
// nothing written), the rates they accept, and the 2^31 bound of their integer conversions.

#include "game/gameplay/StepFunctions.h"

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTwo31 = 2147483648.0f;
const float kAboveTwo31 = std::nextafter(kTwo31, kInf);

// The message of the std::invalid_argument the call throws; empty when it throws nothing.
std::string ThrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return {};
}

TEST(StepToF, StepsByRateAndFactorAndLandsWhenItReachesTheTarget) {
    struct Case {
        float value, target, step, rate, factor;
        float expected;
        bool reached;
    };
    const Case cases[] = {
        {0, 10, 2, 1, 1, 2, false}, {0, 10, 2, 2, 0.5f, 2, false},
        {0, 10, 2, 2, 1, 4, false}, {9, 10, 2, 1, 1, 10, true},  // passes the target: lands on it
        {10, 0, 3, 2, 1, 4, false},                              // steps down toward a lower target
        {1, 0, 3, 1, 1, 0, true},   {10, 10, 2, 1, 1, 10, true},
        {5, 6, 0, 1, 1, 5, false},  // a step of 0 only reports
        {6, 6, 0, 1, 1, 6, true},
    };
    for (const Case& c : cases) {
        float value = c.value;
        EXPECT_EQ(StepToF(value, c.target, c.step, c.rate, c.factor, 0.0f), c.reached) << c.value << " -> " << c.target;
        EXPECT_EQ(value, c.expected) << c.value << " -> " << c.target;
    }
}

TEST(SmoothStepToF, TakesAFractionLimitedToTheMaximumAndSnapsBelowTheMinimum) {
    struct Case {
        float value, target, fraction, max_step, min_step, rate, factor, snap;
        float expected, remaining;
    };
    const Case cases[] = {
        {0, 10, 0.5f, 3, 0.1f, 1, 1, 0, 3, 7},
        {0, 10, 0.5f, 4, 0.1f, 2, 1, 0, 8, 2},  // the rate doubles the fraction and the limit
        {10, 0, 0.25f, 100, 0.1f, 1, 1, 0, 7.5f, 7.5f},
        {9.75f, 10, 0.5f, 3, 1, 1, 1, 0, 10, 0},     // below the scaled minimum: exactly on the target
        {10.25f, 10, 0.5f, 3, 1, 1, 1, 0, 10, 0},    // from above too
        {9.5f, 10, 0.25f, 3, 0.1f, 1, 1, 1, 10, 0},  // within the snap distance the whole rest is the step
        {10, 10, 0.5f, 3, 1, 1, 1, 0, 10, 0},
    };
    for (const Case& c : cases) {
        float value = c.value;
        EXPECT_EQ(SmoothStepToF(value, c.target, c.fraction, c.max_step, c.min_step, c.rate, c.factor, c.snap),
                  c.remaining)
            << c.value << " -> " << c.target;
        EXPECT_EQ(value, c.expected) << c.value << " -> " << c.target;
    }
}

TEST(ApproachF, TakesAFractionOfTheRestLimitedToTheMaximum) {
    struct Case {
        float value, target, fraction, max_step, rate, factor, snap;
        float expected;
    };
    const Case cases[] = {
        {0, 10, 0.25f, 2, 2, 1, 0, 4},  // 5 limited to 2 × 2
        {10, 0, 0.1f, 100, 1, 1, 0, 9},
        {9.5f, 10, 0.25f, 2, 1, 1, 1, 10},
        {3, 3, 0.5f, 2, 1, 1, 0, 3},
    };
    for (const Case& c : cases) {
        float value = c.value;
        ApproachF(value, c.target, c.fraction, c.max_step, c.rate, c.factor, c.snap);
        EXPECT_EQ(value, c.expected) << c.value << " -> " << c.target;
    }
}

TEST(ApproachZeroF, TakesAFractionOfTheValueLimitedToTheMaximum) {
    struct Case {
        float value, fraction, max_step, rate, factor, snap;
        float expected;
    };
    const Case cases[] = {
        {8, 0.5f, 10, 1, 1, 0, 4},
        {8, 0.25f, 10, 2, 1, 0, 4},
        {-8, 0.5f, 1, 2, 1, 0, -6},  // -8 limited to -(1 × 2)
        {0.5f, 0.25f, 10, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        float value = c.value;
        ApproachZeroF(value, c.fraction, c.max_step, c.rate, c.factor, c.snap);
        EXPECT_EQ(value, c.expected) << c.value;
    }
}

struct IntegerStepCase {
    std::int16_t value, target, step;
    float rate, factor, bias;
    std::int16_t expected;
    bool reached;
};

TEST(ScaledStepToS, TruncatesTheScaledStepAndLandsWhenItPassesTheTarget) {
    const IntegerStepCase cases[] = {
        {0, 100, 10, 2, 0.5f, 0, 10, false},
        {0, 100, 10, 2, 1, 0, 20, false},
        {95, 100, 10, 1, 1, 0, 100, true},
        {100, 0, 30, 1, 1.5f, 0, 55, false},
        {0, 100, 1, 1, 0.5f, 0, 0, false},  // truncates to 0: no step, and unlike StepToS no landing either
        // The 16-bit difference decides the sense: from 32000 up through the wrap toward -32000.
        {32000, -32000, 1000, 1, 1, 0, -32536, false},
        {7, 7, 0, 1, 1, 0, 7, true},
        {7, 8, 0, 1, 1, 0, 7, false},
    };
    for (const IntegerStepCase& c : cases) {
        std::int16_t value = c.value;
        EXPECT_EQ(ScaledStepToS(value, c.target, c.step, c.rate, c.factor), c.reached) << c.value << " -> " << c.target;
        EXPECT_EQ(value, c.expected) << c.value << " -> " << c.target;
    }
}

TEST(StepToS, AddsTheBiasWithTheStepsSignAndLandsOnATruncatedZeroStep) {
    const IntegerStepCase cases[] = {
        {0, 100, 10, 2, 0.5f, 0.5f, 10, false},  // 10.5 truncates to 10
        {100, 0, 30, 1, 1, 0.5f, 70, false},     // -30.5 truncates to -30
        {0, 100, 1, 1, 1, 0.5f, 1, false},      {95, 100, 10, 1, 1, 0, 100, true},
        {0, 100, 1, 1, 0.25f, 0, 100, true},  // the scaled step truncates to 0: on the target at once
        {7, 8, 0, 1, 1, 0, 7, false},
    };
    for (const IntegerStepCase& c : cases) {
        std::int16_t value = c.value;
        EXPECT_EQ(StepToS(value, c.target, c.step, c.rate, c.factor, c.bias), c.reached)
            << c.value << " -> " << c.target;
        EXPECT_EQ(value, c.expected) << c.value << " -> " << c.target;
    }
}

TEST(StepToAngleS, TurnsTheShortWayFoldingWith65535) {
    const IntegerStepCase cases[] = {
        // From -0x7000 toward 0x7000 the difference 0xE000 folds to -8191: down through -0x8000.
        {-0x7000, 0x7000, 0x1000, 1, 1, 0, -0x8000, false},
        {-0x8000, 0x7000, 0x1000, 1, 1, 0, 0x7000, false},
        {0x7000, 0x7000, 0x1000, 1, 1, 0, 0x7000, true},
        // And back: -0xE000 folds to 8191, up through 0x8000 (which wraps to -0x8000).
        {0x7000, -0x7000, 0x1000, 1, 1, 0, -0x8000, false},
        {-0x8000, -0x7000, 0x1000, 1, 1, 0, -0x7000, false},
        {-0x7000, -0x7000, 0x1000, 1, 1, 0, -0x7000, true},
        // Half a turn: up from 0, down from -0x8000.
        {0, -0x8000, 0x1000, 1, 1, 0, 0x1000, false},
        {-0x8000, 0, 0x1000, 1, 1, 0, 0x7000, false},
        // 65535 apart folds to 0 (where 65536 would give 1): the neighbours count as arrived.
        {-0x8000, 0x7FFF, 0x1000, 1, 1, 0, 0x7FFF, true},
        {0x7FFF, -0x8000, 0x1000, 1, 1, 0, -0x8000, true},
        // Arrival is tested on the difference before the step, so a step past the target goes on past it.
        {0, 10, 100, 1, 1, 0, 100, false},
        {100, 0, 10, 1, 1, 0.5f, 90, false},
        {0, 100, 1, 1, 0.25f, 0, 100, true},  // truncates to 0: on the target
        {0, 100, 0, 1, 1, 0, 0, false},
    };
    for (const IntegerStepCase& c : cases) {
        std::int16_t value = c.value;
        EXPECT_EQ(StepToAngleS(value, c.target, c.step, c.rate, c.factor, c.bias), c.reached)
            << c.value << " -> " << c.target;
        EXPECT_EQ(value, c.expected) << c.value << " -> " << c.target;
    }
}

TEST(SmoothStepToS, StepsByTheQuotientLimitedAndByTheMinimumNearTheTarget) {
    struct Case {
        std::int16_t value, target;
        int scale, max_step, min_step;
        float rate, factor, bias;
        std::int16_t expected;
        int difference;
    };
    const Case cases[] = {
        {0, 100, 4, 10, 1, 2, 0.5f, 0.5f, 10, 100},  // 25 limited to 10, 10.5 truncates to 10
        {0, 100, 4, 30, 1, 1, 1, 0, 25, 100},
        {100, 0, 4, 10, 1, 1, 1, 0.5f, 90, -100},  // the bias goes with the sign: -10.5
        {98, 100, 4, 10, 1, 1, 1, 0, 99, 2},       // quotient 0: the minimum step
        {95, 100, 4, 10, 1, 2, 1, 0, 97, 5},       // the minimum step scaled by the rate
        {99, 100, 4, 10, 3, 1, 1, 0, 100, 1},      // the minimum step passes the target: lands
        {101, 100, 4, 10, 3, 1, 1, 0, 100, -1},
        {100, 100, 4, 10, 1, 1, 1, 0, 100, 0},
        {32000, -32000, 1, 1000, 1, 1, 1, 0, -32536, 1536},  // the 16-bit difference, through the wrap
        // Limits at INT_MIN: the negated limits need 64 bits; -2^31 is a step whose low 16 bits are 0.
        {0, 100, 4, INT_MIN, INT_MIN, 1, 1, 0, 0, 100},
    };
    for (const Case& c : cases) {
        std::int16_t value = c.value;
        EXPECT_EQ(SmoothStepToS(value, c.target, c.scale, c.max_step, c.min_step, c.rate, c.factor, c.bias),
                  c.difference)
            << c.value << " -> " << c.target;
        EXPECT_EQ(value, c.expected) << c.value << " -> " << c.target;
    }
}

TEST(SmoothStepToSUpdateRate, ReturnsTheSteppedValueForAnyFiniteRate) {
    struct Case {
        std::int16_t value, target;
        int scale, max_step;
        float rate, factor, bias;
        std::int16_t expected;
    };
    const Case cases[] = {
        {0, 100, 4, 10, 2, 0.5f, 0.5f, 10}, {100, 0, 4, 10, 2, 0.5f, 0.5f, 90},     {0, 20, 4, 10, 1, 1, 0.5f, 5},
        {0, 2, 4, 10, 1, 1, 0.5f, 0},  // quotient 0: the bias turns negative and truncates away
        {0, 20, 4, 10, 0, 1, 0, 0},    // no sign check on the rate
        {0, 20, 4, 10, -1, 1, 0, -5},       {32760, -32760, 4, 10, 1, 1, 0, 32764},  // the 16-bit difference is 16
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SmoothStepToSUpdateRate(c.value, c.target, c.scale, c.max_step, c.rate, c.factor, c.bias), c.expected)
            << c.value << " -> " << c.target << " at " << c.rate;
    }
}

// Every function writes through `value`; a refused call must leave it as it was.
struct RefusalCase {
    const char* message;
    std::function<void(float&, std::int16_t&)> call;
};

TEST(StepFunctions, RefuseUnusableParametersWithTheirMessageAndWriteNothing) {
    const RefusalCase cases[] = {
        {"invalid WEXOR float-step parameters", [](float& v, std::int16_t&) { StepToF(v, 10, 1, 1, 1, 1e-30f); }},
        {"invalid WEXOR float-step parameters", [](float& v, std::int16_t&) { StepToF(v, kInf, 1, 1, 1, 0); }},
        {"invalid WEXOR float smooth-step parameters",
         [](float& v, std::int16_t&) { SmoothStepToF(v, 10, 0.5f, 1, 0.1f, 1, 1, -1); }},
        {"invalid WEXOR float smooth-step parameters",
         [](float& v, std::int16_t&) { SmoothStepToF(v, 10, 0.5f, 1, kNaN, 1, 1, 0); }},
        {"invalid WEXOR float approach parameters",
         [](float& v, std::int16_t&) { ApproachF(v, kNaN, 0.5f, 1, 1, 1, 0); }},
        {"invalid WEXOR zero-approach parameters", [](float& v, std::int16_t&) { ApproachZeroF(v, kInf, 1, 1, 1, 0); }},
        {"invalid WEXOR scaled-step parameters", [](float&, std::int16_t& v) { ScaledStepToS(v, 100, 1, 1, kNaN); }},
        {"invalid WEXOR signed-step parameters", [](float&, std::int16_t& v) { StepToS(v, 100, 1, 1, 1, kInf); }},
        {"invalid WEXOR angle-step parameters", [](float&, std::int16_t& v) { StepToAngleS(v, 100, 1, 1, -kInf, 0); }},
        {"invalid WEXOR signed smooth-step parameters",
         [](float&, std::int16_t& v) { SmoothStepToS(v, 100, 0, 10, 1, 1, 1, 0); }},
        {"invalid WEXOR smooth-step parameters",
         [](float&, std::int16_t& v) { v = SmoothStepToSUpdateRate(v, 100, 0, 10, 1, 1, 0); }},
        // Overflow: one step beyond 2^31, from each conversion of each integer function.
        {"WEXOR scaled-step overflow", [](float&, std::int16_t& v) { ScaledStepToS(v, 100, 1, kAboveTwo31, 1); }},
        {"WEXOR signed-step overflow", [](float&, std::int16_t& v) { StepToS(v, 100, 1, kAboveTwo31, 1, 0); }},
        {"WEXOR signed-step overflow", [](float&, std::int16_t& v) { StepToS(v, -100, 1, kAboveTwo31, 1, 0); }},
        {"WEXOR angle-step overflow", [](float&, std::int16_t& v) { StepToAngleS(v, 100, 1, kAboveTwo31, 1, 0); }},
        {"invalid WEXOR scaled signed step",
         [](float&, std::int16_t& v) { SmoothStepToS(v, 100, 100, 10, 0, kAboveTwo31, 1, 0); }},
        {"invalid WEXOR scaled signed step",  // the minimum step's conversion
         [](float&, std::int16_t& v) { SmoothStepToS(v, 100, 1000, 10, 1, kAboveTwo31, 1, 0); }},
        // An infinite rate × factor times a zero step is NaN: refused like an overflow, never converted.
        {"invalid WEXOR scaled signed step",
         [](float&, std::int16_t& v) { SmoothStepToS(v, 2, 4, 10, -1, 3e38f, 3e38f, 0); }},
        {"invalid WEXOR scaled signed step",
         [](float&, std::int16_t& v) { v = SmoothStepToSUpdateRate(v, 100, 100, 10, kAboveTwo31, 1, 0); }},
        {"invalid WEXOR scaled signed step",  // the limited step's conversion
         [](float&, std::int16_t& v) { v = SmoothStepToSUpdateRate(v, 100, 1, 1, kAboveTwo31, 1, 0); }},
    };
    for (const RefusalCase& c : cases) {
        float float_value = 3.0f;
        std::int16_t integer_value = 0;
        EXPECT_EQ(ThrownMessage([&] { c.call(float_value, integer_value); }), c.message);
        EXPECT_EQ(float_value, 3.0f) << c.message;
        EXPECT_EQ(integer_value, 0) << c.message;
    }
}

TEST(StepFunctions, StepsOfExactly2To31AreConvertedThrough64Bits) {
    // 2^31 passes the bound without fitting a 32-bit int; its low 16 bits are 0.
    std::int16_t value = 0;
    EXPECT_FALSE(ScaledStepToS(value, 100, 1, kTwo31, 1));
    EXPECT_EQ(value, 0);
    value = 100;
    EXPECT_FALSE(ScaledStepToS(value, 0, 1, kTwo31, 1));  // -2^31
    EXPECT_EQ(value, 100);
    value = 0;
    EXPECT_TRUE(StepToS(value, 100, 1, kTwo31, 1, 0));  // the step's low half is 0: on the target
    EXPECT_EQ(value, 100);
    value = 100;
    EXPECT_TRUE(StepToS(value, 0, 1, kTwo31, 1, 0));
    EXPECT_EQ(value, 0);
    value = 0;
    EXPECT_TRUE(StepToAngleS(value, 100, 1, kTwo31, 1, 0));
    EXPECT_EQ(value, 100);
    value = 7;
    EXPECT_EQ(SmoothStepToS(value, 107, 100, 10, 0, kTwo31, 1, 0), 100);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(SmoothStepToSUpdateRate(7, 107, 100, 10, kTwo31, 1, 0), 7);
    EXPECT_EQ(SmoothStepToSUpdateRate(7, -93, 100, 10, kTwo31, 1, 0), 7);
}

TEST(StepFunctions, AcceptOnlyPositiveFiniteRatesWhereTheyReadTheRate) {
    const float subnormal = std::numeric_limits<float>::denorm_min();
    struct Rate {
        float rate;
        bool positive_finite;
        bool finite;
    };
    const Rate rates[] = {
        {2.0f, true, true},   {1.0f, true, true},   {subnormal, true, true}, {0.0f, false, true},
        {-1.0f, false, true}, {kInf, false, false}, {-kInf, false, false},   {kNaN, false, false},
    };
    using RateCall = std::function<void(float)>;
    struct Function {
        const char* name;
        RateCall call;
        bool needs_positive;
    };
    const Function functions[] = {
        {"StepToF",
         [](float r) {
             float v = 0;
             StepToF(v, 10, 1, r, 1, 0);
         },
         true},
        {"SmoothStepToF",
         [](float r) {
             float v = 0;
             SmoothStepToF(v, 10, 0.5f, 1, 0.1f, r, 1, 0);
         },
         true},
        {"ApproachF",
         [](float r) {
             float v = 0;
             ApproachF(v, 10, 0.5f, 1, r, 1, 0);
         },
         true},
        {"ApproachZeroF",
         [](float r) {
             float v = 5;
             ApproachZeroF(v, 0.5f, 1, r, 1, 0);
         },
         true},
        {"ScaledStepToS",
         [](float r) {
             std::int16_t v = 0;
             ScaledStepToS(v, 10, 1, r, 1);
         },
         true},
        {"StepToS",
         [](float r) {
             std::int16_t v = 0;
             StepToS(v, 10, 1, r, 1, 0);
         },
         true},
        {"StepToAngleS",
         [](float r) {
             std::int16_t v = 0;
             StepToAngleS(v, 10, 1, r, 1, 0);
         },
         true},
        {"SmoothStepToS",
         [](float r) {
             std::int16_t v = 0;
             SmoothStepToS(v, 10, 2, 4, 1, r, 1, 0);
         },
         true},
        {"SmoothStepToSUpdateRate", [](float r) { SmoothStepToSUpdateRate(0, 10, 2, 4, r, 1, 0); }, false},
    };
    for (const Function& function : functions) {
        for (const Rate& rate : rates) {
            const bool accepted = function.needs_positive ? rate.positive_finite : rate.finite;
            EXPECT_EQ(ThrownMessage([&] { function.call(rate.rate); }).empty(), accepted)
                << function.name << " at rate " << rate.rate;
        }
    }
}

}  // namespace
