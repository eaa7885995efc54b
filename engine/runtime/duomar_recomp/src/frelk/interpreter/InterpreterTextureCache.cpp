// The display-list texture cache (least recently used out first, renderer ids recycled rather than
// deleted) and the registry of texture masks and blended replacement images.
#include <iterator>

#include <spdlog/spdlog.h>

#include "frelk/interpreter/Interpreter.h"
#include "frelk/interpreter/TextureResources.h"
#include "frelk/resource/Texture.h"
#include "vuri/resource/ResourceManager.h"

namespace Frelk {

// Nulls the draw-state entries that point at this node. It must run before the node is erased from
// the map, as the entries are raw pointers and would be left dangling.
void Interpreter::ClearBoundTexture(const TextureCacheNode* node) {
    for (TextureCacheNode*& bound : rendering_state_.textures) {
        if (bound == node) {
            bound = nullptr;
        }
    }
}

// Returns true when the key's texture is already cached, and false when a new entry was made whose
// pixels are still for the caller to upload. Either way the texture ends up selected, bound and
// last in the eviction order.
bool Interpreter::TextureCacheLookup(int slot, const TextureCacheKey& key) {
    GfxTextureCache& cache = texture_cache_;
    TextureCacheNode*& bound = rendering_state_.textures[static_cast<std::size_t>(slot) % 6];
    const auto found = cache.map.find(key);
    if (found != cache.map.end()) {
        rapi_->SelectTexture(slot, found->second.texture_id);
        bound = &*found;
        // Moves the list node to the back without copying it, so the entry's stored lru_location
        // stays valid.
        cache.lru.splice(cache.lru.end(), cache.lru, found->second.lru_location);
        return true;
    }

    // Eviction comes before insertion, so this path never takes the map past kCapacity. The id is
    // saved and the bindings are cleared while the node still exists.
    if (cache.map.size() >= GfxTextureCache::kCapacity) {
        const auto oldest = cache.map.find(cache.lru.front());
        cache.free_texture_ids.push_back(oldest->second.texture_id);
        ClearBoundTexture(&*oldest);
        cache.map.erase(oldest);
        cache.lru.pop_front();
    }
    std::uint32_t texture_id = 0;
    if (cache.free_texture_ids.empty()) {
        texture_id = rapi_->NewTexture();
    } else {
        texture_id = cache.free_texture_ids.back();
        cache.free_texture_ids.pop_back();
    }
    cache.lru.push_back(key);
    TextureCacheValue value;
    value.texture_id = texture_id;
    value.lru_location = std::prev(cache.lru.end());
    const auto inserted = cache.map.emplace(key, value).first;
    rapi_->SelectTexture(slot, texture_id);
    rapi_->SetSamplerParameters(slot, false, 0, 0);
    bound = &*inserted;
    return false;
}

// Scans the whole map because one address can have several entries that differ in format, size,
// palette or byte count.
void Interpreter::TextureCacheDelete(const std::uint8_t* texture_addr) {
    GfxTextureCache& cache = texture_cache_;
    for (auto entry = cache.map.begin(); entry != cache.map.end();) {
        if (entry->first.texture_addr != texture_addr) {
            ++entry;
            continue;
        }
        cache.free_texture_ids.push_back(entry->second.texture_id);
        ClearBoundTexture(&*entry);
        cache.lru.erase(entry->second.lru_location);
        entry = cache.map.erase(entry);
    }
}

// The replacement is either a resource path or plain image bytes. If its resource fails to load,
// the mask is still registered, with a null replacement image. Registering a name again replaces
// its entry.
void Interpreter::RegisterBlendedTexture(const char* name, const std::uint8_t* mask, const std::uint8_t* replacement) {
    MaskedTextureEntry entry;
    entry.mask = mask;
    const auto* replacement_text = reinterpret_cast<const char*>(replacement);
    if (gfx_check_image_signature(replacement_text)) {
        const auto texture = LoadTextureResource(replacement_text);
        if (texture == nullptr) {
            SPDLOG_ERROR("VRS_G_REGBLENDEDTEX: replacement texture {} is null", GetBaseTexturePath(replacement_text));
        } else {
            entry.replacement_texture = texture->GetPointer();
            // Holding the resource keeps the pixels behind replacement_texture alive as long as
            // the entry.
            entry.replacement_resource = texture;
        }
    } else {
        entry.replacement_texture = replacement;
    }
    masked_textures_.insert_or_assign(TextureResourceName(name), std::move(entry));
}

void Interpreter::UnregisterBlendedTexture(const char* name) {
    masked_textures_.erase(TextureResourceName(name));
}

// Uses two commands: the path in the first, then the mask (w0) and replacement (w1) in the second.
// The pointer moves on before the path is checked, so a refusal also consumes the second command.
// A null mask unregisters the name.
bool Interpreter::HandleRegisterBlendedTexture(Gfx** cmd) {
    Flush();
    const auto* path = reinterpret_cast<const char*>((*cmd)->w1);
    ++*cmd;
    const Gfx& data = **cmd;
    if (!gfx_check_image_signature(path)) {
        SPDLOG_ERROR(
            "VRS_G_REGBLENDEDTEX: Texture is not a valid VRS resource name, unable to register blended texture");
        return false;
    }
    const auto* mask = reinterpret_cast<const std::uint8_t*>(SegAddr(data.w0));
    if (mask != nullptr) {
        // A replacement given as a resource path is a text, never segmented.
        const auto* replacement = reinterpret_cast<const std::uint8_t*>(
            gfx_check_image_signature(reinterpret_cast<const char*>(data.w1)) ? data.w1 : SegAddr(data.w1));
        RegisterBlendedTexture(path, mask, replacement);
    } else {
        UnregisterBlendedTexture(path);
    }
    return false;
}

bool Interpreter::HandleInvalidateTextureCache(Gfx** cmd) {
    const std::uintptr_t address = (*cmd)->w1;
    if (address != 0) {
        // Cache keys hold resolved addresses, so the segment must be applied before comparing.
        TextureCacheDelete(reinterpret_cast<const std::uint8_t*>(SegAddr(address)));
    } else {
        TextureCacheClear();
    }
    return false;
}

}  // namespace Frelk
