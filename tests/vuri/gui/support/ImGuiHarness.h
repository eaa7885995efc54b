#pragma once
// A headless Dear ImGui for GUI tests: frames run without a window or renderer. The harness prepares the
// current context (font atlas built, display size, frame time), feeds keys and the mouse through the
// same compat calls the SDL2 platform backend path uses, and gives access to what a frame drew.
//
// Own a context with ImGuiHarness(), or drive one made by the GUI host (Vuri::Gui::Init) with
// ImGuiHarness::Adopt(); frames then run through the host's StartDraw/EndDraw.
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "vuri/window/gui/ImGuiCompat.h"

namespace vuri_test {

inline const ImVec2 kHarnessDisplaySize(1280.0f, 800.0f);

class ImGuiHarness {
public:
    // Creates a context of its own and makes it current.
    ImGuiHarness();
    ~ImGuiHarness();
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // Prepares the current context for headless frames.
    static void Adopt();

    // One frame of the harness's own context: NewFrame, body, Render.
    void Frame(const std::function<void()>& body = {});

    // Input for the next frames; keys and buttons stay as set until changed.
    static void SetKey(ImGuiCompat::Key key, bool down);
    static void SetScancode(int scancode, bool down);
    static void MoveMouse(float x, float y);
    static void SetMouseButton(int button, bool down);

    // The text drawn by the last rendered frame, with the top-left corner and colour of its first glyph.
    struct DrawnText {
        ImVec2 min;
        ImU32 colour;
    };
    // The first glyph quads (in draw order) whose texture coordinates are those of `c` in the default font.
    static std::vector<DrawnText> FindGlyphs(ImWchar c);

private:
    ImGuiContext* context_ = nullptr;
};

}  // namespace vuri_test
