// The controls tab's "Camera and aiming" and "Devices and calibration" sections.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/input/NativeControlNames.h"
#include "game/input/model/DeviceMatching.h"
#include "game/panels/input/ControlWidgets.h"
#include "game/panels/input/ControlsPanelCommands.h"
#include "game/panels/input/ControlsPanelDraw.h"
#include "game/panels/input/TopScreenControlDrawers.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace WexorNativeGame {

namespace Widgets = Frelk::Wexor::PanelWidgets;

namespace {

using DuomarRecomp::Input::AnalogStick;
using DuomarRecomp::Input::DeviceDescriptor;
using DuomarRecomp::Input::MotionSource;

std::string SourceName(MotionSource source) {
    return ControlWidgets::DisplayName(NativeMotionSourceName(source));
}

// A combo field over motion sources; true when another one was picked.
bool SourceCombo(const char* label, std::span<const MotionSource> sources, MotionSource& value) {
    const std::string field = ControlWidgets::Field(label);
    bool picked = false;
    if (Widgets::BeginCombo(field.c_str(), SourceName(value).c_str())) {
        for (const MotionSource source : sources) {
            // Selecting the entry that is already set does not count as a change, so it does not
            // turn a preset into a custom profile.
            if (Widgets::Selectable(SourceName(source).c_str(), source == value) && source != value) {
                value = source;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

// Returns the slider's own report of an edit, which callers collect to decide whether the profile
// becomes custom.
bool FloatSliderField(const char* label, float& value, float min, float max, const char* format,
                      ImGuiSliderFlags flags = 0) {
    const std::string field = ControlWidgets::Field(label);
    return Widgets::SliderFloat(field.c_str(), &value, min, max, format, flags);
}

bool IntSliderField(const char* label, int& value, int min, int max, const char* format) {
    const std::string field = ControlWidgets::Field(label);
    return Widgets::SliderInt(field.c_str(), &value, min, max, format);
}

bool AnyOf(MotionSource source, std::initializer_list<MotionSource> sources) {
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

// Draws the source first and tests it afterwards, so the sensitivity slider appears or disappears
// in the same frame as the pick.
bool DrawFreeCameraSource(NativeControlsPanelState& state) {
    NativeControlConfig& config = state.working;
    bool changed = SourceCombo("Free-camera source", kCameraSources, config.free_camera_source);
    if (AnyOf(config.free_camera_source, {MotionSource::Mouse, MotionSource::Automatic})) {
        // The compound assignment always evaluates its right side. Written as `changed || ...`, an
        // earlier change would skip the slider for that frame. The logarithmic scale gives small
        // values more travel: between 0.25 and 16 the middle of the slider is 2, not about 8.
        changed |= FloatSliderField("Free-camera mouse sensitivity", config.free_camera_mouse_units_per_pixel, 0.25f,
                                    16.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
    }
    return changed;
}

// Shows just the sliders that matter for the chosen source. Mouse brings up one, ControllerMotion
// both the gyroscope and the accelerometer, and Automatic all four, since it appears in each list.
// Hidden values are kept, not reset.
bool DrawAimControls(NativeControlConfig& config) {
    bool changed = SourceCombo("Aim source", kMotionSources, config.aim_source);
    // Copied after the combo, so the tests below already follow a new pick.
    const MotionSource aim = config.aim_source;
    if (AnyOf(aim, {MotionSource::Mouse, MotionSource::Automatic})) {
        changed |= FloatSliderField("Mouse aim sensitivity", config.mouse_degrees_per_pixel, 0.01f, 2.0f, "%.2f deg/px",
                                    ImGuiSliderFlags_Logarithmic);
    }
    // DigitalLook shares this speed with the right stick, although the label names only the stick.
    if (AnyOf(aim, {MotionSource::DigitalLook, MotionSource::RightStick, MotionSource::Automatic})) {
        changed |= FloatSliderField("Right-stick aim speed", config.right_stick_max_degrees_per_second, 30.0f, 720.0f,
                                    "%.0f deg/s");
    }
    if (AnyOf(aim, {MotionSource::ControllerGyroscope, MotionSource::ControllerMotion, MotionSource::Automatic})) {
        changed |= FloatSliderField("Gyroscope sensitivity", config.gyroscope_sensitivity, 0.1f, 4.0f, "%.2fx");
    }
    if (AnyOf(aim, {MotionSource::ControllerAccelerometer, MotionSource::ControllerMotion, MotionSource::Automatic})) {
        changed |= FloatSliderField("Accelerometer sensitivity", config.accelerometer_sensitivity, 0.1f, 4.0f, "%.2fx");
    }
    changed |= Widgets::Toggle("Invert native aim X", &config.invert_x);
    changed |= Widgets::Toggle("Invert native aim Y", &config.invert_y);
    return changed;
}

// Builds the visible name and a hidden identifier. A device named Pad with id 3 becomes "Pad
// [3]##3" when it has a serial and "Pad (model)##3" when it has none, since without a serial the
// choice can only name the model. The id after ## keeps two controllers of the same name apart in
// the combo.
std::string DeviceLabel(const DeviceDescriptor& device) {
    const std::string shown =
        device.serial.empty() ? device.name + " (model)" : device.name + " [" + std::to_string(device.id) + "]";
    return shown + "##" + std::to_string(device.id);
}

// Whether an earlier device of the list has no serial and the same GUID: such a controller is offered once.
bool RepeatsSerialLessModel(const std::vector<DeviceDescriptor>& devices, std::size_t index) {
    const DeviceDescriptor& device = devices[index];
    // The search stops before the device itself, so the first one of a model is always offered.
    // With two serial-less devices of one GUID at positions 0 and 2, position 0 has nothing before
    // it and is listed, while position 2 finds it and is skipped.
    return device.serial.empty() && std::any_of(devices.begin(), devices.begin() + static_cast<std::ptrdiff_t>(index),
                                                [&](const DeviceDescriptor& earlier) {
                                                    return earlier.serial.empty() && earlier.guid == device.guid;
                                                });
}

bool DrawActiveController(NativeControlConfig& config, const std::vector<DeviceDescriptor>& devices,
                          std::int32_t configured) {
    std::string preview = "Automatic";
    // An empty GUID means automatic choice. Otherwise the field shows the name of the device the
    // configuration resolved to, or says that it is disconnected when no listed device has that
    // id.
    if (!config.controller_guid.empty()) {
        const auto found =
            std::find_if(devices.begin(), devices.end(), [&](const DeviceDescriptor& d) { return d.id == configured; });
        preview = found != devices.end() ? found->name : "Configured controller (disconnected)";
    }
    const std::string field = ControlWidgets::Field("Active controller");
    bool picked = false;
    if (Widgets::BeginCombo(field.c_str(), preview.c_str())) {
        if (Widgets::Selectable("Automatic", config.controller_guid.empty())) {
            config.controller_guid.clear();
            // The serial goes with the GUID; left behind, it would still name the controller that
            // was just given up.
            config.controller_serial.clear();
            picked = true;
        }
        for (std::size_t index = 0; index < devices.size(); ++index) {
            if (RepeatsSerialLessModel(devices, index)) {
                continue;
            }
            const DeviceDescriptor& device = devices[index];
            // A serial-less entry stands for its whole model, so it is matched by GUID and not by
            // id. If two such devices have ids 4 and 5 and the configuration resolved to 5, only 4
            // is listed, and comparing ids would highlight nothing.
            const bool highlighted =
                !config.controller_guid.empty() &&
                (device.serial.empty() ? device.guid == config.controller_guid && config.controller_serial.empty()
                                       : device.id == configured);
            if (Widgets::Selectable(DeviceLabel(device).c_str(), highlighted)) {
                // Identity is stored as GUID and serial, not as the id of the current list. An
                // empty serial is stored as it is and makes the preference apply to the model.
                config.controller_guid = device.guid;
                config.controller_serial = device.serial;
                picked = true;
            }
        }
        ImGui::EndCombo();
    }
    return picked;
}

void DrawDeviceLines(const NativeControlConfig& config, const std::vector<DeviceDescriptor>& devices,
                     std::int32_t configured) {
    if (devices.empty()) {
        Widgets::TextDisabled("No SDL controller connected");
        return;
    }
    for (const DeviceDescriptor& device : devices) {
        std::string line = device.name;
        // The && binds tighter than the conditional, so a selected device is called active only
        // while controllers are enabled.
        line += device.selected && config.controller_enabled ? " | active" : "";
        line += device.has_gyroscope ? " | gyro" : "";
        line += device.has_accelerometer ? " | accelerometer" : "";
        line += device.touchpads >= 1 ? " | touchpad" : "";
        Widgets::TextWrapped("%s", line.c_str());
        // Shown under the device the preference resolved to, to explain why another controller of
        // the same model may be taken instead.
        if (device.id == configured && device.serial.empty()) {
            Widgets::TextDisabled("No serial available: preference identifies the controller model.");
        }
    }
}

bool DrawDeviceToggles(NativeControlConfig& config) {
    bool changed = Widgets::Toggle("Keyboard", &config.keyboard_enabled);
    changed |= Widgets::Toggle("Mouse", &config.mouse_enabled);
    changed |= Widgets::Toggle("Controller", &config.controller_enabled);
    changed |= Widgets::Toggle("Capture mouse during gameplay", &config.capture_mouse);
    Widgets::SeparatorText("Controller");
    changed |= Widgets::Toggle("Controller touchpad", &config.controller_touchpad_enabled);
    // Tested after the toggle, so the index appears in the frame that switches the touchpad on.
    // Switching it off hides the index without changing it.
    if (config.controller_touchpad_enabled) {
        changed |= Widgets::SliderInt("Touchpad index", &config.controller_touchpad_index, 0, 15, "%d");
    }
    return changed;
}

bool DrawMovementControls(NativeControlConfig& config) {
    Widgets::SeparatorText("Movement");
    // The position in this list is cast to and from the enumeration's value, so the names must
    // stay in the order of those values.
    const char* const sticks[] = {"Disabled", "Left", "Right"};
    // The combo works on a copy, which is written back only when it reports a pick.
    auto stick = static_cast<std::uint8_t>(config.movement_stick);
    const std::string field = ControlWidgets::Field("Movement stick");
    bool changed = false;
    if (Widgets::IndexCombo(field.c_str(), sticks, stick)) {
        config.movement_stick = static_cast<AnalogStick>(stick);
        changed = true;
    }
    changed |= IntSliderField("Movement dead zone", config.movement_dead_zone_percent, 0, 50, "%d%%");
    changed |= IntSliderField("Look dead zone", config.look_dead_zone_percent, 0, 50, "%d%%");
    changed |= IntSliderField("Trigger dead zone", config.trigger_dead_zone_percent, 0, 50, "%d%%");
    return changed;
}

// Talks to the runtime directly. Calibration is a running process there and not an edit of the
// working copy, so nothing here marks the profile as custom.
void DrawMotionCalibration(NativeControlsPanelState& state) {
    NativeControlConfigRuntime& controls = *state.controls;
    const DuomarRecomp::Input::MotionObservation motion = controls.MotionStatus();
    Widgets::TextDisabled("Sensor samples: gyro %s | accelerometer %s",
                          motion.gyroscope_valid ? "received" : "unavailable",
                          motion.accelerometer_valid ? "received" : "unavailable");
    // A snapshot for this frame: a calibration started or cancelled by a button below shows up
    // when the status is next read.
    const MotionCalibrationStatus calibration = controls.CalibrationStatus();
    if (calibration.active) {
        // Fewer than two required samples count as one, which keeps a requirement of zero from
        // dividing by zero. With 50 of 200 samples collected, the bar stands at 0.25.
        const float required =
            calibration.samples_required < 2 ? 1.0f : static_cast<float>(calibration.samples_required);
        ImGui::ProgressBar(static_cast<float>(calibration.samples_collected) / required, ImVec2(-1.0f, 0.0f));
        if (Widgets::Button("Cancel calibration")) {
            controls.CancelMotionCalibration();
        }
        if (calibration.motion_rejected) {
            Widgets::TextDisabled("Waiting for a stationary controller");
        }
    } else {
        // Either sensor is enough to calibrate; the button is disabled only when neither delivers
        // samples.
        ImGui::BeginDisabled(!motion.gyroscope_valid && !motion.accelerometer_valid);
        if (Widgets::Button("Calibrate controller motion")) {
            controls.BeginMotionCalibration();
        }
        ImGui::EndDisabled();
    }
    if (!calibration.message.empty()) {
        Widgets::TextWrapped("%s", calibration.message.c_str());
    }
    if (Widgets::Button("Reset motion calibration")) {
        std::string error;
        // Success and failure both end up in the footer's status line, the failure with the
        // runtime's own message.
        state.status = controls.ResetMotionCalibration(&error) ? "Motion calibration reset" : error;
    }
    Widgets::ItemTooltip("Calibrate with the controller still in its neutral aiming position.");
}

}  // namespace

void DrawCameraAndAiming(NativeControlsPanelState& state) {
    if (!Widgets::CollapsingHeader("Camera and aiming")) {
        return;
    }
    bool changed = false;
    if (state.top_screen) {
        // Reports no change, and needs none: the single-screen copy is compared at commit time.
        // Its edits therefore leave the controls profile as it is.
        DrawTopScreenCameraBehavior(state.top_screen_working);
        // The source is stored in the controls configuration, unlike the options drawn just before
        // it, so its change counts towards a custom profile.
        changed |= DrawFreeCameraSource(state);
        // Read after the drawer above, so the note follows a toggle made in this frame.
        if (!state.top_screen_working.free_camera_enabled) {
            Widgets::TextDisabled("Free camera disabled");
        }
    } else {
        Widgets::TextDisabled("TopScreen profile is not active");
    }
    changed |= DrawAimControls(state.working);
    if (changed) {
        MarkControlsCustom(state);
    }
    if (state.top_screen) {
        DrawTopScreenStickAiming(state.top_screen_working);
    }
}

void DrawDevicesAndCalibration(NativeControlsPanelState& state) {
    if (!Widgets::CollapsingHeader("Devices and calibration")) {
        return;
    }
    // The device toggles share their labels with the view buttons above; a scope of their own keeps the
    // two apart in ImGui's identifiers.
    ImGui::PushID("Devices and calibration");
    NativeControlConfig& config = state.working;
    bool changed = DrawDeviceToggles(config);
    const std::vector<DeviceDescriptor> devices = state.controls->DevicesSnapshot();
    // Stays at -1 when no device is selected; if several are, the last one in the list wins.
    std::int32_t preferred = -1;
    for (const DeviceDescriptor& device : devices) {
        if (device.selected) {
            preferred = device.id;
        }
    }
    // Resolves the stored preference to a device id before the combo is drawn. A pick made in the
    // combo changes the configuration but not this id, so the device lines below follow one frame
    // later.
    const std::int32_t configured = DuomarRecomp::Input::SelectControllerDevice(devices, config.controller_guid,
                                                                                config.controller_serial, preferred);
    changed |= DrawActiveController(config, devices, configured);
    DrawDeviceLines(config, devices, configured);
    changed |= DrawMovementControls(config);
    // Gathers the toggles, the controller choice and the movement settings, so that one call marks
    // the profile after all of them are drawn.
    if (changed) {
        MarkControlsCustom(state);
    }
    DrawMotionCalibration(state);
    ImGui::PopID();
}

}  // namespace WexorNativeGame
