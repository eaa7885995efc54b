#pragma once

// Reading numbers out of state documents. Documents come from files, so every number is checked to be a
// non-negative integer within the field's range before it is narrowed; a violation throws, and the
// restore that called it reports the text as a decode failure.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace WexorNativeGame::state_json {

inline uint64_t UnsignedValue(const nlohmann::json& value, const char* what,
                              uint64_t maximum = std::numeric_limits<uint64_t>::max()) {
    if (!value.is_number_integer()) {
        throw std::invalid_argument(std::string(what) + " is not an unsigned integer");
    }
    if (!value.is_number_unsigned() && value.get<int64_t>() < 0) {
        throw std::out_of_range(std::string(what) + " is negative");
    }
    const uint64_t number = value.get<uint64_t>();
    if (number > maximum) {
        throw std::out_of_range(std::string(what) + " is out of range");
    }
    return number;
}

inline int64_t SignedValue(const nlohmann::json& value, const char* what, int64_t minimum, int64_t maximum) {
    if (!value.is_number_integer()) {
        throw std::invalid_argument(std::string(what) + " is not an integer");
    }
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(maximum)) {
        throw std::out_of_range(std::string(what) + " is out of range");
    }
    const int64_t number = value.get<int64_t>();
    if (number < minimum || number > maximum) {
        throw std::out_of_range(std::string(what) + " is out of range");
    }
    return number;
}

inline uint64_t ReadU64(const nlohmann::json& object, const char* key) {
    return UnsignedValue(object.at(key), key);
}

inline uint32_t ReadU32(const nlohmann::json& object, const char* key) {
    return static_cast<uint32_t>(UnsignedValue(object.at(key), key, std::numeric_limits<uint32_t>::max()));
}

inline uint8_t ReadU8(const nlohmann::json& object, const char* key) {
    return static_cast<uint8_t>(UnsignedValue(object.at(key), key, std::numeric_limits<uint8_t>::max()));
}

inline uint16_t ReadU16(const nlohmann::json& object, const char* key) {
    return static_cast<uint16_t>(UnsignedValue(object.at(key), key, std::numeric_limits<uint16_t>::max()));
}

inline bool ReadBool(const nlohmann::json& object, const char* key) {
    return object.at(key).get<bool>();
}

}  // namespace WexorNativeGame::state_json
