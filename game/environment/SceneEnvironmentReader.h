#pragma once

// The reader of scene environment documents: typed reads of members that report what is wrong with a
// diagnostic path ("/placedLights/2/color/1") and a phrase that reads after it, and go on with a stand-in
// value, so that one pass over a file finds every problem. Nothing here throws for bad input. The
// stand-ins never leave the decoder, because a document with any report yields no profile.
//
// `path` is always the diagnostic path of the containing object; the member's own path is
// `Join(path, name)`. Containers are checked by the callers first: a member of something that is not an
// object is simply absent, without a report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/environment/SceneEnvironmentProfile.h"

namespace WexorNativeGame::SceneEnvironmentJson {

class Reader {
public:
    static std::string Join(const std::string& path, std::string_view name);
    static std::string Join(const std::string& path, std::size_t index);

    // A JSON integer, or a finite integral floating-point number (42.0 reads as 42, 42.5 does not), within
    // low..high inclusive; nothing otherwise. Reports nothing.
    static std::optional<std::uint64_t> WholeNumber(const nlohmann::json& value, std::uint64_t low, std::uint64_t high);

    void Error(std::string path, std::string message);

    // The member, or null with "is required" when it is missing.
    const nlohmann::json* Member(const nlohmann::json& object, const std::string& path, std::string_view name);
    // A required string ("must be a string"); nothing when unusable, so that callers can tell a string
    // that names no value from a value that is no string at all.
    std::optional<std::string> String(const nlohmann::json& object, const std::string& path, std::string_view name);
    // A required true or false ("must be true or false"); false when unusable.
    bool Boolean(const nlohmann::json& object, const std::string& path, std::string_view name);
    // A required number checked by `Number`.
    float Scalar(const nlohmann::json& object, const std::string& path, std::string_view name, float low, float high,
                 float fallback);
    // A required array of exactly three numbers, each checked by `Number` at its index; an unusable element
    // stands in as 0 moved into the range.
    std::array<float, 3> Triple(const nlohmann::json& object, const std::string& path, std::string_view name, float low,
                                float high);

    // A JSON number (integer, unsigned or floating-point) that, as a float, is finite and within low..high
    // inclusive; otherwise `fallback`, after "must be a number within <low>..<high>" for a value that is no
    // number, or "is <the value's compact JSON>; must be a number within ..." for one out of range.
    float Number(const nlohmann::json& value, const std::string& path, float low, float high, float fallback);

    const std::vector<SceneEnvironmentDiagnostic>& Diagnostics() const { return diagnostics_; }
    std::vector<SceneEnvironmentDiagnostic> TakeDiagnostics() { return std::move(diagnostics_); }

private:
    std::vector<SceneEnvironmentDiagnostic> diagnostics_;
};

}  // namespace WexorNativeGame::SceneEnvironmentJson
