// The second half of the grass frame preparation: which blades are drawn and how. The selection runs on
// the CPU (on the pass's workers) or on the GPU; its roots become the frame's visible root list and draw
// batches, mid-range blades are grouped into multi-child draws, the compactor (or the CPU as a fallback)
// expands the roots into blade instances, the shadow grid is evaluated, and the per-frame buffers and the
// descriptor set are written.
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/interaction/GrassCollisionPush.h"
#include "frelk/wexor/grass/pass/GrassShadowFocus.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPassImpl.h"
#include "frelk/wexor/grass/selection/GrassAnchorUnpacking.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowHistorySnapshot.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::Wexor {
namespace {

using Clock = std::chrono::steady_clock;

// The 64-bit FNV-1a offset basis. VisibleRootsHash mixes whole words rather than single bytes, so
// its results only compare with other results of that function, not with a standard FNV-1a digest
// of the same data.
constexpr std::uint64_t kHashBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kHashPrime = 0x100000001b3ull;
// The last bin breaks the pattern of the others: it maps to segment level 0, while bin i elsewhere
// maps to level i / 2 + 1. Both the CPU and the GPU batch builders test for it before they apply
// the formula.
constexpr std::uint32_t kTuftBin = kGrassSelectionBinCount - 1;
constexpr std::uint32_t kGroupedBins = 4;  // bins 0..3: the one- and two-segment mid-range blades
// Lives in the top bit of the segment mode push constant, above the small level number, so a
// single word carries both. It marks draws whose range indexes midrangeDraws instead of the
// visible root list.
constexpr std::uint32_t kGroupedFlag = 1u << 31;
// Splitting a selection over the workers only pays when it is large.
constexpr std::size_t kParallelCandidates = 8192;
// Sets the job count: 20000 candidates give 20000 / 4096 = 4 jobs if at least four workers exist.
// At the threshold of 8192 the division gives 2, so a selection that qualifies for splitting gets
// at least two jobs.
constexpr std::size_t kCandidatesPerJob = 4096;
constexpr std::uint64_t kParallelClusterBlades = 16384;
constexpr std::uint64_t kClusterBladesPerJob = 8192;
// With less budget than this left, the selection stays serial. A serial walk stops exactly at the
// budget, whereas parallel jobs each walk up to the whole remaining budget and have their surplus
// thrown away afterwards.
constexpr std::uint32_t kParallelBudget = 8192;
// Used for both the candidate list and the anchors of the instance fill. It is a distance in
// elements, and both loops check it against their own end before they look ahead.
constexpr std::size_t kPrefetchDistance = 16;
// The CPU instance fill builds this many instances at a time: 16 x 68 bytes are 17 whole cache lines, so a
// block that starts on a line ends on one.
constexpr std::size_t kFillBlock = 16;
// 16 x 17 = 272 words, or 1088 bytes. StoreInstanceBlock takes its streaming path only for exactly
// this size, and the size being a multiple of four words lets its loop finish without a remainder.
constexpr std::size_t kFillBlockWords = kFillBlock * kGrassInstanceWords;
static_assert(kFillBlockWords * 4 % 64 == 0);
// The CPU instance fill runs on one worker per this many roots, from two on: it is bound by memory traffic,
// which a few workers already saturate. The workers take chunks of whole blocks (so that every chunk starts
// on a cache line as the first one does), small enough to share out evenly.
constexpr std::size_t kRootsPerFillJob = 32768;
// 4096 roots. Being a multiple of kFillBlock, it leaves a short block only at the end of the last
// chunk; a chunk that was not a multiple would end on a partial block each time and push the next
// chunk off its cache line.
constexpr std::size_t kFillChunk = 256 * kFillBlock;

constexpr GrassStage kSelectionStage = GrassStageIndex("selection");
constexpr GrassStage kCompactionStage = GrassStageIndex("compaction");
constexpr GrassStage kShadowsStage = GrassStageIndex("shadows");
constexpr GrassStage kUploadStage = GrassStageIndex("upload");
// The evaluate and assemble timers run once per placement inside the scope of the selection timer,
// so their times are parts of the selection time and must not be added to it.
constexpr GrassStage kEvaluateStage = GrassStageIndex("select_evaluate");
constexpr GrassStage kAssembleStage = GrassStageIndex("select_assemble");
constexpr GrassStage kDiagnosticsStage = GrassStageIndex("diagnostics");

// The environment is read once, on the first call, and later changes to it have no effect. Any
// value switches the diagnostics on, even an empty one, because only the presence of the variable
// is tested.
bool SelectionDiagnosticsEnabled() {
    static const bool on = std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr;
    return on;
}

double ElapsedMs(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The modulo turns the running frame number into a slot of a fixed ring, so the reference belongs
// to the current frame only and should be fetched again rather than kept. In this pass it is
// called outside the job bodies, which keep their own counts instead.
GrassStageCounters& StageCounters() {
    return GrassStageFrames[GrassStageCurrentFrame % GrassStageFrames.size()].counters;
}

// What one candidate-refinement job counted.
struct FusedStats {
    // Each job owns one element of the stats vector, so the counts need no atomics and are summed
    // after the jobs have ended. This one includes blades that were rejected.
    std::uint64_t examined = 0;
    std::uint64_t selected = 0;
    std::uint64_t clusters = 0;
    // Counts the whole passing prefix of every refined cluster, including the part left unwalked
    // when the budget ends the walk early, so it can exceed the examined count.
    std::uint64_t clusterAnchors = 0;
};

// How far a blade reaches beyond its root, in blade heights: its bend and curl, and with far tufts the
// spread of a tuft's blades.
float BladeRadiusScale(const InteractiveGrassSettings& settings) {
    const GrassAppearanceSettings& a = settings.Appearance;
    const GrassPerformanceSettings& p = settings.Performance;
    // The sideways reach for a blade of height 1. Together with that height it forms a right
    // triangle whose hypotenuse is the reach from the root. With a maximum bend of 0.5, no shape
    // variation and a curvature of 0.25, e is 0.75 and the result is 1.25 blade heights.
    const float e =
        settings.TavikInteraction.MaximumBend + a.ShapeVariation * 0.35f + a.BladeCurvature * (a.ShapeVariation + 1.0f);
    float t = 0.0f;
    if (p.FarTuftsEnabled) {
        // The tuft's width is divided by the smallest blade height, because the result is later
        // multiplied by each blade's own height and must still cover the shortest one. Width 0.02,
        // spread 1.5 and 5 blades give 0.02 x 7 = 0.14; over a height of 0.2 that adds 0.7. The
        // floor of 0.001 prevents a division by zero.
        t = settings.Generation.BladeWidthMax *
            (p.FarTuftSpread * (static_cast<float>(p.FarTuftBladeCount) - 1.0f) + 1.0f) /
            std::max(settings.Generation.BladeHeightMin, 0.001f);
    }
    return std::sqrt(e * e + 1.0f) + t;
}

// The push constants of a batch: the placement's transform block, then projection flag, segment mode,
// blades per instance and environment index.
GrassState BatchState(const GrassPreparedPlacement& prepared, std::uint32_t segmentMode, std::uint32_t blades,
                      std::uint32_t placementIndex) {
    GrassState state;
    state.position_to_clip = prepared.position_to_clip;
    state.jitter_ndc = prepared.jitter_ndc;
    state.depth_state = prepared.depth_state;
    // The order matters beyond the shader: when a cached selection is reused, SelectAndUpload
    // reads entries 1 and 2 back from the old batch to rebuild its state, so the segment mode with
    // its grouped bit and the blade count have to stay in these places.
    state.flags = {prepared.projection, segmentMode, blades, placementIndex};
    return state;
}

// What one evaluation of cluster work reads; shared read-only by the jobs.
struct EvaluationContext {
    // These are references, so the placement, the prepared record and the evaluator have to
    // outlive every job that uses the context. They are locals or frame data of SelectAndUpload,
    // which reads the jobs' results before they go out of scope.
    const GrassWorldPlacement& placement;
    const GrassPreparedPlacement& prepared;
    const GrassLodEvaluator& evaluator;
    float drawDistanceSquared = 0.0f;
    float bladeRadiusScale = 1.0f;
};

// Examined counts every anchor walked, kept or not, while selected stays at or below the budget
// passed in. Callers subtract selected from their own remaining budget before they evaluate the
// next cluster.
struct Evaluated {
    std::uint64_t examined = 0;
    std::uint32_t selected = 0;
};

// Walks a cluster's passing prefix and places every blade the camera keeps into its draw bin, at most
// `budget` of them.
Evaluated EvaluateWork(const EvaluationContext& context, const GrassClusterWork& work, std::uint32_t budget,
                       GrassSelectionBins& bins) {
    Evaluated result;
    const GrassWorldPlacement& placement = context.placement;
    // An index outside the placement's clusters yields an empty result instead of an error, so the
    // caller simply goes on with its next work item.
    if (work.cluster >= placement.clusters.size()) {
        return result;
    }
    const GrassPoint& camera = context.prepared.selection_camera;
    // work.end is an anchor index, not a count, and is exclusive. It is clamped to the culling
    // array; the same index is used below for placement.instances, so that array has to be at
    // least as long as the culling one.
    const std::uint32_t end =
        std::min<std::uint32_t>(work.end, static_cast<std::uint32_t>(placement.cullingAnchors.size()));
    for (std::uint32_t a = placement.clusters[work.cluster].firstInstance; a < end && result.selected < budget; ++a) {
        ++result.examined;
        const GrassWorldCullingAnchor& culling = placement.cullingAnchors[a];
        const float dx = culling.position[0] - camera[0];
        const float dy = culling.position[1] - camera[1];
        const float dz = culling.position[2] - camera[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Comparing squares saves the square root for blades that are too far away. The loop goes
        // on rather than stopping, because the anchors of a prefix are not assumed to be sorted by
        // distance.
        if (d2 > context.drawDistanceSquared) {
            continue;
        }
        const GrassLodDecision decision = context.evaluator.Resolve(std::sqrt(d2), culling.visibility);
        if (!decision.visible) {
            continue;
        }
        // Only work marked partial pays for a frustum test per blade, and only after the cheaper
        // tests have passed, since this one reads a second anchor array. The sphere covers the
        // bent blade: height 0.5, radius scale 1.25 and half width 0.01 give 0.625 + 0.02 = 0.645.
        if (work.partial) {
            const GrassWorldAnchor& anchor = placement.instances[a];
            if (!GrassSphereIntersectsFrustum(context.prepared.position_to_clip, context.prepared.frustum_radius_scale,
                                              anchor.position,
                                              anchor.height * context.bladeRadiusScale + 2.0f * anchor.halfWidth)) {
                continue;
            }
        }
        // Bins hold frame-wide anchor indices, not indices into the placement: anchor 40 of a
        // placement whose first anchor is 1000 is stored as 1040. StaticAnchor and the instance
        // fill turn that back into a placement and a local index.
        bins[GrassSelectionBin(decision)].push_back(a + context.prepared.first_anchor);
        ++result.selected;
    }
    return result;
}

std::uint64_t VisibleRootsHash(std::span<const std::uint32_t> roots, std::span<const GrassDrawBatch> batches) {
    std::uint64_t h = kHashBasis;
    // Each step multiplies the running value, so the hash depends on the order of the roots as
    // well as on the set of them.
    for (std::uint32_t word : roots) {
        h = (h ^ word) * kHashPrime;
    }
    for (const GrassDrawBatch& batch : batches) {
        // Packs a batch into one word: first 3, count 10, level 2 and one blade give
        // 0x000000030201000A. Level and blades are XORed onto the upper half of the count, so the
        // fields stay separate for counts below 65536.
        const std::uint64_t mixed = ((std::uint64_t{batch.first} << 32) | batch.count) ^
                                    (std::uint64_t{batch.segmentLevel} << 24) ^
                                    (std::uint64_t{batch.bladesPerInstance} << 16);
        h = (h ^ mixed) * kHashPrime;
    }
    return h;
}

// Writes a built block of CPU instances into the mapped instance buffer. A whole block that starts on 16
// bytes goes out as streaming stores: they do not read the lines they overwrite first (a large fill is
// several megabytes, beyond the caches) and keep those lines out of the caches the next steps use.
void StoreInstanceBlock(std::uint32_t* out, const std::uint32_t* block, std::size_t words) {
#if defined(__SSE2__)
    // The block is read with aligned loads, which fault on an address that is not a multiple of
    // 16, so callers must pass an aligned block. Only the destination is tested here; a short last
    // block or an unaligned destination goes through the plain copy below.
    if (words == kFillBlockWords && reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
        for (std::size_t w = 0; w < words; w += 4) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + w),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(block + w)));
        }
        return;
    }
#endif
    std::memcpy(out, block, words * 4);
}

// Streaming stores are ordered after the ones before them only by a fence: the range's instances are all
// visible before its job is reported finished and the buffer is handed to the device.
void FinishInstanceStores() {
#if defined(__SSE2__)
    // The fence orders the stores of the thread that executes it, so it has to run on the thread
    // that wrote the instances. That is why each fill range ends with its own call instead of one
    // call after all jobs.
    _mm_sfence();
#endif
}

// Fills the caller's info and leaves its address in the write. Both must stay where they are until
// vkUpdateDescriptorSets has read them, which is why the caller keeps them in arrays of fixed
// size.
void WriteBufferDescriptor(VkWriteDescriptorSet& write, VkDescriptorBufferInfo& info, VkDescriptorSet set,
                           std::uint32_t binding, VkBuffer buffer, VkDeviceSize offset, VkDeviceSize range) {
    // A range of 0 is not valid in Vulkan, so it is free to mean the rest of the buffer from the
    // offset on. The visible list's binding relies on this.
    info = {buffer, offset, range == 0 ? VK_WHOLE_SIZE : range};
    write = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    write.dstSet = set;
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    write.pBufferInfo = &info;
}

}  // namespace

// Turns a frame-wide anchor index into the anchor itself. With first anchors 0, 100 and 250, index
// 120 finds the entry 250 at position 2, steps back to placement 1 and reads its local anchor 20.
// firstAnchors must be ascending and parallel to anchorSpans, and the index must be below
// totalAnchors; callers check that, as nothing here does.
const GrassWorldAnchor& InteractiveGrassPass::Impl::StaticAnchor(std::uint32_t index) const {
    // The last active placement whose first anchor is not above the index.
    const auto after = std::upper_bound(firstAnchors.begin(), firstAnchors.end(), index);
    const std::size_t placement = static_cast<std::size_t>(after - firstAnchors.begin()) - 1;
    return anchorSpans[placement][index - firstAnchors[placement]];
}

// Chooses the blades, builds their batches and instances, and fills frame for drawing. The status
// becomes Drawing and frame.prepared is set only at the very end; the early returns, for nothing
// to draw or for a failed GPU selection, leave both as they were set before. A visible root beyond
// totalAnchors makes the CPU instance fill throw.
InteractiveGrassPass::Impl::SelectionOutcome InteractiveGrassPass::Impl::SelectAndUpload(
    const SelectionInputs& in, GrassRenderTelemetrySnapshot& telemetry) {
    const InteractiveGrassSettings& settings = in.settings;
    const GrassPerformanceSettings& performance = settings.Performance;
    const bool profiling = GrassStageProfileEnabled();
    const bool diagnostics = SelectionDiagnosticsEnabled();
    const std::uint64_t frameId = in.frameId;
    SelectionOutcome outcome;
    outcome.status = GrassRenderStatus::AnchorsOutsideVisibility;
    GrassStageTimer selectionStage(kSelectionStage);

    // 1. Selection inputs.
    const float drawDistanceSquared = settings.Budget.DrawDistance * settings.Budget.DrawDistance;
    // The CPU walk and the GPU selection request both take this one policy, and the cache key
    // stores it too, so a change of the level of detail settings reaches all three together.
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    const GrassLodEvaluator evaluator(policy);
    const float radiusScale = BladeRadiusScale(settings);
    const bool frustumCulling = performance.FrustumCulling;
    const std::uint32_t budget = settings.Budget.MaxInstancesPerRoom;
    // One budget serves all placements, in the order of the prepared list. With a budget of 10000,
    // a first placement that keeps 7000 blades leaves 3000 for the rest, and once it reaches 0
    // later placements are not evaluated at all.
    std::uint32_t remaining = budget;

    // 2. The selection key; the environment records already follow the placements' order.
    GrassSelectionKey key;
    // Two frames with equal keys are taken to select the same blades in the same order. A new
    // input that changes which blades pass therefore has to be reflected in the key, or an old
    // selection would be reused after it changed. The generation stands for the anchor data, which
    // is not compared itself.
    key.staticGeneration = staticGeneration;
    key.policy = policy;
    key.bladeRadiusScale = radiusScale;
    key.budget = budget;
    key.frustumCulling = frustumCulling;
    key.views.reserve(prepared.size());
    for (const GrassPreparedPlacement& placement : prepared) {
        // One entry per placement, in order, holding just the matrix and the camera. Jitter, depth
        // state and the projection flag do not affect which blades are chosen, so they are left
        // out and are refreshed on a hit instead.
        key.views.push_back({placement.position_to_clip, placement.selection_camera});
    }
    const bool midrangeOn = performance.MidrangeClustersEnabled;
    // Stored as 0 while mid-range clusters are off, so changing the fraction then does not throw
    // away a selection it had no part in.
    key.midrangeFarBladeFraction = midrangeOn ? performance.MidrangeFarBladeFraction : 0.0f;

    // 3. CPU or GPU. A cluster too large for the selector's 16-bit counts keeps the frame on the CPU, so
    // such a surface keeps its grass instead of failing the compactor.
    bool anyMidrange = false;
    bool oversizedCluster = false;
    for (const GrassPreparedPlacement& placement : prepared) {
        // Mid-range groups are formed only by the CPU selection below, so a single placement that
        // has them keeps the whole frame on the CPU while the feature is on.
        anyMidrange = anyMidrange || !placement.placement->midrange.clusters.empty();
        for (const GrassWorldCluster& cluster : placement.placement->clusters) {
            oversizedCluster = oversizedCluster || cluster.instanceCount > kGrassGpuSelectionMaxClusterAnchors;
        }
    }
    // All conditions must hold for the GPU to select. The two ready flags are also how an earlier
    // failure takes effect: once the compaction step has cleared them, later frames fail this test
    // and use the CPU.
    const bool gpuSelection = GrassGpuSelectionEnabled() && compactorReady && selectorReady &&
                              prepared.size() <= kGrassGpuSelectionMaxSources && !(midrangeOn && anyMidrange) &&
                              !oversizedCluster;
    // Verification runs both selections in the same frame: the CPU list is built only to be
    // compared, and the frame is drawn from the GPU's result.
    const bool verifyGpu = gpuSelection && GrassGpuSelectionVerifyEnabled();
    const bool cpuSelection = !gpuSelection || verifyGpu;
    // A GPU-only frame empties visibleRoots and does not refill it. If the old key survived, a
    // later CPU frame with an equal key would count as a hit and reuse an empty list.
    if (gpuSelection && !verifyGpu) {
        selectionCache.Clear();
    }
    const bool hit = cpuSelection && selectionCache.Holds(key);
    std::vector<GrassDrawBatch>& batches = frame.batches;

    // 4. The CPU selection.
    if (profiling) {
        (hit ? StageCounters().selectionHit : StageCounters().selectionMiss) += 1;
    }
    // The roots, mid-range draws and batches of the last selection are still in place, so only the
    // counts and the push constants are renewed. The selection generation stays unchanged as well,
    // which lets the compactor see that the visible list is the same.
    if (hit) {
        outcome.blades = static_cast<std::uint32_t>(visibleRoots.size());
        telemetry.visible_blades = outcome.blades;
        for (GrassDrawBatch& batch : batches) {
            batch.state = BatchState(prepared[batch.placementIndex], batch.state.flags[1], batch.state.flags[2],
                                     batch.placementIndex);
        }
    } else {
        // Raised whenever the root list is about to change, also on frames where the GPU selects.
        // The compaction request passes it on as the identity of the visible list.
        ++selectionGeneration;
        batches.clear();
        visibleRoots.clear();
        midrangeDraws.clear();
    }
    if (!hit && cpuSelection) {
        // The old key goes before the work starts and the new one is stored after the last
        // placement. If an exception ends the loop in between, no key describes the half-built
        // list.
        selectionCache.Clear();
        std::uint64_t examinedTotal = 0;
        std::uint64_t selectedTotal = 0;
        for (std::size_t p = 0; p < prepared.size() && remaining > 0; ++p) {
            const GrassPreparedPlacement& current = prepared[p];
            const GrassWorldPlacement& placement = *current.placement;
            // The bins are shared by all placements and hold one placement at a time. By now the
            // previous one's roots have been copied to visibleRoots.
            for (auto& bin : bins) {
                bin.clear();
            }
            for (auto& ranges : midrangeRanges) {
                ranges.clear();
            }
            const Clock::time_point start = Clock::now();
            double clusterMs = 0.0;
            const EvaluationContext context{placement, current, evaluator, drawDistanceSquared, radiusScale};
            const bool hasMidrange = !placement.midrange.clusters.empty();
            const bool midrangePath = midrangeOn && hasMidrange;
            std::uint64_t clusterCount = 0;
            std::uint64_t candidateBlades = 0;
            std::uint32_t jobs = 1;
            bool done = false;  // the candidate path produced this placement's selection

            // The only place that lowers the remaining budget. The subtraction is unsigned, so
            // kept must not exceed remaining; each caller passes a count that was limited to the
            // remaining budget beforehand.
            const auto addKept = [&](std::uint32_t kept) {
                remaining -= kept;
                outcome.blades += kept;
                telemetry.visible_blades += kept;
                selectedTotal += kept;
            };

            // 4.2. Refinement of cached candidates.
            if (!midrangePath && GrassCandidateCacheEnabled() && !GrassSelectionVerifyEnabled()) {
                std::uint32_t nodes = 0;
                // The entry belongs to the worker object's cache and is used by reference, without
                // copying its candidates. If one of them turns out stale, the same entry is handed
                // back through RejectCandidates.
                GrassSelectionWorkers::CandidateCacheEntry& entry =
                    selectionWorkers.AcquireCandidates(placement, current.position_to_clip, current.selection_camera,
                                                       policy, radiusScale, frustumCulling, nodes);
                telemetry.visibility_nodes += nodes;
                clusterMs = ElapsedMs(start);
                GrassStageTimer evaluateStage(kEvaluateStage);
                // Each candidate is checked against the current view before its blades are walked.
                // One of three answers follows: stale gives up the whole list, work yields a
                // cluster prefix to evaluate, and anything else just skips the candidate.
                const GrassClusterRefiner refiner(placement, current.position_to_clip, current.selection_camera, policy,
                                                  radiusScale, frustumCulling);
                const std::vector<GrassClusterCandidate>& candidates = entry.candidates;
                if (remaining >= kParallelBudget && candidates.size() >= kParallelCandidates &&
                    selectionWorkers.WorkerCount() >= 2) {
                    // The division rounds down and the worker count caps it: 20000 candidates with
                    // three workers make three jobs of up to 6667 candidates each.
                    jobs = static_cast<std::uint32_t>(
                        std::min<std::size_t>(candidates.size() / kCandidatesPerJob, selectionWorkers.WorkerCount()));
                }
                // Serves as a stop signal between jobs. Relaxed order is enough because no other
                // data is handed over through it: a job that misses it for a moment only does work
                // that is thrown away, and the decision is taken after all jobs are done.
                std::atomic<bool> rejected{false};
                std::vector<FusedStats> stats(jobs);
                // Rounded up so that the jobs cover the whole list: 10 candidates over 4 jobs give
                // chunks of 3, 3, 3 and 1. The clamps inside refine handle a job whose start lies
                // beyond the end, and an empty list gives chunks of 0.
                const std::size_t chunk = (candidates.size() + jobs - 1) / jobs;
                // A job cannot know how many blades the others will keep, so each may use the full
                // remaining budget. The surplus is cut later in job order: with 10000 left and
                // jobs that found 6000 and 7000, the first keeps 6000 and the second is limited to
                // 4000.
                const std::uint32_t startBudget = remaining;
                const auto refine = [&](std::uint32_t job, GrassSelectionBins& into) {
                    std::uint32_t left = startBudget;
                    FusedStats& own = stats[job];
                    const std::size_t first = std::min(candidates.size(), job * chunk);
                    const std::size_t last = std::min(candidates.size(), first + chunk);
                    GrassClusterWork work;
                    for (std::size_t c = first; c < last && left > 0; ++c) {
                        if (c + kPrefetchDistance < last) {
                            __builtin_prefetch(&candidates[c + kPrefetchDistance]);
                        }
                        if (rejected.load(std::memory_order_relaxed)) {
                            return;
                        }
                        const int refined = refiner.Refine(candidates[c], work);
                        if (refined == kGrassRefineStale) {
                            rejected.store(true, std::memory_order_relaxed);
                            return;
                        }
                        if (refined != kGrassRefineWork) {
                            continue;
                        }
                        ++own.clusters;
                        own.clusterAnchors += work.end - placement.clusters[work.cluster].firstInstance;
                        const Evaluated evaluated = EvaluateWork(context, work, left, into);
                        left -= evaluated.selected;
                        own.examined += evaluated.examined;
                        own.selected += evaluated.selected;
                    }
                };
                // A single job writes straight into the shared bins and respects the budget by
                // itself, so it needs neither a worker output nor trimming.
                if (jobs == 1) {
                    refine(0, bins);
                } else {
                    // The vector grows but is not shrunk here, so it may hold more outputs than
                    // this placement has jobs, with contents from earlier ones. Every loop over it
                    // has to stop at jobs, not at its size.
                    if (workerOutputs.size() < jobs) {
                        workerOutputs.resize(jobs);
                    }
                    for (std::uint32_t j = 0; j < jobs; ++j) {
                        workerOutputs[j].Clear();
                    }
                    // RunJobs takes its counters by reference, so it gets a throwaway set while
                    // profiling is off.
                    GrassStageCounters scratch;
                    GrassStageCounters& counters = profiling ? StageCounters() : scratch;
                    selectionWorkers.RunJobs(
                        jobs, [&](std::uint32_t j) { refine(j, workerOutputs[j].bins); }, counters.evaluateJobs,
                        counters.evaluateJobMs, counters.evaluateMaxJobMs);
                }
                // One stale candidate discards everything the jobs found, since the list as a
                // whole can no longer be relied on. Resetting jobs to 1 also matters: the batch
                // assembly uses it to decide where the roots are, and the worker outputs still
                // hold the rejected ones. As done stays false, the exact path runs next.
                if (rejected.load()) {
                    selectionWorkers.RejectCandidates(entry);
                    for (auto& bin : bins) {
                        bin.clear();
                    }
                    jobs = 1;
                } else {
                    done = true;
                    for (std::uint32_t j = 0; j < jobs; ++j) {
                        clusterCount += stats[j].clusters;
                        candidateBlades += stats[j].clusterAnchors;
                        telemetry.evaluated += stats[j].examined;
                        examinedTotal += stats[j].examined;
                    }
                    if (jobs == 1) {
                        addKept(static_cast<std::uint32_t>(stats[0].selected));
                    } else {
                        // The order of this loop is part of the result: remaining shrinks with
                        // each call, so earlier jobs have first claim on the budget. Candidates
                        // were dealt out in consecutive chunks, so an earlier job means earlier
                        // candidates.
                        for (std::uint32_t j = 0; j < jobs; ++j) {
                            addKept(LimitGrassSelectionBins(workerOutputs[j].bins, remaining));
                        }
                    }
                }
            }

            // 4.3 and 4.4. The exact path, or the mid-range clusters.
            if (!done) {
                std::size_t works = 0;
                if (!midrangePath) {
                    const GrassClusterSelectionStats exact = selectionWorkers.SelectClusterWork(
                        placement, current.position_to_clip, current.selection_camera, policy, radiusScale,
                        frustumCulling);
                    telemetry.visibility_nodes += exact.visitedNodes;
                    candidateBlades = exact.candidateInstances;
                    works = selectionWorkers.FrameWork().size();
                    clusterCount = works;
                    // The smallest of three limits decides: 40000 candidate blades allow four
                    // jobs, but with three clusters of work and eight workers the result is three,
                    // since a cluster is not split. The lower bound of 1 covers a worker count of
                    // 0.
                    if (candidateBlades >= kParallelClusterBlades && remaining >= kParallelBudget && works >= 2) {
                        jobs = static_cast<std::uint32_t>(std::max<std::uint64_t>(
                            1, std::min<std::uint64_t>(
                                   {candidateBlades / kClusterBladesPerJob, works, selectionWorkers.WorkerCount()})));
                    }
                }
                clusterMs = ElapsedMs(start);
                GrassStageTimer evaluateStage(kEvaluateStage);
                // Fills the bins and, beside them, the ranges that group their roots. The first
                // anchor is passed along in the sink, and the selection is held to the remaining
                // budget. Candidate and examined counts are not fed on this path, so the telemetry
                // shows only its nodes, clusters and kept blades.
                if (midrangePath) {
                    std::uint64_t evaluatedClusters = 0;
                    std::uint64_t visited = 0;
                    const std::uint32_t selected = SelectGrassDrawableClusters(
                        placement, current.position_to_clip, current.selection_camera, policy,
                        performance.MidrangeFarBladeFraction, radiusScale, frustumCulling, remaining, evaluatedClusters,
                        GrassDrawableClusterSink{bins, midrangeRanges, current.first_anchor}, &visited);
                    telemetry.visibility_nodes += visited;
                    clusterCount = evaluatedClusters;
                    addKept(selected);
                } else if (jobs == 1) {
                    // The budget is lowered after each cluster, so the next one sees only what is
                    // left and no trimming is needed.
                    for (const GrassClusterWork& work : selectionWorkers.FrameWork()) {
                        if (remaining == 0) {
                            break;
                        }
                        const Evaluated evaluated = EvaluateWork(context, work, remaining, bins);
                        addKept(evaluated.selected);
                        telemetry.evaluated += evaluated.examined;
                        examinedTotal += evaluated.examined;
                    }
                } else {
                    if (workerOutputs.size() < jobs) {
                        workerOutputs.resize(jobs);
                    }
                    const std::vector<GrassClusterWork>& frameWork = selectionWorkers.FrameWork();
                    const std::size_t chunk = (works + jobs - 1) / jobs;
                    const std::uint32_t startBudget = remaining;
                    GrassStageCounters scratch;
                    GrassStageCounters& counters = profiling ? StageCounters() : scratch;
                    selectionWorkers.RunJobs(
                        jobs,
                        [&](std::uint32_t j) {
                            GrassWorkerOutput& output = workerOutputs[j];
                            output.Clear();
                            std::uint32_t left = startBudget;
                            // The start of a job is not clamped, so it may lie beyond the end: 5
                            // works over 4 jobs give chunks of 2, and job 3 would start at 6 with
                            // last at 5. The loop condition then fails at once and the job adds
                            // nothing.
                            const std::size_t last = std::min(works, (j + 1) * chunk);
                            for (std::size_t w = j * chunk; w < last && left > 0; ++w) {
                                const Evaluated evaluated = EvaluateWork(context, frameWork[w], left, output.bins);
                                left -= evaluated.selected;
                                output.evaluated += evaluated.examined;
                                output.emitted += evaluated.selected;
                            }
                        },
                        counters.evaluateJobs, counters.evaluateJobMs, counters.evaluateMaxJobMs);
                    // As with the refined candidates, the jobs' bins are trimmed in job order, so
                    // the clusters listed first keep their blades when the budget runs short.
                    for (std::uint32_t j = 0; j < jobs; ++j) {
                        addKept(LimitGrassSelectionBins(workerOutputs[j].bins, remaining));
                        telemetry.evaluated += workerOutputs[j].evaluated;
                        examinedTotal += workerOutputs[j].evaluated;
                    }
                }
            }

            // 4.5. Counts and the per-placement line.
            const double placementMs = ElapsedMs(start);
            telemetry.selection_ms += placementMs;
            telemetry.candidate_clusters += clusterCount;
            if (profiling) {
                StageCounters().selectClusters += clusterCount;
                StageCounters().selectCandidates += candidateBlades;
            }
            // The largest job count of any placement, not the sum, since placements are worked on
            // one after another.
            telemetry.workers = std::max(telemetry.workers, jobs);
            if (diagnostics && frameId % 60 == 0) {
                std::fprintf(stderr,
                             "[grass-selection] frame=%llu source=%u clusters=%zu candidates=%llu cluster_ms=%.3f "
                             "evaluate_ms=%.3f\n",
                             static_cast<unsigned long long>(frameId), static_cast<unsigned>(p),
                             static_cast<std::size_t>(clusterCount), static_cast<unsigned long long>(candidateBlades),
                             clusterMs, placementMs - clusterMs);
            }

            // 4.6 and 7. The placement's batches, bin by bin.
            GrassStageTimer assembleStage(kAssembleStage);
            // More than one job means the roots lie in the worker outputs, otherwise in the shared
            // bins. All paths above keep to this convention, including the rejection that falls
            // back to one job.
            const bool fromWorkers = jobs > 1;
            bool any = false;
            for (std::uint32_t j = 0; j < (fromWorkers ? jobs : 1); ++j) {
                const GrassSelectionBins& source = fromWorkers ? workerOutputs[j].bins : bins;
                for (const auto& bin : source) {
                    any = any || !bin.empty();
                }
            }
            if (!any) {
                continue;
            }
            const auto index = static_cast<std::uint32_t>(p);
            // The outer loop runs over bins and the inner one over jobs, so all roots of a bin end
            // up next to each other in visibleRoots and an ungrouped bin needs one batch, however
            // many workers found its blades.
            for (std::uint32_t i = 0; i < kGrassSelectionBinCount; ++i) {
                const std::size_t before = visibleRoots.size();
                if (fromWorkers) {
                    for (std::uint32_t j = 0; j < jobs; ++j) {
                        const auto& bin = workerOutputs[j].bins[i];
                        visibleRoots.insert(visibleRoots.end(), bin.begin(), bin.end());
                    }
                } else {
                    visibleRoots.insert(visibleRoots.end(), bins[i].begin(), bins[i].end());
                }
                const auto base = static_cast<std::uint32_t>(before);
                const auto n = static_cast<std::uint32_t>(visibleRoots.size() - before);
                if (n == 0) {
                    continue;
                }
                // Bins come in pairs per segment level, with one and two blades per instance: bin
                // 0 is level 1 with one blade, bin 3 is level 2 with two, bin 4 is level 3 with
                // one.
                const std::uint32_t level = i == kTuftBin ? 0u : i / 2 + 1;
                const std::uint32_t blades = i % 2 + 1;
                if (i < kGroupedBins && midrangeOn && hasMidrange) {
                    const std::vector<GrassMidrangeDrawRange> ranges =
                        midrangePath ? RebaseGrassMidrangeDraws(midrangeRanges[i], n, base)
                                     : PackGrassMidrangeDraws(std::span(visibleRoots).subspan(base, n),
                                                              placement.midrange.instanceCluster, current.first_anchor,
                                                              base, false);
                    // The ranges of all placements and bins share one list, so the batches made
                    // from this bin must be offset by what is already in it.
                    const auto rangeBase = static_cast<std::uint32_t>(midrangeDraws.size());
                    midrangeDraws.insert(midrangeDraws.end(), ranges.begin(), ranges.end());
                    // Neighbouring ranges of the same bucket become one draw. The ranges are not
                    // sorted first, so buckets A A B A give three batches, and the order of the
                    // blades is kept.
                    for (std::size_t k = 0; k < ranges.size();) {
                        const std::uint32_t bucket = GrassMidrangeDrawBucket(ranges[k].count);
                        std::size_t m = k + 1;
                        while (m < ranges.size() && GrassMidrangeDrawBucket(ranges[m].count) == bucket) {
                            ++m;
                        }
                        GrassDrawBatch& batch = batches.emplace_back();
                        // For a grouped batch, first and count refer to entries of midrangeDraws;
                        // for the ungrouped batch below they refer to visibleRoots. Code that
                        // reads a batch must check the grouped flag before using either.
                        batch.first = rangeBase + static_cast<std::uint32_t>(k);
                        batch.count = static_cast<std::uint32_t>(m - k);
                        batch.segmentLevel = static_cast<std::uint8_t>(level);
                        batch.bladesPerInstance = static_cast<std::uint8_t>(blades);
                        batch.state = BatchState(current, level | kGroupedFlag, blades, index);
                        batch.placementIndex = index;
                        batch.grouped = true;
                        batch.bucket = bucket;
                        k = m;
                    }
                } else {
                    GrassDrawBatch& batch = batches.emplace_back();
                    batch.first = base;
                    batch.count = n;
                    batch.segmentLevel = static_cast<std::uint8_t>(level);
                    batch.bladesPerInstance = static_cast<std::uint8_t>(blades);
                    batch.state = BatchState(current, level, blades, index);
                    batch.placementIndex = index;
                }
            }
        }
        // The key is moved away here and must not be read afterwards. Storing it last means it
        // describes a finished selection, including one that the budget cut short.
        selectionCache.Store(std::move(key));
        if (profiling) {
            StageCounters().selectEvaluated += examinedTotal;
            StageCounters().selectVisible += selectedTotal;
        }
    }

    // 9. The GPU selection: last use of this slot's result, optional verification against the CPU list,
    // and one indirect draw per placement and drawn bin.
    GrassGpuSelectionReadback readback;
    if (gpuSelection) {
        // Reads what the GPU wrote when this slot and invocation were last used, so the counts lag
        // behind the current frame. They feed the statistics below, not the draws, which take
        // their counts from the device.
        readback = selector.ReadBack(in.frameSlot, static_cast<unsigned>(frameInvocation));
        if (verifyGpu) {
            gpuCheck.Verify(frameId, in.frameSlot, frameInvocation, readback, visibleRoots);
        }
        gpuSlots = BuildGrassGpuSelectionSlots(policy, topology);
        // Drops the CPU's batches when both selections ran, because indirect ones replace them.
        // visibleRoots is left alone.
        batches.clear();
        midrangeDraws.clear();
        gpuSources.clear();
        for (std::size_t j = 0; j < prepared.size(); ++j) {
            const GrassPreparedPlacement& current = prepared[j];
            const GrassWorldPlacement& placement = *current.placement;
            gpuSources.push_back({placement.clusters.data(), placement.clusters.size(), current.first_anchor,
                                  current.position_to_clip, current.selection_camera});
            // Every placement gets a draw for every slot, even if the GPU ends up choosing nothing
            // for it, because the CPU does not know the counts yet. Three placements and five
            // slots make 15 draws. Sources are listed in the same placement order, and j and k
            // also give the place of the draw's arguments.
            for (std::size_t k = 0; k < gpuSlots.size(); ++k) {
                const std::uint32_t bin = gpuSlots[k].bin;
                const std::uint32_t level = bin == kTuftBin ? 0u : bin / 2 + 1;
                const std::uint32_t blades = bin % 2 + 1;
                GrassDrawBatch& batch = batches.emplace_back();
                batch.segmentLevel = static_cast<std::uint8_t>(level);
                batch.bladesPerInstance = static_cast<std::uint8_t>(blades);
                batch.state = BatchState(current, level, blades, static_cast<std::uint32_t>(j));
                batch.placementIndex = static_cast<std::uint32_t>(j);
                batch.indirect = true;
                batch.indirectOffset =
                    GrassSelectionDrawOffset(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(k));
            }
        }
        // Without a valid result the count stays as it is: 0, or the CPU's count when verification
        // ran too.
        if (readback.valid) {
            outcome.blades = readback.admittedTotal;
            telemetry.visible_blades = readback.admittedTotal;
        }
    }

    // 10. After the selection.
    selectionStage.Stop();
    if (profiling && GrassSelectionHashEnabled()) {
        GrassStageTimer diagnosticsStage(kDiagnosticsStage);
        // XORed into the frame's counter, so several calls within one frame all leave their mark
        // in a single value.
        StageCounters().selectHash ^= VisibleRootsHash(visibleRoots, batches);
    }
    // With GPU selection the true count exists only on the device, so the budget stands in as the
    // upper bound. Descriptor ranges and the check of the compactor's result are based on it.
    const std::uint32_t instanceCount = gpuSelection ? budget : static_cast<std::uint32_t>(visibleRoots.size());

    // 11. The interaction sample (diagnostics only).
    if (diagnostics && frameId % 60 == 0) {
        const std::size_t roots = visibleRoots.size();
        // Keeps the sample to a few thousand roots: 8191 roots are all visited, 8192 give a stride
        // of 2 and 4096 samples, and 12287 also give 2 and 6144 samples.
        const std::size_t stride = roots > 8191 ? roots / 4096 : 1;
        std::size_t sampled = 0, pairs = 0, contacts = 0;
        float maxBend = 0.0f;
        const GrassInteractionSettings& interaction = settings.TavikInteraction;
        for (std::size_t r = 0; r < roots; r += stride) {
            if (visibleRoots[r] >= totalAnchors) {
                continue;
            }
            ++sampled;
            const GrassWorldAnchor& anchor = StaticAnchor(visibleRoots[r]);
            for (const GrassInteractor& actor : in.actors) {
                // The box covers the actor's path from its previous to its current position on the
                // ground plane, widened by its radius. Counting box hits next to real contacts
                // shows how many of the coarse matches the exact collision confirms.
                const float widen = std::max(actor.radius * interaction.ColliderRadiusMultiplier, 0.01f);
                const float x0 = std::min(actor.previous[0], actor.position[0]) - widen;
                const float x1 = std::max(actor.previous[0], actor.position[0]) + widen;
                const float z0 = std::min(actor.previous[2], actor.position[2]) - widen;
                const float z1 = std::max(actor.previous[2], actor.position[2]) + widen;
                const float x = anchor.position[0];
                const float z = anchor.position[2];
                if (x >= x0 && x <= x1 && z >= z0 && z <= z1) {
                    ++pairs;
                }
                const auto push = ResolveGrassCollision(anchor.position, anchor.height, actor, interaction);
                if (push && push->strength > 0.0f) {
                    ++contacts;
                    maxBend = std::max(maxBend, std::hypot(push->push[0], push->push[1]));
                }
            }
        }
        std::fprintf(stderr,
                     "[grass-interaction] frame=%llu actors=%zu sampled_roots=%zu sampled_box_pairs=%zu "
                     "sampled_contacts=%zu max_bend=%.4f\n",
                     static_cast<unsigned long long>(frameId), in.actors.size(), sampled, pairs, contacts,
                     static_cast<double>(maxBend));
    }
    // Leaves before any buffer is touched, so the returned status is still the one set at the
    // start.
    if (instanceCount == 0 || batches.empty()) {
        return outcome;
    }

    // 12. The instances: compacted on the GPU, else built here.
    const Clock::time_point uploadStart = Clock::now();
    StreamingBuffers& buffers = Streaming(in.frameSlot, frameInvocation);
    bool compacted = false;
    VkBuffer instanceBuffer = VK_NULL_HANDLE;
    VkBuffer indirectBuffer = VK_NULL_HANDLE;
    VkBuffer compactedVisible = VK_NULL_HANDLE;
    VkBuffer previousBends = VK_NULL_HANDLE;
    std::uint64_t dynamicBytes = 0;
    std::uint64_t staticBytes = 0;
    {
        GrassStageTimer compactionStage(kCompactionStage);
        if (in.profiler != nullptr) {
            // A scope opened here must be closed on both ways out of this block, the early return
            // after a failed GPU selection and the normal end.
            in.profiler->BeginScope(in.frameSlot, GpuProfileScope::GrassCompaction, in.commandBuffer);
        }
        bool failed = false;
        if (compactorReady) {
            // The spans are listed in the order of firstAnchors, so the segments laid end to end
            // give the same frame-wide indices the visible roots use.
            std::vector<GrassGpuAnchorSegment> segments;
            segments.reserve(anchorSpans.size());
            for (const std::span<const GrassWorldAnchor>& span : anchorSpans) {
                segments.push_back({span.data(), span.size()});
            }
            GrassGpuInstanceCompactionRequest request;
            request.commandBuffer = in.commandBuffer;
            request.slot = in.frameSlot;
            request.invocation = static_cast<std::uint32_t>(frameInvocation);
            request.frame = frameId;
            request.anchorIdentity = staticGeneration;
            request.segments = segments.data();
            request.segmentCount = segments.size();
            request.anchorCount = totalAnchors;
            request.visible = visibleRoots.data();
            request.visibleCount = visibleRoots.size();
            request.field = &interaction;
            request.actors = in.actors.data();
            request.actorCount = in.actors.size();
            request.settings = &settings;
            // Together with the anchor identity this tells the compactor when its inputs have not
            // changed; the result then reports whether the visible list or the output was reused.
            // A changed list under an old number would be mistaken for the previous one.
            request.visibleIdentity = selectionGeneration;
            request.idle = !in.motionVectors;
            if (gpuSelection) {
                request.selector = &selector;
                GrassGpuSelectionRequest& selection = request.selection;
                selection.clusterVersion = staticGeneration;
                selection.sources = gpuSources.data();
                selection.sourceCount = gpuSources.size();
                selection.slots = gpuSlots.data();
                selection.slotCount = gpuSlots.size();
                selection.policy = policy;
                selection.drawDistanceSquared = drawDistanceSquared;
                selection.bladeRadiusScale = radiusScale;
                selection.frustumCulling = frustumCulling;
                selection.budget = budget;
                // Copying the chosen roots back is requested only for the comparison with the
                // CPU's list; the ordinary statistics do with the admitted counts.
                selection.readBackRoots = verifyGpu;
            }
            GrassGpuInstanceCompactionResult result;
            // The count has to match as well, because the descriptor ranges are computed from
            // instanceCount and would otherwise not fit the buffer that was returned.
            const bool ok = compactor.Compact(request, result) && result.instanceBuffer != VK_NULL_HANDLE &&
                            result.visibleCount == instanceCount;
            if (ok) {
                compacted = true;
                instanceBuffer = result.instanceBuffer;
                indirectBuffer = gpuSelection ? result.controlBuffer : VK_NULL_HANDLE;
                compactedVisible = result.visibleBuffer;
                previousBends = result.previousBendBuffer;
                dynamicBytes += result.dynamicBytes;
                staticBytes += result.staticBytes;
                if (profiling) {
                    StageCounters().compactionReuse += result.outputReused ? 1 : 0;
                    StageCounters().selectionUploadReuse += result.visibleReused ? 1 : 0;
                }
            } else {
                // With a CPU selection the same frame goes on to the fill below, as the roots are
                // at hand. With a GPU selection the batches are indirect and need the compactor's
                // control buffer, so the frame cannot be finished.
                compactorReady = false;
                failed = gpuSelection;
            }
        }
        if (failed) {
            if (in.profiler != nullptr) {
                in.profiler->EndScope(in.frameSlot, GpuProfileScope::GrassCompaction, in.commandBuffer);
            }
            std::fprintf(stderr, "[grass] GPU selection disabled: %s\n", compactor.UnavailableReason().c_str());
            // This frame goes without grass. With both flags off, the next one selects and fills
            // on the CPU.
            selectorReady = false;
            return outcome;
        }
        if (!compacted) {
            // Widened before multiplying, so a large budget cannot overflow 32 bits. 100000
            // instances take 6.8 million bytes.
            const std::uint64_t bytes = std::uint64_t{instanceCount} * kGrassInstanceBytes;
            EnsureBuffer(buffers.instances, bytes,
                         VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                         kGrassStreamingMinimum);
            const GrassInteractionSettings& bending = settings.TavikInteraction;
            // A negative setting counts as 0, which removes all bending in the clamp below.
            const float limit = std::max(bending.MaximumBend, 0.0f);
            // Taken only after EnsureBuffer has made room, since the mapping belongs to the buffer
            // that is current then.
            auto* const instances = static_cast<std::uint32_t*>(buffers.instances.mapped);
            // Each range writes its own instances; the anchors, the field and the actors are only read. A
            // range is built in blocks: the anchors of a block first, then its packed words decoded together,
            // then the block is written out whole.
            const auto fill = [&](std::size_t begin, std::size_t end) {
                std::array<const GrassWorldAnchor*, kFillBlock> anchors{};
                std::array<std::uint32_t, kFillBlock> packedDirections{};
                std::array<std::uint32_t, kFillBlock> packedNormals{};
                std::array<std::array<float, 2>, kFillBlock> axes{};
                std::array<std::array<float, 3>, kFillBlock> normals{};
                std::array<std::array<float, 2>, kFillBlock> bends{};
                // The aligned loads in StoreInstanceBlock need at least 16-byte alignment here; an
                // unaligned array could crash them.
                alignas(64) std::array<std::uint32_t, kFillBlockWords> block;
                // The roots of one placement are consecutive, so the placement found for the last root
                // usually holds the next one too: StaticAnchor's search runs once per placement and range.
                std::span<const GrassWorldAnchor> span;
                // An empty interval, so the first root fails the range test and triggers a search
                // before span is used.
                std::uint64_t spanFirst = 1, spanEnd = 0;
                for (std::size_t blockBegin = begin; blockBegin < end; blockBegin += kFillBlock) {
                    const std::size_t n = std::min(kFillBlock, end - blockBegin);
                    for (std::size_t k = 0; k < n; ++k) {
                        const std::uint32_t root = visibleRoots[blockBegin + k];
                        // Checked before the search, because an index past the last placement
                        // would still find that placement and read beyond its anchors.
                        if (root >= totalAnchors) {
                            throw std::runtime_error("interactive grass visible anchor is invalid");
                        }
                        if (root < spanFirst || root >= spanEnd) {
                            const auto after = std::upper_bound(firstAnchors.begin(), firstAnchors.end(), root);
                            const std::size_t placement = static_cast<std::size_t>(after - firstAnchors.begin()) - 1;
                            span = anchorSpans[placement];
                            spanFirst = firstAnchors[placement];
                            spanEnd = spanFirst + span.size();
                        }
                        const GrassWorldAnchor& anchor = span[root - spanFirst];
                        anchors[k] = &anchor;
                        // Selected roots skip anchors, which defeats the hardware's own prefetching.
                        if (const std::size_t ahead = blockBegin + k + kPrefetchDistance; ahead < end) {
                            const std::uint32_t next = visibleRoots[ahead];
                            // Looks ahead only within the current placement. A root of the next
                            // one belongs to another span, and its address would not be known
                            // without a search.
                            if (next >= spanFirst && next < spanEnd) {
                                __builtin_prefetch(span.data() + (next - spanFirst));
                            }
                        }
                        packedDirections[k] = anchor.direction;
                        packedNormals[k] = anchor.normal;
                        std::array<float, 2> bend{};
                        // The field covers a limited area, and blades outside it start with no
                        // bend. Note the argument order of Sample: the height comes third, after
                        // both ground coordinates.
                        if (interaction.Contains(anchor.position[0], anchor.position[2])) {
                            bend = interaction.Sample(anchor.position[0], anchor.position[2], anchor.position[1],
                                                      bending.VerticalMargin);
                        }
                        // The pushes of all actors are added to the field's bend first and the sum
                        // is limited once, so several weak pushes can add up to the maximum but
                        // not beyond it.
                        for (const GrassInteractor& actor : in.actors) {
                            if (const auto push =
                                    ResolveGrassCollision(anchor.position, anchor.height, actor, bending)) {
                                bend[0] += push->push[0];
                                bend[1] += push->push[1];
                            }
                        }
                        const float squared = bend[0] * bend[0] + bend[1] * bend[1];
                        // Shortens the bend without turning it: (0.9, 1.2) has length 1.5, and a
                        // limit of 0.5 scales it by a third to (0.3, 0.4). The second test states
                        // that the length is not 0 before it is divided by.
                        if (squared > limit * limit && squared > 0.0f) {
                            const float scale = limit / std::sqrt(squared);
                            bend[0] *= scale;
                            bend[1] *= scale;
                        }
                        bends[k] = bend;
                    }
                    // Only the first n entries belong to this block. In a short last block the
                    // rest still hold values of the block before.
                    UnpackGrassDirections(std::span(packedDirections).first(n), axes);
                    UnpackGrassNormals(std::span(packedNormals).first(n), normals);
                    std::uint32_t* out = block.data();
                    for (std::size_t k = 0; k < n; ++k) {
                        const GrassWorldAnchor& anchor = *anchors[k];
                        // These 14 floats and the three integer words after them make up the 17
                        // words of an instance. Their order is the buffer's layout, so a change
                        // here has to be matched by everything that reads the instance buffer.
                        const float words[14] = {anchor.position[0], anchor.position[1],
                                                 anchor.position[2], anchor.height,
                                                 bends[k][0],        bends[k][1],
                                                 anchor.halfWidth,   anchor.rotation,
                                                 axes[k][0],         axes[k][1],
                                                 normals[k][0],      normals[k][1],
                                                 normals[k][2],      GrassStableVisibilityValue(anchor.seed)};
                        std::memcpy(out, words, sizeof words);
                        out[14] = anchor.color;
                        // The 64-bit reference is split into two words, low half first.
                        out[15] = static_cast<std::uint32_t>(anchor.sourceReference);
                        out[16] = static_cast<std::uint32_t>(anchor.sourceReference >> 32);
                        out += kGrassInstanceWords;
                    }
                    // The position follows from the index of the root, so instance i belongs to
                    // visibleRoots[i], which the batches rely on. It also means that ranges which
                    // do not overlap write to separate memory and need no locking.
                    StoreInstanceBlock(instances + blockBegin * kGrassInstanceWords, block.data(),
                                       n * kGrassInstanceWords);
                }
                FinishInstanceStores();
            };
            const std::size_t roots = visibleRoots.size();
            // Rounded up to include the rest: 70000 roots make 18 chunks, the last one with 368
            // roots. They are worked on by 70000 / 32768 = 2 jobs.
            const std::size_t chunks = (roots + kFillChunk - 1) / kFillChunk;
            const std::uint32_t fillJobs = roots >= 2 * kRootsPerFillJob
                                               ? static_cast<std::uint32_t>(std::min<std::size_t>(
                                                     roots / kRootsPerFillJob, selectionWorkers.WorkerCount()))
                                               : 1u;
            // Also taken for a large list when the worker count is 0 or 1.
            if (fillJobs <= 1) {
                fill(0, roots);
            } else {
                // The jobs take chunks in turn until none is left: a worker that starts late (the machine is
                // busy) leaves its share to the others, and the calling thread works chunks too, so the fill
                // ends when the last chunk does rather than when the last worker gets a core.
                std::atomic<std::size_t> nextChunk{0};
                std::uint64_t jobCount = 0;
                double jobMs = 0.0, maxJobMs = 0.0;
                selectionWorkers.RunJobs(
                    fillJobs,
                    [&](std::uint32_t) {
                        // The atomic increment hands out each chunk number once, which is all that
                        // is needed here; relaxed order suffices because the chunks share no
                        // results. A job ends when it draws a number past the last chunk.
                        for (std::size_t c = nextChunk.fetch_add(1, std::memory_order_relaxed); c < chunks;
                             c = nextChunk.fetch_add(1, std::memory_order_relaxed)) {
                            fill(c * kFillChunk, std::min(roots, (c + 1) * kFillChunk));
                        }
                    },
                    jobCount, jobMs, maxJobMs);
            }
            instanceBuffer = buffers.instances.buffer;
            dynamicBytes += bytes;
        }
        if (in.profiler != nullptr) {
            in.profiler->EndScope(in.frameSlot, GpuProfileScope::GrassCompaction, in.commandBuffer);
        }
    }

    // 13. The shadow grid; binding 6 is the visible list the grid's blades index.
    const VkDeviceSize instanceRange = VkDeviceSize{instanceCount} * kGrassInstanceBytes;
    // The entries go to bindings 4 to 7. Without a shadow grid they all point at the first
    // instance, merely so that each binding has a valid buffer.
    std::array<VkBuffer, 4> shadowBuffers{instanceBuffer, instanceBuffer, instanceBuffer, instanceBuffer};
    std::array<VkDeviceSize, 4> shadowOffsets{};
    std::array<VkDeviceSize, 4> shadowRanges{kGrassInstanceBytes, kGrassInstanceBytes, kGrassInstanceBytes,
                                             kGrassInstanceBytes};
    if (frameShadowGrid) {
        GrassStageTimer shadowsStage(kShadowsStage);
        if (!shadowGrid.Available()) {
            shadowGrid.Initialize(physicalDevice, device, *compiler, pipelineCache);
        }
        std::array<RendererDuomar::ShadowBounds, 2> focus{};
        // Shadow maps and draw stream must both belong to this frame. Otherwise the focus areas
        // keep their default values, as bounds from another frame would not fit the actors'
        // present positions.
        if (in.shadows.frameId == frameId && in.drawStream.frameId == frameId) {
            focus = ResolveShadowFocus(in.actors, in.drawStream, in.room, in.colorTarget);
        }
        if (in.profiler != nullptr) {
            in.profiler->BeginScope(in.frameSlot, GpuProfileScope::GrassShadows, in.commandBuffer);
        }
        const GrassShadowGridResult grid =
            shadowGrid.Execute(in.commandBuffer, in.frameSlot, frameId, staticGeneration, shadowPoints,
                               shadowReferences, shadowSurfaces, focus, in.plan, in.shadows);
        if (in.profiler != nullptr) {
            in.profiler->EndScope(in.frameSlot, GpuProfileScope::GrassShadows, in.commandBuffer);
        }
        // The slots are not in the order of the grid's fields: 0 is visibility, 1 the references,
        // 2 the visible list filled in below, and 3 the patches.
        shadowBuffers[0] = grid.visibilityBuffer;
        shadowOffsets[0] = grid.visibilityOffset;
        shadowRanges[0] = grid.visibilitySize;
        shadowBuffers[1] = grid.referencesBuffer;
        shadowOffsets[1] = grid.referencesOffset;
        shadowRanges[1] = grid.referencesSize;
        shadowBuffers[3] = grid.patchesBuffer;
        shadowOffsets[3] = grid.patchesOffset;
        shadowRanges[3] = grid.patchesSize;
        if (compacted) {
            shadowBuffers[2] = compactedVisible;
            shadowRanges[2] = 0;
        } else {
            const std::uint64_t bytes = std::uint64_t{instanceCount} * 4;
            EnsureBuffer(buffers.visible, bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
            // Only reached after a CPU selection, because a failed GPU selection has already
            // returned. The list therefore has exactly instanceCount entries and fits the buffer
            // just ensured.
            std::memcpy(buffers.visible.mapped, visibleRoots.data(), visibleRoots.size() * 4);
            shadowBuffers[2] = buffers.visible.buffer;
            shadowRanges[2] = 0;
            dynamicBytes += bytes;
        }
        if (diagnostics && frameId % 30 == 0) {
            std::fprintf(stderr,
                         "[grass-shadow-grid] frame=%llu history=%llu points=%u roots=%u placements=%zu "
                         "refined=%u patches=%u cell=%.1f tavik=%d maresh=%d\n",
                         static_cast<unsigned long long>(frameId), static_cast<unsigned long long>(in.shadows.frameId),
                         grid.coarsePoints, instanceCount, prepared.size(), grid.refinedPoints, grid.patchCount,
                         static_cast<double>(grid.spacing), focus[0].valid ? 1 : 0, focus[1].valid ? 1 : 0);
        }
    }

    // 14. Descriptors and uploads.
    GrassStageTimer uploadStage(kUploadStage);
    const VkDescriptorSet set = frameSet;
    // Changes the records before they are copied to the mapped buffer a few lines below; done
    // later, it would not reach the shader this frame. Only placements that passed the same motion
    // test as exactMotion are marked.
    if (compacted) {
        for (GrassEnvironmentRecord& record : environments) {
            if (record.motion_state[2] > 0.5f) {
                record.motion_state[3] = 1.0f;
            }
        }
    }
    const std::uint64_t environmentBytes = environments.size() * sizeof(GrassEnvironmentRecord);
    EnsureBuffer(buffers.environment, environmentBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, kGrassStreamingMinimum);
    std::memcpy(buffers.environment.mapped, environments.data(), environmentBytes);
    const std::uint64_t groupBytes = midrangeDraws.size() * sizeof(GrassMidrangeDrawRange);
    // A frame without mid-range draws still needs something to bind, so the buffer and its range
    // are at least 8 bytes. Those are cleared first, so that the shader finds zeros there and not
    // the remains of an earlier use.
    EnsureBuffer(buffers.groups, std::max<std::uint64_t>(groupBytes, 8), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                 kGrassStreamingMinimum);
    std::memset(buffers.groups.mapped, 0, 8);
    if (groupBytes != 0) {
        std::memcpy(buffers.groups.mapped, midrangeDraws.data(), groupBytes);
    }
    dynamicBytes += environmentBytes + groupBytes;

    // Two lighting passes exist, and the choice follows the same flag that decided whether the
    // grid ran, so the image and the shadow bindings agree.
    const RendererDuomar::PicaSurfaceLightingPass& lit = lighting[frameShadowGrid ? 1 : 0];
    const VkDescriptorImageInfo image{lit.Sampler(), lit.View(in.frameSlot), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // The writes point into infos and at image, so all three have to stay alive and in place until
    // the update call.
    std::array<VkDescriptorBufferInfo, kGrassBladeBindings> infos{};
    std::array<VkWriteDescriptorSet, kGrassBladeBindings> writes{};
    WriteBufferDescriptor(writes[0], infos[0], set, 0, buffers.environment.buffer, 0, environmentBytes);
    writes[1] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
    writes[1].dstSet = set;
    writes[1].dstBinding = 1;
    writes[1].descriptorCount = 1;
    writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[1].pImageInfo = &image;
    WriteBufferDescriptor(writes[2], infos[2], set, 2, instanceBuffer, 0, instanceRange);
    WriteBufferDescriptor(writes[3], infos[3], set, 3, buffers.groups.buffer, 0,
                          std::max<std::uint64_t>(groupBytes, 8));
    for (std::uint32_t b = 0; b < 4; ++b) {
        WriteBufferDescriptor(writes[4 + b], infos[4 + b], set, 4 + b, shadowBuffers[b], shadowOffsets[b],
                              shadowRanges[b]);
    }
    // The previous bends take 8 bytes per instance. Without them the instance buffer fills the
    // binding, so that the set is complete in either case.
    if (compacted && previousBends != VK_NULL_HANDLE) {
        WriteBufferDescriptor(writes[8], infos[8], set, 8, previousBends, 0, VkDeviceSize{instanceCount} * 8);
    } else {
        WriteBufferDescriptor(writes[8], infos[8], set, 8, instanceBuffer, 0, instanceRange);
    }
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    // 15. Blade counts and the finish.
    const auto exactMotion = [&](std::uint32_t placement) {
        return placement < environments.size() && environments[placement].motion_state[2] > 0.5f;
    };
    std::uint64_t motionBlades = 0;
    // For indirect draws the admitted counts of the last valid readback are used. The bounds on
    // both arrays matter because that result comes from an earlier frame, which may have had fewer
    // placements or slots.
    if (gpuSelection && readback.valid) {
        for (std::size_t j = 0; j < prepared.size() && j < readback.admitted.size(); ++j) {
            if (!exactMotion(static_cast<std::uint32_t>(j))) {
                continue;
            }
            for (std::size_t k = 0; k < gpuSlots.size() && k < readback.admitted[j].size(); ++k) {
                motionBlades += readback.admitted[j][k];
            }
        }
    }
    std::uint64_t clusterBlades = 0;
    for (const GrassMidrangeDrawRange& range : midrangeDraws) {
        clusterBlades += range.count;
    }
    for (const GrassDrawBatch& batch : batches) {
        // Indirect batches were counted from the readback above and do not carry a count here.
        if (batch.indirect || !exactMotion(batch.placementIndex)) {
            continue;
        }
        // The count of a grouped batch is its number of ranges, not of blades, so the blades have
        // to be summed. Two ranges of 5 and 7 blades add 12 where the batch's own count is 2.
        if (batch.grouped) {
            for (std::uint32_t r = batch.first; r < batch.first + batch.count && r < midrangeDraws.size(); ++r) {
                motionBlades += midrangeDraws[r].count;
            }
        } else {
            motionBlades += batch.count;
        }
    }
    outcome.motionBlades = static_cast<std::uint32_t>(motionBlades);
    telemetry.draw_calls = static_cast<std::uint32_t>(batches.size());
    telemetry.cluster_instances = static_cast<std::uint32_t>(midrangeDraws.size());
    telemetry.cluster_blades = static_cast<std::uint32_t>(clusterBlades);
    telemetry.dynamic_upload_bytes = dynamicBytes;
    telemetry.static_upload_bytes = staticBytes;
    telemetry.upload_bytes = dynamicBytes + staticBytes;
    telemetry.gpu_compaction = compacted;
    telemetry.upload_ms += ElapsedMs(uploadStart);

    // Handed over only now that the descriptors and all buffers are written. The indirect buffer
    // is null unless the GPU selected, matching the batches, which are then either all indirect or
    // all direct.
    frame.set = set;
    frame.instances = instanceBuffer;
    frame.indirect = indirectBuffer;
    frame.prepared = true;
    outcome.status = GrassRenderStatus::Drawing;
    return outcome;
}

}  // namespace Frelk::Wexor
