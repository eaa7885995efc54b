#pragma once
// The settings panels' widget calls: each draws the ImGui widget of the same name and records the item
// (see PanelWidgetRecord.h). Every settings tab draws through them, so that tests find its controls.
#include <cstddef>
#include <cstdint>
#include <span>

#include <imgui.h>

namespace Frelk::Wexor::PanelWidgets {

// Records the last submitted item under `label`.
void RecordLastItem(const char* label);

bool Button(const char* label, const ImVec2& size = ImVec2(0, 0));
bool SmallButton(const char* label);
bool ColorButton(const char* label, const ImVec4& colour, ImGuiColorEditFlags flags, const ImVec2& size);
bool Selectable(const char* label, bool selected, ImGuiSelectableFlags flags = 0, const ImVec2& size = ImVec2(0, 0));
bool SliderFloat(const char* label, float* value, float min, float max, const char* format, ImGuiSliderFlags flags = 0);
bool SliderInt(const char* label, int* value, int min, int max, const char* format, ImGuiSliderFlags flags = 0);
// A slider over two values. Besides the whole control it records each value's half as "<label>#0" and
// "<label>#1", so that either can be aimed at.
bool SliderFloatPair(const char* label, float* values, float min, float max, const char* format);
bool DragFloat(const char* label, float* value, float speed, float min, float max, const char* format,
               ImGuiSliderFlags flags = 0);
bool DragFloatRange2(const char* label, float* first, float* second, float speed, float min, float max,
                     const char* format, const char* formatMax, ImGuiSliderFlags flags = 0);
// An unsigned 32-bit number field without step buttons.
bool InputUInt32(const char* label, std::uint32_t* value);
bool Checkbox(const char* label, bool* value);
// A radio button drawn as chosen when `active`, recorded as selected then; true when clicked.
bool RadioButton(const char* label, bool active);
bool ColorEdit3(const char* label, float* rgb);
bool InputTextWithHint(const char* label, const char* hint, char* buffer, std::size_t size);
bool BeginCombo(const char* label, const char* preview);
// Makes the next combo's list tall enough for `rows` items (at least one), scrolling past that.
void LimitNextComboRows(std::size_t rows);
// A combo over item texts (a null text shows as empty) on an index stored in 8 bits, tall enough for
// every item; an index at or past the end previews nothing. True when another item was chosen.
bool IndexCombo(const char* label, std::span<const char* const> items, std::uint8_t& index);
// Shows `text` as the tooltip of the last item while it is hovered (also when disabled); nothing when
// the text is null.
void ItemTooltip(const char* text);
bool CollapsingHeader(const char* label);
bool TreeNode(const char* label);
bool BeginTabItem(const char* label);
bool Toggle(const char* label, bool* value);

bool InputInt2(const char* label, int* values);

// A separator titled with the label (the compatibility header's), recorded as text.
void SeparatorText(const char* label);

void Text(const char* fmt, ...) IM_FMTARGS(1);
void TextWrapped(const char* fmt, ...) IM_FMTARGS(1);
void TextDisabled(const char* fmt, ...) IM_FMTARGS(1);
void TextColored(const ImVec4& colour, const char* fmt, ...) IM_FMTARGS(2);
// Wrapped text in a colour.
void TextWrappedColored(const ImVec4& colour, const char* fmt, ...) IM_FMTARGS(2);

}  // namespace Frelk::Wexor::PanelWidgets
