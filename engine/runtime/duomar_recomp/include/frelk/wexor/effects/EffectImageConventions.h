#pragma once
// How the effect graph's images are encoded and laid out, as far as the passes below the graph read it:
//   - SceneColorEncoding: 0 marks an image that is not colour, 1 linear (high-dynamic-range) colour, 2
//     sRGB-encoded colour (decoded before linear use); the upscalers accept only 1 and 2;
//   - PicaSurfaceCoordinates: PICA surface images are stored a quarter turn from upright; bit 0 of the value
//     adds the vertical mirror.
// The scene-rendering layer that produces these images names the remaining values.
#include <cstdint>

namespace Frelk::Wexor {

enum class SceneColorEncoding : std::uint8_t {
    None = 0,
    Linear = 1,
    HighDynamicRange = Linear,  // the upscalers' name for the same stored value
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
