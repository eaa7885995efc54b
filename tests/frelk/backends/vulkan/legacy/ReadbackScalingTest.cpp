// Nearest-neighbour scaling of a read-back image: which source rows and columns are taken, the channel
// order, and the RGBA5551 and RGB8 packing.
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/legacy/ReadbackScaling.h"

namespace {

// A BGRA image whose pixel at (x, y) holds blue = x % 256, green = y % 256, red = 0xFF, alpha = 0xFF.
std::vector<std::uint8_t> CoordinateImage(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 0xFF;
            p[3] = 0xFF;
        }
    }
    return pixels;
}

TEST(ReadbackScalingTest, ScalingTakesEveryFourthColumnAndEveryThirdRow) {
    const std::vector<std::uint8_t> pixels = CoordinateImage(1280, 720);
    const Frelk::ReadbackImage image{1280, 720, true, pixels};
    std::vector<std::uint8_t> rgb(320 * 240 * 3);
    Frelk::ScaleToRgb8(image, 320, 240, rgb.data());
    for (const auto& [i, j] : {std::pair{0u, 0u}, {1u, 1u}, {10u, 63u}, {239u, 319u}}) {
        const std::uint8_t* p = &rgb[(i * 320 + j) * 3];
        EXPECT_EQ(p[0], 0xFF);
        EXPECT_EQ(p[1], static_cast<std::uint8_t>(3 * i)) << "row " << i;
        EXPECT_EQ(p[2], static_cast<std::uint8_t>(4 * j)) << "column " << j;
    }
}

TEST(ReadbackScalingTest, Rgba5551PacksTheTopBitsAndAlphaPresence) {
    struct Case {
        std::array<std::uint8_t, 4> rgba;
        bool bgra;
        std::uint16_t word;
    };
    const Case cases[] = {
        {{0xFF, 0x00, 0x00, 0xFF}, false, 0xF801},  // pure red
        {{0x00, 0x00, 0xFF, 0xFF}, true, 0xF801},   // pure red stored blue first
        {{0x00, 0xFF, 0x00, 0x00}, false, 0x07C0},  // green, transparent
        {{0x07, 0x08, 0xFF, 0x01}, false, 0x007F},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> pixels(c.rgba.begin(), c.rgba.end());
        std::uint16_t word = 0;
        Frelk::ScaleToRgba5551({1, 1, c.bgra, pixels}, 1, 1, &word);
        EXPECT_EQ(word, c.word);
    }
}

}  // namespace
