// The frame cycle on lavapipe in a real window with the validation layer on, its settings coming from a
// fresh settings runtime: frames in no-present mode alternate their slots and read back the clear
// colour; the gate against starting twice; the effect graph built once for unchanged requests;
// completions handed out only after their frame's slot came round again; presented frames, a
// zero-sized window and a deferred present failure. Each entry runs in its own process (lavapipe.cmake).
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::ElementsAre;
using testing::IsEmpty;

class FrameCycleTest : public VulkanBackendTest {
protected:
    Frelk::GfxRenderingAPIVulkan& MakeCycleBackend() {
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [this] { return nowMs_; }, nullptr);
        // The fixture's window size, so the first frame adopts what the window shows.
        Frelk::Wexor::GraphicsSettings settings = runtime_->Snapshot();
        settings.Output.Width = 640;
        settings.Output.Height = 480;
        runtime_->Apply(settings, false);
        Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
        VulkanBackendProbe::SetSettingsRuntime(vulkan, runtime_.get());
        VulkanBackendProbe::SetEffectGraphBuilder(vulkan, [this](const auto&) {
            ++graphBuilds_;
            return std::string();
        });
        return vulkan;
    }

    void TearDown() override {
        vulkan_.reset();
        runtime_.reset();
        VulkanBackendTest::TearDown();
    }

    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;
    std::uint64_t nowMs_ = 1000;
    int graphBuilds_ = 0;
};

std::size_t TexelsNotOfColour(const std::vector<std::uint8_t>& pixels, std::uint32_t bgra) {
    std::size_t wrong = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint32_t texel = pixels[i] | (pixels[i + 1] << 8) | (pixels[i + 2] << 16) |
                                    (static_cast<std::uint32_t>(pixels[i + 3]) << 24);
        wrong += texel != bgra;
    }
    return wrong;
}

TEST_F(FrameCycleTest, NoPresentFramesAlternateSlotsAndShowTheClearColour) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_no_present");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    ASSERT_TRUE(VulkanBackendProbe::NoPresentMode(vulkan));
    vulkan.SetClearColor(1.0f, 0.0f, 0.2f, 1.0f);

    std::vector<std::uint32_t> slots;
    std::vector<std::uint64_t> handedOut;
    for (int frame = 0; frame < 10; ++frame) {
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame()) << "frame " << frame;
        const std::uint32_t slot = vulkan.Frame().frameSlot;
        slots.push_back(slot);
        vulkan.StartFrame();  // a frame is active: nothing happens
        EXPECT_EQ(vulkan.Frame().frameSlot, slot);
        if (frame == 3) {
            ASSERT_TRUE(vulkan.QueuePicaCompletion(77, nullptr));
        }
        vulkan.EndFrame();
        vulkan.StartFrame();  // before FinishRender: nothing happens
        EXPECT_FALSE(vulkan.HasActiveFrame());
        vulkan.FinishRender();
        const std::vector<unsigned long long> taken = vulkan.TakePicaCompletions();
        if (!taken.empty()) {
            handedOut.push_back(static_cast<std::uint64_t>(frame));
        }
        const VkExtent2D extent = VulkanBackendProbe::SwapchainExtent(vulkan);
        const std::vector<std::uint8_t> pixels =
            ReadImageLevel(vulkan, VulkanBackendProbe::SwapchainImages(vulkan)[slot], VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                           extent.width, extent.height, 0, 4);
        EXPECT_EQ(TexelsNotOfColour(pixels, 0xFFFF0033u), 0u) << "frame " << frame;
    }
    EXPECT_THAT(slots, ElementsAre(0, 1, 0, 1, 0, 1, 0, 1, 0, 1));
    EXPECT_EQ(vulkan.Frame().frameNumber, 10u);
    // Queued in frame 3 on its slot; handed out by the start of frame 5, the next frame on that slot.
    EXPECT_THAT(handedOut, ElementsAre(5));
    EXPECT_EQ(graphBuilds_, 1);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(FrameCycleTest, PresentedFramesZeroSizedWindowAndDeferredPresentFailure) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_present");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    ASSERT_FALSE(VulkanBackendProbe::NoPresentMode(vulkan));
    for (int frame = 0; frame < 4; ++frame) {
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame()) << "frame " << frame;
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    // The first frame took over the configured display value the window already showed.
    EXPECT_TRUE(VulkanBackendProbe::Presentation(vulkan).Known());
    EXPECT_EQ(VulkanBackendProbe::SwapchainExtent(vulkan).width, 640u);

    VkExtent2D size{0, 0};
    VulkanBackendProbe::SetWindowSize(vulkan, [&size] { return size; });
    vulkan.Frame().swapchainDirty = true;
    for (int frame = 0; frame < 3; ++frame) {
        vulkan.StartFrame();
        EXPECT_FALSE(vulkan.HasActiveFrame());
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    size = {640, 480};
    vulkan.StartFrame();
    ASSERT_TRUE(vulkan.HasActiveFrame());
    vulkan.EndFrame();
    vulkan.FinishRender();

    VulkanBackendProbe::SetPresentError(vulkan, VK_ERROR_DEVICE_LOST);
    try {
        vulkan.StartFrame();
        FAIL() << "expected a throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "asynchronous vkQueuePresentKHR failed with VkResult -4");
    }
    EXPECT_FALSE(vulkan.HasActiveFrame());
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

}  // namespace
}  // namespace wexor::test::vulkan
