// The UV seam library in a probe fragment shader that declares what the PBR library would (the material
// block at 17, the four maps at 18 to 21, the sRGB decode): it compiles through shaderc and spirv-val, and
// on lavapipe a two-triangle seam buffer with one normal-map colour per side gives weight 0 beyond the band,
// the strength and the two sides' average on the edge, weight 0 for a zero strength, a zero width or a
// triangle at the count, nothing from an empty fan, and the geometric normal for a triangle collinear in UV.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaPbrSeamShaderLibrary.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

// Named, so that the unity build keeps these helpers apart from the other probes'.
namespace pbr_seam_library_test {

namespace vulkan = wexor::test::vulkan;
using Frelk::RendererDuomar::PicaPbrSeamShaderLibrary;

constexpr const char* kEntry = "frelk_shaders_pbr_seams_lavapipe";

// What the PBR library declares before the seam library.
constexpr const char* kPbrDeclarations = R"glsl(#version 450
layout(set = 0, binding = 17, std140) uniform PicaPbrMaterial {
    vec4 base_color_dielectric_f0;
    vec4 emissive_normal_scale;
    vec4 orm_minimum_roughness;
    uvec4 control;
    vec4 specular_reflection_weight;
    vec4 seam_settings;
    uvec4 native_control;
    uvec4 native_lights[8];
    vec4 native_luts[7];
} pbr_material;
layout(set = 0, binding = 18) uniform sampler2D pbr_normal_map;
layout(set = 0, binding = 19) uniform sampler2D pbr_orm_map;
layout(set = 0, binding = 20) uniform sampler2D pbr_emissive_map;
layout(set = 0, binding = 21) uniform sampler2D pbr_height_map;
vec3 pbr_srgb_to_linear(vec3 x) {
    return mix(x / 12.92, pow((x + 0.055) / 1.055, vec3(2.4)), greaterThan(x, vec3(0.04045)));
}
)glsl";

// Pixel x is case x: the blend of triangle 0 on the seam's middle, beyond the band, of triangle 3 (at the
// count of 3), the fan of a corner off the seam, a sample of the collinear-UV triangle 2; pixels 5 and 6
// blend on the seam's middle again.
constexpr const char* kProbe = R"glsl(
layout(location = 0) out vec4 color;
void main() {
    int probe = int(gl_FragCoord.x);
    vec3 g = vec3(0.0, 0.0, 1.0);
    vec3 dx = vec3(0.01, 0.0, 0.0);
    vec3 dy = vec3(0.0, 0.01, 0.0);
    if (probe == 3) {
        PbrSeamValues fan = pbr_seam_corner(0u, 1u, g, dx, dy);
        color = vec4(fan.height, fan.normal);
        return;
    }
    if (probe == 4) {
        PbrSeamValues collinear = pbr_seam_sample(2u, vec2(0.2, 0.5), g, dx, dy);
        color = vec4(collinear.height, collinear.normal);
        return;
    }
    int which = probe >= 5 ? 0 : probe;  // pixels 5 and 6 repeat the edge case under other settings
    vec3 positions[3] = vec3[3](vec3(0.5, 0.5, 0.0), vec3(0.75, 0.25, 0.0), vec3(0.5, 0.5, 0.0));
    uint triangles[3] = uint[3](0u, 0u, 3u);
    PbrSeamBlend blend = pbr_seam_blend(triangles[which], positions[which], g, dx, dy);
    color = vec4(blend.weight, blend.value.normal);
}
)glsl";

std::string ProbeShader() {
    return std::string(kPbrDeclarations) + PicaPbrSeamShaderLibrary() + kProbe;
}

TEST(PicaPbrSeamShaderLibrary, CompilesAfterThePbrDeclarations) {
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(ProbeShader(), vulkan::ShaderStage::Fragment, "pbr_seam_probe.frag"));
    const std::string library = PicaPbrSeamShaderLibrary();
    EXPECT_NE(library.find("layout(set = 0, binding = 26, std430) readonly buffer PicaPbrSeams"), std::string::npos);
}

using Word = std::array<float, 4>;

float Bits(std::uint32_t value) {
    return std::bit_cast<float>(value);
}

// Triangle 0 (p0, p1, p2) and 1 (p0, p2, p3) of the unit quad at z = 0, seamed along the diagonal; each
// samples its own half of the normal map with the same orientation (UV = offset + 0.2 x position), so both
// have the tangent frame (x, y, z). Triangle 2 maps all corners onto one UV line.
std::vector<Word> SeamWords() {
    const std::array<float, 2> a{0.15f, 0.15f};
    const std::array<float, 2> b{0.65f, 0.15f};
    const auto uv = [](const std::array<float, 2>& o, float x, float y) {
        return std::array<float, 2>{o[0] + 0.2f * x, o[1] + 0.2f * y};
    };
    const auto a0 = uv(a, 0, 0), a1 = uv(a, 1, 0), a2 = uv(a, 1, 1);
    const auto b0 = uv(b, 0, 0), b2 = uv(b, 1, 1), b3 = uv(b, 0, 1);
    std::vector<Word> words = {
        {a0[0], a0[1], a1[0], a1[1]},
        {a2[0], a2[1], 0, 0},
        {0, 0, 0, 2},
        {1, 0, 0, 0},
        {1, 1, 0, 2},
        {0, Bits(6), 0, 0},
        {Bits(2), 0, 0, 0},
        {b0[0], b0[1], b2[0], b2[1]},
        {b3[0], b3[1], 0, 0},
        {0, 0, 0, 2},
        {1, 1, 0, 2},
        {0, 1, 0, 0},
        {0, 0, Bits(2), 0},
        {Bits(2), 0, 0, 0},
        // Triangle 2: UVs on the line v = 0.5.
        {0.1f, 0.5f, 0.2f, 0.5f},
        {0.3f, 0.5f, 0, 0},
        {0, 0, 0, 0},
        {1, 0, 0, 0},
        {1, 1, 0, 0},
        {0, 0, 0, 0},
        {0, 0, 0, 0},
    };
    // Fans (p2's corners, then p0's), behind the 7 x 3 triangle words the count names.
    words.push_back({Bits(2), Bits(4), Bits(0), Bits(3)});
    return words;
}

std::vector<std::byte> Block(float strength, float width) {
    std::array<std::uint32_t, 88> words{};
    const auto set = [&](std::size_t word, float value) { words[word] = std::bit_cast<std::uint32_t>(value); };
    set(7, 1.0f);    // emissive_normal_scale.w: normal strength 1, convention +1
    words[12] = 15;  // every map bound
    set(20, strength);
    set(21, width);
    words[22] = 63;  // every seam channel
    words[23] = 3;   // three triangles
    std::vector<std::byte> bytes(sizeof(words));
    std::memcpy(bytes.data(), words.data(), sizeof(words));
    return bytes;
}

float Decode(std::uint8_t value) {
    return static_cast<float>(value) / 255.0f * 2.0f - 1.0f;
}

TEST(PicaPbrSeamShaderLibraryLavapipe, TheBlendAveragesBothSidesOnTheEdgeAndNothingElsewhere) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    std::string error;
    auto runner = vulkan::OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;

    // Four texels across: the left half (triangle 0's UVs) bends the normal towards +x, the right half
    // (triangle 1's) towards -x.
    const std::array<std::uint8_t, 3> left{204, 128, 230};
    const std::array<std::uint8_t, 3> right{51, 128, 230};
    const auto texel = [](const std::array<std::uint8_t, 3>& c) {
        return 0xff000000u | std::uint32_t{c[2]} << 16 | std::uint32_t{c[1]} << 8 | c[0];
    };
    vulkan::OffscreenDraw draw;
    draw.width = 8;
    draw.height = 1;
    draw.format = vulkan::ColorFormat::Rgba32F;
    draw.uniform_binding = 17;
    draw.storage_binding = 26;
    draw.rgba8_images = {{18, 4, 1, {texel(left), texel(left), texel(right), texel(right)}},
                         {19, 1, 1, {0xffffffffu}},
                         {20, 1, 1, {0xffffffffu}},
                         {21, 1, 1, {0xffffffffu}}};
    const std::vector<Word> words = SeamWords();
    draw.storage_data.resize(words.size() * sizeof(Word));
    std::memcpy(draw.storage_data.data(), words.data(), draw.storage_data.size());
    // Pixels 0 to 4 with strength 0.75 and width 0.1; pixel 5 with strength 0, pixel 6 with width 0.
    draw.parts = {{Block(0.75f, 0.1f), 0, 0, 3, 0, 0, 5, 1},
                  {Block(0.0f, 0.1f), 0, 0, 3, 5, 0, 1, 1},
                  {Block(0.75f, 0.0f), 0, 0, 3, 6, 0, 1, 1}};
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(ProbeShader(), vulkan::ShaderStage::Fragment, "pbr_seam_probe.frag",
                                             &draw.fragment_spirv));
    vulkan::OffscreenImage image;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;

    // On the edge: d = 0, so the weight is 0.75 x 1e12 / (1 + 1e12) and the value the average of both sides.
    EXPECT_NEAR(image.Float(0, 0, 0), 0.75f, 1e-6f);
    const std::array<float, 3> average{(Decode(left[0]) + Decode(right[0])) / 2,
                                       (Decode(left[1]) + Decode(right[1])) / 2,
                                       (Decode(left[2]) + Decode(right[2])) / 2};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.Float(0, 0, 1 + c), average[c], 2e-5f) << "component " << c;
    }
    struct Zero {
        std::uint32_t pixel;
        const char* name;
    };
    for (const Zero& z :
         {Zero{1, "beyond the band"}, Zero{2, "a triangle at the count"}, Zero{5, "strength 0"}, Zero{6, "width 0"}}) {
        EXPECT_EQ(image.Float(z.pixel, 0, 0), 0.0f) << z.name;  // weight 0, zero values
        for (int c = 1; c < 4; ++c) {
            EXPECT_EQ(image.Float(z.pixel, 0, c), 0.0f) << z.name << " component " << c;
        }
    }
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(image.Float(3, 0, c), 0.0f) << "an empty fan, component " << c;
    }
    // The collinear triangle keeps the geometric normal (and the height map's white).
    EXPECT_EQ(image.Float(4, 0, 0), 1.0f);
    EXPECT_EQ(image.Float(4, 0, 1), 0.0f);
    EXPECT_EQ(image.Float(4, 0, 2), 0.0f);
    EXPECT_EQ(image.Float(4, 0, 3), 1.0f);
}

}  // namespace pbr_seam_library_test
