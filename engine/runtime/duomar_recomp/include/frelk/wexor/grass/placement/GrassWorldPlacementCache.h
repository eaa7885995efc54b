#pragma once
// Memoises world placement builds by world key and transform version, replacing an entry whose caller
// version changed and evicting the least recently stamped placement when full. Not synchronised: one
// thread owns it.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

namespace Frelk::Wexor {

struct GrassWorldPlacementCacheStats {
    std::uint64_t hits = 0;
    std::uint64_t builds = 0;
    std::uint64_t replacements = 0;
    std::uint64_t evictions = 0;
    std::uint64_t entries = 0;
};

class GrassWorldPlacementCache {
public:
    // 0 and 1 both hold one placement.
    explicit GrassWorldPlacementCache(std::uint64_t capacity);

    // Empty when the world, the version or the anchor count is 0. A hit restamps the placement with the
    // request's frame. Build failures propagate and leave the cache as it was.
    std::shared_ptr<const GrassWorldPlacement> Resolve(const GrassWorldPlacementRequest& request);
    GrassWorldPlacementCacheStats Stats() const;
    void Clear();

private:
    struct Key {
        std::uint64_t world = 0;
        std::uint64_t transform = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Entry {
        std::uint64_t version = 0;
        std::shared_ptr<GrassWorldPlacement> placement;
    };

    std::uint64_t capacity_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    GrassWorldPlacementCacheStats stats_;
};

}  // namespace Frelk::Wexor
