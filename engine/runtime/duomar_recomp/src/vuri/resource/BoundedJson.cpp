// JSON parsing that stops at the depth and value-count bounds before building the document.

#include "vuri/resource/BoundedJson.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Vuri {

namespace {

[[noreturn]] void ThrowTooDeep() {
    throw std::runtime_error("JSON document nests deeper than " + std::to_string(kJsonMaxDepth) + " levels");
}

[[noreturn]] void ThrowTooMany() {
    throw std::runtime_error("JSON document holds more than " + std::to_string(kJsonMaxValues) + " values");
}

// The library's document builder, with the bounds of ParseBoundedJson checked on every event. The SAX
// parser is a template over its handler, so hiding the builder's members is enough to intercept them.
class BoundedDocumentBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Builder = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    explicit BoundedDocumentBuilder(nlohmann::json& result) : Builder(result, true) {}

    bool null() { return Count() && Builder::null(); }
    bool boolean(bool value) { return Count() && Builder::boolean(value); }
    bool number_integer(number_integer_t value) { return Count() && Builder::number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return Count() && Builder::number_unsigned(value); }
    bool number_float(number_float_t value, const string_t& text) {
        return Count() && Builder::number_float(value, text);
    }
    bool string(string_t& value) { return Count() && Builder::string(value); }
    bool binary(binary_t& value) { return Count() && Builder::binary(value); }
    bool start_object(std::size_t elements) { return Enter() && Builder::start_object(elements); }
    bool end_object() {
        --mDepth;
        return Builder::end_object();
    }
    bool start_array(std::size_t elements) { return Enter() && Builder::start_array(elements); }
    bool end_array() {
        --mDepth;
        return Builder::end_array();
    }

private:
    // Every value counts at the depth of its container, as in ParseBoundedJson.
    bool Count() {
        if (mDepth > kJsonMaxDepth) {
            ThrowTooDeep();
        }
        if (++mValues > kJsonMaxValues) {
            ThrowTooMany();
        }
        return true;
    }
    bool Enter() {
        Count();
        ++mDepth;
        return true;
    }

    int mDepth = 0;  // open objects and arrays
    std::size_t mValues = 0;
};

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
    BoundedDocumentBuilder builder(result);
    nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, false, false);
    return result;
}

std::string_view TextUpToZero(const char* data, std::size_t size) {
    const void* zero = size == 0 ? nullptr : std::memchr(data, 0, size);
    return std::string_view(data, zero == nullptr ? size : static_cast<const char*>(zero) - data);
}

}  // namespace Vuri
