/*
 * Gives a cutscene a fractional time from its whole-number frame and the step's phase, and weighs
 * cues against such a time. Only AdvanceCutsceneNormalFrame changes the frame, so sampling with
 * ResolveCutsceneContinuousFrame has no effect on it.
 */
#include "game/gameplay/CutsceneFrames.h"

#include <algorithm>
#include <cmath>

namespace wexor::gameplay {

namespace {

double Fraction(double value) {
    return value - std::floor(value);
}

}  // namespace

CutsceneFrameStep AdvanceCutsceneNormalFrame(std::uint16_t& frame, const TimeContext& time) {
    CutsceneFrameStep step;
    step.start = static_cast<double>(frame) + Fraction(time.previous_logical_frame);
    if (time.crossed_logical_frame) {
        frame = static_cast<std::uint16_t>(frame + 1u);
        // Leaves out the new phase: from frame 10 with a previous phase of 0.5, a tick spans 10.5
        // to 11.0.
        step.end = static_cast<double>(frame);
        step.advanced = true;
    } else {
        step.end = static_cast<double>(frame) + Fraction(time.current_logical_frame);
    }
    step.frame = frame;
    return step;
}

double ResolveCutsceneContinuousFrame(std::uint16_t frame, const TimeContext& time) {
    return static_cast<double>(frame) + Fraction(time.current_logical_frame);
}

float InterpolateCutsceneCueWeight(std::uint16_t start, std::uint16_t end, double frame) {
    if (start == end) {
        return 1.0f;
    }
    const std::int32_t length = static_cast<std::int32_t>(end) - static_cast<std::int32_t>(start);
    const float weight = 1.0f - (static_cast<float>(end) - static_cast<float>(frame)) / static_cast<float>(length);
    // Only the top is clamped. For a cue from 10 to 20, frame 15 gives 0.5 and frame 25 gives 1.0,
    // but frame 5 gives -0.5.
    return std::min(weight, 1.0f);
}

}  // namespace wexor::gameplay
