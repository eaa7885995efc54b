/*
 * Drives a Vulkan backend through frames that a test opens and closes itself, and reads images
 * back as 32-bit words. Start brings the backend up and has to run before the frame and readback
 * methods, which work on the same vulkan_; Finish ends the sequence. Readback moves the image to a
 * shader-readable layout, samples it and moves it back, each move in an immediate command buffer
 * of its own.
 */
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {

using Frelk::VulkanBackendProbe;

NativePicaFrameTest::Backend& NativePicaFrameTest::Start() {
    Backend& vulkan = MakeVulkanBackend();
    vulkan.Init();
    // The draw path's tests read what it counted from the diagnostics frames; a run the environment
    // configured keeps its own.
    if (!vulkan.Diagnostics().Enabled()) {
        Frelk::VulkanBackendProbe::OpenDiagnosticsFrame(vulkan, 0);
    }
    return vulkan;
}

void NativePicaFrameTest::Finish() {
    vulkan_->Shutdown();
    EXPECT_THAT(guard_->Check(), testing::IsEmpty());
}

Frelk::RendererDuomar::PicaDrawView NativePicaFrameTest::TargetView(std::uint64_t namespaceId,
                                                                    std::uint32_t colorAddress, std::uint16_t width,
                                                                    std::uint16_t height) {
    Frelk::RendererDuomar::PicaDrawView view;
    view.namespaceId = namespaceId;
    view.colorPhysicalAddress = colorAddress;
    // The depth buffer sits 1 MiB above the colour buffer: colour at 0x18000000 gives depth at
    // 0x18100000. Views with closer colour addresses can therefore share no depth address unless
    // the colour addresses are equal.
    view.depthPhysicalAddress = colorAddress + 0x100000;
    view.framebufferWidth = width;
    view.framebufferHeight = height;
    view.colorFormat = 0;
    view.depthFormat = 3;
    return view;
}

VkCommandBuffer NativePicaFrameTest::OpenFrame(std::uint32_t slot) {
    return VulkanBackendProbe::BeginFrameByHand(*vulkan_, slot);
}

void NativePicaFrameTest::CloseFrame() {
    VulkanBackendProbe::EndFrameByHand(*vulkan_);
}

namespace {

// Changes the layout of mip 0, layer 0 only. The barrier waits on all stages and makes earlier
// writes visible to any later access, so callers need not say which work came before.
void Move(Frelk::GfxRenderingAPIVulkan& vulkan, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
          VkImageLayout to) {
    const VkCommandBuffer commandBuffer = vulkan.BeginImmediateCommands();
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {aspect, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    vulkan.EndImmediateCommands(commandBuffer);
}

}  // namespace

std::vector<std::uint32_t> NativePicaFrameTest::ReadTexels(const Frelk::NativePicaTargetImage& image,
                                                           std::uint32_t width, std::uint32_t height,
                                                           VkImageLayout layout, bool unsignedInteger, bool depth) {
    const VkImageAspectFlags aspect = depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    // A format that also holds stencil needs both aspects named in its layout barrier, while the
    // view sampled below may name depth alone. That is why two masks are kept; for D32_SFLOAT they
    // are equal.
    const VkImageAspectFlags barrierAspect = depth && VulkanBackendProbe::DepthFormat(*vulkan_) != VK_FORMAT_D32_SFLOAT
                                                 ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                                                 : aspect;
    Move(*vulkan_, image.image, barrierAspect, layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    std::vector<std::uint8_t> bytes;
    if (depth) {
        // A depth-only view: sampled as a float, returned in word 0 of four.
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = image.image;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = VulkanBackendProbe::DepthFormat(*vulkan_);
        info.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        VkImageView view = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateImageView(vulkan_->Device(), &info, nullptr, &view), VK_SUCCESS);
        bytes = SampleImageLevel(*vulkan_, view, false, width, height, 0);
        vkDestroyImageView(vulkan_->Device(), view, nullptr);
    } else {
        bytes = SampleImageLevel(*vulkan_, image.view, unsignedInteger, width, height, 0);
    }
    // Puts back the layout the caller named, with the same aspects as the first move, so later
    // work finds the image as it was.
    Move(*vulkan_, image.image, barrierAspect, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, layout);
    // Four bytes make one word, so 16 bytes of an integer texel become four words and 4 bytes of a
    // colour texel one. The copy avoids reading a byte array through a wider pointer type.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

}  // namespace wexor::test::vulkan
