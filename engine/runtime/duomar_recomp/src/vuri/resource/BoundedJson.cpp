// JSON parsing that stops at the depth and value-count bounds before building the document.

#include "vuri/resource/BoundedJson.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/json/BoundedDocumentBuilder.h"

namespace Vuri {

namespace {

// Parses JSON under a limit on nesting depth and on the number of values. ParseBoundedJson
// enforces both from a parser callback that throws through the parse, while
// ParseFirstBoundedJsonValue hands the same limits to a SAX builder. TextUpToZero prepares buffers
// that may carry a zero byte after their text.
[[noreturn]] void ThrowTooDeep() {
    throw std::runtime_error("JSON document nests deeper than " + std::to_string(kJsonMaxDepth) + " levels");
}

[[noreturn]] void ThrowTooMany() {
    throw std::runtime_error("JSON document holds more than " + std::to_string(kJsonMaxValues) + " values");
}

}  // namespace

nlohmann::json ParseBoundedJson(std::string_view text, bool ignoreComments) {
    std::size_t values = 0;
    const nlohmann::json::parser_callback_t bound = [&values](int depth, nlohmann::json::parse_event_t event,
                                                              nlohmann::json&) {
        if (depth > kJsonMaxDepth) {
            ThrowTooDeep();
        }
        if (event == nlohmann::json::parse_event_t::value || event == nlohmann::json::parse_event_t::object_start ||
            event == nlohmann::json::parse_event_t::array_start) {
            // Containers count as well as scalars, keys do not: {"a":[1,2]} counts 4. Exactly
            // kJsonMaxValues is still accepted.
            if (++values > kJsonMaxValues) {
                ThrowTooMany();
            }
        }
        return true;
    };
    return nlohmann::json::parse(text.begin(), text.end(), bound, true, ignoreComments);
}

nlohmann::json ParseFirstBoundedJsonValue(std::string_view text) {
    nlohmann::json result;
    wexor::platform::BoundedDocumentBuilder builder(result, kJsonMaxDepth, kJsonMaxValues, "JSON");
    // The first false turns strict mode off, so parsing ends after one complete value and text
    // behind it is no error.
    nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, false, false);
    return result;
}

std::string_view TextUpToZero(const char* data, std::size_t size) {
    // An empty buffer may have a null data pointer, which memchr must not be given even for zero
    // bytes.
    const void* zero = size == 0 ? nullptr : std::memchr(data, 0, size);
    return std::string_view(data, zero == nullptr ? size : static_cast<const char*>(zero) - data);
}

}  // namespace Vuri
