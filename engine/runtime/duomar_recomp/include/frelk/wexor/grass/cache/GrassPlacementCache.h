#pragma once
// Placement sets by placement key; a set replaces those of its surface and rule under other versions.
// Every member holds the lock throughout.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "frelk/wexor/grass/cache/GrassAsyncPlacementRequest.h"
#include "frelk/wexor/grass/placement/GrassPlacementSet.h"

namespace Frelk::Wexor {

class GrassPlacementCache {
public:
    std::shared_ptr<const GrassPlacementSet> Replace(GrassPlacementKey key, GrassPlacementSet set);
    std::shared_ptr<const GrassPlacementSet> Find(const GrassPlacementKey& key) const;
    void InvalidateGeometry(std::uint64_t geometry);
    void Clear();

private:
    mutable std::mutex mutex_;
    std::unordered_map<GrassPlacementKey, std::shared_ptr<const GrassPlacementSet>, GrassPlacementKeyHash> entries_;
};

}  // namespace Frelk::Wexor
