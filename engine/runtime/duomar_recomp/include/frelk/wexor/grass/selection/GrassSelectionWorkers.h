#pragma once
// The CPU side of grass cluster selection across frames: a pool of worker threads and the way jobs run on
// it, a small cache of conservative candidate sets that spares the tree walk while the camera moves
// little, the exact selection split over the workers, and the optional verification of the cache against
// the exact result. Results never depend on the number of workers: work is split into contiguous,
// cluster-ordered ranges, each job writes its own outputs and outputs merge in job order. Only one thread
// (the render thread) calls these members.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/grass/selection/GrassClusterSelection.h"
#include "frelk/wexor/grass/selection/GrassSelectionBins.h"
#include "frelk/wexor/grass/selection/GrassSelectionSwitches.h"

namespace Vuri {
class PriorityThreadPool;
}

namespace Frelk::Wexor {

// The line a verification writes when the cached work list differs from the exact one, empty when they
// agree. `mismatches` is the count including this one.
std::string GrassVerifyMismatchLine(std::uint64_t mismatches, std::uint64_t world,
                                    const std::vector<GrassClusterWork>& exact,
                                    const std::vector<GrassClusterWork>& cached, bool sameCandidateInstances);

class GrassSelectionWorkers {
public:
    struct Options {
        std::uint32_t workers = GrassSelectionWorkerSetting();
        bool candidateCache = GrassCandidateCacheEnabled();
        bool verify = GrassSelectionVerifyEnabled();
        GrassEnvelopeParameters envelope = GrassCandidateEnvelopeParameters();
    };

    struct CandidateCacheEntry {
        std::uint64_t world = 0;
        std::uint64_t version = 0;  // 0 after a rejection: real placements never have version 0
        GrassLodPolicy policy;
        float bladeRadiusScale = 0.0f;
        bool frustumCulling = false;
        GrassCandidateEnvelope envelope;
        std::vector<GrassClusterCandidate> candidates;  // ordered by cluster index
        std::uint64_t lastUse = 0;
    };

    static constexpr std::size_t kCandidateCacheCapacity = 16;
    // Below this many clusters (or candidates) one thread is faster than splitting.
    static constexpr std::size_t kParallelClusters = 8192;
    static constexpr std::size_t kCandidatesPerRefineJob = 4096;

    GrassSelectionWorkers();
    explicit GrassSelectionWorkers(const Options& options);
    ~GrassSelectionWorkers();
    GrassSelectionWorkers(const GrassSelectionWorkers&) = delete;
    GrassSelectionWorkers& operator=(const GrassSelectionWorkers&) = delete;

    // The pool's thread count; the first call creates the pool.
    std::uint32_t WorkerCount();

    // Runs job(i) exactly once for every i below count, on the pool's threads and the calling thread, and
    // returns when all have finished (not waiting for pool threads that start after every job is taken);
    // the first failure in job order is rethrown only after every other job of the call is done. While stage profiling
    // is on, jobCounter grows by count, totalMs by the summed job times and maxMs by the longest.
    void RunJobs(std::uint32_t count, const std::function<void(std::uint32_t)>& job, std::uint64_t& jobCounter,
                 double& totalMs, double& maxMs);

    CandidateCacheEntry& AcquireCandidates(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                           const GrassPoint& camera, const GrassLodPolicy& policy,
                                           float bladeRadiusScale, bool frustumCulling, std::uint32_t& visitedNodes);
    GrassClusterSelectionStats BuildCandidates(const GrassWorldPlacement& placement,
                                               const GrassCandidateEnvelope& envelope, const GrassLodPolicy& policy,
                                               float bladeRadiusScale, bool frustumCulling,
                                               std::vector<GrassClusterCandidate>& candidates);
    bool RefineCandidates(const GrassWorldPlacement& placement, const std::vector<GrassClusterCandidate>& candidates,
                          const GrassMatrix& matrix, const GrassPoint& camera, const GrassLodPolicy& policy,
                          float bladeRadiusScale, bool frustumCulling, std::vector<GrassClusterWork>& work,
                          std::uint64_t& candidateInstances);
    void RejectCandidates(CandidateCacheEntry& entry);

    // The frame's work list, left in FrameWork().
    GrassClusterSelectionStats SelectClusterWork(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                 const GrassPoint& camera, const GrassLodPolicy& policy,
                                                 float bladeRadiusScale, bool frustumCulling);
    GrassClusterSelectionStats SelectExactClusterWork(const GrassWorldPlacement& placement, const GrassMatrix& matrix,
                                                      const GrassPoint& camera, const GrassLodPolicy& policy,
                                                      float bladeRadiusScale, bool frustumCulling,
                                                      std::vector<GrassClusterWork>& work);

    const std::vector<GrassClusterWork>& FrameWork() const { return frameWork_; }
    const std::vector<CandidateCacheEntry>& CandidateCache() const { return candidateCache_; }
    // Forgets every cached candidate set (temporal reset, or after a failed frame).
    void ClearCandidateCache();
    std::uint64_t Verifications() const { return verifications_; }
    std::uint64_t VerificationMismatches() const { return verificationMismatches_; }

private:
    Options options_;
    std::vector<CandidateCacheEntry> candidateCache_;
    std::uint64_t useCounter_ = 0;
    std::vector<std::uint32_t> roots_;
    std::vector<std::vector<GrassClusterCandidate>> rootCandidates_;
    std::vector<std::vector<GrassClusterWork>> rootWork_;
    std::vector<GrassClusterSelectionStats> rootStats_;
    std::vector<std::vector<GrassClusterWork>> jobWork_;
    std::vector<std::uint64_t> jobInstances_;
    std::vector<char> jobSucceeded_;
    std::vector<GrassJobTiming> timings_;
    std::vector<GrassClusterWork> frameWork_;
    std::vector<GrassClusterWork> verifyWork_;
    std::uint64_t verifications_ = 0;
    std::uint64_t verificationMismatches_ = 0;
    // Last, so it is joined before the scratch lists its jobs write go away.
    std::unique_ptr<Vuri::PriorityThreadPool> pool_;
};

}  // namespace Frelk::Wexor
