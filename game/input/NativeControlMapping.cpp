/*
 * Turns one host poll into a console input frame by way of a table that gives each action a route.
 * Digital routes become held controls, which are resolved together with the physical state, the
 * configuration and the aim transform; shortcut routes are left out there and become a
 * lower-screen touch in a separate step. That step overwrites the frame's touch fields, so it has
 * to run after the mapping that builds the frame. The remaining functions place the window pointer
 * on the touch screen, choose the calibration for a device and decide who owns the mouse.
 */
#include "game/input/NativeControlMapping.h"

namespace WexorNativeGame {

// Indexed by the numeric value of `NativeControlAction`, so entries must stay in that order: the
// three shortcuts sit at 18, 19 and 20. A missing entry would still compile and be zero-filled,
// which reads as a shortcut to page 0.
const std::array<NativeControlActionRoute, kNativeControlActionCount> kNativeControlActionRoutes = [] {
    using DuomarRecomp::Input::DigitalControl;
    constexpr auto digital = [](DigitalControl control) {
        return NativeControlActionRoute{kNativeControlRouteDigital, control, 0};
    };
    // The control is a filler for this kind. Readers must check `kind` first, or a shortcut would
    // act as circle pad up.
    constexpr auto shortcut = [](std::uint8_t page) {
        return NativeControlActionRoute{kNativeControlRouteShortcut, DigitalControl::CirclePadUp, page};
    };
    return std::array<NativeControlActionRoute, kNativeControlActionCount>{{
        digital(DigitalControl::CirclePadUp),  // move_forward
        digital(DigitalControl::CirclePadDown),
        digital(DigitalControl::CirclePadLeft),
        digital(DigitalControl::CirclePadRight),
        digital(DigitalControl::A),
        digital(DigitalControl::B),
        digital(DigitalControl::X),
        digital(DigitalControl::Y),
        digital(DigitalControl::L),
        digital(DigitalControl::R),
        digital(DigitalControl::ZL),
        digital(DigitalControl::ZR),
        digital(DigitalControl::Select),
        digital(DigitalControl::Start),
        digital(DigitalControl::DpadUp),
        digital(DigitalControl::DpadDown),
        digital(DigitalControl::DpadLeft),
        digital(DigitalControl::DpadRight),
        shortcut(1),                        // gear
        shortcut(2),                        // map
        shortcut(3),                        // items
        digital(DigitalControl::CStickUp),  // look_up
        digital(DigitalControl::CStickDown),
        digital(DigitalControl::CStickLeft),
        digital(DigitalControl::CStickRight),
    }};
}();

namespace {

using DuomarRecomp::Input::DigitalControl;
using DuomarRecomp::Input::TouchPoint;

// Copies the calibration as it stands, without asking which controller is connected; that choice
// is made by `ControlsForDevice`.
DuomarRecomp::Input::MappingConfig ToMappingConfig(const NativeControlConfig& config) {
    DuomarRecomp::Input::MappingConfig mapping;
    mapping.movement_stick = config.movement_stick;
    mapping.movement_dead_zone_percent = config.movement_dead_zone_percent;
    mapping.look_dead_zone_percent = config.look_dead_zone_percent;
    mapping.aim_source = config.aim_source;
    mapping.free_camera_source = config.free_camera_source;
    mapping.mouse_degrees_per_pixel = config.mouse_degrees_per_pixel;
    mapping.free_camera_mouse_units_per_pixel = config.free_camera_mouse_units_per_pixel;
    mapping.right_stick_max_degrees_per_second = config.right_stick_max_degrees_per_second;
    mapping.gyroscope_sensitivity = config.gyroscope_sensitivity;
    mapping.accelerometer_sensitivity = config.accelerometer_sensitivity;
    mapping.invert_x = config.invert_x;
    mapping.invert_y = config.invert_y;
    mapping.gyroscope_bias_dps = config.gyroscope_bias_dps;
    mapping.accelerometer_neutral = config.accelerometer_neutral;
    return mapping;
}

// The first held page-shortcut action, or the action count when none is held.
std::size_t FirstHeldShortcut(const NativeControlHostInputState& host) {
    for (std::size_t action = 0; action < kNativeControlActionCount; ++action) {
        // The lowest action index wins when several are held: with gear (18) and items (20) both
        // down, gear is returned.
        if (kNativeControlActionRoutes[action].kind == kNativeControlRouteShortcut && host.action_held[action]) {
            return action;
        }
    }
    return kNativeControlActionCount;
}

}  // namespace

NativeA32InputFrame MapNativeControlInput(const NativeControlConfig& config, const NativeControlHostInputState& host,
                                          const NativeAimProfileTransform& aim,
                                          DuomarRecomp::Input::CStickFilterState* filter, bool consume,
                                          DuomarRecomp::Input::VirtualMotionState* motion) {
    DuomarRecomp::Input::DigitalState digital;
    for (std::size_t action = 0; action < kNativeControlActionCount; ++action) {
        const NativeControlActionRoute& route = kNativeControlActionRoutes[action];
        // Shortcuts are skipped because their filler control would otherwise press or release
        // circle pad up. No two digital routes share a control, so a later action cannot overwrite
        // the held state set by an earlier one.
        if (route.kind == kNativeControlRouteDigital) {
            digital.SetHeld(route.control, host.action_held[action]);
        }
    }
    // The aiming profile's inversion travels here, apart from the configuration's own `invert_x`
    // and `invert_y`, which go through the mapping configuration.
    DuomarRecomp::Input::AimTransform transform;
    transform.scale = aim.scale;
    transform.smoothing = aim.smoothing;
    transform.invert_x = aim.invert_x;
    transform.invert_y = aim.invert_y;
    const DuomarRecomp::Input::InputFrame resolved = DuomarRecomp::Input::ResolveInput(
        ToMappingConfig(config), host.physical, digital, transform, filter, consume, motion);
    NativeA32InputFrame frame;
    frame.buttons = resolved.buttons;
    frame.circle_pad_x = resolved.circle_pad_x;
    frame.circle_pad_y = resolved.circle_pad_y;
    frame.touch_x = resolved.touch_x;
    frame.touch_y = resolved.touch_y;
    frame.touch_pressed = resolved.touch_pressed;
    frame.accelerometer = resolved.accelerometer;
    frame.gyroscope = resolved.gyroscope;
    frame.accelerometer_valid = resolved.accelerometer_valid;
    frame.gyroscope_valid = resolved.gyroscope_valid;
    frame.c_stick_x = resolved.c_stick_x;
    frame.c_stick_y = resolved.c_stick_y;
    frame.c_stick_relative = resolved.c_stick_relative;
    return frame;
}

bool MapNativeControlActionToDuomarControl(NativeControlAction action, DuomarRecomp::Input::DigitalControl* out) {
    const auto index = static_cast<std::size_t>(action);
    // The range test must precede the table lookup, since the action may be any number cast to the
    // enumeration. On refusal `out` is not written.
    if (out == nullptr || index >= kNativeControlActionCount ||
        kNativeControlActionRoutes[index].kind != kNativeControlRouteDigital) {
        return false;
    }
    *out = kNativeControlActionRoutes[index].control;
    return true;
}

std::uint8_t ResolveNativeControlPageShortcut(const NativeControlHostInputState& host) {
    const std::size_t action = FirstHeldShortcut(host);
    // The action count doubles as "none held", so it is tested before it can be used as an index.
    // Page 0 is free to mean none because the shortcut routes carry pages 1 to 3.
    return action < kNativeControlActionCount ? kNativeControlActionRoutes[action].page : 0;
}

void ApplyNativeControlShortcutTouch(const NativeControlHostInputState& host, NativeA32InputFrame& frame) {
    const std::uint8_t page = ResolveNativeControlPageShortcut(host);
    if (page == 0) {
        return;
    }
    // The page indexes the touch table directly. Holding only map gives page 2 and a touch at
    // (160, 221), replacing any pointer touch already in the frame.
    frame.touch_x = kNativeControlPageTouchX[page];
    frame.touch_y = kNativeControlPageTouchY;
    frame.touch_pressed = true;
}

TouchPoint MapHostPointerToNativeA32Touch(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                          bool pressed, NativeA32TouchPresentation presentation) {
    const float areaWidth = presentation == 1 ? 400.0f : 320.0f;
    // Without this, a minimised window of zero size would lead to divisions by zero below.
    if (width == 0 || height == 0) {
        return {};
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // Fits by width first and falls back to height when the result is too tall. For a 1280 x 720
    // window and a 320-wide area, the height would be 960, so the fit becomes 960 x 720 with bars
    // of 160 on the left and right.
    float fitW = w;
    float fitH = w * 240.0f / areaWidth;
    if (fitH > h) {
        fitH = h;
        fitW = areaWidth * h / 240.0f;
    }
    const float offX = (w - fitW) / 2.0f;
    const float offY = (h - fitH) / 2.0f;
    const auto px = static_cast<float>(x);
    const auto py = static_cast<float>(y);
    // Left and top edges belong to the area, right and bottom edges do not. In the 1280 x 720 case
    // x = 160 is inside and x = 1120 is outside, which keeps the scaled x below 320. A press on
    // the bars gives no touch.
    const bool inside = fitW > 0.0f && fitH > 0.0f && offX <= px && px < offX + fitW && offY <= py && py < offY + fitH;
    if (!inside) {
        return {};
    }
    // Scales window pixels to area units: with the same window, the pointer at (640, 360) becomes
    // 320 * 480 / 960 = 160 and 360 * 240 / 720 = 120, the centre.
    return DuomarRecomp::Input::MapPresentationPointToTouch(areaWidth * (px - offX) / fitW, (py - offY) * 240.0f / fitH,
                                                            areaWidth, 240.0f, true, pressed);
}

NativeControlConfig ControlsForDevice(const NativeControlConfig& config,
                                      const DuomarRecomp::Input::DeviceDescriptor* device) {
    NativeControlConfig copy = config;
    // Either string is enough to tie the calibration to a controller. With both empty it belongs
    // to none in particular and is kept, even when `device` is null.
    const bool namesController =
        !config.calibration_controller_guid.empty() || !config.calibration_controller_serial.empty();
    // The null test comes first because the match dereferences the device. Only the measured
    // values are dropped from the copy; the stored guid and serial stay, and the caller's
    // configuration is untouched, so the calibration applies again once its controller returns.
    if (namesController &&
        (device == nullptr || !DuomarRecomp::Input::MatchesController(*device, config.calibration_controller_guid,
                                                                      config.calibration_controller_serial))) {
        copy.gyroscope_bias_dps = {0.0f, 0.0f, 0.0f};
        copy.accelerometer_neutral = DuomarRecomp::Input::kRestingAccelerometer;
    }
    return copy;
}

const char* NativeA32InputTimelineFrameOriginName(NativeA32InputTimelineFrameOrigin origin) {
    return origin == NativeA32InputTimelineFrameOrigin::Run ? "run" : "guest";
}

bool ResolveNativeGameplayMouseOwnership(bool touchEnabled, bool guiCapturesInput, bool mouseEnabled, bool mouseLook) {
    return DuomarRecomp::Input::ResolveGameplayPointerOwnership(touchEnabled, guiCapturesInput, mouseEnabled,
                                                                mouseLook);
}

}  // namespace WexorNativeGame
