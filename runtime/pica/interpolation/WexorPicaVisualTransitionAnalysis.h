#pragma once

// How two consecutive visual frames relate: for every matched draw which of its values changed (so that
// only those are interpolated), how much of the picture the matches cover, the residual motion of the
// presented screen's draws and the camera cuts among them. The value comparisons here are the sampler's
// too: a flagged value is one the sampler can move.

#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"
#include "runtime/pica/interpolation/WexorPicaVisualTransitionStats.h"
#include "runtime/pica/interpolation/WexorPicaVisualValueRules.h"

namespace WexorNativeGame {

// What changed in one matched draw; all false for unmatched draws.
struct VisualDrawDeltaFlags {
    bool changed = false;  // any of the following
    bool vertexUniforms = false;
    bool fragmentUniforms = false;
    bool viewport = false;
    bool blendColor = false;
    bool lightBinding = false;
    bool instanceVertices = false;  // per-instance vertex data
    bool vertices = false;          // per-vertex data
};

// The seven comparisons of one matched pair.
VisualDrawDeltaFlags CompareWexorPicaVisualDraws(const WexorPicaVulkanDrawPlan& previous,
                                                 const WexorPicaVulkanDrawPlan& current);

// Counts and residuals of a matched pair of frames; `flags`, when given, receives one entry per current draw.
WexorPicaVisualTransitionStats AnalyzeVisualTransitionWithMatching(const WexorPicaVisualFrame& previous,
                                                                   const WexorPicaVisualFrame& current,
                                                                   const VisualDrawMatching& matching,
                                                                   std::vector<VisualDrawDeltaFlags>* flags);

// Matches the frames, then analyses them without flags.
WexorPicaVisualTransitionStats AnalyzeWexorPicaVisualTransition(const WexorPicaVisualFrame& previous,
                                                                const WexorPicaVisualFrame& current);

// Whether a blendable attribute's bytes differ in some record, among the bindings of the given rate. The
// bindings are first compared whole (shared buffer, content identity, bytes); only when one differs are
// the attributes compared record by record, so changed bone indices or texture coordinates alone say false.
bool InterpolatableVertexValuesDiffer(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current,
                                      WexorPicaVertexInputRate rate);

// Whether a blendable fragment uniform differs (exact float comparison): TEV constants, combiner buffer
// colour, fog colour and table, LOD biases, the fragment lighting uniforms and the shadow bias terms. The
// integer members are not compared.
bool ContinuousFragmentUniformValuesDiffer(const WexorPicaVulkanDrawPlan& previous,
                                           const WexorPicaVulkanDrawPlan& current);

}  // namespace WexorNativeGame
