#pragma once

// The names the single-screen HUD file, the run summary and the settings tabs use for the four
// enumerations of `TopScreenUiConfig`. A name function answers "unknown" for a value outside its table;
// a parse function accepts exactly one of the table's names (case-sensitive, the whole text) and leaves
// its output alone otherwise.

#include <string_view>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

const char* TopScreenHudLayoutName(TopScreenHudLayout value);
const char* TopScreenSelectActionName(TopScreenSelectAction value);
const char* TopScreenDpadActionName(TopScreenDpadAction value);
const char* TopScreenFreeCameraSmoothingName(TopScreenFreeCameraSmoothing value);

// False for a null output or any text that is not one of the names.
bool ParseTopScreenHudLayout(std::string_view name, TopScreenHudLayout* out);
bool ParseTopScreenSelectAction(std::string_view name, TopScreenSelectAction* out);
bool ParseTopScreenDpadAction(std::string_view name, TopScreenDpadAction* out);
bool ParseTopScreenFreeCameraSmoothing(std::string_view name, TopScreenFreeCameraSmoothing* out);

}  // namespace WexorNativeGame
