// The DSP's state-document readers and writers (StateJson.h).

#include "runtime/services/dsp/StateJson.h"

#include <cmath>

#include "runtime/guest/common/DocumentReader.h"

namespace AudioCore::StateJson {

namespace {

// Every refusal in this file ends here, so all messages share one form, such as "length": missing
// key. The 4 in the reserve covers the two quotes, the colon and the space.
[[noreturn]] void Refuse(std::string_view what, std::string_view problem) {
    std::string message;
    message.reserve(what.size() + problem.size() + 4);
    message += '"';
    message += what;
    message += "\": ";
    message += problem;
    throw ReadError(message);
}

}  // namespace

bool HasSchema(const nlohmann::json& document, std::string_view schema) {
    if (!document.is_object()) {
        return false;
    }
    // A missing schema matches only when the caller asks for an empty one; a schema that isn't a
    // string never matches and doesn't throw.
    const auto it = document.find("schema");
    if (it == document.end()) {
        return schema.empty();
    }
    return it->is_string() && it->get_ref<const std::string&>() == schema;
}

// Returns a reference into the given object, so the document must outlive the result. The parent's
// type is tested first, because find on a value that isn't an object would report the key as
// missing and hide the real cause.
const nlohmann::json& Member(const nlohmann::json& object, std::string_view key, std::string_view what) {
    if (what.empty()) {
        what = key;
    }
    if (!object.is_object()) {
        Refuse(what, "its parent is not an object");
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        Refuse(what, "missing key");
    }
    return *it;
}

// Hands back the same value, so a caller can check and bind in one expression and then index below
// count without further tests.
const nlohmann::json& ArrayOfAtLeast(const nlohmann::json& value, std::size_t count, std::string_view what) {
    if (!value.is_array()) {
        Refuse(what, "expected an array");
    }
    if (value.size() < count) {
        Refuse(what, "expected at least " + std::to_string(count) + " elements, found " + std::to_string(value.size()));
    }
    return value;
}

bool ReadBool(const nlohmann::json& value, std::string_view what) {
    if (!value.is_boolean()) {
        Refuse(what, "expected a boolean");
    }
    return value.get<bool>();
}

std::int64_t ReadSigned(const nlohmann::json& value, std::int64_t min, std::int64_t max, std::string_view what) {
    std::int64_t number = 0;
    // The cases without a return end in Refuse, which never returns, so control can't fall from
    // one into the next. The default takes every fault other than a non-integer as a range error.
    switch (WexorNativeGame::CheckDocumentInteger<std::int64_t>(value, &number, min, max)) {
        case WexorNativeGame::DocumentNumberFault::None:
            return number;
        case WexorNativeGame::DocumentNumberFault::NotInteger:
            Refuse(what, "expected an integer");
        default:
            Refuse(what, "integer " + value.dump() + " is out of range");
    }
}

// The unsigned twin of ReadSigned, with the lower bound fixed at 0. ReadInteger picks between the
// two by the sign of its target type.
std::uint64_t ReadUnsigned(const nlohmann::json& value, std::uint64_t max, std::string_view what) {
    std::uint64_t number = 0;
    switch (WexorNativeGame::CheckDocumentInteger<std::uint64_t>(value, &number, 0, max)) {
        case WexorNativeGame::DocumentNumberFault::None:
            return number;
        case WexorNativeGame::DocumentNumberFault::NotInteger:
            Refuse(what, "expected an unsigned integer");
        default:
            Refuse(what, "integer " + value.dump() + " is out of range");
    }
}

float ReadFloat(const nlohmann::json& value, std::string_view what) {
    if (!value.is_number()) {
        Refuse(what, "expected a number");
    }
    const double number = value.get<double>();
    // Tested as a double, before the cast: 1e39 is finite there but too large for a float.
    // Integers are accepted too, and a value between two floats is rounded.
    if (!std::isfinite(number) || std::fabs(number) > static_cast<double>(std::numeric_limits<float>::max())) {
        Refuse(what, "number is out of range for a float");
    }
    return static_cast<float>(number);
}

StereoFrame16 ReadStereoFrame(const nlohmann::json& value, std::string_view what) {
    const nlohmann::json& pair = ArrayOfAtLeast(value, 2, what);
    return {ReadInteger<std::int16_t>(pair[0], what), ReadInteger<std::int16_t>(pair[1], what)};
}

// Writes straight into out, so a bad frame halfway leaves the earlier ones already replaced. Pass
// a scratch buffer if the old contents must survive a failure.
void ReadStereoBuffer(const nlohmann::json& value, StereoBuffer16& out, std::string_view what) {
    const nlohmann::json& frames = ArrayOfAtLeast(value, kSamplesPerFrame, what);
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        out[i] = ReadStereoFrame(frames[i], what);
    }
}

nlohmann::json StereoFrameToJson(const StereoFrame16& frame) {
    return nlohmann::json::array({frame[0], frame[1]});
}

nlohmann::json StereoBufferToJson(const StereoBuffer16& buffer) {
    nlohmann::json frames = nlohmann::json::array();
    frames.get_ref<nlohmann::json::array_t&>().reserve(buffer.size());
    for (const StereoFrame16& frame : buffer) {
        frames.push_back(StereoFrameToJson(frame));
    }
    return frames;
}

}  // namespace AudioCore::StateJson
