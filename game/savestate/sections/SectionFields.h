#pragma once

// Strict reads of a section's members. The JSON library's own conversions would wrap 70000 into a
// uint16, take `true` or 2.5 as an integer and a number as a boolean; these take an integer only through
// CheckDocumentInteger at the member's width and a boolean only from a boolean. A required member that is
// missing or of the wrong type throws (the library's message, or one naming the key), which the load
// reports through its exception rule; an optional member that is missing gives its default.

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/guest/common/DocumentReader.h"

namespace WexorNativeGame::savestate_sections {

template <std::unsigned_integral T>
T RequiredUnsigned(const nlohmann::json& object, const char* key) {
    return state_json::UnsignedAs<T>(object.at(key), key);
}

template <std::unsigned_integral T>
T OptionalUnsigned(const nlohmann::json& object, const char* key, T fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : state_json::UnsignedAs<T>(*found, key);
}

inline std::int16_t OptionalSigned16(const nlohmann::json& object, const char* key, std::int16_t fallback) {
    const auto found = object.find(key);
    return found == object.end()
               ? fallback
               : static_cast<std::int16_t>(state_json::SignedValue(*found, key, INT16_MIN, INT16_MAX));
}

inline bool BooleanOf(const nlohmann::json& value, const char* key) {
    if (!value.is_boolean()) {
        throw std::invalid_argument(std::string(key) + " is not a boolean");
    }
    return value.get<bool>();
}

inline bool RequiredBool(const nlohmann::json& object, const char* key) {
    return BooleanOf(object.at(key), key);
}

inline bool OptionalBool(const nlohmann::json& object, const char* key, bool fallback) {
    const auto found = object.find(key);
    return found == object.end() ? fallback : BooleanOf(*found, key);
}

// The member when it is present and a list, else null.
inline const nlohmann::json* FindArray(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

inline bool Refuse(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// width x height x per-pixel, or no value (false) when the product leaves 64 bits.
inline bool PixelBytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_pixel, std::uint64_t* bytes) {
    std::uint64_t pixels = 0;
    return !__builtin_mul_overflow(width, height, &pixels) && !__builtin_mul_overflow(pixels, per_pixel, bytes);
}

}  // namespace WexorNativeGame::savestate_sections
