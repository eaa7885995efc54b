/*
 * Draws the single-screen options as sliders, combos and checkboxes that write straight into the
 * configuration passed in. Small templates copy an option into a widget-friendly integer, run the
 * widget and write back on a real change, and each section gathers their results into one flag for
 * its caller. The flag is gathered with |= and not ||, because || would skip the widgets that
 * follow a changed one for that frame.
 */
#include "game/panels/input/TopScreenControlDrawers.h"

#include <cstdint>
#include <span>
#include <string>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/panels/input/ControlWidgets.h"
#include "game/panels/input/ControlsPanelTables.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace WexorNativeGame {

namespace Widgets = Frelk::Wexor::PanelWidgets;

namespace {

// An integer slider field over a byte-sized option; `step` rounds the stored value down.
template <typename Value>
bool SliderField(const char* label, Value& value, int min, int max, const char* format, int step = 1) {
    int shown = static_cast<int>(value);
    const std::string field = ControlWidgets::Field(label);
    if (!Widgets::SliderInt(field.c_str(), &shown, min, max, format)) {
        return false;
    }
    // Compared after rounding, so a drag within one step reports no change. With a stored zoom of
    // 120 and a step of 5, dragging to 123 gives 120 and returns false, while 126 gives 125 and is
    // stored. The slider starts from the stored value again on the next frame.
    const auto stored = static_cast<Value>(RoundDownToStep(shown, step));
    if (stored == value) {
        return false;
    }
    value = stored;
    return true;
}

// A combo field over labels on an enumeration stored in a byte.
template <typename Value>
bool LabelComboField(const char* label, std::span<const char* const> labels, Value& value) {
    // The enumerator's number is the label's position, so a label table has to keep the
    // enumeration's order.
    auto index = static_cast<std::uint8_t>(value);
    const std::string field = ControlWidgets::Field(label);
    if (!Widgets::IndexCombo(field.c_str(), labels, index)) {
        return false;
    }
    value = static_cast<Value>(index);
    return true;
}

bool CheckboxWithTooltip(const char* label, bool& value, const char* tooltip) {
    // The tooltip call names no item and goes with the one drawn last, so it must directly follow
    // the checkbox.
    const bool changed = Widgets::Checkbox(label, &value);
    Widgets::ItemTooltip(tooltip);
    return changed;
}

bool DpadFields(const char* title, TopScreenDpadAssignment& assignment) {
    Widgets::SeparatorText(title);
    // Both D-pad sections use the same four direction labels. ImGui builds widget IDs from the
    // labels and this stack, so the title keeps the two sets apart.
    ImGui::PushID(title);
    bool changed = false;
    const char* const directions[] = {"Up", "Down", "Left", "Right"};
    for (std::size_t index = 0; index < assignment.size(); ++index) {
        // The position in the assignment picks the direction name, so the assignment must keep
        // this order and hold no more than four entries.
        changed |= LabelComboField(directions[index], kDpadActionLabels, assignment[index]);
    }
    ImGui::PopID();
    return changed;
}

}  // namespace

int RoundDownToStep(int value, int step) {
    // Integer division drops the remainder: 99 in steps of 25 is 3 * 25 = 75. A step of 1 or less
    // returns the value as it is, which also keeps a zero step from dividing.
    return step > 1 ? value / step * step : value;
}

bool DrawTopScreenCameraBehavior(TopScreenUiConfig& config) {
    bool changed = Widgets::Checkbox("Enabled##freecam", &config.free_camera_enabled);
    changed |= SliderField("Speed##freecam", config.free_camera_speed_level, 0, 6, "%d");
    changed |= Widgets::Checkbox("Invert X##freecam", &config.free_camera_invert_x);
    changed |= Widgets::Checkbox("Invert Y##freecam", &config.free_camera_invert_y);
    // Both ends of the stepped sliders are multiples of their step, so rounding down cannot leave
    // the range: here 79 becomes 75, the minimum.
    changed |= SliderField("Camera zoom", config.camera_zoom_percent, 75, 170, "%d%%", 5);
    changed |= SliderField("Field of view", config.camera_fov_percent, 70, 140, "%d%%", 5);
    return changed;
}

bool DrawTopScreenStickAiming(TopScreenUiConfig& config) {
    Widgets::SeparatorText("C-stick aiming");
    bool changed = SliderField("Speed##aim", config.c_stick_aim_speed_level, 0, 8, "%d");
    changed |= LabelComboField("Smoothing##aim", kSmoothingLabels, config.free_camera_smoothing);
    changed |= Widgets::Checkbox("Invert X##aim", &config.c_stick_aim_invert_x);
    changed |= Widgets::Checkbox("Invert Y##aim", &config.c_stick_aim_invert_y);
    return changed;
}

bool DrawTopScreenActionBindings(TopScreenUiConfig& config) {
    bool changed = DpadFields("Child D-pad", config.dpad_child);
    changed |= DpadFields("Adult D-pad", config.dpad_adult);
    changed |= LabelComboField("SELECT action", kSelectActionLabels, config.select_action);
    changed |= Widgets::Checkbox("B exits Items to Save screen", &config.exit_items_to_save_screen);
    return changed;
}

bool DrawTopScreenGameplay(TopScreenUiConfig& config) {
    bool changed = CheckboxWithTooltip("Quick put away", config.quick_put_away,
                                       "Items can be put away immediately instead of after one second.");
    changed |= CheckboxWithTooltip("Landing roll", config.landing_roll_fix,
                                   "Roll when holding forward after a fall, as on the Orbin.");
    changed |= CheckboxWithTooltip("Roll dash", config.roll_dash, "Hold the action button after a roll to dash.");
    changed |= CheckboxWithTooltip("Aiming reticle", config.aiming_reticle,
                                   "Show a reticle while aiming the bow or slingshot.");
    changed |=
        CheckboxWithTooltip("3D rain", config.rain_3d, "Rain falls in the world around the camera and stops at roofs.");
    changed |= SliderField("Rain density", config.rain_3d_density_percent, 25, 300, "%d%%", 25);
    return changed;
}

}  // namespace WexorNativeGame
