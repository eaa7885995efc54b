#pragma once

// What the controls tab's widgets do, apart from drawing: adopting the runtimes' configurations, the
// edits that set bindings and presets, the end-of-frame commit, and the footer's save and revert. Every
// failure is the message of the runtime or file operation involved, put into the status line; nothing
// here fails on its own or touches ImGui.

#include <cstddef>

#include "game/input/InputVocabulary.h"
#include "game/panels/input/ControlsPanelState.h"

namespace WexorNativeGame {

// The frame's first step: the first call adopts both runtimes' configurations as saved and working; later
// calls adopt the controls runtime's only when its revision moved on, and the single-screen runtime's only
// while no failed single-screen commit waits (so an edit that failed to commit is not lost). Then the
// frame-start copies are taken.
void SynchroniseControlsPanel(NativeControlsPanelState& state);

// The frame's commit: the controls working copy when it differs from the frame-start copy, then the
// single-screen working copy when it differs from its own.
void CommitControlsPanel(NativeControlsPanelState& state);

// "Save controls": applies the working copy and, after a failed single-screen commit, the single-screen
// working copy.
void SaveControlsPanel(NativeControlsPanelState& state);

// "Revert changes": previews the configurations on disk (or, without a file, the ones the tab saved)
// and makes them the working copies; the single-screen HUD layout stays as it is.
void RevertControlsPanel(NativeControlsPanelState& state);

// Marks the working copy as a custom configuration with edits to commit.
void MarkControlsCustom(NativeControlsPanelState& state);

// Empties the selected view's binding of the action: both keys, the mouse button or the controller button.
void ClearControlBinding(NativeControlConfig& config, std::size_t action, ControlDeviceView view);

// Writes the captured input of the slot's device into the action's binding.
void StoreCapturedBinding(NativeControlConfig& config, std::size_t action, ControlBindingSlot slot,
                          const DuomarRecomp::Input::HostBinding& captured);

// The profile's preset, keeping the working copy's controller, touchpad choice and motion calibration.
NativeControlConfig PresetKeepingController(const NativeControlConfig& working,
                                            DuomarRecomp::Input::ControlProfile profile);

// `current` with the control options of `controls` (SELECT action, camera, D-pads, free camera, C-stick
// aiming, gameplay options and rain); the HUD layout and the item shortcut order stay `current`'s.
TopScreenUiConfig WithTopScreenControlOptions(const TopScreenUiConfig& current, const TopScreenUiConfig& controls);

}  // namespace WexorNativeGame
