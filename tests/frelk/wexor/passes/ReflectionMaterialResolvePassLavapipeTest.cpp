// The reflection material resolve on lavapipe (synchronisation validation on, every message fails): its
// refusals, the material weighting against the CPU (reflection weight decoding, reflectivity, the BRDF
// table's terms), the fill of screen-space misses, a singular projection that leaves the output as it was,
// ClearOutput reading back zero in the plan's final access, and the push block's packed arguments.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/ReflectionMaterialResolvePass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::PicaPerspectiveCameraState;
using Frelk::Wexor::ReflectionMaterialResolvePass;
using Frelk::Wexor::ResourceStateTracker;
using Texel = std::array<float, 4>;

constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kFloat4 = VK_FORMAT_R32G32B32A32_SFLOAT;
constexpr VkFormat kFloat2 = VK_FORMAT_R32G32_SFLOAT;
constexpr std::uint32_t kWidth = 8;
constexpr std::uint32_t kHeight = 4;
constexpr std::uint32_t kTable = 64;
// The table's constant terms: their sum, 0.5, is the BRDF factor of every pixel.
constexpr float kScale = 0.375f;
constexpr float kBias = 0.125f;
constexpr std::uint64_t kScaleOne = std::uint64_t{0x3F800000u} << 32;

// Half-precision bits of a value that half precision holds exactly (normal range or zero).
std::uint16_t HalfBits(float value) {
    if (value == 0.0f) {
        return 0;
    }
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::int32_t exponent = static_cast<std::int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3FF));
}

PicaPerspectiveCameraState Camera(bool singular = false) {
    PicaPerspectiveCameraState camera;
    if (!singular) {
        camera.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
    return camera;
}

// Material of column x: reflectivity, roughness, encoded weight.
Texel MaterialOf(std::uint32_t x) {
    constexpr std::array<Texel, 4> kMaterials = {{{1.0f, 0.0f, 127.0f / 255.0f, 0.0f},
                                                  {0.5f, 0.25f, 1.0f, 0.0f},
                                                  {0.0f, 0.5f, 1.0f, 0.0f},
                                                  {2.0f, 1.0f, 63.5f / 255.0f, 0.0f}}};
    return kMaterials[x % 4];
}
Texel RadianceOf(std::uint32_t x, std::uint32_t y) {
    return {x / 8.0f, -1.0f, 0.25f * y, 1.0f};
}
// The resolved alpha on the CPU: weight x clamped reflectivity x clamped BRDF sum.
float WeightOf(std::uint32_t x) {
    const Texel m = MaterialOf(x);
    return m[2] * 255.0f / 127.0f * std::clamp(m[0], 0.0f, 1.0f) * std::clamp(kScale + kBias, 0.0f, 1.0f);
}

class PassLavapipeReflectionMaterialResolve : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.Available());
        EXPECT_TRUE(pass.ComputeOwnedByNri());
        output = OutputBinding(EffectResource::Reflections, kHalf4, 8, kWidth, kHeight, tracker);
        radiance = Keep(Image(kWidth, kHeight, kFloat4));
        normal = Keep(Image(kWidth, kHeight, kFloat4));
        material = Keep(Image(kWidth, kHeight, kFloat4));
        table = Keep(Image(kTable, kTable, kFloat2));
        std::vector<float> texels;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const Texel t = RadianceOf(x, y);
                texels.insert(texels.end(), t.begin(), t.end());
            }
        }
        Fill(radiance.image, texels.data(), kWidth, kHeight, 16);
        texels.clear();
        for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
            texels.insert(texels.end(), {0.5f, 0.5f, 1.0f, 1.0f});  // facing the camera
        }
        Fill(normal.image, texels.data(), kWidth, kHeight, 16);
        texels.clear();
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const Texel t = MaterialOf(x);
                texels.insert(texels.end(), t.begin(), t.end());
            }
        }
        Fill(material.image, texels.data(), kWidth, kHeight, 16);
        texels.clear();
        for (std::uint32_t i = 0; i < kTable * kTable; ++i) {
            texels.insert(texels.end(), {kScale, kBias});
        }
        Fill(table.image, texels.data(), kTable, kTable, 8);
        Submit();
    }

    void TearDown() override {
        if (nri != nullptr) {
            Submit();
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    bool Run(std::uint64_t fill = kScaleOne, std::uint64_t srgb = 0, bool singular = false,
             std::uint32_t orientation = 0) {
        return pass.Configure(output) &&
               pass.Execute(0, radiance.image, kFloat4, normal.image, kFloat4, material.image, kFloat4, 0.0f,
                            table.image, kFloat2, Camera(singular), plan, orientation, fill, srgb);
    }

    // The output's current texels as floats.
    std::vector<float> Output() {
        return Halves(Read(output.texture.image, ResourceAccess::ShaderRead, kWidth, kHeight, 8));
    }

    // Stores `texel(x, y)` in the output, as a screen-space result before the resolve.
    template <typename F>
    void StoreInOutput(F texel) {
        std::vector<std::uint16_t> halves;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                for (float value : texel(x, y)) {
                    halves.push_back(HalfBits(value));
                }
            }
        }
        Fill(output.texture.image, halves.data(), kWidth, kHeight, 8, ResourceAccess::ShaderRead);
        Submit();
    }

    ReflectionMaterialResolvePass pass;
    ResourceStateTracker tracker;
    NriEffectGraphTransientImageBinding output;
    Frelk::Wexor::NriOwnedTexture2D radiance, normal, material, table;
    Frelk::Wexor::EffectPassBarrierPlan plan = SampledOutputPlan(EffectResource::Reflections);
};

TEST_F(PassLavapipeReflectionMaterialResolve, RefusesWhatItCannotResolve) {
    EXPECT_FALSE(pass.ClearOutput(0, plan));
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve output is not configured");
    ASSERT_TRUE(pass.Configure(output));
    EXPECT_FALSE(pass.Execute(0, radiance.image, kFloat4, normal.image, kFloat4, material.image, kFloat4, 0.0f,
                              VK_NULL_HANDLE, kFloat2, Camera(), plan, 0, kScaleOne, 0));
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve inputs are unavailable");
    EXPECT_FALSE(pass.Execute(1, radiance.image, kFloat4, normal.image, kFloat4, material.image, kFloat4, 0.0f,
                              table.image, kFloat2, Camera(), plan, 0, kScaleOne, 0));
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve NRI command is unavailable");
    NriEffectGraphTransientImageBinding other = output;
    other.resource = EffectResource::CompositeColor;
    EXPECT_FALSE(pass.Configure(other));
    EXPECT_EQ(pass.OutputImage(), output.texture.image) << "a refused binding keeps the configured one";
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(&WithoutStorageOf<kHalf4>);
    EXPECT_FALSE(pass.Initialize(PhysicalDevice(), Device(), context));
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve RGBA16F storage is unavailable");
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
}

TEST_F(PassLavapipeReflectionMaterialResolve, WeighsTheRadianceByMaterialAndBrdf) {
    ASSERT_TRUE(Run()) << pass.UnavailableReason();
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_TRUE(pass.OutputOwnedByNri());
    const std::vector<float> texels = Output();
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const float* texel = &texels[(std::size_t{y} * kWidth + x) * 4];
            const Texel expected = RadianceOf(x, y);
            EXPECT_NEAR(texel[0], expected[0], 1e-3f);
            EXPECT_EQ(texel[1], 0.0f) << "negative radiance is clamped";
            EXPECT_NEAR(texel[2], expected[2], 1e-3f);
            EXPECT_NEAR(texel[3], WeightOf(x), 2e-3f);
        }
    }
    // Blue 127/255 decodes to weight 1 (column 0: reflectivity 1, BRDF 0.5); blue 1 to 255/127.
    EXPECT_NEAR(texels[3], 0.5f, 1e-3f);
    EXPECT_NEAR(texels[4 + 3], 255.0f / 127.0f * 0.25f, 2e-3f);
    EXPECT_EQ(tracker.Find(reinterpret_cast<std::uint64_t>(output.texture.image))->access, ResourceAccess::ShaderRead);
}

TEST_F(PassLavapipeReflectionMaterialResolve, FillsOnlyTheMissesOfAScreenSpaceResult) {
    // Even columns hold a screen-space hit (alpha 1), odd ones a miss (alpha 0).
    const auto screen = [](std::uint32_t x, std::uint32_t) {
        return Texel{0.75f, 0.5f, 0.25f, x % 2 == 0 ? 1.0f : 0.0f};
    };
    StoreInOutput(screen);
    ASSERT_TRUE(Run(kScaleOne | 1u)) << pass.UnavailableReason();
    const std::vector<float> texels = Output();
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const float* texel = &texels[(std::size_t{y} * kWidth + x) * 4];
            const float fill = std::clamp(WeightOf(x), 0.0f, 1.0f);
            Texel expected;
            if (x % 2 == 0) {
                expected = screen(x, y);
            } else if (fill > 0.00001f) {
                const Texel r = RadianceOf(x, y);
                expected = {r[0], 0.0f, r[2], fill};
            } else {
                expected = {0.0f, 0.0f, 0.0f, 0.0f};
            }
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(texel[c], expected[c], 2e-3f) << "channel " << c;
            }
        }
    }
}

TEST_F(PassLavapipeReflectionMaterialResolve, ASingularProjectionFailsAndLeavesTheOutput) {
    StoreInOutput([](std::uint32_t, std::uint32_t) { return Texel{0.5f, 0.25f, 0.125f, 1.0f}; });
    EXPECT_FALSE(Run(kScaleOne, 0, true));
    EXPECT_EQ(pass.UnavailableReason(), "reflection material resolve projection is not invertible");
    const std::vector<float> texels = Output();
    for (std::size_t i = 0; i < texels.size(); i += 4) {
        EXPECT_EQ(texels[i], 0.5f);
        EXPECT_EQ(texels[i + 3], 1.0f);
    }
}

TEST_F(PassLavapipeReflectionMaterialResolve, ClearOutputLeavesZeroInTheFinalAccess) {
    StoreInOutput([](std::uint32_t, std::uint32_t) { return Texel{0.5f, 0.25f, 0.125f, 1.0f}; });
    ASSERT_TRUE(pass.Configure(output));
    ASSERT_TRUE(pass.ClearOutput(0, plan)) << pass.UnavailableReason();
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    EXPECT_EQ(tracker.Find(reinterpret_cast<std::uint64_t>(output.texture.image))->access, ResourceAccess::ShaderRead);
    EXPECT_EQ(pass.LastBarrierExecution().emittedGraphTransitions, 2u);
    for (float value : Output()) {
        EXPECT_EQ(value, 0.0f);
    }
}

TEST_F(PassLavapipeReflectionMaterialResolve, PacksOrientationFillAndEncoding) {
    struct Case {
        std::uint32_t orientation;
        std::uint64_t fill;
        std::uint64_t srgb;
        std::uint32_t surfaceOrientation, fillFlag, srgbFlag;
        float scale;
    };
    const std::array<Case, 3> cases = {{
        {3, kScaleOne, 0, 0, 0, 0, 1.0f},  // a code without its present bit is none
        {(1u << 8) | 3u, (std::uint64_t{0x3F000000u} << 32) | 1u, 1, 7, 1, 1, 0.5f},
        {(1u << 8) | 0u, 2u, 2u, 1, 0, 0, 0.0f},  // only bit 0 of fill and sRGB count
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        ASSERT_TRUE(Run(c.fill, c.srgb, false, c.orientation)) << pass.UnavailableReason();
        const Frelk::Wexor::ResolveState& state = pass.LastStateForTesting();
        EXPECT_EQ(state.surface_orientation, c.surfaceOrientation);
        EXPECT_EQ(state.fill_screen_space_misses, c.fillFlag);
        EXPECT_EQ(state.output_srgb, c.srgbFlag);
        EXPECT_EQ(state.fallback_scale, c.scale);
        EXPECT_EQ(state.extent[0], kWidth);
        EXPECT_EQ(state.inverse_projection[0], 1.0f);
        Submit();
    }
}

}  // namespace
}  // namespace wexor::test
