// The engine window as the program opens it: the Vulkan backend on lavapipe in a real X window (Xvfb),
// the renderer GUI handed the window, frames run, and the window closed by the engine context, whose
// configuration then holds the window's geometry; and SDL events pushed into that window's queue taking
// the routes of the engine window's key and mouse callbacks to a recording control deck. The validation
// layer fails the test on any message. Each test is its own process (see engine_window.cmake).
#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/engine_window/XServerClick.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/window/gui/Gui.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class RecordingDeck : public Vuri::ControlDeck {
public:
    bool ProcessKeyboardEvent(Vuri::KbEventType type, Vuri::KbScancode scancode) override {
        events.push_back("key" + std::to_string(static_cast<int>(type)) + ":" + std::to_string(scancode));
        return true;
    }
    bool ProcessMouseButtonEvent(bool pressed, Vuri::MouseBtn button) override {
        events.push_back(std::string(pressed ? "down:" : "up:") + std::to_string(button));
        return true;
    }
    void WriteToPad(void* /*pads*/) override {}
    std::vector<std::string> events;
};

void PushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
    event.key.keysym.scancode = scancode;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushLeftButton(bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.type = event.type;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.clicks = 1;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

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
        vulkan->EndFrame();
        ASSERT_FALSE(vulkan->HasActiveFrame());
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
    const nlohmann::json saved = nlohmann::json::parse(text.str());
    EXPECT_EQ(saved.value(nlohmann::json::json_pointer("/Window/PositionX"), -1), 30);
    EXPECT_EQ(saved.value(nlohmann::json::json_pointer("/Window/PositionY"), -1), 40);
    EXPECT_THAT(guard->Check(), testing::IsEmpty());
}

TEST(RastelWindowVulkanTest, PushedKeysAndClicksTakeTheEngineWindowsRoutes) {
    WEXOR_REQUIRE_ISOLATED("frelk_engine_window_vulkan_routing");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::optional<wexor::test::vulkan::LavapipeEnvironment> lavapipe(std::in_place);
    std::optional<wexor::test::vulkan::ValidationGuard> guard(std::in_place);
    vuri_test::TempDir home;
    Vuri::Context* context = vuri_test::CreateTestContext(home);
    const auto deck = std::make_shared<RecordingDeck>();
    ASSERT_TRUE(context->InitControlDeck(deck));
    ASSERT_TRUE(context->InitConsole());
    const auto config = context->GetConfig();
    config->SetInt("Window.Backend.Id", Frelk::kWindowBackendWexorVulkan);
    // F2's meaning on Vulkan does not depend on the configured capture key.
    constexpr int kKeyA = 30;
    config->SetInt("Shortcuts.MouseCapture", kKeyA);

    auto window = std::make_shared<Frelk::RastelWindow>(std::vector<std::shared_ptr<Vuri::GuiWindow>>{});
    window->EnableWexorVulkanBackend();
    ASSERT_TRUE(context->InitWindow(window));
    ASSERT_EQ(window->GetMouseCaptureScancode(), kKeyA);
    auto* gui = dynamic_cast<Frelk::RastelGui*>(window->GetGui().get());
    auto* vulkan = dynamic_cast<Frelk::GfxRenderingAPIVulkan*>(window->GetCurrentRenderingAPI());
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(vulkan, nullptr);
    auto frame = [&] {
        window->HandleEvents();
        vulkan->StartFrame();
        gui->StartDraw();
        gui->EndDraw();
        vulkan->EndFrame();
        ASSERT_FALSE(vulkan->HasActiveFrame());
        vulkan->FinishRender();
    };
    frame();
    auto& settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    // The virtual display may move the keyboard focus off the new window at any time, which releases every
    // key (an all-up event, "key2:0"): the window's own rule, not the routing this test follows.
    const auto routed = [&] {
        auto events = deck->events;
        std::erase(events, std::string("key2:0"));
        return events;
    };

    // F11 held: every repeat reaches the deck, fullscreen (a window-mode setting on Vulkan) waits for
    // the release, which the renderer then presents.
    PushKey(SDL_SCANCODE_F11, true);
    PushKey(SDL_SCANCODE_F11, true, true);
    PushKey(SDL_SCANCODE_F11, true, true);
    window->HandleEvents();
    EXPECT_TRUE(window->IsKeyDown(87));
    EXPECT_EQ(settings.Snapshot().Window.Mode, Frelk::Wexor::WindowMode::Windowed);
    PushKey(SDL_SCANCODE_F11, false);
    window->HandleEvents();
    EXPECT_EQ(settings.Snapshot().Window.Mode, Frelk::Wexor::WindowMode::Borderless);
    EXPECT_THAT(routed(), ElementsAre("key0:87", "key0:87", "key0:87", "key1:87"));
    frame();
    EXPECT_TRUE(window->IsFullscreen());
    EXPECT_EQ(settings.DisplayMetrics().windowMode, Frelk::Wexor::WindowMode::Borderless);
    // The user keeps the new display mode; its prompt is the GUI window that would otherwise be visible.
    EXPECT_TRUE(settings.ConfirmPresentation());
    deck->events.clear();

    // F2: one native-presentation toggle per physical press, repeats ignored, nothing for the deck.
    const bool nativeBefore = settings.NativePresentationOverrideActive();
    PushKey(SDL_SCANCODE_F2, true);
    PushKey(SDL_SCANCODE_F2, true, true);
    window->HandleEvents();
    EXPECT_NE(settings.NativePresentationOverrideActive(), nativeBefore);
    PushKey(SDL_SCANCODE_F2, false);
    PushKey(SDL_SCANCODE_F2, true);
    PushKey(SDL_SCANCODE_F2, false);
    window->HandleEvents();
    EXPECT_EQ(settings.NativePresentationOverrideActive(), nativeBefore);
    EXPECT_THAT(routed(), IsEmpty());
    frame();

    // Escape gives the captured mouse back; the next left click with no GUI visible only re-arms the
    // capture, and neither its press nor its release reaches the deck.
    window->SetMouseCapture(true);
    ASSERT_TRUE(window->IsMouseCaptured());
    PushKey(SDL_SCANCODE_ESCAPE, true);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    window->HandleEvents();
    EXPECT_FALSE(window->IsMouseCaptured());
    EXPECT_TRUE(window->IsMouseCaptureReleased());
    ASSERT_FALSE(gui->GetMenuOrMenubarVisible() || gui->GetAnyGuiWindowVisible());
    ASSERT_EQ(wexor::test::SendLeftButtonThroughX(true), "");
    window->HandleEvents();
    EXPECT_FALSE(window->IsMouseCaptureReleased());
    ASSERT_NE(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK, 0u) << "SDL saw no press";
    EXPECT_FALSE(window->GetMouseState(0)) << "the swallowed press reads as up until its release";
    ASSERT_EQ(wexor::test::SendLeftButtonThroughX(false), "");
    window->HandleEvents();
    EXPECT_EQ(SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK, 0u);
    EXPECT_THAT(routed(), IsEmpty());
    PushLeftButton(true);
    PushLeftButton(false);
    frame();
    EXPECT_THAT(routed(), ElementsAre("down:0", "up:0"));

    window.reset();
    gui = nullptr;
    vulkan = nullptr;
    Vuri::Context::DestroyInstance();
    EXPECT_THAT(guard->Check(), IsEmpty());
}

}  // namespace
