// The output kernels' float CPU texels on hand-built fixtures: storing rules, the viewport, bilinear
// weights at factor 1 and 2, a footprint on another surface falling back to the nearest compatible sample,
// and skipped non-finite taps.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "frelk/wexor/gi/kernels/DiffuseGiOutputShader.h"
#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"
#include "frelk/wexor/passes/DiffuseGiAdapter.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(OutputTexel, StoresReceiversClampedAndLeavesTheRestNeutral) {
    const OutputShaderParams params{{4, 3, 1, 1}, {2, 2, 0, 1}, {10.0f, 0, 0, 0}};
    // Viewport pixels: a receiver beyond the limit, one with NaN and infinite colour, a zero-normal record,
    // and a receiver with a negative depth.
    const std::vector<float> colour = {20.0f, -30.0f, 1.0f, 1.5f, kNaN, kInf, 2.0f, kNaN,
                                       1.0f,  1.0f,   1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 0.5f};
    const std::vector<float> geometry = {0, 0, 1, 4, 0, 1, 0, 4, 0, 0, 0, 4, 0, 0, 1, -4};
    const struct {
        std::uint32_t x, y;
        std::array<float, 4> j;
        float a;
    } cases[] = {
        {1, 1, {10.0f, -10.0f, 1.0f, 1.0f}, 1.0f},  // clamped to the limit, A to 1
        {2, 1, {0.0f, 0.0f, 2.0f, 1.0f}, 1.0f},     // non-finite components stored as 0, A as 1
        {1, 2, {0, 0, 0, 0}, 1.0f},                 // no normal: not a receiver
        {2, 2, {0, 0, 0, 0}, 1.0f},                 // no positive depth
        {0, 0, {0, 0, 0, 0}, 1.0f},                 // outside the viewport
        {3, 2, {0, 0, 0, 0}, 1.0f},
    };
    for (const auto& c : cases) {
        const TexelOutput out = OutputTexelF32(params, c.x, c.y, colour.data(), geometry.data());
        EXPECT_EQ(out.j, c.j) << c.x << ", " << c.y;
        EXPECT_EQ(out.a, c.a) << c.x << ", " << c.y;
    }
    OutputShaderParams neutral = params;
    neutral.viewport[2] = 1;
    EXPECT_EQ(OutputTexelF32(neutral, 1, 1, colour.data(), geometry.data()).j, (std::array<float, 4>{0, 0, 0, 0}));
}

// A work grid of 4 x 2 fronto-parallel receivers looking down -z with an orthographic-like narrow camera:
// columns 0 and 1 at depth 4, columns 2 and 3 at depth 6.
struct Fixture {
    UpsampleShaderParams params;
    std::vector<float> colour, geometry;
    std::vector<std::uint32_t> guide;

    Fixture(std::uint32_t factor, std::uint32_t outputWidth, std::uint32_t outputHeight) {
        params.output_extent[0] = outputWidth;
        params.output_extent[1] = outputHeight;
        params.output_extent[2] = 1;
        params.work[0] = 4;
        params.work[1] = 2;
        params.work[2] = factor;
        const float ox[4] = {0.02f, 0, -0.01f, 0.5f}, oy[4] = {0, -0.02f, 0.01f, 0};
        std::copy(ox, ox + 4, params.output_x);
        std::copy(oy, oy + 4, params.output_y);
        const float wx[4] = {0.02f, 0, -0.01f, 0}, wy[4] = {0, -0.02f, 0.01f, 0};
        std::copy(wx, wx + 4, params.work_x);
        std::copy(wy, wy + 4, params.work_y);
        params.surface[0] = 0.05f;
        params.surface[1] = 0.01f;
        params.surface[2] = 0.9f;
        params.surface[3] = 100.0f;
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                geometry.insert(geometry.end(), {0, 0, 1, x < 2 ? 4.0f : 6.0f});
                const float id = static_cast<float>(y * 4 + x);
                colour.insert(colour.end(), {id, 10.0f + id, 20.0f + id, 0.1f * id});
            }
        }
        guide.assign(std::size_t{outputWidth} * outputHeight * 2, 0);
    }

    void Guide(std::uint32_t x, std::uint32_t y, float depth) {
        const std::size_t i = (std::size_t{y} * params.output_extent[0] + x) * 2;
        guide[i] = std::bit_cast<std::uint32_t>(depth);
        guide[i + 1] = Frelk::Wexor::DiffuseGiEncodeNormal({0, 0, 1});
    }

    TexelOutput At(std::uint32_t x, std::uint32_t y) const {
        return UpsampleTexelF32(params, x, y, colour.data(), geometry.data(), guide.data(), nullptr, nullptr);
    }
};

TEST(UpsampleTexel, FactorOneTakesTheCoincidingWorkPixel) {
    Fixture f(1, 4, 2);
    f.Guide(1, 1, 4.0f);
    f.Guide(3, 0, 6.0f);
    const TexelOutput a = f.At(1, 1);
    EXPECT_EQ(a.j, (std::array<float, 4>{5, 15, 25, 1}));
    EXPECT_FLOAT_EQ(a.a, 0.5f);
    EXPECT_EQ(f.At(3, 0).j, (std::array<float, 4>{3, 13, 23, 1}));
    EXPECT_EQ(f.At(0, 0).j, (std::array<float, 4>{0, 0, 0, 0}));  // no guide: not a receiver
    EXPECT_EQ(f.At(0, 0).a, 1.0f);
}

// At factor 2 and phase 0, output x maps to work x / 2 + 0.5: an odd x sits between two work columns.
TEST(UpsampleTexel, FactorTwoBlendsItsOwnSurfaceAndFallsBackAcrossAnEdge) {
    Fixture f(2, 8, 4);
    // Output (1, 1): taps (0, 0), (1, 0), (0, 1), (1, 1) at 1/4 each, all on the depth-4 surface.
    f.Guide(1, 1, 4.0f);
    const TexelOutput blended = f.At(1, 1);
    EXPECT_FLOAT_EQ(blended.j[0], (0 + 1 + 4 + 5) / 4.0f);
    EXPECT_FLOAT_EQ(blended.a, 0.1f * (0 + 1 + 4 + 5) / 4.0f);
    // Output (2, 1): x lands on work column 1 (fx = 0), so only that column has weight.
    f.Guide(2, 1, 4.0f);
    EXPECT_FLOAT_EQ(f.At(2, 1).j[0], (1 + 5) / 2.0f);
    // Output (3, 1) on the depth-4 surface: its taps are columns 1 and 2; column 2 lies on the other
    // surface and is left out.
    f.Guide(3, 1, 4.0f);
    EXPECT_FLOAT_EQ(f.At(3, 1).j[0], (1 + 5) / 2.0f);
    // Output (5, 1) claims depth 4 while all its taps (columns 2 and 3) lie at depth 6: the nearest
    // compatible sample of the 4 x 4 around it is work pixel (1, 0).
    f.Guide(5, 1, 4.0f);
    const TexelOutput fallback = f.At(5, 1);
    EXPECT_EQ(fallback.j, (std::array<float, 4>{1, 11, 21, 1}));
    EXPECT_FLOAT_EQ(fallback.a, 0.1f);
    // A depth no sample shares: nothing accepted, the defaults stay.
    f.Guide(5, 2, 9.0f);
    EXPECT_EQ(f.At(5, 2).j, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(f.At(5, 2).a, 1.0f);
}

TEST(UpsampleTexel, NonFiniteTapsAreSkippedNotClamped) {
    Fixture f(2, 8, 4);
    f.Guide(1, 1, 4.0f);
    f.colour[(1 * 4 + 1) * 4 + 0] = kInf;  // work pixel (1, 1)
    f.colour[(0 * 4 + 0) * 4 + 3] = kNaN;  // work pixel (0, 0)
    const TexelOutput out = f.At(1, 1);
    EXPECT_FLOAT_EQ(out.j[0], (1 + 4) / 2.0f);
    EXPECT_FLOAT_EQ(out.a, 0.1f * (1 + 4) / 2.0f);
}

}  // namespace
