#pragma once

// An open-addressed index over a table's entries by their 64-bit hashes, for the bridge's memos. A slot holds
// an entry's position plus one (0: empty); the slots are a power of two kept at most half full, so every probe
// ends at an empty slot. The table owns its entries and confirms each candidate the index names.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Frelk::RendererDuomar {

class NriHashedEntryIndex {
public:
    static constexpr std::size_t kNone = ~std::size_t{0};

    // The position of the first entry under `hash` that `same(position)` accepts, kNone when none does.
    template <class Same>
    std::size_t Find(std::uint64_t hash, Same&& same) const {
        if (slots_.empty()) {
            return kNone;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t index = slots_[slot];
            if (index == 0) {
                return kNone;
            }
            if (same(std::size_t{index} - 1)) {
                return std::size_t{index} - 1;
            }
        }
    }

    // Indexes the table's last entry, `entry`: past half full the slots double and every entry is indexed
    // again by `hashOf(position)`. A failed growth throws before the index changes.
    template <class HashOf>
    void Add(std::uint32_t entry, std::uint64_t hash, HashOf&& hashOf) {
        if ((std::size_t{entry} + 1) * 2 <= slots_.size()) {
            Place(entry, hash);
            return;
        }
        std::vector<std::uint32_t> grown(std::max<std::size_t>(64, slots_.size() * 2), 0);
        slots_.swap(grown);
        for (std::uint32_t index = 0; index <= entry; ++index) {
            Place(index, hashOf(index));
        }
    }

    // Empty, keeping the slots' room.
    void Clear() { std::fill(slots_.begin(), slots_.end(), 0u); }

    // The two lanes of a table's hash folded into one, the high bits brought down to the low ones the
    // index takes (the handles hashed are aligned addresses).
    static std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
        std::uint64_t h = a ^ (b >> 31) ^ (b << 33);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h;
    }

private:
    void Place(std::uint32_t entry, std::uint64_t hash) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = entry + 1;
    }

    std::vector<std::uint32_t> slots_;
};

}  // namespace Frelk::RendererDuomar
