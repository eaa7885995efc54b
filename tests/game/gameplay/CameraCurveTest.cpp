// The camera curves against hand-worked keys (step and linear before, between and after their keys,
// Hermite with its slopes, across its wrap and before its first key, shared frames), their refusals of
// key data they cannot hold, the animation sample's constants and record types, and the cutscene frame,
// continuous frames and cue weights at 30 Hz and on the steps between at 60 Hz.

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "game/gameplay/CameraAnimationSample.h"
#include "game/gameplay/CameraCurve.h"
#include "game/gameplay/CutsceneFrames.h"

namespace {

using namespace wexor::gameplay;

struct KeyBytes {
    std::int32_t frame;
    float value, in, out;
};

std::vector<std::uint8_t> Keys(const std::vector<KeyBytes>& keys, bool hermite) {
    std::vector<std::uint8_t> bytes;
    for (const KeyBytes& k : keys) {
        const std::size_t at = bytes.size();
        bytes.resize(at + (hermite ? 16 : 8));
        std::memcpy(bytes.data() + at, &k.frame, 4);
        std::memcpy(bytes.data() + at + 4, &k.value, 4);
        if (hermite) {
            std::memcpy(bytes.data() + at + 8, &k.in, 4);
            std::memcpy(bytes.data() + at + 12, &k.out, 4);
        }
    }
    return bytes;
}

CameraCurveView View(std::uint8_t kind, const std::vector<std::uint8_t>& bytes, std::int32_t count,
                     std::int32_t period = 0) {
    return {kind, count, period, bytes.data(), bytes.size()};
}

TEST(CameraCurve, StepAndLinearBeforeBetweenAndAfterTheirKeys) {
    const auto bytes = Keys({{0, 1, 0, 0}, {10, 3, 0, 0}, {20, -1, 0, 0}}, false);
    struct Case {
        float frame;
        float step, linear;
    };
    const Case cases[] = {{-5, 1, 1}, {0, 1, 1},  {5, 1, 2},    {9.5f, 1, 2.9f},
                          {10, 3, 3}, {15, 3, 1}, {20, -1, -1}, {25, -1, -1}};
    for (const Case& c : cases) {
        float out = 99;
        EXPECT_EQ(SampleCameraCurve(View(kCameraCurveStep, bytes, 3), c.frame, false, &out), 0);
        EXPECT_EQ(out, c.step) << c.frame;
        EXPECT_EQ(SampleCameraCurve(View(kCameraCurveLinear, bytes, 3), c.frame, false, &out), 0);
        EXPECT_FLOAT_EQ(out, c.linear) << c.frame;
    }
    // One key is its value everywhere.
    float out = 0;
    EXPECT_EQ(SampleCameraCurve(View(kCameraCurveLinear, bytes, 1), -100, false, &out), 0);
    EXPECT_EQ(out, 1.0f);
}

TEST(CameraCurve, HermiteWithItsSlopesAcrossTheWrapAndBeforeTheFirstKey) {
    // Key 0: frame 0, value 2, in 1, out 3; key 1: frame 10, value 10, in 2, out 4.
    const auto bytes = Keys({{0, 2, 1, 3}, {10, 10, 2, 4}}, true);
    struct Case {
        float frame;
        bool wrap;
        std::int32_t period;
        float expected;
    };
    const Case cases[] = {
        // u = 0.5: 2 + 0.25 × (−2) × (2 − 10) + 5 × (−0.5) × (2 × 0.5 + (−0.5) × 3).
        {5, false, 0, 7.25f},
        {0, false, 0, 2},
        {12, false, 0, 10},  // after the last key: its value
        {-1, false, 0, 0},   // before the first key: 0.0, not the first value
        // Period 13: the first key counts at 14, frame −1 at 13: u = 0.75 from the last key.
        {-1, true, 13, 3.4375f},
        {16, true, 13, 20.5f},  // past the period: frame 16 against the first key at 14, u = 1.5
        {12, true, 13, 10},     // inside the period: as without wrap
    };
    for (const Case& c : cases) {
        float out = 99;
        const int status = SampleCameraCurve(View(kCameraCurveHermite, bytes, 2, c.period), c.frame, c.wrap, &out);
        EXPECT_EQ(status, 0) << c.frame << " " << c.period;
        EXPECT_EQ(out, c.expected) << c.frame << " " << c.period;
    }
    // The first key shifted by the period onto the last key's frame: a shared frame.
    const auto shared = Keys({{0, 2, 1, 3}, {11, 10, 2, 4}}, true);
    float out = 99;
    EXPECT_EQ(SampleCameraCurve(View(kCameraCurveHermite, shared, 2, 10), 10.5f, true, &out), 4);
    EXPECT_EQ(out, 0.0f);
}

TEST(CameraCurve, KeyDataItCannotHoldIsRefused) {
    const auto bytes = Keys({{0, 2, 1, 3}, {10, 10, 2, 4}}, true);
    const std::vector<std::uint8_t> short24(bytes.begin(), bytes.begin() + 24);
    struct Case {
        const char* what;
        CameraCurveView view;
        int status;
    };
    const std::vector<Case> cases = {
        {"Hermite keys past the bytes", View(kCameraCurveHermite, short24, 2), 3},
        {"linear keys fit in the same bytes", View(kCameraCurveLinear, short24, 3), 0},
        {"a count no bytes hold", View(kCameraCurveStep, bytes, std::numeric_limits<std::int32_t>::max()), 3},
        {"no keys", View(kCameraCurveLinear, bytes, 0), 2},
        {"a negative count", View(kCameraCurveHermite, bytes, -1), 2},
        {"kind 0", View(0, bytes, 2), 1},
        {"kind 4", View(4, bytes, 2), 1},
        {"no key pointer", {kCameraCurveLinear, 1, 0, nullptr, 64}, 3},
    };
    for (const Case& c : cases) {
        float out = 99;
        EXPECT_EQ(SampleCameraCurve(c.view, 5, false, &out), c.status) << c.what;
        if (c.status != 0) {
            EXPECT_EQ(out, 0.0f) << c.what;
        }
    }
    EXPECT_EQ(SampleCameraCurve(View(kCameraCurveLinear, bytes, 2), 5, false, nullptr), 5);
}

TEST(CameraAnimationSample, TheDefaultsAndEachRecordTypeWithTheGamesConstants) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(57.29578f), kCameraDegreesPerRadianBits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(10430.378f), kCameraUnitsPerRadianBits);
    CameraAnimationDefaultsWire defaults;
    defaults.position_a = {1, 2, 3};
    defaults.position_b = {4, 5, 6};
    defaults.angle_a = 1.0f;
    defaults.angle_b = 0.5f;
    defaults.scalar = 60;
    CameraAnimationSample sample;
    InitializeCameraAnimationSample(defaults, &sample);
    EXPECT_EQ(sample.position_a, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(sample.position_b, (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(sample.scalar, 60.0f);
    EXPECT_EQ(sample.angle_a_degrees, 57.29578f);
    EXPECT_EQ(sample.angle_b_units, 0.5f * 10430.378f);

    const std::array<CameraAnimationChannelSample, 3> channels = {{{0.5f, 1}, {0.25f, 0}, {-1.0f, 1}}};
    struct Case {
        std::uint8_t type;
        std::uint8_t count;
    };
    for (const Case c :
         {Case{1, 3}, Case{2, 3}, Case{3, 1}, Case{7, 1}, Case{8, 1}, Case{0, 0}, Case{4, 0}, Case{9, 0}}) {
        EXPECT_EQ(CameraAnimationRecordChannelCount(c.type), c.count) << int{c.type};
        CameraAnimationSample s = sample;
        ApplyCameraAnimationRecord(c.type, channels, &s);
        // Only valid channels apply; positions in units of 40.
        EXPECT_EQ(s.position_b, c.type == 1 ? (std::array<float, 3>{20, 5, -40}) : sample.position_b) << int{c.type};
        EXPECT_EQ(s.position_a, c.type == 2 ? (std::array<float, 3>{20, 2, -40}) : sample.position_a) << int{c.type};
        EXPECT_EQ(s.angle_b_units, c.type == 3 ? 0.5f * 10430.378f : sample.angle_b_units) << int{c.type};
        EXPECT_EQ(s.angle_a_degrees, c.type == 7 ? 0.5f * 57.29578f : sample.angle_a_degrees) << int{c.type};
        EXPECT_EQ(s.scalar, c.type == 8 ? 0.5f : 60.0f) << int{c.type};
    }
    // An invalid first channel applies nothing.
    CameraAnimationSample s = sample;
    ApplyCameraAnimationRecord(8, {{{7.0f, 0}, {}, {}}}, &s);
    EXPECT_EQ(s.scalar, 60.0f);
}

TimeContext Time(double previous, double current, bool tick) {
    TimeContext t;
    t.previous_logical_frame = previous;
    t.current_logical_frame = current;
    t.crossed_logical_frame = tick;
    return t;
}

TEST(CutsceneFrames, TheFrameAdvancesOnTicksAndHoldsBetweenThem) {
    struct Case {
        const char* what;
        std::uint16_t frame;
        TimeContext time;
        std::uint16_t after;
        double start, end;
        bool advanced;
    };
    const Case cases[] = {
        {"30 Hz: every step ticks", 5, Time(10, 11, true), 6, 5, 6, true},
        {"60 Hz between ticks", 5, Time(10, 10.5, false), 5, 5, 5.5, false},
        {"60 Hz tick", 5, Time(10.5, 11, true), 6, 5.5, 6, true},
        {"the frame wraps", 65535, Time(10, 11, true), 0, 65535, 0, true},
    };
    for (const Case& c : cases) {
        std::uint16_t frame = c.frame;
        const CutsceneFrameStep step = AdvanceCutsceneNormalFrame(frame, c.time);
        EXPECT_EQ(frame, c.after) << c.what;
        EXPECT_EQ(step.frame, c.after) << c.what;
        EXPECT_EQ(step.start, c.start) << c.what;
        EXPECT_EQ(step.end, c.end) << c.what;
        EXPECT_EQ(step.advanced, c.advanced) << c.what;
    }
    EXPECT_EQ(ResolveCutsceneContinuousFrame(7, Time(10, 10.25, false)), 7.25);
    EXPECT_EQ(ResolveCameraAnimationContinuousFrame(7, Time(10, 10.25, false)), 7.25f);
    EXPECT_EQ(ResolveCameraAnimationContinuousFrame(-3, Time(10, 11, true)), -3.0f);
}

TEST(CutsceneFrames, TheCueWeightIsOneForNoLengthAndPastTheEnd) {
    struct Case {
        std::uint16_t start, end;
        double frame;
        float weight;
    };
    const Case cases[] = {
        {10, 10, 3, 1},     {10, 10, 50, 1},                   // no length: 1.0 before and after
        {10, 20, 15, 0.5f}, {10, 20, 20, 1}, {10, 20, 25, 1},  // past the end it stays 1.0
        {10, 20, 5, -0.5f},                                    // before the start it is not clamped
        {20, 10, 15, 0.5f},                                    // a backward cue
        {0, 65535, 0, 0},                                      // the length as a 32-bit difference, not a halfword one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InterpolateCutsceneCueWeight(c.start, c.end, c.frame), c.weight)
            << c.start << " " << c.end << " " << c.frame;
    }
}

}  // namespace
