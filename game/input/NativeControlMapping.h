#pragma once

// From one host poll to the console input frame: the held actions of the user's bindings onto the
// console's controls, the pointer and the page-shortcut actions onto the lower touch screen, which motion
// calibration applies to the connected controller, and whether gameplay owns the mouse. Plain functions
// over caller-owned state; none blocks or fails.

#include <array>
#include <cstdint>

#include "game/input/NativeControlConfig.h"
#include "game/input/model/DeviceMatching.h"
#include "game/input/model/InputFrames.h"
#include "game/input/model/InputResolution.h"
#include "game/input/model/MotionAndTouch.h"

namespace WexorNativeGame {

// What an action drives: a console digital control (kind 1), or a page shortcut (kind 0) opening pause
// page 1..3 through a touch on the lower screen.
struct NativeControlActionRoute {
    std::uint8_t kind = 0;
    DuomarRecomp::Input::DigitalControl control = DuomarRecomp::Input::DigitalControl::CirclePadUp;
    std::uint8_t page = 0;
};

inline constexpr std::uint8_t kNativeControlRouteDigital = 1;
inline constexpr std::uint8_t kNativeControlRouteShortcut = 0;

// The routes in action order.
extern const std::array<NativeControlActionRoute, kNativeControlActionCount> kNativeControlActionRoutes;

// Where the shortcut of page 1, 2 and 3 touches the 320 x 240 lower screen (index 0 unused).
inline constexpr std::array<std::uint16_t, 4> kNativeControlPageTouchX{0, 96, 160, 224};
inline constexpr std::uint16_t kNativeControlPageTouchY = 221;

// Which frame count a scripted input timeline's segments are placed on.
enum class NativeA32InputTimelineFrameOrigin : std::uint8_t { Guest = 0, Run = 1 };

// "run" for run frames, "guest" for every other value.
const char* NativeA32InputTimelineFrameOriginName(NativeA32InputTimelineFrameOrigin origin);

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

// The poll onto the console frame: the held actions' controls and the configuration's sticks, camera and
// aim through the input resolution; touch stays to the caller. Only with `consume` do the c-stick filter
// and the virtual motion advance.
NativeA32InputFrame MapNativeControlInput(const NativeControlConfig& config, const NativeControlHostInputState& host,
                                          const NativeAimProfileTransform& aim,
                                          DuomarRecomp::Input::CStickFilterState* filter, bool consume,
                                          DuomarRecomp::Input::VirtualMotionState* motion);

// The console control an action drives; false for a page shortcut, an action above 24 or a null `out`.
bool MapNativeControlActionToDuomarControl(NativeControlAction action, DuomarRecomp::Input::DigitalControl* out);

// The page (1..3) of the first held page-shortcut action in action order; 0 when none is held.
std::uint8_t ResolveNativeControlPageShortcut(const NativeControlHostInputState& host);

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
