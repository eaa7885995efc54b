#pragma once
// Converts a legacy texture resource into the RGBA8 pixels a GUI texture is uploaded from, multiplying
// every byte by the tint's matching component. Refuses palette textures (types 3 and 4), unknown types
// and image data shorter than the texture's size needs, so nothing is read past the resource.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Frelk {

class Texture;

// R, G, B, A multipliers.
using GuiTint = std::array<float, 4>;

// Width x height x 4 bytes, or nothing for a texture that cannot be converted.
std::optional<std::vector<std::uint8_t>> ConvertTextureToRgba8(const Texture& texture, const GuiTint& tint);

}  // namespace Frelk
