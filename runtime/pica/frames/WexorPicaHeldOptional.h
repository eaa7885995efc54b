#pragma once

// An optional value held out of line, for the kilobyte-sized replacements a draw view may carry: a view
// without them stays a few cache lines, so walking a sample's views to see which replacements they
// carry touches little memory. Resetting keeps the storage, so a view reused for the next sample
// allocates again only for a kind of replacement it never held. Copies are deep, as std::optional's are.

#include <memory>
#include <optional>
#include <utility>

namespace WexorNativeGame {

template <class T>
class WexorPicaHeldOptional {
public:
    WexorPicaHeldOptional() = default;
    WexorPicaHeldOptional(const WexorPicaHeldOptional& other) {
        if (other) {
            *this = *other;
        }
    }
    WexorPicaHeldOptional(WexorPicaHeldOptional&&) noexcept = default;
    WexorPicaHeldOptional& operator=(const WexorPicaHeldOptional& other) {
        if (other) {
            *this = *other;
        } else {
            reset();
        }
        return *this;
    }
    WexorPicaHeldOptional& operator=(WexorPicaHeldOptional&&) noexcept = default;
    ~WexorPicaHeldOptional() = default;

    WexorPicaHeldOptional& operator=(const T& value) {
        Storage() = value;
        engaged_ = true;
        return *this;
    }
    WexorPicaHeldOptional& operator=(T&& value) {
        Storage() = std::move(value);
        engaged_ = true;
        return *this;
    }
    WexorPicaHeldOptional& operator=(std::optional<T>&& value) {
        if (value) {
            *this = std::move(*value);
        } else {
            reset();
        }
        return *this;
    }
    template <class... Args>
    T& emplace(Args&&... args) {
        Storage() = T(std::forward<Args>(args)...);
        engaged_ = true;
        return *value_;
    }
    void reset() { engaged_ = false; }

    bool has_value() const { return engaged_; }
    explicit operator bool() const { return engaged_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

private:
    T& Storage() {
        if (!value_) {
            value_ = std::make_unique<T>();
        }
        return *value_;
    }

    std::unique_ptr<T> value_;
    bool engaged_ = false;
};

}  // namespace WexorNativeGame
