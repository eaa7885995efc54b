#include "frelk/backends/vulkan/PicaWaterFlowTrack.h"

#include <cmath>

namespace Frelk::RendererDuomar {

namespace {

constexpr std::uint64_t kMaxFrameGap = 4;
constexpr float kSmoothing = 0.3f;

}  // namespace

PicaWaterFlowTrack& AdvancePicaWaterFlow(PicaWaterFlowTrack& track, std::uint64_t frame, float rate,
                                         const std::array<float, 2>& offset) {
    if (track.samples != 0 && frame == track.frame) {
        return track;
    }
    // The stored offsets are checked too: a restart keeps whatever offsets it was given, and a non-finite
    // one must restart the next sample again rather than turn the flow into NaN.
    const bool continues = track.samples != 0 && frame > track.frame && rate > 0.0f &&
                           frame - track.frame <= kMaxFrameGap && std::isfinite(offset[0]) &&
                           std::isfinite(offset[1]) && std::isfinite(track.lastOffset[0]) &&
                           std::isfinite(track.lastOffset[1]);
    if (!continues) {
        track = {frame, offset, {0.0f, 0.0f}, 1};
        return track;
    }
    const auto gap = static_cast<float>(frame - track.frame);
    for (std::size_t axis = 0; axis < 2; ++axis) {
        float change = offset[axis] - track.lastOffset[axis];
        // Modulo one texture repeat: a scroll from 0.95 to 0.05 is +0.1, not -0.9.
        change -= std::round(change);
        const float f = rate * change / gap;
        track.flow[axis] = track.samples == 1 ? f : kSmoothing * f + (1.0f - kSmoothing) * track.flow[axis];
    }
    track.frame = frame;
    track.lastOffset = offset;
    ++track.samples;
    return track;
}

}  // namespace Frelk::RendererDuomar
