/*
 * Builds descriptors for the attached SDL game controllers, settles which one is in use, and reads
 * that one into the physical input state. Resolution hands its sorted list to the device matching
 * code, and the handle it returns is what the sampling function expects later. No state is kept
 * here between calls: the caller passes the previous id back in, which is what lets the choice
 * stay put. Controller handles come from the caller's map and are neither opened nor closed here.
 */
#include "app/input/SdlController.h"

#include <algorithm>
#include <array>

#include <SDL.h>

#include "game/input/model/MotionAndTouch.h"

namespace DuomarRecomp::Input {
namespace {

// Inclusive bound. The sampling loop runs over SDL button indices 0 to 20 and puts button n on bit
// n, so it fills the low 21 bits of the mask.
constexpr int kLastSampledButton = 20;

bool IsAttached(SdlGameController* controller) {
    return controller != nullptr && SDL_GameControllerGetAttached(controller) == SDL_TRUE;
}

DeviceDescriptor Describe(std::int32_t id, SdlGameController* controller) {
    DeviceDescriptor device;
    device.id = id;
    // SDL writes a GUID as 32 hex digits, and the 33rd byte holds the terminator.
    char guid[33] = {};
    SDL_JoystickGetGUIDString(SDL_JoystickGetGUID(SDL_GameControllerGetJoystick(controller)), guid, sizeof(guid));
    device.guid = guid;
    const char* name = SDL_GameControllerName(controller);
    // SDL may have no name for a controller; the GUID then stands in, so the entry still has a
    // label.
    device.name = name != nullptr ? name : device.guid;
    if (const char* serial = SDL_GameControllerGetSerial(controller); serial != nullptr) {
        device.serial = NormalizeControllerSerial(serial);
    }
    device.has_gyroscope = SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO) == SDL_TRUE;
    device.has_accelerometer = SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL) == SDL_TRUE;
    device.touchpads = std::max(SDL_GameControllerGetNumTouchpads(controller), 0);
    return device;
}

// SDL's y axes point down; -32768 has no positive counterpart and reads as full deflection.
std::int16_t UpPositive(Sint16 raw) {
    // The negation runs in int, where 32768 fits, and the minimum brings it back into 16 bits
    // before the cast. A raw -32768 becomes 32767 and a raw 32767 becomes -32767.
    return static_cast<std::int16_t>(std::min(-static_cast<int>(raw), 32767));
}

// The values count only when ok is true; a sensor that is absent, cannot be enabled or fails to
// read leaves the timestamp at 0.
struct SensorRead {
    std::array<float, 3> values{};
    bool ok = false;
    std::uint64_t timestamp = 0;
};

SensorRead ReadSensor(SdlGameController* controller, SDL_SensorType sensor) {
    SensorRead read;
    if (SDL_GameControllerHasSensor(controller, sensor) != SDL_TRUE) {
        return read;
    }
    // SDL delivers no sensor data until the sensor is enabled, so the first read switches it on.
    // It stays on, and later reads skip the call.
    if (SDL_GameControllerIsSensorEnabled(controller, sensor) != SDL_TRUE &&
        SDL_GameControllerSetSensorEnabled(controller, sensor, SDL_TRUE) != 0) {
        return read;
    }
    Uint64 timestamp = 0;
    read.ok = SDL_GameControllerGetSensorDataWithTimestamp(controller, sensor, &timestamp, read.values.data(), 3) == 0;
    if (read.ok) {
        read.timestamp = timestamp;
    }
    return read;
}

// The first finger that is down and maps inside wins. A finger outside the mapped area is passed
// over rather than ending the search, and with no match the state keeps the empty touch its caller
// set.
void SampleTouchpad(SdlGameController* controller, std::int32_t touchpad, PhysicalInputState& state) {
    // Besides -1 for none, this catches an index that the current controller has no touchpad for.
    if (touchpad < 0 || touchpad >= SDL_GameControllerGetNumTouchpads(controller)) {
        return;
    }
    const int fingers = SDL_GameControllerGetNumTouchpadFingers(controller, touchpad);
    for (int finger = 0; finger < fingers; ++finger) {
        Uint8 down = 0;
        float x = 0.0f;
        float y = 0.0f;
        float pressure = 0.0f;
        if (SDL_GameControllerGetTouchpadFinger(controller, touchpad, finger, &down, &x, &y, &pressure) != 0 ||
            down == 0) {
            continue;
        }
        const NormalizedTouch touch{x, y, true};
        if (MapNormalizedTouch(touch).inside) {
            state.touchpad = touch;
            return;
        }
    }
}

}  // namespace

SdlControllerSelection ResolveSdlController(const Vuri::ConnectedPhysicalDeviceManager::GamepadMap& gamepads,
                                            std::string_view configuredGuid, std::string_view configuredSerial,
                                            std::int32_t previousId) {
    SdlControllerSelection selection;
    for (const auto& [id, controller] : gamepads) {
        if (IsAttached(controller)) {
            selection.devices.push_back(Describe(id, controller));
        }
    }
    // Ascending ids are promised to the callers, whatever order the map iterates in.
    std::sort(selection.devices.begin(), selection.devices.end(),
              [](const DeviceDescriptor& a, const DeviceDescriptor& b) { return a.id < b.id; });
    selection.id = SelectControllerDevice(selection.devices, configuredGuid, configuredSerial, previousId);
    for (DeviceDescriptor& device : selection.devices) {
        device.selected = device.id == selection.id;
    }
    if (selection.id != -1) {
        // The chosen id has to be a key of the map; at throws for any other.
        selection.controller = gamepads.at(selection.id);
    }
    return selection;
}

std::int16_t TriggerThresholdForPercent(std::int32_t percent) {
    // The multiplication comes before the division to keep the precision: 50 gives 1638350 / 100 =
    // 16383. The cap of 95 gives 31128, which a full pull of 32767 still exceeds; at 100 the
    // strict comparison in the sampling could never succeed.
    return static_cast<std::int16_t>(std::clamp(percent, 0, 95) * 32767 / 100);
}

void SampleSdlController(SdlGameController* controller, PhysicalInputState& state, bool sampleButtons,
                         std::int32_t touchpadIndex, std::int16_t triggerThreshold) {
    // Clearing comes before the attachment check, so a controller that has gone reads as neutral
    // instead of repeating its last buttons and sticks.
    state.gamepad_buttons = 0;
    state.gamepad_buttons_pressed = 0;
    state.left_stick_x = state.left_stick_y = state.right_stick_x = state.right_stick_y = 0;
    state.motion = MotionObservation{};
    state.touchpad = NormalizedTouch{};
    if (!IsAttached(controller)) {
        return;
    }
    if (sampleButtons) {
        for (int button = 0; button <= kLastSampledButton; ++button) {
            if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0) {
                state.gamepad_buttons |= 1u << button;
            }
        }
        // The comparison is strict, so with a threshold of 0 a trigger at rest, reading 0, is not
        // held.
        if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > triggerThreshold) {
            state.gamepad_buttons |= kLeftTriggerBit;
        }
        if (SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > triggerThreshold) {
            state.gamepad_buttons |= kRightTriggerBit;
        }
        state.left_stick_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
        state.left_stick_y = UpPositive(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
        state.right_stick_x = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX);
        state.right_stick_y = UpPositive(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    }
    const SensorRead accelerometer = ReadSensor(controller, SDL_SENSOR_ACCEL);
    const SensorRead gyroscope = ReadSensor(controller, SDL_SENSOR_GYRO);
    // The conversion replaces the whole motion record, so the timestamps have to be stored after
    // it.
    state.motion = ConvertSdlMotion(accelerometer.values, accelerometer.ok, gyroscope.values, gyroscope.ok);
    state.motion.accelerometer_timestamp = accelerometer.timestamp;
    state.motion.gyroscope_timestamp = gyroscope.timestamp;
    if (sampleButtons) {
        SampleTouchpad(controller, touchpadIndex, state);
    }
}

}  // namespace DuomarRecomp::Input
