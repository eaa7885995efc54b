// The sequence preparation and draw tracking of the motion history, before the history keeps any entry.
#include "frelk/backends/vulkan/PicaTemporalHistory.h"

namespace Frelk::RendererDuomar {

bool PicaTemporalHistory::PrepareSequence(const PicaCompositionSequenceView&, std::uint64_t frame) {
    if (frame != frameIndex) {
        statusCounts = {};
    }
    frameIndex = frame;
    return true;
}

PicaTemporalTrackResult PicaTemporalHistory::Track(const PicaDrawView&, std::uint64_t, const PicaFrameTemporalSample&,
                                                   const std::array<float, 2>&) {
    const PicaTemporalTrackResult result;
    ++statusCounts[result.status];
    return result;
}

}  // namespace Frelk::RendererDuomar
