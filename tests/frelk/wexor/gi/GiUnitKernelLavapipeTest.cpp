// The sector library on lavapipe through the unit kernel: centre-rule masks against the definition
// (sector j is covered when lo <= centre_j < hi) and analytic weights against the float CPU model.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <limits>
#include <random>
#include <vector>

#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"
#include "tests/frelk/wexor/gi/support/GiComputeRunner.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::GiComputeRunner;
using wexor::test::gi::GiDispatch;
using wexor::test::vulkan::CompileGlsl;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

struct UnitCase {
    float value[4];
};

// Runs the unit kernel over `items` in `mode` with S sectors; two uvec4 per item.
std::vector<std::uint32_t> RunUnit(const std::vector<UnitCase>& items, std::uint32_t sectors, std::uint32_t mode) {
    GiComputeRunner runner;
    if (!runner.Valid()) {
        return {};
    }
    const auto spirv =
        CompileGlsl(BuildDiffuseGiUnitShader(), ShaderStage::Compute, "unit", TargetEnvironment::Vulkan1_2);
    EXPECT_TRUE(spirv.ok) << spirv.log;
    const std::uint32_t params = runner.AddBuffer(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 16);
    const std::uint32_t inputs = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, items.size() * 16);
    const std::uint32_t outputs = runner.AddBuffer(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, items.size() * 32);
    const std::uint32_t info[4] = {static_cast<std::uint32_t>(items.size()), sectors, mode, 0};
    runner.Upload(params, info, sizeof(info));
    runner.Upload(inputs, items);
    const std::uint32_t groups = static_cast<std::uint32_t>((items.size() + 63) / 64);
    EXPECT_TRUE(runner.Run({spirv.words}, {GiDispatch{0, groups, 1, {}}}));
    return runner.Read<std::uint32_t>(outputs);
}

// The centre of sector j as the kernel computes it in float, so that interval ends land on it exactly.
float CentreF32(std::uint32_t j, std::uint32_t S) {
    const float pi = std::numbers::pi_v<float>;
    return -pi + (static_cast<float>(j) + 0.5f) * (2.0f * pi / static_cast<float>(S));
}

bool OnCentreF32(std::uint32_t j, std::uint32_t S) {
    const float pi = std::numbers::pi_v<float>;
    const float step = 2.0f * pi / static_cast<float>(S);
    return (CentreF32(j, S) + pi) / step - 0.5f == static_cast<float>(j);
}

TEST(GiLavapipeUnitKernel, CentreRuleMasksCoverLoAndNotHi) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    for (const std::uint32_t S : {7u, 64u, 100u, 256u}) {
        SCOPED_TRACE(S);
        // Interval ends on sector centres: centres whose float value maps back to exactly j in the
        // kernel's arithmetic, (c + pi) / step - 0.5 == j, so lo's sector is in and hi's out.
        std::vector<std::uint32_t> onCentre;
        for (std::uint32_t j = 0; j < S && onCentre.size() < 6; ++j) {
            if (OnCentreF32(j, S)) {
                onCentre.push_back(j);
            }
        }
        ASSERT_GE(onCentre.size(), 3u);
        std::vector<UnitCase> items;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> exact;
        for (std::size_t k = 0; k + 1 < onCentre.size(); ++k) {
            items.push_back({{CentreF32(onCentre[k], S), CentreF32(onCentre[k + 1], S), 0, 0}});
            exact.emplace_back(onCentre[k], onCentre[k + 1]);
        }
        // The whole circle and beyond, empty and inverted intervals, a NaN end, and random intervals.
        items.push_back({{-4.0f, 4.0f, 0, 0}});
        items.push_back({{1.0f, 1.0f, 0, 0}});
        items.push_back({{1.0f, -1.0f, 0, 0}});
        items.push_back({{std::nanf(""), 1.0f, 0, 0}});
        std::mt19937 random(S);
        std::uniform_real_distribution<float> angle(-3.3f, 3.3f);
        for (int i = 0; i < 120; ++i) {
            items.push_back({{angle(random), angle(random), 0, 0}});
        }
        const std::vector<std::uint32_t> out = RunUnit(items, S, 0);
        ASSERT_EQ(out.size(), items.size() * 8);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const double lo = items[i].value[0];
            const double hi = items[i].value[1];
            for (std::uint32_t j = 0; j < 256; ++j) {
                const bool got = ((out[i * 8 + j / 32] >> (j % 32)) & 1u) != 0;
                bool expected = false;
                if (j < S) {
                    const double centre = CentreF32(j, S);
                    expected = lo <= centre && centre < hi;
                    const bool nearEnd = std::fabs(lo - centre) < 1e-5 || std::fabs(hi - centre) < 1e-5;
                    if (nearEnd && i >= exact.size()) {
                        continue;  // a random end within float noise of a centre decides nothing
                    }
                }
                ASSERT_EQ(got, expected) << "item " << i << " [" << lo << ", " << hi << ") sector " << j;
            }
        }
        for (std::size_t k = 0; k < exact.size(); ++k) {
            int covered = 0;
            for (int w = 0; w < 8; ++w) {
                covered += std::popcount(out[k * 8 + w]);
            }
            EXPECT_EQ(covered, static_cast<int>(exact[k].second - exact[k].first)) << "item " << k;
        }
    }
}

TEST(GiLavapipeUnitKernel, AnalyticWeightsMatchTheFloatModel) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_gi_lavapipe");
    const float pi = std::numbers::pi_v<float>;
    std::vector<UnitCase> items = {
        {{1.0f, 0.0f, -pi, pi}},                                   // a normal along v: the whole section weighs 1/pi
        {{0.0f, 0.0f, -pi, pi}},                                   // no lobe
        {{0.6f, 0.8f, 0.5f, 0.5f}},                                // empty
        {{0.6f, 0.8f, 1.0f, 0.2f}},                                // inverted
        {{0.0f, 1.0f, -4.0f, 4.0f}},    {{-0.6f, 0.8f, -pi, pi}},  // the lobe crosses pi
        {{-0.6f, -0.8f, -pi, pi}},                                 // the lobe crosses -pi
        {{0.3f, -0.95f, 0.01f, 0.02f}},
    };
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> angle(-pi, pi);
    for (int i = 0; i < 200; ++i) {
        const float t = angle(random);
        const float lo = angle(random);
        items.push_back({{std::cos(t), std::sin(t), lo, lo + 0.5f * (unit(random) + 1.0f)}});
    }
    const std::vector<std::uint32_t> out = RunUnit(items, 64, 1);
    ASSERT_EQ(out.size(), items.size() * 8);
    EXPECT_NEAR(std::bit_cast<float>(out[0]), 1.0f / pi, 1e-6f);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const float* v = items[i].value;
        const float expected = SectorWeightAnalyticF32(v[0], v[1], v[2], v[3]);
        const float got = std::bit_cast<float>(out[i * 8]);
        // A few float ulps of the section's scale: sin and atan differ slightly between the two libraries.
        EXPECT_NEAR(got, expected, 8.0f * std::numeric_limits<float>::epsilon() * (1.0f / pi) + 1e-7f)
            << "item " << i << " a " << v[0] << " b " << v[1] << " [" << v[2] << ", " << v[3] << "]";
        for (int k = 1; k < 8; ++k) {
            EXPECT_EQ(out[i * 8 + k], 0u) << "item " << i;
        }
    }
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(std::bit_cast<float>(out[i * 8]), 0.0f) << "item " << i;
    }
}

}  // namespace
