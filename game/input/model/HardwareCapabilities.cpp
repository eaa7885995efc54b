/*
 * Answers support questions by looking up a control's route and testing it against what the
 * profile offers. The second-stick test is the single source for the extra buttons and the
 * c-stick, so the two cannot disagree.
 */
#include "game/input/model/HardwareCapabilities.h"

namespace DuomarRecomp::Input {
namespace {

bool HasSecondStick(HardwareProfile profile) {
    return profile == HardwareProfile::OldDuomarPadEx || profile == HardwareProfile::NewDuomar;
}

}  // namespace

HardwareCapabilities CapabilitiesFor(HardwareProfile profile) {
    HardwareCapabilities capabilities;
    if (HasSecondStick(profile)) {
        // 0x3fff | 0xc000 gives 0xffff.
        capabilities.button_mask = kStandardHidMask | kExtraHidMask;
        capabilities.has_c_stick = true;
    }
    return capabilities;
}

NativeRoute NativeRouteFor(DigitalControl control) {
    const auto index = static_cast<std::size_t>(control);
    // The bounds check guards the table read against values cast from outside the enum.
    return index < kDigitalControlRoutes.size() ? kDigitalControlRoutes[index] : NativeRoute{};
}

bool IsDigitalControlSupported(HardwareProfile profile, DigitalControl control) {
    if (static_cast<std::size_t>(control) >= kDigitalControlCount) {
        return false;
    }
    const NativeRoute route = NativeRouteFor(control);
    switch (route.kind) {
        case NativeRouteKind::StandardHid:
        case NativeRouteKind::ExtraHid:
            // For HID routes the value is a bit mask: 0x4000 fails against 0x3fff but passes
            // against 0xffff.
            return (route.value & CapabilitiesFor(profile).button_mask) != 0;
        case NativeRouteKind::CirclePadX:
        case NativeRouteKind::CirclePadY:
            return true;
        case NativeRouteKind::CStickX:
        case NativeRouteKind::CStickY:
            return HasSecondStick(profile);
        default:
            return false;
    }
}

}  // namespace DuomarRecomp::Input
