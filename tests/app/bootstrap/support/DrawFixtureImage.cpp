/*
 * Draws the fixture scene on the CPU to give the image a renderer should produce, and compares
 * real images with it. The fixture's vertices go through the viewport mapping, its texture is
 * sampled at the nearest texel, and its combiner registers are decoded once and evaluated for each
 * covered pixel. Beside the colours runs a mask, `compared`, that drops pixels where rounding
 * could rightly pick another triangle or texel. The result can be turned into the window's
 * orientation, mask included, before the comparison, which skips the masked pixels.
 */
#include "tests/app/bootstrap/support/DrawFixtureImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/pica/shaders/PicaTevProgram.h"
#include "tests/fixtures/draw/DrawFixtureScene.h"

namespace bootstrap_test {

namespace {

using namespace wexor::fixture;

// Pixels whose centre lies this close to a triangle edge are masked; texels are masked within this
// fraction of a texel from their boundary.
constexpr float kEdgeReach = 1.5f;
constexpr float kTexelReach = 0.08f;

// A position in framebuffer pixels with y running down; pixel centres lie at half units, such as
// (0.5, 0.5).
struct Point {
    float x;
    float y;
};

// The colour buffer's first line is clip y = +1, as the console rasterises.
Point FramebufferPoint(const DrawFixtureVertex& v) {
    return {(v.position[0] / v.position[3] + 1.0f) * (kTopWidth / 2.0f),
            (1.0f - v.position[1] / v.position[3]) * (kTopHeight / 2.0f)};
}

// Twice the signed area of the triangle a, b, p: its sign tells on which side of the line a-b the
// point lies, and 0 means on it.
float Cross(Point a, Point b, Point p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Clamping t keeps the nearest point on the segment instead of the endless line. From (0,0) to
// (4,0) with p = (7,4), t = 28/16 is cut to 1 and the distance is 5. A segment of zero length
// gives the distance to a.
float SegmentDistance(Point a, Point b, Point p) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 > 0.0f ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Copies the fixture's register values into a flat file indexed by register id, the form the
// decoder reads. Without a decoded program there is no expected image at all, hence the abort.
Frelk::RendererDuomar::PicaTevProgram FixtureTevProgram() {
    const wexor::test::PicaRegisterStateBuilder registers = DrawFixtureRegisters(BuildDrawFixtureData());
    std::vector<std::uint32_t> file(0x300);
    for (std::uint16_t id = 0; id < file.size(); ++id) {
        file[id] = registers.Value(id);
    }
    Frelk::RendererDuomar::PicaTevProgram program;
    if (Frelk::RendererDuomar::DecodePicaTevProgram(file, program) != Frelk::RendererDuomar::kPicaTevDecodeOk) {
        std::fprintf(stderr, "the drawing fixture's combiners do not decode\n");
        std::abort();
    }
    return program;
}

std::uint8_t ToByte(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Whether `coordinate` × size lies near a texel boundary inside the texture.
bool NearTexelBoundary(float scaled) {
    // Well inside the texture, 3.05 and 3.95 count as near a boundary and 3.5 does not. The outer
    // borders are exempt because clamped coordinates have no other texel to fall into there.
    const float fraction = scaled - std::floor(scaled);
    return scaled > kTexelReach && scaled < kTextureSize - kTexelReach &&
           (fraction < kTexelReach || fraction > 1.0f - kTexelReach);
}

// One triangle into the image, over what was drawn before it.
void DrawTriangle(const std::array<DrawFixtureVertex, 3>& v, const Frelk::RendererDuomar::PicaTevProgram& program,
                  const std::vector<std::uint8_t>& texture, ExpectedImage& out) {
    const Point a = FramebufferPoint(v[0]);
    const Point b = FramebufferPoint(v[1]);
    const Point c = FramebufferPoint(v[2]);
    const float area = Cross(a, b, c);
    for (std::uint32_t y = 0; y < kTopHeight; ++y) {
        for (std::uint32_t x = 0; x < kTopWidth; ++x) {
            const Point p{x + 0.5f, y + 0.5f};
            // Dividing by the whole area cancels the winding's sign, so inside points have three
            // non-negative weights that sum to 1. For (0,0), (4,0), (0,4) and p = (1,1) the area
            // term is 16 and the weights are 0.5, 0.25 and 0.25.
            const float w0 = Cross(b, c, p) / area;
            const float w1 = Cross(c, a, p) / area;
            const float w2 = Cross(a, b, p) / area;
            const float edge = std::min({SegmentDistance(a, b, p), SegmentDistance(b, c, p), SegmentDistance(c, a, p)});
            const bool inside = w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f;
            // This precedes the inside test so that pixels just outside an edge are masked too.
            // Masking is never undone, even if a later triangle covers the pixel.
            if (edge < kEdgeReach) {
                out.compared[y * kTopWidth + x] = 0;
            }
            if (!inside) {
                continue;
            }
            // Interpolates linearly in screen space without perspective correction, which is exact
            // when a triangle's vertices share one w.
            const auto mix = [&](auto member, std::size_t i) {
                return w0 * (v[0].*member)[i] + w1 * (v[1].*member)[i] + w2 * (v[2].*member)[i];
            };
            const float s = mix(&DrawFixtureVertex::texcoord, 0);
            const float t = mix(&DrawFixtureVertex::texcoord, 1);
            const float column = std::clamp(s, 0.0f, 1.0f) * kTextureSize;
            // The texture's first row belongs to t = 1, so t is flipped.
            const float row = (1.0f - std::clamp(t, 0.0f, 1.0f)) * kTextureSize;
            if (NearTexelBoundary(column) || NearTexelBoundary(row)) {
                out.compared[y * kTopWidth + x] = 0;
            }
            // A coordinate at the far end scales to kTextureSize, one past the last texel, and is
            // held to the last one.
            const auto texel_x = std::min<std::uint32_t>(static_cast<std::uint32_t>(column), kTextureSize - 1);
            const auto texel_y = std::min<std::uint32_t>(static_cast<std::uint32_t>(row), kTextureSize - 1);
            const std::uint8_t* texel = &texture[(texel_y * kTextureSize + texel_x) * 4];
            Frelk::RendererDuomar::PicaTevInputs inputs;
            for (std::size_t i = 0; i < 4; ++i) {
                inputs.primary[i] = mix(&DrawFixtureVertex::color, i);
                inputs.primary_fragment[i] = inputs.primary[i];
                inputs.textures[0][i] = texel[i] / 255.0f;
            }
            const Frelk::RendererDuomar::PicaTevColor color =
                Frelk::RendererDuomar::EvaluatePicaTevProgram(program, inputs);
            // All four channels are overwritten with no blending or depth test, so draw order
            // alone decides what stays on top.
            std::uint8_t* pixel = out.image.At(x, y);
            for (std::size_t i = 0; i < 4; ++i) {
                pixel[i] = ToByte(color[i]);
            }
        }
    }
}

}  // namespace

ExpectedImage DrawFixtureFramebufferImage() {
    ExpectedImage out;
    out.image.width = kTopWidth;
    out.image.height = kTopHeight;
    out.image.rgba.resize(std::size_t{kTopWidth} * kTopHeight * 4);
    out.compared.assign(std::size_t{kTopWidth} * kTopHeight, 1);
    for (std::size_t i = 0; i < out.image.rgba.size(); i += 4) {
        std::copy(kClearColor.begin(), kClearColor.end(), out.image.rgba.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const Frelk::RendererDuomar::PicaTevProgram program = FixtureTevProgram();
    const std::vector<std::uint8_t> texture = DrawFixtureTexture();
    const std::vector<DrawFixtureVertex> vertices = DrawFixtureVertices();
    // Each three vertices form a separate triangle; one or two left over at the end are not drawn.
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        DrawTriangle({vertices[i], vertices[i + 1], vertices[i + 2]}, program, texture, out);
    }
    return out;
}

ExpectedImage TurnTopScreenIntoWindow(const ExpectedImage& framebuffer) {
    const std::uint32_t width = framebuffer.image.height;
    const std::uint32_t height = framebuffer.image.width;
    ExpectedImage out;
    out.image.width = width;
    out.image.height = height;
    out.image.rgba.resize(std::size_t{width} * height * 4);
    out.compared.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t source_x = height - 1 - y;
            const std::uint32_t source_line = width - 1 - x;
            const std::uint8_t* from = framebuffer.image.At(source_x, source_line);
            std::copy(from, from + 4, out.image.At(x, y));
            out.compared[y * width + x] = framebuffer.compared[source_line * framebuffer.image.width + source_x];
        }
    }
    return out;
}

ExpectedImage DrawFixtureWindowImage() {
    return TurnTopScreenIntoWindow(DrawFixtureFramebufferImage());
}

ImageComparison CompareWithExpectedImage(const ExpectedImage& expected, const RgbaImage& actual, unsigned tolerance) {
    ImageComparison result;
    const RgbaImage& want = expected.image;
    // Sizes are settled first because the loop below indexes both images with the same
    // coordinates.
    if (actual.width != want.width || actual.height != want.height ||
        actual.rgba.size() != std::size_t{actual.width} * actual.height * 4) {
        result.description = "the image is " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                             ", expected " + std::to_string(want.width) + "x" + std::to_string(want.height);
        return result;
    }
    for (std::uint32_t y = 0; y < want.height; ++y) {
        for (std::uint32_t x = 0; x < want.width; ++x) {
            if (expected.compared[y * want.width + x] == 0) {
                continue;
            }
            ++result.compared;
            const std::uint8_t* e = want.At(x, y);
            const std::uint8_t* a = actual.At(x, y);
            bool same = true;
            // Red, green and blue must each be within the tolerance; alpha is not compared.
            for (int i = 0; i < 3; ++i) {
                same = same && static_cast<unsigned>(std::abs(int{e[i]} - int{a[i]})) <= tolerance;
            }
            if (same) {
                continue;
            }
            // All mismatches are counted, but just the first five are spelled out, to keep the
            // message short.
            if (++result.mismatched <= 5) {
                char line[128];
                std::snprintf(line, sizeof(line), "(%u, %u): expected %u %u %u, got %u %u %u; ", x, y, e[0], e[1], e[2],
                              a[0], a[1], a[2]);
                result.description += line;
            }
        }
    }
    // If the mask excludes every pixel this is also a match, with `compared` at 0.
    result.matches = result.mismatched == 0;
    if (!result.matches) {
        result.description = std::to_string(result.mismatched) + " of " + std::to_string(result.compared) +
                             " compared pixels differ: " + result.description;
    }
    return result;
}

}  // namespace bootstrap_test
