// The uber effect program drawn on lavapipe (validation on, every message fails): one full-screen draw of
// the hooked fixture per case, with the 160-byte block at set 0 binding 15 and the draw state in push
// constants, and the guides read back from their eight colour outputs.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"
#include "frelk/wexor/shaders/PicaUberEffectProgram.h"
#include "tests/frelk/wexor/shaders/PicaUberEffectFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Wexor;
namespace vulkan = wexor::test::vulkan;
namespace Flag = PicaEffectDecisionFlag;

// Width and height of the target. Draw reads the texel in row 1, column 1.
constexpr std::uint32_t kSize = 4;
// Has to match the z that kVertex writes. 0.25 is a power of two, so its bits can be compared for
// equality.
constexpr float kFragmentDepth = 0.25f;
constexpr float kFogColor[3] = {0.2f, 0.4f, 0.6f};

// A full-screen triangle at depth 0.25 with the inputs the generated fragment shaders read.
constexpr const char* kVertex = R"glsl(#version 450
layout(location=0) out vec4 pica_primary_color;
layout(location=1) out vec2 pica_texcoord0;
layout(location=2) out vec2 pica_texcoord1;
layout(location=3) out vec2 pica_texcoord2;
layout(location=5) out vec4 pica_normquat;
layout(location=6) out vec3 pica_view;
void main() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(p * 2.0 - 1.0, 0.25, 1.0);
    pica_primary_color = vec4(1.0);
    pica_texcoord0 = p;
    pica_texcoord1 = p;
    pica_texcoord2 = p;
    pica_normquat = vec4(0.0, 0.0, 0.0, 1.0);
    pica_view = vec3(0.0, 0.0, 1.0);
}
)glsl";

// Guides at locations 1 to 7.
enum Guide { kNormal = 0, kMaterial, kMotion, kAmbient, kFog, kGeometry, kAlbedo };

// Guide g comes from colour output g + 1. The geometry output is an integer format, so its words
// belong in `geometry`; the same bits in guides[kGeometry] are not meaningful as floats.
struct Drawn {
    std::array<std::array<float, 4>, 7> guides{};
    std::array<std::uint32_t, 4> geometry{};
};

// Appends the raw bytes of `count` values, so T must be trivially copyable. The count is in
// elements: 12 floats add 48 bytes.
template <typename T>
void Append(std::vector<std::byte>& bytes, const T* values, std::size_t count) {
    const auto* begin = reinterpret_cast<const std::byte*>(values);
    bytes.insert(bytes.end(), begin, begin + sizeof(T) * count);
}

// Each test gets its own runner and its own compiled vertex shader, and may call Draw several
// times with them.
class PicaUberEffectLavapipe : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so Draw can rely on the runner and
    // the vertex shader being there.
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_uber_lavapipe");
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error, true, true);
        ASSERT_NE(runner_, nullptr) << error;
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(kVertex, vulkan::ShaderStage::Vertex, "uber_quad.vert", &vertex_));
    }

    // Draws the fixture's uber program with `decisions`; the centre pixel's guides.
    Drawn Draw(const wexor::test::UberFixture& fixture, const PicaEffectDecisions& decisions,
               std::array<float, 4> rigid_motion = {}) {
        // Returns a value, so it can use only the EXPECT forms. A failed check is recorded and the
        // function carries on.
        PicaUberEffectProgramRequest request;
        request.source = fixture.source;
        request.layout = fixture.layout;
        EXPECT_TRUE(PicaUberEffectSupports(decisions, request));
        vulkan::OffscreenDraw draw;
        draw.width = draw.height = kSize;
        draw.format = vulkan::ColorFormat::Rgba32F;
        draw.vertex_spirv = vertex_;
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(BuildPicaUberEffectProgram(request), vulkan::ShaderStage::Fragment,
                                                 "uber.frag", &draw.fragment_spirv));
        // Location 6 is the geometry guide, whose shader output is unsigned integers. The
        // attachment format has to be of the same kind as the output.
        for (int location = 1; location <= 7; ++location) {
            draw.guide_formats.push_back(location == 6 ? vulkan::ColorFormat::Rgba32Ui : vulkan::ColorFormat::Rgba32F);
        }
        const PicaUberEffectBlock block = PackPicaUberEffectBlock(decisions, {});
        Append(draw.uniform_data, block.data(), block.size());
        draw.uniform_binding = 15;
        draw.storage_binding = 5;
        // Laid out as the fixture's std140 block: combiner_buffer_color, fog_color with alpha 1,
        // then texture_lod_bias. That covers the block only without lut_shadow, which would make
        // it longer.
        const float uniforms[12] = {0, 0, 0, 0, kFogColor[0], kFogColor[1], kFogColor[2], 1, 0, 0, 0, 0};
        vulkan::OffscreenUniformBuffer fragment_uniforms{4, {}};
        Append(fragment_uniforms.data, uniforms, 12);
        draw.extra_uniforms.push_back(fragment_uniforms);
        // Bindings 1 to 3 are the three texture units, each filled with a 2 by 2 white image.
        for (std::uint32_t binding = 1; binding <= 3; ++binding) {
            draw.rgba8_images.push_back({binding, 2, 2, std::vector<std::uint32_t>(4, 0xffffffffu)});
        }
        // The push constants are 32 bytes: the rigid motion at offset 0 and the jitter at offset
        // 16. The order of the two Append calls sets that layout.
        const float jitter[4] = {};
        Append(draw.push_constants, rigid_motion.data(), 4);
        Append(draw.push_constants, jitter, 4);
        vulkan::OffscreenImage image;
        std::string error;
        Drawn drawn;
        EXPECT_TRUE(runner_->Draw(draw, image, &error)) << error;
        // After a failed draw the guides may be missing. The zeroed result goes back instead of
        // indexing into an empty list, and the failed EXPECT above already marks the test.
        if (image.guides.size() != 7) return drawn;
        // Both guide formats take 16 bytes a texel, so row 1, column 1 starts at (4 + 1) * 16 =
        // 80.
        const std::size_t texel = (std::size_t{1} * kSize + 1) * 16;
        for (int g = 0; g < 7; ++g)
            std::memcpy(drawn.guides[g].data(), image.guides[g].data() + texel, 16);
        std::memcpy(drawn.geometry.data(), image.guides[kGeometry].data() + texel, 16);
        return drawn;
    }

    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    std::vector<std::uint32_t> vertex_;
};

// A tolerance of 0 asks for equality, which suits values that reach the guide without rounding.
void ExpectGuide(const std::array<float, 4>& guide, std::array<float, 4> expected, float tolerance, const char* what) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(guide[c], expected[c], tolerance) << what << " channel " << c;
}

// Alpha carries the fog factor. Without the native flag the guide is black with factor 1, the
// factor at which the fixture's mix leaves the colour unfogged.
TEST_F(PicaUberEffectLavapipe, FogGuideCarriesTheFogOrBlack) {
    const auto fixture = wexor::test::MakeUberFixture({.normal = true});
    const Drawn native = Draw(fixture, {.flags = Flag::FogGuide | Flag::NativeFogGuide});
    ExpectGuide(native.guides[kFog], {kFogColor[0], kFogColor[1], kFogColor[2], wexor::test::kUberFixtureFogFactor},
                1e-6f, "native fog");
    const Drawn black = Draw(fixture, {.flags = Flag::FogGuide});
    ExpectGuide(black.guides[kFog], {0, 0, 0, 1}, 0.0f, "black fog");
}

TEST_F(PicaUberEffectLavapipe, GeometryGuideHoldsDepthOneUnlessItCarriesTheDepth) {
    // The fixture's shader depth is a copy of gl_FragCoord.z, so both rounds expect the same depth
    // bits although the program reads them from different places.
    for (bool shader_depth : {false, true}) {
        const auto fixture = wexor::test::MakeUberFixture({.shader_depth = shader_depth});
        const Drawn plain = Draw(fixture, {.flags = 0});
        EXPECT_EQ(plain.geometry, (std::array<std::uint32_t, 4>{0, 0, 0, 0x3F800000u}));
        PicaEffectDecisions outline{.flags = Flag::OutlineGeometryGuide | Flag::NormalGuide};
        // Draw also checks support, so normal source 5 has to work here without surface lighting
        // and without capability 0.
        outline.normal_writer = 1;
        outline.normal_source = 5;
        // This flag needs capability 32, so it would make the decisions unsupported for the
        // fixture without shader depth.
        if (shader_depth) outline.flags |= Flag::SourceWritesDepth;
        const Drawn drawn = Draw(fixture, outline);
        std::uint32_t depth_bits;
        std::memcpy(&depth_bits, &kFragmentDepth, 4);
        EXPECT_EQ(drawn.geometry[3], depth_bits) << shader_depth;
        EXPECT_NE(drawn.geometry[0], 0u) << "no encoded normal";
        // The view axis (0, 0, 1) mapped by n * 0.5 + 0.5 is (0.5, 0.5, 1).
        ExpectGuide(drawn.guides[kNormal], {0.5f, 0.5f, 1.0f, 1.0f}, 1e-6f, "normal guide");
        // The clear flag wins over the outline flags that are still set: the guide returns to
        // zeros with depth 1.
        outline.flags |= Flag::OutlineCanvasClear;
        EXPECT_EQ(Draw(fixture, outline).geometry, (std::array<std::uint32_t, 4>{0, 0, 0, 0x3F800000u}));
    }
}

// Writers 0 and 1 leave the material alone. Writer 2 clears it before the mask is written, so
// alpha 1 survives; writer 3 clears after the mask, so alpha goes too.
TEST_F(PicaUberEffectLavapipe, MaterialBaselinesClearAtTheirPlaceAroundTheReactiveMask) {
    const auto fixture = wexor::test::MakeUberFixture({});
    const float weight = 127.0f / 255.0f;
    struct Case {
        std::uint8_t writer;
        std::array<float, 4> expected;
    };
    // Explicit material (0.3, 0.6), then the destination-dependent reactive mask (alpha 1).
    const Case cases[] = {
        {0, {0.3f, 0.6f, weight, 1}}, {1, {0.3f, 0.6f, weight, 1}}, {2, {0, 0, 0, 1}}, {3, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        PicaEffectDecisions d{.flags = Flag::MaterialGuide | Flag::ExplicitMaterial | Flag::ReactiveMask};
        d.material_writer = c.writer;
        d.reactive_mask = 3;
        d.material_reflectivity = 0.3f;
        d.material_roughness = 0.6f;
        ExpectGuide(Draw(fixture, d).guides[kMaterial], c.expected, 1e-6f, "material");
    }
}

// Python: peak = 0.1, energy = 0.2126 * 0.1 + 0.7152 * 0.05 + 0.0722 * 0.02; r = smoothstep(0.015, 0.3,
// max(peak, energy)) = 0.21379; mix(0.12, 1.0, r) = 0.308138, mix(0.72, 0.16, r) = 0.600276.
TEST_F(PicaUberEffectLavapipe, CalibratedSpecularMaterialFollowsTheSecondaryColour) {
    // No ExplicitMaterial flag is set, so the material is derived from the secondary colour.
    // Energy is about 0.0585, so the peak of 0.1 decides: (0.1 - 0.015) / 0.285 = 0.298, which
    // smoothstep turns into 0.2138. Alpha stays 0 because no reactive mask is asked for.
    const Drawn drawn = Draw(wexor::test::MakeUberFixture({}), {.flags = Flag::MaterialGuide});
    ExpectGuide(drawn.guides[kMaterial], {0.3081379965765445f, 0.6002758203603807f, 127.0f / 255.0f, 0.0f},
                1.0f / 255.0f, "calibrated material");
}

TEST_F(PicaUberEffectLavapipe, MotionGuideComesFromThePushConstants) {
    // The three non-zero values are exact binary fractions, so they must come back unchanged.
    const Drawn drawn =
        Draw(wexor::test::MakeUberFixture({}), {.flags = Flag::RigidMotionGuide}, {0.125f, -0.25f, 2.0f, 0.0f});
    ExpectGuide(drawn.guides[kMotion], {0.125f, -0.25f, 2.0f, 0.0f}, 0.0f, "motion");
}

}  // namespace
