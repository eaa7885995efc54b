#pragma once
// Builds surfaces' world placements on worker threads behind a bounded in-memory cache, with placement
// files as a second tier: a finished build reaches the disk only when it is asked for again after a
// settle delay, so briefly shown placements are never written. One mutex guards the bookkeeping; it is
// never held while loading, storing or building.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

#include "frelk/wexor/grass/cache/GrassAsyncPlacementRequest.h"
#include "frelk/wexor/grass/placement/GrassWorldPlacement.h"

namespace Frelk::Wexor {

struct GrassPlacementCompletion {
    std::shared_ptr<const GrassWorldPlacement> placement;
    double milliseconds = 0.0;
};

struct GrassAsyncPlacementResult {
    static constexpr std::uint8_t kNone = 0;  // request rejected
    static constexpr std::uint8_t kPending = 1;
    static constexpr std::uint8_t kReady = 2;
    static constexpr std::uint8_t kFailed = 3;

    std::uint8_t status = kNone;
    std::shared_ptr<const GrassWorldPlacement> placement;
    bool queued = false;
    double milliseconds = 0.0;
    std::shared_future<GrassPlacementCompletion> future;  // only while pending

    // Blocks a pending result until its job completed: ready with a placement, else failed.
    void WaitUntilReady();
};

struct GrassAsyncPlacementStats {
    std::uint64_t resident_bytes = 0;
    std::uint64_t ready_hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t pending_hits = 0;
    std::uint64_t builds = 0;
    std::uint64_t failures = 0;
    std::uint64_t disk_hits = 0;
    std::uint64_t disk_misses = 0;
    std::uint64_t disk_rejects = 0;
    std::uint64_t disk_stores = 0;
    std::uint64_t entries = 0;
    std::uint64_t pending = 0;
    double build_milliseconds = 0.0;
};

// Replacements for the steady clock (nanoseconds) and a call on the worker before each build or disk
// load, so that tests can hold a build and step the settle delay exactly.
struct GrassAsyncPlacementSeams {
    std::function<std::int64_t()> clock;
    std::function<void()> before_build;
};

class GrassAsyncPlacementBuilder {
public:
    GrassAsyncPlacementBuilder(std::uint64_t entry_capacity, std::uint64_t worker_count, std::uint64_t byte_budget);
    ~GrassAsyncPlacementBuilder();
    GrassAsyncPlacementBuilder(const GrassAsyncPlacementBuilder&) = delete;
    GrassAsyncPlacementBuilder& operator=(const GrassAsyncPlacementBuilder&) = delete;

    GrassAsyncPlacementResult ResolveOrQueue(GrassAsyncPlacementRequest request);
    GrassAsyncPlacementStats Stats() const;
    void SetDiskSettleDelay(std::int64_t nanoseconds);
    // Queued jobs keep the folder they were queued with. Stale temporaries of other processes go.
    void SetCacheDirectory(const std::filesystem::path& path);
    // Drops queued jobs (their waiters see failed), every entry and the statistics; running jobs complete
    // into nothing.
    void Clear();
    void WaitForIdle();
    void SetSeams(GrassAsyncPlacementSeams seams);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
