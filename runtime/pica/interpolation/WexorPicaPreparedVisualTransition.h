#pragma once

// The transition between two visual frames, matched and analysed once and then sampled at any number of
// display times. It stays valid only for the exact pair of frames it was prepared for: sampling other
// frames is refused, and the caller then presents the new frame without interpolation.

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"
#include "runtime/pica/interpolation/WexorPicaVisualFrameSampling.h"
#include "runtime/pica/interpolation/WexorPicaVisualTransitionAnalysis.h"
#include "runtime/pica/interpolation/WexorPicaVisualTransitionStats.h"

namespace WexorNativeGame {

class WexorPicaPreparedVisualTransition {
public:
    WexorPicaPreparedVisualTransition();
    WexorPicaPreparedVisualTransition(WexorPicaPreparedVisualTransition&&) noexcept;
    WexorPicaPreparedVisualTransition& operator=(WexorPicaPreparedVisualTransition&&) noexcept;
    WexorPicaPreparedVisualTransition(const WexorPicaPreparedVisualTransition&) = delete;
    WexorPicaPreparedVisualTransition& operator=(const WexorPicaPreparedVisualTransition&) = delete;
    ~WexorPicaPreparedVisualTransition();

    // Whether the pair can be interpolated (the current frame has draws); timing, when given, receives
    // the time spent matching and analysing.
    bool Prepare(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                 WexorPicaVisualInterpolationTiming* timing);
    // Fills the sample at fraction alpha between the frames; false unless prepared for exactly these frames.
    bool Sample(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current, float alpha,
                WexorPicaVisualFrameViewSample& sample, WexorPicaVisualInterpolationTiming* timing) const;
    void Reset();
    bool Ready() const;
    const WexorPicaVisualTransitionStats& Stats() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace WexorNativeGame
