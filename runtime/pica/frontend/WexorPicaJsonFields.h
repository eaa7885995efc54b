#pragma once

// Typed reads of numbers from PICA state documents and recordings. Every number is range-checked before
// it is narrowed, so a document can never wrap a value into a field; a value of another JSON type or out
// of range throws (nlohmann's type errors, std::out_of_range naming the field), and the callers turn any
// exception into their own failure message. Floats are widened to double when written and must fit a
// float when read; null reads as NaN, the form a JSON text gives a non-finite float.

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

// An unsigned integer not above `max`; `what` names the field in the error.
std::uint64_t ReadWexorPicaUnsigned(const nlohmann::json& value, std::uint64_t max, std::string_view what);

template <typename T>
T ReadWexorPicaUnsignedAs(const nlohmann::json& value, std::string_view what) {
    return static_cast<T>(ReadWexorPicaUnsigned(value, std::numeric_limits<T>::max(), what));
}

// A signed integer within [min, max].
std::int64_t ReadWexorPicaSigned(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                 std::string_view what);

float ReadWexorPicaFloat(const nlohmann::json& value, std::string_view what);

// Fills `out` from the first out.size() elements of an array of 32-bit words; longer arrays are accepted.
void ReadWexorPicaWords(const nlohmann::json& array, std::span<std::uint32_t> out, std::string_view what);

// An array, checked to hold at most `max` elements before anything is read from it.
const nlohmann::json& ReadWexorPicaArray(const nlohmann::json& value, std::size_t max, std::string_view what);

}  // namespace WexorNativeGame
