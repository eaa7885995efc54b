/*
 * Replaces the room casters of a directional shadow frame with shell casters that share one
 * pipeline. The casters' draw records select a scene, its shells are uploaded into a separate
 * list, and the caster list is edited last, once every step that can fail has passed. The returned
 * report carries the outcome as a status, and the second function also prints it when its limiter
 * allows.
 */
#include "frelk/wexor/passes/shadows/NriRoomShadowShellReplacement.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Frelk::Wexor {

RoomShadowShellReport ReplaceRoomShadowCasters(NriDirectionalShadowCasterPipelines& pipelines,
                                               std::vector<NriDirectionalShadowCaster>& kept,
                                               const DirectionalShadowFramePlan& plan, std::uint64_t frameId,
                                               const RoomShadowShellReplacementCounts& counts) {
    std::vector<const RendererDuomar::PicaResolvedDrawRecord*> records;
    records.reserve(kept.size());
    // Casters without a draw record take no part in the selection.
    for (const NriDirectionalShadowCaster& caster : kept) {
        if (caster.record != nullptr) records.push_back(caster.record);
    }
    RoomShadowShellReport report;
    report.frameId = frameId;
    report.nativeCandidates = counts.nativeCandidates;
    report.nativeDrawable = kept.size();
    report.rejectAlphaProgram = counts.rejectAlphaProgram;
    report.rejectPipeline = counts.rejectPipeline;
    report.selection = SelectPicaRoomShadowScene(records);
    report.status = report.selection.status;
    // Rooms and scope are filled in before the scene is checked, so a report without a replacement
    // can still carry them.
    if (const RendererDuomar::RoomShadowShellScene* first = report.selection.firstSnapshot; first != nullptr) {
        report.rooms = first->instances.size();
        report.scope = first->identity;
    }
    const RendererDuomar::RoomShadowShellScene* scene = report.selection.scene;
    if (scene == nullptr) {
        return report;
    }
    nri::Pipeline* shellPipeline = pipelines.ShellPipeline(plan);
    if (shellPipeline == nullptr) {
        report.status = "pipeline_failed";
        return report;
    }
    std::vector<const RendererDuomar::RoomShadowShell*> shells;
    for (const RendererDuomar::RoomShadowShellInstance& instance : scene->instances) {
        // The list holds plain pointers that end up in the casters, so the shells must outlive the
        // caster list.
        if (instance.shell != nullptr && !instance.shell->indices.empty()) shells.push_back(instance.shell.get());
    }
    // The room casters are still in the list here, so the sum is an upper bound on the final size.
    if (kept.size() + shells.size() > kDirectionalShadowCasterLimit) {
        report.status = "caster_limit";
        return report;
    }
    // Shell casters gather here first, so a failed upload on a later shell returns with the caster
    // list untouched.
    std::vector<NriDirectionalShadowCaster> appended;
    std::size_t triangles = 0;
    for (const RendererDuomar::RoomShadowShell* shell : shells) {
        const NriDirectionalShadowCasterPipelines::ShellGpu* buffer = pipelines.ShellBuffer(*shell, frameId);
        if (buffer == nullptr) {
            report.status = "upload_failed";
            return report;
        }
        appended.push_back({nullptr, shellPipeline, shell, buffer});
        // Three indices make a triangle: a shell with 36 indices adds 12.
        triangles += shell->indices.size() / 3;
    }
    // The remaining casters keep their relative order, and those without a record always stay.
    const auto removed = std::remove_if(kept.begin(), kept.end(), [](const NriDirectionalShadowCaster& caster) {
        return caster.record != nullptr && PicaRoomShadowCandidate(*caster.record);
    });
    // This has to be counted before the erase, which moves the end of the list.
    report.nativeCasters = static_cast<std::size_t>(kept.end() - removed);
    kept.erase(removed, kept.end());
    kept.insert(kept.end(), appended.begin(), appended.end());
    report.shellTriangles = triangles;
    report.status = "replaced";
    return report;
}

RoomShadowShellReport ReplaceRoomShadowCastersAndReport(NriDirectionalShadowCasterPipelines& pipelines,
                                                        std::vector<NriDirectionalShadowCaster>& kept,
                                                        const DirectionalShadowFramePlan& plan, std::uint64_t frameId,
                                                        const RoomShadowShellReplacementCounts& counts,
                                                        RoomShadowShellReportLimiter& limiter,
                                                        std::chrono::steady_clock::time_point now) {
    RoomShadowShellReport report = ReplaceRoomShadowCasters(pipelines, kept, plan, frameId, counts);
    // The limiter governs the printing alone; the caller gets the report either way.
    if (limiter.Due(now)) {
        const std::string line = FormatRoomShadowShellReport(report);
        std::fputs(line.c_str(), stderr);
    }
    return report;
}

}  // namespace Frelk::Wexor
