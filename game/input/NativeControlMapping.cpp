#include "game/input/NativeControlMapping.h"

#include <algorithm>

namespace WexorNativeGame {
namespace {

using DuomarRecomp::Input::Button;
using DuomarRecomp::Input::TouchPoint;

enum class Axis : std::uint8_t { None, CirclePadX, CirclePadY, CStickX, CStickY };

// What one action drives: a pad bit, an axis at full deflection in a direction, or a page shortcut.
struct ActionRoute {
    std::uint32_t button = 0;
    Axis axis = Axis::None;
    std::int8_t direction = 0;
    std::uint8_t page = 0;
};

constexpr std::array<ActionRoute, kNativeControlActionCount> kActionRoutes{{
    {0, Axis::CirclePadY, +1, 0},  // move_forward
    {0, Axis::CirclePadY, -1, 0},  // move_backward
    {0, Axis::CirclePadX, -1, 0},  // move_left
    {0, Axis::CirclePadX, +1, 0},  // move_right
    {static_cast<std::uint32_t>(Button::A), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::B), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::X), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::Y), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::L), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::R), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::ZL), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::ZR), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::Select), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::Start), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::DpadUp), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::DpadDown), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::DpadLeft), Axis::None, 0, 0},
    {static_cast<std::uint32_t>(Button::DpadRight), Axis::None, 0, 0},
    {0, Axis::None, 0, 1},      // gear
    {0, Axis::None, 0, 2},      // map
    {0, Axis::None, 0, 3},      // items
    {0, Axis::CStickY, +1, 0},  // look_up
    {0, Axis::CStickY, -1, 0},  // look_down
    {0, Axis::CStickX, -1, 0},  // look_left
    {0, Axis::CStickX, +1, 0},  // look_right
}};

constexpr std::array<std::uint16_t, 4> kPageTouchX{0, 96, 160, 224};
constexpr std::uint16_t kPageTouchY = 221;

std::int16_t SumToDeflection(int sum) {
    return static_cast<std::int16_t>(std::clamp(sum, -1, 1) * kConsoleStickFullDeflection);
}

}  // namespace

NativeA32InputFrame MapNativeControlInput(const NativeControlConfig& /*config*/,
                                          const NativeControlHostInputState& host,
                                          const NativeAimProfileTransform& /*aim*/,
                                          DuomarRecomp::Input::CStickFilterState* /*filter*/, bool /*consume*/,
                                          DuomarRecomp::Input::VirtualMotionState* /*motion*/) {
    NativeA32InputFrame frame;
    std::array<int, 5> axisSums{};
    for (std::size_t action = 0; action < kNativeControlActionCount; ++action) {
        if (!host.action_held[action]) {
            continue;
        }
        const ActionRoute& route = kActionRoutes[action];
        frame.buttons |= route.button;
        axisSums[static_cast<std::size_t>(route.axis)] += route.direction;
    }
    frame.circle_pad_x = SumToDeflection(axisSums[static_cast<std::size_t>(Axis::CirclePadX)]);
    frame.circle_pad_y = SumToDeflection(axisSums[static_cast<std::size_t>(Axis::CirclePadY)]);
    frame.c_stick_x = SumToDeflection(axisSums[static_cast<std::size_t>(Axis::CStickX)]);
    frame.c_stick_y = SumToDeflection(axisSums[static_cast<std::size_t>(Axis::CStickY)]);
    return frame;
}

void ApplyNativeControlShortcutTouch(const NativeControlHostInputState& host, NativeA32InputFrame& frame) {
    for (std::size_t action = 0; action < kNativeControlActionCount; ++action) {
        const std::uint8_t page = kActionRoutes[action].page;
        if (page != 0 && host.action_held[action]) {
            frame.touch_x = kPageTouchX[page];
            frame.touch_y = kPageTouchY;
            frame.touch_pressed = true;
            return;
        }
    }
}

TouchPoint MapHostPointerToNativeA32Touch(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                                          bool pressed, NativeA32TouchPresentation presentation) {
    const float areaWidth = presentation == 1 ? 400.0f : 320.0f;
    if (width == 0 || height == 0) {
        return {};
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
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
    const bool inside = fitW > 0.0f && fitH > 0.0f && offX <= px && px < offX + fitW && offY <= py && py < offY + fitH;
    if (!inside) {
        return {};
    }
    return DuomarRecomp::Input::MapPresentationPointToTouch(areaWidth * (px - offX) / fitW, (py - offY) * 240.0f / fitH,
                                                            areaWidth, 240.0f, true, pressed);
}

NativeControlConfig ControlsForDevice(const NativeControlConfig& config,
                                      const DuomarRecomp::Input::DeviceDescriptor* device) {
    NativeControlConfig copy = config;
    const bool namesController =
        !config.calibration_controller_guid.empty() || !config.calibration_controller_serial.empty();
    if (namesController &&
        (device == nullptr || !DuomarRecomp::Input::MatchesController(*device, config.calibration_controller_guid,
                                                                      config.calibration_controller_serial))) {
        copy.gyroscope_bias_dps = {0.0f, 0.0f, 0.0f};
        copy.accelerometer_neutral = DuomarRecomp::Input::kRestingAccelerometer;
    }
    return copy;
}

bool ResolveNativeGameplayMouseOwnership(bool touchEnabled, bool guiCapturesInput, bool mouseEnabled, bool mouseLook) {
    return DuomarRecomp::Input::ResolveGameplayPointerOwnership(touchEnabled, guiCapturesInput, mouseEnabled,
                                                                mouseLook);
}

}  // namespace WexorNativeGame
