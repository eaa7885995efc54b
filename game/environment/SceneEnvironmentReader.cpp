#include "game/environment/SceneEnvironmentReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentValidation.h"

namespace WexorNativeGame::SceneEnvironmentJson {
namespace {

// The smallest magnitude a double rounds up from to an infinite float: the largest float plus half its
// last place. Checked before the narrowing, which has no defined result beyond the float range.
constexpr double kFloatOverflow = 0x1.ffffffp127;

}  // namespace

// Starting from the empty document path, joining "placedLights" and then the index 2 gives
// "/placedLights/2". The name is appended as it is, without escaping.
std::string Reader::Join(const std::string& path, std::string_view name) {
    std::string joined = path;
    joined += '/';
    joined += name;
    return joined;
}

std::string Reader::Join(const std::string& path, std::size_t index) {
    return path + "/" + std::to_string(index);
}

std::optional<std::uint64_t> Reader::WholeNumber(const nlohmann::json& value, std::uint64_t low, std::uint64_t high) {
    // Must come before the signed test: the library's is_number_integer is also true for unsigned
    // values, and reading a large one as int64_t would turn it negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return low <= number && number <= high ? std::optional<std::uint64_t>(number) : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // Rejected before the cast, which would turn -1 into the largest unsigned value and could
        // let it pass a high bound.
        if (number < 0) {
            return std::nullopt;
        }
        const auto whole = static_cast<std::uint64_t>(number);
        return low <= whole && whole <= high ? std::optional<std::uint64_t>(whole) : std::nullopt;
    }
    if (value.is_number_float()) {
        const auto number = value.get<double>();
        // The bounds compare as doubles before any conversion, so a huge or negative value never narrows.
        if (!std::isfinite(number) || std::trunc(number) != number || number < static_cast<double>(low) ||
            number > static_cast<double>(high)) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(number);
    }
    return std::nullopt;
}

void Reader::Error(std::string path, std::string message) {
    diagnostics_.push_back({std::move(path), std::move(message)});
}

const nlohmann::json* Reader::Member(const nlohmann::json& object, const std::string& path, std::string_view name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(name);
    if (found == object.end()) {
        Error(Join(path, name), "is required");
        return nullptr;
    }
    // Points into the caller's object, so it is valid only while that object lives and is not
    // modified.
    return &*found;
}

std::optional<std::string> Reader::String(const nlohmann::json& object, const std::string& path,
                                          std::string_view name) {
    const nlohmann::json* member = Member(object, path, name);
    if (member == nullptr) {
        return std::nullopt;
    }
    if (!member->is_string()) {
        Error(Join(path, name), "must be a string");
        return std::nullopt;
    }
    return member->get<std::string>();
}

bool Reader::Boolean(const nlohmann::json& object, const std::string& path, std::string_view name) {
    const nlohmann::json* member = Member(object, path, name);
    if (member == nullptr) {
        return false;
    }
    if (!member->is_boolean()) {
        Error(Join(path, name), "must be true or false");
        return false;
    }
    return member->get<bool>();
}

float Reader::Scalar(const nlohmann::json& object, const std::string& path, std::string_view name, float low,
                     float high, float fallback) {
    const nlohmann::json* member = Member(object, path, name);
    // A missing member was already reported by Member, so the fallback is returned without a
    // second report.
    return member == nullptr ? fallback : Number(*member, Join(path, name), low, high, fallback);
}

std::array<float, 3> Reader::Triple(const nlohmann::json& object, const std::string& path, std::string_view name,
                                    float low, float high) {
    // Zero moved into the range: 0 for 0..1, but 0.5 for 0.5..2. The clamp needs low to be no
    // greater than high.
    const float standIn = std::clamp(0.0f, low, high);
    std::array<float, 3> values{standIn, standIn, standIn};
    const nlohmann::json* member = Member(object, path, name);
    if (member == nullptr) {
        return values;
    }
    const std::string memberPath = Join(path, name);
    // A wrong kind or length gives one report for the whole array, and no element is looked at.
    if (!member->is_array() || member->size() != values.size()) {
        char bounds[64];
        std::snprintf(bounds, sizeof(bounds), "%g..%g", static_cast<double>(low), static_cast<double>(high));
        Error(memberPath, std::string("must be an array of three numbers within ") + bounds);
        return values;
    }
    for (std::size_t index = 0; index < values.size(); ++index) {
        // Elements are checked independently, so one bad component keeps the other two and three
        // bad ones give three reports.
        values[index] = Number((*member)[index], Join(memberPath, index), low, high, standIn);
    }
    return values;
}

float Reader::Number(const nlohmann::json& value, const std::string& path, float low, float high, float fallback) {
    const std::string range = SceneEnvironmentRangeText(low, high);
    if (!value.is_number()) {
        Error(path, "must be " + range);
        return fallback;
    }
    // The range is tested after narrowing to float, so a decimal that rounds onto a bound is
    // accepted: with a high of 4, 4.00000001 becomes 4.0f and passes.
    float number = 0.0f;
    if (value.is_number_unsigned()) {
        number = static_cast<float>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        number = static_cast<float>(value.get<std::int64_t>());
    } else {
        const auto decimal = value.get<double>();
        // A magnitude too large for a float, such as 1e39, becomes infinity here and is then
        // refused by the finite test below. A NaN fails the comparison and takes the same way.
        number = std::fabs(decimal) < kFloatOverflow ? static_cast<float>(decimal) : HUGE_VALF;
    }
    if (std::isfinite(number) && low <= number && number <= high) {
        return number;
    }
    // Quotes the JSON value and not the narrowed float, so the message shows the number as the
    // document holds it, even where the float became infinite.
    Error(path, "is " + value.dump() + "; must be " + range);
    return fallback;
}

}  // namespace WexorNativeGame::SceneEnvironmentJson
