/*
 * Thin inline forwarders between the native control layer's names and the input model's
 * vocabulary, one pair for each enumeration: value to text and text to value. No table of names is
 * kept here, so a spelling is changed in the input model and both directions pick it up through
 * these calls.
 */
#pragma once

// The input vocabulary's names under the native control layer's own names, as the settings panel and the
// run summary show them. The controls file decodes through the input model's parsers directly.

#include <string_view>

#include "game/input/InputVocabulary.h"

namespace WexorNativeGame {

// This and the name functions below hand on the input model's pointer unchanged; no text is copied
// or built here.
inline const char* NativeControlProfileName(DuomarRecomp::Input::ControlProfile value) {
    return DuomarRecomp::Input::ControlProfileName(value);
}
inline const char* NativeKeyboardKeyName(DuomarRecomp::Input::KeyboardKey value) {
    return DuomarRecomp::Input::KeyboardKeyName(value);
}
inline const char* NativeMouseButtonName(DuomarRecomp::Input::MouseButton value) {
    return DuomarRecomp::Input::MouseButtonName(value);
}
inline const char* NativeGamepadButtonName(DuomarRecomp::Input::GamepadButton value) {
    return DuomarRecomp::Input::GamepadButtonName(value);
}
inline const char* NativeAnalogStickName(DuomarRecomp::Input::AnalogStick value) {
    return DuomarRecomp::Input::AnalogStickName(value);
}
inline const char* NativeMotionSourceName(DuomarRecomp::Input::MotionSource value) {
    return DuomarRecomp::Input::MotionSourceName(value);
}

// This and the parsers below pass the text and the result pointer straight through, so accepted
// spellings and the handling of an unknown name are decided by the input model. Callers should
// check the returned bool before using the result.
inline bool ParseNativeControlProfile(std::string_view text, DuomarRecomp::Input::ControlProfile* result) {
    return DuomarRecomp::Input::ParseControlProfile(text, result);
}
inline bool ParseNativeKeyboardKey(std::string_view text, DuomarRecomp::Input::KeyboardKey* result) {
    return DuomarRecomp::Input::ParseKeyboardKey(text, result);
}
inline bool ParseNativeMouseButton(std::string_view text, DuomarRecomp::Input::MouseButton* result) {
    return DuomarRecomp::Input::ParseMouseButton(text, result);
}
inline bool ParseNativeGamepadButton(std::string_view text, DuomarRecomp::Input::GamepadButton* result) {
    return DuomarRecomp::Input::ParseGamepadButton(text, result);
}
inline bool ParseNativeAnalogStick(std::string_view text, DuomarRecomp::Input::AnalogStick* result) {
    return DuomarRecomp::Input::ParseAnalogStick(text, result);
}
inline bool ParseNativeMotionSource(std::string_view text, DuomarRecomp::Input::MotionSource* result) {
    return DuomarRecomp::Input::ParseMotionSource(text, result);
}

}  // namespace WexorNativeGame
