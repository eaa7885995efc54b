// The shell vertex shader on lavapipe: four quads of the shell, each in its own quadrant of the target,
// carry masks in both words; a page of sector s must drop exactly the quads whose mask has bit s, and the
// page placement must land the clip position in the page's part of the atlas, scaled by w.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

namespace vulkan = wexor::test::vulkan;
using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowShellVertex;
using Frelk::RendererDuomar::RoomShadowShellVertexShader;
using Frelk::RendererDuomar::RoomShadowShellVertices;

constexpr std::uint32_t kSide = 8;

constexpr const char* kFragment = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0); }
)";

// Quads over the quadrants (-x -y), (+x -y), (-x +y), (+x +y) of clip space, with these masks.
constexpr std::array<std::uint64_t, 4> kQuadMasks = {1ull << 31, 1ull << 32, 1ull | (1ull << 63), 0};

RoomShadowShell QuadrantShell() {
    RoomShadowShell shell;
    shell.room_key = 5;
    shell.resolution = 512;
    shell.interior = true;
    for (int q = 0; q < 4; ++q) {
        const float x0 = (q % 2 == 0) ? -1.0f : 0.0f;
        const float y0 = (q / 2 == 0) ? -1.0f : 0.0f;
        const auto base = static_cast<std::uint32_t>(shell.positions.size());
        shell.positions.push_back({x0, y0, 0.5f});
        shell.positions.push_back({x0 + 1.0f, y0, 0.5f});
        shell.positions.push_back({x0 + 1.0f, y0 + 1.0f, 0.5f});
        shell.positions.push_back({x0, y0 + 1.0f, 0.5f});
        shell.indices.insert(shell.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        shell.sector_masks.insert(shell.sector_masks.end(), {kQuadMasks[q], kQuadMasks[q]});
    }
    return shell;
}

std::vector<std::byte> Bytes(const void* data, std::size_t size) {
    std::vector<std::byte> bytes(size);
    std::memcpy(bytes.data(), data, size);
    return bytes;
}

class RoomShadowShellLavapipe : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_room_shadow_shell_lavapipe");
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error);
        ASSERT_NE(runner_, nullptr) << error;
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(RoomShadowShellVertexShader(), vulkan::ShaderStage::Vertex,
                                                 "room_shadow_shell.vert", &vertex_));
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(kFragment, vulkan::ShaderStage::Fragment, "room_shadow_shell.frag",
                                                 &fragment_));
    }

    // The shell drawn for a page of `sector`, with world_to_light_clip = `scale` x identity.
    vulkan::OffscreenImage Draw(std::uint32_t sector, std::array<float, 4> scale_offset, float scale = 1.0f) {
        const std::vector<RoomShadowShellVertex> vertices = RoomShadowShellVertices(QuadrantShell());
        vulkan::OffscreenDraw draw;
        draw.vertex_spirv = vertex_;
        draw.fragment_spirv = fragment_;
        draw.width = kSide;
        draw.height = kSide;
        draw.vertex_count = static_cast<std::uint32_t>(vertices.size());
        draw.vertex_data = Bytes(vertices.data(), vertices.size() * sizeof(RoomShadowShellVertex));
        draw.vertex_stride = sizeof(RoomShadowShellVertex);
        draw.vertex_attributes = {{0, 3, 0, false}, {1, 2, 12, true}};
        std::array<float, 32> transform{};  // view_to_world (unused), then world_to_light_clip
        for (int i = 0; i < 4; ++i) {
            transform[16 + 5 * i] = scale;
        }
        draw.extra_uniforms = {{30, Bytes(transform.data(), sizeof(transform))}};
        std::array<std::uint32_t, 5> page{};
        std::memcpy(page.data(), scale_offset.data(), 16);
        page[4] = sector;
        draw.push_constants = Bytes(page.data(), sizeof(page));
        vulkan::OffscreenImage image;
        std::string error;
        EXPECT_TRUE(runner_->Draw(draw, image, &error)) << error;
        return image;
    }

    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    std::vector<std::uint32_t> vertex_;
    std::vector<std::uint32_t> fragment_;
};

TEST_F(RoomShadowShellLavapipe, APageDropsExactlyTheTrianglesMaskedInItsSector) {
    const struct {
        std::uint32_t sector;
        std::array<bool, 4> drawn;
    } cases[] = {
        {31, {false, true, true, true}},  // the top bit of the low word
        {32, {true, false, true, true}},  // the lowest bit of the high word
        {0, {true, true, false, true}},  {63, {true, true, false, true}}, {5, {true, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sector " + std::to_string(c.sector));
        const vulkan::OffscreenImage image = Draw(c.sector, {1.0f, 1.0f, 0.0f, 0.0f});
        ASSERT_EQ(image.pixels.size(), std::size_t{kSide} * kSide * 4);
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const int quad = (x < kSide / 2 ? 0 : 1) + (y < kSide / 2 ? 0 : 2);
                EXPECT_EQ(image.Byte(x, y, 0), c.drawn[quad] ? 255 : 0) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST_F(RoomShadowShellLavapipe, ThePagePlacementScalesAndOffsetsByClipW) {
    // With w = 2, scale 0.5 and offset -0.5 the whole clip square lands in the top-left quarter of the
    // atlas; an offset not multiplied by w would shift it by a quarter of that.
    const vulkan::OffscreenImage image = Draw(5, {0.5f, 0.5f, -0.5f, -0.5f}, 2.0f);
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const bool inside = x < kSide / 2 && y < kSide / 2;
            EXPECT_EQ(image.Byte(x, y, 0), inside ? 255 : 0) << "pixel " << x << "," << y;
        }
    }
}

}  // namespace
