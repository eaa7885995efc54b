// The swapchain part over a headless lavapipe device, without a window or surface, with the validation
// layer on (every message fails the test, objects left alive at the device's end included). For a table of
// choices in no-present mode, one after the other as swapchain recreations make them: two off-screen
// targets of the chosen format and extent, each with a depth image of the device's depth format (reported
// on stderr) and a framebuffer that renders into that very target at its full extent; no semaphores; the
// backend's two teardown steps leave nothing, and the format, extent and mode stay readable until Forget.
// The end of a frame forgets its fence on every image it drew into and on no other.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/NativePicaDeviceImages.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanSwapchain.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/device/PicaDepthFormat.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::CheckVk;
using Frelk::VkStruct;
using testing::ElementsAre;

// Images with memory of their own and their views on the test device, as the backend makes them,
// counted.
class TestDeviceImages final : public Frelk::NativePicaDeviceImages {
public:
    explicit TestDeviceImages(const HeadlessLavapipeDevice& device) : device_(device) {}

    VkImage CreateDeviceImage(const VkImageCreateInfo& info, VkDeviceMemory* memory, const char* what) override {
        ++images;
        return MakeHeadlessImage(device_, info, memory, what);
    }
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect, std::uint32_t levels,
                                const char* what) override {
        ++views;
        return MakeHeadlessImageView(device_, image, format, aspect, levels, what);
    }

    std::uint32_t images = 0;
    std::uint32_t views = 0;

private:
    const HeadlessLavapipeDevice& device_;
};

// A pass over a colour and a depth attachment that clears both and leaves the colour ready to be copied.
VkRenderPass CreateClearingPass(VkDevice device, VkFormat colour, VkFormat depth) {
    std::array<VkAttachmentDescription, 2> attachments{};
    for (VkAttachmentDescription& attachment : attachments) {
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    }
    attachments[0].format = colour;
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    attachments[1].format = depth;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    const VkAttachmentReference colourReference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depthReference = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colourReference;
    subpass.pDepthStencilAttachment = &depthReference;
    // The copy after the pass reads what the clear stored.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = 0;
    dependency.dstSubpass = VK_SUBPASS_EXTERNAL;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependency.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo info = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    VkRenderPass pass = VK_NULL_HANDLE;
    CheckVk(vkCreateRenderPass(device, &info, nullptr, &pass), "vkCreateRenderPass(test)");
    return pass;
}

class VulkanSwapchainLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_swapchain_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        releaseQueue_.Bind(device_->Device());
        images_.emplace(*device_);
        commands_.emplace(*device_);
        swapchain_.emplace(releaseQueue_, *images_);
        swapchain_->Attach(
            {device_->PhysicalDevice(), device_->Device(), device_->QueueFamily(), device_->QueueFamily()});
    }

    // The backend's teardown order, then the test's objects, then the device: the layer reports what is left.
    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        swapchain_->DestroyFramebuffers(false);
        releaseQueue_.Destroy(pass_);
        pass_ = VK_NULL_HANDLE;
        swapchain_->Destroy(false);
        swapchain_->Detach();
        swapchain_.reset();
        releaseQueue_.DestroyAll();
        commands_.reset();
        images_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    static Frelk::VulkanSwapchainChoice NoPresentChoice(VkFormat format, VkExtent2D extent) {
        Frelk::VulkanSwapchainChoice choice;
        choice.format = {format, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
        choice.extent = extent;
        choice.support.capabilities.currentExtent = extent;
        choice.support.capabilities.minImageCount = 2;
        return choice;
    }

    // Everything the backend makes for a choice, the legacy pass being the test's clearing one.
    void Make(const Frelk::VulkanSwapchainChoice& choice) {
        swapchain_->CreateImages(VK_NULL_HANDLE, choice, true);
        StderrCapture stderrCapture;
        swapchain_->CreateDepthImages();
        depthLines_ = stderrCapture.Lines("KESTROWE_VULKAN_DEPTH_FORMAT");
        pass_ = CreateClearingPass(device_->Device(), swapchain_->Format(), swapchain_->DepthFormat());
        swapchain_->CreateFramebuffers(pass_, choice);
    }

    // The backend's two teardown steps around its render pass.
    void Unmake() {
        swapchain_->DestroyFramebuffers(false);
        releaseQueue_.Destroy(pass_);
        pass_ = VK_NULL_HANDLE;
        swapchain_->Destroy(false);
    }

    // Clears the image's framebuffer to `value` (grey, opaque) through the pass and answers the texel in
    // the bottom right corner of the image with the same index.
    std::array<std::uint8_t, 4> ClearThroughFramebufferAndReadCorner(std::uint32_t index, float value) {
        const VkExtent2D extent = swapchain_->Extent();
        HeadlessBuffer readback = MakeHeadlessBuffer(*device_, 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            std::array<VkClearValue, 2> clears{};
            clears[0].color = {{value, value, value, 1.0f}};
            clears[1].depthStencil = {1.0f, 0};
            VkRenderPassBeginInfo begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
            begin.renderPass = pass_;
            begin.framebuffer = swapchain_->Framebuffer(index);
            begin.renderArea = {{0, 0}, extent};
            begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
            begin.pClearValues = clears.data();
            vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
            vkCmdEndRenderPass(commandBuffer);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageOffset = {static_cast<std::int32_t>(extent.width - 1),
                                  static_cast<std::int32_t>(extent.height - 1), 0};
            region.imageExtent = {1, 1, 1};
            vkCmdCopyImageToBuffer(commandBuffer, swapchain_->Image(index), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   readback.buffer, 1, &region);
        });
        std::array<std::uint8_t, 4> texel{};
        std::memcpy(texel.data(), readback.mapped, texel.size());
        DestroyHeadlessBuffer(*device_, readback);
        return texel;
    }

    std::set<std::string> librariesBefore_;
    std::optional<HeadlessLavapipeDevice> device_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    std::optional<TestDeviceImages> images_;
    std::optional<HeadlessCommands> commands_;
    std::optional<Frelk::VulkanSwapchain> swapchain_;
    VkRenderPass pass_ = VK_NULL_HANDLE;
    std::vector<std::string> depthLines_;
};

TEST_F(VulkanSwapchainLavapipeTest, NoPresentTargetsCarryADepthImageAndAFramebufferOfTheirOwnUntilTornDown) {
    const VkFormat depthFormat = Frelk::Wexor::FindPicaDepthFormat(device_->PhysicalDevice());
    ASSERT_NE(depthFormat, VK_FORMAT_UNDEFINED);
    struct Case {
        VkFormat format;
        VkExtent2D extent;
    };
    // Made one after the other on the same part, as recreations after resizes and format changes are.
    const std::vector<Case> cases = {
        {VK_FORMAT_B8G8R8A8_UNORM, {64, 48}},
        {VK_FORMAT_R8G8B8A8_UNORM, {1, 1}},
        {VK_FORMAT_B8G8R8A8_UNORM, {300, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.extent.width) + "x" + std::to_string(c.extent.height));
        const std::uint32_t imagesBefore = images_->images;
        const std::uint32_t viewsBefore = images_->views;
        Make(NoPresentChoice(c.format, c.extent));

        EXPECT_TRUE(swapchain_->NoPresent());
        EXPECT_EQ(swapchain_->Handle(), VK_NULL_HANDLE);
        EXPECT_EQ(swapchain_->Format(), c.format);
        EXPECT_EQ(swapchain_->Extent().width, c.extent.width);
        EXPECT_EQ(swapchain_->Extent().height, c.extent.height);
        EXPECT_EQ(swapchain_->DepthFormat(), depthFormat);
        EXPECT_THAT(depthLines_, ElementsAre("KESTROWE_VULKAN_DEPTH_FORMAT format=" +
                                             std::to_string(static_cast<int>(depthFormat))));
        // Two targets and two depth images, each with a view.
        EXPECT_EQ(images_->images - imagesBefore, 4u);
        EXPECT_EQ(images_->views - viewsBefore, 4u);
        ASSERT_EQ(swapchain_->ImageCount(), 2u);
        ASSERT_EQ(swapchain_->FramebufferCount(), 2u);
        EXPECT_NE(swapchain_->Image(0), swapchain_->Image(1));
        for (std::uint32_t image = 0; image < 3; ++image) {
            EXPECT_EQ(swapchain_->RenderFinished(image), VK_NULL_HANDLE) << image;
        }
        for (std::uint32_t image = 0; image < 2; ++image) {
            EXPECT_NE(swapchain_->ImageView(image), VK_NULL_HANDLE);
            EXPECT_EQ(swapchain_->ImageFence(image), VK_NULL_HANDLE);
        }
        // Each framebuffer covers the whole of the target of its own index.
        EXPECT_THAT(ClearThroughFramebufferAndReadCorner(0, 1.0f), ElementsAre(0xFF, 0xFF, 0xFF, 0xFF));
        EXPECT_THAT(ClearThroughFramebufferAndReadCorner(1, 0.0f), ElementsAre(0x00, 0x00, 0x00, 0xFF));
        EXPECT_THAT(ClearThroughFramebufferAndReadCorner(0, 0.0f), ElementsAre(0x00, 0x00, 0x00, 0xFF));

        Unmake();
        EXPECT_EQ(swapchain_->ImageCount(), 0u);
        EXPECT_EQ(swapchain_->FramebufferCount(), 0u);
        EXPECT_EQ(swapchain_->RenderFinished(0), VK_NULL_HANDLE);
        // What the next creation is compared with survives the teardown; a second one does nothing.
        EXPECT_EQ(swapchain_->Format(), c.format);
        EXPECT_EQ(swapchain_->Extent().width, c.extent.width);
        EXPECT_EQ(swapchain_->DepthFormat(), depthFormat);
        EXPECT_TRUE(swapchain_->NoPresent());
        swapchain_->DestroyFramebuffers(false);
        swapchain_->Destroy(false);
    }

    swapchain_->Forget();
    EXPECT_FALSE(swapchain_->NoPresent());
    EXPECT_EQ(swapchain_->Format(), VK_FORMAT_UNDEFINED);
    EXPECT_EQ(swapchain_->Extent().width, 0u);
    EXPECT_EQ(swapchain_->Extent().height, 0u);
    EXPECT_EQ(swapchain_->DepthFormat(), VK_FORMAT_UNDEFINED);
}

TEST_F(VulkanSwapchainLavapipeTest, AFinishedFrameLeavesEveryImageItDrewIntoAndNoOther) {
    Make(NoPresentChoice(VK_FORMAT_B8G8R8A8_UNORM, {8, 8}));
    // Stand-ins: the part only compares the fences, it never waits for them.
    const VkFence first = reinterpret_cast<VkFence>(std::uintptr_t{0x1000});
    const VkFence second = reinterpret_cast<VkFence>(std::uintptr_t{0x2000});
    swapchain_->SetImageFence(0, first);
    swapchain_->SetImageFence(1, second);
    swapchain_->ForgetImageFence(first);
    EXPECT_EQ(swapchain_->ImageFence(0), VK_NULL_HANDLE);
    EXPECT_EQ(swapchain_->ImageFence(1), second);
    // One frame may have drawn into both images.
    swapchain_->SetImageFence(0, second);
    swapchain_->ForgetImageFence(first);
    EXPECT_EQ(swapchain_->ImageFence(0), second);
    swapchain_->ForgetImageFence(second);
    EXPECT_EQ(swapchain_->ImageFence(0), VK_NULL_HANDLE);
    EXPECT_EQ(swapchain_->ImageFence(1), VK_NULL_HANDLE);
}

}  // namespace
}  // namespace wexor::test::vulkan
