#pragma once

// Reading numbers out of documents that come from files: the guest, console-service and DSP state
// documents and the process manifest. Every number is checked to be an integer within its field's range
// before it is narrowed, by CheckDocumentInteger and nowhere else; each document words its own messages
// from the fault that check reports. The state_json readers are the wording of the guest and
// console-service state documents: a violation throws, and the restore that called them reports the
// text as a decode failure.

#include <concepts>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

enum class DocumentNumberFault : std::uint8_t {
    None,
    NotInteger,  // a float, a string or anything else that is no JSON integer
    Negative,    // below zero where only unsigned values fit
    OutOfRange,  // an integer outside the field's range
};

// `value` must be a JSON integer in [minimum, maximum]; only then is it narrowed into `*out`.
template <std::integral T>
DocumentNumberFault CheckDocumentInteger(const nlohmann::json& value, T* out, T minimum = std::numeric_limits<T>::min(),
                                         T maximum = std::numeric_limits<T>::max()) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (std::cmp_less(number, minimum) || std::cmp_greater(number, maximum)) {
            return DocumentNumberFault::OutOfRange;
        }
        *out = static_cast<T>(number);
        return DocumentNumberFault::None;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0 && std::is_unsigned_v<T>) {
            return DocumentNumberFault::Negative;
        }
        if (std::cmp_less(number, minimum) || std::cmp_greater(number, maximum)) {
            return DocumentNumberFault::OutOfRange;
        }
        *out = static_cast<T>(number);
        return DocumentNumberFault::None;
    }
    return DocumentNumberFault::NotInteger;
}

// Ends the reading of a document; the message names what was refused.
[[noreturn]] inline void RefuseDocument(const std::string& message) {
    throw std::runtime_error(message);
}

namespace state_json {

template <std::unsigned_integral T>
T UnsignedAs(const nlohmann::json& value, const char* what, T maximum = std::numeric_limits<T>::max()) {
    T number = 0;
    switch (CheckDocumentInteger<T>(value, &number, 0, maximum)) {
        case DocumentNumberFault::None:
            return number;
        case DocumentNumberFault::NotInteger:
            throw std::invalid_argument(std::string(what) + " is not an unsigned integer");
        case DocumentNumberFault::Negative:
            throw std::out_of_range(std::string(what) + " is negative");
        case DocumentNumberFault::OutOfRange:
            break;
    }
    throw std::out_of_range(std::string(what) + " is out of range");
}

inline std::uint64_t UnsignedValue(const nlohmann::json& value, const char* what,
                                   std::uint64_t maximum = std::numeric_limits<std::uint64_t>::max()) {
    return UnsignedAs<std::uint64_t>(value, what, maximum);
}

inline std::int64_t SignedValue(const nlohmann::json& value, const char* what, std::int64_t minimum,
                                std::int64_t maximum) {
    std::int64_t number = 0;
    switch (CheckDocumentInteger<std::int64_t>(value, &number, minimum, maximum)) {
        case DocumentNumberFault::None:
            return number;
        case DocumentNumberFault::NotInteger:
            throw std::invalid_argument(std::string(what) + " is not an integer");
        case DocumentNumberFault::Negative:
        case DocumentNumberFault::OutOfRange:
            break;
    }
    throw std::out_of_range(std::string(what) + " is out of range");
}

inline std::uint64_t ReadU64(const nlohmann::json& object, const char* key) {
    return UnsignedAs<std::uint64_t>(object.at(key), key);
}

inline std::uint32_t ReadU32(const nlohmann::json& object, const char* key) {
    return UnsignedAs<std::uint32_t>(object.at(key), key);
}

inline std::uint16_t ReadU16(const nlohmann::json& object, const char* key) {
    return UnsignedAs<std::uint16_t>(object.at(key), key);
}

inline std::uint8_t ReadU8(const nlohmann::json& object, const char* key) {
    return UnsignedAs<std::uint8_t>(object.at(key), key);
}

inline bool ReadBool(const nlohmann::json& object, const char* key) {
    return object.at(key).get<bool>();
}

}  // namespace state_json

}  // namespace WexorNativeGame
