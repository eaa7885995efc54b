#pragma once
// An engine context for GUI tests, in a temporary home: configuration, console variables, the command
// console, the file-drop manager and a FakeWindow that owns a GUI host. The window records what the GUI
// and the mouse-state manager ask of it.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/vuri/gui/support/ImGuiHarness.h"
#include "tests/vuri/support/StubWindow.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/MouseStateManager.h"
#include "vuri/window/Window.h"
#include "vuri/window/gui/Gui.h"

namespace vuri_test {

class FakeWindow : public vuri_test::StubWindow {
public:
    using vuri_test::StubWindow::StubWindow;
    void SetCursorVisibility(bool visible) override {
        cursorVisible = visible;
        cursorCalls.push_back(visible);
    }
    uint32_t GetWidth() override { return 1280; }
    uint32_t GetHeight() override { return 800; }
    Vuri::Coords GetMousePos() override { return mousePos; }
    void SetMouseCapture(bool capture) override {
        captured = capture;
        captureCalls.push_back(capture);
    }
    bool IsMouseCaptured() override { return captured; }

    bool captured = false;
    bool cursorVisible = true;
    Vuri::Coords mousePos;
    std::vector<bool> cursorCalls;
    std::vector<bool> captureCalls;
};

class GuiTestContext : public testing::Test {
protected:
    void SetUp() override {
        context_ = vuri_test::CreateTestContext(home_);
        ASSERT_TRUE(context_->InitConsole());
        ASSERT_TRUE(context_->InitFileDropMgr());
    }

    void TearDown() override {
        if (initialised_) {
            window_->GetGui()->ShutDownImGui(window_.get());
        }
        Vuri::Context::DestroyInstance();
    }

    // Opens the fake window with a GUI host over the windows; with `init`, the host makes its ImGui
    // context and the harness prepares it for headless frames.
    void OpenWindow(std::vector<std::shared_ptr<Vuri::GuiWindow>> windows = {}, bool init = true) {
        window_ = std::make_shared<FakeWindow>(std::move(windows));
        ASSERT_TRUE(context_->InitWindow(window_));
        if (init) {
            window_->GetGui()->Init();
            initialised_ = true;
            ImGuiHarness::Adopt();
        }
    }

    Vuri::Gui& Gui() { return *window_->GetGui(); }
    Vuri::ConsoleVariable& Cvars() { return *context_->GetConsoleVariables(); }
    // One host frame of the GUI.
    void Frame() {
        Gui().StartDraw();
        Gui().EndDraw();
    }
    // Moves the mouse there, then presses and releases the left button, a frame each.
    void Click(ImVec2 at) {
        ImGuiHarness::MoveMouse(at.x, at.y);
        Frame();
        ImGuiHarness::SetMouseButton(0, true);
        Frame();
        ImGuiHarness::SetMouseButton(0, false);
        Frame();
    }
    std::string ConfigFile() const { return Vuri::Context::GetPathRelativeToAppDirectory("settings.json"); }

    TempDir home_;
    Vuri::Context* context_ = nullptr;
    std::shared_ptr<FakeWindow> window_;
    bool initialised_ = false;
};

}  // namespace vuri_test
