#pragma once
// The frame host's cache of textures converted from display-list texture memory, keyed by the image and
// palette they came from. The display-list texture loader looks entries up and inserts them; clearing
// keeps the renderer's texture ids for reuse instead of deleting the textures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vuri {
class IResource;
}

namespace Frelk {

struct TextureCacheKey {
    const std::uint8_t* texture_addr = nullptr;
    // Palette sources; null when the texture is not colour-indexed or needs no second half.
    std::array<const std::uint8_t*, 2> palette_addrs{};
    std::uint8_t fmt = 0;
    std::uint8_t siz = 0;
    std::uint8_t palette_index = 0;
    std::uint32_t size_bytes = 0;

    bool operator==(const TextureCacheKey&) const = default;

    struct Hasher {
        std::size_t operator()(const TextureCacheKey& key) const { return std::hash<const void*>{}(key.texture_addr); }
    };
};

struct TextureCacheValue {
    std::uint32_t texture_id = 0;
    std::list<TextureCacheKey>::iterator lru_location{};
    // Sampler state last set for the texture.
    bool linear_filter = false;
    std::uint8_t cms = 0;  // clamp / mirror in S
    std::uint8_t cmt = 0;
};

using TextureCacheNode = std::pair<const TextureCacheKey, TextureCacheValue>;

// A texture with a registered mask or a blended replacement image.
struct MaskedTextureEntry {
    const std::uint8_t* mask = nullptr;
    const std::uint8_t* replacement_texture = nullptr;
    // The resource the replacement image was loaded from, kept alive while registered; empty for plain data.
    std::shared_ptr<Vuri::IResource> replacement_resource;
};

struct GfxTextureCache {
    static constexpr std::size_t kCapacity = 1024;

    std::unordered_map<TextureCacheKey, TextureCacheValue, TextureCacheKey::Hasher> map;
    std::list<TextureCacheKey> lru;  // front: least recently used
    std::vector<std::uint32_t> free_texture_ids;

    // Forgets every entry, keeping its renderer texture id for reuse, and keeps room for kCapacity.
    void Clear();
};

}  // namespace Frelk
