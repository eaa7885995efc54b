// The bridge's meshes: publication with the overlay animation test and the static anchors, the texture
// queries and the maintenance operations. The overlay sets and measurements are in
// GrassSceneBridgeOverlays.cpp.
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"

namespace Frelk::Wexor {

namespace {

// Whether a matrix moved from the one first seen: the linear part by more than 1e-4, the translation
// (column 3 of the row-major matrix) by more than 0.05.
bool ModelMatrixMoved(const std::array<float, 16>& now, const std::array<float, 16>& first) {
    for (std::size_t i = 0; i < now.size(); ++i) {
        // Indices 3, 7, 11 and 15 get the wider tolerance. A translation change of 0.04 still
        // counts as unmoved, while a change of 0.001 in the linear part counts as moved.
        const float tolerance = i % 4 == 3 ? 0.05f : 1e-4f;
        if (std::fabs(now[i] - first[i]) > tolerance) {
            return true;
        }
    }
    return false;
}

// Both meshes are overlays, or neither is: what the index keeps for a key must not change in place.
bool SameKind(const GrassSceneMesh& a, const GrassSceneMesh& b) {
    return (a.overlay_alpha == nullptr) == (b.overlay_alpha == nullptr);
}

}  // namespace

GrassSceneBridge::GrassSceneBridge() {
    // Publication resolves hashes through the cache and measurement jobs read it: made first, it is
    // destroyed after the bridge.
    GrassTextureSourceCache::Instance();
}

// The job is waited for but its result is not fetched, so an exception it threw stays in the
// future and does not escape from the destructor.
GrassSceneBridge::~GrassSceneBridge() {
    if (pending_measurement_.valid()) {
        pending_measurement_.wait();
    }
}

GrassSceneBridge& GrassSceneBridge::Instance() {
    static GrassSceneBridge bridge;
    return bridge;
}

// The overlay entry keeps the mesh's address, so the argument must be the element stored in
// meshes_, not a local about to be moved. The caller holds mutex_.
void GrassSceneBridge::IndexMesh(const GrassSceneMesh& mesh) {
    if (mesh.overlay_alpha != nullptr) {
        overlay_index_[mesh.surface_key] = {&mesh, OverlayIdentity(mesh)};
    } else {
        texture_index_[mesh.observed_texture].insert(mesh.surface_key);
    }
}

// Finds the entry through the mesh's current kind, key and texture hash, so it has to run before
// the stored mesh is overwritten or erased.
void GrassSceneBridge::UnindexMesh(const GrassSceneMesh& mesh) {
    if (mesh.overlay_alpha != nullptr) {
        overlay_index_.erase(mesh.surface_key);
        return;
    }
    const auto found = texture_index_.find(mesh.observed_texture);
    if (found != texture_index_.end()) {
        found->second.erase(mesh.surface_key);
        // Empty key sets are dropped, so a hash missing from the index means that no source mesh
        // has that texture.
        if (found->second.empty()) {
            texture_index_.erase(found);
        }
    }
}

// The index entry goes first because it is looked up through the mesh that is about to be erased.
// An unknown key changes nothing.
void GrassSceneBridge::RemoveMesh(std::uint64_t surfaceKey) {
    const auto found = meshes_.find(surfaceKey);
    if (found != meshes_.end()) {
        UnindexMesh(found->second);
        meshes_.erase(found);
    }
}

// Takes a mesh through four steps: incomplete ones are dropped, the texture hash is resolved,
// overlays are tested for animation, and static meshes get their anchored transform. What remains
// is merged with the stored mesh of the same key or added as a new one.
void GrassSceneBridge::Publish(GrassSceneMesh mesh) {
    if (mesh.geometry == 0 || mesh.surface_key == 0 || mesh.vertices == nullptr || mesh.vertices->empty() ||
        mesh.indices == nullptr || mesh.indices->empty()) {
        return;
    }
    // Done before the lock is taken, so the hash lookup does not hold up other users of the
    // bridge.
    if (!mesh.observed_texture_final) {
        mesh.observed_texture =
            GrassTextureSourceCache::Instance().ResolveObservedHash(mesh.texture, mesh.width, mesh.height);
    }
    std::lock_guard lock(mutex_);
    latest_frame_ = std::max(latest_frame_, mesh.frame);
    if (mesh.overlay_alpha != nullptr) {
        auto entry = overlay_history_.find(mesh.surface_key);
        bool inserted = false;
        if (entry == overlay_history_.end()) {
            // A full history gives up the entry with the lowest frame. An overlay evicted this way
            // starts afresh at its next publication, even if it had been excluded.
            if (overlay_history_.size() >= kHistoryCapacity) {
                const auto oldest =
                    std::min_element(overlay_history_.begin(), overlay_history_.end(),
                                     [](const auto& a, const auto& b) { return a.second.frame < b.second.frame; });
                overlay_history_.erase(oldest);
            }
            // The first publication becomes the reference. Later ones update only the frame and
            // the excluded flag, so slow movement adds up against the first matrix until it passes
            // the tolerance.
            entry = overlay_history_
                        .emplace(mesh.surface_key, OverlayHistory{mesh.uv_version, mesh.content_hash, mesh.room,
                                                                  mesh.frame, mesh.model_matrix, false})
                        .first;
            inserted = true;
        }
        OverlayHistory& history = entry->second;
        history.frame = mesh.frame;
        // The matrix test applies only to meshes not in world space; a changed uv version or
        // content hash counts for both kinds.
        const bool animated =
            !inserted && ((!mesh.world_space && ModelMatrixMoved(mesh.model_matrix, history.model_matrix)) ||
                          mesh.uv_version != history.uv_version || mesh.content_hash != history.content_hash);
        if (animated && !history.excluded) {
            if (std::getenv("KESTROWE_GRASS_MASK_DIAGNOSTICS") != nullptr) {
                std::fprintf(stderr, "KESTROWE_GRASS_MASK excluded=animated-geometry-or-uv geometry=%016llx\n",
                             static_cast<unsigned long long>(mesh.geometry));
            }
            // Exclusion lasts as long as the history entry does, even if the overlay comes to
            // rest. The entry goes by eviction, RemoveInstance, RemoveRoom or Clear.
            history.excluded = true;
        }
        if (history.excluded) {
            // Earlier publications may have been stored before the animation showed, so the stored
            // mesh has to go as well.
            RemoveMesh(mesh.surface_key);
            return;
        }
    }
    // Must come before the mesh is moved into storage, because it may replace the model matrix
    // with the anchored one.
    ResolveStaticAnchor(mesh);
    const auto stored = meshes_.find(mesh.surface_key);
    if (stored != meshes_.end()) {
        GrassSceneMesh& known = stored->second;
        // Source version and model matrix are left out of this test. A new source version is
        // handled further down, and the matrix has just been settled by the anchor.
        const bool same = known.static_surface && mesh.static_surface && SameKind(known, mesh) &&
                          known.geometry == mesh.geometry && known.content_hash == mesh.content_hash &&
                          known.room == mesh.room && known.texture == mesh.texture &&
                          known.observed_texture == mesh.observed_texture && known.width == mesh.width &&
                          known.height == mesh.height && known.texture_slot == mesh.texture_slot;
        if (same && known.source_version == mesh.source_version) {
            // The buffers, transform, native texture and uv version of the first publication stay.
            known.frame = mesh.frame;
            known.submission = mesh.submission;
            known.color_target = mesh.color_target;
            known.clip_matrix = mesh.clip_matrix;
            known.clip_matrix_valid = mesh.clip_matrix_valid;
            known.wrap_u = mesh.wrap_u;
            known.wrap_v = mesh.wrap_v;
            known.shading = mesh.shading;
            known.order = mesh.order;
            known.sequence = mesh.sequence;
            // SameKind has made sure that both pointers are set or both are null, so the mesh
            // stays in the index it is already in.
            known.overlay_alpha = std::move(mesh.overlay_alpha);
            known.rule_texture = mesh.rule_texture;
            known.rule_id = mesh.rule_id;
            if (known.overlay_alpha != nullptr) {
                // The identity includes the alpha's version, which may have changed. The entry's
                // mesh pointer stays valid because the mesh is updated in place.
                overlay_index_[known.surface_key].identity = OverlayIdentity(known);
            }
            return;
        }
        if (same) {
            // A new source version brings new buffers, but the surface keeps the transform it was
            // first stored with.
            mesh.model_matrix = known.model_matrix;
            known = std::move(mesh);
            if (known.overlay_alpha != nullptr) {
                overlay_index_[known.surface_key].identity = OverlayIdentity(known);
            }
            return;
        }
        // Kind or texture may differ, so the old index entry is removed while the old values can
        // still be read, and the new one is made after the move.
        UnindexMesh(known);
        known = std::move(mesh);
        IndexMesh(known);
        return;
    }
    // Indexed only after it is placed, since the index needs the address of the stored element.
    const auto placed = meshes_.emplace(mesh.surface_key, std::move(mesh)).first;
    IndexMesh(placed->second);
}

// Gives a static mesh the model matrix of its first matching publication, so small differences in
// later matrices do not reach storage. If the described surface has changed, the present matrix
// becomes the new anchor.
void GrassSceneBridge::ResolveStaticAnchor(GrassSceneMesh& mesh) {
    // Meshes with a common anchor_key share one anchor even when their surface keys differ.
    const std::uint64_t key = mesh.anchor_key != 0 ? mesh.anchor_key : mesh.surface_key;
    if (!mesh.static_surface) {
        // A mesh that stops being static loses its anchor, so it is anchored at its new place if
        // it becomes static again.
        static_anchors_.erase(key);
        return;
    }
    if (const auto found = static_anchors_.find(key); found != static_anchors_.end()) {
        StaticAnchor& anchor = found->second;
        // The room counts only for anchors filed under the surface key; one found through a
        // separate anchor_key stays valid across rooms.
        const bool same = anchor.geometry == mesh.geometry && anchor.content_hash == mesh.content_hash &&
                          anchor.texture == mesh.texture && anchor.width == mesh.width &&
                          anchor.height == mesh.height && anchor.texture_slot == mesh.texture_slot &&
                          (key != mesh.surface_key || anchor.room == mesh.room);
        if (same) {
            mesh.model_matrix = anchor.model_matrix;
            anchor.last_use = ++anchor_use_counter_;
            return;
        }
        static_anchors_.erase(found);
    }
    // Makes room before the insertion, so the map does not grow past kHistoryCapacity. The anchor
    // with the lowest use counter, the one unused for longest, is dropped.
    if (static_anchors_.size() > kHistoryCapacity - 1) {
        static_anchors_.erase(
            std::min_element(static_anchors_.begin(), static_anchors_.end(),
                             [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; }));
    }
    static_anchors_.emplace(
        key, StaticAnchor{mesh.geometry, mesh.content_hash, mesh.texture, mesh.room, ++anchor_use_counter_, mesh.width,
                          mesh.height, mesh.texture_slot, mesh.model_matrix});
}

// Counts in total the meshes that fit the selector and returns copies of those that are also in
// the scope. A total above the number of returned meshes means that some matched only outside the
// scope.
GrassSceneMatch GrassSceneBridge::Match(const GrassTextureSelector& selector, const GrassSceneScope* scope) const {
    std::lock_guard lock(mutex_);
    GrassSceneMatch match;
    const auto keys = texture_index_.find(selector.Rgba8Hash);
    if (keys == texture_index_.end()) {
        return match;
    }
    match.meshes.reserve(keys->second.size());
    for (const std::uint64_t key : keys->second) {
        // at() relies on the texture index naming only keys present in meshes_, which is why
        // removals go through UnindexMesh.
        const GrassSceneMesh& mesh = meshes_.at(key);
        // The mask has one bit per texture slot: slot 3 is tested with 8. A selector width or
        // height of 0 accepts any size.
        if ((selector.MapperSlotMask & (1u << (mesh.texture_slot & 31))) == 0 ||
            (selector.Width != 0 && selector.Width != mesh.width) ||
            (selector.Height != 0 && selector.Height != mesh.height)) {
            continue;
        }
        ++match.total;
        if (scope == nullptr ||
            (mesh.frame == scope->frame && mesh.room == scope->room && mesh.color_target == scope->color_target)) {
            match.meshes.push_back(mesh);
        }
    }
    // The index's sets are ordered by surface key already.
    return match;
}

std::vector<GrassSceneMesh> GrassSceneBridge::Matching(const GrassTextureSelector& selector,
                                                       const GrassSceneScope* scope) const {
    return Match(selector, scope).meshes;
}

std::size_t GrassSceneBridge::Size() const {
    std::lock_guard lock(mutex_);
    return meshes_.size();
}

std::vector<GrassTextureSelector> GrassSceneBridge::AvailableTextures() const {
    std::lock_guard lock(mutex_);
    std::vector<GrassTextureSelector> textures;
    for (const auto& entry : meshes_) {
        const GrassSceneMesh& mesh = entry.second;  // a plain reference: the lambda below may capture it
        if (mesh.overlay_alpha != nullptr) {
            continue;
        }
        // Meshes with the same hash and size share one entry. Overlays were skipped above, so only
        // source textures are listed.
        const bool known = std::any_of(textures.begin(), textures.end(), [&](const GrassTextureSelector& texture) {
            return texture.Rgba8Hash == mesh.observed_texture && texture.Width == mesh.width &&
                   texture.Height == mesh.height;
        });
        if (!known) {
            textures.push_back({"", mesh.observed_texture, mesh.width, mesh.height,
                                static_cast<std::uint8_t>(1u << (mesh.texture_slot & 31))});
        }
    }
    return textures;
}

void GrassSceneBridge::PruneBeforeFrame(std::uint64_t frame) {
    std::lock_guard lock(mutex_);
    latest_frame_ = std::max(latest_frame_, frame);
    // The keys are gathered first because ForgetOverlayState erases from overlay_scopes_, which
    // would invalidate the loop's iterator.
    std::vector<std::uint64_t> stale;
    for (const auto& [key, scope] : overlay_scopes_) {
        if (scope.frame < frame) {
            stale.push_back(key);
        }
    }
    for (const std::uint64_t key : stale) {
        ForgetOverlayState(key);
    }
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        // Frame 0 exempts a mesh from pruning. Pruning before frame 100 removes a mesh of frame 99
        // and keeps those of frames 100 and 0. Anchors and overlay history stay, so a surface that
        // returns keeps its transform and its exclusion.
        if (it->second.frame != 0 && it->second.frame < frame) {
            UnindexMesh(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

// Drops the history too, so an overlay excluded as animated gets a new start when it is published
// again.
void GrassSceneBridge::RemoveInstance(std::uint64_t surfaceKey) {
    std::lock_guard lock(mutex_);
    static_anchors_.erase(surfaceKey);
    overlay_history_.erase(surfaceKey);
    ForgetOverlayState(surfaceKey);
    RemoveMesh(surfaceKey);
}

void GrassSceneBridge::RemoveRoom(std::uint64_t room) {
    std::lock_guard lock(mutex_);
    std::erase_if(overlay_history_, [room](const auto& entry) { return entry.second.room == room; });
    // The overlay state is cleared for every room, not just this one; the sets of other rooms are
    // rebuilt when next asked for.
    ClearOverlayState();
    // A measurement still running was started under the old generation, so its result is dropped
    // when it is collected.
    ++generation_;
    observed_masks_frame_ = 0;
    highlight_.reset();
    std::erase_if(static_anchors_, [room](const auto& entry) { return entry.second.room == room; });
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.room == room) {
            UnindexMesh(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
}

void GrassSceneBridge::Clear() {
    std::lock_guard lock(mutex_);
    meshes_.clear();
    texture_index_.clear();
    static_anchors_.clear();
    anchor_use_counter_ = 0;
    overlay_history_.clear();
    ClearOverlayState();
    // Raised and not reset to 0, so a job begun before the call cannot match a later generation by
    // chance.
    ++generation_;
    observed_masks_frame_ = 0;
    overlay_index_.clear();
    latest_frame_ = 0;
    highlight_.reset();
}

// Returns copies made under the lock, so the caller can go through them while other meshes are
// published.
std::vector<GrassSceneMesh> GrassSceneBridge::Sources() const {
    std::lock_guard lock(mutex_);
    std::vector<GrassSceneMesh> sources;
    for (const auto& [key, mesh] : meshes_) {
        if (mesh.overlay_alpha == nullptr) {
            sources.push_back(mesh);
        }
    }
    return sources;
}

std::vector<GrassSceneMesh> GrassSceneBridge::Masks() const {
    std::lock_guard lock(mutex_);
    std::vector<GrassSceneMesh> masks;
    for (const auto& [key, mesh] : meshes_) {
        if (mesh.overlay_alpha != nullptr) {
            masks.push_back(mesh);
        }
    }
    return masks;
}

}  // namespace Frelk::Wexor
