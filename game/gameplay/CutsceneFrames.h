#pragma once

// The cutscene script's frame and its actor cues at the native step: the integer frame advances once per
// logical frame, and between logical frames the script's time is the frame plus the step's sub-frame
// phase, so cue interpolation moves smoothly at the native rate.

#include <cstdint>

#include "game/gameplay/TimeContext.h"

namespace wexor::gameplay {

struct CutsceneFrameStep {
    double start = 0.0;  // the script's time at the start of the step
    double end = 0.0;    // and at its end
    std::uint16_t frame = 0;
    bool advanced = false;
};

// On a logical tick `frame` advances by one (16-bit wrap) and the step ends exactly on it; otherwise it
// ends at frame + frac(current_logical_frame). The step starts at frame + frac(previous_logical_frame).
CutsceneFrameStep AdvanceCutsceneNormalFrame(std::uint16_t& frame, const TimeContext& time);

// frame + frac(current_logical_frame).
double ResolveCutsceneContinuousFrame(std::uint16_t frame, const TimeContext& time);

// How far a cue from `start` to `end` is at `frame`: 1.0 for a cue of no length, else
// 1 − (end − frame) / (end − start) in single precision, never above 1.0.
float InterpolateCutsceneCueWeight(std::uint16_t start, std::uint16_t end, double frame);

}  // namespace wexor::gameplay
