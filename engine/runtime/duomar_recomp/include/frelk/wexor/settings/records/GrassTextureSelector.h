#pragma once
// How a grass rule names a scene texture and which of its channels it samples. These types belong to
// the grass placement, which matches textures by them; the settings embed them in every grass rule,
// so they are declared here, below both.
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

// The texture channel a grass rule samples. Luminance is the Rec. 709 luma of the colour.
enum class GrassSampleChannel : std::uint8_t {
    Red = 0,
    Green = 1,
    Blue = 2,
    Alpha = 3,
    Luminance = 4,
};

// Identifies a texture by the hash of its image and its size. The name is carried for people, never
// matched. In a source rule a width or height of 0 matches any size.
struct GrassTextureSelector {
    std::string AssetName;
    std::uint64_t Rgba8Hash = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    // Bit n: the texture counts when it is sampled through mapper slot n (slots 0 to 2).
    std::uint8_t MapperSlotMask = 7;
};

}  // namespace Frelk::Wexor
