#pragma once

// The viewport block of a decoded draw as one value, so that frame interpolation can replace it and
// frame cutting can compare it without touching the rest of the draw state.

#include <cstdint>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

namespace WexorNativeGame {

struct WexorPicaViewportState {
    float half_width = 0.0f;
    float half_height = 0.0f;
    float depth_scale = 0.0f;
    float depth_offset = 0.0f;
    std::int16_t corner_x = 0;
    std::int16_t corner_y = 0;
    bool depth_map_enable = false;  // depth from z, else w-buffering

    bool operator==(const WexorPicaViewportState&) const = default;
};

inline WexorPicaViewportState WexorPicaViewportOf(const WexorPicaDecodedDrawState& state) {
    return {state.half_width, state.half_height, state.depth_range, state.near_plane,
            state.corner_x,   state.corner_y,    state.z_buffering};
}

}  // namespace WexorNativeGame
