#pragma once
// In rooms whose scene environment casts shadows from interior shells, the opaque draws of the room among
// the directional map's casters are replaced by the room's precomputed shells: their triangles carry the
// sector masks that keep the sun out of closed rooms, which the game's own room geometry cannot. Room-shell
// problems never fail the map: the native casters then stay, and the status says why. Render thread only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterPipelines.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"

namespace Frelk::Wexor {

// One caster of the directional map: a native draw with its pipeline, or a room shell (no draw record)
// with the shell pipeline and the shell's uploaded vertices.
struct NriDirectionalShadowCaster {
    const RendererDuomar::PicaResolvedDrawRecord* record = nullptr;
    nri::Pipeline* pipeline = nullptr;
    const RendererDuomar::RoomShadowShell* shell = nullptr;
    const NriDirectionalShadowCasterPipelines::ShellGpu* shellBuffer = nullptr;
};

// What the map's caster gathering counted before the replacement, for the report line.
struct RoomShadowShellReplacementCounts {
    std::size_t nativeCandidates = 0;
    std::size_t rejectAlphaProgram = 0;
    std::size_t rejectPipeline = 0;
};

// Replaces the room candidates among `kept` by one caster per shell with triangles of the selected
// scene, or leaves `kept` as it was; the report's status says which ("replaced", a selection status,
// "pipeline_failed", "caster_limit" or "upload_failed").
RoomShadowShellReport ReplaceRoomShadowCasters(NriDirectionalShadowCasterPipelines& pipelines,
                                               std::vector<NriDirectionalShadowCaster>& kept,
                                               const DirectionalShadowFramePlan& plan, std::uint64_t frameId,
                                               const RoomShadowShellReplacementCounts& counts);

// The replacement as the map runs it: the report line goes to standard error when the limiter lets it
// (at most one per two seconds of `now`, the first at once).
RoomShadowShellReport ReplaceRoomShadowCastersAndReport(NriDirectionalShadowCasterPipelines& pipelines,
                                                        std::vector<NriDirectionalShadowCaster>& kept,
                                                        const DirectionalShadowFramePlan& plan, std::uint64_t frameId,
                                                        const RoomShadowShellReplacementCounts& counts,
                                                        RoomShadowShellReportLimiter& limiter,
                                                        std::chrono::steady_clock::time_point now);

}  // namespace Frelk::Wexor
