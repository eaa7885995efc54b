// The edge-aware filter kernel on lavapipe, its per-level blocks made by MakeFilterShaderParams: flat
// regions through several levels, the variance each level propagates, renormalised borders (checked per
// pixel against the filter's formulas, with a guard band past the image that a stray read would pick up),
// the luminance stop without tolerance, the plane stop at a depth step and unusable centres.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/gi/kernels/DiffuseGiTemporalFilterShaders.h"
#include "frelk/wexor/gi/temporal/FilterParams.h"
#include "frelk/wexor/gi/temporal/FilterSettings.h"
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiComputeRunner;
using wexor::test::gi::GiDispatch;
using wexor::test::vulkan::CompileGlsl;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::uint32_t kW = 64;
constexpr std::uint32_t kH = 36;
constexpr std::uint32_t kGuard = 4 * kW;  // elements past the image in every input buffer
// The sum of the 25 squared B3 weights: (0.375^2 + 2 * 0.25^2 + 2 * 0.0625^2)^2.
constexpr double kSquaredWeightSum = 0.2734375 * 0.2734375;

using Vec4 = std::array<float, 4>;
using Vec2 = std::array<float, 2>;

// Close enough to the images' colours that the luminance stop would let it in.
constexpr Vec4 kGuardColour = {0.0f, 0.0f, 0.0f, 0.0f};

struct Image {
    std::vector<Vec4> geo = std::vector<Vec4>(kW * kH, {0.0f, 0.0f, 1.0f, 4.0f});
    std::vector<Vec4> colour = std::vector<Vec4>(kW * kH);
    std::vector<Vec2> variance = std::vector<Vec2>(kW * kH);
    // Read only when the block switches shading normals on.
    std::vector<Vec4> shading = std::vector<Vec4>(kW * kH, {kNaN, kNaN, kNaN, kNaN});
};

struct Filtered {
    std::vector<Vec4> colour;
    std::vector<Vec2> variance;
};

FilterInput Input() {
    FilterInput input;
    input.width = kW;
    input.height = kH;
    input.viewX = {1.6, 0.0, -0.8};
    input.viewY = {0.0, -0.9, 0.45};
    return input;
}

class FilterKernel {
public:
    explicit FilterKernel(bool shading) {
        const auto compiled = CompileGlsl(BuildDiffuseGiFilterShader(shading), ShaderStage::Compute, "filter",
                                          TargetEnvironment::Vulkan1_2);
        EXPECT_TRUE(compiled.ok) << compiled.log;
        spirv_ = compiled.words;
        align_ = std::max<VkDeviceSize>(runner_.UniformOffsetAlignment(), sizeof(FilterParams));
        const VkDeviceSize n = kW * kH + kGuard;
        const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        runner_.AddBuffer(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, align_ * 8, sizeof(FilterParams));
        for (const VkDeviceSize bytes : {16 * n, 16 * n, 8 * n, 16 * n, 8 * n, 16 * n}) {
            runner_.AddBuffer(storage, bytes);
        }
    }

    bool Valid() const { return runner_.Valid(); }

    // Runs `levels` levels from `first` on, each reading the previous level's output.
    Filtered Run(const FilterSettings& settings, const Image& image, unsigned levels, unsigned first = 0) {
        for (unsigned level = 0; level < 8; ++level) {
            const FilterParams p = MakeFilterShaderParams(Input(), settings, level);
            runner_.Upload(0, &p, sizeof(p), level * align_);
        }
        // The guard band holds a surface of another colour: a tap read past the image would pull towards it.
        std::vector<Vec4> geo = image.geo, colour = image.colour;
        std::vector<Vec2> variance = image.variance;
        geo.resize(kW * kH + kGuard, {0.0f, 0.0f, 1.0f, 4.0f});
        colour.resize(kW * kH + kGuard, kGuardColour);
        variance.resize(kW * kH + kGuard, {1.0f, 1.0f});
        runner_.Upload(1, geo);
        std::vector<Vec4> shading = image.shading;
        shading.resize(kW * kH + kGuard, {0.0f, 0.0f, 1.0f, 1.0f});
        runner_.Upload(6, shading);
        Filtered out{image.colour, image.variance};
        for (unsigned level = first; level < first + levels; ++level) {
            colour.assign(out.colour.begin(), out.colour.end());
            variance.assign(out.variance.begin(), out.variance.end());
            colour.resize(kW * kH + kGuard, kGuardColour);
            variance.resize(kW * kH + kGuard, {1.0f, 1.0f});
            runner_.Upload(2, colour);
            runner_.Upload(3, variance);
            if (!runner_.Run(
                    {spirv_},
                    {GiDispatch{0, (kW + 7) / 8, (kH + 7) / 8, {static_cast<std::uint32_t>(level * align_)}}})) {
                return {};
            }
            out.colour = runner_.Read<Vec4>(4);
            out.variance = runner_.Read<Vec2>(5);
            out.colour.resize(kW * kH);
            out.variance.resize(kW * kH);
        }
        return out;
    }

private:
    GiComputeRunner runner_;
    std::vector<std::uint32_t> spirv_;
    VkDeviceSize align_ = 256;
};

bool Near(const Vec4& got, const Vec4& expected, double tolerance) {
    for (int c = 0; c < 4; ++c) {
        if (!(std::fabs(got[c] - expected[c]) <= tolerance * (1.0 + std::fabs(expected[c])))) {
            return false;
        }
    }
    return true;
}

// Whether every tap of a pixel lies inside the image for all levels first .. first + levels - 1.
bool Interior(std::uint32_t x, std::uint32_t y, unsigned first, unsigned levels) {
    std::uint32_t margin = 0;
    for (unsigned level = first; level < first + levels; ++level) {
        margin += 2u << level;
    }
    return x >= margin && y >= margin && x + margin < kW && y + margin < kH;
}

TEST(GiLavapipeFilterKernel, FlatRegionKeepsItsColourAndShrinksAUniformVariance) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    FilterKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    Image image;
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        image.colour[i] = {0.3f, 0.6f, 0.9f, 0.4f};
        image.variance[i] = {0.5f, 0.25f};
    }
    const FilterSettings settings;
    // Chains of 1 to 4 levels: the colour stays everywhere, and where every tap of every level was inside the
    // image the variance shrank by the squared-weight sum per level.
    for (unsigned levels = 1; levels <= 4; ++levels) {
        SCOPED_TRACE(testing::Message() << levels << " levels");
        const Filtered out = kernel.Run(settings, image, levels);
        ASSERT_EQ(out.colour.size(), kW * kH);
        const double shrink = std::pow(kSquaredWeightSum, levels);
        int interior = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const std::uint32_t i = y * kW + x;
                ASSERT_TRUE(Near(out.colour[i], image.colour[i], 1e-6)) << x << ", " << y;
                if (Interior(x, y, 0, levels)) {
                    ++interior;
                    ASSERT_NEAR(out.variance[i][0], 0.5 * shrink, 1e-6 * 0.5 * shrink) << x << ", " << y;
                    ASSERT_NEAR(out.variance[i][1], 0.25 * shrink, 1e-6 * 0.25 * shrink) << x << ", " << y;
                }
            }
        }
        if (levels < 4) {  // four levels reach 30 pixels out: no pixel of this image has all its taps
            EXPECT_GT(interior, 0);
        }
    }
    // Each level alone, with its own step, on the uniform input.
    for (unsigned level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const Filtered out = kernel.Run(settings, image, 1, level);
        ASSERT_EQ(out.variance.size(), kW * kH);
        int interior = 0;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                if (Interior(x, y, level, 1)) {
                    ++interior;
                    ASSERT_NEAR(out.variance[y * kW + x][0], 0.5 * kSquaredWeightSum, 1e-7) << x << ", " << y;
                }
            }
        }
        EXPECT_GT(interior, 0);
    }
}

// One level of the filter in double precision over the taps inside the image.
struct Expected {
    Vec4 colour;
    Vec2 variance;
};

Expected FilterPixel(const Image& image, const FilterSettings& s, unsigned level, int x, int y) {
    const auto k = [](int d) { return d == 0 ? 0.375 : (std::abs(d) == 1 ? 0.25 : 0.0625); };
    const auto luma = [](const Vec4& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
    const auto edge = [](double distance, double tolerance) {
        return !(distance > 0) ? 1.0 : (tolerance > 0 ? std::exp(-distance / tolerance) : 0.0);
    };
    const int step = 1 << level;
    const Vec4& c = image.colour[y * kW + x];
    const Vec2& v = image.variance[y * kW + x];
    double swj = 0, swa = 0, sr = 0, sg = 0, sb = 0, sa = 0, svj = 0, sva = 0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int tx = x + dx * step, ty = y + dy * step;
            if (tx < 0 || ty < 0 || tx >= int(kW) || ty >= int(kH)) {
                continue;
            }
            const Vec4& t = image.colour[ty * kW + tx];
            const Vec2& tv = image.variance[ty * kW + tx];
            const double hk = k(dx) * k(dy);
            const double dj =
                0.2126 * std::fabs(t[0] - c[0]) + 0.7152 * std::fabs(t[1] - c[1]) + 0.0722 * std::fabs(t[2] - c[2]);
            const double tolJ = s.luminanceSigma * std::sqrt(std::max(double(v[0]) + tv[0], 0.0)) +
                                s.relativeEpsilon * 0.5 * (luma(c) + luma(t));
            const double tolA = s.luminanceSigma * std::sqrt(std::max(double(v[1]) + tv[1], 0.0)) +
                                s.relativeEpsilon * 0.5 * (double(c[3]) + t[3]);
            const double wj = hk * edge(dj, tolJ), wa = hk * edge(std::fabs(t[3] - c[3]), tolA);
            swj += wj, sr += wj * t[0], sg += wj * t[1], sb += wj * t[2], svj += wj * wj * tv[0];
            swa += wa, sa += wa * t[3], sva += wa * wa * tv[1];
        }
    }
    return {{float(sr / swj), float(sg / swj), float(sb / swj), float(sa / swa)},
            {float(svj / (swj * swj)), float(sva / (swa * swa))}};
}

TEST(GiLavapipeFilterKernel, BordersRenormaliseOverTheTapsInsideTheImage) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    FilterKernel kernel(false);
    ASSERT_TRUE(kernel.Valid());
    // A smooth colour field with noise-sized variances: every tap gets an edge weight strictly between 0 and 1,
    // so a tap taken from the wrong place (a wrapped row, the guard band) shows in the result.
    Image image;
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const float fx = float(x), fy = float(y);
            image.colour[y * kW + x] = {0.5f + 0.02f * fx, 0.25f + 0.015f * fy, 0.8f - 0.01f * fx + 0.005f * fy,
                                        0.1f + 0.01f * (fx + fy)};
            image.variance[y * kW + x] = {0.01f + 0.001f * float((x * 7 + y * 3) % 5), 0.002f};
        }
    }
    FilterSettings settings;
    for (const unsigned level : {0u, 1u, 3u}) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const Filtered out = kernel.Run(settings, image, 1, level);
        ASSERT_EQ(out.colour.size(), kW * kH);
        int mismatches = 0;
        for (std::uint32_t y = 0; y < kH && mismatches < 8; ++y) {
            for (std::uint32_t x = 0; x < kW && mismatches < 8; ++x) {
                const Expected e = FilterPixel(image, settings, level, int(x), int(y));
                const std::uint32_t i = y * kW + x;
                const bool ok = Near(out.colour[i], e.colour, 2e-5) &&
                                std::fabs(out.variance[i][0] - e.variance[0]) <= 2e-5 * e.variance[0] &&
                                std::fabs(out.variance[i][1] - e.variance[1]) <= 2e-5 * e.variance[1];
                if (!ok) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": gpu (" << out.colour[i][0] << ", "
                                  << out.colour[i][1] << ", " << out.colour[i][2] << ", " << out.colour[i][3]
                                  << ") var " << out.variance[i][0] << ", expected (" << e.colour[0] << ", "
                                  << e.colour[1] << ", " << e.colour[2] << ", " << e.colour[3] << ") var "
                                  << e.variance[0];
                }
            }
        }
    }
}

TEST(GiLavapipeFilterKernel, LuminanceStepWithoutToleranceDoesNotMix) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    FilterKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    // Two halves whose luminances differ by exactly 1 (grey 1 and grey 2), and the same for A.
    const auto make = [](float varianceJ) {
        Image image;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const float g = x < 20 ? 1.0f : 2.0f;
                image.colour[y * kW + x] = {g, g, g, g - 0.5f};
                image.variance[y * kW + x] = {varianceJ, 0.0f};
            }
        }
        return image;
    };
    FilterSettings settings;
    settings.relativeEpsilon = 0.0;
    const Image still = make(0.0f);
    const Filtered out = kernel.Run(settings, still, 3);
    ASSERT_EQ(out.colour.size(), kW * kH);
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        // Identical colours mix with weight 1 and leave the value; across the step the weight is 0.
        ASSERT_EQ(out.colour[i], still.colour[i]) << i % kW << ", " << i / kW;
        ASSERT_EQ(out.variance[i], (Vec2{0.0f, 0.0f})) << i % kW << ", " << i / kW;
    }
    // With a variance on J the tolerance opens and the columns next to the step blend; A still does not.
    const Image noisy = make(1.0f);
    const Filtered blended = kernel.Run(settings, noisy, 1);
    ASSERT_EQ(blended.colour.size(), kW * kH);
    const std::uint32_t i = 10 * kW + 19;
    EXPECT_GT(blended.colour[i][0], 1.05f);
    EXPECT_EQ(blended.colour[i][3], 0.5f);
}

TEST(GiLavapipeFilterKernel, DepthStepStopsTheFilterInBothVariants) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const auto make = [](float farDepth) {
        Image image;
        for (std::uint32_t y = 0; y < kH; ++y) {
            for (std::uint32_t x = 0; x < kW; ++x) {
                const bool left = x < 30;
                image.geo[y * kW + x] = {0.0f, 0.0f, 1.0f, left ? 4.0f : farDepth};
                image.colour[y * kW + x] = left ? Vec4{1.0f, 0.0f, 0.0f, 0.2f} : Vec4{0.0f, 0.0f, 1.0f, 0.8f};
                image.variance[y * kW + x] = {100.0f, 100.0f};  // the colour stop alone would let them mix
            }
        }
        return image;
    };
    FilterSettings settings;
    settings.hardEdgeRatio = 1.0;  // ignored: shading normals are off, so the NaN shading buffer is never read
    for (const bool shading : {false, true}) {
        SCOPED_TRACE(shading ? "shading variant" : "plain variant");
        FilterKernel kernel(shading);
        ASSERT_TRUE(kernel.Valid());
        const Image step = make(8.0f);
        const Filtered out = kernel.Run(settings, step, 2);
        ASSERT_EQ(out.colour.size(), kW * kH);
        for (std::uint32_t i = 0; i < kW * kH; ++i) {
            ASSERT_TRUE(Near(out.colour[i], step.colour[i], 1e-6)) << i % kW << ", " << i / kW;
        }
        // The same colours on one plane do mix at the seam.
        const Filtered flat = kernel.Run(settings, make(4.0f), 1);
        ASSERT_EQ(flat.colour.size(), kW * kH);
        EXPECT_LT(flat.colour[10 * kW + 29][0], 0.95f);
        EXPECT_GT(flat.colour[10 * kW + 30][0], 0.05f);
    }
}

TEST(GiLavapipeFilterKernel, UnusableCentresWriteTheNeutralValueAndDropOutAsTaps) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    FilterKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    Image image;
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        image.colour[i] = {0.25f, 0.5f, 0.75f, 0.5f};
        image.variance[i] = {0.125f, 0.0625f};
    }
    const struct {
        std::uint32_t x, y;
        void (*spoil)(Image&, std::uint32_t);
    } cases[] = {
        {10, 10,
         [](Image& m, std::uint32_t i) {
             m.geo[i] = {0.0f, 0.0f, 0.0f, 4.0f};
         }},
        {20, 10, [](Image& m, std::uint32_t i) { m.geo[i][3] = 0.0f; }},
        {30, 10, [](Image& m, std::uint32_t i) { m.geo[i][3] = kNaN; }},
        {40, 10, [](Image& m, std::uint32_t i) { m.colour[i][1] = kNaN; }},
        {50, 10, [](Image& m, std::uint32_t i) { m.colour[i][3] = kInf; }},
        {10, 25, [](Image& m, std::uint32_t i) { m.variance[i][0] = kNaN; }},
        {20, 25, [](Image& m, std::uint32_t i) { m.variance[i][1] = -kInf; }},
        {30, 25, [](Image& m, std::uint32_t i) { m.geo[i][0] = kInf; }},
    };
    std::vector<bool> spoilt(kW * kH, false);
    for (const auto& c : cases) {
        c.spoil(image, c.y * kW + c.x);
        spoilt[c.y * kW + c.x] = true;
    }
    const Filtered out = kernel.Run(FilterSettings{}, image, 1);
    ASSERT_EQ(out.colour.size(), kW * kH);
    for (std::uint32_t i = 0; i < kW * kH; ++i) {
        if (spoilt[i]) {
            EXPECT_EQ(out.colour[i], (Vec4{0.0f, 0.0f, 0.0f, 1.0f})) << i % kW << ", " << i / kW;
            EXPECT_EQ(out.variance[i], (Vec2{0.0f, 0.0f})) << i % kW << ", " << i / kW;
        } else {
            // Neighbours of a spoilt pixel leave it out and keep the flat colour, finite.
            ASSERT_TRUE(Near(out.colour[i], image.colour[i], 1e-6)) << i % kW << ", " << i / kW;
            ASSERT_TRUE(std::isfinite(out.variance[i][0]) && std::isfinite(out.variance[i][1]));
        }
    }
}

TEST(GiLavapipeFilterKernel, ShadingNormalsLetTapsAcrossASmoothCrease) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    FilterKernel kernel(true);
    ASSERT_TRUE(kernel.Valid());
    // Columns from 30 on are faceted by 30 degrees (cosine 0.866, below normalCos 0.9) while all shading
    // normals face the camera; the two sides differ in colour, and large variances keep the colour stop open.
    const float c30 = std::sqrt(3.0f) / 2.0f;
    Image image;
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            const bool left = x < 30;
            image.geo[y * kW + x] = left ? Vec4{0.0f, 0.0f, 1.0f, 4.0f} : Vec4{0.5f, 0.0f, c30, 4.0f};
            image.colour[y * kW + x] = left ? Vec4{1.0f, 0.0f, 0.0f, 0.2f} : Vec4{0.0f, 0.0f, 1.0f, 0.8f};
            image.variance[y * kW + x] = {100.0f, 100.0f};
            image.shading[y * kW + x] = {0.0f, 0.0f, 1.0f, 1.0f};
        }
    }
    const struct {
        bool shadingNormals;
        double hardEdgeRatio;
        bool crosses;
    } cases[] = {{false, 0.5, false}, {true, 0.5, true}, {true, 0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "shading normals " << c.shadingNormals << " ratio " << c.hardEdgeRatio);
        FilterSettings settings;
        settings.shadingNormals = c.shadingNormals;
        settings.hardEdgeRatio = c.hardEdgeRatio;
        const Filtered out = kernel.Run(settings, image, 1);
        ASSERT_EQ(out.colour.size(), kW * kH);
        const std::uint32_t seam = 10 * kW + 29;
        if (c.crosses) {
            EXPECT_LT(out.colour[seam][0], 0.95f);
            EXPECT_GT(out.colour[seam + 1][2], 0.0f);
            EXPECT_LT(out.colour[seam + 1][2], 0.95f);
        } else {
            EXPECT_TRUE(Near(out.colour[seam], image.colour[seam], 1e-6));
            EXPECT_TRUE(Near(out.colour[seam + 1], image.colour[seam + 1], 1e-6));
        }
    }
}

}  // namespace
