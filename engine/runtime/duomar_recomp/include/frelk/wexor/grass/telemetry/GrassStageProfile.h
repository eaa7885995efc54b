#pragma once
// The grass stage profile (KESTROWE_GRASS_PROFILE exactly "1", read once): per render thread, a ring of
// the last eight frames' grass stage records (each stage's accumulated milliseconds and count, and the
// named counters of placement, selection and upload), stamped by the frame start. The grass code adds
// to the record of GrassStageCurrentFrame; the frame start reports a frame once its GPU times are known.
// The records are thread-local, so no locks are taken.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace Frelk::Wexor {

inline constexpr std::size_t kGrassStageCount = 25;
// The stages in report order.
inline constexpr std::array<const char*, kGrassStageCount> kGrassStageNames{"source",
                                                                            "overlay",
                                                                            "memo",
                                                                            "eligibility",
                                                                            "texture_hash",
                                                                            "tev",
                                                                            "geometry",
                                                                            "world",
                                                                            "publish",
                                                                            "requests",
                                                                            "placement",
                                                                            "selection",
                                                                            "compaction",
                                                                            "lighting",
                                                                            "shadows",
                                                                            "draw",
                                                                            "prepare",
                                                                            "interaction",
                                                                            "upload",
                                                                            "select_traverse",
                                                                            "select_order",
                                                                            "select_evaluate",
                                                                            "select_assemble",
                                                                            "diagnostics",
                                                                            "select_refine"};

struct GrassStageCounters {
    std::uint64_t memoHit = 0, memoMiss = 0, neitherHit = 0, selectionHit = 0, selectionMiss = 0, placementHit = 0,
                  placementMiss = 0, diskHit = 0, diskMiss = 0, diskReject = 0, diskWrite = 0, selectionUploadReuse = 0,
                  compactionReuse = 0;
    double workerMs = 0.0;
    std::uint64_t signatureRepeat = 0, clipSame = 0, clipChanged = 0, worldInvalidations = 0, selectClusters = 0,
                  selectCandidates = 0, selectEvaluated = 0, selectVisible = 0, rasterDepthBatches = 0,
                  rasterDepthInstances = 0, explicitDepthBatches = 0, explicitDepthInstances = 0, traverseJobs = 0;
    double traverseJobMs = 0.0, traverseMaxJobMs = 0.0;
    std::uint64_t evaluateJobs = 0;
    double evaluateJobMs = 0.0, evaluateMaxJobMs = 0.0;
    std::uint64_t refineJobs = 0;
    double refineJobMs = 0.0, refineMaxJobMs = 0.0;
    std::uint64_t candidateHit = 0, candidateMiss = 0, candidateViolation = 0, selectHash = 0;
    // The surface memo: results used, remembered rejections used, failed refreshes (not in the line yet).
    std::uint64_t memoUsed = 0, memoRejectionUsed = 0, memoRefreshFailed = 0;
};

struct GrassStageFrame {
    std::uint64_t frame = 0;  // the stamp; 0 until stamped
    std::array<double, kGrassStageCount> milliseconds{};
    std::array<std::uint64_t, kGrassStageCount> counts{};
    GrassStageCounters counters;
};

bool GrassStageProfileEnabled();
extern thread_local std::uint64_t GrassStageCurrentFrame;
extern thread_local std::array<GrassStageFrame, 8> GrassStageFrames;

// A stage's index into kGrassStageNames and the records' arrays.
using GrassStage = std::size_t;

// The stage of that name, or kGrassStageCount for a name not in kGrassStageNames; the grass code names its
// stages by these texts so that the report's names stay the one list.
constexpr GrassStage GrassStageIndex(std::string_view name) {
    for (std::size_t i = 0; i < kGrassStageNames.size(); ++i) {
        if (name == kGrassStageNames[i]) {
            return i;
        }
    }
    return kGrassStageNames.size();
}

// Measures one stage: takes the time only while the profile is on; Stop (or the destructor, once) adds the
// elapsed milliseconds and one sample to the stage in the current frame's record.
class GrassStageTimer {
public:
    explicit GrassStageTimer(GrassStage stage);
    ~GrassStageTimer();
    GrassStageTimer(const GrassStageTimer&) = delete;
    GrassStageTimer& operator=(const GrassStageTimer&) = delete;

    void Stop();

private:
    GrassStage stage_;
    bool running_ = false;
    std::chrono::steady_clock::time_point start_{};
};

// Makes the frame current and clears and stamps its ring entry.
void BeginGrassStageFrame(std::uint64_t frame);

// The "KESTROWE_GRASS_PROFILE frame=..." line of a recorded frame with the five GPU times (-1.0 when not
// measured), newline-ended.
std::string FormatGrassStageFrame(const GrassStageFrame& record, double gpuTotalMs, double gpuCompactionMs,
                                  double gpuBladesMs, double gpuShadowsMs, double gpuLightingMs);

// Prints the frame's line when the profile is on and the ring still holds that frame.
void ReportGrassStageFrame(std::uint64_t frame, double gpuTotalMs, double gpuCompactionMs, double gpuBladesMs,
                           double gpuShadowsMs, double gpuLightingMs);

}  // namespace Frelk::Wexor
