#pragma once
// A small image of a decoded texture for the settings pages: the RGBA8 pixels scaled to fit a box, drawn
// as at most 56 × 56 nearest-texel cells with a faint white outline. Pixels that are missing or fewer
// than the size needs show a waiting line instead; nothing is read past the span.
//
// GUI thread only, inside an ImGui window.
#include <cstdint>
#include <span>

namespace Frelk::Wexor {

void DrawTexturePixelPreview(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                             float maxWidth, float maxHeight);

}  // namespace Frelk::Wexor
