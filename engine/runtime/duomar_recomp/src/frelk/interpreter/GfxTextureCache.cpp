// Clearing the frame host's texture cache while keeping the renderer's texture ids for reuse.

#include "frelk/interpreter/GfxTextureCache.h"

namespace Frelk {

void GfxTextureCache::Clear() {
    // The renderer's textures stay; their ids are handed out again to the next textures cached.
    for (const auto& [key, value] : map) {
        free_texture_ids.push_back(value.texture_id);
    }
    map.clear();
    lru.clear();
    map.reserve(kCapacity);
}

}  // namespace Frelk
