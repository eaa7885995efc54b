// The PBR shading on lavapipe: the per-draw pieces (and the uber pieces where a run-time switch is the
// point) in a probe fragment shader over a flat quad facing the camera, the surface block at binding 16,
// the PBR block at 17 and small map images at 18 to 21, each result against a CPU transcription here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaPbrUberShader.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace pbr_shader_lavapipe_test {
namespace {

namespace vk = wexor::test::vulkan;
namespace Lighting = Frelk::RendererDuomar::PicaSurfaceLightingPieces;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaTextureSamplingKind;

constexpr const char* kEntry = "frelk_shaders_pbr_lavapipe";
constexpr std::uint32_t kSize = 8;  // pixels of the quad along each axis

using Vec4 = std::array<float, 4>;

// ---- the two blocks as the CPU writes them ----

struct Bytes {
    std::vector<std::byte> bytes;
    explicit Bytes(std::size_t size) : bytes(size) {}
    Bytes& Set(std::size_t offset, Vec4 v) {
        std::memcpy(bytes.data() + offset, v.data(), sizeof(v));
        return *this;
    }
    Bytes& Words(std::size_t offset, std::array<std::uint32_t, 4> v) {
        std::memcpy(bytes.data() + offset, v.data(), sizeof(v));
        return *this;
    }
};

// `PicaSurfaceLighting`: one scene directional light, the three surface lights off, no ambient.
Bytes SurfaceBlock(Vec4 direction, Vec4 color) {
    Bytes b(2992);
    b.Set(64, {1, 0, 0, 0}).Set(80, {0, 1, 0, 0}).Set(96, {0, 0, 1, 0});  // view-to-world rows
    b.Words(48, {1, 0, 1, 0});                                            // control: lit, no points, one directional
    b.Set(352, direction).Set(384, color);
    return b;
}

struct Material {
    Vec4 base{1, 1, 1, 0.04f};         // base colour, dielectric F0
    Vec4 emissive_normal{0, 0, 0, 1};  // emissive factor, normal strength x convention
    Vec4 orm{1, 0.5f, 0, 0.045f};      // occlusion strength, roughness, metallic, minimum roughness
    std::uint32_t maps = 0;
    float glossiness = 1.0f;
    std::uint32_t preview = 0;
    float height_depth = 0.0f;
};

Bytes PbrBlock(const Material& m) {
    Bytes b(352);
    std::uint32_t gloss, depth;
    std::memcpy(&gloss, &m.glossiness, 4);
    std::memcpy(&depth, &m.height_depth, 4);
    b.Set(0, m.base).Set(16, m.emissive_normal).Set(32, m.orm).Words(48, {m.maps, gloss, m.preview, depth});
    b.Set(64, {1, 1, 0, 0});
    return b;
}

// ---- the probe ----

// The generated shader's names as globals the probe sets per pixel: a flat quad at view depth 1 facing
// the camera, its UV `probe.uv_scale` per pixel from 0.5 at the centre (zero scale: a degenerate mapping).
constexpr const char* kHead = R"glsl(#version 450
vec3 pica_view;
vec2 pica_texcoord0;
vec2 pica_texcoord1;
vec2 pica_texcoord2;
float pica_texcoord0_w;
vec3 pica_surface_normal;
vec4 pica_surface_tint;
layout(location=0) out vec4 pica_color;
layout(set=0,binding=2,std140) uniform Probe {
    uvec4 control;
    vec4 albedo;
    vec4 normal;
    vec4 uv_scale;
} probe;
vec3 byteround3(vec3 x) { return round(clamp(x, 0.0, 1.0) * 255.0) / 255.0; }
vec3 pica_surface_shadow(int slot) { return vec3(1.0); }
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }
)glsl";

std::string ProbeShader(std::string_view declarations, std::string_view code, std::string_view output) {
    std::string text = kHead;
    for (std::string_view piece : {Lighting::kBlock, Lighting::kWaterState, Lighting::kBasic, Lighting::kRim,
                                   Lighting::kLights, Lighting::kAccumulators, Lighting::kBaked, Lighting::kGiDirect,
                                   Lighting::kPrimary, Lighting::kWater, Lighting::kWaterShade})
        text += piece;
    text += declarations;
    text +=
        "\nvoid main() {\n"
        "    vec2 s = (gl_FragCoord.xy - vec2(4.0)) * 0.05;\n"
        "    pica_view = vec3(-s, 1.0);\n"
        "    pica_texcoord0 = vec2(0.5) + (gl_FragCoord.xy - vec2(4.0)) * probe.uv_scale.xy;\n"
        "    pica_texcoord1 = pica_texcoord0;\n"
        "    pica_texcoord2 = pica_texcoord0;\n"
        "    pica_texcoord0_w = 1.0;\n"
        "    pica_surface_normal = probe.normal.xyz;\n"
        "    pica_surface_tint = vec4(1.0);\n"
        "    vec4 rounded_primary_color = vec4(1.0);\n"
        "    vec4 primary_fragment_color = vec4(1.0);\n"
        "    vec4 secondary_fragment_color = vec4(0.0);\n"
        "    vec4 combiner_output = probe.albedo;\n"
        "";
    text += code;
    text += "    pica_color = combiner_output;\n";
    text += output;
    text += "}\n";
    return text;
}

struct Case {
    Material material;
    Vec4 albedo{0.6f, 0.5f, 0.4f, 1.0f};
    Vec4 normal{0, 0, 1, 0};
    Vec4 uv_scale{0.1f, 0.1f, 0, 0};
    std::uint32_t control = 0;
};

// Bound maps, each of one colour: a normal map tilted along both tangent axes, an ORM map, an emissive map
// and a height map.
std::vector<vk::OffscreenUintImage> Maps() {
    std::vector<vk::OffscreenUintImage> maps;
    std::uint32_t binding = 18;
    for (std::uint32_t texel : {0xFFE0A040u, 0xFF8080FFu, 0xFF000000u, 0xFF404040u})
        maps.push_back({binding++, 4, 4, std::vector<std::uint32_t>(16, texel)});
    return maps;
}

class Probe {
public:
    Probe() {
        std::string error;
        runner_ = vk::OffscreenVulkanRunner::Create(&error);
        EXPECT_NE(runner_, nullptr) << error;
    }
    ~Probe() {
        if (runner_) EXPECT_TRUE(runner_->Messages().empty());
    }
    // The RGBA32F image of every case, side by side.
    // `native_uniforms`: the shader reads the fragment uniforms from the storage buffer (binding 1), all
    // zero (a third uniform buffer beside the two of the probe upsets the CPU driver).
    std::vector<vk::OffscreenImage> Run(const std::string& shader, const std::vector<Case>& cases, const Bytes& surface,
                                        bool native_uniforms = false) {
        std::vector<vk::OffscreenImage> images;
        if (!runner_) return images;
        vk::OffscreenDraw draw;
        const auto compiled =
            vk::CompilesToValidSpirv(shader, vk::ShaderStage::Fragment, "pbr_probe.frag", &draw.fragment_spirv);
        EXPECT_TRUE(compiled);
        if (!compiled) return images;
        draw.width = kSize;
        draw.height = kSize;
        draw.format = vk::ColorFormat::Rgba32F;
        draw.uniform_binding = 17;
        draw.rgba8_images = Maps();
        for (const Case& c : cases) {
            draw.uniform_data = PbrBlock(c.material).bytes;
            Bytes host(64);
            host.Words(0, {c.control, 0, 0, 0}).Set(16, c.albedo).Set(32, c.normal).Set(48, c.uv_scale);
            draw.extra_uniforms = {{16, surface.bytes}, {2, host.bytes}};
            if (native_uniforms) draw.storage_data.assign(656, std::byte{0});
            vk::OffscreenImage image;
            std::string error;
            EXPECT_TRUE(runner_->Draw(draw, image, &error)) << error;
            images.push_back(std::move(image));
        }
        return images;
    }

private:
    std::unique_ptr<vk::OffscreenVulkanRunner> runner_;
};

Frelk::RendererDuomar::PicaPbrShader PerDraw(std::uint8_t native = 0) {
    PicaShaderHookLayout layout;
    layout.samplers[0] = {0, PicaTextureSamplingKind::FlippedPlanar};
    return *Frelk::RendererDuomar::BuildPicaPbrShader(layout, {0, native, 0, 0});
}

// ---- CPU transcriptions, in double precision ----

using D3 = std::array<double, 3>;
double Dot(D3 a, D3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
D3 Unit(D3 a) {
    const double l = std::sqrt(Dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}
double ToLinear(double x) {
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}
double ToSrgb(double x) {
    x = std::max(x, 0.0);
    return x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

// One-sided GGX of the light `l` on the normal (0, 0, 1) seen along `v`, times the light colour, encoded.
D3 Ggx(D3 v, D3 l, D3 albedo, double roughness, double metallic, D3 color) {
    constexpr double pi = 3.14159265359;
    const D3 n{0, 0, 1};
    const D3 h = Unit({v[0] + l[0], v[1] + l[1], v[2] + l[2]});
    const double nl = std::max(Dot(n, l), 0.0), nv = std::max(Dot(n, v), 0.0), nh = std::max(Dot(n, h), 0.0);
    const double vh = std::max(Dot(v, h), 0.0);
    const double a = roughness * roughness, a2 = a * a;
    const double lobe = nh * nh * (a2 - 1.0) + 1.0;
    const double d = a2 / std::max(pi * lobe * lobe, 1e-8);
    const double vis =
        0.5 / std::max(nl * std::sqrt(nv * nv * (1 - a2) + a2) + nv * std::sqrt(nl * nl * (1 - a2) + a2), 1e-6);
    D3 out;
    for (int c = 0; c < 3; ++c) {
        const double f0 = 0.04 + (albedo[c] - 0.04) * metallic;
        const double f = f0 + (1 - f0) * std::pow(1 - vh, 5.0);
        const double diffuse = (1 - f) * (1 - metallic) * albedo[c] * nl;
        const double specular = f * (pi * d * vis * nl);
        out[c] = std::clamp(ToSrgb((diffuse + specular) * color[c]), 0.0, 1.0);
    }
    return out;
}

TEST(PicaPbrShaderLavapipe, OneDirectionalLightOnAFlatQuadMatchesTheGgxTranscription) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    const auto pbr = PerDraw();
    const Vec4 direction{0.3f, 0.4f, 0.866f, 0}, color{1.5f, 1.2f, 1.0f, 0};
    std::vector<Case> cases;
    for (float metallic : {0.0f, 1.0f})
        for (float roughness : {0.2f, 0.8f}) {
            Case c;
            c.material.orm = {1, roughness, metallic, 0.045f};
            cases.push_back(c);
        }
    Probe probe;
    const auto images = probe.Run(ProbeShader(pbr.declarations, pbr.prologue + pbr.epilogue, ""), cases,
                                  SurfaceBlock(direction, color));
    ASSERT_EQ(images.size(), cases.size());
    const D3 l = Unit({direction[0], direction[1], direction[2]});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const D3 albedo{ToLinear(0.6), ToLinear(0.5), ToLinear(0.4)};
        for (std::uint32_t y = 0; y < kSize; y += 3)
            for (std::uint32_t x = 0; x < kSize; x += 3) {
                const double sx = (x + 0.5 - 4.0) * 0.05, sy = (y + 0.5 - 4.0) * 0.05;
                const D3 expected = Ggx(Unit({-sx, -sy, 1.0}), l, albedo, cases[i].material.orm[1],
                                        cases[i].material.orm[2], {color[0], color[1], color[2]});
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(images[i].Float(x, y, c), expected[c], 1.0 / 255.0)
                        << "case " << i << " pixel " << x << "," << y << " channel " << c;
            }
    }
}

// The frame, relief and normal rules, each read from the values the epilogue leaves: pbr_uv - native UV in
// red and green, the shading normal's x and y in blue and alpha (or the roughness preview).
TEST(PicaPbrShaderLavapipe, FrameReliefAndNormalRules) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    const auto pbr = PerDraw();
    const std::string output = "    pica_color = vec4((pbr_uv - pbr_native_uv) * 100.0, pbr_normal.xy);\n";
    Case relief;  // height map bound, a depth of 0.05 UV, seen head-on: the UV moves
    relief.material.maps = 8;
    relief.material.height_depth = 0.05f;
    Case no_depth = relief;  // depth 0 keeps the UV
    no_depth.material.height_depth = 0.0f;
    Case grazing = relief;  // a normal almost perpendicular to the view keeps the UV
    grazing.normal = {0.0f, 1.0f, 0.01f, 0};
    Case degenerate = relief;  // no UV gradient: no frame, no relief, no normal map
    degenerate.uv_scale = {0, 0, 0, 0};
    degenerate.material.maps = 9;
    Case mapped;  // normal map bound at strength 1
    mapped.material.maps = 1;
    Case unit_strength_zero = mapped;
    unit_strength_zero.material.emissive_normal = {0, 0, 0, 0};
    Case flipped = mapped;
    flipped.material.emissive_normal = {0, 0, 0, -1};
    const std::vector<Case> cases{relief, no_depth, grazing, degenerate, mapped, unit_strength_zero, flipped};
    Probe probe;
    const auto images = probe.Run(ProbeShader(pbr.declarations, pbr.prologue + pbr.epilogue, output), cases,
                                  SurfaceBlock({0, 0, 1, 0}, {1, 1, 1, 0}));
    ASSERT_EQ(images.size(), cases.size());
    const std::uint32_t x = 3, y = 3;
    auto at = [&](std::size_t i, int c) { return images[i].Float(x, y, c); };
    EXPECT_GT(std::abs(at(0, 0)) + std::abs(at(0, 1)), 0.01) << "relief moves the UV";
    for (std::size_t i : {1u, 2u, 3u}) {
        EXPECT_EQ(at(i, 0), 0.0f) << "case " << i;
        EXPECT_EQ(at(i, 1), 0.0f) << "case " << i;
    }
    // Degenerate mapping and strength 0: the geometric normal; the map tilts it otherwise.
    EXPECT_NEAR(at(3, 2), 0.0f, 1e-6);
    EXPECT_NEAR(at(3, 3), 0.0f, 1e-6);
    EXPECT_NEAR(at(5, 2), 0.0f, 1e-6);
    EXPECT_NEAR(at(5, 3), 0.0f, 1e-6);
    EXPECT_GT(std::abs(at(4, 2)), 0.1);
    EXPECT_GT(std::abs(at(4, 3)), 0.1);
    // The texel (0x40, 0xA0, 0xE0): the tangent-space normal (-0.498, 0.255, 0.757) before normalisation.
    // A negative convention flips green only.
    EXPECT_NEAR(at(6, 2), at(4, 2), 1e-5);
    EXPECT_NEAR(at(6, 3), -at(4, 3), 1e-5);
    const double mx = 0x40 / 255.0 * 2 - 1, my = 0xA0 / 255.0 * 2 - 1, mz = 0xE0 / 255.0 * 2 - 1;
    const double length = std::sqrt(mx * mx + my * my + mz * mz);
    EXPECT_NEAR(std::abs(at(4, 2)), std::abs(mx) / length, 1e-3);
    EXPECT_NEAR(std::abs(at(4, 3)), std::abs(my) / length, 1e-3);
}

TEST(PicaPbrShaderLavapipe, RoughnessPreviewShowsTheMinimumRoughness) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    const auto pbr = PerDraw();
    Case c;
    c.material.orm = {1, 0.05f, 0, 0.3f};
    c.material.preview = 2;
    Case normal_view = c;
    normal_view.material.preview = 1;
    Probe probe;
    const auto images = probe.Run(ProbeShader(pbr.declarations, pbr.prologue + pbr.epilogue, pbr.diagnostic),
                                  {c, normal_view}, SurfaceBlock({0, 0, 1, 0}, {1, 1, 1, 0}));
    ASSERT_EQ(images.size(), 2u);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(images[0].Float(2, 2, ch), 0.3f, 1e-6);
    // The normal preview: the geometric normal (0, 0, 1) encoded.
    EXPECT_NEAR(images[1].Float(2, 2, 0), 0.5f, 1e-6);
    EXPECT_NEAR(images[1].Float(2, 2, 1), 0.5f, 1e-6);
    EXPECT_NEAR(images[1].Float(2, 2, 2), 1.0f, 1e-6);
}

// The uber pieces with `enabled` false leave every hoisted value neutral and the combiner colour as it
// was; a baked reference changes nothing while native lighting is on, and changes the colour without it.
TEST(PicaPbrShaderLavapipe, UberSwitchesAtRunTime) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    const Frelk::RendererDuomar::PicaPbrUberControls controls{"((probe.control.x & 1u) != 0u)", "0u",    "false",
                                                              "((probe.control.x & 2u) != 0u)", "false", "false"};
    const auto uber = Frelk::RendererDuomar::BuildPicaPbrUberShader(controls, true, false);
    const std::string declarations =
        "layout(set=0,binding=1,std430) readonly buffer PicaFragmentUniforms {\n"
        "    vec4 lighting_position[8];\n    vec4 lighting_spot_direction[8];\n    vec4 lighting_attenuation[8];\n"
        "    vec4 lighting_diffuse[8];\n    vec4 lighting_ambient[8];\n    vec4 lighting_global_ambient;\n"
        "} fragment_uniforms;\n"
        "float pica_lighting_lut_unsigned(int table_index, float position) { return 1.0; }\n"
        "float pica_lighting_lut_signed(int table_index, float position) { return 1.0; }\n" +
        uber.declarations;
    const std::string code =
        "    vec4 pica_shadow_factor = vec4(1.0);\n    vec2 pica_texcoord0 = pica_texcoord0;\n"
        "    vec2 pica_texcoord1 = pica_texcoord1;\n    vec2 pica_texcoord2 = pica_texcoord2;\n" +
        uber.hoisted_declarations + uber.prologue + uber.epilogue;
    const std::string neutral =
        "    float pbr_any = dot(abs(pbr_geometric_normal) + abs(pbr_normal) + abs(pbr_albedo) + abs(pbr_gi_radiance) "
        "+\n"
        "        abs(pbr_ao_response), vec3(1.0)) + abs(pbr_reflectivity) + abs(pbr_roughness) + length(pbr_uv) +\n"
        "        (pbr_relief ? 1.0 : 0.0) + (pbr_valid_frame ? 1.0 : 0.0);\n"
        "    pica_color.a = pbr_any;\n";
    Case off;
    off.control = 0;
    Case native = off;
    native.control = 3;
    Probe probe;
    Bytes plain = SurfaceBlock({0.3f, 0.4f, 0.866f, 0}, {1.5f, 1.2f, 1.0f, 0});
    plain.Words(48, {1, 0, 1, 0});
    Bytes baked = plain;
    baked.Set(2960, {0, 1, 0, 1}).Set(2976, {1, 1, 1, 0});
    const std::string shader = ProbeShader(declarations, code, neutral);
    auto run = [&](const Case& c, const Bytes& surface) {
        auto images = probe.Run(shader, {c}, surface, true);
        return images.empty() ? vk::OffscreenImage{} : images[0];
    };
    const vk::OffscreenImage disabled = run(off, plain);
    ASSERT_FALSE(disabled.pixels.empty());
    EXPECT_EQ(disabled.Float(3, 3, 3), 0.0f) << "every hoisted value neutral";
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(disabled.Float(3, 3, c), off.albedo[c]) << "the combiner colour untouched";
    Case pbr_only = off;
    pbr_only.control = 1;
    const vk::OffscreenImage native_plain = run(native, plain), native_baked = run(native, baked);
    const vk::OffscreenImage surface_plain = run(pbr_only, plain), surface_baked = run(pbr_only, baked);
    ASSERT_FALSE(native_baked.pixels.empty());
    ASSERT_FALSE(surface_baked.pixels.empty());
    EXPECT_EQ(native_plain.pixels, native_baked.pixels) << "native lighting turns the baked reference off";
    EXPECT_NE(surface_plain.pixels, surface_baked.pixels) << "without it the reference applies";
}

}  // namespace
}  // namespace pbr_shader_lavapipe_test
