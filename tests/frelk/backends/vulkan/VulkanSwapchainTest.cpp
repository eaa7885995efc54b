// The swapchain and frame submission on lavapipe in a real window, with the validation layer forced on:
// what the swapchain is made of, its recreation after a resize and its refusal of a zero-sized window,
// the no-present benchmark switch, a frame cleared to the clear colour and read back, and the split of a
// frame for external compute with its timeline waits. Each entry runs in its own process (lavapipe.cmake).
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LongGpuWait.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

VkSemaphore CreateTimelineSemaphore(VkDevice device) {
    VkSemaphoreTypeCreateInfo type{};
    type.sType = VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO;
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    info.pNext = &type;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateSemaphore(device, &info, nullptr, &semaphore), VK_SUCCESS);
    return semaphore;
}

void SignalFromHost(VkDevice device, VkSemaphore semaphore, std::uint64_t value) {
    VkSemaphoreSignalInfo signal{};
    signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO;
    signal.semaphore = semaphore;
    signal.value = value;
    ASSERT_EQ(vkSignalSemaphore(device, &signal), VK_SUCCESS);
}

void WaitOnHost(VkDevice device, VkSemaphore semaphore, std::uint64_t value) {
    VkSemaphoreWaitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO;
    wait.semaphoreCount = 1;
    wait.pSemaphores = &semaphore;
    wait.pValues = &value;
    ASSERT_EQ(wexor::test::vulkan::WaitSemaphoresLong(device, wait, "the timeline value"), VK_SUCCESS);
}

std::uint64_t CounterValue(VkDevice device, VkSemaphore semaphore) {
    std::uint64_t value = 0;
    EXPECT_EQ(vkGetSemaphoreCounterValue(device, semaphore, &value), VK_SUCCESS);
    return value;
}

std::vector<std::string> SwapchainLines(const LogCapture& log) {
    return log.LinesContaining("swapchain: ");
}

TEST_F(VulkanBackendTest, SwapchainHasFourUnormImagesAndFollowsTheWindowSize) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_swapchain");
    LogCapture log;
    StderrCapture stderrCapture;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    EXPECT_THAT(stderrCapture.Lines("KESTROWE_VULKAN_DEPTH_FORMAT"),
                ElementsAre("KESTROWE_VULKAN_DEPTH_FORMAT format=126"));
    EXPECT_NE(VulkanBackendProbe::Swapchain(vulkan), VK_NULL_HANDLE);
    EXPECT_FALSE(VulkanBackendProbe::NoPresentMode(vulkan));
    EXPECT_EQ(VulkanBackendProbe::SwapchainFormat(vulkan), VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(VulkanBackendProbe::DepthFormat(vulkan), VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(VulkanBackendProbe::SwapchainImages(vulkan).size(), 4u);
    EXPECT_EQ(VulkanBackendProbe::RenderFinishedSemaphores(vulkan), 4u);
    EXPECT_EQ(VulkanBackendProbe::ImagesInFlight(vulkan), 4u);
    EXPECT_EQ(vulkan.OverlayOutputSize(), (std::pair<std::uint32_t, std::uint32_t>{640, 480}));
    EXPECT_FALSE(vulkan.Frame().swapchainDirty);
    EXPECT_FALSE(vulkan.SwapchainSurfaceChanged());
    std::vector<std::string> lines = SwapchainLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("info WEXOR Vulkan swapchain: 640x480, 4 images, format 44, present mode "));

    SDL_SetWindowSize(backend_->GetNativeWindow(), 320, 200);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!vulkan.SwapchainSurfaceChanged() && std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(vulkan.SwapchainSurfaceChanged()) << "the surface never took the new window size";
    vulkan.RecreateSwapchain();
    EXPECT_EQ(vulkan.OverlayOutputSize(), (std::pair<std::uint32_t, std::uint32_t>{320, 200}));
    EXPECT_FALSE(vulkan.SwapchainSurfaceChanged());
    EXPECT_EQ(VulkanBackendProbe::SwapchainImages(vulkan).size(), 4u);
    lines = SwapchainLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1], HasSubstr("WEXOR Vulkan swapchain: 320x200, 4 images, format 44"));

    // A minimised window keeps the swapchain it has and asks again later.
    const VkSwapchainKHR kept = VulkanBackendProbe::Swapchain(vulkan);
    VulkanBackendProbe::SetWindowSize(vulkan, [] { return VkExtent2D{0, 200}; });
    vulkan.RecreateSwapchain();
    EXPECT_TRUE(vulkan.Frame().swapchainDirty);
    EXPECT_EQ(VulkanBackendProbe::Swapchain(vulkan), kept);
    EXPECT_EQ(SwapchainLines(log).size(), 2u);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(VulkanBackendTest, NoPresentModeRendersIntoTwoTargetsAndAFrameReadsBackAsTheClearColour) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_no_present_1");
    LogCapture log;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    EXPECT_THAT(log.Lines(),
                Contains("warning WEXOR Vulkan benchmark no-present mode: frames are rendered but never presented"));
    EXPECT_TRUE(VulkanBackendProbe::NoPresentMode(vulkan));
    EXPECT_EQ(VulkanBackendProbe::Swapchain(vulkan), VK_NULL_HANDLE);
    const std::vector<VkImage> targets = VulkanBackendProbe::SwapchainImages(vulkan);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(VulkanBackendProbe::RenderFinishedSemaphores(vulkan), 2u);
    EXPECT_EQ(VulkanBackendProbe::ImagesInFlight(vulkan), 2u);
    EXPECT_THAT(SwapchainLines(log), ElementsAre(HasSubstr("WEXOR Vulkan swapchain: 640x480, 2 images, format 44")));

    vulkan.SetClearColor(1.0f, 0.0f, 0.2f, 1.0f);
    const VkCommandBuffer commandBuffer = VulkanBackendProbe::BeginFrameByHand(vulkan, 1);
    vulkan.Frame().viewport = {0.0f, 0.0f, 640.0f, 480.0f, 0.0f, 1.0f};
    vulkan.Frame().viewportValid = true;
    vulkan.Frame().scissor = {{0, 0}, {4096, 4096}};
    vulkan.Frame().scissorValid = true;
    vulkan.BeginRenderPassIfNeeded();
    ASSERT_TRUE(vulkan.Frame().renderPassOpen);
    EXPECT_FALSE(vulkan.Frame().renderPassUsed);
    vulkan.BeginRenderPassIfNeeded();  // already open: nothing more is recorded
    vkCmdEndRenderPass(commandBuffer);
    VulkanBackendProbe::EndFrameByHand(vulkan);

    const std::vector<std::uint8_t> pixels =
        ReadImageLevel(vulkan, targets[1], VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 640, 480, 0, 4);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // B8G8R8A8: blue 0.2 is 51, green 0, red and alpha full.
        if (pixels[i] != 0x33 || pixels[i + 1] != 0x00 || pixels[i + 2] != 0xFF || pixels[i + 3] != 0xFF) {
            ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first texel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << ","
                         << int(pixels[3]);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(VulkanBackendTest, OtherValuesOfTheNoPresentSwitchKeepTheSwapchain) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    if (entry == nullptr || (std::strcmp(entry, "frelk_vulkan_no_present_11") != 0 &&
                             std::strcmp(entry, "frelk_vulkan_no_present_0") != 0)) {
        GTEST_SKIP() << "runs in its own process as frelk_vulkan_no_present_11 and frelk_vulkan_no_present_0";
    }
    ASSERT_NE(std::getenv("KESTROWE_BENCHMARK_NO_PRESENT"), nullptr);
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    EXPECT_FALSE(VulkanBackendProbe::NoPresentMode(vulkan));
    EXPECT_NE(VulkanBackendProbe::Swapchain(vulkan), VK_NULL_HANDLE);
    EXPECT_EQ(VulkanBackendProbe::SwapchainImages(vulkan).size(), 4u);
}

TEST_F(VulkanBackendTest, AFrameSplitsForExternalComputeAndSubmitsWithTimelineWaits) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_external_compute");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
    vulkan.Init();
    const VkDevice device = vulkan.Device();
    const VkSemaphore timeline = CreateTimelineSemaphore(device);

    EXPECT_EQ(vulkan.SplitFrameForExternalCompute(timeline, 1, 2), VK_NULL_HANDLE) << "no frame is active";
    const VkCommandBuffer prefix = VulkanBackendProbe::BeginFrameByHand(vulkan, 0);
    struct Refusal {
        const char* what;
        VkSemaphore semaphore;
        std::uint64_t prefixValue;
        std::uint64_t continuationValue;
        bool renderPassOpen;
        bool nativePassOpen;
    };
    const std::vector<Refusal> refusals = {
        {"prefix value 0", timeline, 0, 1, false, false},
        {"equal values", timeline, 2, 2, false, false},
        {"falling values", timeline, 3, 2, false, false},
        {"no semaphore", VK_NULL_HANDLE, 1, 2, false, false},
        {"legacy render pass open", timeline, 1, 2, true, false},
        {"native PICA render pass open", timeline, 1, 2, false, true},
    };
    for (const Refusal& r : refusals) {
        vulkan.Frame().renderPassOpen = r.renderPassOpen;
        VulkanBackendProbe::SetNativePicaRenderPassOpen(vulkan, r.nativePassOpen);
        EXPECT_EQ(vulkan.SplitFrameForExternalCompute(r.semaphore, r.prefixValue, r.continuationValue), VK_NULL_HANDLE)
            << r.what;
        EXPECT_FALSE(VulkanBackendProbe::ExternalComputeSplit(vulkan)) << r.what;
        EXPECT_EQ(VulkanBackendProbe::FrameCommandBuffer(vulkan, 0), prefix) << r.what;
    }
    vulkan.Frame().renderPassOpen = false;
    VulkanBackendProbe::SetNativePicaRenderPassOpen(vulkan, false);

    const VkCommandBuffer continuation = vulkan.SplitFrameForExternalCompute(timeline, 1, 2);
    ASSERT_NE(continuation, VK_NULL_HANDLE);
    EXPECT_NE(continuation, prefix);
    EXPECT_EQ(VulkanBackendProbe::FrameCommandBuffer(vulkan, 0), continuation);
    EXPECT_TRUE(VulkanBackendProbe::ExternalComputeSplit(vulkan));
    EXPECT_EQ(VulkanBackendProbe::PendingWaitValue(vulkan), 2u);
    EXPECT_EQ(vulkan.SplitFrameForExternalCompute(timeline, 3, 4), VK_NULL_HANDLE) << "a frame splits once";
    // The prefix signals 1; the external work would then signal 2, which the rest of the frame waits on.
    WaitOnHost(device, timeline, 1);
    SignalFromHost(device, timeline, 2);
    VulkanBackendProbe::EndFrameByHand(vulkan);
    EXPECT_EQ(VulkanBackendProbe::PendingWaitValue(vulkan), 0u);

    // A frame submit with one pending timeline wait that also signals a value of its own.
    const VkCommandBuffer frame = VulkanBackendProbe::BeginFrameByHand(vulkan, 1);
    VulkanBackendProbe::SetPendingWait(vulkan, timeline, 3);
    SignalFromHost(device, timeline, 3);
    ASSERT_EQ(vkEndCommandBuffer(frame), VK_SUCCESS);
    vulkan.SubmitFrameCommandBuffer(frame, VulkanBackendProbe::InFlightFence(vulkan, 1), timeline, 4);
    const VkFence fence = VulkanBackendProbe::InFlightFence(vulkan, 1);
    ASSERT_EQ(wexor::test::vulkan::WaitForFencesLong(device, {&fence, 1}, "the frame's fence"), VK_SUCCESS);
    // Once, under load, lavapipe showed the fence signalled before the batch's timeline value reached the
    // host, so the value is awaited (bounded) rather than read once.
    WaitOnHost(device, timeline, 4);
    EXPECT_EQ(CounterValue(device, timeline), 4u);
    EXPECT_EQ(VulkanBackendProbe::PendingWaitValue(vulkan), 0u);
    vulkan.Frame().frameActive = false;

    vkDestroySemaphore(device, timeline, nullptr);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

}  // namespace
}  // namespace wexor::test::vulkan
