// Nearest-neighbour scaling of read-back images into the legacy CPU formats.
#include "frelk/backends/vulkan/legacy/ReadbackScaling.h"

#include <array>

namespace Frelk {
namespace {

// Calls visit(outputIndex, red, green, blue, alpha) for every output pixel in row order.
template <typename Visit>
void ForEachScaledPixel(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, Visit visit) {
    for (std::uint32_t i = 0; i < height; ++i) {
        // Multiplying before dividing, in 64 bits, picks source row floor(image.height * i /
        // height), which stays below image.height because i is below height. With 240 source rows
        // and 400 output rows, i = 399 gives 95760 / 400 = 239, the last row.
        const std::uint64_t row = static_cast<std::uint64_t>(image.height) * i / height;
        for (std::uint32_t j = 0; j < width; ++j) {
            const std::uint64_t column = static_cast<std::uint64_t>(image.width) * j / width;
            // Source rows are read as tightly packed, four bytes a pixel, so pixels must hold
            // width * height * 4 bytes.
            const std::uint8_t* pixel = image.pixels.data() + (row * image.width + column) * 4;
            const std::uint8_t red = image.bgra ? pixel[2] : pixel[0];
            const std::uint8_t blue = image.bgra ? pixel[0] : pixel[2];
            visit(static_cast<std::uint64_t>(i) * width + j, red, pixel[1], blue, pixel[3]);
        }
    }
}

}  // namespace

void ScaleToRgba5551(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, std::uint16_t* out) {
    ForEachScaledPixel(
        image, width, height, [&](std::uint64_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
            // Each colour keeps its top five bits and alpha shrinks to one bit. Red 255, green
            // 128, blue 0 and alpha 1 give 63488 + 1024 + 0 + 1 = 0xFC01.
            out[index] =
                static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a != 0 ? 1 : 0));
        });
}

void ScaleToRgb8(const ReadbackImage& image, std::uint32_t width, std::uint32_t height, std::uint8_t* out) {
    ForEachScaledPixel(image, width, height,
                       [&](std::uint64_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t) {
                           // Alpha is dropped, so out must hold width * height * 3 bytes.
                           out[index * 3] = r;
                           out[index * 3 + 1] = g;
                           out[index * 3 + 2] = b;
                       });
}

}  // namespace Frelk
