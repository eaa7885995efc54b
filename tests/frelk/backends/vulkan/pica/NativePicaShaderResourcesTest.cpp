// The native PICA shader resources on lavapipe (validation on, any message fails; the layer reports every
// object left at device destruction, so a clean shutdown shows that nothing leaks): the layouts made at
// start, the scanout pipelines made once on the swapchain's passes, and the per-frame descriptor sets.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;

class NativePicaShaderResourcesTest : public NativePicaFrameTest {};

TEST_F(NativePicaShaderResourcesTest, ScanoutPipelinesAreMadeOnceAndOnlyWithBothSwapchainPasses) {
    Backend& vulkan = Start();
    const Probe::NativePicaShaderObjects atStart = Probe::NativePicaShaders(vulkan);
    EXPECT_NE(atStart.drawSetLayout, VK_NULL_HANDLE);
    EXPECT_NE(atStart.drawLayout, VK_NULL_HANDLE);
    EXPECT_NE(atStart.scanoutSetLayout, VK_NULL_HANDLE);
    EXPECT_NE(atStart.scanoutLayout, VK_NULL_HANDLE);
    EXPECT_NE(atStart.scanoutSampler, VK_NULL_HANDLE);
    EXPECT_EQ(atStart.scanout, VK_NULL_HANDLE);  // made on first use
    EXPECT_TRUE(atStart.geometryShaders);        // lavapipe has geometry shaders

    const VkRenderPass overlay = Probe::ReplaceOverlayRenderPass(vulkan, VK_NULL_HANDLE);
    try {
        Probe::CreateNativePicaScanoutPipeline(vulkan);
        ADD_FAILURE() << "no refusal without the overlay pass";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA scanout requires swapchain base and overlay render passes");
    }
    Probe::ReplaceOverlayRenderPass(vulkan, overlay);
    EXPECT_EQ(Probe::NativePicaShaders(vulkan).scanout, VK_NULL_HANDLE);

    Probe::CreateNativePicaScanoutPipeline(vulkan);
    const Probe::NativePicaShaderObjects made = Probe::NativePicaShaders(vulkan);
    EXPECT_NE(made.scanout, VK_NULL_HANDLE);
    EXPECT_NE(made.scanoutOverlay, VK_NULL_HANDLE);
    Probe::CreateNativePicaScanoutPipeline(vulkan);
    EXPECT_EQ(Probe::NativePicaShaders(vulkan).scanout, made.scanout);
    EXPECT_EQ(Probe::NativePicaShaders(vulkan).scanoutOverlay, made.scanoutOverlay);

    // Another effect variant is a pipeline of its own, made when asked for, leaving the first one alone;
    // a variant out of range is refused.
    EXPECT_EQ(Probe::ScanoutPipeline(vulkan, 3), VK_NULL_HANDLE);
    Probe::CreateNativePicaScanoutPipeline(vulkan, 3);
    EXPECT_NE(Probe::ScanoutPipeline(vulkan, 3), VK_NULL_HANDLE);
    EXPECT_NE(Probe::ScanoutPipeline(vulkan, 3), made.scanout);
    EXPECT_EQ(Probe::NativePicaShaders(vulkan).scanout, made.scanout);
    EXPECT_EQ(Probe::ScanoutPipeline(vulkan, 1), VK_NULL_HANDLE);
    EXPECT_THROW(Probe::CreateNativePicaScanoutPipeline(vulkan, 4), std::runtime_error);
    Finish();
}

TEST_F(NativePicaShaderResourcesTest, DescriptorSetsOfASlotLiveUntilThatSlotStartsItsNextFrame) {
    Backend& vulkan = Start();
    OpenFrame(0);
    const VkDescriptorSet draw = Probe::AllocateNativePicaDescriptorSet(vulkan);
    const VkDescriptorSet scanout = Probe::AllocateNativePicaScanoutDescriptorSet(vulkan);
    EXPECT_NE(draw, VK_NULL_HANDLE);
    EXPECT_NE(scanout, VK_NULL_HANDLE);
    // The draw set carries the shadow storage image of a target at binding 5.
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(2, 0x18000000, 8, 8));
    const VkDescriptorImageInfo storage{VK_NULL_HANDLE, target.shadowStorage.view, VK_IMAGE_LAYOUT_GENERAL};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = draw;
    write.dstBinding = 5;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    write.pImageInfo = &storage;
    vkUpdateDescriptorSets(vulkan.Device(), 1, &write, 0, nullptr);
    CloseFrame();
    EXPECT_EQ(vulkan.FrameSlotResources(0).setsFromPoolInUse, 2u);

    // The other slot's frame leaves slot 0's sets alone; slot 0's next frame takes them back.
    OpenFrame(1);
    EXPECT_NE(Probe::AllocateNativePicaDescriptorSet(vulkan), VK_NULL_HANDLE);
    CloseFrame();
    EXPECT_EQ(vulkan.FrameSlotResources(0).setsFromPoolInUse, 2u);
    EXPECT_EQ(vulkan.FrameSlotResources(1).setsFromPoolInUse, 1u);
    Probe::RecycleFrameResources(vulkan, 0);
    EXPECT_EQ(vulkan.FrameSlotResources(0).setsFromPoolInUse, 0u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
