#pragma once
// The image the drawing fixture title must show, computed on the CPU from the same build-time data the
// title draws (tests/fixtures/draw/DrawFixtureScene.h): its triangles rasterised in framebuffer pixels,
// texels from its untiled texture, the combiners evaluated per pixel with EvaluatePicaTevProgram, and the
// result turned into the window by the top screen's quarter turn; and the comparer of a captured window
// with it, which checks interior pixels within a tolerance and masks edges.
//
// Conventions (those of the renderer's shaders and of the scanout): a framebuffer line is the colour
// buffer's row, the first stored row first; clip y -1 is the first row, clip x -1 the first pixel of a line;
// texture t = 1 is the texture's first stored row. The scanout reads the framebuffer rotated, at
// (1 - v, u) of the window's (u, v), flipped vertically for a transfer without its flip flags, so window
// pixel (x, y) shows framebuffer pixel 239 - y of line 399 - x.

#include <cstdint>
#include <string>
#include <vector>

namespace bootstrap_test {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top (the first line), four bytes a pixel

    const std::uint8_t* At(std::uint32_t x, std::uint32_t y) const { return &rgba[(y * width + x) * 4]; }
    std::uint8_t* At(std::uint32_t x, std::uint32_t y) { return &rgba[(y * width + x) * 4]; }
};

// An image and which of its pixels a comparison checks (1) or masks (0): those within reach of a triangle
// edge or of a texel boundary, where rounding may pick either side.
struct ExpectedImage {
    RgbaImage image;
    std::vector<std::uint8_t> compared;
};

// The fixture's frame in framebuffer pixels: 240 wide, 400 lines.
ExpectedImage DrawFixtureFramebufferImage();

// The top screen's quarter turn from framebuffer pixels (240 × 400) into the window (400 × 240).
ExpectedImage TurnTopScreenIntoWindow(const ExpectedImage& framebuffer);

// Both together: what a 400 × 240 window shows.
ExpectedImage DrawFixtureWindowImage();

struct ImageComparison {
    bool matches = false;
    std::uint64_t compared = 0;
    std::uint64_t mismatched = 0;
    std::string description;  // the size mismatch, or the first mismatched pixels with both colours
};

// Red, green and blue of every compared pixel within `tolerance` (in 1/255); alpha is not compared (a
// window capture has none). Images of different sizes do not match.
ImageComparison CompareWithExpectedImage(const ExpectedImage& expected, const RgbaImage& actual,
                                         unsigned tolerance = 2);

}  // namespace bootstrap_test
