/*
 * Formats a telemetry snapshot of the grass renderer as one log line, at a limited rate. Due
 * decides from the caller's state whether a line is owed; if so, the state is advanced and the
 * text is built in a buffer that grows to fit. An empty result means either that no line is due or
 * that formatting failed.
 */
#include "frelk/backends/vulkan/NativePicaGrassSmokeLine.h"

#include <cstdio>
#include <vector>

namespace Frelk {

namespace {

using ull = unsigned long long;

// With lastFrame at 100 the next line is due at frame 115, or at 105 when placements are pending
// or the CPU time exceeds 16 ms. The first three calls and any change of status report at once.
bool Due(const NativePicaGrassSmokeState& state, const Wexor::GrassRenderTelemetrySnapshot& s) {
    const bool loaded = s.pending_placements != 0 || s.cpu_ms > 16.0;
    return state.reports < 3 || s.frame >= state.lastFrame + 15 || (loaded && s.frame >= state.lastFrame + 5) ||
           s.status != state.lastStatus;
}

}  // namespace

std::optional<std::string> NativePicaGrassSmokeLine(NativePicaGrassSmokeState& state,
                                                    const Wexor::GrassRenderTelemetrySnapshot& s, bool cameraValid,
                                                    std::string_view unavailableReason) {
    if (!Due(state, s)) {
        return std::nullopt;
    }
    // The state advances before formatting, so a failed format also uses up its turn.
    ++state.reports;
    state.lastFrame = s.frame;
    state.lastStatus = s.status;
    // A string_view need not end in a zero byte, which %s requires, hence the copy.
    const std::string reason(unavailableReason);
    std::vector<char> buffer(1024);
    for (;;) {
        const int written = std::snprintf(
            buffer.data(), buffer.size(),
            "WEXOR grass smoke: frame=%llu status=%s camera=%d meshes=%llu textures=%llu rules=%llu masks=%llu "
            "matches=%llu scoped=%llu placements=%llu cache=%llu/%llu pending=%llu clusters=%llu "
            "visibility_nodes=%llu candidate_clusters=%llu world_cache=%llu/%llu/%llu async_build=%llu/%llu/%.3f "
            "anchors=%llu evaluated=%llu blades=%u draws=%u workers=%u compact=%d upload=%llu/%llu/%llu "
            "place_ms=%.3f select_ms=%.3f copy_ms=%.3f cpu_ms=%.3f miss_geometry=%llx miss_content=%llx "
            "reason=%s\n",
            static_cast<ull>(s.frame), Wexor::GrassRenderStatusName(s.status), cameraValid ? 1 : 0,
            static_cast<ull>(s.meshes), static_cast<ull>(s.textures), static_cast<ull>(s.rules),
            static_cast<ull>(s.masks), static_cast<ull>(s.matches), static_cast<ull>(s.scoped),
            static_cast<ull>(s.placements), static_cast<ull>(s.ready_placements),
            static_cast<ull>(s.pending_placements), static_cast<ull>(s.builder_pending), static_cast<ull>(s.clusters),
            static_cast<ull>(s.visibility_nodes), static_cast<ull>(s.candidate_clusters),
            static_cast<ull>(s.builder_ready_hits), static_cast<ull>(s.builder_misses),
            static_cast<ull>(s.builder_entries), static_cast<ull>(s.builder_builds),
            static_cast<ull>(s.builder_failures), s.build_ms, static_cast<ull>(s.anchors),
            static_cast<ull>(s.evaluated), s.visible_blades, s.draw_calls, s.workers, s.gpu_compaction ? 1 : 0,
            static_cast<ull>(s.upload_bytes), static_cast<ull>(s.dynamic_upload_bytes),
            static_cast<ull>(s.static_upload_bytes), s.placement_ms, s.selection_ms, s.upload_ms, s.cpu_ms,
            static_cast<ull>(s.miss_geometry), static_cast<ull>(s.miss_content), reason.c_str());
        if (written < 0) {
            return std::nullopt;
        }
        // snprintf returns the length without the terminator, so a result equal to the buffer size
        // was cut short. A 1500-character line resizes the buffer to 1501 and fits on the second
        // pass.
        if (static_cast<std::size_t>(written) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(written));
        }
        buffer.resize(static_cast<std::size_t>(written) + 1);
    }
}

}  // namespace Frelk
