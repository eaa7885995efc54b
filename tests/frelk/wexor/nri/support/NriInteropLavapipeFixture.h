/*
 * Gives each test a headless Vulkan device with an interop context on top, and checks at the end
 * how many messages NRI raised. Setup creates the device, initializes the context with the
 * fixture's telemetry and wraps the device's command buffer as frame 0. Teardown waits for the
 * GPU, shuts the context down and only then reads the counters. RendererImage makes a raw Vulkan
 * image outside the context, which a test can hand over through WrapRendererImage and name in
 * transitions built by Move.
 */
#pragma once
// The interop context over the headless lavapipe device with the renderer's validation telemetry, so that
// NRI's own validation is on; every NRI message fails the test unless the test expects it. Tests using it
// run in the isolated lavapipe CTest entry only.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "tests/platform/nri/support/NriTestDevice.h"
#include "tests/support/Isolated.h"

namespace wexor::test {

using Frelk::Wexor::NriInteropContext;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceTransition;

inline std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// Both states carry 0 as their second member, so only the access differs. The resource key is the
// image handle itself.
inline ResourceTransition Move(VkImage image, ResourceAccess before, ResourceAccess after) {
    return {Id(image), {before, 0}, {after, 0}};
}

// An image the renderer owns, with its memory.
class RendererImage {
public:
    // Failures are recorded with EXPECT, because gtest's ASSERT macros cannot be used in a
    // constructor.
    RendererImage(VkPhysicalDevice physicalDevice, VkDevice device) : device_(device) {
        VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {16, 16, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        EXPECT_EQ(vkCreateImage(device, &info, nullptr, &image_), VK_SUCCESS);
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, image_, &requirements);
        VkPhysicalDeviceMemoryProperties properties{};
        vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
        VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocate.allocationSize = requirements.size;
        // Takes the lowest memory type the image allows: with bits 0b1100 it stops at index 2. The
        // index starts at zero from the initializer, and the loop ends because Vulkan sets at
        // least one bit.
        while ((requirements.memoryTypeBits & (1u << allocate.memoryTypeIndex)) == 0) {
            ++allocate.memoryTypeIndex;
        }
        EXPECT_EQ(vkAllocateMemory(device, &allocate, nullptr, &memory_), VK_SUCCESS);
        EXPECT_EQ(vkBindImageMemory(device, image_, memory_, 0), VK_SUCCESS);
    }
    // The image goes before the memory it is bound to. GPU work using it must have finished by
    // then; the wait in TearDown comes too late for an image local to a test body.
    ~RendererImage() {
        vkDestroyImage(device_, image_, nullptr);
        vkFreeMemory(device_, memory_, nullptr);
    }
    // A copy would destroy the same image and memory twice.
    RendererImage(const RendererImage&) = delete;
    RendererImage& operator=(const RendererImage&) = delete;

    VkImage Image() const { return image_; }

private:
    // Borrowed, so the device has to outlive this object.
    VkDevice device_;
    VkImage image_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
};

class NriInteropLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_nri_interop_lavapipe");
        SetUpDevice();
    }

    // For fixtures built on this one that run in entries of their own.
    void SetUpDevice() {
        nri = std::make_unique<wexor::test::nri::NriTestDevice>();
        ASSERT_TRUE(nri->Valid());
        ASSERT_TRUE(Initialize(context, &telemetry)) << context.UnavailableReason();
        ASSERT_TRUE(context.WrapFrameCommandBuffer(0, nri->VulkanCommandBuffer()));
    }

    void TearDown() override {
        // gtest runs TearDown even when SetUp stopped early, and then there may be no device to
        // wait for.
        if (nri == nullptr) {
            return;
        }
        vkDeviceWaitIdle(nri->VulkanDevice());
        // Shut down before the snapshot, so that messages raised while the context is torn down
        // are counted too.
        context.Shutdown();
        const auto counts = telemetry.Snapshot();
        // Errors and warnings are added together and must match exactly, so an expected message
        // that never arrives also fails the test.
        EXPECT_EQ(counts.nriError + counts.nriWarning, expectedNriMessages);
    }

    // Takes the context and counters as arguments, so a test can bring up another context on the
    // same device.
    bool Initialize(NriInteropContext& target, Frelk::Wexor::RendererValidationTelemetry* counters) {
        auto& vulkan = nri->Vulkan();
        return target.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(), vulkan.QueueFamily(),
                                 vulkan.Synchronization2(), vulkan.DynamicRendering(), false, false, counters,
                                 vulkan.PipelineLibraries());
    }

    NriOwnedTexture2D Owned(std::uint32_t usage, VkFormat format = VK_FORMAT_R8G8B8A8_UNORM) {
        NriOwnedTexture2D texture;
        EXPECT_TRUE(context.CreateOwnedTexture2D({8, 8, format, usage, 1, 1, VK_SAMPLE_COUNT_1_BIT, false}, texture));
        return texture;
    }

    // The width serves as the height too. RendererImage is 16 x 16, so 16 describes it correctly.
    bool WrapRendererImage(VkImage image, std::uint32_t width) {
        return context.WrapTexture(image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, width,
                                   width, 1, 1, VK_SAMPLE_COUNT_1_BIT);
    }

    // Members are destroyed in reverse order, so the context goes before the telemetry it was
    // given and the device it runs on.
    std::unique_ptr<wexor::test::nri::NriTestDevice> nri;
    Frelk::Wexor::RendererValidationTelemetry telemetry;
    NriInteropContext context;
    // A test that provokes NRI messages sets this to their total before its body ends.
    std::uint64_t expectedNriMessages = 0;
};

}  // namespace wexor::test
