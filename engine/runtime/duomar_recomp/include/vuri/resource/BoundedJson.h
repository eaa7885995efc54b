#pragma once

// Bounded JSON parsing for documents read from files.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Vuri {

// Documents read from files are parsed with bounds on nesting depth and value count, so a hostile
// file cannot exhaust the stack or memory of the code that walks it later.
inline constexpr int kJsonMaxDepth = 512;
inline constexpr std::size_t kJsonMaxValues = std::size_t{1} << 24;

// Parses text (up to its end; callers cut it at the first zero byte). Throws nlohmann's parse
// errors, or std::runtime_error when a bound is exceeded.
nlohmann::json ParseBoundedJson(std::string_view text, bool ignoreComments);

// Parses the first JSON value of text under the same bounds and leaves whatever follows it unread, as a
// stream extraction would; comments are not allowed. Throws as ParseBoundedJson.
nlohmann::json ParseFirstBoundedJsonValue(std::string_view text);

// The text of a buffer up to its first zero byte.
std::string_view TextUpToZero(const char* data, std::size_t size);

}  // namespace Vuri
