#pragma once
// One blade draw of the interactive grass pass, as the frame preparation leaves it for DrawPrepared.
#include <cstdint>

#include "frelk/wexor/grass/gpu/GrassBladeRecords.h"

namespace Frelk::Wexor {

struct GrassDrawBatch {
    std::uint32_t first = 0;             // first instance, or first range when grouped; 0 for indirect draws
    std::uint32_t count = 0;             // instances, or ranges when grouped; 0 for indirect draws
    std::uint8_t segmentLevel = 0;       // 1..12 blade segments, 0 for tufts
    std::uint8_t bladesPerInstance = 1;  // 1 or 2
    GrassState state;
    std::uint32_t placementIndex = 0;  // equal to the environment index
    bool grouped = false;
    std::uint32_t bucket = 0;  // grouped: children per range rounded up to a power of two, at most 10,000
    bool indirect = false;
    std::uint64_t indirectOffset = 0;  // of its VkDrawIndexedIndirectCommand
};

// Whether a batch keeps the rasterised depth: PICA depth off, or an identity PICA mapping (scale -1
// under a native projection, whose z the blade program flips, else 1; offset 0; no W-buffer).
constexpr bool GrassBatchUsesRasterDepth(const GrassState& state) {
    const auto& d = state.depth_state;
    if (d[3] <= 0.5f) {
        return true;
    }
    const float identityScale = state.flags[0] != 0 ? -1.0f : 1.0f;
    return d[2] <= 0.5f && d[1] == 0.0f && d[0] == identityScale;
}

}  // namespace Frelk::Wexor
