// Instrumented fragment variants drawn on lavapipe (validation on, every message fails): the hooked
// fixture of the uber program's tests (its typed layout, fixed lighting colours and fog), instrumented by
// the variant builder, drawn full screen into eight colour outputs (PICA colour and the seven guides),
// and the centre pixel's guides compared with values computed on the CPU.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"
#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "tests/frelk/wexor/shaders/PicaUberEffectFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Wexor;
namespace vulkan = wexor::test::vulkan;
using Feature = PicaShaderInstrumentationFeature;
namespace Flag = PicaEffectDecisionFlag;

constexpr std::uint32_t kSize = 4;
constexpr float kFragmentDepth = 0.25f;
constexpr float kFogColor[3] = {0.2f, 0.4f, 0.6f};
// The previous clip position is the current one moved by this much (clip x, clip y); the current one is
// written with w = 2, so only the division by w gives back the screen position.
constexpr float kPreviousClipShift[2] = {-0.1f, 0.2f};

std::uint32_t Bit(Feature feature) {
    return static_cast<std::uint32_t>(feature);
}

// A full-screen triangle at depth 0.25 with every input a variant may read: the generated shader's, the
// clip positions at 7 and 8 and the typed surface normal at 9. The view vector follows the position, so
// its screen derivatives span a face that looks at the viewer.
std::string VertexShader(std::array<float, 3> surface_normal, std::array<float, 4> primary) {
    return "#version 450\n"
           "layout(location=0) out vec4 pica_primary_color;\n"
           "layout(location=1) out vec2 pica_texcoord0;\n"
           "layout(location=2) out vec2 pica_texcoord1;\n"
           "layout(location=3) out vec2 pica_texcoord2;\n"
           "layout(location=5) out vec4 pica_normquat;\n"
           "layout(location=6) out vec3 pica_view;\n"
           "layout(location=7) out vec4 wexor_current_clip;\n"
           "layout(location=8) out vec4 wexor_previous_clip;\n"
           "layout(location=9) out vec3 pica_surface_normal;\n"
           "void main() {\n"
           "    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);\n"
           "    vec4 clip = vec4(p * 2.0 - 1.0, 0.25, 1.0);\n"
           "    gl_Position = clip;\n"
           "    pica_primary_color = vec4(" +
           FixedLiteral(primary[0]) + ", " + FixedLiteral(primary[1]) + ", " + FixedLiteral(primary[2]) + ", " +
           FixedLiteral(primary[3]) +
           ");\n"
           "    pica_texcoord0 = p;\n"
           "    pica_texcoord1 = p;\n"
           "    pica_texcoord2 = p;\n"
           "    pica_normquat = vec4(0.0, 0.0, 0.0, 1.0);\n"
           "    pica_view = vec3(clip.xy, 1.0);\n"
           "    wexor_current_clip = clip * 2.0;\n"
           "    wexor_previous_clip = vec4(clip.xy + vec2(" +
           FixedLiteral(kPreviousClipShift[0]) + ", " + FixedLiteral(kPreviousClipShift[1]) +
           "), 0.25, 1.0);\n"
           "    pica_surface_normal = vec3(" +
           FixedLiteral(surface_normal[0]) + ", " + FixedLiteral(surface_normal[1]) + ", " +
           FixedLiteral(surface_normal[2]) + ");\n}\n";
}

// Guides at locations 1 to 7.
enum Guide { kNormal = 0, kMaterial, kDepthOrMotion, kAmbient, kFog, kGeometry, kAlbedo };

struct Drawn {
    std::array<std::array<float, 4>, 7> guides{};
    std::array<std::uint32_t, 4> geometry{};
};

// The CPU transcription of the geometry guide's normal decoder: the octahedral inverse of the encoder
// (packUnorm2x16 of p * 0.5 + 0.5, the lower hemisphere folded), normalised; 0 is the zero vector.
std::array<float, 3> DecodeGeometryNormal(std::uint32_t encoded) {
    if (encoded == 0) return {0, 0, 0};
    const float px = static_cast<float>(encoded & 0xffffu) / 65535.0f * 2.0f - 1.0f;
    const float py = static_cast<float>(encoded >> 16) / 65535.0f * 2.0f - 1.0f;
    float x = px, y = py;
    const float z = 1.0f - std::fabs(px) - std::fabs(py);
    if (z < 0.0f) {
        x = (1.0f - std::fabs(py)) * (px >= 0.0f ? 1.0f : -1.0f);
        y = (1.0f - std::fabs(px)) * (py >= 0.0f ? 1.0f : -1.0f);
    }
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// The variant with the locations it leaves free written as zero, so every attachment of the eight-output
// target is written (an unwritten one is a validation message) while the variant's own guides are as built.
std::string WithEveryLocationWritten(std::string text) {
    std::string declarations, statements;
    for (std::uint32_t location = 1; location <= 7; ++location) {
        if (HasOutputAtLocation(text, location, "")) continue;
        const std::string name = "wexor_test_unwritten" + std::to_string(location);
        const bool integer = location == 6;
        declarations +=
            "layout(location=" + std::to_string(location) + ") out " + (integer ? "uvec4 " : "vec4 ") + name + ";\n";
        statements += "    " + name + (integer ? " = uvec4(0u);\n" : " = vec4(0.0);\n");
    }
    text.insert(text.rfind('}'), statements);
    text.insert(text.find("void main()"), declarations);
    return text;
}

template <typename T>
void Append(std::vector<std::byte>& bytes, const T* values, std::size_t count) {
    const auto* begin = reinterpret_cast<const std::byte*>(values);
    bytes.insert(bytes.end(), begin, begin + sizeof(T) * count);
}

struct Row {
    wexor::test::UberFixtureOptions fixture;
    std::uint32_t features = 0;
    std::array<float, 3> surface_normal = {0, 0, 1};
    std::array<float, 4> rigid_motion = {};
    bool blended = false;
    bool vertex_surface_ready = true;
    bool vertex_motion_outputs = true;
    PicaSceneDomainGuideFeatures scene_domain{};
    bool specular_tev = false;  // the layout says the combiner reads the secondary (specular) colour
    // The vertex colour; the fixture's colour is it times its fixed lighting colour (0.5, 0.5, 0.5, 1).
    std::array<float, 4> primary = {1, 1, 1, 1};
    // Blending, in place of `blended`'s alpha blending when set: enabled, equation, source and
    // destination colour factors (the alpha factors follow them).
    std::optional<std::array<std::uint8_t, 4>> blend;
    const ReflectionMaterialParameters* reflection = nullptr;
};

class PicaFragmentInstrumentationLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_variant_lavapipe");
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error, true, true);
        ASSERT_NE(runner_, nullptr) << error;
    }

    // Builds the row's variant of the fixture and draws it; the centre pixel's guides.
    Drawn Draw(const Row& row) {
        const wexor::test::UberFixture fixture = wexor::test::MakeUberFixture(row.fixture);
        PicaFragmentInstrumentationRequest r;
        r.source = fixture.source;
        r.key = 0x116;
        r.features = row.features;
        r.framebuffer_width = r.framebuffer_height = kSize;
        r.depth_test = 1;
        r.depth_write = row.blended ? 0 : 1;
        r.blend.enabled = row.blended ? 1 : 0;
        r.blend.factors =
            row.blended ? std::array<std::uint8_t, 4>{6, 7, 6, 7} : std::array<std::uint8_t, 4>{1, 0, 1, 0};
        if (row.blend) {
            const auto [enabled, equation, source, destination] = *row.blend;
            r.blend.enabled = enabled;
            r.blend.equation = {equation, equation};
            r.blend.factors = {source, destination, source, destination};
            r.depth_write = enabled ? 0 : 1;
        }
        r.color_mask = 15;
        r.domain = 1;
        r.depth_compare = 4;
        r.perspective = 1;
        r.scene_domain = row.scene_domain;
        layout_ = fixture.layout;
        if (row.specular_tev)
            layout_.features |=
                static_cast<std::uint32_t>(Frelk::RendererDuomar::PicaShaderHookFeature::SecondaryColorFeedsSpecular);
        r.hook_layout = &layout_;
        r.reflection = row.reflection;
        r.vertex_surface_ready = row.vertex_surface_ready ? 1 : 0;
        r.vertex_motion_outputs = row.vertex_motion_outputs ? 1 : 0;
        variant_ = BuildPicaFragmentInstrumentationVariant(r);
        Drawn drawn;
        EXPECT_NE(variant_.applied_features, 0u);
        if (variant_.applied_features == 0) return drawn;
        vulkan::OffscreenDraw draw;
        draw.width = draw.height = kSize;
        draw.format = vulkan::ColorFormat::Rgba32F;
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(VertexShader(row.surface_normal, row.primary),
                                                 vulkan::ShaderStage::Vertex, "variant_quad.vert", &draw.vertex_spirv));
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(WithEveryLocationWritten(variant_.source),
                                                 vulkan::ShaderStage::Fragment, "variant.frag", &draw.fragment_spirv))
            << variant_.source;
        for (int location = 1; location <= 7; ++location)
            draw.guide_formats.push_back(location == 6 ? vulkan::ColorFormat::Rgba32Ui : vulkan::ColorFormat::Rgba32F);
        // The fixture's samplers sit at 1 to 3 and its uniform block at 4: the runner's own buffers go above.
        draw.uniform_binding = 15;
        draw.storage_binding = 5;
        const float uniforms[12] = {0, 0, 0, 0, kFogColor[0], kFogColor[1], kFogColor[2], 1, 0, 0, 0, 0};
        vulkan::OffscreenUniformBuffer fragment_uniforms{4, {}};
        Append(fragment_uniforms.data, uniforms, 12);
        draw.extra_uniforms.push_back(fragment_uniforms);
        for (std::uint32_t binding = 1; binding <= 3; ++binding)
            draw.rgba8_images.push_back({binding, 2, 2, std::vector<std::uint32_t>(4, 0xffffffffu)});
        const float jitter[4] = {};
        Append(draw.push_constants, row.rigid_motion.data(), 4);
        Append(draw.push_constants, jitter, 4);
        vulkan::OffscreenImage image;
        std::string error;
        EXPECT_TRUE(runner_->Draw(draw, image, &error)) << error;
        if (image.guides.size() != 7) return drawn;
        const std::size_t texel = (std::size_t{1} * kSize + 1) * 16;
        for (int g = 0; g < 7; ++g)
            std::memcpy(drawn.guides[g].data(), image.guides[g].data() + texel, 16);
        std::memcpy(drawn.geometry.data(), image.guides[kGeometry].data() + texel, 16);
        return drawn;
    }

    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    Frelk::RendererDuomar::PicaShaderHookLayout layout_;
    PicaFragmentInstrumentationVariant variant_;
};

void ExpectGuide(const std::array<float, 4>& guide, std::array<float, 4> expected, float tolerance, const char* what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(guide[c], expected[c], tolerance) << what << " channel " << c;
}

TEST_F(PicaFragmentInstrumentationLavapipe, NormalGuideTakesTheTypedSurfaceNormal) {
    struct Case {
        std::array<float, 3> surface_normal;
        bool typed;
        std::array<float, 4> expected;
    };
    const Case cases[] = {
        {{0, 0, 1}, true, {0.5f, 0.5f, 1.0f, 1.0f}},
        // Unnormalised on purpose: the guide normalises the authored normal.
        {{1.2f, 0, 1.6f}, true, {0.8f, 0.5f, 0.9f, 1.0f}},
        // Without the typed input the quaternion's (identity) rotation of z.
        {{1.2f, 0, 1.6f}, false, {0.5f, 0.5f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        const Drawn drawn = Draw({.features = Bit(Feature::NormalGuide),
                                  .surface_normal = c.surface_normal,
                                  .vertex_surface_ready = c.typed});
        EXPECT_EQ(variant_.typed_normal_guide, c.typed ? 1 : 0);
        EXPECT_EQ(variant_.effect_decisions.normal_source, c.typed ? 3 : 4);
        ExpectGuide(drawn.guides[kNormal], c.expected, 1e-5f, "normal guide");
    }
}

TEST_F(PicaFragmentInstrumentationLavapipe, FogGuideCarriesTheNativeFogColourAndFactor) {
    Drawn drawn = Draw({.fixture = {.fog = true}, .features = Bit(Feature::FogGuide)});
    EXPECT_TRUE(variant_.effect_decisions.flags & Flag::NativeFogGuide);
    ExpectGuide(drawn.guides[kFog], {kFogColor[0], kFogColor[1], kFogColor[2], wexor::test::kUberFixtureFogFactor},
                1e-6f, "native fog");
    drawn = Draw({.fixture = {.fog = false}, .features = Bit(Feature::FogGuide)});
    EXPECT_FALSE(variant_.effect_decisions.flags & Flag::NativeFogGuide);
    ExpectGuide(drawn.guides[kFog], {0, 0, 0, 1}, 0.0f, "no fog");
}

// The outline part encodes the normal guide's normal and the fragment depth's bits, the face-normal part
// the face of the view vector's derivatives (facing the viewer: +z) with its marker.
TEST_F(PicaFragmentInstrumentationLavapipe, GeometryGuideDecodesToTheNormalsAndTheDepthBits) {
    for (bool shader_depth : {false, true}) {
        const Drawn drawn = Draw(
            {.fixture = {.shader_depth = shader_depth},
             .features = Bit(Feature::NormalGuide) | Bit(Feature::OutlineGeometryGuide) | Bit(Feature::FaceNormalGuide),
             .surface_normal = {0.6f, 0.0f, -0.8f}});
        ASSERT_EQ(variant_.output_layout.writes_outline_geometry_guide, 1);
        ASSERT_EQ(variant_.output_layout.writes_face_normal_guide, 1);
        const std::array<float, 3> outline = DecodeGeometryNormal(drawn.geometry[0]);
        const std::array<float, 3> face = DecodeGeometryNormal(drawn.geometry[1]);
        const std::array<float, 3> expected_outline = {0.6f, 0.0f, -0.8f};
        const std::array<float, 3> expected_face = {0.0f, 0.0f, 1.0f};
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(outline[c], expected_outline[c], 1e-3f) << "outline normal " << c;
            EXPECT_NEAR(face[c], expected_face[c], 1e-3f) << "face normal " << c;
        }
        EXPECT_EQ(drawn.geometry[2], 1u);
        std::uint32_t depth_bits;
        std::memcpy(&depth_bits, &kFragmentDepth, 4);
        EXPECT_EQ(drawn.geometry[3], depth_bits) << shader_depth;
    }
}

// Python: peak = 0.1, energy = 0.2126 * 0.1 + 0.7152 * 0.05 + 0.0722 * 0.02; r = smoothstep(0.015, 0.3,
// max(peak, energy)) = 0.21379; mix(0.12, 1.0, r) = 0.308138, mix(0.72, 0.16, r) = 0.600276.
TEST_F(PicaFragmentInstrumentationLavapipe, CalibratedMaterialFollowsTheSecondaryColour) {
    Drawn drawn = Draw({.features = Bit(Feature::MaterialGuide), .specular_tev = true});
    ASSERT_TRUE(variant_.applied_features & Bit(Feature::MaterialGuide));
    EXPECT_FALSE(variant_.effect_decisions.flags & Flag::ExplicitMaterial);
    ExpectGuide(drawn.guides[kMaterial], {0.3081379965765445f, 0.6002758203603807f, 127.0f / 255.0f, 0.0f}, 1e-5f,
                "calibrated material");
    // A rule's explicit material instead, clamped as decided (roughness at least 0.02).
    const ReflectionMaterialParameters rule{0.3f, 0.001f};
    drawn = Draw({.features = Bit(Feature::MaterialGuide), .specular_tev = true, .reflection = &rule});
    ASSERT_TRUE(variant_.effect_decisions.flags & Flag::ExplicitMaterial);
    ExpectGuide(drawn.guides[kMaterial], {0.3f, 0.02f, 127.0f / 255.0f, 0.0f}, 1e-6f, "explicit material");
}

// A blended draw with the toon outline on: the transparent-depth overlay holds one minus the depth where
// the colour is visible, in its own guide or, when the rigid motion guide takes location 3, in that one.
TEST_F(PicaFragmentInstrumentationLavapipe, TransparentDepthOverlayHoldsOneMinusTheDepth) {
    const Row overlay{.features = Bit(Feature::OcclusionGuides) | Bit(Feature::NormalGuide),
                      .blended = true,
                      .scene_domain = {0, 1, 0}};
    Drawn drawn = Draw(overlay);
    ASSERT_TRUE(variant_.output_layout.scene_domain_transparent_depth_overlay);
    EXPECT_FALSE(variant_.effect_decisions.flags & Flag::TransparentDepthInRigidMotion);
    ExpectGuide(drawn.guides[kDepthOrMotion], {0, 0, 0, 1.0f - kFragmentDepth}, 1e-6f, "transparent depth");
    // The normal overlay carries the colour's alpha (1).
    EXPECT_NEAR(drawn.guides[kNormal][3], 1.0f, 1e-6f);
    Row with_motion = overlay;
    with_motion.features |= Bit(Feature::RigidMotionGuide);
    with_motion.rigid_motion = {0.125f, -0.25f, 2.0f, 0.0f};
    drawn = Draw(with_motion);
    EXPECT_TRUE(variant_.effect_decisions.flags & Flag::TransparentDepthInRigidMotion);
    ExpectGuide(drawn.guides[kDepthOrMotion], {0.125f, -0.25f, 2.0f, 1.0f - kFragmentDepth}, 1e-6f,
                "depth in the motion guide");
}

// The reactive mask's alpha in the material guide for each coverage of the blending, over the colour
// (0.4, 0.3, 0.2, 0.7) (no fog); the rest of the guide is its baseline zero.
TEST_F(PicaFragmentInstrumentationLavapipe, ReactiveAlphaFollowsTheCoverageOfTheBlending) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> blend;  // enabled, equation, source factor, destination factor
        std::uint8_t coverage;
        float alpha;
    };
    const Case cases[] = {
        {"source alpha", {1, 0, 6, 7}, 1, 0.7f},
        {"source colour", {1, 0, 2, 1}, 2, 0.4f},
        {"destination dependent (max)", {1, 4, 1, 1}, 3, 1.0f},
        {"destination dependent (one, one)", {1, 0, 1, 1}, 3, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = Draw({.fixture = {.fog = false},
                                  .features = Bit(Feature::ReactiveMask),
                                  .primary = {0.8f, 0.6f, 0.4f, 0.7f},
                                  .blend = c.blend});
        ASSERT_EQ(variant_.reactive_mask_written, 1);
        EXPECT_EQ(variant_.reactive_coverage, c.coverage);
        EXPECT_EQ(variant_.effect_decisions.reactive_mask, c.coverage);
        ExpectGuide(drawn.guides[kMaterial], {0, 0, 0, c.alpha}, 1e-6f, "reactive alpha");
    }
    // Opaque: no coverage and no mask; the guide keeps only its baseline, under the baseline's key.
    const Drawn drawn = Draw({.fixture = {.fog = false},
                              .features = Bit(Feature::ReactiveMask),
                              .primary = {0.8f, 0.6f, 0.4f, 0.7f},
                              .blend = std::array<std::uint8_t, 4>{0, 0, 1, 0}});
    EXPECT_EQ(variant_.applied_features, Bit(Feature::MaterialBaseline));
    EXPECT_EQ(variant_.reactive_mask_written, 0);
    EXPECT_EQ(variant_.key, 0x116u ^ 0x6d61746c62617365u);
    ExpectGuide(drawn.guides[kMaterial], {0, 0, 0, 0}, 0.0f, "baseline");
}

TEST_F(PicaFragmentInstrumentationLavapipe, RigidMotionGuideWithAndWithoutClipInputs) {
    // Without clip inputs: the push constants' motion, whatever their fourth value.
    for (float per_pixel : {0.0f, 1.0f}) {
        const Drawn drawn = Draw({.features = Bit(Feature::RigidMotionGuide),
                                  .rigid_motion = {0.125f, -0.25f, 2.0f, per_pixel},
                                  .vertex_motion_outputs = false});
        ExpectGuide(drawn.guides[kDepthOrMotion], {0.125f, -0.25f, 2.0f, 0.0f}, 0.0f, "motion without clips");
    }
    // With them: the push constants' motion unless their fourth value asks for the clip positions' own,
    // the previous screen position minus the current one, marked 3.
    Drawn drawn = Draw({.features = Bit(Feature::RigidMotionGuide), .rigid_motion = {0.125f, -0.25f, 2.0f, 0.0f}});
    ExpectGuide(drawn.guides[kDepthOrMotion], {0.125f, -0.25f, 2.0f, 0.0f}, 0.0f, "push-constant motion");
    drawn = Draw({.features = Bit(Feature::RigidMotionGuide), .rigid_motion = {0.125f, -0.25f, 2.0f, 1.0f}});
    ExpectGuide(drawn.guides[kDepthOrMotion], {kPreviousClipShift[0] * 0.5f, kPreviousClipShift[1] * 0.5f, 3.0f, 0.0f},
                1e-5f, "clip motion");
}

}  // namespace
