#pragma once

// Resampling between an image's internal extent and the guest's extent, so that savestates store images at
// the guest's resolution whatever the internal render scale. Images are rows top to bottom.
//
// ResamplePicaRgba8 filters each axis on its own: an axis that shrinks (or keeps its size) averages a box
// of source texels per target texel, an axis that grows interpolates between the two nearest texel
// centres; all arithmetic is single precision and the result is rounded half away from zero. Equal
// extents return a copy.
//
// ResamplePicaNearest takes, for target texel (x, y), source texel (width × (2x + 1) / (2 × targetWidth),
// height × (2y + 1) / (2 × targetHeight)) in integer arithmetic.
//
// Both throw std::invalid_argument "guest-extent resample: invalid image" unless the source extent is
// non-zero and matches the input's size, and "guest-extent resample: invalid extent" unless the target
// extent is non-zero (and its size fits memory).

#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::RendererDuomar {

std::vector<std::uint8_t> ResamplePicaRgba8(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height, std::uint32_t targetWidth,
                                            std::uint32_t targetHeight);

// Single-channel data: depth as floats, stencil as bytes.
std::vector<float> ResamplePicaNearest(std::span<const float> values, std::uint32_t width, std::uint32_t height,
                                       std::uint32_t targetWidth, std::uint32_t targetHeight);
std::vector<std::uint8_t> ResamplePicaNearest(std::span<const std::uint8_t> values, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t targetWidth,
                                              std::uint32_t targetHeight);

}  // namespace Frelk::RendererDuomar
