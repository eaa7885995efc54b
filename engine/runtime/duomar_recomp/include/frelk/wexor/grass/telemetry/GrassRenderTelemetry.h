#pragma once
// What the grass pass reports about its latest frame: why it drew nothing (or that it drew), and the
// counts and timings of the preparation. The pass publishes one whole snapshot per frame; the settings
// page and the diagnostics read copies. Until the pass first publishes, the snapshot is all zeros with
// the status "disabled".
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

// The statistics of a grass frame, as the settings page, the renderer's smoke line and the screenshot
// sidecars read them; the pass fills them (all zero until it exists). The builder fields are the placement
// builder's statistics; the per-frame ones are differences across the preparation.
struct GrassRenderTelemetrySnapshot {
    std::uint64_t frame = 0;               // the renderer's frame serial of the preparation
    std::uint64_t meshes = 0;              // grass source meshes known to the scene bridge
    std::uint64_t textures = 0;            // distinct source texture selectors among them
    std::uint64_t rules = 0;               // placement rules in the settings
    std::uint64_t masks = 0;               // rules whose texture is available
    std::uint64_t matches = 0;             // meshes matched by the rules
    std::uint64_t scoped = 0;              // matched meshes within the frame's scene scope
    std::uint64_t placements = 0;          // ready placements used this frame
    std::uint64_t ready_placements = 0;    // placement requests answered ready
    std::uint64_t pending_placements = 0;  // placement requests still building
    std::uint64_t builder_pending = 0;     // the placement builder's building entries
    std::uint64_t builder_entries = 0;     // the placement builder's entries
    std::uint64_t clusters = 0;            // placement clusters of the ready placements
    std::uint64_t visibility_nodes = 0;    // visibility nodes tested
    std::uint64_t candidate_clusters = 0;  // clusters that passed the coarse test
    std::uint64_t builder_ready_hits = 0;  // the builder's ready answers during this frame
    std::uint64_t builder_misses = 0;      // the builder's queued builds during this frame
    std::uint64_t builder_builds = 0;      // the builder's completed builds so far
    std::uint64_t builder_failures = 0;    // the builder's failed builds so far
    std::uint64_t anchors = 0;             // anchors of the ready placements
    std::uint64_t evaluated = 0;           // anchors evaluated by the selection
    std::uint32_t visible_blades = 0;
    std::uint32_t draw_calls = 0;
    std::uint32_t cluster_instances = 0;        // cluster draw records prepared
    std::uint32_t cluster_blades = 0;           // blades in those records
    std::uint32_t prepared_draw_clusters = 0;   // mid-range draw clusters prepared
    std::uint32_t large_draw_clusters = 0;      // mid-range draw clusters over their size limit
    std::uint32_t maximum_cluster_members = 0;  // largest mid-range cluster membership
    std::uint32_t capacity_limited_ranges = 0;  // mid-range ranges cut by capacity
    std::uint32_t workers = 0;                  // selection workers used
    std::uint64_t upload_bytes = 0;             // bytes uploaded this frame: in all, per frame, static
    std::uint64_t dynamic_upload_bytes = 0;
    std::uint64_t static_upload_bytes = 0;
    std::uint64_t miss_geometry = 0;  // geometry and source version of the last request still building
    std::uint64_t miss_content = 0;
    double placement_ms = 0;
    double build_ms = 0;  // the builder's summed job milliseconds so far
    double selection_ms = 0;
    double upload_ms = 0;
    double cpu_ms = 0;            // the whole preparation
    bool prepared = false;        // the frame was prepared for drawing (with the status "drawing")
    bool gpu_compaction = false;  // the blades were compacted on the GPU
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
