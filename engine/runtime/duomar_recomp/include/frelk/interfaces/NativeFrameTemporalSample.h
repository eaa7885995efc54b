#pragma once

// Builds the temporal sample the window session hands to the PICA render backend before each executed
// visual sample. The builder never fails: a non-finite alpha is taken as the current source frame, alpha
// is clamped to 0..1, and without a fixed presentation rate or a usable measured interval the interval
// falls back to one source frame.

#include <cstdint>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::Wexor {

// kind, the two source frame ids and the continuity epoch are taken as given; mode, rates and multiplier
// from the policy; measuredInterval is the host frame's delta in seconds.
Frelk::RendererDuomar::PicaFrameTemporalSample BuildNativeFrameTemporalSample(
    const Frelk::RendererDuomar::PicaFrameCompositionPolicy& policy,
    Frelk::RendererDuomar::PicaFrameTemporalSampleKind kind, std::uint64_t previousSource, std::uint64_t currentSource,
    std::uint64_t continuityEpoch, float alpha, float measuredInterval);

}  // namespace Frelk::Wexor
