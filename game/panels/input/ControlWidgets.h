#pragma once

// Small helpers the controls tab draws its rows with: the display form of the input vocabulary's names,
// a labelled full-width field, and the case-folded filter match of the action list.

#include <string>

namespace WexorNativeGame::ControlWidgets {

// "none" is "Unassigned", "keyboard_mouse" "Keyboard + mouse", "digital_look" "Look direction keys" and
// "controller_motion" "Controller gyro + accelerometer"; any other name has its underscores replaced by
// blanks and the first character of each word upper-cased ("numpad_8" is "Numpad 8"). Null is "".
std::string DisplayName(const char* name);

// Draws the part of `label` before "##" as a line of its own, makes the next widget as wide as the line
// and returns that widget's hidden label: "##" followed by the whole label.
std::string Field(const char* label);

// Whether `query` occurs in `text`, both lower-cased (ASCII only); an empty or null query matches every
// text.
bool Contains(const std::string& text, const char* query);

}  // namespace WexorNativeGame::ControlWidgets
