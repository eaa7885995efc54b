#pragma once

// Once per host frame the window session turns the host's devices into one console input frame: keys and
// mouse through the engine window, the chosen SDL gamepad, the front end's touch layer and the window
// pointer, mapped by the control configuration. On the way the poll decides who owns the mouse and
// captures or releases it, keeps the choice of gamepad stable from frame to frame, and feeds the control
// configuration runtime with the connected devices, motion samples and a running binding capture.
// Main thread only; the poll reports no errors of its own.

#include "app/input/NativeControlPollingState.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "game/input/NativeControlMapping.h"
#include "game/input/model/InputFrames.h"

namespace Frelk {
class RastelWindow;
}

namespace WexorA32Window {

// `touchInputEnabled`: the pointer acts as the lower touch screen this host frame. `guiCapturesInput`: the
// GUI's menu, menu bar or a GUI window is visible, or the native front end's start-up screen is.
// `freeCameraEnabled`: the single-screen HUD's free camera. `refreshThisFrame`: the host frame runs at
// least one guest refresh, which consumes what was gathered since the last one (input time, action and
// gamepad presses, mouse-look motion). Without an engine context, control deck or device manager no
// gamepad is used.
WexorNativeGame::NativeA32InputFrame PollNativeA32Input(Frelk::RastelWindow& window, bool touchInputEnabled,
                                                        bool guiCapturesInput, bool singleScreenProfile,
                                                        bool freeCameraEnabled,
                                                        WexorNativeGame::NativeControlConfigRuntime& controls,
                                                        const WexorNativeGame::NativeAimProfileTransform& aim,
                                                        double deltaSeconds, bool refreshThisFrame,
                                                        NativeControlPollingState& polling);

}  // namespace WexorA32Window
