/*
 * Moves control settings between the working copies that the widgets edit, the configurations that
 * the runtimes hold, and the files on disk. A frame begins with SynchroniseControlsPanel, which
 * takes over what the runtimes hold and remembers it as the frame's starting point, and ends with
 * CommitControlsPanel, which applies whatever has changed since. Widgets drawn in between can
 * therefore edit the working copies without calling a runtime. A failed commit keeps the edit on
 * screen and marks it as dirty or pending until a later commit, a save or a revert succeeds. The
 * remaining functions edit configurations in memory and apply nothing themselves.
 */
#include "game/panels/input/ControlsPanelCommands.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "game/input/NativeControlConfigFile.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"

namespace WexorNativeGame {

namespace {

using DuomarRecomp::Input::ControlProfile;
using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MouseButton;

// How a file the revert reads stands: a missing file keeps the tab's copy, an existing one is loaded,
// any other answer of the file system ends the revert with its message.
enum class FileStanding { Missing, Present, Unreadable };

FileStanding StandingOf(const std::filesystem::path& path, std::string& message) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // Tested before the error, because status() may set an error code for a path that does not
    // exist as well. In the other order, a file that was never written would count as unreadable
    // and end the revert.
    if (status.type() == std::filesystem::file_type::not_found) {
        return FileStanding::Missing;
    }
    if (error) {
        message = error.message();
        return FileStanding::Unreadable;
    }
    // Says only that something exists at the path. Whether it can be read as a configuration is
    // left to the loader.
    return FileStanding::Present;
}

// Reads the file over `restore` when it exists; false (message in the status) when the revert must end.
template <typename Config, typename Loader>
bool RestoreFromFile(const std::filesystem::path& path, Config& restore, Loader load, std::string& status) {
    // Without a path there is nothing to read, which counts as success: the caller goes on with
    // the copy it passed in.
    if (path.empty()) {
        return true;
    }
    std::string message;
    switch (StandingOf(path, message)) {
        case FileStanding::Missing:
            return true;
        case FileStanding::Unreadable:
            status = message;
            return false;
        case FileStanding::Present:
            break;
    }
    // The loader works on a copy, so a load that fails halfway leaves `restore` untouched. The
    // copy starts from the saved values, so a field the loader does not set keeps its saved value.
    Config loaded = restore;
    if (!load(path, &loaded, &message)) {
        status = message;
        return false;
    }
    restore = loaded;
    return true;
}

}  // namespace

void SynchroniseControlsPanel(NativeControlsPanelState& state) {
    const NativeControlConfigSnapshot snapshot = state.controls->Snapshot();
    // The saved copies are taken from the runtimes only on the first call; afterwards commits,
    // saves and reverts move them on.
    if (!state.initialised) {
        state.saved = snapshot.config;
        if (state.top_screen) {
            state.top_screen_saved = state.top_screen->Snapshot().config;
        }
    }
    // While the revision stands still, the working copy is kept, including an edit the runtime
    // refused. With revision 7 on both sides nothing is copied; once the runtime reports 8, its
    // configuration replaces the working copy.
    if (!state.initialised || snapshot.revision != state.revision) {
        state.working = snapshot.config;
        state.revision = snapshot.revision;
    }
    state.initialised = true;
    // Must follow the adoption above. Taken earlier, it would differ from the newly adopted
    // configuration, and the commit would apply that configuration back as if the user had edited
    // it. It also means a refused edit is not retried each frame, as the next starting point
    // already contains it.
    state.frame_start = state.working;
    if (state.top_screen) {
        if (!state.top_screen_pending) {
            state.top_screen_working = state.top_screen->Snapshot().config;
        }
        state.top_screen_frame_start = state.top_screen_working;
    }
}

void CommitControlsPanel(NativeControlsPanelState& state) {
    // The comparison decides, not the dirty flag: an edit that ends the frame equal to its
    // starting point applies nothing.
    if (!(state.working == state.frame_start)) {
        std::string error;
        if (state.controls->Apply(state.working, &error)) {
            // The configuration and its revision are read back together. With the old revision
            // left in place, the next synchronisation would take this commit for a change made
            // elsewhere.
            const NativeControlConfigSnapshot snapshot = state.controls->Snapshot();
            state.working = snapshot.config;
            state.saved = snapshot.config;
            state.revision = snapshot.revision;
            state.dirty = false;
            state.status.clear();
        } else {
            state.dirty = true;
            state.status = error;
        }
    }
    if (state.top_screen && !(state.top_screen_working == state.top_screen_frame_start)) {
        std::string error;
        if (state.top_screen->Apply(state.top_screen_working, &error)) {
            state.top_screen_working = state.top_screen->Snapshot().config;
            state.top_screen_saved = state.top_screen_working;
            state.top_screen_pending = false;
            // When the controls are still dirty, the status line may hold the reason, and a
            // success here must not wipe it.
            if (!state.dirty) {
                state.status.clear();
            }
        } else {
            // The flag stops the next synchronisation from overwriting the refused edit with the
            // runtime's configuration.
            state.top_screen_pending = true;
            state.status = error;
        }
    }
}

void SaveControlsPanel(NativeControlsPanelState& state) {
    std::string error;
    // Applies even when nothing changed during the frame, which gives an edit refused by an
    // earlier commit another try. On failure the dirty state stays as it was.
    if (!state.controls->Apply(state.working, &error)) {
        state.status = error;
        return;
    }
    state.saved = state.working;
    if (state.top_screen && state.top_screen_pending) {
        // The edit that failed to commit is the working copy: the runtime still holds what came before it.
        if (!state.top_screen->Apply(state.top_screen_working, &error)) {
            state.status = error;
            return;
        }
        state.top_screen_saved = state.top_screen->Snapshot().config;
        state.top_screen_pending = false;
    }
    // Taken after the apply, so that the next synchronisation does not see the save as an outside
    // change.
    state.revision = state.controls->Snapshot().revision;
    state.dirty = false;
    state.status.clear();
}

void RevertControlsPanel(NativeControlsPanelState& state) {
    // The restore works on local copies; the state's saved copies are replaced only at the end,
    // after the steps that can return early.
    NativeControlConfig restore = state.saved;
    TopScreenUiConfig topScreenRestore = state.top_screen_saved;
    if (!RestoreFromFile(state.controls->Path(), restore, LoadNativeControlConfig, state.status)) {
        return;
    }
    // The single-screen options take part only when a refused edit of theirs is waiting. Otherwise
    // neither their file nor their runtime is touched.
    const bool topScreen = state.top_screen && state.top_screen_pending;
    if (topScreen &&
        !RestoreFromFile(state.top_screen->Path(), topScreenRestore, LoadTopScreenUiConfig, state.status)) {
        return;
    }
    std::string error;
    // Comes after both files have been read, so an unreadable file ends the revert before either
    // runtime has changed.
    if (!state.controls->Preview(restore, &error)) {
        state.status = error;
        return;
    }
    if (topScreen) {
        // Merges into what the runtime holds now, so only the control options go back and the rest
        // of its configuration stays current.
        state.top_screen->Preview(WithTopScreenControlOptions(state.top_screen->Snapshot().config, topScreenRestore));
    }
    // The working copy is taken from the runtime here: a preview equal to the current configuration moves
    // no revision, and the edits of a failed commit would otherwise stay on screen as if saved.
    const NativeControlConfigSnapshot snapshot = state.controls->Snapshot();
    state.working = snapshot.config;
    state.revision = snapshot.revision;
    // With the flag cleared, the next synchronisation fetches the single-screen working copy from
    // the runtime, which is why it is not set here.
    state.top_screen_pending = false;
    state.dirty = false;
    state.saved = restore;
    state.top_screen_saved = topScreenRestore;
    state.status = "Restored saved controls";
}

// Applies nothing itself: the changed working copy is what the commit reacts to, and a successful
// commit clears the flag again.
void MarkControlsCustom(NativeControlsPanelState& state) {
    state.working.profile = ControlProfile::Custom;
    state.dirty = true;
}

void ClearControlBinding(NativeControlConfig& config, std::size_t action, ControlDeviceView view) {
    // An index past the end is ignored, so the configuration stays unchanged.
    if (action >= config.bindings.size()) {
        return;
    }
    DuomarRecomp::Input::HostBinding& binding = config.bindings[action];
    switch (view) {
        case ControlDeviceView::Keyboard:
            binding.keyboard_primary = KeyboardKey::None;
            binding.keyboard_secondary = KeyboardKey::None;
            break;
        case ControlDeviceView::Mouse:
            binding.mouse = MouseButton::None;
            break;
        case ControlDeviceView::Controller:
            binding.gamepad = GamepadButton::None;
            break;
    }
}

void StoreCapturedBinding(NativeControlConfig& config, std::size_t action, ControlBindingSlot slot,
                          const DuomarRecomp::Input::HostBinding& captured) {
    if (action >= config.bindings.size()) {
        return;
    }
    DuomarRecomp::Input::HostBinding& binding = config.bindings[action];
    switch (slot) {
        case ControlBindingSlot::PrimaryKey:
            binding.keyboard_primary = captured.keyboard_primary;
            break;
        case ControlBindingSlot::AlternateKey:
            // A keyboard capture delivers its key in the primary field whichever slot asked for
            // it. Reading the captured secondary field here would miss the key just pressed.
            binding.keyboard_secondary = captured.keyboard_primary;
            break;
        case ControlBindingSlot::MouseButton:
            binding.mouse = captured.mouse;
            break;
        case ControlBindingSlot::ControllerButton:
            binding.gamepad = captured.gamepad;
            break;
    }
}

// Starts from the preset and copies back what belongs to the user's hardware. A field not listed
// here, such as a dead zone or a sensitivity, takes the preset's value, so a new device-specific
// field has to be added to the list to survive a preset.
NativeControlConfig PresetKeepingController(const NativeControlConfig& working, ControlProfile profile) {
    NativeControlConfig preset = NativeControlPreset(profile);
    preset.controller_guid = working.controller_guid;
    preset.controller_serial = working.controller_serial;
    preset.controller_touchpad_enabled = working.controller_touchpad_enabled;
    preset.controller_touchpad_index = working.controller_touchpad_index;
    // The calibration's controller identity travels with the bias and neutral values, since those
    // were measured on that controller.
    preset.calibration_controller_guid = working.calibration_controller_guid;
    preset.calibration_controller_serial = working.calibration_controller_serial;
    preset.gyroscope_bias_dps = working.gyroscope_bias_dps;
    preset.accelerometer_neutral = working.accelerometer_neutral;
    return preset;
}

// Works from an explicit list: a field not named here keeps the value from `current`. A new
// control option must be added, or a revert will leave it as it is.
TopScreenUiConfig WithTopScreenControlOptions(const TopScreenUiConfig& current, const TopScreenUiConfig& controls) {
    TopScreenUiConfig merged = current;
    merged.select_action = controls.select_action;
    merged.exit_items_to_save_screen = controls.exit_items_to_save_screen;
    merged.camera_zoom_percent = controls.camera_zoom_percent;
    merged.camera_fov_percent = controls.camera_fov_percent;
    merged.dpad_child = controls.dpad_child;
    merged.dpad_adult = controls.dpad_adult;
    merged.free_camera_enabled = controls.free_camera_enabled;
    merged.free_camera_speed_level = controls.free_camera_speed_level;
    merged.free_camera_smoothing = controls.free_camera_smoothing;
    merged.free_camera_invert_x = controls.free_camera_invert_x;
    merged.free_camera_invert_y = controls.free_camera_invert_y;
    merged.c_stick_aim_speed_level = controls.c_stick_aim_speed_level;
    merged.c_stick_aim_invert_x = controls.c_stick_aim_invert_x;
    merged.c_stick_aim_invert_y = controls.c_stick_aim_invert_y;
    merged.quick_put_away = controls.quick_put_away;
    merged.landing_roll_fix = controls.landing_roll_fix;
    merged.roll_dash = controls.roll_dash;
    merged.aiming_reticle = controls.aiming_reticle;
    merged.rain_3d = controls.rain_3d;
    merged.rain_3d_density_percent = controls.rain_3d_density_percent;
    return merged;
}

}  // namespace WexorNativeGame
