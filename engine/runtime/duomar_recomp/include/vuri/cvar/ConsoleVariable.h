#pragma once
// Named, typed values (integers, floats, strings, colours) kept under the configuration's "CVars"
// block. Names are case-sensitive and may contain "."; names beginning with "." keep it across a
// save and a load.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "vuri/utils/Color.h"

namespace Vuri {

enum class ConsoleVariableType : std::uint32_t { Integer = 0, Float = 1, String = 2, Color = 3, Color24 = 4 };

struct CVar {
    ConsoleVariableType Type = ConsoleVariableType::Integer;
    std::int32_t Integer = 0;
    float Float = 0.0f;
    std::string String;  // the variable's own text while it is a string
    Color_RGBA8 Color{};
    Color_RGB8 Color24{};
};

class ConsoleVariable {
public:
    ConsoleVariable();
    ~ConsoleVariable();

    std::shared_ptr<CVar> Get(const char* name);

    std::int32_t GetInteger(const char* name, std::int32_t defaultValue);
    float GetFloat(const char* name, float defaultValue);
    // The variable's own text, valid until the variable is changed or cleared; else the default.
    const char* GetString(const char* name, const char* defaultValue);
    Color_RGBA8 GetColor(const char* name, Color_RGBA8 defaultValue);
    Color_RGB8 GetColor24(const char* name, Color_RGB8 defaultValue);

    void SetInteger(const char* name, std::int32_t value);
    void SetFloat(const char* name, float value);
    void SetString(const char* name, const char* value);
    void SetColor(const char* name, Color_RGBA8 value);
    void SetColor24(const char* name, Color_RGB8 value);

    // Set only when the variable does not exist yet, whatever type an existing one has.
    void RegisterInteger(const char* name, std::int32_t defaultValue);
    void RegisterFloat(const char* name, float defaultValue);
    void RegisterString(const char* name, const char* defaultValue);
    void RegisterColor(const char* name, Color_RGBA8 defaultValue);
    void RegisterColor24(const char* name, Color_RGB8 defaultValue);

    bool ClearVariable(const char* name);
    void ClearBlock(const char* name);
    void CopyVariable(const char* from, const char* to);

    bool Save();
    void Load();
    void LoadFromPath(std::string prefix, const nlohmann::json& value);
    // Imports the legacy "cvars.cfg" of the application directory, saves, and deletes the file only
    // once the save succeeded. A path that cannot be read as a file is skipped with a warning.
    void LoadLegacy();

private:
    std::shared_ptr<CVar> GetOrCreate(const char* name);
    void LoadMembers(const std::string& namePrefix, const nlohmann::json& value);
    void ImportLegacyLine(const std::string& line);

    std::unordered_map<std::string, std::shared_ptr<CVar>> mVariables;
};

}  // namespace Vuri
