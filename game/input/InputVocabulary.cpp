#include "game/input/InputVocabulary.h"

namespace DuomarRecomp::Input {
namespace {

template <typename Value, std::size_t N>
const char* NameIn(const std::array<NamedValue<Value>, N>& table, Value value) {
    for (const NamedValue<Value>& row : table) {
        if (row.value == value) {
            return row.name;
        }
    }
    return "unknown";
}

template <typename Value, std::size_t N>
bool ParseIn(const std::array<NamedValue<Value>, N>& table, std::string_view text, Value* result) {
    if (result == nullptr) {
        return false;
    }
    for (const NamedValue<Value>& row : table) {
        if (text == row.name) {
            *result = row.value;
            return true;
        }
    }
    return false;
}

}  // namespace

const char* HardwareProfileName(HardwareProfile value) {
    return NameIn(kHardwareProfileTable, value);
}
const char* DigitalControlName(DigitalControl value) {
    return NameIn(kDigitalControlTable, value);
}
const char* ControlProfileName(ControlProfile value) {
    return NameIn(kControlProfileTable, value);
}
const char* KeyboardKeyName(KeyboardKey value) {
    return NameIn(kKeyboardKeyTable, value);
}
const char* MouseButtonName(MouseButton value) {
    return NameIn(kMouseButtonTable, value);
}
const char* GamepadButtonName(GamepadButton value) {
    return NameIn(kGamepadButtonTable, value);
}
const char* AnalogStickName(AnalogStick value) {
    return NameIn(kAnalogStickTable, value);
}
const char* MotionSourceName(MotionSource value) {
    return NameIn(kMotionSourceTable, value);
}

bool ParseHardwareProfile(std::string_view text, HardwareProfile* result) {
    return ParseIn(kHardwareProfileTable, text, result);
}
bool ParseDigitalControl(std::string_view text, DigitalControl* result) {
    return ParseIn(kDigitalControlTable, text, result);
}
bool ParseControlProfile(std::string_view text, ControlProfile* result) {
    return ParseIn(kControlProfileTable, text, result);
}
bool ParseKeyboardKey(std::string_view text, KeyboardKey* result) {
    return ParseIn(kKeyboardKeyTable, text, result);
}
bool ParseMouseButton(std::string_view text, MouseButton* result) {
    return ParseIn(kMouseButtonTable, text, result);
}
bool ParseGamepadButton(std::string_view text, GamepadButton* result) {
    return ParseIn(kGamepadButtonTable, text, result);
}
bool ParseAnalogStick(std::string_view text, AnalogStick* result) {
    return ParseIn(kAnalogStickTable, text, result);
}
bool ParseMotionSource(std::string_view text, MotionSource* result) {
    return ParseIn(kMotionSourceTable, text, result);
}

MotionSource NormalizeCameraSource(MotionSource source) {
    switch (source) {
        case MotionSource::ControllerGyroscope:
        case MotionSource::ControllerAccelerometer:
        case MotionSource::ControllerMotion:
            return MotionSource::RightStick;
        default:
            return source;
    }
}

}  // namespace DuomarRecomp::Input
