#pragma once
// Headless frames of the settings panels: the GUI host tests' ImGui harness, a full-screen host window
// around whatever a test draws, and input aimed at the controls the panels recorded by label.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frelk/wexor/settings_panel/PanelWidgetRecord.h"
#include "tests/vuri/gui/support/ImGuiHarness.h"

namespace Frelk::Wexor::Testing {

class PanelHarness {
public:
    // Draws `body` inside the host window every frame.
    explicit PanelHarness(std::function<void()> body);
    ~PanelHarness();

    void Frame();
    void Frames(int count);

    // The items of the last frame.
    const std::vector<PanelWidgetItem>& Items() const { return items_; }
    // The first control of the last frame with this label, else the first such text, if drawn.
    std::optional<PanelWidgetItem> Find(const std::string& label) const;
    // Every control or text of the last frame with this label, in drawing order.
    std::vector<PanelWidgetItem> FindAll(const std::string& label) const;
    bool Shows(const std::string& label) const { return Find(label).has_value(); }
    // The first text of the last frame that starts with `prefix`, or "".
    std::string TextStartingWith(const std::string& prefix) const;

    // A left click on the control (press in one frame, release in the next, then a frame that shows
    // the outcome); fails the test when the control is not drawn.
    void Click(const std::string& label);
    // The same for the last control drawn with this label (a popup's item drawn after a namesake).
    void ClickLast(const std::string& label);
    // Moves the mouse onto the control and runs frames until its hover shows.
    void Hover(const std::string& label);
    // Presses the control, moves the mouse by `dx` over `frames` frames, and keeps the button held.
    void PressAndDrag(const std::string& label, float dx, int frames);
    // Releases the mouse button and runs a frame.
    void Release();
    // Clicks the text field and types the text, one character per frame.
    void Type(const std::string& label, const std::string& text);

private:
    void ClickItem(const PanelWidgetItem& item);

    vuri_test::ImGuiHarness imgui_;
    std::function<void()> body_;
    std::vector<PanelWidgetItem> items_;
};

}  // namespace Frelk::Wexor::Testing
