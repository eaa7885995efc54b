/*
 * Gives each enumeration its two named entry points, value to name and text to value, by passing
 * that type's table to the header's shared linear search. No state is kept, and the names handed
 * out are string literals, so a caller may hold them indefinitely and must not free them. One
 * further function folds motion sources for the free camera.
 */
#include "game/input/InputVocabulary.h"

namespace DuomarRecomp::Input {

const char* HardwareProfileName(HardwareProfile value) {
    return NameInTable(kHardwareProfileTable, value);
}
const char* DigitalControlName(DigitalControl value) {
    return NameInTable(kDigitalControlTable, value);
}
const char* ControlProfileName(ControlProfile value) {
    return NameInTable(kControlProfileTable, value);
}
const char* KeyboardKeyName(KeyboardKey value) {
    return NameInTable(kKeyboardKeyTable, value);
}
const char* MouseButtonName(MouseButton value) {
    return NameInTable(kMouseButtonTable, value);
}
const char* GamepadButtonName(GamepadButton value) {
    return NameInTable(kGamepadButtonTable, value);
}
const char* AnalogStickName(AnalogStick value) {
    return NameInTable(kAnalogStickTable, value);
}
const char* MotionSourceName(MotionSource value) {
    return NameInTable(kMotionSourceTable, value);
}

bool ParseHardwareProfile(std::string_view text, HardwareProfile* result) {
    return ParseInTable(kHardwareProfileTable, text, result);
}
bool ParseDigitalControl(std::string_view text, DigitalControl* result) {
    return ParseInTable(kDigitalControlTable, text, result);
}
bool ParseControlProfile(std::string_view text, ControlProfile* result) {
    return ParseInTable(kControlProfileTable, text, result);
}
// Not every word survives a round trip: "unbound" parses to key 0, which KeyboardKeyName then
// gives back as "none", because that row comes first in the table.
bool ParseKeyboardKey(std::string_view text, KeyboardKey* result) {
    return ParseInTable(kKeyboardKeyTable, text, result);
}
bool ParseMouseButton(std::string_view text, MouseButton* result) {
    return ParseInTable(kMouseButtonTable, text, result);
}
// The same holds here for "unbound", which parses to -1 and is named "none" afterwards.
bool ParseGamepadButton(std::string_view text, GamepadButton* result) {
    return ParseInTable(kGamepadButtonTable, text, result);
}
bool ParseAnalogStick(std::string_view text, AnalogStick* result) {
    return ParseInTable(kAnalogStickTable, text, result);
}
bool ParseMotionSource(std::string_view text, MotionSource* result) {
    return ParseInTable(kMotionSourceTable, text, result);
}

MotionSource NormalizeCameraSource(MotionSource source) {
    switch (source) {
        case MotionSource::ControllerGyroscope:
        case MotionSource::ControllerAccelerometer:
        case MotionSource::ControllerMotion:
            return MotionSource::RightStick;
        // Automatic (7) also passes through here unchanged, whereas ControllerGyroscope (4) comes
        // back as RightStick (3).
        default:
            return source;
    }
}

}  // namespace DuomarRecomp::Input
