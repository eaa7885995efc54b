#pragma once
// What the grass pass reports about its latest frame: why it drew nothing (or that it drew), and the
// counts and timings of the preparation. The pass publishes one whole snapshot per frame; the settings
// page and the diagnostics read copies. The pass itself is not built yet, so until it publishes, the
// snapshot is all zeros with the status "disabled".
//
// Thread-safe: every operation copies under the telemetry's mutex, so readers only see whole snapshots.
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

// The fields of a grass frame's statistics that are read so far; the pass fills them.
struct GrassRenderTelemetrySnapshot {
    std::uint64_t rules = 0;               // placement rules in the settings
    std::uint64_t masks = 0;               // rules whose texture is available
    std::uint64_t matches = 0;             // meshes matched by the rules
    std::uint64_t scoped = 0;              // matched meshes within the frame's scene scope
    std::uint64_t placements = 0;          // ready placements used this frame
    std::uint64_t ready_placements = 0;    // placement requests answered ready (cache hits)
    std::uint64_t pending_placements = 0;  // placement requests still building (cache misses)
    std::uint64_t builder_pending = 0;     // the placement builder's building entries
    std::uint64_t anchors = 0;             // anchors of the ready placements
    std::uint64_t evaluated = 0;           // anchors evaluated by the selection
    std::uint32_t visible_blades = 0;
    std::uint32_t draw_calls = 0;
    std::uint32_t workers = 0;
    std::uint64_t upload_bytes = 0;
    double placement_ms = 0;
    double selection_ms = 0;
    double upload_ms = 0;
    double cpu_ms = 0;  // the whole preparation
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
