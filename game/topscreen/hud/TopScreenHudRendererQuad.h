#pragma once

// The quads of the game's HUD renderers as the single-screen HUD copies them: a renderer keeps per-quad
// streams of four (x, y, z) vertices, 32 bytes of uvs, 64 bytes of vertex colours and an (x, y)
// translation. A copied quad is drawn as the rectangle from its first vertex to (vertex 1's x, vertex 2's
// y), moved by a mapping, with the uv flipped to the UI's top-down rows and the first vertex's colour.

#include <array>
#include <cstdint>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenRendererStreams {
    std::uint32_t positions = 0;     // renderer + 0x0C
    std::uint32_t uvs = 0;           // renderer + 0x14
    std::uint32_t colours = 0;       // renderer + 0x18
    std::uint32_t translations = 0;  // renderer + 0x1C
};

struct TopScreenRendererQuad {
    std::array<float, 12> vertices{};  // (x, y, z) × 4
    TopScreenHudPoint translation{};
    std::array<float, 8> uvs{};  // (u, v) × 4
    std::array<float, 4> color{};
};

// target + (point − source) × scale.
struct TopScreenQuadMapping {
    TopScreenHudPoint source{};
    TopScreenHudPoint target{};
    float scale = 1.0f;
};

// False when a stream word cannot be read; a stream of 0 is left for the caller to refuse.
bool ReadTopScreenRendererStreams(NativeA32Memory& memory, std::uint32_t renderer, TopScreenRendererStreams* out);

// Quad `index` of the streams; the vertices are read only when the position stream is not 0. False on a
// failed read.
bool ReadTopScreenRendererQuad(NativeA32Memory& memory, const TopScreenRendererStreams& streams, std::uint32_t index,
                               TopScreenRendererQuad* out);

wexor::ui::UiRect TopScreenRendererQuadDestination(const TopScreenRendererQuad& quad,
                                                   const TopScreenQuadMapping& mapping);
// (u0, 1 − v0, u1 − u0, v0 − v2).
wexor::ui::UiRect TopScreenRendererQuadUv(const TopScreenRendererQuad& quad);

}  // namespace WexorNativeGame
