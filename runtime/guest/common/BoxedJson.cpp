#include "runtime/guest/common/BoxedJson.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

BoxedJson::BoxedJson() : value_(std::make_unique<nlohmann::json>()) {}

BoxedJson::BoxedJson(const nlohmann::json& value) : value_(std::make_unique<nlohmann::json>(value)) {}

BoxedJson::BoxedJson(nlohmann::json&& value) : value_(std::make_unique<nlohmann::json>(std::move(value))) {}

BoxedJson::BoxedJson(const BoxedJson& other) : value_(std::make_unique<nlohmann::json>(*other.value_)) {}

// The source keeps a value (null), so a moved-from record still reads as one.
BoxedJson::BoxedJson(BoxedJson&& other) : value_(std::make_unique<nlohmann::json>(std::move(*other.value_))) {}

BoxedJson& BoxedJson::operator=(const BoxedJson& other) {
    *value_ = *other.value_;
    return *this;
}

BoxedJson& BoxedJson::operator=(BoxedJson&& other) {
    *value_ = std::move(*other.value_);
    *other.value_ = nullptr;
    return *this;
}

BoxedJson& BoxedJson::operator=(const nlohmann::json& value) {
    *value_ = value;
    return *this;
}

BoxedJson& BoxedJson::operator=(nlohmann::json&& value) {
    *value_ = std::move(value);
    return *this;
}

BoxedJson::~BoxedJson() = default;

BoxedJson BoxedJson::Array() {
    return BoxedJson(nlohmann::json::array());
}

bool BoxedJson::is_array() const {
    return value_->is_array();
}

bool BoxedJson::is_object() const {
    return value_->is_object();
}

std::size_t BoxedJson::size() const {
    return value_->size();
}

bool BoxedJson::empty() const {
    return value_->empty();
}

void BoxedJson::push_back(nlohmann::json value) {
    value_->push_back(std::move(value));
}

nlohmann::json& BoxedJson::operator[](std::size_t index) {
    return (*value_)[index];
}

const nlohmann::json& BoxedJson::operator[](std::size_t index) const {
    return (*value_)[index];
}

nlohmann::json& BoxedJson::front() {
    return value_->front();
}

nlohmann::json& BoxedJson::back() {
    return value_->back();
}

const nlohmann::json& BoxedJson::front() const {
    return value_->front();
}

const nlohmann::json& BoxedJson::back() const {
    return value_->back();
}

bool operator==(const BoxedJson& box, const nlohmann::json& value) {
    return *box.value_ == value;
}

}  // namespace WexorNativeGame
