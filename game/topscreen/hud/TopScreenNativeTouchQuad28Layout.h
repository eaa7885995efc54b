#pragma once

// Quad 28 of the game's pause touch-button renderer, the touch panel's frame, moved to the top rows of the
// wide layout before the game decides whether to draw its touch-button page.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenNativeTouchQuad28LayoutStats {
    bool applied = false;
    bool touched = false;
    std::uint32_t owner = 0;  // the renderer
    float top = 0.0f;
    float bottom = 0.0f;
};

// Success without a change when the renderer, the touch-button word or the renderer's 92 quads are not
// there. Vertices written before a failed write stay written.
bool ApplyTopScreenNativeTouchQuad28Layout(NativeA32Memory& memory, TopScreenNativeTouchQuad28LayoutStats* stats,
                                           std::string* error);

}  // namespace WexorNativeGame
