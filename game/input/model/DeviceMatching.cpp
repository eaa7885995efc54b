/*
 * Picks the configured controller from a device list by filtering on GUID and serial, then
 * choosing by id. An empty GUID or serial places no condition, so with both empty the choice rests
 * on the ids alone.
 */
#include "game/input/model/DeviceMatching.h"

namespace DuomarRecomp::Input {

std::string NormalizeControllerSerial(std::string_view serial) {
    std::string normalized;
    normalized.reserve(serial.size());
    for (const char c : serial) {
        if (c == '-' || c == ':') {
            continue;
        }
        // ASCII capitals only: every other byte is kept as it is.
        normalized.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return normalized;
}

bool MatchesController(const DeviceDescriptor& device, std::string_view guid, std::string_view serial) {
    if (!guid.empty() && device.guid != guid) {
        return false;
    }
    if (!serial.empty()) {
        if (device.serial.empty()) {
            return false;
        }
        // Both sides are normalised, so "AB-12" matches "ab:12".
        return NormalizeControllerSerial(device.serial) == NormalizeControllerSerial(serial);
    }
    return true;
}

std::int32_t SelectControllerDevice(std::span<const DeviceDescriptor> devices, std::string_view guid,
                                    std::string_view serial, std::int32_t preferredId) {
    std::int32_t lowest = -1;
    for (const DeviceDescriptor& device : devices) {
        // Negative ids must be skipped, since a negative lowest means that nothing has been found
        // yet.
        if (device.id < 0 || !MatchesController(device, guid, serial)) {
            continue;
        }
        if (device.id == preferredId) {
            // Returning at once lets the preferred device win over a lower id, wherever it stands
            // in the list.
            return preferredId;
        }
        if (lowest < 0 || device.id < lowest) {
            lowest = device.id;
        }
    }
    return lowest;
}

}  // namespace DuomarRecomp::Input
