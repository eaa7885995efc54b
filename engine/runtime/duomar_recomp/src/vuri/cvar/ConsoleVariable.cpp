// The console-variable store: typed values under the configuration's "CVars" block, and the one-time
// import of the legacy "cvars.cfg", saved before that file is deleted.

#include "vuri/cvar/ConsoleVariable.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "vuri/Context.h"
#include "vuri/config/Config.h"
#include "vuri/utils/DiskFile.h"
#include "vuri/utils/StringHelper.h"
#include "vuri/utils/VuriMath.h"

using json = nlohmann::json;

namespace Vuri {

namespace {

// A float beyond the float range would be an infinity, which the configuration file can only write as
// null and so would lose on the next start: it is kept as the largest float of its sign.
float ClampedFloat(double value) {
    // A NaN would pass through std::clamp unchanged, since its comparisons are all false.
    if (std::isnan(value)) {
        return 0.0f;
    }
    // The limits are applied while the value is still a double, because converting an out-of-range
    // double to float is undefined. So 1e300 becomes the largest float.
    return static_cast<float>(std::clamp(value, static_cast<double>(std::numeric_limits<float>::lowest()),
                                         static_cast<double>(std::numeric_limits<float>::max())));
}

constexpr const char* kLegacyFileName = "cvars.cfg";

// Null when there is no context; callers then work on the in-memory variables alone.
std::shared_ptr<Config> ContextConfig() {
    Context* context = Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

// Yields a value only for an integer from 0 to 255. A missing channel, a string or a fraction such
// as 12.0 gives nullopt, which makes LoadMembers reject the colour.
std::optional<std::uint8_t> ColorChannel(const json& object, const char* channel) {
    const auto it = object.find(channel);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    const auto value = it->get<std::int64_t>();
    // The JSON library keeps non-negative parsed numbers as unsigned, so those are compared in
    // their own type; 256 and -1 are both refused.
    if (it->is_number_unsigned() ? it->get<std::uint64_t>() > 255 : (value < 0 || value > 255)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// "#RRGGBBAA" with every '#' removed and the text cut at its first carriage return.
std::optional<std::uint32_t> LegacyColor(std::string value) {
    // "#FF8000C0" followed by a carriage return becomes "FF8000C0" and then the number 0xFF8000C0,
    // with red in the highest byte.
    value = StringHelper::Strip(value, "#");
    if (const std::size_t cr = value.find('\r'); cr != std::string::npos) {
        value.resize(cr);
    }
    const char* begin = value.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but never resets it, so an older error would otherwise look
    // like a failure here.
    errno = 0;
    const unsigned long long number = std::strtoull(begin, &end, 16);
    // No digits consumed means there was no hex number at all, which must not pass for the colour
    // 0.
    if (end == begin || errno == ERANGE) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(number);
}

// The legacy file's lines; nothing when there is no file, and nothing with a warning when something
// is there that cannot be read as text (a folder of that name, a file without read permission).
std::optional<std::vector<std::string>> ReadLegacyLines(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A status call refused for lack of permission also counts as not existing. Testing the error
    // lets that case reach the warning below instead of passing silently as an absent file.
    if (!std::filesystem::exists(status) && error != std::errc::permission_denied) {
        return std::nullopt;
    }
    // The type is tested as well as the open, because a stream can open a directory on some
    // platforms. The temporary stream only probes read access and closes at once.
    if (!std::filesystem::is_regular_file(status) || !std::ifstream(path).is_open()) {
        spdlog::warn("Skipping the legacy console variables {}: not a readable file", path);
        return std::nullopt;
    }
    try {
        return DiskFile::ReadAllLines(path);
    } catch (const std::exception& e) {
        spdlog::warn("Skipping the legacy console variables {}: {}", path, e.what());
        return std::nullopt;
    }
}

}  // namespace

// The configuration must already be reachable through the context here; otherwise the store starts
// with legacy values at most.
ConsoleVariable::ConsoleVariable() {
    Load();
}

ConsoleVariable::~ConsoleVariable() {
    spdlog::trace("destruct console variables");
}

// The result is shared with the store, so later setter calls on the same name change the object
// the caller holds. An unknown name gives null and creates nothing.
std::shared_ptr<CVar> ConsoleVariable::Get(const char* name) {
    const auto it = mVariables.find(name);
    return it != mVariables.end() ? it->second : nullptr;
}

std::shared_ptr<CVar> ConsoleVariable::GetOrCreate(const char* name) {
    // Indexing inserts a null pointer for a new name, and the reference lets the new object be put
    // straight into that slot.
    std::shared_ptr<CVar>& variable = mVariables[name];
    if (variable == nullptr) {
        variable = std::make_shared<CVar>();
    }
    return variable;
}

// Types are not converted: a variable holding the float 3.0 gives defaultValue here, just like a
// name that does not exist.
std::int32_t ConsoleVariable::GetInteger(const char* name, std::int32_t defaultValue) {
    const auto variable = Get(name);
    return variable != nullptr && variable->Type == ConsoleVariableType::Integer ? variable->Integer : defaultValue;
}

float ConsoleVariable::GetFloat(const char* name, float defaultValue) {
    const auto variable = Get(name);
    return variable != nullptr && variable->Type == ConsoleVariableType::Float ? variable->Float : defaultValue;
}

// The pointer leads into the stored string, so it is good only until that variable is set, cleared
// or reloaded. A caller that keeps the text must copy it.
const char* ConsoleVariable::GetString(const char* name, const char* defaultValue) {
    const auto variable = Get(name);
    return variable != nullptr && variable->Type == ConsoleVariableType::String ? variable->String.c_str()
                                                                                : defaultValue;
}

Color_RGBA8 ConsoleVariable::GetColor(const char* name, Color_RGBA8 defaultValue) {
    const auto variable = Get(name);
    if (variable == nullptr) {
        return defaultValue;
    }
    if (variable->Type == ConsoleVariableType::Color) {
        return variable->Color;
    }
    if (variable->Type == ConsoleVariableType::Color24) {
        // A colour without alpha reads as opaque, so 10, 20, 30 becomes 10, 20, 30, 255.
        return {variable->Color24.r, variable->Color24.g, variable->Color24.b, 255};
    }
    return defaultValue;
}

Color_RGB8 ConsoleVariable::GetColor24(const char* name, Color_RGB8 defaultValue) {
    const auto variable = Get(name);
    if (variable == nullptr) {
        return defaultValue;
    }
    if (variable->Type == ConsoleVariableType::Color24) {
        return variable->Color24;
    }
    if (variable->Type == ConsoleVariableType::Color) {
        // Alpha is dropped; the stored variable keeps its type and its alpha.
        return {variable->Color.r, variable->Color.g, variable->Color.b};
    }
    return defaultValue;
}

// Like the other setters, it changes an existing variable in place, including its type, and
// touches memory only. The value reaches the configuration at the next Save.
void ConsoleVariable::SetInteger(const char* name, std::int32_t value) {
    const auto variable = GetOrCreate(name);
    variable->Type = ConsoleVariableType::Integer;
    variable->Integer = value;
}

void ConsoleVariable::SetFloat(const char* name, float value) {
    const auto variable = GetOrCreate(name);
    variable->Type = ConsoleVariableType::Float;
    variable->Float = value;
}

void ConsoleVariable::SetString(const char* name, const char* value) {
    const auto variable = GetOrCreate(name);
    variable->Type = ConsoleVariableType::String;
    // Null is stored as an empty string, since building a std::string from null is undefined.
    variable->String = value != nullptr ? value : "";
}

void ConsoleVariable::SetColor(const char* name, Color_RGBA8 value) {
    const auto variable = GetOrCreate(name);
    variable->Type = ConsoleVariableType::Color;
    variable->Color = value;
}

void ConsoleVariable::SetColor24(const char* name, Color_RGB8 value) {
    const auto variable = GetOrCreate(name);
    variable->Type = ConsoleVariableType::Color24;
    variable->Color24 = value;
}

// A variable of this name blocks the default whatever its type, so a value loaded earlier wins.
// Registering before Load would be pointless, because Load empties the store.
void ConsoleVariable::RegisterInteger(const char* name, std::int32_t defaultValue) {
    if (Get(name) == nullptr) {
        SetInteger(name, defaultValue);
    }
}

void ConsoleVariable::RegisterFloat(const char* name, float defaultValue) {
    if (Get(name) == nullptr) {
        SetFloat(name, defaultValue);
    }
}

void ConsoleVariable::RegisterString(const char* name, const char* defaultValue) {
    if (Get(name) == nullptr) {
        SetString(name, defaultValue);
    }
}

void ConsoleVariable::RegisterColor(const char* name, Color_RGBA8 defaultValue) {
    if (Get(name) == nullptr) {
        SetColor(name, defaultValue);
    }
}

void ConsoleVariable::RegisterColor24(const char* name, Color_RGB8 defaultValue) {
    if (Get(name) == nullptr) {
        SetColor24(name, defaultValue);
    }
}

// Removes a variable from both the store and the configuration. The result covers the erase of the
// key itself; results for the separate colour parts are dropped.
bool ConsoleVariable::ClearVariable(const char* name) {
    const std::shared_ptr<Config> config = ContextConfig();
    const std::string key = std::string("CVars.") + name;
    if (const auto variable = Get(name); variable != nullptr) {
        if (variable->Type == ConsoleVariableType::Color || variable->Type == ConsoleVariableType::Color24) {
            // Save spreads a colour over these sub-keys, so each has to go. A Color24 has no ".A"
            // of its own, but the list is shared by both colour types.
            for (const char* part : {".A", ".B", ".G", ".R", ".Type"}) {
                mVariables.erase(std::string(name) + part);
                if (config != nullptr) {
                    config->Erase(key + part);
                }
            }
        } else if (variable->Type == ConsoleVariableType::String) {
            // Code still holding the shared variable sees an empty string from here on.
            variable->String.clear();
            variable->String.shrink_to_fit();
        }
    }
    // Save writes each variable in the store, so one left here would bring its key back.
    mVariables.erase(name);
    return config != nullptr && config->Erase(key);
}

void ConsoleVariable::ClearBlock(const char* name) {
    if (const std::shared_ptr<Config> config = ContextConfig(); config != nullptr) {
        config->EraseBlock(std::string("CVars.") + name);
    }
    // Rebuilding the store drops the block's variables, and with them any value of any other
    // variable set since the last Save.
    Load();
}

void ConsoleVariable::CopyVariable(const char* from, const char* to) {
    const auto source = Get(from);
    // Checked before the target is created, so copying an unknown name leaves the target alone
    // instead of adding an empty variable.
    if (source == nullptr) {
        return;
    }
    const auto target = GetOrCreate(to);
    // Equal when both names are the same; there is nothing to copy.
    if (target == source) {
        return;
    }
    target->Type = source->Type;
    // Only the field named by Type is copied. Other fields of the target may hold old values,
    // which the getters do not read because they test Type first.
    switch (source->Type) {
        case ConsoleVariableType::Integer:
            target->Integer = source->Integer;
            break;
        case ConsoleVariableType::Float:
            target->Float = source->Float;
            break;
        case ConsoleVariableType::String:
            target->String = source->String;
            break;
        case ConsoleVariableType::Color:
            target->Color = source->Color;
            break;
        case ConsoleVariableType::Color24:
            target->Color24 = source->Color24;
            break;
    }
}

// False means that nothing can be relied on as stored, either because there is no configuration or
// because writing failed. LoadLegacy uses this to decide whether the old file may be deleted.
bool ConsoleVariable::Save() {
    const std::shared_ptr<Config> config = ContextConfig();
    if (config == nullptr) {
        return false;
    }
    for (const auto& [name, variable] : mVariables) {
        const std::string key = "CVars." + name;
        switch (variable->Type) {
            case ConsoleVariableType::Integer:
                config->SetInt(key, variable->Integer);
                break;
            case ConsoleVariableType::Float:
                // JSON has no infinity or NaN, so the value is made finite first.
                config->SetFloat(key, ClampedFloat(variable->Float));
                break;
            case ConsoleVariableType::String:
                config->SetString(key, variable->String);
                break;
            case ConsoleVariableType::Color:
                // A colour "x" becomes the keys CVars.x.R, .G, .B, .A and .Type. The Type text is
                // what tells LoadMembers that the object is a colour and not a block of variables.
                config->SetUInt(key + ".R", variable->Color.r);
                config->SetUInt(key + ".G", variable->Color.g);
                config->SetUInt(key + ".B", variable->Color.b);
                config->SetUInt(key + ".A", variable->Color.a);
                config->SetString(key + ".Type", "RGBA");
                break;
            case ConsoleVariableType::Color24:
                config->SetUInt(key + ".R", variable->Color24.r);
                config->SetUInt(key + ".G", variable->Color24.g);
                config->SetUInt(key + ".B", variable->Color24.b);
                // No alpha is written; LoadMembers asks for "A" only when Type is "RGBA".
                config->SetString(key + ".Type", "RGB");
                break;
        }
    }
    return config->Save();
}

// Replaces the whole store, so values not yet saved are lost. The configuration is read first and
// the legacy file last, which means a legacy value overrides a configured one of the same name.
void ConsoleVariable::Load() {
    const std::shared_ptr<Config> config = ContextConfig();
    if (config != nullptr) {
        config->Reload();
    }
    mVariables.clear();
    if (config != nullptr) {
        const json document = config->GetNestedJson();
        if (document.is_object()) {
            if (const auto it = document.find("CVars"); it != document.end()) {
                LoadFromPath("", *it);
            }
        }
    }
    LoadLegacy();
}

void ConsoleVariable::LoadFromPath(std::string prefix, const json& value) {
    if (!prefix.empty()) {
        prefix += ".";
    }
    LoadMembers(prefix, value);
}

// namePrefix already ends with "." (or is empty at the top of "CVars"). A member with an empty name
// at the top holds the variables whose names begin with ".", so its children are named "." + child.
void ConsoleVariable::LoadMembers(const std::string& namePrefix, const json& value) {
    // Nested objects are flattened into dotted names: {"a": {"b": 3}} visits "a", recurses with
    // the prefix "a." and sets "a.b" to 3.
    for (const auto& item : value.items()) {
        const std::string name = namePrefix + item.key();
        const json& member = item.value();
        switch (member.type()) {
            case json::value_t::object: {
                const auto type = member.find("Type");
                // Type must be a string with one of the two exact texts. Any other object is
                // treated as a block, so a variable that is itself called "Type" still loads.
                const bool rgba = type != member.end() && type->is_string() && *type == "RGBA";
                const bool rgb = type != member.end() && type->is_string() && *type == "RGB";
                if (rgba || rgb) {
                    const auto r = ColorChannel(member, "R");
                    const auto g = ColorChannel(member, "G");
                    const auto b = ColorChannel(member, "B");
                    // The fixed 255 only lets RGB pass the shared check below; SetColor24 does not
                    // receive it.
                    const auto a = rgba ? ColorChannel(member, "A") : std::optional<std::uint8_t>(255);
                    // One bad channel drops the whole colour, so no half-read value is stored.
                    if (!r || !g || !b || !a) {
                        spdlog::warn("Console variable {} is not a valid colour; skipped", name);
                    } else if (rgba) {
                        SetColor(name.c_str(), {*r, *g, *b, *a});
                    } else {
                        SetColor24(name.c_str(), {*r, *g, *b});
                    }
                } else {
                    LoadMembers(name + ".", member);
                }
                break;
            }
            case json::value_t::string:
                SetString(name.c_str(), member.get_ref<const std::string&>().c_str());
                break;
            // There is no boolean variable type, so true and false become the integers 1 and 0 and
            // are saved as such from then on.
            case json::value_t::boolean:
                SetInteger(name.c_str(), member.get<bool>() ? 1 : 0);
                break;
            // Negative numbers parsed from the file arrive here and non-negative ones in the
            // unsigned case below, so each needs its own range check.
            case json::value_t::number_integer: {
                const auto number = member.get<std::int64_t>();
                if (number < std::numeric_limits<std::int32_t>::min() ||
                    number > std::numeric_limits<std::int32_t>::max()) {
                    spdlog::warn("Console variable {} is out of the integer range; skipped", name);
                } else {
                    SetInteger(name.c_str(), static_cast<std::int32_t>(number));
                }
                break;
            }
            case json::value_t::number_unsigned: {
                const auto number = member.get<std::uint64_t>();
                // The limit is 2147483647; 2147483648 is skipped instead of wrapping to a negative
                // number.
                if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
                    spdlog::warn("Console variable {} is out of the integer range; skipped", name);
                } else {
                    SetInteger(name.c_str(), static_cast<std::int32_t>(number));
                }
                break;
            }
            case json::value_t::number_float:
                SetFloat(name.c_str(), ClampedFloat(member.get<double>()));
                break;
            // Null values and arrays have no matching variable type and are passed over without a
            // warning.
            default:
                break;
        }
    }
}

void ConsoleVariable::LoadLegacy() {
    const std::string path = Context::GetPathRelativeToAppDirectory(kLegacyFileName);
    const std::optional<std::vector<std::string>> lines = ReadLegacyLines(path);
    // No value means that there is nothing to import. A readable file without lines does have a
    // value, so it still goes through the save and the removal.
    if (!lines) {
        return;
    }
    for (const std::string& line : *lines) {
        ImportLegacyLine(line);
    }
    // The imported values reach the configuration file before their only other copy goes.
    if (!Save()) {
        spdlog::warn("Imported the legacy console variables of {} but could not save them; the file is kept", path);
        return;
    }
    std::error_code error;
    // remove returns false without an error when the file is already gone, so the error code
    // decides whether to warn.
    if (!std::filesystem::remove(path, error) && error) {
        spdlog::warn("Unable to delete the imported {}: {}", path, error.message());
    }
}

void ConsoleVariable::ImportLegacyLine(const std::string& line) {
    const std::vector<std::string> pieces = StringHelper::Split(line, " = ");
    // Blank lines and others without the " = " separator are passed over.
    if (pieces.size() < 2) {
        return;
    }
    const char* name = pieces[0].c_str();
    const std::string& value = pieces[1];

    // Every test that matches sets the variable, so a later match wins.
    if (value.find('"') == std::string::npos && value.find('#') != std::string::npos) {
        if (const auto color = LegacyColor(value)) {
            // The casts keep the lowest byte after each shift: 0xFF8000C0 gives red 255, green
            // 128, blue 0 and alpha 192.
            SetColor(name, {static_cast<std::uint8_t>(*color >> 24), static_cast<std::uint8_t>(*color >> 16),
                            static_cast<std::uint8_t>(*color >> 8), static_cast<std::uint8_t>(*color)});
        } else {
            spdlog::warn("Legacy console variable {} has no usable colour value; skipped", pieces[0]);
        }
    }
    if (value.find('"') != std::string::npos) {
        SetString(name, StringHelper::Strip(value, "\"").c_str());
    }
    if (Math::IsNumber<float>(value)) {
        SetFloat(name, std::strtof(value.c_str(), nullptr));
    }
    // Tested after the float check on purpose of order: a whole number such as 5 that passes both
    // ends as an Integer. With the two swapped it would end as a Float and GetInteger would return
    // its default.
    if (Math::IsNumber<int>(value)) {
        SetInteger(name, static_cast<std::int32_t>(std::strtol(value.c_str(), nullptr, 10)));
    }
}

}  // namespace Vuri
