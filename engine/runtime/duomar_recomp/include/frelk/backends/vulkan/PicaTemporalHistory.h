#pragma once
// The backend's per-draw motion history across host frames. Only the part the composition sequence
// publication calls exists so far: PrepareSequence, which sets a published sequence up for motion
// history and refuses it (false) when one of its targets already took part in a presented sequence of the
// same host frame, counting such refusals until the history is emptied. Until the history tracks draws
// there is nothing to refuse for, and every sequence is accepted. Render thread only.
#include <cstdint>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::RendererDuomar {

struct PicaTemporalHistory {
    std::uint64_t duplicateTargetCount = 0;
    std::uint64_t frameIndex = 0;

    bool PrepareSequence(const PicaCompositionSequenceView& sequence, std::uint64_t frame);
};

}  // namespace Frelk::RendererDuomar
