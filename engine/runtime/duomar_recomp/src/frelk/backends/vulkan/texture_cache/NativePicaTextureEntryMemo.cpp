// The texture cache's memo of its lookups' entries (NativePicaTextureCache.h): what is not a kept answer.
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"

namespace Frelk {

NativePicaTextureEntries NativePicaTextureEntryMemo::FindAndKeep(NativePicaTextureMap& entries,
                                                                 const NativePicaTextureKey& key) {
    // The kept answers rest on the counter that this map's allocator points to; a map with another
    // counter is searched directly.
    if (entries.get_allocator().changes != &changes_) {
        return FindNativePicaTextureEntries(entries, key);
    }
    // Slots hold map iterators, end() for a miss included, so any counted change drops them all by
    // clearing the bits.
    if (filledAt_ != changes_) {
        filled_ = {};
        filledAt_ = changes_;
    }
    const std::size_t index = SlotOf(key);
    std::uint64_t& filled = filled_[index / 64];
    const std::uint64_t bit = std::uint64_t{1} << (index % 64);
    Slot& slot = slots_[index];
    // Different keys can share a slot.
    if ((filled & bit) != 0 && SameKey(slot.key, key)) {
        return slot.found;
    }
    slot.found = FindNativePicaTextureEntries(entries, key);
    slot.key = key;
    filled |= bit;
    return slot.found;
}

}  // namespace Frelk
