#pragma once

// Where a snapshot cache last found an entry, one slot per few address bits, so that a draw whose key was
// seen before reaches its entry without hashing the key and walking the map's bucket. A frame's draws cycle
// through a handful of textures at different addresses, which a single remembered entry would miss.
//
// The map's nodes stay where they are while other keys come and go, so a remembered entry stays valid until
// its node is destroyed: the owner forgets a key it erases and clears the memo when the map is cleared or
// replaced. A slot's key is compared in full, so a slot shared by two addresses answers only for the last.

#include <array>
#include <cstddef>
#include <cstdint>

namespace WexorNativeGame {

template <typename Key, typename Entry>
class WexorPicaCacheEntryMemo {
public:
    static constexpr std::size_t kSlotCount = 32;

    // The entry remembered for `key`, or null when the map must be asked.
    Entry* Find(const Key& key) const {
        const Slot& slot = slots_[SlotOf(key.physical_address)];
        return slot.entry != nullptr && slot.key == key ? slot.entry : nullptr;
    }

    void Remember(const Key& key, Entry& entry) { slots_[SlotOf(key.physical_address)] = {key, &entry}; }

    // The entry of `key` in the map: the one remembered, else the map's, which is remembered in turn; null
    // when the map has none.
    template <typename Map>
    Entry* FindIn(Map& map, const Key& key) {
        if (Entry* remembered = Find(key)) {
            return remembered;
        }
        const auto found = map.find(key);
        if (found == map.end()) {
            return nullptr;
        }
        Remember(key, found->second);
        return &found->second;
    }

    // Before the map erases the node of `key`.
    void Forget(const Key& key) {
        Slot& slot = slots_[SlotOf(key.physical_address)];
        if (slot.entry != nullptr && slot.key == key) {
            slot = {};
        }
    }

    // Before the map is cleared or replaced.
    void Clear() { slots_ = {}; }

    // Vertex ranges lie a few dozen bytes apart, textures at steps of 128 bytes to 256 KiB: folding four runs
    // of five address bits from bit 4 up gives runs of either kind distinct slots.
    static std::size_t SlotOf(std::uint32_t a) {
        return ((a >> 4) ^ (a >> 9) ^ (a >> 14) ^ (a >> 19)) & (kSlotCount - 1);
    }

private:
    struct Slot {
        Key key{};
        Entry* entry = nullptr;
    };

    std::array<Slot, kSlotCount> slots_{};
};

}  // namespace WexorNativeGame
