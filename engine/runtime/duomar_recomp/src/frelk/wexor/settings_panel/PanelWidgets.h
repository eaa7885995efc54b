#pragma once
// The settings panels' widget calls: each draws the ImGui widget of the same name and records the item
// (see PanelWidgetRecord.h). Private to the panel target.
#include <cstddef>

#include <imgui.h>

namespace Frelk::Wexor::PanelWidgets {

// Records the last submitted item under `label`.
void RecordLastItem(const char* label);

bool Button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool Selectable(const char* label, bool selected, ImGuiSelectableFlags flags = 0);
bool SliderFloat(const char* label, float* value, float min, float max, const char* format);
bool InputTextWithHint(const char* label, const char* hint, char* buffer, std::size_t size);
bool BeginCombo(const char* label, const char* preview);
bool CollapsingHeader(const char* label);
bool TreeNode(const char* label);
bool BeginTabItem(const char* label);
bool Toggle(const char* label, bool* value);

bool SliderFloat(const char* label, float* value, float min, float max, const char* format, ImGuiSliderFlags flags);
bool SliderInt(const char* label, int* value, int min, int max, const char* format);
bool DragFloat(const char* label, float* value, float speed, float min, float max, const char* format,
               ImGuiSliderFlags flags);
bool Checkbox(const char* label, bool* value);
bool InputInt2(const char* label, int* values);
// While the last item is hovered (also when disabled): a tooltip of this text, recorded as text.
void ItemTooltip(const char* text);

void Text(const char* fmt, ...) IM_FMTARGS(1);
void TextWrapped(const char* fmt, ...) IM_FMTARGS(1);
void TextDisabled(const char* fmt, ...) IM_FMTARGS(1);
void TextColored(const ImVec4& colour, const char* fmt, ...) IM_FMTARGS(2);
// Wrapped text in a colour.
void TextWrappedColored(const ImVec4& colour, const char* fmt, ...) IM_FMTARGS(2);

}  // namespace Frelk::Wexor::PanelWidgets
