/*
 * Keeps the current surface for each key and stamps every new or changed one with a fresh
 * generation. The publishing and retiring methods share one map, and a surface that is replaced or
 * removed is reported through the optional callback.
 */
#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"

#include <vector>

namespace Frelk::Wexor {
namespace {

// The key and generation are left out, since the lookup has matched the key and the generation is
// assigned here.
bool SameSurface(const SceneSurface& a, const SceneSurface& b) {
    return a.image == b.image && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.flags0 == b.flags0 && a.flags1 == b.flags1;
}

}  // namespace

SceneSurface SceneSurfaceRegistry::Publish(SceneSurface surface) {
    const auto found = surfaces_.find(surface.key);
    if (found != surfaces_.end()) {
        // Publishing an identical surface again returns the stored copy with its old generation,
        // so nothing is reported as retired.
        if (SameSurface(found->second, surface)) {
            return found->second;
        }
        NotifyRetired(found->second);
    }
    surface.generation = nextGeneration_++;
    surfaces_.insert_or_assign(surface.key, surface);
    return surface;
}

void SceneSurfaceRegistry::NotifyRetired(const SceneSurface& surface) const {
    if (onRetired_) {
        onRetired_(surface);
    }
}

std::optional<SceneSurface> SceneSurfaceRegistry::Find(const SceneSurfaceKey& key) const {
    const auto found = surfaces_.find(key);
    if (found == surfaces_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool SceneSurfaceRegistry::Retire(const SceneSurfaceKey& key) {
    const auto found = surfaces_.find(key);
    if (found == surfaces_.end()) {
        return false;
    }
    // The copy is taken before the erase, which would end the life of the stored surface.
    const SceneSurface retired = found->second;
    surfaces_.erase(found);
    NotifyRetired(retired);
    return true;
}

void SceneSurfaceRegistry::RetireNamespace(std::uint64_t namespaceId) {
    // Surfaces are collected first and reported after the loop, so a callback that changes the map
    // cannot upset the iteration.
    std::vector<SceneSurface> retired;
    for (auto it = surfaces_.begin(); it != surfaces_.end();) {
        if (it->first.namespaceId == namespaceId) {
            retired.push_back(it->second);
            it = surfaces_.erase(it);
        } else {
            ++it;
        }
    }
    for (const SceneSurface& surface : retired) {
        NotifyRetired(surface);
    }
}

void SceneSurfaceRegistry::Clear() {
    std::unordered_map<SceneSurfaceKey, SceneSurface, SceneSurfaceKeyHash> retired;
    // The swap leaves the registry already empty when the callbacks run.
    retired.swap(surfaces_);
    for (const auto& [key, surface] : retired) {
        NotifyRetired(surface);
    }
}

}  // namespace Frelk::Wexor
