#pragma once
// The number of distinct non-zero values a frame's draws name (their canonical pipelines and register
// states). Only the count is read, so a set that frees its nodes every frame and allocates them again for
// the same values is more than is needed: this open table of the values alone keeps its slots across
// frames, and beginning a frame only zeroes them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Frelk::Wexor {

class PicaSceneDistinctValues {
public:
    // Forgets the values of the frame before. A table more than eight times what that frame needed is
    // halved, so one frame of many values does not leave every later frame zeroing a large table.
    void BeginFrame() {
        if (slots_.size() > kFirstSlots && count_ * 8 < slots_.size()) {
            slots_.resize(slots_.size() / 2);
        }
        std::fill(slots_.begin(), slots_.end(), 0);
        count_ = 0;
    }
    // Counts `value` unless it is 0 or was counted since BeginFrame.
    void Insert(std::uint64_t value) {
        if (value == 0) {
            return;
        }
        if ((count_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        std::uint64_t& slot = Find(slots_, value);
        if (slot == 0) {
            slot = value;
            ++count_;
        }
    }
    std::size_t Count() const { return count_; }

private:
    static constexpr std::size_t kFirstSlots = 64;

    // The slot holding `value`, or the free (zero) slot its probe reaches first.
    static std::uint64_t& Find(std::vector<std::uint64_t>& slots, std::uint64_t value) {
        const std::size_t mask = slots.size() - 1;
        std::size_t index =
            static_cast<std::size_t>((value * 0x9e3779b97f4a7c15ull) >> (64 - std::countr_zero(slots.size())));
        while (slots[index] != 0 && slots[index] != value) {
            index = (index + 1) & mask;
        }
        return slots[index];
    }

    // Twice the slots (at least kFirstSlots), with the frame's values placed again. Rare, so kept out of
    // Insert, whose every call would otherwise save and restore the registers the growth needs.
    [[gnu::noinline]] void Grow() {
        std::vector<std::uint64_t> larger(slots_.empty() ? kFirstSlots : slots_.size() * 2, 0);
        for (const std::uint64_t value : slots_) {
            if (value != 0) {
                Find(larger, value) = value;
            }
        }
        slots_ = std::move(larger);
    }

    std::vector<std::uint64_t> slots_;  // a power of two in size, at most half of them used; 0: free
    std::size_t count_ = 0;
};

}  // namespace Frelk::Wexor
