#pragma once
// The front end's touch controls as the GUI host and the input poll read them: the touch configuration
// (read from the engine configuration at start), the sixteen on-screen controls, the fingers on them and a
// second, native touch state, merged into one sample of held buttons and two sticks.
//
// Nothing in this build adds fingers: a platform touch layer would, under TouchMutex. The input poll and the
// GUI host sample on the main thread; the renderer and the guest hook path read the configuration, hence
// the atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

namespace SolvaneFrontend {

// The touch configuration; every value starts at its default and is set by InitializeTouch.
extern std::atomic<float> TouchIconOpacity;        // 0..1, default 1
extern std::atomic<bool> TouchHudRequested;        // item icons on the touch HUD, default true
extern std::atomic<float> TouchOpacity;            // 0.1..0.75, default 0.28
extern std::atomic<float> TouchSize;               // 0.75..1.25, default 1
extern std::atomic<bool> TouchFloating;            // default true
extern std::atomic<bool> TouchExtraShoulders;      // default false
extern std::atomic<std::int32_t> TouchZLAction;    // -1 (none) ..15, default -1
extern std::atomic<std::int32_t> TouchZRAction;    // -1 (none) ..15, default -1
extern std::atomic<std::int32_t> TouchFaceLayout;  // 0..2, default 0

struct TouchVisibilityFlags {
    std::atomic<bool> enabled{false};
    std::atomic<bool> hidden{false};
};
extern TouchVisibilityFlags TouchVisibility;

// One on-screen control: position normalised to the display (x across, y down), radius in display heights.
struct TouchControl {
    std::int32_t id = 0;
    std::string_view label;
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

// Control ids 0..13 are buttons (a sample's bit n is control n), 14 the circle pad and 15 the C-stick.
inline constexpr std::int32_t kTouchCirclePad = 14;
inline constexpr std::int32_t kTouchCStick = 15;
extern const std::array<TouchControl, 16> TouchLayout;

// Bits by control id: 0 A, 1 B, 2 X, 3 Y, 4 ZL, 5 ZR, 6 L, 7 R, 8 Start, 9 Settings, 10-13 D-pad up, down,
// left, right. Sticks have x to the right and y upwards, length at most 1.
struct TouchSample {
    std::uint32_t buttons = 0;
    std::array<float, 2> leftStick{};   // the circle pad
    std::array<float, 2> rightStick{};  // the C-stick
    bool active = false;
};

// The console button bit each touch button control presses, in the console input's order (a, b, x, y, l,
// r, zl, zr, select, start, up, down, left, right). Settings has no console button of its own and presses
// SELECT.
inline constexpr std::array<std::uint8_t, 14> kTouchControlConsoleBit{0, 1, 2, 3, 6, 7, 4, 5, 9, 8, 10, 11, 12, 13};
// A sample's control bits as console button bits.
std::uint32_t TouchConsoleButtons(std::uint32_t controlButtons);

class TouchModel {
public:
    struct Finger {
        std::int32_t control = 0;
        float x = 0.0f;  // normalised display coordinates
        float y = 0.0f;
    };

    std::map<std::int64_t, Finger> fingers;
    std::uint32_t latched = 0;    // buttons pressed since the last consuming sample
    float aspect = 16.0f / 9.0f;  // display width / height

    // With `consume`, the latched buttons are cleared after reading.
    TouchSample Sample(bool consume);
};

// A touch handled by the platform's own controls: the control it holds.
struct TouchAction {
    std::int32_t control = -1;
};

struct NativeTouchState {
    std::uint32_t held = 0;
    std::uint32_t latched = 0;
    std::map<std::int32_t, TouchAction> touches;
    std::array<float, 2> leftStick{};
    std::array<float, 2> rightStick{};
};

// Both guarded by TouchMutex.
extern TouchModel MobileTouch;
extern NativeTouchState NativeTouch;
extern std::mutex TouchMutex;

// The merged sample of both touch states, under TouchMutex. While touch is disabled or hidden every
// finger and native touch is dropped and the sample is zero. With `consume`, latched buttons are cleared.
TouchSample SampleTouch(bool consume);

}  // namespace SolvaneFrontend
