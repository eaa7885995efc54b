#pragma once
// How the settings writers turn one field into a JSON value; private to the settings JSON code.
// Floats become their exact 64-bit widening (the JSON library prints a non-finite one as null),
// enumerations go through their name tables, hashes become 16 lower-case hex digits.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/json/SettingsNameTable.h"

namespace Frelk::Wexor {

inline nlohmann::json FloatJson(float value) {
    return static_cast<double>(value);
}

template <std::size_t N>
nlohmann::json FloatArrayJson(const std::array<float, N>& values) {
    nlohmann::json array = nlohmann::json::array();
    for (float value : values)
        array.push_back(FloatJson(value));
    return array;
}

template <typename Enum>
requires std::is_enum_v<Enum> nlohmann::json EnumJson(std::span<const SettingsNameEntry> table, Enum value) {
    return std::string(SettingsNameOf(table, static_cast<std::uint64_t>(value)));
}

std::string FormatTextureHash(std::uint64_t hash);

}  // namespace Frelk::Wexor
