// The bridge's overlay sets (the overlay triangles that can thin one source's grass, rebuilt only when the
// source or its overlays change), the mask measurement on its own thread, the observed masks and the
// highlight.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

#include "frelk/wexor/grass/scene/GrassMaskMeasurementJob.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

namespace Frelk::Wexor {

namespace {

constexpr std::uint64_t kSourceHashBasis = 0x0629c6f72cf9ed05ull;

// Order matters because h enters through the shifts: the same values in another order give a
// different hash in practice, so callers must feed them in a fixed order. A value of 0 still
// changes the result.
std::uint64_t Combine(std::uint64_t h, std::uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

std::uint64_t CombineTransform(std::uint64_t h, const GrassSceneMesh& mesh) {
    h = Combine(h, mesh.world_space ? 1 : 0);
    for (const float value : mesh.model_matrix) {
        // Hashes the exact bits without any tolerance, so the smallest change of the matrix gives
        // a new version, and 0.0 differs from -0.0.
        h = Combine(h, std::bit_cast<std::uint32_t>(value));
    }
    return h;
}

std::uint64_t NonZeroVersion(std::uint64_t version) {
    // Maps 0 and 1 to 1 and leaves the rest alone, so a built set never has version 0.
    return version < 2 ? 1 : version;
}

bool MaskDiagnosticsEnabled() {
    // Only the variable's presence counts, not its value.
    return std::getenv("KESTROWE_GRASS_MASK_DIAGNOSTICS") != nullptr;
}

// The candidate's triangles that can reach the source: built, prepared and within one unit of its bounds.
std::size_t AppendOverlayTriangles(const GrassSceneMesh& candidate, const std::array<float, 3>& low,
                                   const std::array<float, 3>& high, std::vector<GrassOverlayTriangle>& triangles) {
    const std::vector<GrassSourceVertex>& vertices = *candidate.vertices;
    const std::vector<std::uint32_t>& indices = *candidate.indices;
    const std::vector<float>* weights = candidate.vertex_weights.get();
    std::size_t added = 0;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        GrassOverlayTriangle triangle;
        bool inRange = true;
        // Stops at the first corner whose index is out of range in the vertices or the weights.
        // The triangle is then dropped as a whole, before anything is read through that index.
        for (std::size_t corner = 0; corner < 3 && inRange; ++corner) {
            const std::uint32_t index = indices[i + corner];
            inRange = index < vertices.size() && (weights == nullptr || index < weights->size());
            if (inRange) {
                GrassOverlayVertex& vertex = triangle.vertices[corner];
                vertex.position = GrassSceneWorldPosition(candidate, vertices[index].position);
                vertex.uv = vertices[index].uv;
                // Meshes without weights count as fully opaque at each vertex.
                vertex.primaryAlpha = weights != nullptr ? (*weights)[index] : 1.0f;
            }
        }
        if (!inRange) {
            continue;
        }
        triangle.alpha = candidate.overlay_alpha;
        triangle.surfaceKey = candidate.surface_key;
        // Runs once corners, alpha and key are filled in, and before the bounds are read below. A
        // triangle it refuses is left out of the set.
        if (!PrepareGrassOverlayTriangle(triangle)) {
            continue;
        }
        bool overlaps = true;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // The boxes must meet on all three axes. If the source spans 0 to 10 on an axis, a
            // triangle from 10.5 to 12 is kept and one from 11.5 to 12 is not.
            overlaps = overlaps && triangle.boundsMin[axis] <= high[axis] + 1.0f &&
                       triangle.boundsMax[axis] >= low[axis] - 1.0f;
        }
        if (overlaps) {
            triangles.push_back(std::move(triangle));
            ++added;
        }
    }
    return added;
}

void PrintPair(const GrassSceneMesh& source, const GrassSceneMesh& candidate, std::size_t triangles) {
    std::fprintf(
        stderr,
        "KESTROWE_GRASS_MASK pair source_order=%llu source_submission=%llu source_geometry=%016llx "
        "source_native=%016llx source_texture_hash=%016llx configured_rule_hash=%016llx "
        "configured_rule_id=%u mask_order=%llu mask_submission=%llu mask_geometry=%016llx "
        "mask_native=%016llx mask_rule_hash=%016llx candidate_triangles=%zu\n",
        static_cast<unsigned long long>(source.order), static_cast<unsigned long long>(source.submission),
        static_cast<unsigned long long>(source.geometry), static_cast<unsigned long long>(source.native_texture),
        static_cast<unsigned long long>(source.observed_texture), static_cast<unsigned long long>(source.rule_texture),
        source.rule_id, static_cast<unsigned long long>(candidate.order),
        static_cast<unsigned long long>(candidate.submission), static_cast<unsigned long long>(candidate.geometry),
        static_cast<unsigned long long>(candidate.native_texture),
        static_cast<unsigned long long>(candidate.observed_texture), triangles);
}

// An empty set is still stored, so the search is not repeated while nothing changes, but callers
// get null for it.
std::shared_ptr<const GrassOverlaySet> Handed(const std::shared_ptr<const GrassOverlaySet>& set) {
    return set->triangles.empty() ? nullptr : set;
}

}  // namespace

// Condenses what makes an overlay's contribution to a set change: its key, source version, alpha
// version and transform. The mesh must have an overlay alpha. Publish stores the value in the
// index so that OverlaysFor need not hash the matrix for each source.
std::uint64_t GrassSceneBridge::OverlayIdentity(const GrassSceneMesh& overlay) {
    std::uint64_t identity = overlay.anchor_key != 0 ? overlay.anchor_key : overlay.surface_key;
    identity = Combine(identity, overlay.source_version);
    identity = Combine(identity, overlay.overlay_alpha->version);
    return CombineTransform(identity, overlay);
}

// The four maps are cleared together for a source. A running measurement is left alone; its result
// finds no matching set and is dropped.
void GrassSceneBridge::ForgetOverlayState(std::uint64_t sourceKey) {
    overlay_sets_.erase(sourceKey);
    pending_cover_changes_.erase(sourceKey);
    mask_measurements_.erase(sourceKey);
    overlay_scopes_.erase(sourceKey);
}

void GrassSceneBridge::ClearOverlayState() {
    overlay_sets_.clear();
    pending_cover_changes_.clear();
    mask_measurements_.clear();
    overlay_scopes_.clear();
}

// Picks the overlays that belong to the source, hashes them into versions and compares these with
// the stored set. An unchanged set is handed out again, a change in covering overlays may be held
// back for some frames, and otherwise a new set is built and stored. Null means that no overlay
// triangle affects the source.
std::shared_ptr<const GrassOverlaySet> GrassSceneBridge::OverlaysFor(const GrassSceneMesh& source) {
    std::lock_guard lock(mutex_);
    const std::uint64_t key = source.surface_key;
    if (overlay_index_.empty() || source.vertices == nullptr || source.indices == nullptr) {
        ForgetOverlayState(key);
        return nullptr;
    }
    const Clock::time_point start = Clock::now();
    std::vector<const GrassSceneMesh*> candidates;
    std::vector<std::uint64_t> identities;
    candidates.reserve(overlay_index_.size());
    identities.reserve(overlay_index_.size());
    for (const auto& [candidateKey, entry] : overlay_index_) {
        const GrassSceneMesh& mesh = *entry.mesh;
        // An overlay counts only if it shares frame, sequence, room and color target with the
        // source and has a higher order.
        if (mesh.frame == source.frame && mesh.sequence == source.sequence && mesh.room == source.room &&
            mesh.color_target == source.color_target && mesh.order > source.order) {
            candidates.push_back(&mesh);  // by surface key: the index's order
            identities.push_back(entry.identity);
        }
    }
    if (candidates.empty()) {
        ForgetOverlayState(key);
        return nullptr;
    }
    const GrassSceneScope scope{source.frame, source.room, source.color_target};
    // Refreshed on each call, even when the set is reused, because pruning and the mask queries
    // judge a set's age by this frame.
    overlay_scopes_[key] = scope;

    const std::uint64_t sourceHash = CombineTransform(Combine(kSourceHashBasis, source.source_version), source);
    // Two versions start from the same hash. The first takes in every candidate; the second takes
    // in only those that can cover, so a change in any other overlay alters version and leaves
    // coverVersion as it was.
    std::uint64_t version = sourceHash;
    std::uint64_t coverVersion = sourceHash;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        version = Combine(version, identities[i]);
        if (GrassOverlayCanCover(*candidates[i]->overlay_alpha)) {
            coverVersion = Combine(coverVersion, identities[i]);
        }
    }
    version = NonZeroVersion(version);
    coverVersion = NonZeroVersion(coverVersion);

    std::uint64_t coverChangeFrame = 0;
    // A cover_change_frame of 0 means that no change was recorded, so a change in frame 0 is noted
    // as frame 1.
    const std::uint64_t changedFrame = std::max<std::uint64_t>(source.frame, 1);
    if (const auto stored = overlay_sets_.find(key); stored != overlay_sets_.end()) {
        const std::shared_ptr<const GrassOverlaySet> known = stored->second;
        if (known->version == version) {
            // The set may be unchanged yet not measured, for instance because another job was
            // running when it was built.
            QueueMaskMeasurement(source, candidates, known);
            return Handed(known);
        }
        if (known->source_hash == sourceHash && known->cover_version == coverVersion) {
            coverChangeFrame = known->cover_change_frame;  // only overlays that cannot cover changed
        } else if (known->source_hash == sourceHash) {
            // A first cover change, or one long enough after the last, is taken at once. Others
            // must last for kCoverHoldFrames, so covers that flicker do not cause constant
            // changes. With a hold of 10 and a last change at frame 100, a change seen at 105
            // waits and is taken at 115.
            const auto pending = pending_cover_changes_.find(key);
            if (pending == pending_cover_changes_.end() &&
                (known->cover_change_frame == 0 || source.frame >= known->cover_change_frame + kCoverHoldFrames)) {
                coverChangeFrame = changedFrame;
            } else {
                PendingCoverChange& change =
                    pending_cover_changes_.try_emplace(key, PendingCoverChange{coverVersion, source.frame})
                        .first->second;
                // A different cover version while waiting starts the wait again from this frame.
                if (change.cover_version != coverVersion) {
                    change = {coverVersion, source.frame};
                }
                if (source.frame < change.since_frame + kCoverHoldFrames) {
                    // The old set is handed out without queueing a measurement, since it no longer
                    // matches this frame's candidates.
                    return Handed(known);
                }
                coverChangeFrame = changedFrame;
            }
        }
    }

    // From here on the set is rebuilt, which settles any change that was waiting. If the source
    // itself changed, there was no wait and the cover change frame stays 0.
    pending_cover_changes_.erase(key);
    auto set = std::make_shared<GrassOverlaySet>();
    set->version = version;
    set->cover_version = coverVersion;
    set->source_hash = sourceHash;
    set->cover_change_frame = coverChangeFrame;

    std::array<float, 3> low{};
    std::array<float, 3> high{};
    // The first vertex sets both limits; starting from the zeroed arrays would pull the origin
    // into the bounds.
    bool first = true;
    for (const GrassSourceVertex& vertex : *source.vertices) {
        const std::array<float, 3> world = GrassSceneWorldPosition(source, vertex.position);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            low[axis] = first ? world[axis] : std::min(low[axis], world[axis]);
            high[axis] = first ? world[axis] : std::max(high[axis], world[axis]);
        }
        first = false;
    }
    const bool diagnostics = MaskDiagnosticsEnabled();
    for (const GrassSceneMesh* candidate : candidates) {
        const std::size_t added = AppendOverlayTriangles(*candidate, low, high, set->triangles);
        if (diagnostics && added > 0) {
            PrintPair(source, *candidate, added);
        }
    }
    if (diagnostics) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::fprintf(stderr,
                     "KESTROWE_GRASS_MASK prepare source=%016llx overlays=%zu triangles=%zu ms=%.3f version=%016llx\n",
                     static_cast<unsigned long long>(source.geometry), candidates.size(), set->triangles.size(), ms,
                     static_cast<unsigned long long>(set->version));
    }

    // Past the capacity all overlay state is dropped at once, and the raised generation discards a
    // running measurement. The scope stored earlier in this call went with it, so it is put back.
    if (overlay_sets_.size() > kOverlaySetCapacity) {
        ClearOverlayState();
        ++generation_;
        overlay_scopes_[key] = scope;
    }
    // From here the set is reachable only as const, so the measurement thread can read it while it
    // is being handed out.
    std::shared_ptr<const GrassOverlaySet> stored = std::move(set);
    overlay_sets_[key] = stored;
    QueueMaskMeasurement(source, candidates, stored);
    return Handed(stored);
}

// Starts a measurement if somebody wants one and none is running. A source turned away because the
// slot is taken gets another chance when OverlaysFor next reaches this point for it.
void GrassSceneBridge::QueueMaskMeasurement(const GrassSceneMesh& source,
                                            const std::vector<const GrassSceneMesh*>& candidates,
                                            const std::shared_ptr<const GrassOverlaySet>& set) {
    // Comes first because collecting a finished job frees the slot for this one.
    CollectMaskMeasurement();
    // Measuring goes on for two frames after the last call of ObservedMasks: asked at frame 50, it
    // still runs at 52 and stops at 53. A value of 0 means nobody has asked.
    const bool panelLooking = observed_masks_frame_ != 0 && observed_masks_frame_ + 2 >= latest_frame_;
    if (pending_measurement_.valid() || !(panelLooking || MaskDiagnosticsEnabled())) {
        return;
    }
    if (const auto measured = mask_measurements_.find(source.surface_key); measured != mask_measurements_.end()) {
        if (measured->second.version == set->version) {
            return;
        }
        mask_measurements_.erase(measured);
    }
    GrassMaskMeasurementJob job;
    job.candidates.reserve(candidates.size());
    for (const GrassSceneMesh* candidate : candidates) {
        GrassSceneMesh copy = *candidate;
        // The alpha gets a copy of its own, because copying the mesh would leave both threads with
        // the same alpha object.
        copy.overlay_alpha = std::make_shared<GrassOverlayAlpha>(*candidate->overlay_alpha);
        job.candidates.push_back(std::move(copy));
    }
    job.source = source;
    job.set = set;
    job.generation = generation_;
    // The future is empty here, as checked above. Assigning over a running std::async future would
    // block until that job had finished.
    pending_measurement_ = std::async(std::launch::async, RunGrassMaskMeasurement, std::move(job));
}

// Polls without waiting, so a job still running costs the caller nothing. Fetching the result
// empties the future, which lets the next job start even when this one has failed.
void GrassSceneBridge::CollectMaskMeasurement() {
    if (!pending_measurement_.valid() ||
        pending_measurement_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return;
    }
    MaskMeasurement result;
    try {
        result = pending_measurement_.get();
    } catch (const std::exception& error) {
        // A panel figure is not worth an error on the thread that asked: the next source is measured.
        std::fprintf(stderr, "[grass] mask measurement failed: %s\n", error.what());
        return;
    } catch (...) {
        std::fprintf(stderr, "[grass] mask measurement failed: unknown error\n");
        return;
    }
    // The generation rules out results from before a reset, and the version rules out those whose
    // source has since got another set.
    if (result.generation == generation_ && MeasurementCurrent(result)) {
        // The key is read out before the result that holds it is moved away.
        const std::uint64_t key = result.source_key;
        mask_measurements_[key] = std::move(result);
    }
}

bool GrassSceneBridge::MeasurementCurrent(const MaskMeasurement& measurement) const {
    const auto set = overlay_sets_.find(measurement.source_key);
    return set != overlay_sets_.end() && set->second->version == measurement.version;
}

// Returns the current footprints and also records that somebody is looking, which is what makes
// QueueMaskMeasurement start jobs. The first call can therefore come back empty.
std::vector<GrassOverlayFootprint> GrassSceneBridge::ObservedMasks() {
    std::lock_guard lock(mutex_);
    observed_masks_frame_ = latest_frame_;
    CollectMaskMeasurement();
    std::vector<GrassOverlayFootprint> footprints;
    for (const auto& [key, measurement] : mask_measurements_) {
        const auto scope = overlay_scopes_.find(key);
        if (!MeasurementCurrent(measurement) || scope == overlay_scopes_.end() ||
            scope->second.frame + 1 < latest_frame_) {
            continue;
        }
        for (const GrassOverlayFootprint& footprint : measurement.footprints) {
            GrassOverlayFootprint copy = footprint;
            // Callers get the figures without the triangles, which stay in the stored measurement
            // for MaskHighlight.
            copy.triangles.clear();
            footprints.push_back(std::move(copy));
        }
    }
    return footprints;
}

// Passing no selector switches the highlight off. A repeated call moves the deadline on, so a
// highlight lasts only while it is renewed.
void GrassSceneBridge::HighlightMask(std::optional<GrassTextureSelector> selector, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    highlight_ = std::move(selector);
    highlight_deadline_ = now + kHighlightLifetime;
}

std::optional<GrassTextureSelector> GrassSceneBridge::ActiveHighlight(Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    // An expired highlight stays stored but is no longer reported; the moment of the deadline
    // itself still counts as active.
    if (now > highlight_deadline_) {
        return std::nullopt;
    }
    return highlight_;
}

// Turns the measured triangles of the highlighted mask into outlines for one scope. Without an
// active highlight, or before a matching measurement exists, the set comes back with its width and
// opacity but no lines.
WorldDebugLineSet GrassSceneBridge::MaskHighlight(const GrassSceneScope& scope, Clock::time_point now) {
    WorldDebugLineSet set;
    set.width = 2.0f;
    set.hidden_opacity = 0.35f;
    std::lock_guard lock(mutex_);
    if (!highlight_ || now > highlight_deadline_) {
        return set;
    }
    CollectMaskMeasurement();
    constexpr std::array<float, 4> kColor{1.0f, 0.65f, 0.05f, 1.0f};
    for (const auto& [key, measurement] : mask_measurements_) {
        const auto prepared = overlay_scopes_.find(key);
        // The scope has to match exactly, including the frame, so lines are not drawn for a source
        // prepared in another frame.
        if (!MeasurementCurrent(measurement) || prepared == overlay_scopes_.end() || !(prepared->second == scope)) {
            continue;
        }
        for (const GrassOverlayFootprint& footprint : measurement.footprints) {
            // Width and height are compared as they are; a 0 is no wildcard here, unlike in Match.
            if (footprint.mask.Rgba8Hash != highlight_->Rgba8Hash || footprint.mask.Width != highlight_->Width ||
                footprint.mask.Height != highlight_->Height) {
                continue;
            }
            for (const GrassTrianglePositions& triangle : footprint.triangles) {
                for (std::size_t edge = 0; edge < 3; ++edge) {
                    // Checked for each line, so the last outline may be cut short when the limit
                    // is reached.
                    if (set.lines.size() >= kHighlightLineLimit) {
                        return set;
                    }
                    // The remainder closes the outline: edges run from corner 0 to 1, 1 to 2 and 2
                    // back to 0.
                    set.lines.push_back({triangle[edge], triangle[(edge + 1) % 3], kColor});
                }
            }
        }
    }
    return set;
}

}  // namespace Frelk::Wexor
