// The window fake that later tests drive: it must report events the way the interface promises, or
// those tests would pass against a window no platform behaves like.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/support/FakeGfxWindowBackend.h"

namespace {

std::vector<std::string> gEvents;

bool KeyDown(int code) {
    gEvents.push_back("down " + std::to_string(code));
    return true;
}
bool KeyUp(int code) {
    gEvents.push_back("up " + std::to_string(code));
    return true;
}
bool ButtonDown(int button) {
    gEvents.push_back("button " + std::to_string(button));
    return true;
}
void Fullscreen(bool on) {
    gEvents.push_back(on ? "fullscreen" : "windowed");
}

TEST(FakeGfxWindowBackend, ReportsEventsOnlyToInstalledCallbacksAndOnlyRealFullscreenChanges) {
    gEvents.clear();
    wexor::test::FakeGfxWindowBackend window;
    window.Init("Game", "Vulkan", true, 800, 480, 10, 20);
    EXPECT_TRUE(window.IsFullscreen());  // entered silently
    window.PushKey(Frelk::GfxExtendedKeyCode(0x48), true);
    window.HandleEvents();  // before the callbacks: not reported
    EXPECT_TRUE(gEvents.empty());

    window.SetFullscreenChangedCallback(Fullscreen);
    window.SetKeyboardCallbacks(KeyDown, KeyUp, nullptr);
    window.SetMouseCallbacks(ButtonDown, nullptr);
    window.PushKey(87, true);
    window.PushKey(87, false);
    window.PushMouseButton(2, true);
    window.HandleEvents();
    EXPECT_TRUE(window.GetMouseState(2));
    window.SetFullscreen(true);  // no change
    window.SetFullscreen(false);
    window.PushQuit();
    window.HandleEvents();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"down 87", "up 87", "button 2", "windowed"}));
    EXPECT_FALSE(window.IsRunning());

    std::uint32_t width = 0, height = 0;
    std::int32_t x = 0, y = 0;
    window.GetDimensions(&width, &height, &x, &y);
    EXPECT_EQ(std::vector<long>({width, height, x, y}), std::vector<long>({800, 480, 10, 20}));
}

}  // namespace
