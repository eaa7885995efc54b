// The sequence preparation of the motion history, before the history tracks any draw.
#include "frelk/backends/vulkan/PicaTemporalHistory.h"

namespace Frelk::RendererDuomar {

bool PicaTemporalHistory::PrepareSequence(const PicaCompositionSequenceView&, std::uint64_t frame) {
    frameIndex = frame;
    return true;
}

}  // namespace Frelk::RendererDuomar
