/*
 * Draws the settings panels' ImGui widgets and, while recording is on, keeps a list of what the
 * current frame drew. A wrapper submits its widget and then calls Record, which copies the id,
 * rectangle and disabled state that ImGui holds for the last item, so no other item may be
 * submitted between the two. The list sits in one static Recording that the wrappers share and
 * that the first record of a new frame empties. SetPanelWidgetRecording switches it on or off, and
 * RecordedPanelWidgets returns a copy. With recording off the widgets draw the same and nothing is
 * stored.
 */
#include "frelk/wexor/settings_panel/PanelWidgets.h"

#include <algorithm>
#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "frelk/wexor/settings_panel/PanelWidgetRecord.h"
#include "vuri/window/gui/ImGuiCompat.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor {

namespace {

// `items` belongs to the ImGui frame numbered `frame`. The value -1 matches no frame, as ImGui
// counts up from zero, and so marks a list that nothing has been recorded into.
struct Recording {
    bool enabled = false;
    int frame = -1;
    std::vector<PanelWidgetItem> items;
};

// One instance for the process, built on first use. It has no lock, so recording and reading
// belong on the thread that builds the ImGui frame.
Recording& TheRecording() {
    static Recording recording;
    return recording;
}

// The disabled state comes from the flags in force now, not from the widget, so the call has to
// sit inside the same BeginDisabled scope. Callers pass `label` as a C string that becomes a
// std::string even with recording off, so it must not be null.
void Record(PanelWidgetKind kind, std::string label, std::uint32_t colour) {
    Recording& recording = TheRecording();
    if (!recording.enabled) {
        return;
    }
    const int frame = ImGui::GetFrameCount();
    // The first item of a new frame throws away the old list; later items of that frame find the
    // number equal and append.
    if (frame != recording.frame) {
        recording.items.clear();
        recording.frame = frame;
    }
    const ImGuiContext& g = *GImGui;
    PanelWidgetItem item;
    item.kind = kind;
    item.label = std::move(label);
    item.id = g.LastItemData.ID;
    item.minX = g.LastItemData.Rect.Min.x;
    item.minY = g.LastItemData.Rect.Min.y;
    item.maxX = g.LastItemData.Rect.Max.x;
    item.maxY = g.LastItemData.Rect.Max.y;
    item.disabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    item.colour = colour;
    recording.items.push_back(std::move(item));
}

// Measures first, then writes. vsnprintf uses up its argument list, so the measuring pass gets a
// copy and the writing pass the original. For "%u x %u" with 64 and 32 the length is 7; size() + 1
// lets the terminator land on the string's own. A zero or negative length gives an empty string.
std::string Format(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) {
        std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    }
    return text;
}

enum class TextStyle { Plain, Wrapped };

// Draws formatted text, in `colour` unless null, and records it.
void ShowText(TextStyle style, const std::string& text, const ImVec4* colour) {
    if (colour != nullptr) {
        ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    }
    if (style == TextStyle::Wrapped) {
        ImGui::PushTextWrapPos(0.0f);
    }
    // The text is already formatted, so it goes out unformatted: a percent sign in it is drawn as
    // it stands.
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    if (style == TextStyle::Wrapped) {
        ImGui::PopTextWrapPos();
    }
    if (colour != nullptr) {
        ImGui::PopStyleColor();
    }
    // A recorded colour of 0 means that no colour was given and the style's text colour applied.
    Record(PanelWidgetKind::Text, text, colour != nullptr ? ImGui::ColorConvertFloat4ToU32(*colour) : 0);
}

}  // namespace

// Both switching on and switching off drop the old items, so a reader gets an empty list until a
// widget is recorded after the call.
void SetPanelWidgetRecording(bool enabled) {
    Recording& recording = TheRecording();
    recording.enabled = enabled;
    recording.items.clear();
    recording.frame = -1;
}

std::vector<PanelWidgetItem> RecordedPanelWidgets() {
    const Recording& recording = TheRecording();
    // A frame that drew nothing leaves the previous frame's items behind.
    if (ImGui::GetCurrentContext() == nullptr || recording.frame != ImGui::GetFrameCount()) {
        return {};
    }
    return recording.items;
}

namespace PanelWidgets {

// Also meant for widgets that are drawn with ImGui directly, such as CheckboxFlags or DragFloat3.
// Call it straight after the widget.
void RecordLastItem(const char* label) {
    Record(PanelWidgetKind::Control, label, 0);
}

bool Button(const char* label, const ImVec2& size) {
    const bool pressed = ImGui::Button(label, size);
    RecordLastItem(label);
    return pressed;
}

bool SmallButton(const char* label) {
    const bool pressed = ImGui::SmallButton(label);
    RecordLastItem(label);
    return pressed;
}

bool ColorButton(const char* label, const ImVec4& colour, ImGuiColorEditFlags flags, const ImVec2& size) {
    const bool pressed = ImGui::ColorButton(label, colour, flags, size);
    RecordLastItem(label);
    return pressed;
}

bool Selectable(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size) {
    const bool chosen = ImGui::Selectable(label, selected, flags, size);
    RecordLastItem(label);
    Recording& recording = TheRecording();
    if (recording.enabled) {
        // back() is the item just recorded, as Record appends whenever recording is enabled. It
        // keeps the state passed in for drawing, not the result of a click.
        recording.items.back().selected = selected;
    }
    return chosen;
}

bool SliderFloat(const char* label, float* value, float min, float max, const char* format, ImGuiSliderFlags flags) {
    const bool changed = ImGui::SliderFloat(label, value, min, max, format, flags);
    RecordLastItem(label);
    return changed;
}

bool SliderInt(const char* label, int* value, int min, int max, const char* format, ImGuiSliderFlags flags) {
    const bool changed = ImGui::SliderInt(label, value, min, max, format, flags);
    RecordLastItem(label);
    return changed;
}

// Records three items: the whole widget under `label`, then its halves as "label#0" and "label#1".
// With an item width of 200 and a spacing of 4, each half is 98 wide and the second starts at 102.
// Position and width are read before drawing, since the widget moves the cursor and uses up a
// width set for the next item.
bool SliderFloatPair(const char* label, float* values, float min, float max, const char* format) {
    // The halves are laid out as ImGui lays out a two-component widget: the item width split in two,
    // one inner spacing apart.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float spacing = ImGui::GetStyle().ItemInnerSpacing.x;
    const float half = std::max(1.0f, (ImGui::CalcItemWidth() - spacing) * 0.5f);
    const float height = ImGui::GetFrameHeight();
    const bool changed = ImGui::SliderFloat2(label, values, min, max, format);
    RecordLastItem(label);
    Recording& recording = TheRecording();
    if (recording.enabled) {
        for (int index = 0; index < 2; ++index) {
            // The second pass copies the first half rather than the whole, which does no harm
            // because label and rectangle are both overwritten.
            PanelWidgetItem part = recording.items.back();
            part.label = std::string(label) + "#" + std::to_string(index);
            part.minX = origin.x + static_cast<float>(index) * (half + spacing);
            part.maxX = part.minX + half;
            part.minY = origin.y;
            part.maxY = origin.y + height;
            recording.items.push_back(std::move(part));
        }
    }
    return changed;
}

bool DragFloat(const char* label, float* value, float speed, float min, float max, const char* format,
               ImGuiSliderFlags flags) {
    const bool changed = ImGui::DragFloat(label, value, speed, min, max, format, flags);
    RecordLastItem(label);
    return changed;
}

bool DragFloatRange2(const char* label, float* first, float* second, float speed, float min, float max,
                     const char* format, const char* formatMax, ImGuiSliderFlags flags) {
    const bool changed = ImGui::DragFloatRange2(label, first, second, speed, min, max, format, formatMax, flags);
    RecordLastItem(label);
    return changed;
}

bool InputUInt32(const char* label, std::uint32_t* value) {
    const bool changed = ImGui::InputScalar(label, ImGuiDataType_U32, value);
    RecordLastItem(label);
    return changed;
}

bool RadioButton(const char* label, bool active) {
    const bool clicked = ImGui::RadioButton(label, active);
    RecordLastItem(label);
    Recording& recording = TheRecording();
    if (recording.enabled) {
        recording.items.back().selected = active;
    }
    return clicked;
}

bool Checkbox(const char* label, bool* value) {
    const bool changed = ImGui::Checkbox(label, value);
    RecordLastItem(label);
    return changed;
}

bool ColorEdit3(const char* label, float* rgb) {
    const bool changed = ImGui::ColorEdit3(label, rgb);
    RecordLastItem(label);
    return changed;
}

bool InputTextWithHint(const char* label, const char* hint, char* buffer, std::size_t size) {
    const bool changed = ImGui::InputTextWithHint(label, hint, buffer, size);
    RecordLastItem(label);
    return changed;
}

bool BeginCombo(const char* label, const char* preview) {
    // The combo box is recorded from where it will be drawn: once open, the last item is its popup.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size(ImGui::CalcItemWidth(), ImGui::GetFrameHeight());
    const ImGuiID id = ImGui::GetID(label);
    const bool open = ImGui::BeginCombo(label, preview);
    Record(PanelWidgetKind::Control, label, 0);
    Recording& recording = TheRecording();
    if (recording.enabled) {
        PanelWidgetItem& item = recording.items.back();
        item.id = id;
        item.minX = origin.x;
        item.minY = origin.y;
        item.maxX = origin.x + size.x;
        item.maxY = origin.y + size.y;
        // Copied before push_back, which may move the vector's storage and leave `item` dangling.
        // The preview is recorded as text with the box's id and rectangle.
        PanelWidgetItem previewText = item;
        previewText.kind = PanelWidgetKind::Text;
        previewText.label = preview;
        recording.items.push_back(std::move(previewText));
    }
    return open;
}

// Caps the height of the next window, so it has to come right before the combo. Five rows at font
// size 13, item spacing 4 and window padding 8 give 5 * 17 - 4 + 16 = 97. Zero rows count as one,
// which keeps the height positive.
void LimitNextComboRows(std::size_t rows) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float count = static_cast<float>(rows > 0 ? rows : 1);
    const float height =
        count * (ImGui::GetFontSize() + style.ItemSpacing.y) - style.ItemSpacing.y + 2.0f * style.WindowPadding.y;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), ImVec2(FLT_MAX, height));
}

// `index` changes only when a different row is clicked. An index past the end is allowed: no row
// is marked and the value stays until the user picks one. As the index is a byte, `items` may hold
// at most 256 entries.
bool IndexCombo(const char* label, std::span<const char* const> items, std::uint8_t& index) {
    const auto text = [](const char* item) { return item != nullptr ? item : ""; };
    LimitNextComboRows(items.size());
    bool changed = false;
    if (BeginCombo(label, index < items.size() ? text(items[index]) : "")) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Scoping by position keeps rows with the same text from sharing an ImGui id.
            ImGui::PushID(static_cast<int>(i));
            if (Selectable(text(items[i]), i == index) && i != index) {
                index = static_cast<std::uint8_t>(i);
                changed = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

void ItemTooltip(const char* text) {
    if (text == nullptr || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        return;
    }
    ImGui::BeginTooltip();
    // The wrap width follows the font: at size 13 the text breaks at 364 pixels.
    ImGui::PushTextWrapPos(28.0f * ImGui::GetFontSize());
    Text("%s", text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool CollapsingHeader(const char* label) {
    const bool open = ImGui::CollapsingHeader(label);
    RecordLastItem(label);
    return open;
}

bool TreeNode(const char* label) {
    const bool open = ImGui::TreeNode(label);
    RecordLastItem(label);
    return open;
}

bool BeginTabItem(const char* label) {
    const bool open = ImGui::BeginTabItem(label);
    RecordLastItem(label);
    return open;
}

// Drawn by SolvaneFrontend, so the recorded id and rectangle are those of whichever item its
// Toggle submits last.
bool Toggle(const char* label, bool* value) {
    const bool clicked = SolvaneFrontend::Toggle(label, value);
    RecordLastItem(label);
    return clicked;
}

bool InputInt2(const char* label, int* values) {
    const bool changed = ImGui::InputInt2(label, values);
    RecordLastItem(label);
    return changed;
}

void SeparatorText(const char* label) {
    ImGui::SeparatorText(label);
    Record(PanelWidgetKind::Text, label, 0);
}

void Text(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ShowText(TextStyle::Plain, Format(fmt, args), nullptr);
    va_end(args);
}

void TextWrapped(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ShowText(TextStyle::Wrapped, Format(fmt, args), nullptr);
    va_end(args);
}

void TextDisabled(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The pointer leads into ImGui's style table. It stays good through ShowText, which overrides
    // ImGuiCol_Text and not this entry.
    ShowText(TextStyle::Plain, Format(fmt, args), &ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    va_end(args);
}

void TextColored(const ImVec4& colour, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ShowText(TextStyle::Plain, Format(fmt, args), &colour);
    va_end(args);
}

void TextWrappedColored(const ImVec4& colour, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    ShowText(TextStyle::Wrapped, Format(fmt, args), &colour);
    va_end(args);
}

}  // namespace PanelWidgets

}  // namespace Frelk::Wexor
