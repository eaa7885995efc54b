#pragma once
// How the effect graph's images are encoded and laid out, as far as the passes below the graph read it:
//   - SceneColorEncoding: 1 marks high-dynamic-range (linear) colour, 2 sRGB-encoded colour; the upscalers
//     accept only these two;
//   - PicaSurfaceCoordinates: PICA surface images are stored a quarter turn from upright; bit 0 of the value
//     adds the vertical mirror.
// The scene-rendering layer that produces these images names the remaining values.
#include <cstdint>

namespace Frelk::Wexor {

enum class SceneColorEncoding : std::uint8_t {
    HighDynamicRange = 1,
    Srgb = 2,
};

enum class PicaSurfaceCoordinates : std::uint8_t {
    QuarterTurn = 0,
    QuarterTurnMirrored = 1,
};

constexpr bool PicaSurfaceMirrored(PicaSurfaceCoordinates coordinates) {
    return (static_cast<std::uint8_t>(coordinates) & 1u) != 0;
}

}  // namespace Frelk::Wexor
