#pragma once

// Draws the submission queue could not capture, by reason. The console would draw them oddly or not at
// all, so one unusual register value or an out-of-range buffer must not end the run: such a draw is left
// out of the queue, counted here and its reason logged once, and the command list goes on.

#include <cstdint>

namespace WexorNativeGame {

struct WexorPicaDrawSkipCounts {
    std::uint64_t undecodable_states = 0;       // the fixed-function state did not decode
    std::uint64_t unmapped_index_buffers = 0;   // index buffer not fully inside mapped guest memory
    std::uint64_t unmapped_vertex_loaders = 0;  // a loader's range not fully inside mapped guest memory
    std::uint64_t vertex_range_overflows = 0;   // a non-indexed draw's last vertex index passes 2^32 - 1
    std::uint64_t loader_range_overflows = 0;   // a loader's first captured byte lies at 2^32 or beyond
    std::uint64_t invalid_textures = 0;         // a texture format or size without a valid mip chain
    std::uint64_t unmapped_textures = 0;        // texture bytes not fully inside mapped guest memory

    bool operator==(const WexorPicaDrawSkipCounts&) const = default;
};

}  // namespace WexorNativeGame
