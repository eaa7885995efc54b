// The spatial anti-aliasing library in a scanout-like compute host on lavapipe: the host's composed
// colour is a 16 x 16 image sampled bilinearly, the filter runs at every pixel centre, and
// the results are held against what the filter must leave alone (flat areas, luma ranges below its
// threshold, pixels away from an edge) and what it must change (the pixels along a hard edge).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/SpatialAaShaderLibrary.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

namespace vulkan = wexor::test::vulkan;

constexpr const char* kEntry = "frelk_effects_spatial_aa_lavapipe";
constexpr std::uint32_t kSize = 16;

struct Rgba {
    float r, g, b, a;
};
using Image = std::vector<Rgba>;

std::string HostShader() {
    return R"glsl(#version 450
layout(local_size_x = 64) in;
layout(std430, binding = 0) readonly buffer Scanout {
    vec2 inverse_size;
    uint input_linear;
    uint reserved;
    vec4 pixels[256];
} scanout;
layout(std430, binding = 1) writeonly buffer Outputs { vec4 values[]; } outputs;
vec3 wexor_linear_to_srgb(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}
vec4 wexor_texel(ivec2 t) {
    t = clamp(t, ivec2(0), ivec2(15));
    return scanout.pixels[t.y * 16 + t.x];
}
// Bilinear with the edges clamped, as the scanout samples its source.
vec4 wexor_compose_at(vec2 uv) {
    vec2 at = uv * 16.0 - 0.5;
    ivec2 t = ivec2(floor(at));
    vec2 f = at - floor(at);
    return mix(mix(wexor_texel(t), wexor_texel(t + ivec2(1, 0)), f.x),
               mix(wexor_texel(t + ivec2(0, 1)), wexor_texel(t + ivec2(1, 1)), f.x), f.y);
}
)glsl" + Frelk::Wexor::BuildSpatialAaShaderLibrary() +
           R"glsl(
void main() {
    uint i = gl_GlobalInvocationID.x;
    vec2 uv = (vec2(i % 16u, i / 16u) + 0.5) / 16.0;
    outputs.values[i] = wexor_fxaa(uv, wexor_compose_at(uv));
}
)glsl";
}

Image Filled(const std::function<Rgba(std::uint32_t, std::uint32_t)>& pixel) {
    Image image;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            image.push_back(pixel(x, y));
        }
    }
    return image;
}

class SpatialAaShaderLibraryLavapipe : public testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE(kEntry);
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error);
        ASSERT_NE(runner_, nullptr) << error;
        ASSERT_TRUE(
            vulkan::CompilesToValidSpirv(HostShader(), vulkan::ShaderStage::Compute, "spatial_aa_host.comp", &spirv_));
    }

    Image Filter(const Image& image, bool inputLinear) {
        vulkan::ComputeDispatch dispatch;
        dispatch.compute_spirv = spirv_;
        const float inverse = 1.0f / kSize;
        const std::uint32_t header[4] = {std::bit_cast<std::uint32_t>(inverse), std::bit_cast<std::uint32_t>(inverse),
                                         inputLinear ? 1u : 0u, 0u};
        dispatch.input_data.resize(sizeof(header) + image.size() * sizeof(Rgba));
        std::memcpy(dispatch.input_data.data(), header, sizeof(header));
        std::memcpy(dispatch.input_data.data() + sizeof(header), image.data(), image.size() * sizeof(Rgba));
        dispatch.group_count = kSize * kSize / 64;
        dispatch.output_size = image.size() * sizeof(Rgba);
        std::vector<std::byte> output;
        std::string error;
        Image result(image.size());
        if (!runner_->Dispatch(dispatch, output, &error)) {
            ADD_FAILURE() << error;
            return {};
        }
        std::memcpy(result.data(), output.data(), output.size());
        return result;
    }

    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    std::vector<std::uint32_t> spirv_;
};

bool Same(const Rgba& a, const Rgba& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(SpatialAaShaderLibraryLavapipe, FlatAreasAndRangesBelowTheThresholdKeepTheCentre) {
    struct Case {
        const char* name;
        Image image;
        bool linear;
    };
    const Case cases[] = {
        {"flat grey", Filled([](std::uint32_t, std::uint32_t) {
             return Rgba{0.4f, 0.4f, 0.4f, 0.7f};
         }),
         false},
        // A range of 0.06 under a brightest luma of about 0.55: below 12.5 % of it (0.069).
        {"bright checker", Filled([](std::uint32_t x, std::uint32_t y) {
             const float v = (x + y) % 2 == 0 ? 0.49f : 0.55f;
             return Rgba{v, v, v, 1.0f};
         }),
         false},
        // A range of 0.03 in the dark, where the floor of 0.0312 holds.
        {"dark checker", Filled([](std::uint32_t x, std::uint32_t y) {
             const float v = (x + y) % 2 == 0 ? 0.0f : 0.03f;
             return Rgba{v, v, v, 1.0f};
         }),
         false},
        // Linear 0.002 encodes to 0.026: still below the floor once the luma is taken of the encoded colour.
        {"dark linear edge", Filled([](std::uint32_t x, std::uint32_t) {
             const float v = x < 8 ? 0.0f : 0.002f;
             return Rgba{v, v, v, 1.0f};
         }),
         true},
    };
    for (const Case& c : cases) {
        const Image filtered = Filter(c.image, c.linear);
        ASSERT_EQ(filtered.size(), c.image.size()) << c.name;
        for (std::size_t i = 0; i < filtered.size(); ++i) {
            EXPECT_TRUE(Same(filtered[i], c.image[i])) << c.name << " pixel " << i % kSize << ", " << i / kSize;
        }
    }
}

TEST_F(SpatialAaShaderLibraryLavapipe, AHardDiagonalEdgeChangesOnlyThePixelsBesideIt) {
    // Black above the diagonal x + y = 15.5, white below it; alpha marks each pixel.
    const Image image = Filled([](std::uint32_t x, std::uint32_t y) {
        const float v = x + y < 16 ? 0.0f : 1.0f;
        return Rgba{v, v, v, 0.25f + 0.5f * (x % 2)};
    });
    const Image filtered = Filter(image, false);
    ASSERT_EQ(filtered.size(), image.size());
    int changed = 0;
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const Rgba& in = image[y * kSize + x];
            const Rgba& out = filtered[y * kSize + x];
            EXPECT_EQ(out.a, in.a) << "alpha is the centre's";
            const int distance = std::abs(static_cast<int>(x + y) - 15);
            if (distance > 2) {
                EXPECT_TRUE(Same(out, in)) << "away from the edge";
                continue;
            }
            EXPECT_GE(out.r, 0.0f);
            EXPECT_LE(out.r, 1.0f);
            if (!Same(out, in)) {
                ++changed;
            }
        }
    }
    // Both rows of pixels touching the edge blend with the other side (the image borders aside).
    EXPECT_GE(changed, 2 * static_cast<int>(kSize) - 4);
}

TEST_F(SpatialAaShaderLibraryLavapipe, ALinearInputIsJudgedByItsEncodedLuma) {
    // Linear 0.006 encodes to 0.07: above the floor, so the edge is filtered only when read as linear.
    const Image image = Filled([](std::uint32_t x, std::uint32_t y) {
        const float v = x + y < 16 ? 0.0f : 0.006f;
        return Rgba{v, v, v, 1.0f};
    });
    const auto changedPixels = [&](bool linear) {
        const Image filtered = Filter(image, linear);
        int changed = 0;
        for (std::size_t i = 0; i < filtered.size(); ++i) {
            changed += Same(filtered[i], image[i]) ? 0 : 1;
        }
        return changed;
    };
    EXPECT_EQ(changedPixels(false), 0);
    EXPECT_GT(changedPixels(true), 0);
}

}  // namespace
