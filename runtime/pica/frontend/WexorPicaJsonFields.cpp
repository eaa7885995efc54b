/*
 * Turns JSON values into range-checked numbers and word arrays, throwing std::invalid_argument for
 * a wrong type and std::out_of_range for a bad size or value. The word reader relies on the
 * unsigned reader for each element, so both apply the same limits.
 */
#include "runtime/pica/frontend/WexorPicaJsonFields.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

namespace {

[[noreturn]] void OutOfRange(std::string_view what) {
    throw std::out_of_range(std::string(what) + " is out of range");
}

}  // namespace

// Only integers pass: 3.0, true and "3" all end in the invalid_argument below.
std::uint64_t ReadWexorPicaUnsigned(const nlohmann::json& value, std::uint64_t max, std::string_view what) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > max) {
            OutOfRange(what);
        }
        return number;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // The sign is tested before the cast, because -1 would become 2^64 - 1 and pass when max
        // is that large.
        if (number < 0 || static_cast<std::uint64_t>(number) > max) {
            OutOfRange(what);
        }
        return static_cast<std::uint64_t>(number);
    }
    throw std::invalid_argument(std::string(what) + " is not an unsigned integer");
}

std::int64_t ReadWexorPicaSigned(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                 std::string_view what) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // A negative max must be caught first: cast to unsigned it would turn into a huge limit.
        if (max < 0 || number > static_cast<std::uint64_t>(max)) {
            OutOfRange(what);
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < min || number > max) {
            OutOfRange(what);
        }
        return number;
    }
    throw std::invalid_argument(std::string(what) + " is not an integer");
}

float ReadWexorPicaFloat(const nlohmann::json& value, std::string_view what) {
    if (value.is_null()) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    if (!value.is_number()) {
        throw std::invalid_argument(std::string(what) + " is not a number");
    }
    const double number = value.get<double>();
    // 1e39 is refused because converting a double beyond float range is undefined. Infinity skips
    // the test and stays infinite.
    if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
        OutOfRange(what);
    }
    return static_cast<float>(number);
}

void ReadWexorPicaWords(const nlohmann::json& array, std::span<std::uint32_t> out, std::string_view what) {
    if (!array.is_array()) {
        throw std::invalid_argument(std::string(what) + " is not an array");
    }
    if (array.size() < out.size()) {
        throw std::out_of_range(std::string(what) + " is too short");
    }
    // A bad element throws after the ones before it were stored, so out may be left partly filled.
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = ReadWexorPicaUnsignedAs<std::uint32_t>(array[i], what);
    }
}

// Returns the argument itself, not a copy, so the result lives only as long as value does.
const nlohmann::json& ReadWexorPicaArray(const nlohmann::json& value, std::size_t max, std::string_view what) {
    if (!value.is_array()) {
        throw std::invalid_argument(std::string(what) + " is not an array");
    }
    if (value.size() > max) {
        throw std::out_of_range(std::string(what) + " has too many elements");
    }
    return value;
}

}  // namespace WexorNativeGame
