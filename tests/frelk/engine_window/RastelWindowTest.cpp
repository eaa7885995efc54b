// The engine window without a display (but for the OpenGL window the window builds itself): a fake window
// backend and the recording rendering API handed in for the OpenGL id, the engine context's configuration in a
// temporary home, and a control deck that records what reaches it. Events go through the backend's HandleEvents into
// the installed callbacks.
#include "frelk/engine_window/RastelWindow.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/backends/gfx_opengl/GfxRenderingAPIOGL.h"
#include "frelk/interpreter/Interpreter.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/support/FakeGfxWindowBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/ShutdownRequest.h"
#include "vuri/config/Config.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/debug/CrashHandler.h"
#include "vuri/window/gui/Gui.h"
#include "vuri/window/gui/GuiWindow.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// The fixture drives a RastelWindow from the backend's side and watches what comes out at the
// other end. A test pushes an event into the fake backend, HandleEvents delivers it to the
// window's callbacks, and the effect shows in the deck's event list, the backend's call list, the
// graphics runtime or the configuration. The window needs the context with its control deck and
// console first, so SetUp creates those and the tests open the window afterwards. Key numbers are
// the engine's scancodes, not SDL's.
constexpr int kEscape = 1;
constexpr int kF2 = 60;
constexpr int kF11 = 87;
constexpr int kKeyA = 30;

// Keys and mouse buttons share one list, so a test can check their order as well as their number,
// and an empty list proves that the window kept an event to itself.
class RecordingDeck : public Vuri::ControlDeck {
public:
    // The entry is the event type and the scancode: a press of F11 gives "key0:87", its release
    // "key1:87", and the event for all keys up "key2:0".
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

// The hooks do nothing, because the click test needs only a GUI window that counts as visible.
class PlainGuiWindow : public Vuri::GuiWindow {
public:
    using Vuri::GuiWindow::GuiWindow;

protected:
    void InitElement() override {}
    void UpdateElement() override {}
    void DrawElement() override {}
};

class RastelWindowTest : public testing::Test {
protected:
    void SetUp() override {
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        // The GUI host's built-in windows reach the context's console.
        ASSERT_TRUE(context_->InitConsole());
        // A test that needs other GUI windows replaces this host before it calls Open, since
        // MakeWindow passes on whichever host is set at that moment.
        gui_ = std::make_shared<Vuri::Gui>();
    }

    // The context is global to the process, so it has to go before the next test creates its own.
    void TearDown() override { Vuri::Context::DestroyInstance(); }

    std::shared_ptr<Frelk::RastelWindow> MakeWindow() {
        auto window = std::make_shared<Frelk::RastelWindow>(gui_);
        auto backend = std::make_unique<wexor::test::FakeGfxWindowBackend>();
        // The raw pointer is taken before ownership moves to the window, and it stays usable only
        // as long as the window keeps this backend. A second call points backend_ at the newer
        // one.
        backend_ = backend.get();
        window->HandBackendsForTesting(std::make_unique<wexor::test::RecordingGfxRenderingAPI>(), std::move(backend));
        return window;
    }

    // A window opened by the context, the way the engine context opens it.
    Frelk::RastelWindow& Open() {
        window_ = MakeWindow();
        // This is EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(context_->InitWindow(window_));
        // Drops the calls made during opening, so that tests can compare the whole list with just
        // what they caused themselves.
        backend_->calls.clear();
        return *window_;
    }

    // Pushing only queues the event; nothing reaches the window's callbacks until HandleEvents
    // runs.
    void Key(int code, bool down) {
        backend_->PushKey(code, down);
        window_->HandleEvents();
    }
    void Button(int button, bool down) {
        backend_->PushMouseButton(button, down);
        window_->HandleEvents();
    }

    // Members are destroyed in reverse order, so the temporary home, declared first, outlives the
    // window, the GUI host and the deck.
    vuri_test::TempDir home_;
    Vuri::Context* context_ = nullptr;
    std::shared_ptr<RecordingDeck> deck_ = std::make_shared<RecordingDeck>();
    std::shared_ptr<Vuri::Gui> gui_;
    std::shared_ptr<Frelk::RastelWindow> window_;
    wexor::test::FakeGfxWindowBackend* backend_ = nullptr;
};

TEST_F(RastelWindowTest, BackendSelectionFromTheSavedIdWritesTheChoiceToTheFile) {
    struct Case {
        const char* name;
        // The marker for nothing saved must differ from the saved values under test, which include
        // a negative id, -5.
        int saved;  // -2: nothing saved
        bool vulkanOptIn;
        int selected;
    };
    const Case cases[] = {
        {"empty configuration", -2, false, Frelk::kWindowBackendOpenGl},
        {"saved Vulkan without the opt-in", 4, false, Frelk::kWindowBackendOpenGl},
        {"saved Vulkan with the opt-in", 4, true, Frelk::kWindowBackendWexorVulkan},
        {"unknown id", 9, true, Frelk::kWindowBackendOpenGl},
        {"Metal, never offered here", 3, true, Frelk::kWindowBackendOpenGl},
        {"negative id", -5, false, Frelk::kWindowBackendOpenGl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto config = context_->GetConfig();
        // Each case writes its choice to the configuration, so the next one has to start by
        // removing it.
        config->Erase("Window.Backend.Id");
        if (c.saved != -2) {
            config->SetInt("Window.Backend.Id", c.saved);
        }
        auto window = std::make_shared<Frelk::RastelWindow>(gui_);
        if (c.vulkanOptIn) {
            window->EnableWexorVulkanBackend();
            // The second call shows that opting in twice does not list the backend twice: the size
            // below stays 2.
            window->EnableWexorVulkanBackend();
        }
        EXPECT_EQ(window->GetSavedWindowBackend(), c.selected);
        window->SetWindowBackend(window->GetSavedWindowBackend());
        // Reading the file again replaces the values in memory, so the checks below prove that the
        // choice was saved and not just set.
        config->Reload();
        EXPECT_EQ(config->GetInt("Window.Backend.Id", -1), c.selected);
        EXPECT_EQ(config->GetString("Window.Backend.Name"), Frelk::WindowBackendName(c.selected));
        EXPECT_EQ(window->GetAvailableWindowBackends()->size(), c.vulkanOptIn ? 2u : 1u);
    }
    // Names do not depend on what is offered: 1 and 3 have one although no case here selects them,
    // while 0 gives an empty name.
    EXPECT_EQ(Frelk::WindowBackendName(1), "DirectX 11");
    EXPECT_EQ(Frelk::WindowBackendName(3), "Metal");
    EXPECT_EQ(Frelk::WindowBackendName(4), "Vulkan (WEXOR)");
    EXPECT_EQ(Frelk::WindowBackendName(0), "");
}

TEST_F(RastelWindowTest, InitWithoutAHandedInRenderingApiBuildsTheOpenGLBackend) {
    // OpenGL is always offered: without a rendering API handed in, the window builds its own OpenGL one on
    // the X display's GLX context.
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no X display (the test script starts Xvfb)";
    }
    auto window = std::make_shared<Frelk::RastelWindow>(gui_);
    ASSERT_NO_THROW(window->Init());
    Frelk::GfxRenderingAPI* api = window->GetCurrentRenderingAPI();
    ASSERT_NE(api, nullptr);
    EXPECT_STREQ(api->GetName(), "OpenGL");
    // The name alone would not tell the real backend from a recording one that reports the same
    // name, so the type is checked too.
    EXPECT_NE(dynamic_cast<Frelk::GfxRenderingAPIOGL*>(api), nullptr);
    EXPECT_EQ(window->GetWindowBackend(), Frelk::kWindowBackendOpenGl);
    EXPECT_GT(window->GetWidth(), 0u);
    // There is nothing to compare here: the call has to get through with a real window behind it.
    window->SaveWindowToConfig();
}

TEST_F(RastelWindowTest, InitOpensTheWindowWithTheConfiguredGeometryAndShortcuts) {
    const auto config = context_->GetConfig();
    config->SetInt("Window.Width", 800);
    config->SetInt("Window.Height", 600);
    config->SetInt("Window.PositionX", 7);
    config->SetInt("Shortcuts.Fullscreen", kKeyA);
    // Open is not used here because it clears the call list, and with it the Init call this test
    // looks for.
    window_ = MakeWindow();
    ASSERT_TRUE(context_->InitWindow(window_));
    EXPECT_THAT(backend_->calls, testing::Contains(testing::HasSubstr("Init(")));
    EXPECT_TRUE(backend_->initialized());
    EXPECT_EQ(window_->GetFullscreenScancode(), kKeyA);
    // No capture key was configured, so this is the default, while the fullscreen key above comes
    // from the configuration.
    EXPECT_EQ(window_->GetMouseCaptureScancode(), kF2);
    EXPECT_NE(window_->GetGfxDebugger(), nullptr);
    EXPECT_NE(window_->GetCurrentRenderingAPI(), nullptr);
    // The window hands out the same interpreter that the global accessor returns, not one of its
    // own.
    EXPECT_EQ(window_->GetInterpreterWeak().lock(), Frelk::GfxGetInstance());
}

// Three presses without a release stand for a held key. Each reaches the deck, but the backend is
// called only once, after the release, so holding the key cannot flip the mode back and forth.
TEST_F(RastelWindowTest, FullscreenKeyRepeatsReachTheDeckAndToggleOnceOnRelease) {
    Open();
    Key(kF11, true);
    Key(kF11, true);
    Key(kF11, true);
    EXPECT_TRUE(window_->IsKeyDown(kF11));
    EXPECT_EQ(window_->GetLastScancode(), kF11);
    EXPECT_THAT(backend_->calls, IsEmpty());
    Key(kF11, false);
    EXPECT_FALSE(window_->IsKeyDown(kF11));
    EXPECT_EQ(window_->GetLastScancode(), -1);
    EXPECT_THAT(backend_->calls, ElementsAre("SetFullscreen(true)"));
    EXPECT_THAT(deck_->events, ElementsAre("key0:87", "key0:87", "key0:87", "key1:87"));
}

TEST_F(RastelWindowTest, NativePresentationKeyOnVulkanTogglesOncePerPressAndNeverReachesTheDeck) {
    Open();
    auto& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    // Only the id decides; the configured capture key is another one.
    window_->SetWindowBackend(Frelk::kWindowBackendWexorVulkan);
    // With the capture key moved to A, F2 can only act through its own rule for this backend.
    window_->SetMouseCaptureScancode(kKeyA);
    // The runtime is shared by the whole process, so the test compares with the state it found
    // instead of assuming one.
    const bool before = runtime.NativePresentationOverrideActive();
    Key(kF2, true);
    Key(kF2, true);
    EXPECT_NE(runtime.NativePresentationOverrideActive(), before);
    Key(kF2, false);
    // The release in between makes this a new press, which toggles back; the repeat above did not
    // toggle again. The two toggles also leave the shared runtime as it was found.
    Key(kF2, true);
    Key(kF2, false);
    EXPECT_EQ(runtime.NativePresentationOverrideActive(), before);
    EXPECT_THAT(deck_->events, IsEmpty());

    // On another backend F2 is an ordinary key.
    window_->SetWindowBackend(Frelk::kWindowBackendOpenGl);
    Key(kF2, true);
    Key(kF2, false);
    EXPECT_EQ(runtime.NativePresentationOverrideActive(), before);
    EXPECT_THAT(deck_->events, ElementsAre("key0:60", "key1:60"));
}

TEST_F(RastelWindowTest, EscapeReleasesTheCaptureAndTheNextLeftClickOnlyReArmsIt) {
    Open();
    window_->SetMouseCapture(true);
    EXPECT_TRUE(window_->IsMouseCaptured());
    // Stands for motion that piled up during capture; it must be gone after the release, or it
    // would later arrive as a jump.
    backend_->mouse_dx = 50;
    Key(kEscape, true);
    Key(kEscape, false);
    EXPECT_TRUE(window_->IsMouseCaptureReleased());
    EXPECT_FALSE(window_->IsMouseCaptured());
    EXPECT_EQ(backend_->mouse_dx, 0) << "the motion gathered while captured was not discarded";
    EXPECT_EQ(window_->GetLastScancode(), -1);
    // While the capture is released, a request to hide the cursor has no effect, so the user keeps
    // a visible pointer.
    window_->SetCursorVisibility(false);
    EXPECT_TRUE(backend_->cursor_visible());
    // A capture request while released is remembered, not taken.
    window_->SetMouseCapture(true);
    EXPECT_FALSE(window_->IsMouseCaptured());

    // The backend reports the button as held, so the false result below comes from the window
    // hiding the press and not from an idle mouse.
    backend_->held_buttons = 1;
    Button(0, true);
    EXPECT_FALSE(window_->GetMouseState(0)) << "the swallowed press reads as up until its release";
    EXPECT_FALSE(window_->IsMouseCaptureReleased());
    Button(0, false);
    backend_->held_buttons = 0;
    // The list is empty for the Escape press and release too: the window kept both, along with the
    // whole click that took the capture back.
    EXPECT_THAT(deck_->events, IsEmpty());
    // The next click is the game's again.
    Button(0, true);
    Button(0, false);
    EXPECT_THAT(deck_->events, ElementsAre("down:0", "up:0"));
}

TEST_F(RastelWindowTest, ClickAfterEscapeGoesToTheDeckWhileAGuiWindowIsVisible) {
    auto panel = std::make_shared<PlainGuiWindow>("gPanelOpen", true, "Panel");
    // The host has to be replaced before Open, which builds the window around it.
    gui_ = std::make_shared<Vuri::Gui>(std::vector<std::shared_ptr<Vuri::GuiWindow>>{panel});
    Open();
    window_->SetMouseCapture(true);
    Key(kEscape, true);
    Key(kEscape, false);
    Button(0, true);
    Button(0, false);
    // With the panel visible, the click did not take the capture back, so the pointer stays free
    // for the GUI.
    EXPECT_TRUE(window_->IsMouseCaptureReleased());
    // Buttons above the named five pass through by number.
    Button(7, true);
    EXPECT_THAT(deck_->events, ElementsAre("down:0", "up:0", "down:7"));
}

TEST_F(RastelWindowTest, AllKeysUpEmptiesThePressedSet) {
    Open();
    Key(kKeyA, true);
    // The callback is called directly instead of through the event queue. The deck gets one event
    // with scancode 0, not a release for each held key.
    backend_->all_keys_up_callback()();
    EXPECT_FALSE(window_->IsKeyDown(kKeyA));
    EXPECT_THAT(deck_->events, ElementsAre("key0:30", "key2:0"));
}

TEST_F(RastelWindowTest, DimensionsAndFullscreenReachTheConfiguration) {
    Open();
    window_->SetCurrentDimensions(false, 800, 600, 10, 20);
    const auto config = context_->GetConfig();
    EXPECT_EQ(config->GetInt("Window.Width"), 800);
    EXPECT_EQ(config->GetInt("Window.Height"), 600);
    EXPECT_EQ(config->GetInt("Window.PositionX"), 10);
    EXPECT_EQ(config->GetInt("Window.PositionY"), 20);
    // The default is the opposite of the expected value, so a missing entry fails the check as
    // well.
    EXPECT_FALSE(config->GetBool("Window.Fullscreen.Enabled", true));

    window_->SetCurrentDimensions(true, 1920, 1080, 0, 0);
    EXPECT_EQ(config->GetInt("Window.Fullscreen.Width"), 1920);
    EXPECT_EQ(config->GetInt("Window.Width"), 800) << "the windowed size is kept while fullscreen";
    EXPECT_TRUE(config->GetBool("Window.Fullscreen.Enabled"));

    // Here the change comes from the backend as an event, and it reaches the configuration without
    // a call to SetCurrentDimensions.
    backend_->PushFullscreen(false);
    window_->HandleEvents();
    EXPECT_FALSE(config->GetBool("Window.Fullscreen.Enabled", true));
}

TEST_F(RastelWindowTest, WindowedDimensionsReachTheSavedFileWhenTheContextEnds) {
    Open();
    window_->SetCurrentDimensions(false, 800, 600, 10, 20);
    // The fixture gives up its share first, so that it does not keep the window alive past the
    // context.
    window_.reset();
    // The file is read only after this call, because the values have to be there once the context
    // has ended. TearDown calls it again, so it must also accept that no instance is left.
    Vuri::Context::DestroyInstance();

    std::ifstream in(home_.Path() / "settings.json");
    ASSERT_TRUE(in.is_open());
    const nlohmann::json saved = nlohmann::json::parse(in);
    // A missing path gives -1, which none of the expected values equals.
    const auto read = [&saved](const char* pointer) { return saved.value(nlohmann::json::json_pointer(pointer), -1); };
    EXPECT_EQ(read("/Window/Width"), 800);
    EXPECT_EQ(read("/Window/Height"), 600);
    EXPECT_EQ(read("/Window/PositionX"), 10);
    EXPECT_EQ(read("/Window/PositionY"), 20);
    EXPECT_FALSE(saved.value(nlohmann::json::json_pointer("/Window/Fullscreen/Enabled"), true));
}

TEST_F(RastelWindowTest, ShutdownRequestStopsTheWindowUntilANewCrashHandlerClearsIt) {
    Open();
    EXPECT_TRUE(window_->IsRunning());
    Vuri::ShutdownRequest::sRequested = 1;
    EXPECT_FALSE(window_->IsRunning());
    // Constructing the handler is the step under test: it sets the global request back to 0, which
    // also keeps the request from reaching later tests in this process.
    Vuri::CrashHandler handler;
    EXPECT_EQ(Vuri::ShutdownRequest::sRequested, 0);
    EXPECT_TRUE(window_->IsRunning());
}

TEST_F(RastelWindowTest, DisplayListFramesRunOnlyWhenTheBackendIsReady) {
    // Without a GUI host, so the frame is the frame host's and the interpreter's alone.
    window_ = std::make_shared<Frelk::RastelWindow>(std::shared_ptr<Vuri::Gui>{});
    auto backend = std::make_unique<wexor::test::FakeGfxWindowBackend>();
    backend_ = backend.get();
    window_->HandBackendsForTesting(std::make_unique<wexor::test::RecordingGfxRenderingAPI>(), std::move(backend));
    ASSERT_TRUE(context_->InitWindow(window_));
    Frelk::RastelWindow& window = *window_;
    // The window returns the base type; the cast gives access to the recorded calls.
    auto* api = dynamic_cast<wexor::test::RecordingGfxRenderingAPI*>(window.GetCurrentRenderingAPI());
    ASSERT_NE(api, nullptr);
    // Family 4 (selected by Init): environment colour, then the end of the list.
    std::vector<Frelk::Gfx> list = {{std::uintptr_t{0xFB} << 24, 0x10203040}, {std::uintptr_t{0xDF} << 24, 0}};

    backend_->frame_ready = false;
    // Removes the calls made by Init, so that what is found below belongs to this frame.
    api->calls.clear();
    // A backend that is not ready makes the call return false, and the rendering API never starts
    // a frame.
    EXPECT_FALSE(window.DrawAndRunGraphicsCommands(list.data(), {}));
    EXPECT_THAT(api->calls, testing::Not(testing::Contains("StartFrame()")));

    backend_->frame_ready = true;
    EXPECT_TRUE(window.DrawAndRunGraphicsCommands(list.data(), {}));
    // Only the presence of these calls is checked, not their order or what else was called.
    EXPECT_THAT(api->calls, testing::IsSupersetOf({"StartFrame()", "EndFrame()", "FinishRender()"}));
    const auto interpreter = window.GetInterpreterWeak().lock();
    ASSERT_NE(interpreter, nullptr);
    // Shows that the list was really run: the colour word 0x10203040 holds red, green, blue and
    // alpha from the top byte down, so green is 0x20.
    EXPECT_EQ(interpreter->RasterStage().env_color.g, 0x20);
}

}  // namespace
