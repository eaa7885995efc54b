/*
 * Draws the front end's option pages with ImGui and passes choices on to the shared Settings
 * object. Draw picks the rows by the panel's label; OptionRowAt and ManualJumpRow read the current
 * value, show it as a combo or switch, and call the setter only when the user chose something. No
 * option value is kept here between frames, so a choice that Settings refuses shows its old value
 * again on the next draw.
 */
#include "game/ui/frontend/SolvaneFrontendPanel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/ui/frontend/SolvaneFrontendSettings.h"

namespace SolvaneFrontend {

namespace {

namespace Widgets = Frelk::Wexor::PanelWidgets;

// One combo row. The position of a text in items is the value stored for the option, so each list
// needs exactly kOptionMaximum + 1 entries: seven camera distances for a maximum of 6.
struct OptionRow {
    const char* label;
    std::span<const char* const> items;
    const char* help;
};

// The leading blanks of the percentages are part of the texts.
constexpr std::array<const char*, 2> kTargeting = {"Hold", "Switch"};
constexpr std::array<const char*, 2> kFirstPerson = {"Normal", "Inverted"};
// Must stay in step with kHudPercents in the settings, which maps the same positions to 0, 75, 100
// and 125.
constexpr std::array<const char*, 4> kHudSize = {"Hidden", " 75%", " 100%", " 125%"};
constexpr std::array<const char*, 7> kCameraDistance = {"75%",   " 87.5%",  " 100%", " 112.5%",
                                                        " 125%", " 137.5%", " 150%"};
constexpr std::array<const char*, 4> kCameraInversion = {"Normal", "Invert X", "Invert Y", "Invert both"};
constexpr std::array<const char*, 3> kFaster = {"Normal", "+10%", "+20%"};
constexpr std::array<const char*, 3> kShorter = {"Normal", "-10%", "-20%"};
constexpr std::array<const char*, 3> kManualJump = {"Off", "ZR", "X"};

// By option index; option 2 is the motion-aiming switch, not a row.
const std::array<OptionRow, 9> kRows = {{
    {"Targeting mode", kTargeting, "Choose how targeting stays active."},
    {"First-person camera", kFirstPerson, "Vertical controls for looking and aiming."},
    {nullptr, {}, nullptr},
    {"HUD size", kHudSize, "Changes gameplay HUD size independently of this menu."},
    {"Camera distance", kCameraDistance, "Exploration camera; walls still limit distance."},
    {"Free-camera inversion", kCameraInversion, "Right-stick exploration camera."},
    {"Movement speed", kFaster, "Walking and running; other actions stay normal."},
    {"Roll speed", kFaster, "Increases roll speed and distance."},
    {"Roll recovery", kShorter, "Shortens the final recovery of a forward roll."},
}};

constexpr const char* kManualJumpHelp =
    "Jump while standing or moving on the ground. Choosing X moves its equipped item to ZR.";

// The combo over `items` at `value`; true, with `value` changed, when another item was chosen.
bool Combo(const char* id, std::span<const char* const> items, std::int32_t& value) {
    // The width is 24 font heights or the space left, whichever is smaller: at font size 16 that
    // is 384, or 300 if only 300 remain.
    ImGui::SetNextItemWidth(std::min(24.0f * ImGui::GetFontSize(), ImGui::GetContentRegionAvail().x));
    // A value outside the list, negative ones included, becomes items.size(), an index that
    // matches no item, so it is not shown as some other valid choice.
    std::uint8_t index = static_cast<std::uint32_t>(value) < items.size() ? static_cast<std::uint8_t>(value)
                                                                          : static_cast<std::uint8_t>(items.size());
    if (!Widgets::IndexCombo(id, items, index)) {
        return false;
    }
    value = index;
    return true;
}

// Draws one option by its index in Settings. Option 2 has to branch off before kRows is read,
// because its entry there holds null texts.
void OptionRowAt(Settings& settings, std::size_t index) {
    std::int32_t value = settings.Value(index);
    if (index == 2) {
        // The stored value is inverted: 0 means motion aiming is on and 1 means it is off.
        bool on = value == 0;
        if (Widgets::Toggle("Motion aiming", &on)) {
            settings.Set(2, on ? 0 : 1);
        }
    } else {
        const OptionRow& row = kRows[index];
        Widgets::Text("%s", row.label);
        // The rows share the combo id "##value", so the option index is pushed to keep their ImGui
        // ids distinct within a page.
        ImGui::PushID(static_cast<int>(index));
        if (Combo("##value", row.items, value)) {
            settings.Set(index, value);
        }
        ImGui::PopID();
        Widgets::TextWrappedColored(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), "%s", row.help);
    }
    ImGui::Spacing();
}

void ManualJumpRow(Settings& settings) {
    std::int32_t mode = settings.ManualJump();
    Widgets::Text("%s", "Manual jump");
    if (Combo("##manual_jump", kManualJump, mode)) {
        settings.SetManualJump(mode);
    }
    Widgets::TextWrapped("%s", kManualJumpHelp);
}

}  // namespace

Panel::Panel(std::string label) : label_(std::move(label)) {}

// The pointer refers to label_, which is set once in the constructor, so it stays valid as long as
// the panel lives.
const char* Panel::Label() const {
    return label_.c_str();
}

const char* Panel::Group() const {
    return nullptr;
}

void Panel::Draw() {
    Settings& settings = Current();
    const std::string error = settings.Error();
    if (!error.empty()) {
        // The message goes through "%s" because it can contain paths or library text, where a
        // percent sign must not be read as a format.
        Widgets::TextWrapped("%s", error.c_str());
    }
    // Read once and kept, so that BeginDisabled and EndDisabled stay paired even if the settings
    // change state while the page is drawn.
    const bool disabled = !settings.Initialized();
    if (disabled) {
        ImGui::BeginDisabled(true);
    }
    const std::string_view label = label_;
    if (label == "Camera") {
        OptionRowAt(settings, 4);
    } else if (label == "Oxbrim controls") {
        OptionRowAt(settings, 0);
        OptionRowAt(settings, 1);
        OptionRowAt(settings, 2);
        ImGui::Spacing();
        OptionRowAt(settings, 5);
    } else if (label == "HUD") {
        OptionRowAt(settings, 3);
    } else if (label == "Quality of life") {
        OptionRowAt(settings, 6);
        OptionRowAt(settings, 7);
        OptionRowAt(settings, 8);
        // The row appears only when the manifest names ManualJump_Set, since without it the choice
        // could not reach the game.
        if (settings.HasManualJump()) {
            ManualJumpRow(settings);
        }
    }
    if (disabled) {
        ImGui::EndDisabled();
    }
}

std::shared_ptr<Panel> MakePanel(std::string label) {
    return std::make_shared<Panel>(std::move(label));
}

}  // namespace SolvaneFrontend
