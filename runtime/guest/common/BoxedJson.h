#pragma once

// A JSON value held behind a pointer, for records that carry a document or a list of records (traces,
// diagnostics, merge patches) and are included widely: their includers then compile only
// nlohmann/json_fwd.hpp, and the code that builds or reads the value includes nlohmann/json.hpp. It has
// value semantics (a copy copies the value; a moved-from box holds null) and converts to the value, so
// it passes wherever a JSON value is taken; the list operations the records use are offered directly.

#include <cstddef>
#include <memory>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

class BoxedJson {
public:
    BoxedJson();  // null
    BoxedJson(const nlohmann::json& value);
    BoxedJson(nlohmann::json&& value);
    BoxedJson(const BoxedJson& other);
    BoxedJson(BoxedJson&& other);
    BoxedJson& operator=(const BoxedJson& other);
    BoxedJson& operator=(BoxedJson&& other);
    BoxedJson& operator=(const nlohmann::json& value);
    BoxedJson& operator=(nlohmann::json&& value);
    ~BoxedJson();

    // An empty array.
    static BoxedJson Array();

    nlohmann::json& operator*() { return *value_; }
    const nlohmann::json& operator*() const { return *value_; }
    nlohmann::json* operator->() { return value_.get(); }
    const nlohmann::json* operator->() const { return value_.get(); }
    operator nlohmann::json&() { return *value_; }
    operator const nlohmann::json&() const { return *value_; }

    bool is_array() const;
    bool is_object() const;
    std::size_t size() const;
    bool empty() const;
    void push_back(nlohmann::json value);
    nlohmann::json& operator[](std::size_t index);
    nlohmann::json& front();
    nlohmann::json& back();
    const nlohmann::json& front() const;
    const nlohmann::json& back() const;
    const nlohmann::json& operator[](std::size_t index) const;

    friend bool operator==(const BoxedJson& box, const nlohmann::json& value);

private:
    std::unique_ptr<nlohmann::json> value_;
};

}  // namespace WexorNativeGame
