// The shared field readers of the settings JSON: a member is stored only when usable for its field,
// otherwise one correction is recorded at its path.

#include "SettingsFieldReaders.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// Hexadecimal digits after an optional "0x" or "0X" (only looked for in texts of two characters or more).
std::optional<std::uint64_t> ParseHexHash(std::string_view text) {
    // The prefix goes before the length tests, so it does not count towards the sixteen digits.
    // "0x1F" leaves "1F" and gives 31, while "0x" alone leaves nothing and is refused by the next
    // test.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    // Sixteen hexadecimal digits are exactly 64 bits, so the value cannot overflow below. Leading
    // zeros count as digits: seventeen of them are refused although the value would fit.
    if (text.empty() || text.size() > 16) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // from_chars reports success once it has read some digits and stops at the first character it
    // cannot use, so "12G4" would pass as 0x12 without the test that it reached the end.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// The kind of test is chosen at compile time from T, and no kind converts to another: the number 1
// is not a bool. Any type not named falls to the last branch, which suits unsigned integers only.
// There the type's own maximum is the limit, so for unsigned char 255 is stored and 256 is refused
// instead of wrapping to 0.
template <typename T>
std::optional<T> UsableScalar(const json& value) {
    if constexpr (std::is_same_v<T, bool>) {
        if (value.is_boolean()) return value.get<bool>();
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (value.is_string()) return value.get<std::string>();
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, float>) {
        return UsableFloat(value);
    } else {
        const std::optional<std::uint64_t> number = UsableUnsigned(value, std::numeric_limits<T>::max());
        if (number) return static_cast<T>(*number);
        return std::nullopt;
    }
}

}  // namespace

// Touches no settings field: a caller records the correction and returns without storing, and that
// is how the default already in the field survives.
void Correct(GraphicsSettingsLoadResult& result, std::string path, std::string message) {
    result.Issues.push_back({std::move(path), std::move(message), true});
    result.Changed = true;
}

// The pointer leads into `value` itself, so it holds only as long as that document lives
// unmodified. A member holding null still gives a non-null pointer, which lets the callers tell an
// invalid value from a missing one.
const json* FindMember(const json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
}

// With no keys the result is `value` itself. A scalar halfway along the path needs no test here,
// because FindMember finds nothing in it at the next step.
const json* FindMemberPath(const json& value, std::span<const std::string_view> keys) {
    const json* node = &value;
    for (std::string_view key : keys) {
        node = FindMember(*node, key);
        if (node == nullptr) return nullptr;
    }
    return node;
}

// The return value says whether `field` was written, not what was read: a stored false returns
// true.
bool ReadLegacyValue(const json& value, std::span<const std::string_view> keys, bool& field) {
    const json* member = FindMemberPath(value, keys);
    if (member == nullptr) return false;
    if (member->is_boolean()) {
        field = member->get<bool>();
    } else if (member->is_number_integer()) {
        // Either kind: a stored 1 reads as unsigned, a negative number as signed.
        field = member->is_number_unsigned() ? member->get<std::uint64_t>() != 0 : member->get<std::int64_t>() != 0;
    } else {
        return false;
    }
    return true;
}

// nlohmann's is_number_integer is true for unsigned numbers as well, so the unsigned kind must be
// tested first; read as signed, a value above the int64 maximum would be refused as negative. The
// second branch serves signed values, which a document built in code can hold even when they are
// positive.
std::optional<std::uint64_t> UsableUnsigned(const json& value, std::uint64_t maximum) {
    if (value.is_number_unsigned()) {
        const std::uint64_t number = value.get<std::uint64_t>();
        if (number <= maximum) return number;
    } else if (value.is_number_integer()) {
        const std::int64_t number = value.get<std::int64_t>();
        // The sign is tested before the cast, since -1 would otherwise become the largest 64-bit
        // value and pass a maximum of that size.
        if (number >= 0 && static_cast<std::uint64_t>(number) <= maximum) return static_cast<std::uint64_t>(number);
    }
    return std::nullopt;
}

// On null the caller skips the whole block, so one correction stands for all the fields inside it
// and they keep what they had.
const json* RequireObject(const json& parent, std::string_view key, std::string_view path,
                          GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    if (member == nullptr) {
        Correct(result, std::string(path), "missing object restored from defaults");
        return nullptr;
    }
    if (!member->is_object()) {
        Correct(result, std::string(path), "non-object value restored from defaults");
        return nullptr;
    }
    return member;
}

std::optional<float> UsableFloat(const json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    // The range is tested as a double because converting a value outside the float range is
    // undefined. 1e39 is refused, the largest float being about 3.4e38.
    if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(number);
}

// Clamping comes before the narrowing, so 1e39 ends as about 3.4e38 and not as infinity. NaN has
// no place in the clamp's ordering and must not be passed in.
float SaturatedFloat(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

template <typename T>
bool ReadScalar(const json& parent, std::string_view key, T& field, std::string_view path,
                GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    if (member == nullptr) {
        Correct(result, std::string(path), "missing value restored from defaults");
        return false;
    }
    // Converted into a temporary first, so a refused value never reaches `field`.
    std::optional<T> value = UsableScalar<T>(*member);
    if (!value) {
        Correct(result, std::string(path), "invalid value restored from defaults");
        return false;
    }
    field = std::move(*value);
    return true;
}

// The template's body is visible in this file only. Using ReadScalar with another type compiles
// against the header but fails to link until that type is instantiated here.
template bool ReadScalar<unsigned char>(const json&, std::string_view, unsigned char&, std::string_view,
                                        GraphicsSettingsLoadResult&);
template bool ReadScalar<unsigned short>(const json&, std::string_view, unsigned short&, std::string_view,
                                         GraphicsSettingsLoadResult&);
template bool ReadScalar<unsigned int>(const json&, std::string_view, unsigned int&, std::string_view,
                                       GraphicsSettingsLoadResult&);
template bool ReadScalar<float>(const json&, std::string_view, float&, std::string_view, GraphicsSettingsLoadResult&);
template bool ReadScalar<bool>(const json&, std::string_view, bool&, std::string_view, GraphicsSettingsLoadResult&);
template bool ReadScalar<std::string>(const json&, std::string_view, std::string&, std::string_view,
                                      GraphicsSettingsLoadResult&);

std::optional<std::uint64_t> ReadEnumValue(const json& parent, std::string_view key,
                                           std::span<const SettingsNameEntry> table, std::string_view path,
                                           GraphicsSettingsLoadResult& result) {
    std::string name;
    // ReadScalar has already recorded its correction when it fails, so returning at once keeps it
    // to one issue per member.
    if (!ReadScalar(parent, key, name, path, result)) return std::nullopt;
    const std::optional<std::uint64_t> value = SettingsValueOf(table, name);
    if (!value) Correct(result, std::string(path), "unknown enum name restored from defaults");
    return value;
}

bool ReadFloatSpan(const json& parent, std::string_view key, std::span<float> field, std::string_view path,
                   GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    // The size must match exactly, so a shorter array is not filled up and a longer one is not
    // cut.
    if (member == nullptr || !member->is_array() || member->size() != field.size()) {
        Correct(result, std::string(path), "invalid color array restored from defaults");
        return false;
    }
    // The elements are all checked before any is stored. With [0.1, 0.2, "x"] the third fails and
    // the first two have not yet overwritten the field. The loop stops at the first bad element,
    // so several bad ones still give one issue.
    for (const json& element : *member) {
        if (!UsableFloat(element)) {
            Correct(result, std::string(path), "invalid color component restored from defaults");
            return false;
        }
    }
    // The dereference relies on the loop above having accepted these same elements, and the index
    // on the equal sizes.
    for (std::size_t i = 0; i < field.size(); ++i)
        field[i] = *UsableFloat((*member)[i]);
    return true;
}

bool ReadHash(const json& parent, std::string_view key, std::uint64_t& field, std::string_view path,
              GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(parent, key);
    if (member == nullptr) {
        Correct(result, std::string(path), "missing hash restored from defaults");
        return false;
    }
    if (member->is_string()) {
        const std::optional<std::uint64_t> value = ParseHexHash(member->get_ref<const std::string&>());
        if (!value) {
            Correct(result, std::string(path), "invalid hexadecimal hash restored from defaults");
            return false;
        }
        field = *value;
        return true;
    }
    // The limit is the full 64-bit range, so only negative numbers and values that are not
    // integers are refused here.
    const std::optional<std::uint64_t> value = UsableUnsigned(*member, std::numeric_limits<std::uint64_t>::max());
    if (!value) {
        Correct(result, std::string(path), "invalid hash restored from defaults");
        return false;
    }
    field = *value;
    // The value itself is good, so no issue is recorded and this flag is the only trace of the old
    // form.
    result.Changed = true;
    return true;
}

// The shared empty array is static, so its address stays valid after the return like a pointer
// into the document. Null comes back only for a missing member; a value of another type is
// returned as found, and the caller must still test for an array.
const json* FindRuleArray(const json& parent, std::string_view key) {
    static const json kEmptyArray = json::array();
    const json* member = FindMember(parent, key);
    return member != nullptr && member->is_null() ? &kEmptyArray : member;
}

// "Graphics.Grass" and "Generation" give "Graphics.Grass.Generation", 14 + 1 + 10 = 25 characters
// reserved in one step.
std::string MemberPath(std::string_view parent, std::string_view key) {
    std::string path;
    path.reserve(parent.size() + 1 + key.size());
    path.append(parent).append(".").append(key);
    return path;
}

// The index is written as passed, so counting from zero the third element of "Rules" is
// "Rules[2]".
std::string ElementPath(std::string_view parent, std::size_t index) {
    std::string path(parent);
    path.append("[").append(std::to_string(index)).append("]");
    return path;
}

// A member holding null counts as present, so the read that follows records a correction instead
// of applying `absent`.
bool SettingsObjectReader::Present(std::string_view key, WhenAbsent absent) const {
    if (Member(key) != nullptr) return true;
    if (absent == WhenAbsent::MarkChanged) mResult.Changed = true;
    return false;
}

// The child reader refers to the parent's JSON and to the same result, so both must outlive it.
// The path is built first because a correction needs it, and is moved into the reader only after
// that last use.
std::optional<SettingsObjectReader> SettingsObjectReader::Child(std::string_view key) const {
    std::string path = PathOf(key);
    const json* object = RequireObject(mObject, key, path, mResult);
    if (object == nullptr) return std::nullopt;
    return SettingsObjectReader(*object, std::move(path), mResult);
}

}  // namespace Frelk::Wexor
