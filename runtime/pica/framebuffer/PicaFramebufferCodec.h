#pragma once

// Conversion between the PICA's tiled colour and depth-stencil buffers and plain host images, for
// savestates and for GPU copy results written back to guest memory. Guest buffers are 8×8 tiles in Morton
// order with tiled row 0 at the bottom of the image; host images run top to bottom (colour RGBA8, depth
// one float per pixel in [0, 1], stencil one byte per pixel). Each function makes one allocation of the
// final size. Bad extents, formats or sizes (including byte counts that would overflow) throw
// std::runtime_error with a fixed text; nothing is read past the given spans.

#include <cstdint>
#include <span>
#include <vector>

namespace Frelk::RendererDuomar {

// Bytes per pixel of a colour buffer: 4 for RGBA8 (0), 3 for RGB8 (1), 2 for the 16-bit formats (2 to 4); 0 for
// a format the PICA does not have.
std::uint32_t PicaColorBytesPerPixel(std::uint8_t format);
// Bytes per pixel of a depth buffer: 2 for D16 (0), 3 for D24 (2), 4 for D24S8 (3); 0 for a format that holds no
// depth (1 and above 3).
std::uint32_t PicaDepthBytesPerPixel(std::uint8_t format);

// Colour formats 0 RGBA8, 1 RGB8, 2 RGB565, 3 RGB5A1, 4 RGBA4. More input than needed is ignored.
std::vector<std::uint8_t> DecodePicaFramebuffer(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                std::uint32_t height, std::uint8_t format);

// Depth formats 0 D16, 2 D24, 3 D24S8; stencil is filled for D24S8 only and emptied otherwise.
void DecodePicaDepthStencil(std::span<const std::uint8_t> bytes, std::uint32_t width, std::uint32_t height,
                            std::uint8_t format, std::vector<float>& depth, std::vector<std::uint8_t>& stencil);

// Resamples the RGBA8 image to width × height by nearest sampling at pixel centres.
std::vector<std::uint8_t> EncodePicaFramebuffer(std::span<const std::uint8_t> image, std::uint32_t image_width,
                                                std::uint32_t image_height, std::uint32_t width, std::uint32_t height,
                                                std::uint8_t format);

// Depth is clamped to [0, 1] (NaN becomes 0); an empty stencil stores 0 for D24S8.
std::vector<std::uint8_t> EncodePicaDepthStencil(std::span<const float> depth, std::span<const std::uint8_t> stencil,
                                                 std::uint32_t width, std::uint32_t height, std::uint8_t format);

}  // namespace Frelk::RendererDuomar
