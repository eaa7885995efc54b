// A packed stream read by a real pipeline: every attribute declared as R32G32B32A32_SFLOAT at its packed
// offset, the vertex shader writing what it reads into a storage buffer, which must hold the repacked
// floats exactly. Lavapipe with the validation layers on; any message fails the test.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace wexor::test {
namespace {

using namespace Frelk::RendererDuomar;

TEST(PicaNriPackedVertexLavapipe, AVertexShaderReadsBackTheRepackedStream) {
    WEXOR_REQUIRE_LAVAPIPE("frelk_pica_packed_vertex_lavapipe");
    // Six vertices of 12 bytes: a signed-byte pair, an unsigned-byte triple, a short and a float, given in
    // the location order 6, 1, 4, 2.
    constexpr std::uint32_t kVertices = 6;
    constexpr std::uint32_t kStride = 12;
    std::vector<std::uint8_t> source(kVertices * kStride);
    for (std::uint32_t v = 0; v < kVertices; ++v) {
        std::uint8_t* vertex = &source[v * kStride];
        vertex[0] = static_cast<std::uint8_t>(0xF0 + v);  // negative signed bytes
        vertex[1] = static_cast<std::uint8_t>(v * 3);
        vertex[2] = static_cast<std::uint8_t>(200 + v);
        vertex[3] = static_cast<std::uint8_t>(v);
        vertex[4] = 0xFF;
        const auto shortValue = static_cast<std::int16_t>(-1000 * static_cast<int>(v) - 7);
        std::memcpy(vertex + 6, &shortValue, 2);
        const float floatValue = 0.25f * static_cast<float>(v) - 1.5f;
        std::memcpy(vertex + 8, &floatValue, 4);
    }
    const PicaNriSourceVertexStream stream{{0, kStride, 0}, source};
    const std::vector<PicaNriSourceVertexAttribute> attributes = {
        {6, 0, 0, 2, 0}, {1, 0, 1, 3, 2}, {4, 0, 2, 1, 6}, {2, 0, 3, 1, 8}};
    std::vector<PicaNriPackedVertexStream> packed;
    std::string error;
    ASSERT_TRUE(Frelk::Wexor::BuildPicaNriPackedVertexStreams(std::span(&stream, 1), attributes, packed, &error))
        << error;
    ASSERT_EQ(packed.size(), 1u);
    const PicaNriVertexInputLayout layout =
        Frelk::Wexor::BuildPicaNriVertexInputLayout(std::span(&stream.binding, 1), attributes);
    ASSERT_EQ(layout.error, "");
    const std::uint32_t packedStride = layout.bindings[0].stride;
    const std::size_t slots = layout.attributes.size();

    vulkan::OffscreenDraw draw;
    std::string shader = "#version 450\n";
    for (const PicaNriPackedVertexAttribute& attribute : layout.attributes) {
        shader += "layout(location=" + std::to_string(attribute.location) + ") in vec4 in" +
                  std::to_string(attribute.location) + ";\n";
        draw.vertex_attributes.push_back({attribute.location, 4, attribute.offset});
    }
    shader += "layout(std430,set=0,binding=1) buffer Out { vec4 values[]; };\nvoid main() {\n";
    for (std::size_t slot = 0; slot < slots; ++slot) {
        shader += "    values[gl_VertexIndex * " + std::to_string(slots) + " + " + std::to_string(slot) + "] = in" +
                  std::to_string(layout.attributes[slot].location) + ";\n";
    }
    shader += "    gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(shader, vulkan::ShaderStage::Vertex, "packed.vert", &draw.vertex_spirv));
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(
        "#version 450\nlayout(location=0) out vec4 color;\nvoid main() { color = vec4(1.0); }\n",
        vulkan::ShaderStage::Fragment, "packed.frag", &draw.fragment_spirv));
    draw.vertex_count = kVertices;
    draw.vertex_stride = packedStride;
    draw.vertex_data.resize(packed[0].bytes.size());
    std::memcpy(draw.vertex_data.data(), packed[0].bytes.data(), packed[0].bytes.size());
    draw.storage_data.assign(packed[0].bytes.size(), std::byte{0});

    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner = vulkan::OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;
    vulkan::OffscreenImage image;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;
    ASSERT_EQ(image.storage_data.size(), packed[0].bytes.size());
    EXPECT_EQ(std::memcmp(image.storage_data.data(), packed[0].bytes.data(), packed[0].bytes.size()), 0);
    // Spot check: vertex 1's signed bytes (0xF1, 3) at location 6, the last slot.
    float first;
    std::memcpy(&first, image.storage_data.data() + (1 * slots + slots - 1) * 16, 4);
    EXPECT_EQ(first, -15.0f);
}

}  // namespace
}  // namespace wexor::test
