#pragma once

// A replacement value a draw view may carry, held out of line: an optional whose value lives in a block of
// its own. The fragment and vertex uniform records are kilobytes each, and held inline they made a view
// 8 KB, so that a frame's walk over its views read a few flags per view from lines kilobytes apart, each a
// miss and often a page of its own. Out of line a view is a few lines, and the views lie next to each other.
//
// Reads as the optional it replaces (engaged or not, the value, reset). The block, once made, is kept when
// the value is reset, so a view reused frame after frame allocates once; a move hands the block over and
// leaves the source empty, and a copy owns a block of its own.

#include <memory>
#include <utility>

namespace WexorNativeGame {

template <class T>
class WexorPicaVisualDrawReplacement {
public:
    WexorPicaVisualDrawReplacement() = default;
    WexorPicaVisualDrawReplacement(const WexorPicaVisualDrawReplacement& other) {
        if (other.engaged_) {
            *this = *other.value_;
        }
    }
    WexorPicaVisualDrawReplacement(WexorPicaVisualDrawReplacement&& other) noexcept
        : value_(std::move(other.value_)), engaged_(std::exchange(other.engaged_, false)) {}
    WexorPicaVisualDrawReplacement& operator=(const WexorPicaVisualDrawReplacement& other) {
        if (this == &other) {
            return *this;
        }
        if (other.engaged_) {
            *this = *other.value_;
        } else {
            reset();
        }
        return *this;
    }
    WexorPicaVisualDrawReplacement& operator=(WexorPicaVisualDrawReplacement&& other) noexcept {
        if (this != &other) {
            value_ = std::move(other.value_);
            engaged_ = std::exchange(other.engaged_, false);
        }
        return *this;
    }

    WexorPicaVisualDrawReplacement& operator=(const T& value) {
        Store(value);
        return *this;
    }
    WexorPicaVisualDrawReplacement& operator=(T&& value) {
        Store(std::move(value));
        return *this;
    }
    // A default value, engaged.
    T& emplace() {
        Store(T{});
        return *value_;
    }
    void reset() noexcept { engaged_ = false; }

    bool has_value() const noexcept { return engaged_; }
    explicit operator bool() const noexcept { return engaged_; }
    T& operator*() noexcept { return *value_; }
    const T& operator*() const noexcept { return *value_; }
    T* operator->() noexcept { return value_.get(); }
    const T* operator->() const noexcept { return value_.get(); }

private:
    template <class U>
    void Store(U&& value) {
        if (value_) {
            *value_ = std::forward<U>(value);
        } else {
            value_ = std::make_unique<T>(std::forward<U>(value));
        }
        engaged_ = true;
    }

    std::unique_ptr<T> value_;
    bool engaged_ = false;
};

}  // namespace WexorNativeGame
