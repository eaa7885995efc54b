// The legacy rendering API's pipelines built over a headless lavapipe device, without the renderer, with the
// validation layer on (every message fails the test, objects left alive at the device's end included).
// The Shadow 2D depth-encode pipeline draws clip-space rectangles into an R32_UINT target whose texels are
// read back against the encoding computed on the CPU ((depth24 << 8) | 255, the nearer rectangle winning,
// the clear texel elsewhere); the legacy pipeline cache gives one pipeline per key and a program's
// rebuild destroys only its own.
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SpirvShaderModule.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/backends/vulkan/shadow2d/Shadow2dDepthEncode.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;

// One pixel spans 2 / 16 = 0.125 clip units, so rectangle edges must be multiples of 0.125. It has
// to stay a constant expression, because the viewport below converts it with float{kSize}, which
// would otherwise be a narrowing error.
constexpr std::uint32_t kSize = 16;
// The render pass, the pipelines and the depth image all take this one format; they have to agree
// for the framebuffer and the draws to be valid.
constexpr VkFormat kDepthFormat = VK_FORMAT_D32_SFLOAT;
// Its low byte is 0x78 while an encoded depth ends in 0xFF, so an untouched texel cannot be
// mistaken for a written one.
constexpr std::uint32_t kClearTexel = 0x12345678u;

// An axis-aligned clip-space rectangle at one depth; its edges lie on pixel boundaries of the 16x16 target.
struct Rectangle {
    float x0, y0, x1, y1, z;
};

// What the encode shader writes for a depth, computed as the shader does, in 32-bit floats.
std::uint32_t EncodedTexel(float z) {
    // Truncates rather than rounds: 0.125 * 16777215 = 2097151.875 becomes 0x1FFFFF and the texel
    // 0x1FFFFFFF. The factor is 2^24 - 1, so depth 1 gives 0xFFFFFF and still fits after the shift
    // by 8; depth 0 gives 0x000000FF.
    const float clamped = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
    return (static_cast<std::uint32_t>(clamped * 16777215.0f) << 8) | 255u;
}

// Tests the pixel's centre. Centres lie at odd multiples of 1/16 and edges at multiples of 1/8, so
// none falls on an edge and the strict comparisons leave no tie. For edges at -0.5 and 0.5, pixel
// 4 (centre -0.4375) to pixel 11 (0.4375) are covered. Row 0 is at y = -1, as with Vulkan's
// downward y axis.
bool Covers(const Rectangle& rectangle, std::uint32_t x, std::uint32_t y) {
    const float cx = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
    const float cy = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
    return cx > rectangle.x0 && cx < rectangle.x1 && cy > rectangle.y0 && cy < rectangle.y1;
}

class LegacyRenderingApiLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_legacy_rendering_api");
        // Taken before the device exists, so that libraries loaded by its creation count as new
        // here and again in TearDown, which also takes in those loaded while the test ran.
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        legacy_.emplace(shaders_);
        legacy_->Attach({device_->PhysicalDevice(), device_->Device(), VK_NULL_HANDLE});
        // An empty layout is enough: the tests bind no descriptor sets and push no constants, only
        // a vertex buffer.
        auto layout = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
        CheckVk(vkCreatePipelineLayout(Device(), &layout, nullptr, &layout_), "vkCreatePipelineLayout");
        commands_.emplace(*device_);
    }

    // The part's shutdown, then the test's own objects, then the device: the layer reports what is left.
    void TearDown() override {
        // gtest runs TearDown even when SetUp stopped early, and then there may be no device to
        // clean up.
        if (!device_) {
            return;
        }
        // Vulkan forbids destroying objects that submitted work still uses, so the device must be
        // idle before the first destroy call.
        vkDeviceWaitIdle(Device());
        legacy_->DestroyPresentationPipelines();
        legacy_->DestroyWexorShadow2dPipeline();
        legacy_->DestroyWexorShadow2dRenderPass();
        legacy_->Detach();
        vkDestroyFramebuffer(Device(), framebuffer_, nullptr);
        DestroyHeadlessImage(*device_, color_);
        DestroyHeadlessImage(*device_, depth_);
        for (HeadlessBuffer& buffer : buffers_) {
            DestroyHeadlessBuffer(*device_, buffer);
        }
        for (VkShaderModule module : modules_) {
            vkDestroyShaderModule(Device(), module, nullptr);
        }
        // The command helper was built on the device and has to go before it.
        commands_.reset();
        vkDestroyPipelineLayout(Device(), layout_, nullptr);
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    VkDevice Device() const { return device_->Device(); }

    // A buffer the test destroys at the end; the reference stays valid.
    HeadlessBuffer& MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage) {
        // Draw keeps a pointer to its vertex buffer while it makes the readback buffer through a
        // second call; a vector could move the first one, a deque does not.
        return buffers_.emplace_back(MakeHeadlessBuffer(*device_, size, usage));
    }

    // The Shadow 2D target (colour at rest in the shader-read state, as the render pass expects) and its
    // framebuffer over the part's render pass.
    void MakeTarget() {
        // The sampled usage is needed although nothing samples the image: Vulkan allows the
        // shader-read layout only for images made with it or with input attachment usage. The
        // transfer usage is for the copy in Draw.
        color_ = MakeHeadlessImage(
            *device_, VK_FORMAT_R32_UINT, {kSize, kSize},
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT);
        depth_ = MakeHeadlessImage(*device_, kDepthFormat, {kSize, kSize}, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                   VK_IMAGE_ASPECT_DEPTH_BIT);
        // Needed once per target. Draw returns the image to this layout when it is done, so later
        // draws find it as the first one did.
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            Frelk::RecordBarrier(
                commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                Frelk::LevelBarrier(color_.image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 0, VK_ACCESS_SHADER_READ_BIT));
        });
        // Colour first, depth second: the clear values in Draw follow the same order.
        const std::array<VkImageView, 2> attachments = {color_.view, depth_.view};
        auto info = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
        // The render pass must exist by now, so a test calls this only after creating the encode
        // pipeline or the render pass itself.
        info.renderPass = legacy_->Shadow2dRenderPass();
        info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.width = kSize;
        info.height = kSize;
        info.layers = 1;
        CheckVk(vkCreateFramebuffer(Device(), &info, nullptr, &framebuffer_), "vkCreateFramebuffer");
    }

    // Draws the rectangles in order with `pipeline` into the target cleared to kClearTexel and reads its
    // texels back, row by row. A legacy pipeline takes its blend constants as dynamic state.
    std::vector<std::uint32_t> Draw(VkPipeline pipeline, const std::vector<Rectangle>& rectangles,
                                    bool legacyPipeline = false) {
        // Each rectangle becomes two triangles, six vertices of x, y, z, w or 96 bytes. With w = 1
        // the clip-space values pass through the perspective division unchanged.
        std::vector<float> vertices;
        for (const Rectangle& r : rectangles) {
            // Both triangles run in the same winding direction, so face culling would keep or drop
            // them together.
            const std::array<std::array<float, 2>, 6> corners = {
                {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}};
            for (const auto& [x, y] : corners) {
                vertices.insert(vertices.end(), {x, y, r.z, 1.0f});
            }
        }
        // Stays null when there is nothing to draw, because Vulkan allows no buffer of size zero.
        // The render pass still runs, so its clear reaches the target.
        const HeadlessBuffer* vertexBuffer = nullptr;
        if (!vertices.empty()) {
            vertexBuffer = &MakeBuffer(vertices.size() * sizeof(float), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
            std::memcpy(vertexBuffer->mapped, vertices.data(), vertices.size() * sizeof(float));
        }
        HeadlessBuffer& readback = MakeBuffer(std::uint64_t{kSize} * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            std::array<VkClearValue, 2> clears{};
            // The target has an integer format, so the clear goes through the uint32 member; a
            // float value would be read as its bit pattern.
            clears[0].color.uint32[0] = kClearTexel;
            // Clears to the far plane, so that the first rectangle over a pixel is not rejected by
            // older depths.
            clears[1].depthStencil = {1.0f, 0};
            auto begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
            begin.renderPass = legacy_->Shadow2dRenderPass();
            begin.framebuffer = framebuffer_;
            begin.renderArea = {{0, 0}, {kSize, kSize}};
            begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
            begin.pClearValues = clears.data();
            vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            const VkViewport viewport = {0.0f, 0.0f, float{kSize}, float{kSize}, 0.0f, 1.0f};
            const VkRect2D scissor = {{0, 0}, {kSize, kSize}};
            vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
            vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
            // State that a pipeline declares dynamic has to be set in the command buffer before
            // the draw.
            if (legacyPipeline) {
                const float blend[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                vkCmdSetBlendConstants(commandBuffer, blend);
            }
            if (vertexBuffer != nullptr) {
                const VkDeviceSize offset = 0;
                vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer->buffer, &offset);
                // Four floats make a vertex: one rectangle has 24 floats and draws 6 vertices.
                vkCmdDraw(commandBuffer, static_cast<std::uint32_t>(vertices.size() / 4), 1, 0, 0);
            }
            vkCmdEndRenderPass(commandBuffer);
            // Makes the copy wait for the colour writes of the pass and moves the image from the
            // layout the pass leaves it in to the one the copy reads.
            Frelk::RecordBarrier(
                commandBuffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT,
                Frelk::LevelBarrier(color_.image, 0, 1, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                                    VK_ACCESS_TRANSFER_READ_BIT));
            // The zeroed row length and image height mean tightly packed rows, which is what lets
            // the texels be copied out as one block.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {kSize, kSize, 1};
            vkCmdCopyImageToBuffer(commandBuffer, color_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer,
                                   1, &region);
            // Back to the layout the render pass expects at its start; without this the next Draw
            // on the same target would begin from the wrong one.
            Frelk::RecordBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                 Frelk::LevelBarrier(color_.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                     VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT));
            // The copy's writes must be made visible to the host explicitly before the mapped
            // memory is read.
            VkMemoryBarrier hostRead = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
            hostRead.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            hostRead.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
                                 &hostRead, 0, nullptr, 0, nullptr);
        });
        std::vector<std::uint32_t> texels(std::size_t{kSize} * kSize);
        std::memcpy(texels.data(), readback.mapped, texels.size() * 4);
        return texels;
    }

    // The texels the rectangles leave when each pixel keeps the nearest rectangle over its centre.
    static std::vector<std::uint32_t> Expected(const std::vector<Rectangle>& rectangles) {
        // Callers pass only rectangles inside the depth range: nothing is clipped here, and a
        // depth of 1.5 would be encoded as 1.
        std::vector<std::uint32_t> texels(std::size_t{kSize} * kSize, kClearTexel);
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                // Empty means that no rectangle covers the pixel, which depth 0, a valid result,
                // could not express.
                std::optional<float> nearest;
                for (const Rectangle& rectangle : rectangles) {
                    // For equal depths it does not matter which rectangle is kept, since both
                    // encode to the same texel.
                    if (Covers(rectangle, x, y) && (!nearest || rectangle.z < *nearest)) {
                        nearest = rectangle.z;
                    }
                }
                if (nearest) {
                    texels[std::size_t{y} * kSize + x] = EncodedTexel(*nearest);
                }
            }
        }
        return texels;
    }

    // A module of the Shadow 2D shader text, compiled as the part compiles it; destroyed at the end.
    VkShaderModule Module(bool vertex) {
        const std::string text = vertex ? Frelk::Renderer::BuildShadow2dDepthEncodeVertexShader()
                                        : Frelk::Renderer::BuildShadow2dDepthEncodeFragmentShader();
        // The list owns the module, so tests hand out the handle freely and leave its destruction
        // to TearDown.
        modules_.push_back(Frelk::CreateSpirvShaderModule(Device(), shaders_.Compile(text, vertex, "test")));
        return modules_.back();
    }

    std::set<std::string> librariesBefore_;
    std::optional<HeadlessLavapipeDevice> device_;
    // Declared before legacy_, which is constructed with it, so that it is also destroyed later.
    Frelk::NativePicaShaderResolution shaders_;
    std::optional<Frelk::LegacyRenderingApi> legacy_;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    std::optional<HeadlessCommands> commands_;
    HeadlessImage color_;
    HeadlessImage depth_;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
    std::deque<HeadlessBuffer> buffers_;  // references stay valid as it grows
    std::vector<VkShaderModule> modules_;
};

TEST_F(LegacyRenderingApiLavapipeTest, TheDepthEncodePipelineWritesTheNearestDepthOfEachTexel) {
    ASSERT_TRUE(legacy_->SupportsWexorShadow2dR32uiPipeline());
    legacy_->CreateWexorShadow2dDepthEncodePipeline(kDepthFormat, layout_);
    const VkPipeline pipeline = legacy_->Shadow2dPipeline();
    ASSERT_NE(pipeline, VK_NULL_HANDLE);
    // The same format and layout again must keep the existing pipeline; a second one would show up
    // as another handle.
    legacy_->CreateWexorShadow2dDepthEncodePipeline(kDepthFormat, layout_);
    EXPECT_EQ(legacy_->Shadow2dPipeline(), pipeline) << "made once";
    MakeTarget();
    struct Case {
        const char* name;
        std::vector<Rectangle> rectangles;
    };
    // In both overlap cases columns 4 to 9 are shared, the first rectangle ending at 0.25 and the
    // second starting at -0.5. With 0.125 against 0.375 those texels must be 0x1FFFFFFF, not
    // 0x5FFFFFFF. In the last case rows 0 to 7 keep the clear texel and rows 8 to 15 become
    // 0x000000FF.
    const Case cases[] = {
        {"nothing drawn keeps the clear texel", {}},
        {"one rectangle", {{-0.5f, -0.5f, 0.5f, 0.5f, 0.125f}}},
        {"the nearer drawn first stays", {{-1.0f, -1.0f, 0.25f, 1.0f, 0.125f}, {-0.5f, -1.0f, 1.0f, 1.0f, 0.375f}}},
        {"the nearer drawn last wins", {{-1.0f, -1.0f, 0.25f, 1.0f, 0.375f}, {-0.5f, -0.25f, 1.0f, 0.75f, 0.0625f}}},
        {"depths beyond the far plane are clipped",
         {{-1.0f, -1.0f, 1.0f, 0.0f, 1.5f}, {-1.0f, 0.0f, 1.0f, 1.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        std::vector<Rectangle> visible;
        for (const Rectangle& rectangle : c.rectangles) {
            // Vulkan clips depths outside 0 to 1, so these rectangles leave no texels. They are
            // still passed to Draw but taken out of the expectation.
            if (rectangle.z >= 0.0f && rectangle.z <= 1.0f) {
                visible.push_back(rectangle);
            }
        }
        EXPECT_EQ(Draw(pipeline, c.rectangles), Expected(visible)) << c.name;
    }
}

TEST_F(LegacyRenderingApiLavapipeTest, OnePipelinePerKeyAndARebuildDestroysOnlyItsProgramsPipelines) {
    // Creates the render pass alone; this test uses no encode pipeline, only ones from the cache.
    legacy_->CreateWexorShadow2dRenderPass(kDepthFormat);
    Frelk::VulkanShaderProgram program;
    program.vertexModule = Module(true);
    program.fragmentModule = Module(false);
    program.vertexStride = 4 * sizeof(float);
    struct Entry {
        std::uint64_t shaderId0;
        std::uint8_t depthTest;
        std::uint8_t cull;
        std::size_t pipelinesAfter;  // the cache's size once the entry was asked for
    };
    // The repeated entries add nothing. Turning the depth test off, changing the cull mode and
    // changing the shader id add one pipeline each, so the cache grows 1, 1, 2, 3, 4, 4.
    const Entry entries[] = {{1, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 2}, {1, 1, 2, 3}, {2, 1, 0, 4}, {2, 1, 0, 4}};
    std::vector<std::pair<Frelk::PipelineKey, VkPipeline>> made;
    for (const Entry& entry : entries) {
        Frelk::PipelineKey key;
        key.shaderId0 = entry.shaderId0;
        key.vertexStride = program.vertexStride;
        key.depthTest = entry.depthTest;
        key.depthMask = entry.depthTest;
        key.cull = entry.cull;
        // Modules, layout and render pass are the same for all entries, so only the key can cause
        // a new pipeline.
        const VkPipeline pipeline = legacy_->GetOrCreatePipeline(program, key, layout_, legacy_->Shadow2dRenderPass());
        ASSERT_NE(pipeline, VK_NULL_HANDLE);
        EXPECT_EQ(legacy_->PipelineCount(), entry.pipelinesAfter);
        for (const auto& [earlierKey, earlier] : made) {
            // Works in both directions: different keys must not share a pipeline, and equal keys
            // must not get two. No pipeline has been destroyed yet, so a handle cannot be a reused
            // one.
            EXPECT_EQ(earlier == pipeline, earlierKey == key) << "one pipeline per key";
        }
        made.emplace_back(key, pipeline);
    }
    // The legacy pipeline encodes as the Shadow 2D pipeline does (the same shaders, depth test on).
    MakeTarget();
    // The nearer rectangle comes second and overlaps the first in pixels 4 to 11 both ways; there
    // it must replace the farther depth. The first entry's pipeline has depth test and depth
    // writes on and cull 0.
    const std::vector<Rectangle> rectangles = {{-1.0f, -1.0f, 0.5f, 0.5f, 0.375f}, {-0.5f, -0.5f, 1.0f, 1.0f, 0.125f}};
    EXPECT_EQ(Draw(made.front().second, rectangles, true), Expected(rectangles));

    // The keys above leave the second shader id at its default, so the pair (2, 0) names the one
    // pipeline made for shader 2: 4 - 1 = 3.
    legacy_->DestroyPipelinesOfProgram(2, 0);
    EXPECT_EQ(legacy_->PipelineCount(), 3u) << "the other program keeps its three";
    legacy_->DestroyPipelinesOfProgram(3, 0);
    EXPECT_EQ(legacy_->PipelineCount(), 3u) << "a program without pipelines changes nothing";
    // Empties the cache whatever the program. TearDown makes the same call again, so it has to
    // work on an empty cache too.
    legacy_->DestroyPresentationPipelines();
    EXPECT_EQ(legacy_->PipelineCount(), 0u);
}

}  // namespace
}  // namespace wexor::test::vulkan
