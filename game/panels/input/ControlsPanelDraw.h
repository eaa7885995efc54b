#pragma once

// The controls tab's drawing steps, top to bottom, each over the tab's state; the tab's Draw calls them
// in this order between the synchronisation and the commit. Main thread, inside a GUI frame.

#include "game/panels/input/ControlsPanelState.h"

namespace WexorNativeGame {

// The hint, the three device-view buttons and the action filter.
void DrawControlsHeader(NativeControlsPanelState& state);
// The binding rows of the selected view, grouped, filtered.
void DrawControlBindingGroups(NativeControlsPanelState& state);
// "Camera and aiming".
void DrawCameraAndAiming(NativeControlsPanelState& state);
// "Devices and calibration".
void DrawDevicesAndCalibration(NativeControlsPanelState& state);
// "Menu shortcuts" and "Additional gameplay controls", with a single-screen runtime only.
void DrawTopScreenShortcutSections(NativeControlsPanelState& state);
// "Control presets" with its modal popup.
void DrawControlPresets(NativeControlsPanelState& state);
// The "Assign input" popup of a running binding capture.
void DrawBindingCapturePopup(NativeControlsPanelState& state);
// "Save controls", "Revert changes", the state line and the status message.
void DrawControlsFooter(NativeControlsPanelState& state);

}  // namespace WexorNativeGame
