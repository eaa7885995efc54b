// Skeletal animation playback against hand-worked steps of the game's rules: every update kind at the
// 30 Hz and 60 Hz update rates (the loops' wraps, the play-once end, the morphs reaching their floors and
// the update kind they switch to), the invalid plans, the boundary morph step, and the taper helpers
// with the 2^31 bound of their integer conversion.

#include "game/gameplay/SkelAnimePlayback.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Distinct step factors, so that a kind stepping with the wrong one shows; the tapered morph's floor (K4)
// differs from the linear one (K6).
SkelAnimeUpdateConstants Constants() {
    SkelAnimeUpdateConstants k;
    k.k0 = 0.5f;
    k.k1 = 0.25f;
    k.k2 = 16384.0f;
    k.k3 = 0.125f;
    k.k4 = 0.25f;
    k.k5 = 1.0f;
    k.k6 = 0.0f;
    k.k7 = -1.0f;
    return k;
}

// Length 10, range [2, 8), speed 1, morph rate 0.25.
SkelAnimePlaybackState State(std::uint8_t kind, std::uint8_t mode, float frame, float weight, float speed = 1.0f) {
    SkelAnimePlaybackState s;
    s.morph_weight = weight;
    s.morph_rate = 0.25f;
    s.current_frame = frame;
    s.play_speed = speed;
    s.start_frame = 2.0f;
    s.end_frame = 8.0f;
    s.length = 10.0f;
    s.mode = mode;
    s.update_kind = kind;
    return s;
}

TEST(SkelAnimePlayback, EachUpdateKindStepsByItsFactorAtBothRates) {
    struct Case {
        const char* what;
        std::uint8_t kind, mode;
        float frame, weight, speed, rate;
        float frameAfter, weightAfter;
        std::uint8_t kindAfter, plan;
        bool atEnd, morphed, framed, kindChanged;
    };
    const std::vector<Case> cases = {
        // Player loop: step = rate × K0 × speed.
        {"loop", 1, 0, 3, 1, 1, 2, 4, 1, 1, 1, false, false, true, false},
        {"loop 60 Hz", 1, 0, 3, 1, 1, 1, 3.5f, 1, 1, 1, false, false, true, false},
        {"loop past the length", 1, 0, 9.5f, 1, 1, 2, 0.5f, 1, 1, 1, false, false, true, false},
        {"loop onto the length", 1, 0, 9.5f, 1, 1, 1, 0, 1, 1, 1, false, false, true, false},
        {"loop below the floor", 1, 0, 0.5f, 1, -1, 2, 9.5f, 1, 1, 1, false, false, true, false},
        // Player play-once: on the end only the end is reported; past it the frame stops on it.
        {"once at the end", 2, 0, 8, 1, 1, 2, 8, 1, 2, 1, true, false, false, false},
        {"once past the end", 2, 0, 7.5f, 1, 1, 2, 8, 1, 2, 1, false, false, true, false},
        {"once onto the end", 2, 0, 7.5f, 1, 1, 1, 8, 1, 2, 1, false, false, true, false},
        {"once before the end", 2, 0, 3, 1, 1, 1, 3.5f, 1, 2, 1, false, false, true, false},
        // Player morph: step = rate × K0 × morph rate; at the floor kind 2 for mode 2, kind 1 for mode 0.
        {"morph", 3, 2, 3, 1, 1, 2, 3, 0.75f, 3, 2, false, true, false, false},
        {"morph 60 Hz", 3, 2, 3, 1, 1, 1, 3, 0.875f, 3, 2, false, true, false, false},
        {"morph ends, mode 2", 3, 2, 3, 0.125f, 1, 2, 3, 0, 2, 2, false, true, false, true},
        {"morph ends, mode 0", 3, 0, 3, 0.125f, 1, 2, 3, 0, 1, 2, false, true, false, true},
        // Loop of the other skeletons: step = rate × K1 × speed.
        {"skeleton loop", 4, 0, 3, 1, 1, 2, 3.5f, 1, 4, 3, false, false, true, false},
        {"skeleton loop wraps", 4, 0, 9.75f, 1, 1, 2, 0.25f, 1, 4, 3, false, false, true, false},
        // Partial loop over [start, end).
        {"partial loop", 5, 0, 5, 1, 1, 1, 5.25f, 1, 5, 3, false, false, true, false},
        {"partial loop past the end", 5, 0, 7.75f, 1, 1, 2, 2.25f, 1, 5, 3, false, false, true, false},
        {"partial loop below the start", 5, 0, 2.25f, 1, -1, 2, 7.75f, 1, 5, 3, false, false, true, false},
        // Play-once of the other skeletons: plan kind 4 on the end.
        {"skeleton once at the end", 6, 0, 8, 1, 1, 2, 8, 1, 6, 4, true, false, false, false},
        {"skeleton once past the end", 6, 0, 7.75f, 1, 1, 2, 8, 1, 6, 3, false, false, true, false},
        // Linear morph: at K6 the kind follows the mode.
        {"linear morph", 7, 0, 3, 1, 1, 2, 3, 0.875f, 7, 5, false, true, false, false},
        {"linear morph ends, mode 0", 7, 0, 3, 0.0625f, 1, 2, 3, 0, 4, 5, false, true, false, true},
        {"linear morph ends, mode 3", 7, 3, 3, 0.0625f, 1, 2, 3, 0, 6, 5, false, true, false, true},
        {"linear morph ends, mode 5", 7, 5, 3, 0.0625f, 1, 2, 3, 0, 5, 5, false, true, false, true},
        // Tapered morph: step = rate × K3 × morph rate, floored at K4 (reached exactly here).
        {"tapered morph reaches K4", 8, 2, 3, 0.3125f, 1, 2, 3, 0.25f, 6, 6, false, true, false, true},
        {"tapered morph 60 Hz", 8, 2, 3, 0.3125f, 1, 1, 3, 0.28125f, 8, 6, false, true, false, false},
        // Unknown kinds: a valid plan of kind 0 that changes nothing.
        {"kind 0", 0, 0, 3, 1, 1, 2, 3, 1, 0, 0, false, false, false, false},
        {"kind 9", 9, 0, 3, 1, 1, 2, 3, 1, 9, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SkelAnimePlaybackState s = State(c.kind, c.mode, c.frame, c.weight, c.speed);
        const SkelAnimeUpdatePlan plan = AdvanceSkelAnimePlayback(s, c.rate, Constants());
        EXPECT_TRUE(plan.valid) << c.what;
        EXPECT_EQ(plan.kind, c.plan) << c.what;
        EXPECT_EQ(plan.previous_morph_weight, c.weight) << c.what;
        EXPECT_EQ(s.current_frame, c.frameAfter) << c.what;
        EXPECT_EQ(s.morph_weight, c.weightAfter) << c.what;
        EXPECT_EQ(s.update_kind, c.kindAfter) << c.what;
        EXPECT_EQ(plan.at_end, c.atEnd) << c.what;
        EXPECT_EQ(plan.morph_advanced, c.morphed) << c.what;
        EXPECT_EQ(plan.frame_advanced, c.framed) << c.what;
        EXPECT_EQ(plan.update_kind_changed, c.kindChanged) << c.what;
        // The other fields never move.
        EXPECT_EQ(s.start_frame, 2.0f) << c.what;
        EXPECT_EQ(s.end_frame, 8.0f) << c.what;
        EXPECT_EQ(s.length, 10.0f) << c.what;
    }
}

TEST(SkelAnimePlayback, ANonFiniteValueOrARateNotAbove0GivesAnInvalidPlanAndChangesNothing) {
    const auto invalid = [](SkelAnimePlaybackState s, float rate, const SkelAnimeUpdateConstants& k) {
        const SkelAnimePlaybackState before = s;
        const SkelAnimeUpdatePlan plan = AdvanceSkelAnimePlayback(s, rate, k);
        return !plan.valid && s.current_frame == before.current_frame && s.morph_weight == before.morph_weight &&
               s.update_kind == before.update_kind;
    };
    float SkelAnimeUpdateConstants::*const constants[] = {&SkelAnimeUpdateConstants::k0, &SkelAnimeUpdateConstants::k1,
                                                          &SkelAnimeUpdateConstants::k2, &SkelAnimeUpdateConstants::k3,
                                                          &SkelAnimeUpdateConstants::k4, &SkelAnimeUpdateConstants::k5,
                                                          &SkelAnimeUpdateConstants::k6, &SkelAnimeUpdateConstants::k7};
    for (float SkelAnimeUpdateConstants::*field : constants) {
        for (const float bad : {kInf, kNaN}) {
            SkelAnimeUpdateConstants k = Constants();
            k.*field = bad;
            EXPECT_TRUE(invalid(State(1, 0, 3, 1), 2.0f, k));
        }
    }
    float SkelAnimePlaybackState::*const floats[] = {
        &SkelAnimePlaybackState::morph_weight,  &SkelAnimePlaybackState::morph_rate,
        &SkelAnimePlaybackState::current_frame, &SkelAnimePlaybackState::play_speed,
        &SkelAnimePlaybackState::start_frame,   &SkelAnimePlaybackState::end_frame,
        &SkelAnimePlaybackState::length};
    for (float SkelAnimePlaybackState::*field : floats) {
        SkelAnimePlaybackState s = State(3, 0, 3, 1);
        s.*field = -kInf;
        EXPECT_TRUE(invalid(s, 2.0f, Constants()));
    }
    for (const float rate : {0.0f, -1.0f, kNaN}) {
        EXPECT_TRUE(invalid(State(1, 0, 3, 1), rate, Constants())) << rate;
    }
}

TEST(SkelAnimePlayback, TheUpdateKindOfAModeIs4Then6Then5) {
    const std::uint8_t expected[] = {4, 4, 6, 6, 5, 5, 5};
    for (std::uint8_t mode = 0; mode < 7; ++mode) {
        EXPECT_EQ(ResolveSkelAnimeUpdateMode(mode), expected[mode]) << int{mode};
    }
    EXPECT_EQ(ResolveSkelAnimeUpdateMode(255), 5);
}

TEST(SkelAnimeMorphWeight, StepsTowardTheTargetAndLandsOnIt) {
    struct Case {
        float weight, rate, updateRate, factor, target;
        float after;
        bool valid, stepped, above;
    };
    const Case cases[] = {
        {1, 0.25f, 2, 0.5f, 0, 0.75f, true, true, true},      // 1 − 0.25 × (2 × 0.5)
        {1, 0.25f, 1, 0.5f, 0, 0.875f, true, true, true},     // the 60 Hz step is half
        {0.25f, 0.25f, 2, 1, 0, 0, true, true, false},        // exactly onto the target
        {0.125f, 0.25f, 2, 1, 0, 0, true, true, false},       // past it: lands on it
        {0.5f, 0.25f, 2, 1, 0.5f, 0.5f, true, false, false},  // on the target: valid only
        {1, kNaN, 2, 1, 0, 1, false, false, false},           // nothing is valid with a NaN
        {1, 0.25f, 0, 1, 0, 1, false, false, false},          // nor with a rate of 0
        {kInf, 0.25f, 2, 1, 0, kInf, false, false, false},    // nor an infinite weight
        {1, 0.25f, 2, 1, -kInf, 1, false, false, false},      // nor an infinite target
    };
    for (const Case& c : cases) {
        float weight = c.weight;
        const SkelAnimeMorphStep step = AdvanceSkelAnimeMorphWeight(weight, c.rate, c.updateRate, c.factor, c.target);
        EXPECT_EQ(weight, c.after) << c.weight << " " << c.rate << " " << c.updateRate;
        EXPECT_EQ(step.valid, c.valid) << c.weight << " " << c.rate << " " << c.updateRate;
        EXPECT_EQ(step.stepped, c.stepped) << c.weight << " " << c.rate << " " << c.updateRate;
        EXPECT_EQ(step.above_target, c.above) << c.weight << " " << c.rate << " " << c.updateRate;
    }
}

TEST(SkelAnimeTaper, TheAngleWrapsTo16BitsAndRefusesWhatNo32BitIntegerHolds) {
    constexpr float kTwo31 = 2147483648.0f;
    struct Case {
        float a, b;
        std::int16_t angle;
    };
    const Case cases[] = {
        {0.5f, 16384, 8192},
        {2.5f, 16384, -24576},  // 40960 as a halfword
        {-0.75f, 100, -75},
        {0.999f, 3, 2},  // truncated toward zero
        {-0.999f, 3, -2},
        {1, 2147483520.0f, -128},  // 0x7FFFFF80: the largest float below 2^31 converts
        {-1, 2147483520.0f, 128},  // 0x80000080
        {-1, kTwo31, 0},           // −2^31 converts (its low half is 0)
        {1, kTwo31, 0},            // 2^31 does not
        {1, kInf, 0},
        {0, kInf, 0},  // NaN
        {1e10f, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveTaperAngle(c.a, c.b), c.angle) << c.a << " × " << c.b;
    }
}

TEST(SkelAnimeTaper, RatiosAndBlends) {
    EXPECT_EQ(ResolveTaperedMorphRatio(2, 1, 0), 0.5f);
    EXPECT_EQ(ResolveTaperedMorphRatio(0, 0.25f, 0.25f), 0.25f);  // b == c: no division by a
    EXPECT_EQ(ResolveTaperedMorphRatio(-4, 1, 0.25f), -0.25f);
    EXPECT_EQ(ResolveLinearMorphBlend(2, 1, 3), 2.5f);
    EXPECT_EQ(ResolveTaperedMorphBlend(2, 1, 1, 3), 2.0f);
    EXPECT_EQ(ResolveTaperedMorphBlend(2, 1, 0, 3), 2.5f);
}

}  // namespace
