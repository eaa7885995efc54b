#pragma once

// From one host poll to the console input frame: the held actions of the user's bindings onto the
// console's controls, the pointer and the page-shortcut actions onto the lower touch screen, which motion
// calibration applies to the connected controller, and whether gameplay owns the mouse. Plain functions
// over caller-owned state; none blocks or fails.
//
// This build maps the actions' digital routes only: the pad word, and the circle pad and c-stick at full
// deflection from the movement and look actions. Analog sticks, aiming, the c-stick smoothing and motion
// synthesis are not resolved yet; the frame then carries neutral sticks and motion.

#include <array>
#include <cstdint>

#include "game/input/NativeControlConfig.h"
#include "game/input/model/DeviceMatching.h"
#include "game/input/model/InputFrames.h"
#include "game/input/model/InputResolution.h"
#include "game/input/model/MotionAndTouch.h"

namespace WexorNativeGame {

// One poll of the host: the physical state, then whether each action's binding is held.
struct NativeControlHostInputState {
    DuomarRecomp::Input::PhysicalInputState physical;
    std::array<bool, kNativeControlActionCount> action_held{};
};

// The aiming profile's adjustment of right-stick aim; the neutral transform is scale 1, smoothing 1.
struct NativeAimProfileTransform {
    float scale = 1.0f;
    float smoothing = 1.0f;
    bool invert_x = false;
    bool invert_y = false;
};

// 1: the lower screen's content is presented 400 units wide (single-screen layout); anything else 320.
using NativeA32TouchPresentation = std::uint8_t;

// Console units of a full stick deflection.
inline constexpr std::int16_t kConsoleStickFullDeflection = 154;

NativeA32InputFrame MapNativeControlInput(const NativeControlConfig& config, const NativeControlHostInputState& host,
                                          const NativeAimProfileTransform& aim,
                                          DuomarRecomp::Input::CStickFilterState* filter, bool consume,
                                          DuomarRecomp::Input::VirtualMotionState* motion);

// For the first held action (in action order) routed to a page shortcut ("gear", "map", "items"), a
// pressed touch at (96, 221), (160, 221) or (224, 221); without one the frame is unchanged.
void ApplyNativeControlShortcutTouch(const NativeControlHostInputState& host, NativeA32InputFrame& frame);

// The window pointer onto the lower screen: a 320 x 240 area (400 x 240 for presentation 1) fitted into
// the window with its aspect kept; outside it, or with a zero window size, no touch.
DuomarRecomp::Input::TouchPoint MapHostPointerToNativeA32Touch(std::int32_t x, std::int32_t y, std::uint32_t width,
                                                               std::uint32_t height, bool pressed,
                                                               NativeA32TouchPresentation presentation);

// A copy of the configuration whose motion calibration is dropped (gyroscope bias 0, accelerometer
// neutral) when it names a controller and the device is absent or another one.
NativeControlConfig ControlsForDevice(const NativeControlConfig& config,
                                      const DuomarRecomp::Input::DeviceDescriptor* device);

// Gameplay owns the mouse when the mouse is enabled, mouse look applies and neither touch input nor the
// GUI takes the pointer.
bool ResolveNativeGameplayMouseOwnership(bool touchEnabled, bool guiCapturesInput, bool mouseEnabled, bool mouseLook);

}  // namespace WexorNativeGame
