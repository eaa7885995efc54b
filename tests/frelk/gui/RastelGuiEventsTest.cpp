// The Vulkan window's event filter: the graphics window's toggle keys, the keys ImGui never sees, the
// mouse button mapping, the wheel and touch-sourced buttons while a touch control is active.

#include <mutex>

#include <gtest/gtest.h>

#include "frelk/gui/WexorGraphicsSettingsWindows.h"
#include "tests/frelk/gui/support/RastelGuiFixture.h"
#include "vuri/window/gui/FrontendTouch.h"
#include "vuri/window/gui/GuiWindow.h"

namespace frelk_gui_test {
namespace {

// Sends hand-made SDL events into the GUI and reads what came through from ImGui's IO state and
// the graphics window's visibility. Each test opens the GUI first, since the events need a live
// ImGui context, and checks state straight after Send, with no frame drawn in between. The touch
// test also changes front-end state that outlives the fixture, so it restores that state itself.
class RastelGuiEvents : public RastelGuiFixture {
protected:
    // The lookup result is used unchecked, so this needs a backend that installs the graphics
    // window; the backend id 1 test compares the pointer instead.
    bool GraphicsVisible() { return Gui().GetGuiWindow(Frelk::kWexorGraphicsWindowName)->IsVisible(); }
    bool ImGuiKeyDown(SDL_Scancode code) { return ImGui::GetIO().KeysDown[code]; }
};

TEST_F(RastelGuiEvents, ToggleKeysShowAndHideTheGraphicsWindowOncePerPress) {
    OpenGui();
    struct Case {
        const char* name;
        SDL_Scancode code;
        Uint16 mod;
        bool toggles;
    };
    // The rows share one GUI, so each starts from the visibility the last one left. From a hidden
    // window, F1 shows it, the back key hides it, Ctrl+comma shows it, Super+comma hides it, and
    // the last three leave it hidden.
    const Case cases[] = {
        {"F1", SDL_SCANCODE_F1, KMOD_NONE, true},
        {"back key", static_cast<SDL_Scancode>(270), KMOD_NONE, true},
        {"Ctrl+comma", SDL_SCANCODE_COMMA, KMOD_LCTRL, true},
        {"Super+comma", SDL_SCANCODE_COMMA, KMOD_RGUI, true},
        {"comma alone", SDL_SCANCODE_COMMA, KMOD_NONE, false},
        {"Shift+comma", SDL_SCANCODE_COMMA, KMOD_LSHIFT, false},
        {"F2", SDL_SCANCODE_F2, KMOD_NONE, false},
    };
    for (const Case& c : cases) {
        const bool before = GraphicsVisible();
        Send(Key(SDL_KEYDOWN, c.code, c.mod));
        // The comparison of two bools acts as an exclusive or: a visible window (true) and a
        // toggling key (true) expect false, while a key that does not toggle expects the old
        // value.
        EXPECT_EQ(GraphicsVisible(), before != c.toggles) << c.name;
        // Held down: the repeats change nothing.
        Send(Key(SDL_KEYDOWN, c.code, c.mod, 1));
        Send(Key(SDL_KEYDOWN, c.code, c.mod, 1));
        EXPECT_EQ(GraphicsVisible(), before != c.toggles) << c.name << " repeat";
        Send(Key(SDL_KEYUP, c.code, c.mod));
        EXPECT_EQ(GraphicsVisible(), before != c.toggles) << c.name << " release";
    }
}

TEST_F(RastelGuiEvents, F1AndF2NeverReachImGuiOtherKeysDo) {
    OpenGui();
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_F1));
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_F2));
    // Comma and F3 are the control: they show that key presses do get through Send, so a false for
    // F1 and F2 means they were held back.
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_COMMA));
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_F3));
    EXPECT_FALSE(ImGuiKeyDown(SDL_SCANCODE_F1));
    EXPECT_FALSE(ImGuiKeyDown(SDL_SCANCODE_F2));
    EXPECT_TRUE(ImGuiKeyDown(SDL_SCANCODE_COMMA));
    EXPECT_TRUE(ImGuiKeyDown(SDL_SCANCODE_F3));
    Send(Key(SDL_KEYUP, SDL_SCANCODE_COMMA));
    EXPECT_FALSE(ImGuiKeyDown(SDL_SCANCODE_COMMA));
}

TEST_F(RastelGuiEvents, SdlButtonsOneToFiveBecomeImGuiButtonsLeftRightMiddleAndExtras) {
    OpenGui();
    // Indexed by SDL button minus one. SDL counts left, middle, right as 1, 2, 3 and ImGui counts
    // left, right, middle as 0, 1, 2, so SDL button 2 reads expected[1] = 2, ImGui's middle.
    const int expected[] = {0, 2, 1, 3, 4};
    for (Uint8 sdlButton = 1; sdlButton <= 5; ++sdlButton) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = sdlButton;
        event.button.which = 0;
        Send(event);
        for (int imguiButton = 0; imguiButton < 5; ++imguiButton) {
            EXPECT_EQ(ImGui::GetIO().MouseDown[imguiButton], imguiButton == expected[sdlButton - 1])
                << "SDL button " << int(sdlButton) << " ImGui button " << imguiButton;
        }
        // Without the release this button would still be down in the next round, where exactly one
        // may be.
        event.type = SDL_MOUSEBUTTONUP;
        Send(event);
        EXPECT_FALSE(ImGui::GetIO().MouseDown[expected[sdlButton - 1]]);
    }
    SDL_Event sixth{};
    sixth.type = SDL_MOUSEBUTTONDOWN;
    sixth.button.button = 6;
    Send(sixth);
    for (bool down : ImGui::GetIO().MouseDown) {
        EXPECT_FALSE(down);
    }
}

// SDL turns fingers into mouse clicks too; while the front end's touch controls are in use those would
// press whatever GUI item lies under the finger, so they are dropped. A real mouse click always passes.
TEST_F(RastelGuiEvents, TouchSynthesisedClicksAreDroppedOnlyWhileATouchControlIsActive) {
    OpenGui();
    struct Case {
        const char* name;
        bool finger;
        Uint32 which;
        bool reaches;
    };
    const Case cases[] = {
        {"a touch click while a finger is on a control", true, SDL_TOUCH_MOUSEID, false},
        {"a mouse click while a finger is on a control", true, 0, true},
        {"a touch click with no touch active", false, SDL_TOUCH_MOUSEID, true},
    };
    SolvaneFrontend::TouchVisibility.enabled.store(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The lock ends with this block, before Send, so code reached from the event can take
            // the same non-recursive mutex.
            std::lock_guard<std::mutex> lock(SolvaneFrontend::TouchMutex);
            SolvaneFrontend::MobileTouch.fingers.clear();
            if (c.finger) {
                SolvaneFrontend::MobileTouch.fingers[1] = {0, 0.91f, 0.70f};
            }
        }
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.which = c.which;
        Send(event);
        EXPECT_EQ(ImGui::GetIO().MouseDown[0], c.reaches);
        event.type = SDL_MOUSEBUTTONUP;
        // The release goes out as a real mouse event, which passes even with a finger down, so no
        // row leaves the button held for the next.
        event.button.which = 0;
        Send(event);
    }
    SolvaneFrontend::MobileTouch.fingers.clear();
    SolvaneFrontend::TouchVisibility.enabled.store(false);
}

TEST_F(RastelGuiEvents, WheelNegatesTheHorizontalAmount) {
    OpenGui();
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    // Only the precise fields are set and the whole-number x and y stay 0, so the fractional
    // result must come from these.
    event.wheel.preciseX = 1.5f;
    event.wheel.preciseY = -2.0f;
    Send(event);
    // Read before any frame ends, because ImGui clears the wheel amounts at the end of a frame.
    EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheelH, -1.5f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().MouseWheel, -2.0f);
}

TEST_F(RastelGuiEvents, OtherBackendsHaveNoGraphicsWindowToToggle) {
    OpenGui(static_cast<Frelk::GuiBackendId>(1));
    Send(Key(SDL_KEYDOWN, SDL_SCANCODE_F1));
    EXPECT_EQ(Gui().GetGuiWindow(Frelk::kWexorGraphicsWindowName), nullptr);
    // F1 is kept from ImGui even when there is no window for it to toggle.
    EXPECT_FALSE(ImGuiKeyDown(SDL_SCANCODE_F1));
}

}  // namespace
}  // namespace frelk_gui_test
