/*
 * Keeps the published copy surfaces and decides which of them may go. Publish gives a surface its
 * key and token and registers it by namespace, producer and version. RetiredKeys and UnheldKeys
 * only collect keys, so the caller can release the images first and call Forget last, which drops
 * the registry entries together with the surface.
 */
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopySurface.h"

#include <algorithm>
#include <iterator>

namespace Frelk {

bool GpuTextureCopySurfaceHeld(const GpuTextureCopySurface& surface) {
    // The stored entry owns one reference itself, so a count of 1 means that nobody else shares
    // the token.
    return surface.token && surface.token.use_count() > 1;
}

void GpuTextureCopySurfaceStore::Publish(GpuTextureCopySurface& surface) {
    if (surface.image == VK_NULL_HANDLE) {
        return;
    }
    surface.key = ++nextKey;
    surface.token = std::make_shared<const std::uint64_t>(surface.key);
    copySurfaces.insert_or_assign(surface.key, surface);
    highWaterMark = std::max<std::uint64_t>(highWaterMark, copySurfaces.size());
    producerRegistry.insert_or_assign({surface.targetNamespace, surface.producer, surface.version}, surface.key);
}

void GpuTextureCopySurfaceStore::Pin(std::span<const RendererDuomar::PicaTextureCopyReference> references) {
    std::set<std::pair<std::uint64_t, std::uint64_t>> pinned;
    for (const RendererDuomar::PicaTextureCopyReference& reference : references) {
        for (const auto& [entry, key] : producerRegistry) {
            if (entry.producer == reference.completion_id) {
                pinned.emplace(entry.targetNamespace, entry.producer);
            }
        }
    }
    pinnedProducers = std::move(pinned);
    // An empty list of references still makes the set valid: nothing is pinned then, and
    // RetiredKeys does not fall back to latestCopies.
    pinnedProducersValid = true;
}

std::vector<std::uint64_t> GpuTextureCopySurfaceStore::RetiredKeys(std::uint64_t completed) const {
    std::vector<std::uint64_t> retired;
    for (const auto& [key, surface] : copySurfaces) {
        // The serials must both have completed: with completed at 7, a surface last consumed in
        // frame 8 stays, whoever holds or pins it.
        if (surface.producerSerial > completed || surface.consumerSerial > completed ||
            GpuTextureCopySurfaceHeld(surface)) {
            continue;
        }
        bool protectedSurface = false;
        if (pinnedProducersValid) {
            protectedSurface = pinnedProducers.contains({surface.targetNamespace, surface.producer});
        } else {
            const auto latest = latestCopies.find({surface.targetNamespace, surface.destinationAddress});
            protectedSurface = latest != latestCopies.end() && latest->second.producer == surface.producer;
        }
        if (!protectedSurface) {
            retired.push_back(key);
        }
    }
    return retired;
}

std::vector<std::uint64_t> GpuTextureCopySurfaceStore::UnheldKeys() const {
    std::vector<std::uint64_t> keys;
    for (const auto& [key, surface] : copySurfaces) {
        if (!GpuTextureCopySurfaceHeld(surface)) {
            keys.push_back(key);
        }
    }
    return keys;
}

void GpuTextureCopySurfaceStore::Forget(std::uint64_t key) {
    std::erase_if(producerRegistry, [key](const auto& entry) { return entry.second == key; });
    copySurfaces.erase(key);
}

void GpuTextureCopySurfaceStore::ClearProtection() {
    latestCopies.clear();
    pinnedProducers.clear();
    pinnedProducersValid = false;
}

}  // namespace Frelk
