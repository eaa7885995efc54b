#pragma once

// Reading and writing the DSP's state documents. Every value is type- and range-checked before it is
// narrowed (integers by the runtime's one document check, CheckDocumentInteger); a failure throws
// `StateJson::ReadError` with a description naming the key, which the restoring object reports after its
// own prefix.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/services/dsp/AudioTypes.h"

namespace AudioCore::StateJson {

class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The document is an object whose "schema" is the given text; a missing "schema" reads as "".
bool HasSchema(const nlohmann::json& document, std::string_view schema);

// The member named key; what names it in messages (the key itself when empty).
const nlohmann::json& Member(const nlohmann::json& object, std::string_view key, std::string_view what = {});

// The value must be an array of at least count elements; only the first count are meant to be read.
const nlohmann::json& ArrayOfAtLeast(const nlohmann::json& value, std::size_t count, std::string_view what);

bool ReadBool(const nlohmann::json& value, std::string_view what);

std::int64_t ReadSigned(const nlohmann::json& value, std::int64_t min, std::int64_t max, std::string_view what);
std::uint64_t ReadUnsigned(const nlohmann::json& value, std::uint64_t max, std::string_view what);

template <typename T>
T ReadInteger(const nlohmann::json& value, std::string_view what) {
    if constexpr (std::numeric_limits<T>::is_signed) {
        return static_cast<T>(ReadSigned(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), what));
    } else {
        return static_cast<T>(ReadUnsigned(value, std::numeric_limits<T>::max(), what));
    }
}

// Any finite number that a float can hold.
float ReadFloat(const nlohmann::json& value, std::string_view what);

// Floats are written as JSON numbers; a float that JSON cannot carry (not-a-number, infinite) is never
// stored in a state, so this only widens.
inline nlohmann::json FloatToJson(float value) {
    return static_cast<double>(value);
}

StereoFrame16 ReadStereoFrame(const nlohmann::json& value, std::string_view what);
void ReadStereoBuffer(const nlohmann::json& value, StereoBuffer16& out, std::string_view what);

nlohmann::json StereoFrameToJson(const StereoFrame16& frame);
nlohmann::json StereoBufferToJson(const StereoBuffer16& buffer);

}  // namespace AudioCore::StateJson
