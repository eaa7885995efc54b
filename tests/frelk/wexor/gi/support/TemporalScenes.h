#pragma once
// Hand-made frames for the reference's accumulation and filter: a plane facing the camera at one depth,
// optionally with a box in front of it, with raw J and A that vary from pixel to pixel.
#include <cstdint>

#include "frelk/wexor/gi/reference/TemporalFrame.h"

namespace wexor::test::gi {

// A width x height frame of a wall at depth 4 facing the camera (normal +z), every convention declared
// (motion from the pixel to its previous position in pixels, no jitter correction), flow and depth, zero
// motion. Pixel (x, y) has raw J (0.2 + 0.01 x, 0.3 + 0.02 y, 0.25) and A 0.5 + 0.01 (x + y) % 7.
Frelk::Renderer::DiffuseGi::TemporalFrame FlatWallFrame(std::uint32_t width, std::uint32_t height);

}  // namespace wexor::test::gi
