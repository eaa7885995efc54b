/*
 * Holds the on-screen controls' settings and layout and turns the current touches into one sample
 * of buttons and sticks. SampleTouch takes TouchMutex, samples the touch model, then merges in the
 * native touches. Latched buttons stay in the samples until a consuming call has returned them.
 * TouchConsoleButtons translates control bits to console bits as a separate step.
 */
#include "vuri/window/gui/FrontendTouch.h"

#include <cmath>

namespace SolvaneFrontend {

std::atomic<float> TouchIconOpacity{1.0f};
std::atomic<bool> TouchHudRequested{true};
std::atomic<float> TouchOpacity{0.28f};
std::atomic<float> TouchSize{1.0f};
std::atomic<bool> TouchFloating{true};
std::atomic<bool> TouchExtraShoulders{false};
std::atomic<std::int32_t> TouchZLAction{-1};
std::atomic<std::int32_t> TouchZRAction{-1};
std::atomic<std::int32_t> TouchFaceLayout{0};
TouchVisibilityFlags TouchVisibility;

// Id, label, centre and radius of each control. The entries are looked up by control number, so
// their order must match the ids.
const std::array<TouchControl, 16> TouchLayout{{
    {0, "A", 0.91f, 0.70f, 0.056f},
    {1, "B", 0.82f, 0.81f, 0.056f},
    {2, "X", 0.82f, 0.58f, 0.052f},
    {3, "Y", 0.91f, 0.47f, 0.052f},
    {4, "ZL", 0.25f, 0.12f, 0.047f},
    {5, "ZR", 0.75f, 0.12f, 0.047f},
    {6, "L", 0.12f, 0.12f, 0.047f},
    {7, "R", 0.88f, 0.12f, 0.047f},
    {8, "Start", 0.44f, 0.90f, 0.044f},
    {9, "Settings", 0.56f, 0.90f, 0.044f},
    {10, "^", 0.14f, 0.28f, 0.038f},
    {11, "v", 0.14f, 0.44f, 0.038f},
    {12, "<", 0.095f, 0.36f, 0.038f},
    {13, ">", 0.185f, 0.36f, 0.038f},
    {14, "", 0.16f, 0.72f, 0.12f},
    {15, "", 0.65f, 0.72f, 0.095f},
}};

TouchModel MobileTouch;
NativeTouchState NativeTouch;
std::mutex TouchMutex;

namespace {

constexpr float kStickDeadZone = 0.12f;

// The finger's offset from the stick's centre in radii, y upwards: zero inside the dead zone (and for a
// position that is not a number, which would otherwise reach the console input), unit length beyond the rim.
std::array<float, 2> StickVector(const TouchControl& stick, const TouchModel::Finger& finger, float aspect) {
    // The aspect turns a share of the width into a share of the height, the unit of the radius. At
    // aspect 2, an offset of 0.03 and a radius of 0.12 give 0.5.
    const float x = (finger.x - stick.x) * aspect / stick.radius;
    const float y = (stick.y - finger.y) / stick.radius;
    const float length = std::hypot(x, y);
    if (!std::isfinite(length) || length < kStickDeadZone) {
        return {0.0f, 0.0f};
    }
    if (length > 1.0f) {
        return {x / length, y / length};
    }
    return {x, y};
}

bool NonZero(const std::array<float, 2>& stick) {
    return stick[0] != 0.0f || stick[1] != 0.0f;
}

}  // namespace

// Bit n of the input becomes the bit named by entry n of the table; bits past the table's end are
// dropped.
std::uint32_t TouchConsoleButtons(std::uint32_t controlButtons) {
    std::uint32_t console = 0;
    for (std::size_t control = 0; control < kTouchControlConsoleBit.size(); ++control) {
        if ((controlButtons & (1u << control)) != 0) {
            console |= 1u << kTouchControlConsoleBit[control];
        }
    }
    return console;
}

TouchSample TouchModel::Sample(bool consume) {
    TouchSample sample;
    sample.active = !fingers.empty();
    sample.buttons = latched;
    for (const auto& [id, finger] : fingers) {
        // A finger with a negative control presses nothing but still makes the sample active.
        if (finger.control >= 0 && finger.control < kTouchCirclePad) {
            sample.buttons |= 1u << static_cast<std::uint32_t>(finger.control);
        } else if (finger.control == kTouchCirclePad) {
            sample.leftStick = StickVector(TouchLayout[kTouchCirclePad], finger, aspect);
        } else if (finger.control == kTouchCStick) {
            sample.rightStick = StickVector(TouchLayout[kTouchCStick], finger, aspect);
        }
    }
    if (consume) {
        latched = 0;
    }
    return sample;
}

TouchSample SampleTouch(bool consume) {
    std::lock_guard<std::mutex> lock(TouchMutex);
    // Drops all touches while the controls are off or hidden, so no button is still held when they
    // come back.
    if (!TouchVisibility.enabled.load() || TouchVisibility.hidden.load()) {
        MobileTouch.fingers.clear();
        MobileTouch.latched = 0;
        NativeTouch.touches.clear();
        NativeTouch.held = 0;
        NativeTouch.latched = 0;
        NativeTouch.leftStick = {};
        NativeTouch.rightStick = {};
        return {};
    }
    TouchSample sample = MobileTouch.Sample(consume);
    sample.buttons |= NativeTouch.held | NativeTouch.latched;
    sample.active =
        sample.active || NativeTouch.held != 0 || NonZero(NativeTouch.leftStick) || NonZero(NativeTouch.rightStick);
    // A native stick replaces the model's when it is off centre; at rest it leaves the model's
    // value standing.
    if (NonZero(NativeTouch.leftStick)) {
        sample.leftStick = NativeTouch.leftStick;
    }
    if (NonZero(NativeTouch.rightStick)) {
        sample.rightStick = NativeTouch.rightStick;
    }
    if (consume) {
        // Cleared after the merge above, so this sample still carries the presses.
        NativeTouch.latched = 0;
    }
    return sample;
}

}  // namespace SolvaneFrontend
