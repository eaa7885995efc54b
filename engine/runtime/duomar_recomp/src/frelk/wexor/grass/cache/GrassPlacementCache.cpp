/*
 * Keeps immutable placement sets in a map guarded by one mutex. Sets are handed out as shared
 * pointers, so one that a caller still holds outlives its removal from the map. After Replace, a
 * single placement version remains for that geometry, texture and rule.
 */
#include "frelk/wexor/grass/cache/GrassPlacementCache.h"

#include <iterator>

namespace Frelk::Wexor {

std::shared_ptr<const GrassPlacementSet> GrassPlacementCache::Replace(GrassPlacementKey key, GrassPlacementSet set) {
    // Built before the lock is taken, so the allocation does not hold up other threads.
    auto shared = std::make_shared<const GrassPlacementSet>(std::move(set));
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) {
        const GrassPlacementKey& k = entry.first;
        return k.geometry == key.geometry && k.texture == key.texture && k.rule_id == key.rule_id &&
               k.placement_version != key.placement_version;
    });
    entries_[key] = shared;
    return shared;
}

std::shared_ptr<const GrassPlacementSet> GrassPlacementCache::Find(const GrassPlacementKey& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
}

void GrassPlacementCache::InvalidateGeometry(std::uint64_t geometry) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [geometry](const auto& entry) { return entry.first.geometry == geometry; });
}

void GrassPlacementCache::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace Frelk::Wexor
