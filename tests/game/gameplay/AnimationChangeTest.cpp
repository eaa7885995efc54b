// The two animation changes against hand-worked records (the morph decision with its three pose effects,
// the mode's range rules, the player's kinds and kept end frame, the refusals), and the on-frame and
// frame-crossing tests over the half-open interval a step covers: the wrap at the animation's end, frames
// just inside and outside, the quantisation's 2^31 bound and both messages.

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/gameplay/AnimationChange.h"
#include "game/gameplay/AnimationFrameQueries.h"

namespace {

using namespace wexor::gameplay;
using Effect = AnimationChangePoseEffect;

// Checks the two animation-change functions and the two frame queries with hand-worked tables. For
// a change, a test builds a state with Current and a request with Request, applies it in place and
// compares the record through ExpectChanged; the result says whether it was valid and which pose
// effect applies. The frame queries take plain numbers and answer yes or no, or throw, and
// ThrownMessage turns such an exception into text that can be compared. This infinity and the NaN
// below stand for input that the functions must refuse.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Animation 5 at frame 3 of [0, 9], weight 0, morph rate 0.5, loop kind 4.
AnimationChangeState Current() {
    AnimationChangeState s;
    // Id 5 and frame 3 are what requests are measured against when the morph is decided, so a row
    // that asks for both hits the same-animation rule.
    s.animation_id = 5;
    s.morph_weight = 0.0f;
    s.morph_rate = 0.5f;
    s.current_frame = 3.0f;
    s.play_speed = 1.0f;
    s.start_frame = 0.0f;
    s.end_frame = 9.0f;
    s.length = 10.0f;
    s.taper = 0;
    s.mode = 0;
    // Neither function writes kind 4 for the request used in the refusal test, so a record that
    // still holds it was left alone.
    s.update_kind = 4;
    return s;
}

// The requested end of 12 and the frame count of 20 differ on purpose: an end of 12 shows that the
// request was followed, 20 that the mode chose the last frame, and the length is 21 either way.
AnimationChangeRequest Request(std::uint32_t id, float start, float morph, std::uint8_t mode, std::uint8_t taper = 0) {
    AnimationChangeRequest r;
    r.animation_id = id;
    r.play_speed = 1.5f;
    r.start_frame = start;
    r.end_frame = 12.0f;
    r.morph_frames = morph;
    r.frame_count = 20;
    r.taper = taper;
    r.mode = mode;
    return r;
}

// The rows fill this by position, so a new field or another order would shift the meaning of each
// table entry.
struct Expected {
    Effect effect;
    std::uint8_t kind;
    float weight, rate, frame, end, length;
    std::uint8_t taper;
};

// The first seven comparisons cover what the change has to decide; the last four cover what is
// copied from the request whatever the mode or morph. The label names the failing row, since these
// helpers report the same source line for all of them.
void ExpectChanged(const AnimationChangeState& s, const AnimationChangeRequest& r, const Expected& e,
                   const char* what) {
    EXPECT_EQ(s.update_kind, e.kind) << what;
    EXPECT_EQ(s.morph_weight, e.weight) << what;
    EXPECT_EQ(s.morph_rate, e.rate) << what;
    EXPECT_EQ(s.current_frame, e.frame) << what;
    EXPECT_EQ(s.end_frame, e.end) << what;
    EXPECT_EQ(s.length, e.length) << what;
    EXPECT_EQ(s.taper, e.taper) << what;
    EXPECT_EQ(s.animation_id, r.animation_id) << what;
    EXPECT_EQ(s.start_frame, r.start_frame) << what;
    EXPECT_EQ(s.play_speed, r.play_speed) << what;
    EXPECT_EQ(s.mode, r.mode) << what;
}

// A positive morph count gives weight 1 and the rate 1 / 4 = 0.25, and a negative one uses its
// size, so -2 gives 0.5. Without a morph the weight is 0 and the old rate of 0.5 stays. The taper
// survives only in a positive morph, where it turns kind 7 into 8; the copy drops it to 0.
TEST(AnimationChange, TheMorphDecisionAndTheModesRangeRules) {
    struct Case {
        const char* what;
        AnimationChangeRequest request;
        Expected expected;
    };
    const std::vector<Case> cases = {
        // The same animation at the same frame: no morph even with morph frames.
        {"same id and start", Request(5, 3, 4, 2), {Effect::LoadFrame, 6, 0, 0.5f, 3, 12, 21, 0}},
        {"no morph frames", Request(6, 3, 0, 2), {Effect::LoadFrame, 6, 0, 0.5f, 3, 12, 21, 0}},
        {"same id, other start", Request(5, 4, 4, 2), {Effect::Morph, 7, 1, 0.25f, 4, 12, 21, 0}},
        {"morph", Request(6, 3, 4, 2), {Effect::Morph, 7, 1, 0.25f, 3, 12, 21, 0}},
        {"tapered morph", Request(6, 3, 4, 2, 0x83), {Effect::Morph, 8, 1, 0.25f, 3, 12, 21, 0x83}},
        {"copy, then morph", Request(6, 3, -2, 2, 0x83), {Effect::CopyTable, 6, 1, 0.5f, 3, 12, 21, 0}},
        // Modes 0 and 1 end on the last frame; above 3 the frame starts at 0.
        {"mode 1", Request(6, 2, 0, 1), {Effect::LoadFrame, 4, 0, 0.5f, 2, 20, 21, 0}},
        {"mode 0 morphing", Request(6, 2, 4, 0), {Effect::Morph, 7, 1, 0.25f, 2, 20, 21, 0}},
        {"mode 3", Request(6, 2, 0, 3), {Effect::LoadFrame, 6, 0, 0.5f, 2, 12, 21, 0}},
        {"mode 4", Request(6, 2, 0, 4), {Effect::LoadFrame, 5, 0, 0.5f, 0, 12, 21, 0}},
    };
    for (const Case& c : cases) {
        AnimationChangeState s = Current();
        const AnimationChangeResult result = ApplyAnimationChange(s, c.request, {0.0f, 1.0f});
        ASSERT_TRUE(result.valid) << c.what;
        EXPECT_EQ(result.effect, c.expected.effect) << c.what;
        // The result keeps the requested start even when the record does not use it as the current
        // frame: mode 4 asks for 2, the record's frame becomes 0 and this is still 2.
        EXPECT_EQ(result.start_frame, c.request.start_frame) << c.what;
        ExpectChanged(s, c.request, c.expected, c.what);
    }
}

// Here modes 0 and 1 give kind 1, higher modes give kind 2 and a positive morph gives kind 3
// whatever the mode. Mode 0 therefore keeps the end at 12, where the other function would write
// 20, and a taper of 0x83 is stored as 0. The copies use -4, so that their rate of 0.25 differs
// from the 0.5 already in the record.
TEST(AnimationChange, ThePlayersChangeKeepsItsKindsStartAndEnd) {
    struct Case {
        const char* what;
        AnimationChangeRequest request;
        Expected expected;
    };
    const std::vector<Case> cases = {
        {"same id and start, mode 0", Request(5, 3, 4, 0), {Effect::LoadFrame, 1, 0, 0.5f, 3, 12, 21, 0}},
        {"no morph, mode 2", Request(6, 3, 0, 2), {Effect::LoadFrame, 2, 0, 0.5f, 3, 12, 21, 0}},
        {"morph, taper ignored", Request(6, 3, 4, 0, 0x83), {Effect::Morph, 3, 1, 0.25f, 3, 12, 21, 0}},
        {"copy, mode 1", Request(6, 3, -4, 1), {Effect::CopyTable, 1, 1, 0.25f, 3, 12, 21, 0}},
        {"copy, mode 2", Request(6, 3, -4, 2), {Effect::CopyTable, 2, 1, 0.25f, 3, 12, 21, 0}},
        // The start frame is always current and the end is never replaced.
        {"mode 4", Request(6, 2, 0, 4), {Effect::LoadFrame, 2, 0, 0.5f, 2, 12, 21, 0}},
    };
    for (const Case& c : cases) {
        AnimationChangeState s = Current();
        const AnimationChangeResult result = ApplyTavikAnimationChange(s, c.request, {0.0f, 1.0f});
        ASSERT_TRUE(result.valid) << c.what;
        EXPECT_EQ(result.effect, c.expected.effect) << c.what;
        ExpectChanged(s, c.request, c.expected, c.what);
    }
    // The length is the count plus one in 32-bit arithmetic.
    AnimationChangeState s = Current();
    AnimationChangeRequest r = Request(6, 3, 0, 0);
    // 2147483647 + 1 wraps to -2147483648, which a float holds exactly, so the comparison can be
    // exact.
    r.frame_count = std::numeric_limits<std::int32_t>::max();
    ASSERT_TRUE(ApplyTavikAnimationChange(s, r, {0.0f, 1.0f}).valid);
    EXPECT_EQ(s.length, -2147483648.0f);
    r.frame_count = -1;  // an archive without the animation
    // The record still holds the previous change at this point; that does no harm, because the
    // length depends only on the new frame count: -1 + 1 = 0.
    ASSERT_TRUE(ApplyAnimationChange(s, r, {0.0f, 1.0f}).valid);
    EXPECT_EQ(s.length, 0.0f);
}

TEST(AnimationChange, UnusableInputIsRefusedWithoutChangingTheRecord) {
    struct Case {
        const char* what;
        AnimationChangeState state;
        AnimationChangeRequest request;
        AnimationChangeConstants constants;
        bool tavikToo;
    };
    AnimationChangeState nanFrame = Current();
    nanFrame.current_frame = kNaN;
    AnimationChangeRequest badSpeed = Request(6, 3, 4, 0);
    badSpeed.play_speed = kInf;
    AnimationChangeRequest badEnd = Request(6, 3, 4, 0);
    badEnd.end_frame = kNaN;
    const std::vector<Case> cases = {
        {"zero is not 0.0", Current(), Request(6, 3, 4, 0), {0.5f, 1.0f}, true},
        {"one is 0", Current(), Request(6, 3, 4, 0), {0.0f, 0.0f}, true},
        {"one is NaN", Current(), Request(6, 3, 4, 0), {0.0f, kNaN}, true},
        {"current frame NaN", nanFrame, Request(6, 3, 4, 0), {0.0f, 1.0f}, true},
        {"speed infinite", Current(), badSpeed, {0.0f, 1.0f}, true},
        {"end NaN", Current(), badEnd, {0.0f, 1.0f}, true},
        {"start infinite", Current(), Request(6, kInf, 4, 0), {0.0f, 1.0f}, true},
        {"morph frames NaN", Current(), Request(6, 3, kNaN, 0), {0.0f, 1.0f}, true},
    };
    // Each row goes through both functions with a fresh copy of the state, so a write by one
    // cannot hide in the other's check.
    for (const Case& c : cases) {
        for (const bool tavik : {false, true}) {
            AnimationChangeState s = c.state;
            const AnimationChangeResult result = tavik ? ApplyTavikAnimationChange(s, c.request, c.constants)
                                                       : ApplyAnimationChange(s, c.request, c.constants);
            EXPECT_FALSE(result.valid) << c.what << " " << tavik;
            // Had the change gone through, the id would be 6, the kind 7 or 3, and the rate 0.25
            // for a morph over 4 frames, so these three values reveal a partial write.
            EXPECT_EQ(s.animation_id, 5u) << c.what;
            EXPECT_EQ(s.update_kind, 4) << c.what;
            EXPECT_EQ(s.morph_rate, 0.5f) << c.what;
        }
    }
    // A morph over a denormal number of frames has no finite rate.
    for (const bool tavik : {false, true}) {
        AnimationChangeState s = Current();
        // The smallest denormal is about 1.4e-45, and one divided by it lies far above the float
        // maximum of about 3.4e38. The input itself is finite, so the check has to look at the
        // computed rate as well.
        const AnimationChangeRequest r = Request(6, 3, std::numeric_limits<float>::denorm_min(), 0);
        EXPECT_FALSE(
            (tavik ? ApplyTavikAnimationChange(s, r, {0.0f, 1.0f}) : ApplyAnimationChange(s, r, {0.0f, 1.0f})).valid)
            << tavik;
    }
}

// An empty text means that nothing was thrown, which can never equal an expected message.
// Exceptions other than std::invalid_argument pass through and fail the test in gtest.
std::string ThrownMessage(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return {};
}

// K0 0.5 (a step of speed × rate × 0.5), quantised to thousandths.
constexpr AnimationOnFrameConstants kOnFrame{0.5f, 0.0f, 1000.0f, 0.001f};

// The step ends at the current frame: at 5 with a step of 1 it covers frames above 4 up to and
// including 5. Leaving out the start keeps two adjoining steps from both reporting frame 4. At
// rate 1 the step is 0.5, so 4.5 is now the excluded start and 4.75 is inside. From 0.5 the step
// reaches back past 0 to 9.5, which is why 9.75 counts. A speed of 0 covers nothing, not even the
// current frame.
TEST(AnimationOnFrame, TheFrameMustLieInTheHalfOpenIntervalTheStepCovered) {
    struct Case {
        const char* what;
        float current, speed, frame, rate;
        bool expected;
    };
    // Length 10; at rate 2 and speed 1 the step is 1.
    const std::vector<Case> cases = {
        {"inside", 5, 1, 4.5f, 2, true},
        {"the step's end is inside", 5, 1, 5, 2, true},
        {"the step's start is outside", 5, 1, 4, 2, false},
        {"just inside the start", 5, 1, 4.01f, 2, true},
        {"just outside the end", 5, 1, 5.01f, 2, false},
        {"60 Hz: half the step", 5, 1, 4.5f, 1, false},
        {"60 Hz inside", 5, 1, 4.75f, 1, true},
        // Frame 0 with a forward step stands for the end, where a loop wraps.
        {"frame 0 across the wrap", 0.5f, 1, 0, 2, true},
        {"frame 0 away from the wrap", 5, 1, 0, 2, false},
        {"the end across the wrap", 0.5f, 1, 9.75f, 2, true},
        // Backward: frame 0 is itself, the interval is mirrored.
        {"backward inside", 5, -1, 5.5f, 2, true},
        {"backward across the wrap, frame 0", 9.5f, -1, 0, 2, true},
        {"backward away from the wrap, frame 0", 5, -1, 0, 2, false},
        {"standing still", 5, 0, 5, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAnimationOnFrame(c.current, c.speed, 10, c.frame, c.rate, kOnFrame), c.expected) << c.what;
        // Crossing with a step argument of rate × K0 answers the same without quantisation.
        EXPECT_EQ(IsAnimationFrameCrossed(c.current, c.speed, 10, c.frame, c.rate * 0.5f, {0.0f}), c.expected)
            << c.what;
    }
}

// The bound is 2147483648: a product of exactly that size is still converted, and one above it
// throws. The scales are chosen around it for a step of 1.
TEST(AnimationOnFrame, TheQuantisationIsBoundedAt2To31) {
    // A step of 1 quantised by 2^31 converts, and wraps to −2^31 as the game's 32-bit result does: the
    // frame inside the step is then no longer inside.
    constexpr AnimationOnFrameConstants atBound{0.5f, 0.0f, 2147483648.0f, 1.0f};
    // The distance of 0.5 becomes 2^30, and a step that has wrapped to a negative number can no
    // longer contain it.
    EXPECT_FALSE(IsAnimationOnFrame(5, 1, 10, 4.5f, 2, atBound));
    constexpr AnimationOnFrameConstants belowBound{0.5f, 0.0f, 1073741824.0f, 1.0f};
    // Half the scale keeps the step at 2^30 and the distance at 2^29, so the same frame is found
    // again.
    EXPECT_TRUE(IsAnimationOnFrame(5, 1, 10, 4.5f, 2, belowBound));
    constexpr AnimationOnFrameConstants beyond{0.5f, 0.0f, 3.0e9f, 1.0f};
    EXPECT_EQ(ThrownMessage([&] { IsAnimationOnFrame(5, 1, 10, 4.5f, 2, beyond); }),
              "WEXOR on-frame quantization overflow");
    // The distance overflows while the step does not.
    constexpr AnimationOnFrameConstants wide{0.5f, 0.0f, 1.5e9f, 1.0f};
    // The step gives 1.5e9, which fits, but the distance from 2 to 5 gives 3 × 1.5e9 = 4.5e9, so
    // both products need the check.
    EXPECT_EQ(ThrownMessage([&] { IsAnimationOnFrame(5, 1, 10, 2, 2, wide); }), "WEXOR on-frame quantization overflow");
}

TEST(AnimationOnFrame, UnusableParametersThrowTheirMessages) {
    const std::string onFrame = "invalid WEXOR on-frame parameters";
    // Each call spoils one argument and leaves the others usable, so a missing check shows up as
    // one failing index. The last four spoil the constants in turn: a NaN step factor, a zero that
    // is not 0, a scale of 0 and a negative inverse scale.
    const std::vector<std::function<void()>> onFrameCalls = {
        [] { IsAnimationOnFrame(kNaN, 1, 10, 4, 2, kOnFrame); },
        [] { IsAnimationOnFrame(5, kInf, 10, 4, 2, kOnFrame); },
        [] { IsAnimationOnFrame(5, 1, kNaN, 4, 2, kOnFrame); },
        [] { IsAnimationOnFrame(5, 1, 10, kInf, 2, kOnFrame); },
        [] { IsAnimationOnFrame(5, 1, 10, 4, 0, kOnFrame); },
        [] { IsAnimationOnFrame(5, 1, 10, 4, kInf, kOnFrame); },
        [] {
            IsAnimationOnFrame(5, 1, 10, 4, 2, {kNaN, 0.0f, 1000.0f, 0.001f});
        },
        [] {
            IsAnimationOnFrame(5, 1, 10, 4, 2, {0.5f, 1.0f, 1000.0f, 0.001f});
        },
        [] {
            IsAnimationOnFrame(5, 1, 10, 4, 2, {0.5f, 0.0f, 0.0f, 0.001f});
        },
        [] {
            IsAnimationOnFrame(5, 1, 10, 4, 2, {0.5f, 0.0f, 1000.0f, -0.001f});
        },
    };
    for (std::size_t i = 0; i < onFrameCalls.size(); ++i) {
        // A call that returns normally yields the empty text, so this also fails when nothing is
        // thrown.
        EXPECT_EQ(ThrownMessage(onFrameCalls[i]), onFrame) << i;
    }
    const std::string crossing = "invalid WEXOR frame-crossing parameters";
    // The crossing query takes a step in place of a rate and has a single constant, which must be
    // 0. A step of 0 is refused here, while a speed of 0 is accepted and merely covers no frame.
    const std::vector<std::function<void()>> crossingCalls = {
        [] { IsAnimationFrameCrossed(kNaN, 1, 10, 4, 1, {0.0f}); },
        [] { IsAnimationFrameCrossed(5, 1, 10, 4, kInf, {0.0f}); },
        [] { IsAnimationFrameCrossed(5, 1, 10, 4, 0, {0.0f}); },
        [] { IsAnimationFrameCrossed(5, 1, 10, 4, 1, {0.5f}); },
    };
    for (std::size_t i = 0; i < crossingCalls.size(); ++i) {
        EXPECT_EQ(ThrownMessage(crossingCalls[i]), crossing) << i;
    }
}

}  // namespace
