#pragma once

// The connected game controllers as the input model sees them, and how the configured controller is
// recognised among them: by SDL's GUID text byte for byte and by the serial with its '-' and ':'
// separators and the case of its letters ignored (SDL reports the same serial either way, depending on
// the connection).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace DuomarRecomp::Input {

struct DeviceDescriptor {
    std::int32_t id = -1;  // SDL joystick instance id; negative ids never match
    std::string guid;      // SDL's 32-hex-digit GUID text
    std::string name;      // the controller's name, or the GUID text when SDL has none
    bool has_gyroscope = false;
    bool has_accelerometer = false;
    std::string serial;  // normalised; empty when SDL reports none
    bool selected = false;
    std::int32_t touchpads = 0;

    friend bool operator==(const DeviceDescriptor&, const DeviceDescriptor&) = default;
};

// The text without its '-' and ':' characters and with A-Z lower-cased; every other byte is kept.
std::string NormalizeControllerSerial(std::string_view serial);

// True when the GUID, if given, equals the device's byte for byte and the serial, if given, equals the
// device's once both are normalised (a device without a serial never matches a given serial). With
// neither given every device matches.
bool MatchesController(const DeviceDescriptor& device, std::string_view guid, std::string_view serial);

// Among the devices with a non-negative id that match: the preferred id when it matches, else the lowest
// matching id, else -1.
std::int32_t SelectControllerDevice(std::span<const DeviceDescriptor> devices, std::string_view guid,
                                    std::string_view serial, std::int32_t preferredId);

}  // namespace DuomarRecomp::Input
