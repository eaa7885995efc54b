// The engine window as the program opens it: the Vulkan backend on lavapipe in a real X window (Xvfb),
// the renderer GUI handed the window, frames run, and the window closed by the engine context, whose
// configuration then holds the window's geometry. The validation layer fails the test on any message.
// Its own process (see engine_window.cmake).
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/gui/RastelGui.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/controller/LegacyControlDeck.h"
#include "vuri/window/gui/Gui.h"

namespace {

TEST(RastelWindowVulkanTest, OpensWithTheGuiRunsFramesAndLeavesItsGeometryInTheConfiguration) {
    WEXOR_REQUIRE_ISOLATED("frelk_engine_window_vulkan");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::optional<wexor::test::vulkan::LavapipeEnvironment> lavapipe(std::in_place);
    std::optional<wexor::test::vulkan::ValidationGuard> guard(std::in_place);
    vuri_test::TempDir home;
    Vuri::Context* context = vuri_test::CreateTestContext(home);
    ASSERT_TRUE(context->InitControlDeck(std::make_shared<DuomarRecomp::Legacy::ControlDeck>()));
    ASSERT_TRUE(context->InitConsole());
    const auto config = context->GetConfig();
    config->SetInt("Window.Backend.Id", Frelk::kWindowBackendWexorVulkan);
    config->SetInt("Window.Width", 640);
    config->SetInt("Window.Height", 480);

    auto window = std::make_shared<Frelk::RastelWindow>(std::vector<std::shared_ptr<Vuri::GuiWindow>>{});
    window->EnableWexorVulkanBackend();
    ASSERT_TRUE(context->InitWindow(window));
    EXPECT_EQ(window->GetWindowBackendName(), "Vulkan (WEXOR)");
    auto* gui = dynamic_cast<Frelk::RastelGui*>(window->GetGui().get());
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(gui->BackendId(), static_cast<std::int32_t>(Frelk::GuiBackendId::Vulkan));
    auto* vulkan = dynamic_cast<Frelk::GfxRenderingAPIVulkan*>(window->GetCurrentRenderingAPI());
    ASSERT_NE(vulkan, nullptr);
    EXPECT_EQ(window->GetWidth(), 640u);
    EXPECT_TRUE(window->IsRunning());

    for (int frame = 0; frame < 3; ++frame) {
        window->HandleEvents();
        vulkan->StartFrame();
        ASSERT_TRUE(vulkan->HasActiveFrame());
        gui->StartDraw();
        gui->EndDraw();
        vulkan->FinishRender();
    }
    window->SetCurrentDimensions(false, 720, 540, 30, 40);
    window.reset();
    gui = nullptr;
    Vuri::Context::DestroyInstance();

    std::ifstream in(home.Path() / "settings.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_THAT(text.str(), testing::HasSubstr("\"Width\": 720"));
    EXPECT_THAT(text.str(), testing::HasSubstr("\"Height\": 540"));
    EXPECT_THAT(text.str(), testing::HasSubstr("\"Name\": \"Vulkan (WEXOR)\""));
    EXPECT_THAT(guard->Check(), testing::IsEmpty());
}

}  // namespace
