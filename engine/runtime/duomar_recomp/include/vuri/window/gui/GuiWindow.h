#pragma once
// One overlay window: an ImGui window with a name (also the GUI host's registry key), an optional console
// variable that remembers whether it is open, an optional initial size and window flags. Subclasses draw
// their contents in DrawElement.
//
// With a console variable, the window starts visible when the variable (an integer) is non-zero, or else
// with the visibility given; from then on the variable is 1 while the window is visible and absent while
// it is hidden, and every change of it asks the engine GUI to save the console variables at the end of
// the frame. Without an engine context, window or GUI the window just keeps its own flag.

#include <string>

#include <imgui.h>

#include "vuri/window/gui/GuiElement.h"

namespace Vuri {

class GuiWindow : public GuiElement {
public:
    GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize,
              ImGuiWindowFlags windowFlags);
    GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name, ImVec2 originalSize);
    GuiWindow(const std::string& consoleVariable, bool isVisible, const std::string& name);
    GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize,
              ImGuiWindowFlags windowFlags);
    GuiWindow(const std::string& consoleVariable, const std::string& name, ImVec2 originalSize);
    GuiWindow(const std::string& consoleVariable, const std::string& name);

    // Nothing while hidden; otherwise the ImGui window with a close button, DrawElement while it is open,
    // then the console variable follows the visibility (so closing with the button clears it).
    void Draw() override;
    void SetVisibility(bool visible) override;
    const std::string& GetName() const { return mName; }
    const std::string& GetVisibilityConsoleVariable() const { return mVisibilityConsoleVariable; }

    // A labelled frame around the widgets between the two calls; the label interrupts the frame's top
    // edge. A width below 0 takes the available width. Pairs must nest.
    void BeginGroupPanel(const char* label, const ImVec2& size);
    void EndGroupPanel(float minHeight = 0.0f);

private:
    struct LabelRect {
        ImVec2 Min;
        ImVec2 Max;
    };

    void SyncVisibilityConsoleVariable();

    std::string mName;
    std::string mVisibilityConsoleVariable;
    ImVector<LabelRect> mGroupPanelLabelStack;
    ImVec2 mOriginalSize;
    ImGuiWindowFlags mWindowFlags;
};

}  // namespace Vuri
