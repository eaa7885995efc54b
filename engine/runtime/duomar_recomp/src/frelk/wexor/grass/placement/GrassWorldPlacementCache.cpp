// The in-memory front end of world placement builds.

#include "frelk/wexor/grass/placement/GrassWorldPlacementCache.h"

#include <algorithm>

#include "frelk/wexor/grass/GrassFnv.h"

namespace Frelk::Wexor {

// Keeps built placements keyed by world and transform version, with the request's version stored
// in the entry instead of the key. A new request version therefore rebuilds and replaces the same
// entry, while a changed transform makes a new one. Placements are handed out as shared pointers,
// so one that is replaced or evicted lives on while a caller holds it.
std::size_t GrassWorldPlacementCache::KeyHash::operator()(const Key& key) const {
    GrassFnv hash(kGrassFnvOffsetBasis);
    hash.Add(key.world);
    hash.Add(key.transform);
    return static_cast<std::size_t>(hash.Value());
}

GrassWorldPlacementCache::GrassWorldPlacementCache(std::uint64_t capacity)
    : capacity_(std::max<std::uint64_t>(capacity, 1)) {}

std::shared_ptr<const GrassWorldPlacement> GrassWorldPlacementCache::Resolve(
    const GrassWorldPlacementRequest& request) {
    if (request.world == 0 || request.version == 0 || request.anchors.empty()) {
        return nullptr;
    }
    const Key key{request.world, GrassWorldPlacementTransformVersion(request)};
    const auto found = entries_.find(key);
    if (found != entries_.end() && found->second.version == request.version) {
        ++stats_.hits;
        // The frame stamp decides eviction, so a hit must refresh it. The object is shared, and
        // earlier holders see the new frame too.
        found->second.placement->frame = request.frame;
        return found->second.placement;
    }
    auto placement = std::make_shared<GrassWorldPlacement>(BuildGrassWorldPlacement(request));
    ++stats_.builds;
    if (found != entries_.end()) {
        ++stats_.replacements;
        found->second = {request.version, placement};
        return placement;
    }
    // Evicts the entry with the lowest frame. Capacity is at least 1, so the map cannot be empty
    // here.
    if (entries_.size() >= capacity_) {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->second.placement->frame < oldest->second.placement->frame) {
                oldest = it;
            }
        }
        entries_.erase(oldest);
        ++stats_.evictions;
    }
    entries_.emplace(key, Entry{request.version, placement});
    return placement;
}

GrassWorldPlacementCacheStats GrassWorldPlacementCache::Stats() const {
    GrassWorldPlacementCacheStats stats = stats_;
    stats.entries = entries_.size();
    return stats;
}

void GrassWorldPlacementCache::Clear() {
    entries_.clear();
    stats_ = {};
}

}  // namespace Frelk::Wexor
