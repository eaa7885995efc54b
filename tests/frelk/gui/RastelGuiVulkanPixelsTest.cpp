// The renderer GUI drawing the start-up screen through the Vulkan backend's overlay on lavapipe in a real
// X window: the frame host owns the backend, the SDL2 window backend hands its Vulkan window to the GUI,
// and the image the frame rendered is read back before its present. The validation layer fails the test
// on any message. Its own process (see gui_pixels.cmake).
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interpreter/Interpreter.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

class RastelGuiVulkanPixelsTest : public vuri_test::GuiTestContext {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_gui_vulkan_pixels");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        lavapipe_.emplace();
        guard_.emplace();
        GuiTestContext::SetUp();
        gui_ = std::make_shared<Frelk::RastelGui>();
        window_ = std::make_shared<vuri_test::FakeWindow>(gui_);
        ASSERT_TRUE(context_->InitWindow(window_));
        backend_ = std::make_unique<Frelk::GfxWindowBackendSDL2>(Frelk::GfxSdl2SystemHooks::Default());
        vulkan_ = std::make_unique<Frelk::GfxRenderingAPIVulkan>(backend_.get());
        // The GUI reaches the rendering backend through the frame host, which must be in its slot when
        // the window backend hands the window over.
        interpreter_ = std::make_shared<Frelk::Interpreter>();
        Frelk::GfxSetInstance(interpreter_);
        interpreter_->Init(backend_.get(), vulkan_.get(), "Velloru", false, kWidth, kHeight, 100, 100);
        initialised_ = gui_->BackendId() == static_cast<std::int32_t>(Frelk::GuiBackendId::Vulkan);
        ASSERT_TRUE(initialised_) << "the window backend did not hand its Vulkan window to the GUI";
    }

    void TearDown() override {
        SolvaneFrontend::NativeFrontendEnabled = false;
        if (gui_ != nullptr) {
            gui_->SetRendererRouting({});
        }
        if (initialised_) {
            Gui().ShutDownImGui(window_.get());
            initialised_ = false;
        }
        if (vulkan_ != nullptr) {
            vulkan_->Shutdown();
        }
        Frelk::GfxSetInstance(nullptr);
        interpreter_.reset();
        vulkan_.reset();
        if (backend_ != nullptr) {
            backend_->Destroy();
        }
        GuiTestContext::TearDown();
        if (guard_) {
            EXPECT_THAT(guard_->Check(), testing::IsEmpty());
        }
        guard_.reset();
        lavapipe_.reset();
    }

    struct Picture {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool bgra = false;
        std::vector<std::uint8_t> pixels;
        std::array<int, 3> Rgb(int x, int y) const {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
            return {pixels[at + (bgra ? 2 : 0)], pixels[at + 1], pixels[at + (bgra ? 0 : 2)]};
        }
    };

    // One GUI frame inside one backend frame, read back before the present.
    Picture RenderFrame() {
        vulkan_->StartFrame();
        EXPECT_TRUE(vulkan_->HasActiveFrame());
        Frame();
        Picture picture;
        picture.pixels = vulkan_->ReadSwapchainRgba8(&picture.width, &picture.height, &picture.bgra);
        vulkan_->FinishRender();
        return picture;
    }

    std::optional<wexor::test::vulkan::LavapipeEnvironment> lavapipe_;
    std::optional<wexor::test::vulkan::ValidationGuard> guard_;
    std::shared_ptr<Frelk::RastelGui> gui_;
    std::unique_ptr<Frelk::GfxWindowBackendSDL2> backend_;
    std::unique_ptr<Frelk::GfxRenderingAPIVulkan> vulkan_;
    std::shared_ptr<Frelk::Interpreter> interpreter_;
};

TEST_F(RastelGuiVulkanPixelsTest, StartupScreenFillsTheWindowWithTheBlueThemeBackground) {
    SolvaneFrontend::NativeFrontendEnabled = true;
    RenderFrame();
    const Picture picture = RenderFrame();
    ASSERT_EQ(picture.pixels.size(), std::size_t{picture.width} * picture.height * 4);
    ASSERT_GE(picture.width, 16u);
    // WindowBg of the theme, (0.031, 0.027, 0.051), away from the title, buttons and artwork.
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{4, static_cast<int>(picture.height) / 2},
                               std::pair{static_cast<int>(picture.width) / 2, 4}}) {
        const auto rgb = picture.Rgb(x, y);
        EXPECT_NEAR(rgb[0], 8, 1) << x << "," << y;
        EXPECT_NEAR(rgb[1], 7, 1) << x << "," << y;
        EXPECT_NEAR(rgb[2], 13, 1) << x << "," << y;
    }
}

// With routing on, as the window session runs by default, the overlay survives a swapchain re-creation:
// the re-creation shuts ImGui's Vulkan backend down, and the next routed new frame must bring it up again.
TEST_F(RastelGuiVulkanPixelsTest, RoutedOverlayComesBackAfterTheSwapchainIsRecreated) {
    SolvaneFrontend::NativeFrontendEnabled = true;
    int routedNewFrames = 0;
    Frelk::RastelGui::RendererRouting routing;
    routing.newFrame = [&](std::function<void()> work) {
        ++routedNewFrames;
        work();
    };
    routing.draw = [](std::function<void()> work) { work(); };
    gui_->SetRendererRouting(std::move(routing));
    RenderFrame();
    const Picture before = RenderFrame();
    ASSERT_GE(before.width, 16u);
    const std::array<int, 3> overlay = before.Rgb(4, 4);
    EXPECT_NEAR(overlay[0], 8, 1);
    EXPECT_NEAR(overlay[2], 13, 1);
    const int newFramesBefore = routedNewFrames;

    vulkan_->OnResize();  // the next frame re-creates the swapchain
    RenderFrame();
    const Picture after = RenderFrame();
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    EXPECT_EQ(after.Rgb(4, 4), overlay) << "the overlay did not come back after the re-creation";
    EXPECT_GT(routedNewFrames, newFramesBefore) << "no routed new frame brought the backend up again";
    EXPECT_TRUE(vulkan_->ImGuiBackendInitialized());
}

}  // namespace
