// The selection workers: the pool, jobs, the candidate cache, split selections and verification.

#include "frelk/wexor/grass/selection/GrassSelectionWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>

#include "frelk/wexor/grass/selection/GrassJobTimings.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "vuri/resource/PriorityThreadPool.h"

namespace Frelk::Wexor {
namespace {

constexpr GrassStage kTraverseStage = GrassStageIndex("select_traverse");
constexpr GrassStage kOrderStage = GrassStageIndex("select_order");
constexpr GrassStage kRefineStage = GrassStageIndex("select_refine");
constexpr GrassStage kDiagnosticsStage = GrassStageIndex("diagnostics");
// GrassStageTimer silently ignores a stage outside the table, so an index out of range has to stop
// the build here.
static_assert(kTraverseStage < kGrassStageCount && kOrderStage < kGrassStageCount && kRefineStage < kGrassStageCount &&
              kDiagnosticsStage < kGrassStageCount);

// The counters of the current profile frame, or a scratch record while profiling is off so callers need
// not test.
GrassStageCounters& ProfileCounters() {
    if (GrassStageProfileEnabled()) {
        // The frame records are thread-local, so this must be called on the thread that began the
        // frame. Pool threads calling it would reach their own records, which is why job timings
        // are gathered separately and added by the caller of RunJobs.
        return GrassStageFrames[GrassStageCurrentFrame % GrassStageFrames.size()].counters;
    }
    thread_local GrassStageCounters discarded;
    // Cleared on each call so discarded counts do not pile up. The reference stays usable on this
    // thread, but the next call resets its contents.
    discarded = {};
    return discarded;
}

void CountProfile(std::uint64_t GrassStageCounters::*counter) {
    if (GrassStageProfileEnabled()) {
        ++(ProfileCounters().*counter);
    }
}

// One RunJobs call as its caller and its pool tasks see it. `run` points into the caller's frame and is
// called only for a job index taken below `count`; the caller returns only after `finished` reaches
// `count`, so no thread calls it afterwards.
struct JobBatch {
    std::uint32_t count = 0;
    const std::function<void(std::uint32_t)>* run = nullptr;
    // The next job index to hand out. It runs past `count`, since each thread stops only after
    // drawing an index that is too high.
    std::atomic<std::uint32_t> next{0};
    std::atomic<std::uint32_t> finished{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    // Meaningful only while `failure` is set; both are guarded by failureMutex.
    std::uint32_t failedJob = 0;
};

// Runs jobs of the batch until none is left to take. A failure is kept (the lowest job's) and the
// remaining jobs still run: every job reads the caller's data, so all must end before the call does.
void TakeJobs(JobBatch& batch) {
    // Relaxed order is enough here, as the counter only has to give each index to one thread. The
    // results of the jobs are published through `finished` instead.
    for (std::uint32_t i = batch.next.fetch_add(1, std::memory_order_relaxed); i < batch.count;
         i = batch.next.fetch_add(1, std::memory_order_relaxed)) {
        try {
            (*batch.run)(i);
        } catch (...) {
            const std::lock_guard lock(batch.failureMutex);
            // Keeping the lowest index makes the reported error independent of thread timing: if
            // job 5 fails first and job 2 later, the caller sees the error of job 2.
            if (!batch.failure || i < batch.failedJob) {
                batch.failure = std::current_exception();
                batch.failedJob = i;
            }
        }
        // The last job done wakes the caller; the batch outlives this notification through the task's share.
        if (batch.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == batch.count) {
            batch.finished.notify_all();
        }
    }
}

}  // namespace

// Describes the first difference between the two work lists, or returns an empty string when lists
// and instance counts agree. If one list is a prefix of the other, `first` is the shorter length
// and the shorter list reports cluster 0: with 5 exact and 3 matching cached entries, first=3 and
// cached_cluster=0. When only the instance counts differ, `first` is the list size and both
// clusters print as 0.
std::string GrassVerifyMismatchLine(std::uint64_t mismatches, std::uint64_t world,
                                    const std::vector<GrassClusterWork>& exact,
                                    const std::vector<GrassClusterWork>& cached, bool sameCandidateInstances) {
    if (exact == cached && sameCandidateInstances) {
        return {};
    }
    const std::size_t common = std::min(exact.size(), cached.size());
    std::size_t first = 0;
    while (first < common && exact[first] == cached[first]) {
        ++first;
    }
    const unsigned exactCluster = first < exact.size() ? exact[first].cluster : 0u;
    const unsigned cachedCluster = first < cached.size() ? cached[first].cluster : 0u;
    char line[256];
    std::snprintf(line, sizeof line,
                  "[grass-candidates] verify mismatch=%llu source=%llx exact=%zu cached=%zu first=%zu exact_cluster=%u "
                  "cached_cluster=%u\n",
                  static_cast<unsigned long long>(mismatches), static_cast<unsigned long long>(world), exact.size(),
                  cached.size(), first, exactCluster, cachedCluster);
    return line;
}

GrassSelectionWorkers::GrassSelectionWorkers() : GrassSelectionWorkers(Options{}) {}

GrassSelectionWorkers::GrassSelectionWorkers(const Options& options) : options_(options) {
    options_.workers = std::clamp<std::uint32_t>(options_.workers, 1, 32);
    // Entries are handed out by reference: the cache never reallocates.
    candidateCache_.reserve(kCandidateCacheCapacity);
}

GrassSelectionWorkers::~GrassSelectionWorkers() = default;

// Starts the pool on first use. Callers test the cluster count before asking for workers, so
// selections below kParallelClusters start no threads.
std::uint32_t GrassSelectionWorkers::WorkerCount() {
    if (!pool_) {
        pool_ = std::make_unique<Vuri::PriorityThreadPool>(options_.workers);
    }
    return pool_->GetThreadCount();
}

// Runs `job` for each index below `count` and returns once all have ended, rethrowing the failure
// of the lowest failed index. It uses the shared `timings_`, so a job must not call RunJobs
// itself. After a failure no timings are added to the counters.
void GrassSelectionWorkers::RunJobs(std::uint32_t count, const std::function<void(std::uint32_t)>& job,
                                    std::uint64_t& jobCounter, double& totalMs, double& maxMs) {
    WorkerCount();
    // Sized before any job starts; each job then writes only its own slot, so the timings need no
    // lock.
    timings_.assign(count, GrassJobTiming{});
    const bool profile = GrassStageProfileEnabled();
    const std::function<void(std::uint32_t)> timed = [&](std::uint32_t i) {
        if (!profile) {
            job(i);
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        job(i);
        timings_[i].milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    // A single job runs directly on the calling thread, without a batch, and its exception goes
    // straight to the caller. A count of zero runs nothing.
    if (count == 1) {
        timed(0);
    } else if (count > 1) {
        // The calling thread takes jobs as well, so the call ends once every job is taken and the taken
        // ones are done: a pool thread that starts late (a busy machine) finds nothing left and never
        // holds up the frame. Each task shares ownership of the batch, so one that starts after this call
        // has returned touches only the batch, never this frame's stack.
        const auto batch = std::make_shared<JobBatch>();
        batch->count = count;
        batch->run = &timed;
        // One task fewer than there are jobs, because the caller takes part as well: 4 jobs submit
        // 3 tasks.
        for (std::uint32_t i = 1; i < count; ++i) {
            pool_->Submit(0, [batch] { TakeJobs(*batch); });
        }
        TakeJobs(*batch);
        // wait() returns at once if the value has already moved on from `done`, so a job that
        // finishes between the load and the wait is not missed. The loop then reloads until the
        // full count is seen.
        for (std::uint32_t done = batch->finished.load(std::memory_order_acquire); done != count;
             done = batch->finished.load(std::memory_order_acquire)) {
            batch->finished.wait(done, std::memory_order_acquire);
        }
        // Every job has finished, so the first failure (in job order) is final.
        const std::lock_guard lock(batch->failureMutex);
        if (batch->failure) {
            std::rethrow_exception(batch->failure);
        }
    }
    AddGrassJobTimings(jobCounter, totalMs, maxMs, timings_.data(), timings_.size());
}

// Finds a cached candidate list that covers this view, or builds one. A hit needs equal world,
// version, policy, radius scale and culling flag, and a matrix and camera inside the entry's
// envelope, so small view changes can reuse the list. `visitedNodes` is added to on a miss only.
// The entry's contents may be replaced by the next call, so finish with them before then.
GrassSelectionWorkers::CandidateCacheEntry& GrassSelectionWorkers::AcquireCandidates(
    const GrassWorldPlacement& placement, const GrassMatrix& matrix, const GrassPoint& camera,
    const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling, std::uint32_t& visitedNodes) {
    // Serves as the clock for eviction: each lookup gets a higher number, and the entry it returns
    // is stamped with it.
    ++useCounter_;
    for (CandidateCacheEntry& entry : candidateCache_) {
        if (entry.world == placement.world && entry.version == placement.version && entry.policy == policy &&
            entry.bladeRadiusScale == bladeRadiusScale && entry.frustumCulling == frustumCulling &&
            GrassCandidateEnvelopeContains(entry.envelope, matrix, camera)) {
            CountProfile(&GrassStageCounters::candidateHit);
            entry.lastUse = useCounter_;
            return entry;
        }
    }
    CandidateCacheEntry* entry = nullptr;
    if (candidateCache_.size() < kCandidateCacheCapacity) {
        entry = &candidateCache_.emplace_back();
    } else {
        // When the cache is full, the entry with the oldest stamp is overwritten in place, which
        // keeps its vector for reuse.
        entry = &*std::min_element(
            candidateCache_.begin(), candidateCache_.end(),
            [](const CandidateCacheEntry& a, const CandidateCacheEntry& b) { return a.lastUse < b.lastUse; });
    }
    entry->world = placement.world;
    entry->version = placement.version;
    entry->policy = policy;
    entry->bladeRadiusScale = bladeRadiusScale;
    entry->frustumCulling = frustumCulling;
    const GrassEnvelopeParameters& parameters = options_.envelope;
    // Options can be filled in without the environment parser, so negative limits are raised to
    // zero here as well.
    entry->envelope =
        MakeGrassCandidateEnvelope(matrix, camera, std::max(parameters.translationLimit, 0.0f),
                                   std::max(parameters.rowTolerance, 0.0f), std::max(parameters.clipScale, 0.0f));
    visitedNodes +=
        BuildCandidates(placement, entry->envelope, policy, bladeRadiusScale, frustumCulling, entry->candidates)
            .visitedNodes;
    CountProfile(&GrassStageCounters::candidateMiss);
    entry->lastUse = useCounter_;
    return *entry;
}

// Collects the clusters that may be visible from anywhere in the envelope, either in one walk or
// as subtrees shared among the workers. Both routes end in the same ordering step, so later stages
// need not know which one ran.
GrassClusterSelectionStats GrassSelectionWorkers::BuildCandidates(const GrassWorldPlacement& placement,
                                                                  const GrassCandidateEnvelope& envelope,
                                                                  const GrassLodPolicy& policy, float bladeRadiusScale,
                                                                  bool frustumCulling,
                                                                  std::vector<GrassClusterCandidate>& candidates) {
    GrassStageTimer traverse(kTraverseStage);
    GrassClusterSelectionStats stats;
    if (placement.clusters.size() < kParallelClusters || placement.visibilityNodes.empty() || WorkerCount() < 2) {
        stats =
            SelectGrassClusterCandidates(placement, envelope, policy, bladeRadiusScale, frustumCulling, 0, candidates);
    } else {
        // The visited count starts with the nodes walked while splitting; each subtree's own count
        // is added during the merge.
        stats.visitedNodes = SplitGrassClusterCandidates(placement, envelope, policy, bladeRadiusScale, frustumCulling,
                                                         WorkerCount(), roots_);
        const auto roots = static_cast<std::uint32_t>(roots_.size());
        // The vector only grows, so the inner lists keep their memory between frames. Lists past
        // `roots` may still hold results of an earlier call, so the loops below stop at `roots`.
        if (rootCandidates_.size() < roots) {
            rootCandidates_.resize(roots);
        }
        rootStats_.assign(roots, GrassClusterSelectionStats{});
        GrassStageCounters& counters = ProfileCounters();
        RunJobs(
            roots,
            [&](std::uint32_t i) {
                rootStats_[i] = SelectGrassClusterCandidates(placement, envelope, policy, bladeRadiusScale,
                                                             frustumCulling, roots_[i], rootCandidates_[i]);
            },
            counters.traverseJobs, counters.traverseJobMs, counters.traverseMaxJobMs);
        candidates.clear();
        std::size_t total = 0;
        for (std::uint32_t i = 0; i < roots; ++i) {
            total += rootCandidates_[i].size();
        }
        candidates.reserve(total);
        // Appends in root order rather than in order of completion, so the input to the sort does
        // not depend on thread timing.
        for (std::uint32_t i = 0; i < roots; ++i) {
            candidates.insert(candidates.end(), rootCandidates_[i].begin(), rootCandidates_[i].end());
            stats.visitedNodes += rootStats_[i].visitedNodes;
            stats.candidateInstances += rootStats_[i].candidateInstances;
        }
    }
    // Stopped by hand so that the ordering below is charged to its own stage and not to the
    // traversal.
    traverse.Stop();
    GrassStageTimer order(kOrderStage);
    OrderGrassClusters(candidates);
    stats.selectedClusters = static_cast<std::uint32_t>(candidates.size());
    return stats;
}

// Narrows a candidate list to the clusters for the exact matrix and camera. False means that at
// least one part could not be refined; `work` and `candidateInstances` may then be partly filled
// and must not be used.
bool GrassSelectionWorkers::RefineCandidates(const GrassWorldPlacement& placement,
                                             const std::vector<GrassClusterCandidate>& candidates,
                                             const GrassMatrix& matrix, const GrassPoint& camera,
                                             const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling,
                                             std::vector<GrassClusterWork>& work, std::uint64_t& candidateInstances) {
    GrassStageTimer refine(kRefineStage);
    const std::size_t count = candidates.size();
    std::uint32_t jobs = 1;
    if (count >= kParallelClusters && WorkerCount() >= 2) {
        // Gives each job a minimum share of candidates and never makes more jobs than workers. A
        // quotient of 0 or 1 falls through to the serial path.
        jobs = static_cast<std::uint32_t>(std::min<std::size_t>(count / kCandidatesPerRefineJob, WorkerCount()));
    }
    if (jobs <= 1) {
        return RefineGrassClusterCandidates(placement, candidates, matrix, camera, policy, bladeRadiusScale,
                                            frustumCulling, work, candidateInstances);
    }
    // Rounds up so that the jobs cover every candidate: 1000 candidates in 3 jobs give chunks of
    // 334, 334 and 332.
    const std::size_t chunk = (count + jobs - 1) / jobs;
    if (jobWork_.size() < jobs) {
        jobWork_.resize(jobs);
    }
    jobInstances_.assign(jobs, 0);
    jobSucceeded_.assign(jobs, 0);
    const std::span<const GrassClusterCandidate> all(candidates);
    GrassStageCounters& counters = ProfileCounters();
    RunJobs(
        jobs,
        [&](std::uint32_t i) {
            // Rounding up can leave the last jobs nothing: 5 candidates in 4 jobs use chunks of 2,
            // and job 3 would begin at 6. Clamping both ends to `count` turns that into an empty
            // span.
            const std::size_t begin = std::min(count, i * chunk);
            const std::size_t end = std::min(count, begin + chunk);
            jobSucceeded_[i] =
                RefineGrassClusterCandidates(placement, all.subspan(begin, end - begin), matrix, camera, policy,
                                             bladeRadiusScale, frustumCulling, jobWork_[i], jobInstances_[i]);
        },
        counters.refineJobs, counters.refineJobMs, counters.refineMaxJobMs);
    work.clear();
    candidateInstances = 0;
    for (std::uint32_t i = 0; i < jobs; ++i) {
        if (!jobSucceeded_[i]) {
            return false;
        }
        candidateInstances += jobInstances_[i];
        // Chunks are contiguous and appended in job order, so the work keeps the candidates' order
        // and is not sorted again.
        work.insert(work.end(), jobWork_[i].begin(), jobWork_[i].end());
    }
    return true;
}

// Clears the key of an entry whose candidates could not be refined, so that the retry in
// SelectClusterWork builds a new list instead of finding this one again. The entry itself stays in
// place, which keeps references to its neighbours valid.
void GrassSelectionWorkers::RejectCandidates(CandidateCacheEntry& entry) {
    entry.world = 0;
    entry.version = 0;
}

// clear() keeps the reserved capacity, so later entries still never move, but references handed
// out before this call are no longer valid.
void GrassSelectionWorkers::ClearCandidateCache() {
    candidateCache_.clear();
}

// Selects straight from the current matrix and camera, without an envelope. SelectClusterWork uses
// it when the cache is off, as the last fallback, and as the reference for verification. It shares
// `roots_` and `rootStats_` with BuildCandidates, so the two must not overlap.
GrassClusterSelectionStats GrassSelectionWorkers::SelectExactClusterWork(
    const GrassWorldPlacement& placement, const GrassMatrix& matrix, const GrassPoint& camera,
    const GrassLodPolicy& policy, float bladeRadiusScale, bool frustumCulling, std::vector<GrassClusterWork>& work) {
    GrassStageTimer traverse(kTraverseStage);
    if (placement.clusters.size() < kParallelClusters || placement.visibilityNodes.empty() || WorkerCount() < 2) {
        // On this path the traversal timer runs until the return, so the whole serial selection is
        // charged to that stage.
        return SelectGrassClusterWork(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling, work);
    }
    GrassClusterSelectionStats stats;
    stats.visitedNodes = SplitGrassClusterSelection(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling,
                                                    WorkerCount(), roots_);
    const auto roots = static_cast<std::uint32_t>(roots_.size());
    if (rootWork_.size() < roots) {
        rootWork_.resize(roots);
    }
    rootStats_.assign(roots, GrassClusterSelectionStats{});
    GrassStageCounters& counters = ProfileCounters();
    RunJobs(
        roots,
        [&](std::uint32_t i) {
            rootStats_[i] = SelectGrassClusterSubtreeWork(placement, matrix, camera, policy, bladeRadiusScale,
                                                          frustumCulling, roots_[i], rootWork_[i]);
        },
        counters.traverseJobs, counters.traverseJobMs, counters.traverseMaxJobMs);
    work.clear();
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < roots; ++i) {
        total += rootWork_[i].size();
    }
    work.reserve(total);
    for (std::uint32_t i = 0; i < roots; ++i) {
        work.insert(work.end(), rootWork_[i].begin(), rootWork_[i].end());
        stats.visitedNodes += rootStats_[i].visitedNodes;
        stats.candidateInstances += rootStats_[i].candidateInstances;
    }
    traverse.Stop();
    GrassStageTimer order(kOrderStage);
    OrderGrassClusters(work);
    stats.selectedClusters = static_cast<std::uint32_t>(work.size());
    return stats;
}

// Leaves the frame's clusters in `frameWork_` and returns their statistics. With the cache on, it
// refines a candidate list, retries once with a rebuilt list, and then falls back to the exact
// selection, so a failed refinement costs time but still gives a result.
GrassClusterSelectionStats GrassSelectionWorkers::SelectClusterWork(const GrassWorldPlacement& placement,
                                                                    const GrassMatrix& matrix, const GrassPoint& camera,
                                                                    const GrassLodPolicy& policy,
                                                                    float bladeRadiusScale, bool frustumCulling) {
    GrassClusterSelectionStats stats;
    if (!options_.candidateCache) {
        stats = SelectExactClusterWork(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling, frameWork_);
    } else {
        std::uint32_t visited = 0;
        std::uint64_t instances = 0;
        bool exact = false;
        CandidateCacheEntry* entry =
            &AcquireCandidates(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling, visited);
        if (!RefineCandidates(placement, entry->candidates, matrix, camera, policy, bladeRadiusScale, frustumCulling,
                              frameWork_, instances)) {
            RejectCandidates(*entry);
            CountProfile(&GrassStageCounters::candidateViolation);
            // The rejected key no longer matches, so unless another entry covers the view, this
            // builds a list around the present matrix and camera. `visited` keeps adding up over
            // both attempts.
            entry = &AcquireCandidates(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling, visited);
            if (!RefineCandidates(placement, entry->candidates, matrix, camera, policy, bladeRadiusScale,
                                  frustumCulling, frameWork_, instances)) {
                RejectCandidates(*entry);
                CountProfile(&GrassStageCounters::candidateViolation);
                stats = SelectExactClusterWork(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling,
                                               frameWork_);
                exact = true;
            }
        }
        if (!exact) {
            // A cache hit walks no nodes, so the visited count is 0 for a frame served from an
            // existing entry.
            stats = {visited, static_cast<std::uint32_t>(frameWork_.size()), instances};
        }
    }
    if (options_.verify) {
        GrassStageTimer diagnostics(kDiagnosticsStage);
        // The reference goes into its own buffer, so checking never changes the frame's result.
        // Its traversal timers run inside the diagnostics timer, so with profiling on that time
        // appears under both stages.
        const GrassClusterSelectionStats reference =
            SelectExactClusterWork(placement, matrix, camera, policy, bladeRadiusScale, frustumCulling, verifyWork_);
        ++verifications_;
        const bool sameInstances = reference.candidateInstances == stats.candidateInstances;
        // The comparison covers the order of the clusters as well as their contents. Visited nodes
        // are left out, because a cache hit rightly reports fewer than a full walk.
        if (verifyWork_ != frameWork_ || !sameInstances) {
            ++verificationMismatches_;
            const std::string line = GrassVerifyMismatchLine(verificationMismatches_, placement.world, verifyWork_,
                                                             frameWork_, sameInstances);
            std::fputs(line.c_str(), stderr);
        }
    }
    return stats;
}

}  // namespace Frelk::Wexor
