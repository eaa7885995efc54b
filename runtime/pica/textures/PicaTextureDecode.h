#pragma once

// The base level of a texture in the PICA's native layout (8×8 tiles in Morton order, ETC1 blocks in tile
// order) as a plain RGBA8 image: rows from the first stored row down, packed without gaps. A pure function
// shared by the UI texture provider, the renderer's texture creation and the grass surface analysis, so all
// three read guest texels the same way. Guest bytes never make it throw or read past the span.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Wexor::Renderer {

// Formats 0 to 13 in the PICA's numbering. `out` is emptied first and, on failure, stays empty; `error`
// (when given) receives one of the fixed messages. Width or height 0 succeeds with no pixels.
bool DecodePicaTextureRgba8(std::uint8_t format, std::uint16_t width, std::uint16_t height,
                            std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                            std::string* error = nullptr);

}  // namespace Wexor::Renderer
