#pragma once
// The field readers every decoder of the settings JSON shares; private to the settings JSON code. A
// reader stores a member only when its value is usable for the field, and otherwise leaves the field
// as it is and records one correction at the path it is given. Nothing here throws on content.
//
// Usable values: unsigned integers are JSON integers (never floating-point numbers, even whole ones)
// within the field's width; a float is any JSON number that is finite and within the 32-bit float
// range; a bool is true or false only; a text is a JSON string. A member holding null is present, so
// it is invalid rather than missing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/SettingsNameTable.h"

namespace Frelk::Wexor {

// Appends an accepted issue and marks the result changed, so that its owner writes the block back.
void Correct(GraphicsSettingsLoadResult& result, std::string path, std::string message);

// The member named exactly `key`, or null when `value` is not an object or has no such member.
const nlohmann::json* FindMember(const nlohmann::json& value, std::string_view key);

// The member reached through `keys` one level at a time, each level an object holding the next key;
// null when a level is missing or not an object.
const nlohmann::json* FindMemberPath(const nlohmann::json& value, std::span<const std::string_view> keys);

// The legacy import's boolean, read leniently and silently: true or false, or a JSON integer of either
// kind (true when not zero), found through `keys`. Anything else, a missing level included, leaves the
// field and returns false; no issue is recorded.
bool ReadLegacyValue(const nlohmann::json& value, std::span<const std::string_view> keys, bool& field);

// A JSON integer of either kind from 0 to `maximum`; floating-point numbers are refused, even whole ones.
std::optional<std::uint64_t> UsableUnsigned(const nlohmann::json& value, std::uint64_t maximum);

// The member when it is an object; otherwise null, after "missing object restored from defaults" or
// "non-object value restored from defaults" at `path`.
const nlohmann::json* RequireObject(const nlohmann::json& parent, std::string_view key, std::string_view path,
                                    GraphicsSettingsLoadResult& result);

// Defined for unsigned char, unsigned short, unsigned int, float, bool and std::string.
template <typename T>
bool ReadScalar(const nlohmann::json& parent, std::string_view key, T& field, std::string_view path,
                GraphicsSettingsLoadResult& result);

// Reads the member as text and looks it up in `table`; a text that names no entry leaves the field and
// records "unknown enum name restored from defaults". Returns the value found.
std::optional<std::uint64_t> ReadEnumValue(const nlohmann::json& parent, std::string_view key,
                                           std::span<const SettingsNameEntry> table, std::string_view path,
                                           GraphicsSettingsLoadResult& result);

template <typename Enum>
requires std::is_enum_v<Enum>
bool ReadEnum(const nlohmann::json& parent, std::string_view key, Enum& field, std::span<const SettingsNameEntry> table,
              std::string_view path, GraphicsSettingsLoadResult& result) {
    const std::optional<std::uint64_t> value = ReadEnumValue(parent, key, table, path, result);
    if (value) field = static_cast<Enum>(*value);
    return value.has_value();
}

// An array of exactly `field.size()` usable floats, stored all or nothing.
bool ReadFloatSpan(const nlohmann::json& parent, std::string_view key, std::span<float> field, std::string_view path,
                   GraphicsSettingsLoadResult& result);

template <std::size_t N>
bool ReadFloatArray(const nlohmann::json& parent, std::string_view key, std::array<float, N>& field,
                    std::string_view path, GraphicsSettingsLoadResult& result) {
    return ReadFloatSpan(parent, key, field, path, result);
}

// A texture hash: hexadecimal text ("0x" prefix optional, 1 to 16 digits) or a JSON integer of at least
// 0. The integer form marks the result changed, so that the writer rewrites it as text.
bool ReadHash(const nlohmann::json& parent, std::string_view key, std::uint64_t& field, std::string_view path,
              GraphicsSettingsLoadResult& result);

// A number as a 32-bit float when it is finite and within the float range.
std::optional<float> UsableFloat(const nlohmann::json& value);

// A finite value as a 32-bit float, a value beyond the float range as the largest float of its sign:
// values the reader takes without a range test, or computes, never become infinities, which the
// writer could not state.
float SaturatedFloat(double value);

// A rule array member as FindMember finds it, except that null reads as an empty array: the engine
// configuration stores an empty array as null (its flattened form keeps no empty containers), and a
// block stored there must read back without a correction.
const nlohmann::json* FindRuleArray(const nlohmann::json& parent, std::string_view key);

// Key paths of issues: "<parent>.<key>" and "<parent>[<index>]".
std::string MemberPath(std::string_view parent, std::string_view key);
std::string ElementPath(std::string_view parent, std::size_t index);

// What an optional key's absence does: nothing, or mark the result changed so the next write adds it.
enum class WhenAbsent : std::uint8_t { Silent, MarkChanged };

// The readers bound to one JSON object and its path, so that a decoder names each key once.
class SettingsObjectReader {
public:
    SettingsObjectReader(const nlohmann::json& object, std::string path, GraphicsSettingsLoadResult& result)
        : mObject(object), mPath(std::move(path)), mResult(result) {}

    const nlohmann::json& Object() const { return mObject; }
    const std::string& Path() const { return mPath; }
    GraphicsSettingsLoadResult& Result() const { return mResult; }
    std::string PathOf(std::string_view key) const { return MemberPath(mPath, key); }
    const nlohmann::json* Member(std::string_view key) const { return FindMember(mObject, key); }

    // Whether an optional key is present; when it is not, applies `absent`.
    bool Present(std::string_view key, WhenAbsent absent) const;

    template <typename T>
    bool Scalar(std::string_view key, T& field) const {
        return ReadScalar(mObject, key, field, PathOf(key), mResult);
    }
    template <typename E>
    bool Enum(std::string_view key, E& field, std::span<const SettingsNameEntry> table) const {
        return ReadEnum(mObject, key, field, table, PathOf(key), mResult);
    }
    template <std::size_t N>
    bool Floats(std::string_view key, std::array<float, N>& field) const {
        return ReadFloatArray(mObject, key, field, PathOf(key), mResult);
    }
    void Hash(std::string_view key, std::uint64_t& field) const { ReadHash(mObject, key, field, PathOf(key), mResult); }

    // Several keys of one type, read in the order given.
    template <typename T>
    void Scalars(std::initializer_list<std::pair<std::string_view, T*>> fields) const {
        for (const auto& [key, field] : fields)
            Scalar(key, *field);
    }

    // Optional keys: read as usual when present; when absent the field keeps its value and `absent` applies.
    template <typename T>
    void ScalarIfPresent(std::string_view key, T& field, WhenAbsent absent) const {
        if (Present(key, absent)) Scalar(key, field);
    }
    template <typename E>
    void EnumIfPresent(std::string_view key, E& field, std::span<const SettingsNameEntry> table,
                       WhenAbsent absent) const {
        if (Present(key, absent)) Enum(key, field, table);
    }

    // The reader of a required child object, or no value after RequireObject's correction.
    std::optional<SettingsObjectReader> Child(std::string_view key) const;

private:
    const nlohmann::json& mObject;
    std::string mPath;
    GraphicsSettingsLoadResult& mResult;
};

}  // namespace Frelk::Wexor
