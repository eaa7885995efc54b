// Generated vertex shaders drawn on lavapipe under the validation layers: the depth fix-up seen through
// clipping, and a whole pipeline of a generated vertex shader and a generated fragment shader, whose
// interface the layers check, drawing the vertex colours, clamped, and mirrored by `flip_viewport`.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
using Vec4 = std::array<float, 4>;

// One vertex of PassThroughDraw: position, primary colour and texture coordinate 0 from inputs 0, 1, 2.
struct Vertex {
    Vec4 position;
    Vec4 color;
    Vec4 texcoord{0.5f, 0.5f, 0.0f, 1.0f};
};

constexpr std::uint32_t kSize = 4;

// The block "PicaVertexUniforms" as the renderer fills it (std140): b, flip_viewport, then i at 16 and f
// at 80.
std::vector<std::byte> PackVertexUniformBlock(const WexorPicaVertexUniformState& uniforms, bool flip_viewport) {
    std::vector<std::byte> block(80 + sizeof(uniforms.f));
    const std::int32_t flip = flip_viewport ? 1 : 0;
    std::memcpy(block.data(), &uniforms.b, 4);
    std::memcpy(block.data() + 4, &flip, 4);
    std::memcpy(block.data() + 16, uniforms.i.data(), sizeof(uniforms.i));
    std::memcpy(block.data() + 80, uniforms.f.data(), sizeof(uniforms.f));
    return block;
}

std::vector<std::uint32_t> Compile(const std::string& source, vulkan::ShaderStage stage, const char* name) {
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(source, stage, name, &words));
    return words;
}

// Feeds exactly the vertex inputs the compiled shader kept: inputs 0, 1, 2 from the vertex, any other
// from the position.
void SetVertices(vulkan::OffscreenDraw& draw, const std::vector<Vertex>& vertices) {
    draw.vertex_data.resize(vertices.size() * sizeof(Vertex));
    std::memcpy(draw.vertex_data.data(), vertices.data(), draw.vertex_data.size());
    draw.vertex_stride = sizeof(Vertex);
    draw.vertex_count = static_cast<std::uint32_t>(vertices.size());
    for (const std::uint32_t location : vulkan::SpirvInputLocations(draw.vertex_spirv)) {
        draw.vertex_attributes.push_back({location, 4, location < 3 ? location * 16 : 0});
    }
}

class VertexShaderLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("pica_vertex_shader_lavapipe");
        std::string error;
        // One generated vertex shader serves many fragment shaders, which read only some of its outputs.
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error, true, true);
        ASSERT_NE(runner_, nullptr) << error;
        const VertexShaderBuild build = PassThroughDraw().Generate();
        ASSERT_TRUE(build.ok) << build.error;
        vertex_ = build.shader.source;
        uniforms_ = build.shader.uniforms;
    }

    vulkan::OffscreenImage Draw(const std::vector<Vertex>& vertices, const std::vector<std::uint32_t>& fragment,
                                bool flip_viewport, std::vector<vulkan::OffscreenUniformBuffer> extra = {}) {
        vulkan::OffscreenDraw draw;
        draw.width = draw.height = kSize;
        draw.vertex_spirv = Compile(vertex_, vulkan::ShaderStage::Vertex, "generated.vert");
        draw.fragment_spirv = fragment;
        draw.uniform_data = PackVertexUniformBlock(uniforms_, flip_viewport);
        draw.storage_binding = 6;  // clear of the fragment shader's samplers
        draw.extra_uniforms = std::move(extra);
        SetVertices(draw, vertices);
        vulkan::OffscreenImage image;
        std::string error;
        EXPECT_TRUE(runner_->Draw(draw, image, &error)) << error;
        return image;
    }

    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    std::string vertex_;
    WexorPicaVertexUniformState uniforms_;
};

// Writes white wherever the triangle survives clipping.
constexpr const char* kWhiteFragment =
    "#version 450\nlayout(location=0) out vec4 color;\nvoid main() {\n    color = vec4(1.0);\n}\n";

// A triangle over the whole target at PICA depth z (w = 1).
std::vector<Vertex> FullScreen(float z) {
    const Vec4 white{1, 1, 1, 1};
    return {{{-1, -1, z, 1}, white}, {{3, -1, z, 1}, white}, {{-1, 3, z, 1}, white}};
}

TEST_F(VertexShaderLavapipe, DepthJustOutsideTheClipRangeIsSnappedOntoIt) {
    const std::vector<std::uint32_t> fragment = Compile(kWhiteFragment, vulkan::ShaderStage::Fragment, "white.frag");
    struct Row {
        float ndc_z;
        bool drawn;
    };
    const Row rows[] = {
        {0.0f, true},   {-0.5f, true},      {-1.0f, true},      {5e-7f, true},      {-1.000005f, true},
        {2e-6f, false}, {-1.00002f, false}, {0.000001f, false}, {-1.00001f, false}, {0.5f, false},
    };
    for (const Row& row : rows) {
        const vulkan::OffscreenImage image = Draw(FullScreen(row.ndc_z), fragment, false);
        ASSERT_EQ(image.pixels.size(), kSize * kSize * 4);
        EXPECT_EQ(image.Byte(1, 1, 0), row.drawn ? 255 : 0) << "PICA depth " << row.ndc_z;
    }
}

// Two rectangles: the top half in `top`, the bottom half in `bottom`.
std::vector<Vertex> Halves(const Vec4& top, const Vec4& bottom) {
    std::vector<Vertex> vertices;
    const auto rectangle = [&](float y0, float y1, const Vec4& color) {
        const Vec4 corners[] = {{-1, y0, -0.5f, 1}, {1, y0, -0.5f, 1}, {-1, y1, -0.5f, 1}, {1, y1, -0.5f, 1}};
        for (const int k : {0, 1, 2, 2, 1, 3}) {
            vertices.push_back({corners[k], color});
        }
    };
    rectangle(-1, 0, top);
    rectangle(0, 1, bottom);
    return vertices;
}

TEST_F(VertexShaderLavapipe, GeneratedStagesDrawTheVertexColoursAndFlip) {
    FragmentShaderDraw fragment_draw;
    fragment_draw.OnlyStage0({TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0}).RasterDepth();
    const FragmentShaderBuild fragment = fragment_draw.Generate(WexorPicaTevMode::Specialized);
    ASSERT_TRUE(fragment.ok) << fragment.error;
    const std::vector<std::uint32_t> fragment_spirv =
        Compile(fragment.shader->source, vulkan::ShaderStage::Fragment, "replace_primary.frag");
    const std::vector<vulkan::OffscreenUniformBuffer> fragment_uniforms = {
        {4, PackFragmentUniformBlock(fragment.shader->uniforms, 0.0f, 0.0f)}};

    // Components below 0 are made positive and those above 1 clamped to 1.
    const std::vector<Vertex> vertices = Halves({-0.5f, 1.5f, 0.25f, 1.0f}, {0.2f, 0.4f, 0.6f, 0.8f});
    const std::array<int, 4> top = {128, 255, 64, 255};
    const std::array<int, 4> bottom = {51, 102, 153, 204};
    for (const bool flip : {false, true}) {
        const vulkan::OffscreenImage image = Draw(vertices, fragment_spirv, flip, fragment_uniforms);
        ASSERT_EQ(image.pixels.size(), kSize * kSize * 4);
        for (std::uint32_t y = 0; y < kSize; ++y) {
            const std::array<int, 4>& expected = (y < kSize / 2) != flip ? top : bottom;
            for (std::uint32_t x = 0; x < kSize; ++x) {
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(image.Byte(x, y, c), expected[c], 1)
                        << "pixel " << x << "," << y << " channel " << c << (flip ? " flipped" : "");
                }
            }
        }
    }
}

}  // namespace
