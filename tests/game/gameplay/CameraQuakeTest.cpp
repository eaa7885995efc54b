// Camera quake plans by type against hand-worked requests at 30 Hz (every step a logical tick) and on the
// steps between at 60 Hz, the factors each type derives, and the game's random generator against a hand
// computation of its sequence (Python's arithmetic on the same 32-bit words).

#include "game/gameplay/CameraQuake.h"

#include <bit>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace wexor::gameplay;

// A full logical frame, 10 to 11, as one step at 30 Hz covers. The flag is set by hand, so it has
// to agree with the two frame numbers.
TimeContext Tick() {
    TimeContext t;
    t.previous_logical_frame = 10.0;
    t.current_logical_frame = 11.0;
    t.crossed_logical_frame = true;
    return t;
}

// Half a logical frame, 10 to 10.5. The crossed flag keeps the default of TimeContext, and the
// rows between ticks rely on that being false: type 1 must hold its countdown of 4 there.
TimeContext Between() {
    TimeContext t;
    t.previous_logical_frame = 10.0;
    t.current_logical_frame = 10.5;
    return t;
}

// The maximum is fixed at 8 so that a countdown of 4 gives t / maximum = 0.5, which a float holds
// exactly; the tables compare factors with EXPECT_EQ.
CameraQuakeRequestWire Request(std::uint8_t type, std::int16_t countdown, std::uint16_t speed = 100) {
    CameraQuakeRequestWire r;
    r.type = type;
    r.countdown = countdown;
    r.countdown_maximum = 8;
    r.speed = speed;
    return r;
}

// Types 1, 3 and 5 take the offset from the countdown before the step, 4 × 100 = 400, although
// next_countdown is already 3. Types 2 and 4 have no offset. Type 6 works from the countdown after
// the step.
TEST(CameraQuakeSignal, EachTypesPlanOnTicksAndBetweenThem) {
    struct Case {
        const char* what;
        CameraQuakeRequestWire request;
        bool tick;
        std::int16_t next;
        std::uint16_t offset;
        std::uint32_t result;
        float factor;
        std::uint8_t randoms;
        bool valid, active, usesOffset, advanced;
    };
    // The type 6 offset is (low four bits of the next countdown + 500) × speed, cut to 16 bits.
    // From 16 at speed 200: 515 × 200 = 103000, less 65536 is 37464. From 0 the next countdown is
    // -1, whose low four bits are 15, hence 51500. Type 1 wraps the same way: 700 × 100 = 70000
    // becomes 4464.
    const std::vector<Case> cases = {
        {"type 1", Request(1, 4), true, 3, 400, 3, 1, 1, true, true, true, true},
        {"type 1 between ticks", Request(1, 4), false, 4, 400, 4, 1, 1, true, true, true, false},
        {"type 2", Request(2, 4), true, 3, 0, 3, 1, 2, true, true, false, true},
        {"type 3: t / maximum", Request(3, 4), true, 3, 400, 3, 0.5f, 0, true, true, true, true},
        {"type 4: t / maximum", Request(4, 4), false, 4, 0, 4, 0.5f, 2, true, true, false, false},
        {"type 5", Request(5, 4), true, 3, 400, 3, 1, 0, true, true, true, true},
        {"type 6", Request(6, 4), true, 3, 50300, 1, 1, 1, true, true, true, true},  // (3 + 500) × 100
        {"type 6 between ticks", Request(6, 4), false, 4, 50400, 1, 1, 1, true, true, true, false},
        {"type 6, 16-bit offset", Request(6, 16, 200), true, 15, 37464, 1, 1, 1, true, true, true, true},
        {"type 6 stays active at 0", Request(6, 0), true, -1, 51500, 1, 1, 1, true, true, true, true},
        {"type 1 at 0 is inactive", Request(1, 0), true, 0, 0, 0, 1, 1, true, false, true, false},
        {"type 3 below 0 is inactive", Request(3, -1), true, -1, 0, 0xFFFFFFFF, 1, 0, true, false, true, false},
        {"type 1 offset wraps", Request(1, 700, 100), true, 699, 4464, 699, 1, 1, true, true, true, true},
        {"type 0", Request(0, 4), true, 4, 0, 4, 1, 0, false, false, false, false},
        {"type 7", Request(7, 4), true, 4, 0, 4, 1, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        const CameraQuakeSignalPlan plan = ResolveCameraQuakeSignal(c.request, c.tick ? Tick() : Between());
        EXPECT_EQ(plan.type, c.request.type) << c.what;
        EXPECT_EQ(plan.countdown, c.request.countdown) << c.what;
        EXPECT_EQ(plan.next_countdown, c.next) << c.what;
        EXPECT_EQ(plan.offset, c.offset) << c.what;
        // For types 1 to 5 the result is the next countdown widened with its sign, so -1 reads
        // 0xFFFFFFFF. Type 6 gives 1 whatever its countdown.
        EXPECT_EQ(plan.result, c.result) << c.what;
        EXPECT_EQ(plan.factor, c.factor) << c.what;
        EXPECT_EQ(plan.random_count, c.randoms) << c.what;
        EXPECT_EQ(plan.valid, c.valid) << c.what;
        // Valid means the type is known, active that it still runs. Type 1 at 0 is valid but
        // inactive, and a tick then leaves its countdown alone.
        EXPECT_EQ(plan.active, c.active) << c.what;
        EXPECT_EQ(plan.uses_offset, c.usesOffset) << c.what;
        EXPECT_EQ(plan.advanced, c.advanced) << c.what;
    }
}

TEST(CameraQuakeSignal, FactorsByTypeNeedTheirRandoms) {
    const float two[] = {0.5f, 0.25f};
    struct Case {
        std::uint8_t type;
        std::size_t randoms;
        float first, second;
        bool valid;
    };
    // x = 0.5; types 3 and 4 scale by t / maximum = 0.5.
    const Case cases[] = {
        {1, 1, 0.5f, 0.25f, true},    {6, 1, 0.5f, 0.25f, true}, {2, 2, 0.5f, 0.125f, true}, {3, 0, 0.25f, 0.25f, true},
        {4, 2, 0.25f, 0.0625f, true}, {5, 0, 0.5f, 0.5f, true},  {2, 1, 0, 0, false},  // too few randoms
        {1, 0, 0, 0, false},
    };
    // Type 4 is type 2 halved (0.5 and 0.125 become 0.25 and 0.0625), and type 3 is type 5 halved.
    for (const Case& c : cases) {
        const CameraQuakeSignalPlan plan = ResolveCameraQuakeSignal(Request(c.type, 4), Tick());
        // The span passes just the first c.randoms values, so type 2 with one random is refused
        // with both factors 0.
        const CameraQuakeFactors factors = ResolveCameraQuakeFactors(plan, 0.5f, std::span(two, c.randoms));
        EXPECT_EQ(factors.valid, c.valid) << int{c.type} << " " << c.randoms;
        EXPECT_EQ(factors.first, c.first) << int{c.type};
        EXPECT_EQ(factors.second, c.second) << int{c.type};
    }
    // An inactive or invalid plan has no factors, randoms or not.
    EXPECT_FALSE(ResolveCameraQuakeFactors(ResolveCameraQuakeSignal(Request(5, 0), Tick()), 0.5f, two).valid);
    // Type 9 still has countdown left, so it is the unknown type that denies it factors; type 5
    // above needs no randoms and fails for being inactive.
    EXPECT_FALSE(ResolveCameraQuakeFactors(ResolveCameraQuakeSignal(Request(9, 4), Tick()), 0.5f, two).valid);
}

TEST(CameraQuakeRandom, TheGamesGeneratorSequence) {
    // seed × 1664525 + 1013904223 from 0, computed in Python on 32-bit words.
    const std::uint32_t seeds[] = {0x3C6EF35F, 0x47502932, 0xD1CCF6E9};
    // The top 23 bits of the seed become the mantissa under the exponent of 1.0: 0x3C6EF35F >> 9
    // is 0x1E3779, and with 0x3F800000 that is 0x3F9E3779. The float lies in [1, 2), so
    // subtracting 1 gives [0, 1).
    const std::uint32_t bits[] = {0x3F9E3779, 0x3FA3A814, 0x3FE8E67B};
    std::uint32_t seed = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const CameraQuakeRandom random = AdvanceCameraQuakeRandom(seed);
        EXPECT_EQ(random.seed, seeds[i]) << i;
        EXPECT_EQ(random.float_bits, bits[i]) << i;
        EXPECT_EQ(random.value, std::bit_cast<float>(bits[i]) - 1.0f) << i;
        EXPECT_GE(random.value, 0.0f);
        EXPECT_LT(random.value, 1.0f);
        // The returned seed is the generator's whole state; feeding it back is what makes the
        // three rows one sequence.
        seed = random.seed;
    }
    // The seed that leads to 0xFFFFFFFF (through the multiplier's inverse): the largest mantissa stays below 1.0.
    const CameraQuakeRandom top = AdvanceCameraQuakeRandom(0x26F5B720);
    EXPECT_EQ(top.seed, 0xFFFFFFFFu);
    EXPECT_EQ(top.float_bits, 0x3FFFFFFFu);
    EXPECT_LT(top.value, 1.0f);
}

}  // namespace
