#pragma once
// Nearest-neighbour scaling of a read-back swapchain image into the legacy API's CPU formats. Output
// row i of H takes source row (sourceHeight * i) / H, column j of W source column (sourceWidth * j) / W.
// The caller guarantees that the pixels hold sourceWidth * sourceHeight four-byte pixels and that the
// output holds W * H values (RGBA5551 words, or three bytes a pixel for RGB8).
#include <cstdint>
#include <span>

namespace Frelk {

struct ReadbackImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bgra = false;  // blue in the first byte of a pixel, else red
    std::span<const std::uint8_t> pixels;
};

// Red's top five bits in bits 15-11, green's in 10-6, blue's in 5-1, bit 0 set when alpha is not 0.
void ScaleToRgba5551(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, std::uint16_t* out);
void ScaleToRgb8(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, std::uint8_t* out);

}  // namespace Frelk
