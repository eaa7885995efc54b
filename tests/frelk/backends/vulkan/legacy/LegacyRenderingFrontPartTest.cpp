// The legacy front's calls over the legacy part without a renderer: a draw from a buffer refuses a packed
// vertex layout that does not match the loaded program's stride (naming both) before it asks for the
// legacy render pass, and goes nowhere outside a frame; a texture deleted while a frame is recorded is
// retired to the frame slot, never destroyed, and outside a frame without a device it is only forgotten.
// The host stands in for the backend's core and counts what it is asked.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingFront.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"

namespace {

using Frelk::BufferAllocation;
using Frelk::FrameState;
using Frelk::TextureRecord;

// Answers the frame state it holds and counts the pass openings, retirements and destructions; the pass
// never opens, so nothing is recorded. Everything that would make a GPU object fails the test.
class FrontPartHost final : public Frelk::LegacyRenderingFrontHost {
public:
    VkImage CreateDeviceImage(const VkImageCreateInfo&, VkDeviceMemory*, const char* what) override {
        throw std::logic_error(what);
    }
    VkImageView CreateImageView(VkImage, VkFormat, VkImageAspectFlags, std::uint32_t, const char* what) override {
        throw std::logic_error(what);
    }
    VkCommandBuffer BeginImmediateCommands() override { throw std::logic_error("immediate commands"); }
    void EndImmediateCommands(VkCommandBuffer) override {}
    void TransitionImageLayout(VkImage, std::uint32_t, std::uint32_t, VkImageLayout, VkImageLayout) override {}
    void RecreateSampler(TextureRecord&) override {}
    void DestroyTexture(TextureRecord&) override { ++destroyedTextures; }
    void DestroyBuffer(BufferAllocation&) override {}
    void EnsureFrameUniformCapacity(VkDeviceSize, VkDeviceSize) override {}
    VkDescriptorSet AllocateTextureDescriptorSet() override { throw std::logic_error("descriptor set"); }

    Frelk::LegacyRenderingFrame LegacyFrame() override { return {}; }
    FrameState& LegacyFrameState() override { return frame; }
    Frelk::LegacyDrawFrame CurrentLegacyDrawFrame() override { return {}; }
    void BeginRenderPassIfNeeded() override { ++passRequests; }
    void ApplyDynamicViewportAndScissor() override {}
    void CheckLegacyScreenExtent() override {}
    VkDevice LegacyDevice() const override { return VK_NULL_HANDLE; }
    VkPhysicalDevice LegacyPhysicalDevice() const override { return VK_NULL_HANDLE; }
    BufferAllocation CreateBuffer(VkDeviceSize, VkBufferUsageFlags, VkMemoryPropertyFlags, bool) override {
        throw std::logic_error("buffer");
    }
    void CreateTextureImage(TextureRecord&, const std::uint8_t*, std::uint32_t, std::uint32_t) override {}
    void UploadTextureLevel(TextureRecord&, std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t) override {
    }
    void RetireNativePicaTexture(TextureRecord&) override { ++retiredTextures; }
    VkShaderModule CompileShaderModule(const std::string&, bool, const char* name) override {
        throw std::logic_error(name);
    }
    void DestroyGraphicsPipelines() override {}
    std::vector<std::uint8_t> ReadSwapchainRgba8(std::uint32_t*, std::uint32_t*, bool*) override { return {}; }

    FrameState frame;
    int passRequests = 0;
    int retiredTextures = 0;
    int destroyedTextures = 0;
};

// The front with the frame cycle's calls doing nothing, attached to the part and host it is given.
class FrontUnderTest final : public Frelk::LegacyRenderingFront {
public:
    FrontUnderTest(Frelk::LegacyRenderingApi& legacy, FrontPartHost& host, Frelk::VulkanReleaseQueue& releases) {
        AttachLegacyFront(legacy, host, releases);
    }
    void Init() override {}
    void OnResize() override {}
    void StartFrame() override {}
    void EndFrame() override {}
    void FinishRender() override {}
    void* GetTextureById(int) override { return nullptr; }
};

class LegacyRenderingFrontPartTest : public testing::Test {
protected:
    // Loads a program of the pair (1, 2) drawing `strideFloats` floats a vertex.
    void LoadProgram(std::uint32_t strideFloats) {
        Frelk::VulkanShaderProgram& program = legacy_.programs_[{1, 2}];
        program.shaderId0 = 1;
        program.shaderId1 = 2;
        program.vertexStride = strideFloats * 4;
        front_.LoadShader(reinterpret_cast<Frelk::ShaderProgram*>(&program));
    }

    Frelk::NativePicaShaderResolution shaders_;
    Frelk::LegacyRenderingApi legacy_{shaders_};
    Frelk::VulkanReleaseQueue releases_;
    FrontPartHost host_;
    FrontUnderTest front_{legacy_, host_, releases_};
};

TEST_F(LegacyRenderingFrontPartTest, DrawFromBufferChecksThePackedStrideBeforeAskingForThePass) {
    struct Case {
        const char* name;
        bool frameActive;
        std::uint64_t floatCount;
        std::uint64_t triangleCount;
        std::uint32_t programStrideFloats;
        std::optional<std::string> refusal;  // the message thrown, none when the draw goes on
        int passRequests;
    };
    const Case cases[] = {
        {"matching stride", true, 3 * 2 * 6, 2, 6, std::nullopt, 1},
        {"wider packing", true, 3 * 1 * 8, 1, 6,
         "WEXOR Vulkan packed vertex stride mismatch at draw 0: shader=1/2, "
         "packed=8 floats, pipeline=6 floats",
         0},
        {"count not a multiple of the vertices", true, 3 * 6 + 1, 1, 6,
         "WEXOR Vulkan packed vertex stride mismatch at draw 0: shader=1/2, packed=6 floats, pipeline=6 floats", 0},
        {"outside a frame", false, 3 * 1 * 8, 1, 6, std::nullopt, 0},
    };
    const VkBuffer buffer = reinterpret_cast<VkBuffer>(static_cast<std::uintptr_t>(0x1000));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        legacy_.legacyDrawCount_ = 0;
        host_.passRequests = 0;
        host_.frame.frameActive = test.frameActive;
        LoadProgram(test.programStrideFloats);
        if (test.refusal) {
            try {
                front_.DrawTrianglesFromBuffer(buffer, 0, test.floatCount, test.triangleCount);
                ADD_FAILURE() << "the draw was not refused";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), *test.refusal);
            }
        } else {
            front_.DrawTrianglesFromBuffer(buffer, 0, test.floatCount, test.triangleCount);
        }
        EXPECT_EQ(host_.passRequests, test.passRequests);
    }
}

TEST_F(LegacyRenderingFrontPartTest, DeleteTextureRetiresDuringAFrameAndForgetsTheId) {
    struct Case {
        const char* name;
        bool frameActive;
        bool knownId;
        int retired;
    };
    const Case cases[] = {
        {"during a frame", true, true, 1},
        {"outside a frame without a device", false, true, 0},
        {"unknown id during a frame", true, false, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        host_.retiredTextures = 0;
        host_.destroyedTextures = 0;
        host_.frame.frameActive = test.frameActive;
        const unsigned int id = front_.NewTexture();
        if (!test.knownId) {
            legacy_.textures_.erase(id);
        }
        front_.DeleteTexture(id);
        EXPECT_EQ(host_.retiredTextures, test.retired);
        EXPECT_EQ(host_.destroyedTextures, 0);
        EXPECT_FALSE(legacy_.textures_.contains(id));
    }
}

}  // namespace
