#pragma once

// What the controls tab keeps between frames: the two runtimes it edits, the working copies its widgets
// change and the configurations last known to be on disk, the flags that say whether edits still wait
// for a commit, the view, filter and preset choices, the status line and the binding capture in progress.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/input/NativeControlConfig.h"
#include "game/panels/input/ControlsPanelTables.h"
#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

class NativeControlConfigRuntime;
class TopScreenUiConfigRuntime;

enum class ControlDeviceView : std::uint8_t { Keyboard = 0, Mouse = 1, Controller = 2 };

struct ControlBindingCaptureRequest {
    std::size_t action = 0;
    ControlBindingSlot slot = ControlBindingSlot::PrimaryKey;
    bool open_request = false;
    double start_seconds = 0.0;  // GUI time
};

struct NativeControlsPanelState {
    std::shared_ptr<NativeControlConfigRuntime> controls;  // never null
    std::shared_ptr<TopScreenUiConfigRuntime> top_screen;  // null outside the single-screen profile

    NativeControlConfig working;
    NativeControlConfig saved;
    NativeControlConfig frame_start;
    TopScreenUiConfig top_screen_working;
    TopScreenUiConfig top_screen_saved;
    TopScreenUiConfig top_screen_frame_start;

    std::uint64_t revision = 0;
    bool initialised = false;
    bool dirty = false;               // controls edits not committed
    bool top_screen_pending = false;  // a single-screen commit failed

    ControlDeviceView view = ControlDeviceView::Keyboard;
    std::array<char, 96> filter{};
    DuomarRecomp::Input::ControlProfile preset_choice = DuomarRecomp::Input::ControlProfile::KeyboardMouse;
    std::string status;
    ControlBindingCaptureRequest capture;
};

}  // namespace WexorNativeGame
