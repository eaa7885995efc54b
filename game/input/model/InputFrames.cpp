/*
 * Reads and edits held controls and pad bits, and splits a console frame into its standard and
 * extra HID parts. The two masks do not overlap, so no button appears in both reports.
 */
#include "game/input/model/InputFrames.h"

#include <algorithm>

#include "game/input/model/HardwareCapabilities.h"

namespace DuomarRecomp::Input {

bool DigitalState::IsHeld(DigitalControl control) const {
    const auto index = static_cast<std::size_t>(control);
    // The size test must come first, as it keeps an unknown control from indexing past the array.
    return index < held.size() && held[index];
}

void DigitalState::SetHeld(DigitalControl control, bool value) {
    const auto index = static_cast<std::size_t>(control);
    if (index < held.size()) {
        held[index] = value;
    }
}

bool IsButtonHeld(const InputFrame& frame, Button button) {
    return (frame.buttons & static_cast<std::uint32_t>(button)) != 0;
}

void SetButtonHeld(InputFrame& frame, Button button, bool held) {
    const auto mask = static_cast<std::uint32_t>(button);
    frame.buttons = held ? (frame.buttons | mask) : (frame.buttons & ~mask);
}

HidState ProjectStandardHid(const InputFrame& frame) {
    // Copies only the HidState base of the frame, which leaves the c-stick fields out.
    HidState state = frame;
    state.buttons &= kStandardHidMask;
    return state;
}

ExtraHidState ProjectExtraHid(const InputFrame& frame, HardwareProfile profile) {
    if (!CapabilitiesFor(profile).has_c_stick) {
        return {};
    }
    constexpr std::int16_t kFull = 154;
    // The clamp applies to relative movement too: 200 becomes 154.
    return {frame.buttons & kExtraHidMask, std::clamp<std::int16_t>(frame.c_stick_x, -kFull, kFull),
            std::clamp<std::int16_t>(frame.c_stick_y, -kFull, kFull)};
}

}  // namespace DuomarRecomp::Input
