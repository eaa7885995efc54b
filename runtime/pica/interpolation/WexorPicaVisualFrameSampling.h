#pragma once

// The in-between frame of two consecutive visual frames at a fraction t (0 previous, 1 current). The
// current frame is the skeleton of the result: its draws, fills, transfers and scanout are used as they
// are, and only values of matched draws (and, for skinned models, of parts drawn only in the current
// frame) move back towards the previous frame. Two forms: a view sample whose draw views point at the
// current plans and carry only the replaced values (the presentation path; only flagged values are
// copied), and a frame sample of whole interpolated plan copies.

#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"
#include "runtime/pica/interpolation/WexorPicaVisualTransitionAnalysis.h"
#include "runtime/pica/interpolation/WexorPicaVisualTransitionStats.h"

namespace WexorNativeGame {

// One view per current draw, matched draws carrying the interpolated values their flags name. True when
// the current frame has draws.
bool SampleVisualFrameViewWithMatching(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                       float t, const VisualDrawMatching& matching,
                                       WexorPicaVisualFrameViewSample& sample,
                                       const std::vector<VisualDrawDeltaFlags>& flags);

// Matching, analysis with flags and the view sample in one call; timing, when given, receives the three times.
bool AnalyzeAndSampleWexorPicaVisualFrameView(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                              float t, WexorPicaVisualTransitionStats& stats,
                                              WexorPicaVisualFrameViewSample& sample,
                                              WexorPicaVisualInterpolationTiming* timing);

// Whole interpolated plans; without flags the counters come from comparing every matched pair here.
bool SampleVisualFrameWithMatching(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current, float t,
                                   const VisualDrawMatching& matching, WexorPicaVisualFrameSample& sample,
                                   const std::vector<VisualDrawDeltaFlags>* flags);

bool SampleWexorPicaVisualFrame(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current, float t,
                                WexorPicaVisualFrameSample& sample);

bool AnalyzeAndSampleWexorPicaVisualFrame(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                          float t, WexorPicaVisualTransitionStats& stats,
                                          WexorPicaVisualFrameSample& sample);

}  // namespace WexorNativeGame
