#pragma once
// What the settings panels drew in the latest frame, item by item: each control's label, ImGui id and
// screen rectangle, and each line of text (a combo's preview counts as text). Debian's Dear ImGui has no test-engine
// hooks, so the panels' thin widget wrappers keep this record; tests find a control by its label and click, drag or
// type into it. Recording is off unless switched on, and then costs one vector entry per item.
//
// Main thread only, like ImGui.
#include <cstdint>
#include <string>
#include <vector>

namespace Frelk::Wexor {

enum class PanelWidgetKind : std::uint8_t { Control, Text };

struct PanelWidgetItem {
    PanelWidgetKind kind = PanelWidgetKind::Control;
    std::string label;  // the control's label (with any "##" suffix) or the text shown
    std::uint32_t id = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool disabled = false;
    bool selected = false;     // a selectable drawn as marked
    std::uint32_t colour = 0;  // packed RGBA of coloured text; 0 for the style's own colour
};

void SetPanelWidgetRecording(bool enabled);
// The items of the current (or just rendered) frame, in drawing order.
std::vector<PanelWidgetItem> RecordedPanelWidgets();

}  // namespace Frelk::Wexor
