// The input state a guest refresh carries over: the version choice's reveal latch and the c-stick
// accumulator between the game's reads.
#include <cstdint>

#include <gtest/gtest.h>

#include "game/input/NativeInputLatches.h"
#include "game/input/model/AxisInputAccumulator.h"

namespace {

using DuomarRecomp::Input::AxisInputAccumulator;
using DuomarRecomp::Input::AxisInputSample;
using DuomarRecomp::Input::Button;
using WexorNativeGame::ApplyTopScreenVersionChoiceReveal;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::TopScreenVersionChoiceRevealState;

// The circle pad is always pushed to 40, so even Frame(0) holds something to clear. That is how a
// released frame that passes through can be told from one that was wiped.
NativeA32InputFrame Frame(std::uint32_t buttons, bool touch = false) {
    NativeA32InputFrame frame;
    frame.buttons = buttons;
    frame.touch_pressed = touch;
    frame.circle_pad_x = 40;
    return frame;
}

// Removing just the revealing button is not enough: touch and circle pad must be gone as well. The
// c-stick is not looked at.
bool Cleared(const NativeA32InputFrame& frame) {
    return frame.buttons == 0 && !frame.touch_pressed && frame.circle_pad_x == 0 && frame.circle_pad_y == 0;
}

TEST(TopScreenVersionChoiceRevealTest, WhileAwaitingNeitherTheRevealingPressNorItsHoldReachTheGuest) {
    constexpr auto kA = static_cast<std::uint32_t>(Button::A);
    constexpr auto kB = static_cast<std::uint32_t>(Button::B);
    // One state runs through all the steps, so their order matters: whether a held A is swallowed
    // depends on the step before it.
    TopScreenVersionChoiceRevealState state;
    struct Step {
        NativeA32InputFrame frame;
        bool awaiting;
        bool prompting;
        bool reveals;
        bool cleared;
    };
    // A, Start and a touch count as a revealing press, while B does not. A reveal clears the frame
    // while awaiting but lets it through while prompting, and in both cases the hold that follows
    // is cleared.
    const Step steps[] = {
        {Frame(kB), true, false, false, true},       // no press: still hidden from the guest
        {Frame(kA), true, false, true, true},        // the press reveals
        {Frame(kA), false, true, false, true},       // its hold is swallowed even once revealed
        {Frame(0), false, true, false, false},       // released: the latch opens
        {Frame(0, true), false, true, true, false},  // a touch while prompting reveals, kept
        {Frame(0, true), false, true, false, true},  // and its hold is swallowed
        {Frame(kB), true, false, false, true},       // release while awaiting clears the frame too
        {Frame(kA), false, false, false, false},     // neither awaiting nor prompting
        {Frame(static_cast<std::uint32_t>(Button::Start)), false, true, true, false},
    };
    int index = 0;
    for (const Step& step : steps) {
        // The call clears the frame in place, so each step hands over a copy.
        NativeA32InputFrame frame = step.frame;
        EXPECT_EQ(ApplyTopScreenVersionChoiceReveal(frame, step.awaiting, step.prompting, state), step.reveals)
            << index;
        EXPECT_EQ(Cleared(frame), step.cleared) << index;
        ++index;
    }
}

TEST(AxisInputAccumulatorTest, RelativeMovementAddsUpUntilReadAndAbsoluteReplaces) {
    AxisInputAccumulator axis;
    // Two such samples add up to 60000 and -60000, beyond 16 bits, and must stop at the limits.
    axis.Observe({30000, -30000, true});
    axis.Observe({30000, -30000, true});
    EXPECT_EQ(axis.Peek(), (AxisInputSample{32767, -32768, true})) << "saturates, never wraps";
    axis.Observe({0, 0, true});
    EXPECT_EQ(axis.RelativeSamplesObserved(), 2u) << "a still mouse is no sample";
    EXPECT_EQ(axis.Consume(), (AxisInputSample{32767, -32768, true}));
    EXPECT_EQ(axis.Peek(), (AxisInputSample{0, 0, true})) << "a read takes the movement";
    EXPECT_EQ(axis.Consume(), (AxisInputSample{0, 0, true}));
    // Two reads have taken place, but the second found no movement and is not counted.
    EXPECT_EQ(axis.RelativeSamplesConsumed(), 1u);

    axis.Observe({5, 6, true});
    axis.Observe({100, -100, false});
    // The absolute sample drops the unread 5, 6; adding it would have given 105, -94.
    EXPECT_EQ(axis.Consume(), (AxisInputSample{100, -100, false}));
    EXPECT_EQ(axis.Consume(), (AxisInputSample{100, -100, false})) << "a stick position stays until replaced";
    axis.Observe({7, 0, true});
    EXPECT_EQ(axis.Peek(), (AxisInputSample{7, 0, true})) << "movement starts from zero, not from a position";
    axis.Reset();
    EXPECT_EQ(axis.Peek(), AxisInputSample{});
    // Two large moves, then 5, 6 and 7, 0 make four; the still sample and the stick position are
    // left out.
    EXPECT_EQ(axis.RelativeSamplesObserved(), 4u) << "counters survive a reset";
}

}  // namespace
