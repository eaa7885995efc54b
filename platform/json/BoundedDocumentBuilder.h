#pragma once
// The JSON library's document builder with a nesting-depth and a value-count bound checked on every
// event, for documents that come from files. The library's SAX parser is a template over its handler, so
// hiding the builder's members is enough to intercept them; a bound passed throws std::runtime_error
// before the value is built, so a hostile document can exhaust neither the stack nor memory.
#include <cstddef>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace wexor::platform {

class BoundedDocumentBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Builder = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

public:
    // `kind` names the document in the bound's message ("JSON", "MessagePack").
    BoundedDocumentBuilder(nlohmann::json& result, int maxDepth, std::size_t maxValues, const char* kind)
        : Builder(result, true), maxDepth_(maxDepth), maxValues_(maxValues), kind_(kind) {}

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
        --depth_;
        return Builder::end_object();
    }
    bool start_array(std::size_t elements) { return Enter() && Builder::start_array(elements); }
    bool end_array() {
        --depth_;
        return Builder::end_array();
    }

private:
    // Every value counts at the depth of its container; a container counts as one value.
    bool Count() {
        if (depth_ > maxDepth_) {
            throw std::runtime_error(std::string(kind_) + " document nests deeper than " + std::to_string(maxDepth_) +
                                     " levels");
        }
        if (++values_ > maxValues_) {
            throw std::runtime_error(std::string(kind_) + " document holds more than " + std::to_string(maxValues_) +
                                     " values");
        }
        return true;
    }
    bool Enter() {
        Count();
        ++depth_;
        return true;
    }

    int maxDepth_;
    std::size_t maxValues_;
    const char* kind_;
    int depth_ = 0;  // open objects and arrays
    std::size_t values_ = 0;
};

}  // namespace wexor::platform
