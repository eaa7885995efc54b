#pragma once

// A plan's vertex attribute records. Every built plan holds exactly one record per input register (16 of 6
// bytes), and every plan of a frame is new and dies with it, so a heap block per plan was a thousand small
// frees a frame that the allocator later had to consolidate. Up to 16 records live in the plan itself;
// more (only a malformed plan has them, and its consumers refuse it with their own limit messages) spill
// to the heap, so the list holds any count a std::vector would.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace WexorNativeGame {

struct WexorPicaVulkanVertexAttribute {
    std::uint8_t location = 0;
    std::uint8_t binding = 0;
    std::uint8_t format = 3;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t componentCount = 4;
    std::uint16_t offset = 0;
};

// The std::vector members its readers use, in the same meaning.
class WexorPicaVertexAttributeList {
public:
    using value_type = WexorPicaVulkanVertexAttribute;
    using size_type = std::size_t;
    using iterator = value_type*;
    using const_iterator = const value_type*;
    static constexpr std::size_t kInline = 16;

    WexorPicaVertexAttributeList() = default;
    WexorPicaVertexAttributeList(std::initializer_list<value_type> values) { Assign(values); }
    WexorPicaVertexAttributeList(const WexorPicaVertexAttributeList&) = default;
    WexorPicaVertexAttributeList& operator=(const WexorPicaVertexAttributeList&) = default;
    // Leaves the source empty, as a moved-from vector is.
    WexorPicaVertexAttributeList(WexorPicaVertexAttributeList&& other) noexcept
        : inline_(other.inline_), size_(other.size_), spill_(std::move(other.spill_)) {
        other.Forget();
    }
    WexorPicaVertexAttributeList& operator=(WexorPicaVertexAttributeList&& other) noexcept {
        if (this != &other) {
            inline_ = other.inline_;
            size_ = other.size_;
            spill_ = std::move(other.spill_);
            other.Forget();
        }
        return *this;
    }
    WexorPicaVertexAttributeList& operator=(std::initializer_list<value_type> values) {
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

    void clear() {
        size_ = 0;
        spill_.clear();
    }
    // Room for up to kInline records is always there.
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
    std::vector<value_type> spill_;  // holds all records once there are more than kInline
};

}  // namespace WexorNativeGame
