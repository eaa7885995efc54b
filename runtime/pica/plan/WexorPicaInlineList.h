#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace WexorNativeGame {

// A list of up to kInline values held in place, past that all of them on the heap: a record that is made and
// dropped by the thousand each frame keeps its usual few values without a heap block of their own. It has
// the std::vector members its readers use, in the same meaning, and a move leaves the source empty.
template <class T, std::size_t Inline>
class WexorPicaInlineList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = value_type*;
    using const_iterator = const value_type*;
    static constexpr std::size_t kInline = Inline;

    WexorPicaInlineList() = default;
    WexorPicaInlineList(std::initializer_list<value_type> values) { Assign(values); }
    WexorPicaInlineList(const WexorPicaInlineList&) = default;
    WexorPicaInlineList& operator=(const WexorPicaInlineList&) = default;
    // Leaves the source empty, as a moved-from vector is.
    WexorPicaInlineList(WexorPicaInlineList&& other) noexcept
        : inline_(other.inline_), size_(other.size_), spill_(std::move(other.spill_)) {
        other.Forget();
    }
    WexorPicaInlineList& operator=(WexorPicaInlineList&& other) noexcept {
        if (this != &other) {
            inline_ = other.inline_;
            size_ = other.size_;
            spill_ = std::move(other.spill_);
            other.Forget();
        }
        return *this;
    }
    WexorPicaInlineList& operator=(std::initializer_list<value_type> values) {
        Assign(values);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    value_type* data() { return Spilled() ? spill_.data() : inline_.data(); }
    const value_type* data() const { return Spilled() ? spill_.data() : inline_.data(); }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    value_type& operator[](std::size_t i) { return data()[i]; }
    const value_type& operator[](std::size_t i) const { return data()[i]; }
    value_type& back() { return data()[size_ - 1]; }
    const value_type& back() const { return data()[size_ - 1]; }

    template <class Iterator>
    void assign(Iterator first, Iterator last) {
        clear();
        for (; first != last; ++first) {
            push_back(*first);
        }
    }

    void clear() {
        size_ = 0;
        spill_.clear();
    }
    // Room for up to kInline values is always there.
    void reserve(std::size_t count) {
        if (count > kInline) {
            spill_.reserve(count);
        }
    }
    void push_back(const value_type& value) {
        if (size_ < kInline) {
            inline_[size_++] = value;
            return;
        }
        if (size_ == kInline) {
            spill_.assign(inline_.begin(), inline_.end());
        }
        spill_.push_back(value);
        ++size_;
    }
    // The range's values after the list's, in one copy while they all fit in place.
    template <class Range>
    void append_range(const Range& values) {
        const std::size_t count = std::size(values);
        if (size_ + count <= kInline) {
            std::copy(std::begin(values), std::end(values), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
            size_ += count;
            return;
        }
        for (const value_type& value : values) {
            push_back(value);
        }
    }
    value_type& emplace_back() {
        push_back(value_type{});
        return back();
    }
    void resize(std::size_t count) {
        if (count <= kInline) {
            if (Spilled()) {
                std::copy_n(spill_.begin(), count, inline_.begin());
                spill_.clear();
            } else {
                std::fill(inline_.begin() + static_cast<std::ptrdiff_t>(std::min(count, size_)),
                          inline_.begin() + static_cast<std::ptrdiff_t>(count), value_type{});
            }
        } else {
            if (!Spilled()) {
                spill_.assign(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(size_));
            }
            spill_.resize(count);
        }
        size_ = count;
    }

private:
    bool Spilled() const { return size_ > kInline; }
    void Forget() {
        size_ = 0;
        spill_.clear();
    }
    void Assign(std::initializer_list<value_type> values) {
        clear();
        for (const value_type& value : values) {
            push_back(value);
        }
    }

    std::array<value_type, kInline> inline_{};
    std::size_t size_ = 0;
    std::vector<value_type> spill_;  // holds all values once there are more than kInline
};

}  // namespace WexorNativeGame
