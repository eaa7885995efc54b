#pragma once
// The process-wide registry through which the renderer's scene pass hands the grass pass the surfaces
// that may carry grass, once per frame each: grass sources, and overlays (decals drawn over the ground)
// whose alpha thins the grass beneath them. It keeps the latest mesh per surface key, indexes the
// sources by observed texture, holds static surfaces to the transform of their first sight (camera noise
// in the reconstructed matrices would otherwise rebuild their placements every frame), refuses overlays
// whose geometry, texture coordinates or transform animate, answers the grass pass's texture-rule
// queries, and builds and caches per source the set of overlay triangles that can thin its grass. While
// the settings panel looks at masks it measures the overlays' footprints on a thread of its own (one job
// at a time, never waited for) and outlines a chosen mask in the scene.
//
// Every operation takes the bridge's mutex for its whole duration (Publish resolves the observed hash
// before); callable from any thread. The bridge touches the texture source cache when it is made, so the
// cache outlives it; its destructor waits for a measurement still running.
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "frelk/wexor/grass/overlays/GrassOverlayFootprint.h"
#include "frelk/wexor/grass/overlays/GrassOverlaySet.h"
#include "frelk/wexor/grass/scene/GrassSceneMesh.h"
#include "frelk/wexor/settings/records/GrassTextureSelector.h"

namespace Frelk::Wexor {

// One frame of one render target: a mesh lies in the scope when all three are its own.
struct GrassSceneScope {
    std::uint64_t frame = 0;
    std::uint64_t room = 0;
    std::uint32_t color_target = 0;
    bool operator==(const GrassSceneScope&) const = default;
};

struct GrassSceneMatch {
    std::uint64_t total = 0;             // meshes of the selector in any scope
    std::vector<GrassSceneMesh> meshes;  // those in the asked scope, by surface key
};

class GrassSceneBridge {
public:
    using Clock = std::chrono::steady_clock;

    // How long a highlight lasts after the call that asked for it: the panel repeats it every frame.
    static constexpr Clock::duration kHighlightLifetime = std::chrono::milliseconds(500);
    static constexpr std::size_t kHistoryCapacity = 4096;  // overlay histories, and static anchors
    static constexpr std::size_t kOverlaySetCapacity = 256;
    static constexpr std::uint64_t kCoverHoldFrames = 20;
    static constexpr std::size_t kHighlightLineLimit = 16384;

    // The footprints of one source's overlays, measured for one version of its overlay set.
    struct MaskMeasurement {
        std::uint64_t source_key = 0;
        std::uint64_t version = 0;
        std::uint64_t generation = 0;  // the bridge's when the measurement was queued
        std::vector<GrassOverlayFootprint> footprints;
    };

    GrassSceneBridge();
    ~GrassSceneBridge();
    GrassSceneBridge(const GrassSceneBridge&) = delete;
    GrassSceneBridge& operator=(const GrassSceneBridge&) = delete;

    static GrassSceneBridge& Instance();

    // Stores or refreshes a mesh; an incomplete one (no geometry or surface key, missing or empty
    // buffers) changes nothing.
    void Publish(GrassSceneMesh mesh);
    // The grass sources of the selector's texture (and size, 0 any, and texture unit); null scope: any.
    GrassSceneMatch Match(const GrassTextureSelector& selector, const GrassSceneScope* scope) const;
    std::vector<GrassSceneMesh> Matching(const GrassTextureSelector& selector, const GrassSceneScope* scope) const;
    // The stored meshes, overlays included.
    std::size_t Size() const;
    // One selector per distinct observed texture and size of the grass sources.
    std::vector<GrassTextureSelector> AvailableTextures() const;

    // The overlay triangles that can thin the source's grass: those of overlays drawn after it into the
    // same target in the same frame and composition sequence; null when there are none. The set is kept
    // and rebuilt only when the source or its overlays change, changes of covering overlays within 20
    // frames of the last such rebuild waiting until they have held for 20 frames. Throws
    // std::system_error when the measurement thread cannot start (the set is kept; a later call retries).
    std::shared_ptr<const GrassOverlaySet> OverlaysFor(const GrassSceneMesh& source);
    // The footprints measured for sources prepared in the latest two frames, without their triangles.
    // Asking keeps the measurements going for the next two frames.
    std::vector<GrassOverlayFootprint> ObservedMasks();
    // Sets (or clears, with none) the highlighted mask for half a second from `now`.
    void HighlightMask(std::optional<GrassTextureSelector> selector, Clock::time_point now = Clock::now());
    // The highlighted selector while its time lasts.
    std::optional<GrassTextureSelector> ActiveHighlight(Clock::time_point now = Clock::now()) const;
    // The outline of the highlighted mask's footprints on the sources last prepared in the scope, at most
    // 16,384 lines, width 2 and hidden opacity 0.35.
    WorldDebugLineSet MaskHighlight(const GrassSceneScope& scope, Clock::time_point now = Clock::now());

    // Drops the meshes (frame 0 stays) and overlay state of frames before `frame`.
    void PruneBeforeFrame(std::uint64_t frame);
    // Drops everything held for one surface key.
    void RemoveInstance(std::uint64_t surfaceKey);
    // Drops one room's meshes, histories and anchors and all overlay state.
    void RemoveRoom(std::uint64_t room);
    // Drops everything; a measurement still running is dropped when it ends.
    void Clear();

    // Copies of the stored grass sources and overlays, by surface key.
    std::vector<GrassSceneMesh> Sources() const;
    std::vector<GrassSceneMesh> Masks() const;

private:
    struct OverlayHistory {
        std::uint64_t uv_version = 0;
        std::uint64_t content_hash = 0;
        std::uint64_t room = 0;
        std::uint64_t frame = 0;               // of the last publication
        std::array<float, 16> model_matrix{};  // at first sight
        bool excluded = false;
    };
    struct StaticAnchor {
        std::uint64_t geometry = 0;
        std::uint64_t content_hash = 0;
        std::uint64_t texture = 0;
        std::uint64_t room = 0;
        std::uint64_t last_use = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::uint8_t texture_slot = 0;
        std::array<float, 16> model_matrix{};
    };
    struct PendingCoverChange {
        std::uint64_t cover_version = 0;
        std::uint64_t since_frame = 0;
    };
    // A stored overlay mesh with its identity in the versions of the overlay sets, kept up to date by
    // publication so that a set that holds is recognised without hashing every overlay again.
    struct OverlayEntry {
        const GrassSceneMesh* mesh = nullptr;
        std::uint64_t identity = 0;
    };

    static std::uint64_t OverlayIdentity(const GrassSceneMesh& overlay);

    // The mesh must be the stored one: the overlay index points at it.
    void IndexMesh(const GrassSceneMesh& mesh);
    void UnindexMesh(const GrassSceneMesh& mesh);
    // Removes the stored mesh of the key, if any.
    void RemoveMesh(std::uint64_t surfaceKey);
    void ResolveStaticAnchor(GrassSceneMesh& mesh);
    // Drops the overlay set, pending cover change, measurement and scope of one source.
    void ForgetOverlayState(std::uint64_t sourceKey);
    void ClearOverlayState();
    void QueueMaskMeasurement(const GrassSceneMesh& source, const std::vector<const GrassSceneMesh*>& candidates,
                              const std::shared_ptr<const GrassOverlaySet>& set);
    void CollectMaskMeasurement();
    // Whether the measurement's source still has an overlay set of the measured version.
    bool MeasurementCurrent(const MaskMeasurement& measurement) const;

    mutable std::mutex mutex_;
    std::map<std::uint64_t, GrassSceneMesh> meshes_;
    std::map<std::uint64_t, std::set<std::uint64_t>> texture_index_;
    std::map<std::uint64_t, OverlayEntry> overlay_index_;  // its size is the number of stored overlays
    std::uint64_t latest_frame_ = 0;
    std::map<std::uint64_t, OverlayHistory> overlay_history_;
    std::map<std::uint64_t, StaticAnchor> static_anchors_;
    std::uint64_t anchor_use_counter_ = 0;
    std::map<std::uint64_t, std::shared_ptr<const GrassOverlaySet>> overlay_sets_;
    std::map<std::uint64_t, PendingCoverChange> pending_cover_changes_;
    std::map<std::uint64_t, GrassSceneScope> overlay_scopes_;
    std::map<std::uint64_t, MaskMeasurement> mask_measurements_;
    std::future<MaskMeasurement> pending_measurement_;
    std::uint64_t generation_ = 0;
    std::uint64_t observed_masks_frame_ = 0;
    std::optional<GrassTextureSelector> highlight_;
    Clock::time_point highlight_deadline_{};
};

}  // namespace Frelk::Wexor
