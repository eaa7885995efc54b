#pragma once
// How a mapping persists: a record of console variables named after a kind prefix and the mapping's id
// (".Controllers.ButtonMappings.P0-B1-KB30.Bitmask"), stored in the engine configuration below "CVars.".
// The class field holds the class name as a string; the gyro fields are floats, "SavedColor" an RGB
// colour and every other field an integer. Reading a missing field, or one of another type, gives the
// field's default, which the mapping factories then judge. Saving and erasing write the configuration
// file once, after the whole record.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "vuri/utils/Color.h"

namespace Vuri {

enum class MappingRecordKind { Button, AxisDirection, Gyro, LED, Rumble };

enum class MappingField {
    Bitmask,
    Stick,
    Direction,
    SDLControllerButton,
    SDLControllerAxis,
    AxisDirection,
    KeyboardScancode,
    MouseButton,
    WheelDirection,
    Sensitivity,
    NeutralPitch,
    NeutralYaw,
    NeutralRoll,
    ColorSource,
    SavedColor,
    LowFrequencyIntensity,
    HighFrequencyIntensity,
};

using MappingFieldValue = std::variant<int32_t, float, Color_RGB8>;

struct MappingFieldSetting {
    MappingField field;
    MappingFieldValue value;
};

// ".Controllers.ButtonMappings." and its siblings.
const char* MappingRecordPrefix(MappingRecordKind kind);
// The prefix followed by the id.
std::string MappingRecordKey(MappingRecordKind kind, const std::string& id);
// The record key followed by ".ButtonMappingClass", ".AxisDirectionMappingClass" and so on.
std::string MappingClassFieldName(MappingRecordKind kind, const std::string& recordKey);
// The record key followed by a dot and the field's name ("Bitmask", "SDLControllerAxis", ...).
std::string MappingFieldName(const std::string& recordKey, MappingField field);
// What an SDL axis mapping's id carries after "AD": "P" for the positive half (+1), else "N".
const char* AxisDirectionIdMark(int32_t axisDirection);

// The stored class name, empty when there is none.
std::string ReadMappingClass(MappingRecordKind kind, const std::string& recordKey);
// The stored value, or the field's default: -1 for "Direction", "SDLControllerButton",
// "SDLControllerAxis", "ColorSource" and the two intensities, 2.0 for "Sensitivity", black for
// "SavedColor", 0 for the rest.
int32_t ReadMappingInteger(const std::string& recordKey, MappingField field);
float ReadMappingFloat(const std::string& recordKey, MappingField field);
Color_RGB8 ReadMappingColor(const std::string& recordKey, MappingField field);

// Sets the class field and every given field, then saves the console variables.
void SaveMappingRecord(MappingRecordKind kind, const std::string& id, const char* className,
                       std::initializer_list<MappingFieldSetting> fields);
// Clears the class field and every given field, then saves; other records stay.
void EraseMappingRecord(MappingRecordKind kind, const std::string& id, std::initializer_list<MappingField> fields);

}  // namespace Vuri
