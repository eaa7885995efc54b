#pragma once
// What the grass pass reports about its latest frame: why it drew nothing (or that it drew), and the
// counts and timings of the preparation. The pass publishes one whole snapshot per frame; the settings
// page and the diagnostics read copies. The pass itself is not built yet, so until it publishes, the
// snapshot is all zeros with the status "disabled".
//
// Thread-safe: every operation copies under the telemetry's mutex, so readers only see whole snapshots.
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Frelk::Wexor {

// The outcome of a grass frame; the values are stored and shown by number, so they never move.
enum class GrassRenderStatus : std::uint8_t {
    Disabled = 0,
    GeometryProviderUnavailable = 1,
    PipelineUnavailable = 2,
    CameraUnavailable = 3,
    NoTextureRules = 4,
    ZeroBladeBudget = 5,
    TextureMasksUnavailable = 6,
    TextureNotOnEligibleSurface = 7,
    SurfacesOfOtherRenderTarget = 8,
    PlacementBuilding = 9,
    AnchorsRejected = 10,
    AnchorsOutsideVisibility = 11,
    Drawing = 12,
    RendererError = 13,
};

// The fixed text of a status; "unknown" for a value without one.
const char* GrassRenderStatusName(GrassRenderStatus status);

// The statistics of a grass frame, as the settings page and the renderer's smoke line read them; the
// pass fills them (all zero until it exists).
struct GrassRenderTelemetrySnapshot {
    std::uint64_t frame = 0;               // the renderer's frame serial of the preparation
    std::size_t meshes = 0;                // grass source meshes known to the scene bridge
    std::size_t textures = 0;              // distinct source textures among them
    std::uint64_t rules = 0;               // placement rules in the settings
    std::uint64_t masks = 0;               // rules whose texture is available
    std::uint64_t matches = 0;             // meshes matched by the rules
    std::uint64_t scoped = 0;              // matched meshes within the frame's scene scope
    std::uint64_t placements = 0;          // ready placements used this frame
    std::uint64_t ready_placements = 0;    // placement requests answered ready (cache hits)
    std::uint64_t pending_placements = 0;  // placement requests still building (cache misses)
    std::uint64_t builder_pending = 0;     // the placement builder's building entries
    std::size_t clusters = 0;              // placement clusters of the ready placements
    std::uint64_t visibility_nodes = 0;    // visibility hierarchy nodes visited
    std::uint64_t candidate_clusters = 0;  // clusters that passed the visibility test
    std::uint64_t world_cache_hits = 0;    // world-space placement cache: hits, misses, entries
    std::uint64_t world_cache_misses = 0;
    std::size_t world_cache_entries = 0;
    std::uint64_t async_builds_started = 0;  // asynchronous placement builds: started, finished, ms
    std::uint64_t async_builds_finished = 0;
    double async_build_ms = 0;
    std::uint64_t anchors = 0;    // anchors of the ready placements
    std::uint64_t evaluated = 0;  // anchors evaluated by the selection
    std::uint32_t visible_blades = 0;
    std::uint32_t draw_calls = 0;
    std::uint32_t workers = 0;
    bool compact = false;            // the blades were compacted on the GPU
    std::uint64_t upload_bytes = 0;  // upload: bytes, copies, reused uploads
    std::uint64_t upload_copies = 0;
    std::uint64_t upload_reused = 0;
    double placement_ms = 0;
    double selection_ms = 0;
    double upload_ms = 0;
    double copy_ms = 0;
    double cpu_ms = 0;                   // the whole preparation
    std::uint64_t missing_geometry = 0;  // identities of the latest geometry and content the pass lacked
    std::uint64_t missing_content = 0;
    GrassRenderStatus status = GrassRenderStatus::Disabled;
};

class GrassRenderTelemetry {
public:
    // Created on first use, destroyed at exit.
    static GrassRenderTelemetry& Instance();

    // Replaces the stored snapshot; the grass pass calls it once at the end of every preparation.
    void Publish(const GrassRenderTelemetrySnapshot& snapshot);
    GrassRenderTelemetrySnapshot Snapshot() const;
    // Back to the zero snapshot, as at shutdown of the pass.
    void Reset();

private:
    mutable std::mutex mMutex;
    GrassRenderTelemetrySnapshot mSnapshot;
};

}  // namespace Frelk::Wexor
