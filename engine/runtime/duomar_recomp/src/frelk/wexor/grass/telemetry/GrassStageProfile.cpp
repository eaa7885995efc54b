/*
 * Collects times and counters per grass stage for recent frames and writes them to stderr as one
 * line per frame. BeginGrassStageFrame claims a slot in a ring of eight records, timers add to the
 * slot of the current frame, and ReportGrassStageFrame prints it later together with the GPU
 * times. The ring and the current frame number are thread-local, so these calls have to be made on
 * the same thread to meet in one record.
 */
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"

#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

namespace Frelk::Wexor {

thread_local std::uint64_t GrassStageCurrentFrame = 0;
thread_local std::array<GrassStageFrame, 8> GrassStageFrames{};

bool GrassStageProfileEnabled() {
    // Only the exact value "1" turns profiling on, and it is read once per process.
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_GRASS_PROFILE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void BeginGrassStageFrame(std::uint64_t frame) {
    GrassStageCurrentFrame = frame;
    // Frame 11 takes slot 3 and wipes what frame 3 left there, so a report can come at most seven
    // frames after its own frame began.
    GrassStageFrame& record = GrassStageFrames[frame % GrassStageFrames.size()];
    record = GrassStageFrame{};
    record.frame = frame;
}

std::string FormatGrassStageFrame(const GrassStageFrame& record, double gpuTotalMs, double gpuCompactionMs,
                                  double gpuBladesMs, double gpuShadowsMs, double gpuLightingMs) {
    std::string line = fmt::format("KESTROWE_GRASS_PROFILE frame={}", record.frame);
    // Both values are printed for each stage, even when it did not run, so the set of fields is
    // the same on every line.
    for (std::size_t i = 0; i < kGrassStageCount; ++i) {
        line += fmt::format(" {}_ms={:.6f} {}_n={}", kGrassStageNames[i], record.milliseconds[i], kGrassStageNames[i],
                            record.counts[i]);
    }
    const GrassStageCounters& c = record.counters;
    line += fmt::format(
        " memo_hit={} memo_miss={} neither_hit={} selection_hit={} selection_miss={} placement_hit={} "
        "placement_miss={} disk_hit={} disk_miss={} disk_reject={} disk_write={} selection_upload_reuse={} "
        "compaction_reuse={} gpu_total_ms={:.6f} gpu_compaction_ms={:.6f} gpu_blades_ms={:.6f} "
        "gpu_shadows_ms={:.6f} gpu_lighting_ms={:.6f} worker_ms={:.6f}",
        c.memoHit, c.memoMiss, c.neitherHit, c.selectionHit, c.selectionMiss, c.placementHit, c.placementMiss,
        c.diskHit, c.diskMiss, c.diskReject, c.diskWrite, c.selectionUploadReuse, c.compactionReuse, gpuTotalMs,
        gpuCompactionMs, gpuBladesMs, gpuShadowsMs, gpuLightingMs, c.workerMs);
    // Each further piece starts with a space and only the last one ends with a newline, which
    // keeps the record on a single line.
    line += fmt::format(
        " signature_repeat={} clip_same={} clip_changed={} world_invalidations={} select_clusters={} "
        "select_candidates={} select_evaluated={} select_visible={} raster_depth_batches={} "
        "raster_depth_instances={} explicit_depth_batches={} explicit_depth_instances={}",
        c.signatureRepeat, c.clipSame, c.clipChanged, c.worldInvalidations, c.selectClusters, c.selectCandidates,
        c.selectEvaluated, c.selectVisible, c.rasterDepthBatches, c.rasterDepthInstances, c.explicitDepthBatches,
        c.explicitDepthInstances);
    line += fmt::format(
        " traverse_jobs={} traverse_job_ms={:.6f} traverse_max_job_ms={:.6f} evaluate_jobs={} "
        "evaluate_job_ms={:.6f} evaluate_max_job_ms={:.6f} refine_jobs={} refine_job_ms={:.6f} "
        "refine_max_job_ms={:.6f} candidate_hit={} candidate_miss={} candidate_violation={} select_hash={:016x}\n",
        c.traverseJobs, c.traverseJobMs, c.traverseMaxJobMs, c.evaluateJobs, c.evaluateJobMs, c.evaluateMaxJobMs,
        c.refineJobs, c.refineJobMs, c.refineMaxJobMs, c.candidateHit, c.candidateMiss, c.candidateViolation,
        c.selectHash);
    return line;
}

void ReportGrassStageFrame(std::uint64_t frame, double gpuTotalMs, double gpuCompactionMs, double gpuBladesMs,
                           double gpuShadowsMs, double gpuLightingMs) {
    const GrassStageFrame& record = GrassStageFrames[frame % GrassStageFrames.size()];
    // A differing number means the slot was since given to another frame; printing it would pair
    // these GPU times with the wrong stage times.
    if (!GrassStageProfileEnabled() || record.frame != frame) {
        return;
    }
    std::fputs(
        FormatGrassStageFrame(record, gpuTotalMs, gpuCompactionMs, gpuBladesMs, gpuShadowsMs, gpuLightingMs).c_str(),
        stderr);
}

GrassStageTimer::GrassStageTimer(GrassStage stage) : stage_(stage) {
    // With profiling off the clock is not read and Stop returns at once.
    if (stage_ < kGrassStageCount && GrassStageProfileEnabled()) {
        running_ = true;
        start_ = std::chrono::steady_clock::now();
    }
}

GrassStageTimer::~GrassStageTimer() {
    Stop();
}

void GrassStageTimer::Stop() {
    if (!running_) {
        return;
    }
    // Cleared first so that the destructor adds nothing after an explicit Stop.
    running_ = false;
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    // Time goes to the frame that is current when the timer stops, not when it started. Values add
    // up, so a stage run several times in a frame shows its total and the number of runs.
    GrassStageFrame& record = GrassStageFrames[GrassStageCurrentFrame % GrassStageFrames.size()];
    record.milliseconds[stage_] += elapsed;
    record.counts[stage_] += 1;
}

}  // namespace Frelk::Wexor
