// The point shadow receiver drawn on lavapipe: one fragment per case calls `pica_point_shadow` over a
// synthetic R32F atlas of two slots, and each answer is checked against a CPU form of the receiver's six
// steps that takes its face vectors from `PointShadowFaces()`, so the GLSL's table is checked too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/shadows/PointShadowLayout.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::RendererDuomar;
namespace vulkan = wexor::test::vulkan;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

constexpr std::uint32_t kFace = 8;
constexpr std::uint32_t kSlots = 2;
constexpr std::uint32_t kTile = kFace + 4;
constexpr std::uint32_t kWidth = 6 * kTile;
constexpr std::uint32_t kHeight = kSlots * kTile;
constexpr std::uint32_t kMaxCases = 256;

// The receiver reads only the two vectors of the surface block; the host gives them under the block's name
// and one case per fragment from the storage buffer.
std::string FragmentShader() {
    return std::string(
               "#version 450\n"
               "layout(set=0,binding=0,std140) uniform Probe { vec4 point_shadow; vec4 point_shadow_atlas; } "
               "pica_surface;\n"
               "layout(set=0,binding=1,std430) readonly buffer Cases { vec4 cases[]; };\n"
               "layout(location=0) out vec4 result;\n") +
           std::string(PointShadowReceiverShader()) +
           "void main() {\n"
           "    int i = int(gl_FragCoord.x);\n"
           "    vec4 a = cases[2 * i];\n"
           "    vec4 b = cases[2 * i + 1];\n"
           "    result = vec4(pica_point_shadow(a.w, a.xyz, b.x), 0.0, 0.0, 1.0);\n"
           "}\n";
}

struct Case {
    Vec3 lightToFragment{};
    float slot = 0.0f;
    float radius = 0.0f;
};

struct Atlas {
    std::vector<float> depth = std::vector<float>(kWidth * kHeight);
    float At(int x, int y) const {
        x = std::clamp(x, 0, int(kWidth) - 1);
        y = std::clamp(y, 0, int(kHeight) - 1);
        return depth[std::size_t(y) * kWidth + std::size_t(x)];
    }
};

float Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float Smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The receiver's steps as the Part gives them. `ambiguous` is set when a float rounding could fall on the
// other side of a texel boundary or a depth comparison on the GPU: such cases are not drawn.
float CpuReceiver(const Case& c, const Vec4& shadow, const Vec4& atlasVector, const Atlas& atlas, bool* ambiguous) {
    *ambiguous = false;
    if (c.slot < 0.0f || atlasVector[3] == 0.0f || c.radius <= 0.0f) return 1.0f;
    const Vec3& l = c.lightToFragment;
    const float ax = std::fabs(l[0]);
    const float ay = std::fabs(l[1]);
    const float az = std::fabs(l[2]);
    int face = 0;
    if (ax >= ay && ax >= az) {
        face = l[0] < 0.0f ? 1 : 0;
    } else if (ay >= az) {
        face = l[1] < 0.0f ? 3 : 2;
    } else {
        face = l[2] < 0.0f ? 5 : 4;
    }
    const PointShadowFace& basis = PointShadowFaces()[std::size_t(face)];
    const float far = c.radius * shadow[0];
    const float near = far * atlasVector[2];
    const float m = Dot(l, basis.forward);
    if (m <= near || m >= far) return 1.0f;
    const float tile = shadow[2] + 2.0f * shadow[3];
    const float extent = tile / shadow[2];
    const float tangent[2] = {Dot(l, basis.right) / m, Dot(l, basis.up) / m};
    const float origin[2] = {float(face) * tile, c.slot * tile};
    int base[2]{};
    float fraction[2]{};
    for (int axis = 0; axis < 2; ++axis) {
        const float position = (tangent[axis] / extent * 0.5f + 0.5f) * tile + origin[axis] - 0.5f;
        base[axis] = int(std::floor(position));
        fraction[axis] = position - float(base[axis]);
        if (fraction[axis] < 1e-3f || fraction[axis] > 1.0f - 1e-3f) *ambiguous = true;
    }
    const float k = far * near / (far - near);
    const float texel = 2.0f * extent * m / tile;
    const float reference = far / (far - near) - k / m - k / (m * m) * 1.5f * texel;
    const auto weight = [](int offset, float f) { return offset == -1 ? 1.0f - f : (offset == 2 ? f : 1.0f); };
    float visibility = 0.0f;
    for (int dy = -1; dy <= 2; ++dy) {
        for (int dx = -1; dx <= 2; ++dx) {
            const float depth = atlas.At(base[0] + dx, base[1] + dy);
            if (std::fabs(depth - reference) < 1e-4f) *ambiguous = true;
            visibility += (depth >= reference ? 1.0f : 0.0f) * weight(dx, fraction[0]) * weight(dy, fraction[1]);
        }
    }
    visibility /= 9.0f;
    const float fade = Smoothstep(0.9f * far, far, m);
    return 1.0f - (1.0f - visibility) * std::clamp(shadow[1], 0.0f, 1.0f) * (1.0f - fade);
}

template <typename T>
std::vector<std::byte> Bytes(const T* data, std::size_t count) {
    std::vector<std::byte> bytes(count * sizeof(T));
    std::memcpy(bytes.data(), data, bytes.size());
    return bytes;
}

class PointShadowReceiverLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_point_shadow_receiver_lavapipe");
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(FragmentShader(), vulkan::ShaderStage::Fragment,
                                                 "point_shadow_receiver.frag", &fragment_));
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error);
        ASSERT_NE(runner_, nullptr) << error;
        // Depths spread around the references of most cases (0.95 to 1 beyond two units from the light), with
        // one texel in three at the far plane.
        std::mt19937 random(224);
        std::uniform_real_distribution<float> depth(0.9f, 1.0f);
        for (float& texel : atlas_.depth)
            texel = random() % 3 == 0 ? 1.0f : depth(random);
    }

    // The GPU's answer for each case under one pair of block vectors.
    std::vector<float> Run(const std::vector<Case>& cases, const Vec4& shadow, const Vec4& atlasVector) {
        std::vector<Vec4> packed;
        for (const Case& c : cases) {
            packed.push_back({c.lightToFragment[0], c.lightToFragment[1], c.lightToFragment[2], c.slot});
            packed.push_back({c.radius, 0.0f, 0.0f, 0.0f});
        }
        const std::array<Vec4, 2> block{shadow, atlasVector};
        vulkan::OffscreenUintImage image;
        image.binding = 27;
        image.width = kWidth;
        image.height = kHeight;
        image.texels.resize(atlas_.depth.size());
        std::memcpy(image.texels.data(), atlas_.depth.data(), image.texels.size() * sizeof(float));
        vulkan::OffscreenDraw draw;
        draw.fragment_spirv = fragment_;
        draw.width = static_cast<std::uint32_t>(cases.size());
        draw.height = 1;
        draw.format = vulkan::ColorFormat::Rgba32F;
        draw.uniform_data = Bytes(block.data(), block.size());
        draw.storage_data = Bytes(packed.data(), packed.size());
        draw.r32f_images.push_back(std::move(image));
        vulkan::OffscreenImage out;
        std::string error;
        EXPECT_TRUE(runner_->Draw(draw, out, &error)) << error;
        std::vector<float> results;
        for (std::uint32_t x = 0; x < cases.size() && !out.pixels.empty(); ++x)
            results.push_back(out.Float(x, 0, 0));
        return results;
    }

    std::vector<std::uint32_t> fragment_;
    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    Atlas atlas_;
};

// Cases over all six faces and both slots, at distances from inside the near plane to beyond the far plane
// (through the fade), and the early answers: a negative slot, no radius, a zero vector.
std::vector<Case> Cases(const Vec4& shadow, const Vec4& atlasVector, const Atlas& atlas) {
    std::vector<Case> cases = {
        {{0.5f, 0.2f, 0.1f}, -1.0f, 4.0f},  // no slot
        {{0.5f, 0.2f, 0.1f}, 0.0f, 0.0f},   // no radius
        {{0.0f, 0.0f, 0.0f}, 0.0f, 4.0f},   // at the light: inside the near plane
        {{0.1f, 0.0f, 0.0f}, 1.0f, 4.0f},   // inside the near plane (far 8, near 0.125)
        {{9.0f, 0.5f, 0.0f}, 1.0f, 4.0f},   // beyond the far plane
    };
    std::mt19937 random(27);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> distance(0.2f, 8.2f);
    while (cases.size() < kMaxCases) {
        Vec3 d{unit(random), unit(random), unit(random)};
        const float length = std::sqrt(Dot(d, d));
        if (length < 0.1f) continue;
        const float scale = distance(random) / length;
        const Case c{{d[0] * scale, d[1] * scale, d[2] * scale}, float(random() % kSlots), 4.0f};
        bool ambiguous = false;
        CpuReceiver(c, shadow, atlasVector, atlas, &ambiguous);
        if (!ambiguous) cases.push_back(c);
    }
    return cases;
}

TEST_F(PointShadowReceiverLavapipe, EveryFaceSlotAndDistanceMatchesTheCpuForm) {
    const Vec4 atlasVector{1.0f / kWidth, 1.0f / kHeight, kPointShadowNearFraction, 1.0f};
    // Range 2 (far = 2 x radius), strength 0.75 and then 3, which clamps to 1.
    for (const float strength : {0.75f, 3.0f}) {
        const Vec4 shadow{2.0f, strength, float(kFace), 2.0f};
        const std::vector<Case> cases = Cases(shadow, atlasVector, atlas_);
        const std::vector<float> gpu = Run(cases, shadow, atlasVector);
        ASSERT_EQ(gpu.size(), cases.size());
        std::array<int, 6> faces{};
        int partial = 0;
        int faded = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            bool ambiguous = false;
            const float expected = CpuReceiver(cases[i], shadow, atlasVector, atlas_, &ambiguous);
            EXPECT_NEAR(gpu[i], expected, 2e-5f)
                << "strength " << strength << " case " << i << ": (" << cases[i].lightToFragment[0] << ", "
                << cases[i].lightToFragment[1] << ", " << cases[i].lightToFragment[2] << ") slot " << cases[i].slot;
            if (expected > 0.01f && expected < 0.99f) ++partial;
            const Vec3& l = cases[i].lightToFragment;
            const float largest = std::max({std::fabs(l[0]), std::fabs(l[1]), std::fabs(l[2])});
            if (largest > 7.2f && largest < 8.0f) ++faded;
            for (int f = 0; f < 6; ++f) {
                if (Dot(l, PointShadowFaces()[std::size_t(f)].forward) == largest && largest > 0.2f) ++faces[f];
            }
        }
        EXPECT_GE(partial, 50) << "the atlas must leave many fragments partly shadowed";
        EXPECT_GT(faded, 0);
        for (int f = 0; f < 6; ++f)
            EXPECT_GT(faces[f], 5) << "face " << f;
        EXPECT_FLOAT_EQ(gpu[0], 1.0f);
        EXPECT_FLOAT_EQ(gpu[1], 1.0f);
        EXPECT_FLOAT_EQ(gpu[2], 1.0f);
        EXPECT_FLOAT_EQ(gpu[3], 1.0f);
        EXPECT_FLOAT_EQ(gpu[4], 1.0f);
    }
}

TEST_F(PointShadowReceiverLavapipe, TiesGoToXThenYAndADisabledAtlasIsFullyLit) {
    // With one tile of the atlas at the far plane and every other texel at 0, the answer tells which tile
    // a fragment read: x wins its ties with y and z, y its tie with z, and the slot picks the row.
    const Vec4 shadow{2.0f, 1.0f, float(kFace), 2.0f};
    const Vec4 enabled{1.0f / kWidth, 1.0f / kHeight, kPointShadowNearFraction, 1.0f};
    struct Tie {
        Case c;
        std::uint32_t face;
    };
    const std::vector<Tie> ties = {{{{1.0f, 1.0f, 0.5f}, 0.0f, 4.0f}, 0},  {{{-1.0f, -1.0f, 1.0f}, 0.0f, 4.0f}, 1},
                                   {{{0.0f, 1.0f, 1.0f}, 0.0f, 4.0f}, 2},  {{{0.5f, -1.0f, -1.0f}, 0.0f, 4.0f}, 3},
                                   {{{-0.5f, 0.0f, 1.0f}, 0.0f, 4.0f}, 4}, {{{0.0f, 0.5f, -1.0f}, 0.0f, 4.0f}, 5},
                                   {{{1.0f, 1.0f, 0.5f}, 1.0f, 4.0f}, 6}};  // slot 1: face 0 of the second row
    std::vector<Case> cases;
    for (const Tie& tie : ties)
        cases.push_back(tie.c);
    for (std::uint32_t lit = 0; lit < 7; ++lit) {
        const std::uint32_t originX = (lit % 6) * kTile;
        const std::uint32_t originY = (lit / 6) * kTile;
        std::fill(atlas_.depth.begin(), atlas_.depth.end(), 0.0f);
        for (std::uint32_t y = 0; y < kTile; ++y) {
            for (std::uint32_t x = 0; x < kTile; ++x)
                atlas_.depth[(originY + y) * kWidth + originX + x] = 1.0f;
        }
        const std::vector<float> answers = Run(cases, shadow, enabled);
        ASSERT_EQ(answers.size(), ties.size());
        for (std::size_t i = 0; i < ties.size(); ++i) {
            EXPECT_FLOAT_EQ(answers[i], ties[i].face == lit ? 1.0f : 0.0f) << "lit tile " << lit << ", case " << i;
        }
    }
    Vec4 disabled = enabled;
    disabled[3] = 0.0f;
    for (const float answer : Run(cases, shadow, disabled))
        EXPECT_FLOAT_EQ(answer, 1.0f);
}

}  // namespace
