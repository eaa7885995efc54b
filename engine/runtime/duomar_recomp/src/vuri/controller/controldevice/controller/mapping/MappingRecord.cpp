/*
 * Reads, writes and erases mapping settings as console variables named by kind, mapping id and
 * field. Two tables, indexed by enum value, supply the name parts and the value returned for a
 * field that is not set. Writers take a bare id and build the record key themselves, while readers
 * expect the finished key from MappingRecordKey. Without console variables in the context, reads
 * return defaults and writes do nothing.
 */
#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"

#include <array>
#include <cstddef>
#include <memory>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"

namespace Vuri {
namespace {

struct KindInfo {
    // Ends in a dot, so the id can be appended directly.
    const char* prefix;
    const char* classField;
};

// Indexed by the value of MappingRecordKind, so entries must stay in that enum's order. The texts
// are stored names: after a change, records saved before are no longer found.
constexpr std::array<KindInfo, 5> kKinds = {{
    {".Controllers.ButtonMappings.", "ButtonMappingClass"},
    {".Controllers.AxisDirectionMappings.", "AxisDirectionMappingClass"},
    {".Controllers.GyroMappings.", "GyroMappingClass"},
    {".Controllers.LEDMappings.", "LEDMappingClass"},
    {".Controllers.RumbleMappings.", "RumbleMappingClass"},
}};

struct FieldInfo {
    const char* name;
    // Returned when the variable is not set. It is -1 for SDL buttons and axes because 0 is a real
    // one there: the A button and the left stick's X axis.
    int32_t integerDefault;
    float floatDefault;
};

// In the order of MappingField. Only the integer or only the float default of a field is ever read.
constexpr std::array<FieldInfo, 17> kFields = {{
    {"Bitmask", 0, 0.0f},
    {"Stick", 0, 0.0f},  // written for the reader's eyes; the factories take the stick from their caller
    {"Direction", -1, 0.0f},
    {"SDLControllerButton", -1, 0.0f},
    {"SDLControllerAxis", -1, 0.0f},
    {"AxisDirection", 0, 0.0f},
    {"KeyboardScancode", 0, 0.0f},
    {"MouseButton", 0, 0.0f},
    {"WheelDirection", 0, 0.0f},
    {"Sensitivity", 0, 2.0f},
    {"NeutralPitch", 0, 0.0f},
    {"NeutralYaw", 0, 0.0f},
    {"NeutralRoll", 0, 0.0f},
    {"ColorSource", -1, 0.0f},
    {"SavedColor", 0, 0.0f},
    {"LowFrequencyIntensity", -1, 0.0f},
    {"HighFrequencyIntensity", -1, 0.0f},
}};

const KindInfo& Kind(MappingRecordKind kind) {
    return kKinds[static_cast<std::size_t>(kind)];
}

const FieldInfo& Field(MappingField field) {
    return kFields[static_cast<std::size_t>(field)];
}

}  // namespace

const char* MappingRecordPrefix(MappingRecordKind kind) {
    return Kind(kind).prefix;
}

// Gives for example ".Controllers.GyroMappings.7" for a gyro mapping with id "7"; its sensitivity
// is then stored under that text plus ".Sensitivity".
std::string MappingRecordKey(MappingRecordKind kind, const std::string& id) {
    return std::string(Kind(kind).prefix) + id;
}

// Takes the full record key, not the id. The kind must be the one the key was built with, or the
// class field gets the wrong name.
std::string MappingClassFieldName(MappingRecordKind kind, const std::string& recordKey) {
    return recordKey + "." + Kind(kind).classField;
}

std::string MappingFieldName(const std::string& recordKey, MappingField field) {
    return recordKey + "." + Field(field).name;
}

// Only exactly 1 counts as positive; 0 and every other value give "N".
const char* AxisDirectionIdMark(int32_t axisDirection) {
    return axisDirection == 1 ? "P" : "N";
}

// An empty result means that no class is stored or that there are no console variables; the two
// cases cannot be told apart.
std::string ReadMappingClass(MappingRecordKind kind, const std::string& recordKey) {
    const auto variables = ContextConsoleVariables();
    if (variables == nullptr) {
        return {};
    }
    return variables->GetString(MappingClassFieldName(kind, recordKey).c_str(), "");
}

// Meant for fields with an integer default. Asking for Sensitivity here would fall back to 0,
// since its default of 2.0 sits in the float column.
int32_t ReadMappingInteger(const std::string& recordKey, MappingField field) {
    const auto variables = ContextConsoleVariables();
    const int32_t fallback = Field(field).integerDefault;
    return variables == nullptr ? fallback
                                : variables->GetInteger(MappingFieldName(recordKey, field).c_str(), fallback);
}

float ReadMappingFloat(const std::string& recordKey, MappingField field) {
    const auto variables = ContextConsoleVariables();
    const float fallback = Field(field).floatDefault;
    return variables == nullptr ? fallback : variables->GetFloat(MappingFieldName(recordKey, field).c_str(), fallback);
}

// Colours have no column in the field table; the fallback is a value-initialised Color_RGB8.
Color_RGB8 ReadMappingColor(const std::string& recordKey, MappingField field) {
    const auto variables = ContextConsoleVariables();
    return variables == nullptr ? Color_RGB8{}
                                : variables->GetColor24(MappingFieldName(recordKey, field).c_str(), Color_RGB8{});
}

// Writes the class name and the given fields, then saves once for the whole record. Fields not
// passed keep whatever was stored for them before.
void SaveMappingRecord(MappingRecordKind kind, const std::string& id, const char* className,
                       std::initializer_list<MappingFieldSetting> fields) {
    const auto variables = ContextConsoleVariables();
    if (variables == nullptr) {
        return;
    }
    const std::string key = MappingRecordKey(kind, id);
    variables->SetString(MappingClassFieldName(kind, key).c_str(), className);
    for (const MappingFieldSetting& setting : fields) {
        const std::string name = MappingFieldName(key, setting.field);
        if (const auto* integer = std::get_if<int32_t>(&setting.value)) {
            variables->SetInteger(name.c_str(), *integer);
        } else if (const auto* real = std::get_if<float>(&setting.value)) {
            variables->SetFloat(name.c_str(), *real);
        } else {
            // The colour is what remains after the integer and float tests; a fourth type in the
            // variant would need its own branch, as std::get throws on a mismatch.
            variables->SetColor24(name.c_str(), std::get<Color_RGB8>(setting.value));
        }
    }
    variables->Save();
}

// Clears the class name and only the fields the caller lists, so the list has to match what was
// saved for that mapping or the remaining variables stay behind.
void EraseMappingRecord(MappingRecordKind kind, const std::string& id, std::initializer_list<MappingField> fields) {
    const auto variables = ContextConsoleVariables();
    if (variables == nullptr) {
        return;
    }
    const std::string key = MappingRecordKey(kind, id);
    variables->ClearVariable(MappingClassFieldName(kind, key).c_str());
    for (const MappingField field : fields) {
        variables->ClearVariable(MappingFieldName(key, field).c_str());
    }
    variables->Save();
}

}  // namespace Vuri
