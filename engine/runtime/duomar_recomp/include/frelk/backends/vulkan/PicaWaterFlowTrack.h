#pragma once
// How fast one water draw's texture scrolls: the change of its texture-coordinate offsets per second
// between successive source frames, taken modulo one texture repeat and smoothed. One sample per source
// frame; a gap of more than 4 frames, a frame id that does not increase, a rate that is not positive or a
// non-finite offset restarts the track. The draw path reads `flow` only once `samples` is at least 2.
#include <array>
#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaWaterFlowTrack {
    std::uint64_t frame = 0;  // source frame of the last sample
    std::array<float, 2> lastOffset{};
    std::array<float, 2> flow{};  // smoothed change of (u, v) per second
    std::uint32_t samples = 0;    // consecutive samples; 0: empty
};

PicaWaterFlowTrack& AdvancePicaWaterFlow(PicaWaterFlowTrack& track, std::uint64_t frame, float rate,
                                         const std::array<float, 2>& offset);

}  // namespace Frelk::RendererDuomar
