#pragma once
// Keeps the texture-pack runtime's caches of decoded replacements and loaded materials within the
// texture memory budget by evicting the least recently used entries. An entry's size is the length of its
// pixel bytes (a material: the sum over its base colour and its maps); a use stamp per hash orders the
// entries, a hash without a stamp counting as the oldest. The hash just published and every interface
// texture are never evicted, so a cache holding only those stays over its limit. Callers hold the
// runtime's lock; the interface list is copied once per trim (one short hold of its mutex, taken after
// the runtime's lock, never before it).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"

namespace Wexor::Renderer {

// The bytes one decoded replacement holds.
inline std::uint64_t CacheEntryBytes(const std::shared_ptr<const VavareTextureReplacement>& image) {
    return image != nullptr && image->pixels != nullptr ? image->pixels->size() : 0;
}

}  // namespace Wexor::Renderer

namespace SolvaneFrontend {

// The byte total of a cache (a map of hash to a shared image or material).
template <typename Cache>
std::uint64_t CacheBytes(const Cache& cache) {
    std::uint64_t total = 0;
    for (const auto& entry : cache) {
        total += CacheEntryBytes(entry.second);
    }
    return total;
}

// Evicts from `cache` until its bytes are within `limit` or nothing may go; `owner` holds `lastUse` (hash
// to stamp) and `evicted` (hashes dropped here, reloaded on demand). `sortedInterfaceHashes` is ascending.
// Returns the bytes left. Among equally old entries the first in the cache's iteration order goes first.
template <typename Cache, typename Owner>
std::uint64_t TrimTextureCache(Cache& cache, std::uint64_t limit, Owner& owner, std::uint64_t protectedHash,
                               const std::vector<std::uint64_t>& sortedInterfaceHashes) {
    std::uint64_t total = CacheBytes(cache);
    while (total > limit) {
        auto chosen = cache.end();
        std::uint64_t oldest = 0;
        for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
            const std::uint64_t hash = entry->first;
            if (hash == protectedHash ||
                std::binary_search(sortedInterfaceHashes.begin(), sortedInterfaceHashes.end(), hash)) {
                continue;
            }
            const auto stamp = owner.lastUse.find(hash);
            const std::uint64_t used = stamp != owner.lastUse.end() ? stamp->second : 0;
            if (chosen == cache.end() || used < oldest) {
                chosen = entry;
                oldest = used;
            }
        }
        if (chosen == cache.end()) {
            break;
        }
        const std::uint64_t hash = chosen->first;
        total -= CacheEntryBytes(chosen->second);
        cache.erase(chosen);
        owner.lastUse.erase(hash);
        owner.evicted.insert(hash);
    }
    return total;
}

// The same with the process-wide interface list.
template <typename Cache, typename Owner>
std::uint64_t TrimTextureCache(Cache& cache, std::uint64_t limit, Owner& owner, std::uint64_t protectedHash) {
    return TrimTextureCache(cache, limit, owner, protectedHash, SortedInterfaceTextureHashes());
}

}  // namespace SolvaneFrontend
