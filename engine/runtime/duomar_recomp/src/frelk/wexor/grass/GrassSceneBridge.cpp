/*
 * Shares grass meshes, overlay footprints and a timed mask highlight between callers, all guarded
 * by one mutex. Publish files each mesh under masks or sources by its overlay flag, and
 * PruneBeforeFrame later removes those that were not published again. Readers receive copies, so
 * they hold no lock while they work and see no later changes.
 */
#include "frelk/wexor/grass/GrassSceneBridge.h"

#include <algorithm>
#include <utility>

namespace Frelk::Wexor {

GrassSceneBridge& GrassSceneBridge::Instance() {
    static GrassSceneBridge bridge;
    return bridge;
}

std::vector<GrassOverlayFootprint> GrassSceneBridge::ObservedMasks() const {
    std::lock_guard lock(mMutex);
    return mFootprints;
}

// Each call restarts the lifetime, and an empty selector switches the highlight off. The expiry is
// computed before the lock, so time spent waiting for the mutex counts against it.
void GrassSceneBridge::HighlightMask(std::optional<GrassTextureSelector> selector) {
    const Clock::time_point expiry = Clock::now() + kHighlightLifetime;
    std::lock_guard lock(mMutex);
    mHighlight = std::move(selector);
    mHighlightExpiry = expiry;
}

std::optional<GrassTextureSelector> GrassSceneBridge::ActiveHighlight(Clock::time_point now) const {
    std::lock_guard lock(mMutex);
    // The expiry moment itself already counts as expired. The selector stays stored and is merely
    // hidden from then on.
    if (now >= mHighlightExpiry) {
        return std::nullopt;
    }
    return mHighlight;
}

// Yields no lines for any scope.
std::vector<WorldDebugLine> GrassSceneBridge::MaskHighlight(const GrassMaskHighlightScope&) const {
    return {};
}

// The new list replaces the old one whole, so a footprint left out of it is gone.
void GrassSceneBridge::PublishObservedMasks(std::vector<GrassOverlayFootprint> footprints) {
    std::lock_guard lock(mMutex);
    mFootprints = std::move(footprints);
}

void GrassSceneBridge::Publish(GrassSceneMesh mesh) {
    std::lock_guard lock(mMutex);
    // Since the lists are separate, a source and an overlay with the same targetInstance can exist
    // side by side.
    std::vector<GrassSceneMesh>& meshes = mesh.overlay ? mMasks : mSources;
    // Each list holds one mesh per targetInstance; publishing again overwrites it in place and
    // keeps its position.
    const auto same = std::find_if(meshes.begin(), meshes.end(), [&](const GrassSceneMesh& known) {
        return known.targetInstance == mesh.targetInstance;
    });
    if (same != meshes.end()) {
        *same = std::move(mesh);
    } else {
        meshes.push_back(std::move(mesh));
    }
}

void GrassSceneBridge::PruneBeforeFrame(std::uint64_t frame) {
    std::lock_guard lock(mMutex);
    // The comparison is strict: pruning before frame 10 removes a mesh of frame 9 and keeps one of
    // frame 10.
    const auto older = [frame](const GrassSceneMesh& mesh) { return mesh.frame < frame; };
    std::erase_if(mSources, older);
    std::erase_if(mMasks, older);
}

void GrassSceneBridge::Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mHighlight.reset();
    // The default time point is the clock's epoch, so any later moment reads as expired.
    mHighlightExpiry = {};
    mFootprints.clear();
    mSources.clear();
    mMasks.clear();
}

// Counts the sources only, not the masks.
std::size_t GrassSceneBridge::Size() const {
    std::lock_guard lock(mMutex);
    return mSources.size();
}

// Lists each observed texture once, in the order of its first source. The result is scanned again
// for every mesh, so the cost grows with meshes times distinct textures.
std::vector<GrassTextureSelector> GrassSceneBridge::AvailableTextures() const {
    std::lock_guard lock(mMutex);
    std::vector<GrassTextureSelector> textures;
    for (const GrassSceneMesh& mesh : mSources) {
        const bool known = std::any_of(textures.begin(), textures.end(), [&](const GrassTextureSelector& texture) {
            // Hash and size must both match, so one hash seen at two sizes gives two selectors.
            return texture.Rgba8Hash == mesh.observedTextureHash && texture.Width == mesh.textureWidth &&
                   texture.Height == mesh.textureHeight;
        });
        if (!known) {
            GrassTextureSelector texture;
            texture.Rgba8Hash = mesh.observedTextureHash;
            texture.Width = mesh.textureWidth;
            texture.Height = mesh.textureHeight;
            textures.push_back(std::move(texture));
        }
    }
    return textures;
}

std::vector<GrassSceneMesh> GrassSceneBridge::Sources() const {
    std::lock_guard lock(mMutex);
    return mSources;
}

std::vector<GrassSceneMesh> GrassSceneBridge::Masks() const {
    std::lock_guard lock(mMutex);
    return mMasks;
}

}  // namespace Frelk::Wexor
