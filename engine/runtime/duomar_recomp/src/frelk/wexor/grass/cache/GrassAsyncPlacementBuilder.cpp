/*
 * Builds grass placements on worker threads and keeps finished ones in memory, backed by files on
 * disk. ResolveOrQueue answers from the entry table, or adds a building entry together with a job.
 * A worker takes the job, tries the file, builds on a miss, then fulfils the promise and completes
 * the entry in one locked step. One mutex guards the queue, the entries and the statistics, while
 * file and build work runs outside it. Clear raises the generation, by which results of older jobs
 * are recognised and dropped. A new build reaches the disk only when it is requested again after a
 * delay.
 */
#include "frelk/wexor/grass/cache/GrassAsyncPlacementBuilder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/grass/GrassFnv.h"
#include "frelk/wexor/grass/placement/GrassPlacementSet.h"
#include "frelk/wexor/grass/placement/GrassSurfaceExtractor.h"
#include "frelk/wexor/grass/textures/GrassTextureWrap.h"

namespace Frelk::Wexor {
namespace {

constexpr std::uint64_t kDiskMaxBytes = 1073741824;
constexpr std::uint64_t kDiskMaxFiles = 128;

// The miss, wait and disk lines are switched once per process; the build line at every build.
bool DiagnosticsOn() {
    // Only the variable's presence counts, so a value of 0 switches the output on too.
    return std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr;
}
bool DiskDiagnostics() {
    static const bool on = DiagnosticsOn();
    return on;
}
bool MissDiagnostics() {
    static const bool on = DiagnosticsOn();
    return on;
}

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Milliseconds(std::int64_t from, std::int64_t to) {
    return static_cast<double>(to - from) / 1000000.0;
}

template <typename T>
std::uint64_t FnvOf(const std::vector<T>& values) {
    // Hashes the elements' raw bytes, padding included if T has some; the result is used only in
    // the build line.
    return GrassFnvBytes(kGrassFnvOffsetBasis,
                         std::span(reinterpret_cast<const std::uint8_t*>(values.data()), values.size() * sizeof(T)));
}

template <typename T>
std::uint64_t CapacityBytes(const std::vector<T>& v) {
    // Capacity rather than size, so that reserved but unused memory counts against the byte
    // budget.
    return v.capacity() * sizeof(T);
}

std::uint64_t PlacementBytes(const GrassWorldPlacement* p) {
    if (p == nullptr) {
        // Building and failed entries hold no placement and so cost nothing in the byte total.
        return 0;
    }
    return CapacityBytes(p->instances) + CapacityBytes(p->cullingAnchors) + CapacityBytes(p->clusters) +
           CapacityBytes(p->clusterOrder) + CapacityBytes(p->visibilityNodes) +
           CapacityBytes(p->midrange.instanceOrder) + CapacityBytes(p->midrange.clusters) +
           CapacityBytes(p->midrange.instanceCluster) + CapacityBytes(p->midrange.clusterOrder) +
           CapacityBytes(p->midrange.nodes) + CapacityBytes(p->shadowGridPoints) +
           CapacityBytes(p->shadowGridReferences) + CapacityBytes(p->shadowSurfaces);
}

// The placement file's blades name their source triangle's vertices in 16-bit fields.
bool ReferencesWithin(const GrassWorldPlacement& p, std::uint64_t vertexCount) {
    // Each of the three low 16-bit fields must be below the vertex count: a reference of
    // 0x000200010000 names vertices 0, 1 and 2 and needs at least three. With a count of 0 only a
    // placement without blades passes.
    return std::all_of(p.instances.begin(), p.instances.end(), [vertexCount](const GrassWorldAnchor& blade) {
        return (blade.sourceReference & 0xFFFF) < vertexCount &&
               ((blade.sourceReference >> 16) & 0xFFFF) < vertexCount &&
               ((blade.sourceReference >> 32) & 0xFFFF) < vertexCount;
    });
}

std::uint64_t PlacementVersion(const GrassAsyncPlacementRequest& r) {
    const std::uint64_t version = r.placement_version ^ TransformVersion(r, r.shadow != 0);
    // Zero is replaced by 1, so a stamped version is never 0.
    return version == 0 ? 1 : version;
}

}  // namespace

struct GrassAsyncPlacementBuilder::Impl {
    // Identifies one build in memory. The transform part is the TransformVersion hash, which also
    // covers budget, shadow and a limited view, so requests that differ in these get separate
    // entries.
    struct BuildKey {
        GrassPlacementKey key;
        std::uint64_t world = 0;
        std::uint64_t transform = 0;
        friend bool operator==(const BuildKey&, const BuildKey&) = default;
    };
    struct BuildKeyHash {
        std::size_t operator()(const BuildKey& k) const {
            std::uint64_t h = GrassPlacementKeyHash{}(k.key);
            h = GrassPlacementHashCombine(h, k.world);
            h = GrassPlacementHashCombine(h, k.transform);
            return static_cast<std::size_t>(h);
        }
    };
    // Starts in state 0 with a future that all askers share, and goes once to 1 or 2 when its job
    // ends. A failed entry stays in the table and answers later requests as failed until it is
    // evicted or cleared.
    struct Entry {
        std::uint8_t state = 0;  // 0 building, 1 ready, 2 failed
        std::uint64_t generation = 0;
        std::uint64_t last_frame = 0;
        std::shared_ptr<const GrassWorldPlacement> placement;
        double milliseconds = 0.0;
        std::shared_future<GrassPlacementCompletion> future;
        GrassPlacementDiskKey disk_key;
        // Set only for a placement that was built here and not loaded, and cleared when its store
        // job is queued.
        bool store_pending = false;
        std::string cache_directory;
        std::int64_t ready_time = 0;
    };
    // Either a build job, which uses key, request and promise, or a store job, which uses
    // store_placement and disk_key. WorkerMain tells them apart by store_placement, so a build job
    // must leave it null.
    struct Job {
        BuildKey key;
        std::uint64_t generation = 0;
        GrassAsyncPlacementRequest request;
        std::string cache_directory;
        std::shared_ptr<std::promise<GrassPlacementCompletion>> promise;
        std::shared_ptr<const GrassWorldPlacement> store_placement;  // set: a store job
        GrassPlacementDiskKey disk_key;
    };

    std::filesystem::path cache_directory;
    std::uint64_t entry_capacity = 1;
    std::uint64_t byte_budget = 0;
    mutable std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<Job> queue;
    std::vector<std::thread> workers;
    std::unordered_map<BuildKey, Entry, BuildKeyHash> entries;
    GrassAsyncPlacementStats stats;
    std::uint64_t generation = 1;
    // Jobs taken from the queue and not yet finished; the builder is idle only when this is 0 and
    // the queue is empty.
    std::uint64_t running = 0;
    bool stop = false;
    // In nanoseconds, so two seconds by default.
    std::int64_t settle_delay = 2000000000;
    GrassAsyncPlacementSeams seams;

    std::int64_t Now() const { return seams.clock ? seams.clock() : SteadyNanoseconds(); }

    // Counts from the table instead of keeping running totals; the caller holds the mutex.
    void Recount() {
        stats.entries = entries.size();
        stats.pending = static_cast<std::uint64_t>(
            std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.second.state == 0; }));
    }

    // Queues the entry's disk store once it has been asked for again after the settle delay; true when queued.
    bool OfferSettledStore(Entry& entry) {
        // The caller holds the mutex and must wake a worker when this returns true. With the
        // default delay, an entry ready at 10 s is not queued by a request at 11 s but is by one
        // at 12 s. An entry that nobody asks for again is never written.
        if (!entry.store_pending || !entry.placement || Now() - entry.ready_time < settle_delay) {
            return false;
        }
        Job job;
        job.generation = generation;
        // The entry gives its directory away, which works because store_pending is cleared below
        // and the directory is not needed a second time.
        job.cache_directory = std::move(entry.cache_directory);
        // The job shares ownership, so the placement survives if the entry is evicted before the
        // store runs.
        job.store_placement = entry.placement;
        job.disk_key = entry.disk_key;
        queue.push_back(std::move(job));
        entry.store_pending = false;
        return true;
    }

    // Removes the finished entries with the oldest request frame until both limits hold; the
    // caller holds the mutex. With a capacity of 2, finished entries last used at frames 5 and 3
    // and a newly completed third, the one from frame 3 goes.
    void Evict(const BuildKey& completed) {
        std::uint64_t total = 0;
        for (const auto& [key, entry] : entries) {
            total += PlacementBytes(entry.placement.get());
        }
        while (entries.size() > entry_capacity || total > byte_budget) {
            auto victim = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                // A building entry must stay, since its job looks it up on completion and equal
                // requests join its future. The newly completed one stays even if it alone exceeds
                // the byte budget.
                if (it->second.state == 0 || it->first == completed) {
                    continue;
                }
                if (victim == entries.end() || it->second.last_frame < victim->second.last_frame) {
                    victim = it;
                }
            }
            if (victim == entries.end()) {
                // Nothing removable is left, so the table may remain over its limits until a later
                // completion.
                break;
            }
            // Has to be subtracted before the erase destroys the entry. Results already handed out
            // keep their placement through their own shared pointer.
            total -= PlacementBytes(victim->second.placement.get());
            entries.erase(victim);
        }
        stats.resident_bytes = total;
        Recount();
    }

    // Called with the mutex held, after each change that can empty the queue or lower the running
    // count.
    void NotifyIdleIfDone() {
        if (queue.empty() && running == 0) {
            idle.notify_all();
        }
    }

    void RunStore(Job& job) {
        bool stored = false;
        try {
            stored = GrassPersistentPlacementCache{job.cache_directory, kDiskMaxBytes, kDiskMaxFiles}.Store(
                job.disk_key, *job.store_placement);
        } catch (...) {
            // A failed write only leaves the count of stores unchanged; the running count still
            // drops below, so WaitForIdle can finish.
            stored = false;
        }
        std::lock_guard lock(mutex);
        --running;
        stats.disk_stores += stored ? 1 : 0;
        NotifyIdleIfDone();
    }

    // Runs without the mutex until the result is known, then publishes it in one locked section.
    // An exception from the load or the build becomes a null placement, which marks the entry as
    // failed and keeps the worker alive.
    void RunBuild(Job& job) {
        const std::int64_t t0 = Now();
        GrassAsyncPlacementRequest& r = job.request;
        // The file key contains no view, so a view-limited placement must neither be loaded from a
        // file nor stored in one.
        const bool consultDisk = r.view_limited != 1 && !job.cache_directory.empty();
        std::shared_ptr<const GrassWorldPlacement> placement;
        GrassPlacementDiskKey diskKey;
        bool diskHit = false;
        bool diskRejected = false;
        double keyMs = 0.0;
        double loadMs = 0.0;
        double referenceMs = 0.0;
        try {
            if (seams.before_build) {
                seams.before_build();
            }
            if (consultDisk) {
                const std::int64_t k0 = SteadyNanoseconds();
                // Must precede Build, which can fill in the request's mask and would thereby
                // change the key. The same key is kept for the later store.
                diskKey = GrassPlacementPersistentKey(r);
                const std::int64_t k1 = SteadyNanoseconds();
                std::shared_ptr<GrassWorldPlacement> loaded =
                    GrassPersistentPlacementCache{job.cache_directory, kDiskMaxBytes, kDiskMaxFiles}.Load(
                        diskKey, &diskRejected);
                const std::int64_t k2 = SteadyNanoseconds();
                // A loaded placement must also fit this request's vertices. One that does not is
                // dropped, counted as a reject as well as a miss, and built anew.
                if (loaded && !ReferencesWithin(*loaded, r.vertices ? r.vertices->size() : 0)) {
                    loaded.reset();
                    diskRejected = true;
                }
                referenceMs = Milliseconds(k2, SteadyNanoseconds());
                keyMs = Milliseconds(k0, k1);
                loadMs = Milliseconds(k1, k2);
                if (loaded) {
                    // Stamped before anyone else can see it.
                    loaded->world = r.world;
                    // World, version and frame are not part of the file key, so they are set from
                    // the request and not taken from the file.
                    loaded->version = PlacementVersion(r);
                    loaded->frame = r.frame;
                    placement = std::move(loaded);
                    diskHit = true;
                }
            }
            if (!diskHit) {
                placement = Build(r);
            }
        } catch (...) {
            placement.reset();
        }
        // Taken from the same clock as the settle check, because it becomes the entry's
        // ready_time.
        const std::int64_t t1 = Now();
        const double ms = Milliseconds(t0, t1);
        if (consultDisk && DiskDiagnostics()) {
            const GrassPlacementDiskLoadTiming& timing = GrassLastPlacementDiskLoadTiming();
            std::fprintf(stderr,
                         "[grass-disk] world=%llx hit=%d key_ms=%.3f load_ms=%.3f mutex_wait_ms=%.3f read_ms=%.3f "
                         "validate_ms=%.3f reference_check_ms=%.3f total_ms=%.3f bytes=%llu anchors=%zu\n",
                         static_cast<unsigned long long>(r.world), diskHit ? 1 : 0, keyMs, loadMs, timing.mutexWaitMs,
                         timing.readMs, timing.validateMs, referenceMs, ms,
                         static_cast<unsigned long long>(timing.bytes), placement ? placement->instances.size() : 0);
        }

        std::lock_guard lock(mutex);
        --running;
        const bool current = generation == job.generation;
        // A job overtaken by Clear delivers an empty completion, which its waiters see as failed.
        // Setting the value before the entry changes is harmless to order: a woken waiter that
        // asks again blocks on the mutex until the entry is complete.
        job.promise->set_value(current ? GrassPlacementCompletion{placement, ms} : GrassPlacementCompletion{});
        auto it = current ? entries.find(job.key) : entries.end();
        if (it != entries.end() && it->second.generation == job.generation && it->second.state == 0) {
            Entry& entry = it->second;
            entry.state = placement ? 1 : 2;
            // A disk hit needs no store, and a failure has nothing to write.
            if (consultDisk && !diskHit && placement) {
                entry.disk_key = diskKey;
                entry.store_pending = true;
                entry.cache_directory = job.cache_directory;
                entry.ready_time = t1;
            }
            entry.placement = placement;
            entry.milliseconds = ms;
            // A failed build counts both as a build and as a failure.
            stats.builds += diskHit ? 0 : 1;
            stats.disk_hits += diskHit ? 1 : 0;
            stats.disk_misses += consultDisk && !diskHit ? 1 : 0;
            stats.disk_rejects += diskRejected ? 1 : 0;
            stats.build_milliseconds += ms;
            stats.failures += placement ? 0 : 1;
            Evict(job.key);
        }
        NotifyIdleIfDone();
    }

    // Fetches the textures, extracts anchors from the surface, clusters them and turns them into
    // the world placement. The request is not const because the fetched mask and colour are put
    // into it and must live until the last step.
    static std::shared_ptr<const GrassWorldPlacement> Build(GrassAsyncPlacementRequest& r) {
        GrassTextureSourceCache& textures = GrassTextureSourceCache::Instance();
        // A texture id takes precedence over a mask supplied with the request.
        if (r.mask_texture != 0) {
            r.mask = textures.AcquireMaskShared(r.mask_texture, r.rule.Channel);
        }
        if (r.color_texture != 0) {
            r.color = textures.AcquireColorSource(r.color_texture);
        }
        if (!r.mask || r.mask->values.empty()) {
            // Caught in RunBuild, where it turns into a failed entry.
            throw std::runtime_error("grass source mask unavailable");
        }
        const bool diagnostics = DiagnosticsOn();
        const std::int64_t b0 = diagnostics ? SteadyNanoseconds() : 0;
        const std::vector<GrassSourceVertex> noVertices;
        const std::vector<GrassSourceVertex>& vertices = r.vertices ? *r.vertices : noVertices;
        GrassSourceSurface surface;
        surface.geometry = r.geometry;
        surface.source_version = r.source_version;
        surface.surface_key = r.surface_key;
        surface.surface_texture = r.surface_texture;
        surface.texture_slot = r.texture_slot;
        surface.wrap_u = static_cast<GrassTextureWrap>(r.wrap_u);
        surface.wrap_v = static_cast<GrassTextureWrap>(r.wrap_v);
        surface.model_matrix = r.model_matrix;
        surface.world_space = r.world_space != 0;
        surface.vertices = vertices;
        if (r.indices) {
            surface.indices = *r.indices;
        }
        surface.view_limited = r.view_limited != 0;
        surface.view = r.view;
        surface.overlays = ResolveGrassOverlayTextures(r.overlays);
        std::vector<GrassAnchor> anchors =
            GrassSurfaceExtractor::Extract(surface, r.rule, r.generation, *r.mask, r.budget);
        // Hash and count are taken now because the anchors are moved into the placement set below.
        const std::uint64_t anchorHash = diagnostics ? FnvOf(anchors) : 0;
        const std::size_t anchorCount = anchors.size();
        const std::int64_t b1 = diagnostics ? SteadyNanoseconds() : 0;
        const GrassPlacementSet set = BuildGrassPlacementSet(std::move(anchors), r.cluster_size);
        const std::int64_t b2 = diagnostics ? SteadyNanoseconds() : 0;
        GrassWorldPlacementRequest world;
        world.colorSource = r.color;
        // The rule's wrap setting is resolved against the request's modes here, while the
        // extractor receives the request's modes and the rule separately.
        world.wrapS = ResolveGrassTextureWrap(r.rule.Wrap, static_cast<GrassTextureWrap>(r.wrap_u));
        world.wrapT = ResolveGrassTextureWrap(r.rule.Wrap, static_cast<GrassTextureWrap>(r.wrap_v));
        world.world = r.world;
        world.version = PlacementVersion(r);
        world.frame = r.frame;
        world.anchors = set.anchors;
        world.anchorClusters = set.clusters;
        world.shadow = r.shadow != 0;
        world.vertices = vertices;
        world.objectToWorld = r.model_matrix;
        world.verticesInWorld = r.world_space != 0;
        world.normalOffset = r.normal_offset;
        world.heightScale = r.height_scale;
        world.midrangeCellExtent = r.midrange_cell_extent;
        world.midrangeAdaptive = r.midrange_adaptive != 0;
        world.midrangeAdaptiveCapacity = r.midrange_adaptive_capacity;
        // Mask and rule are passed as plain pointers into the request, which the worker's job
        // keeps alive throughout the call.
        world.interiorMask = r.mask.get();
        world.rule = &r.rule;
        GrassWorldPlacement built = BuildGrassWorldPlacement(world);
        // The version a loaded copy of it gets, so that built and loaded placements of one request match.
        built.version = world.version;
        auto placement = std::make_shared<const GrassWorldPlacement>(std::move(built));
        if (diagnostics) {
            const std::int64_t b3 = SteadyNanoseconds();
            std::fprintf(stderr,
                         "[grass-build] source=%llx anchors=%zu clusters=%zu extract_ms=%.3f cluster_ms=%.3f "
                         "world_ms=%.3f anchor_hash=%016llx world_hash=%016llx\n",
                         static_cast<unsigned long long>(r.world), anchorCount, set.clusters.size(),
                         Milliseconds(b0, b1), Milliseconds(b1, b2), Milliseconds(b2, b3),
                         static_cast<unsigned long long>(anchorHash),
                         static_cast<unsigned long long>(FnvOf(placement->instances)));
        }
        return placement;
    }

    void WorkerMain() {
        for (;;) {
            // A new job each turn, so the previous request, promise and placement are released
            // before the worker waits again.
            Job job;
            {
                std::unique_lock lock(mutex);
                work.wait(lock, [this] { return stop || !queue.empty(); });
                // An empty queue after the wait can only mean stop. Jobs still queued would be run
                // first, which is why the destructor empties the queue.
                if (queue.empty()) {
                    return;  // stop
                }
                job = std::move(queue.front());
                queue.pop_front();
                // Raised under the same lock as the pop; otherwise WaitForIdle could see an empty
                // queue and no running job while this one is in hand.
                ++running;
            }
            if (job.store_placement) {
                RunStore(job);
            } else {
                RunBuild(job);
            }
        }
    }
};

// Blocks until the shared build ends and copies its outcome into this result. It returns at once
// when the result is not pending, so a second call does nothing.
void GrassAsyncPlacementResult::WaitUntilReady() {
    if (status != kPending || !future.valid()) {
        return;
    }
    try {
        const GrassPlacementCompletion completion = future.get();
        placement = completion.placement;
        milliseconds = completion.milliseconds;
        // A null placement means that the build failed or that Clear overtook it.
        status = placement ? kReady : kFailed;
    } catch (const std::future_error&) {
        status = kFailed;  // dropped by Clear or by the builder's end
    }
    future = {};
}

// Capacity and worker count are raised to at least 1. The threads start last, since they use the
// limits set above, and they hold a plain pointer to Impl, which the destructor keeps alive by
// joining them.
GrassAsyncPlacementBuilder::GrassAsyncPlacementBuilder(std::uint64_t entry_capacity, std::uint64_t worker_count,
                                                       std::uint64_t byte_budget)
    : impl_(std::make_unique<Impl>()) {
    impl_->entry_capacity = std::max<std::uint64_t>(1, entry_capacity);
    impl_->byte_budget = byte_budget;
    impl_->entries.max_load_factor(1.0f);
    const std::uint64_t count = std::max<std::uint64_t>(1, worker_count);
    for (std::uint64_t i = 0; i < count; ++i) {
        impl_->workers.emplace_back([impl = impl_.get()] { impl->WorkerMain(); });
    }
}

GrassAsyncPlacementBuilder::~GrassAsyncPlacementBuilder() {
    {
        std::lock_guard lock(impl_->mutex);
        // Changed under the mutex so that a worker between its check and its wait cannot miss the
        // wake-up. Jobs already running are finished before join returns.
        impl_->stop = true;
        impl_->queue.clear();  // their promises break
    }
    impl_->work.notify_all();
    for (std::thread& worker : impl_->workers) {
        worker.join();
    }
    impl_->entries.clear();
}

// Never waits for a build: it returns a ready, pending or failed result, and only the request that
// creates the entry gets queued set. A request lacking an id, version, geometry, mask source or
// budget returns the default result and leaves table and statistics untouched.
GrassAsyncPlacementResult GrassAsyncPlacementBuilder::ResolveOrQueue(GrassAsyncPlacementRequest request) {
    GrassAsyncPlacementResult result;
    const bool maskSource = (request.mask && !request.mask->values.empty()) || request.mask_texture != 0;
    if (request.geometry == 0 || request.placement_version == 0 || request.source_version == 0 || request.world == 0 ||
        !request.vertices || request.vertices->empty() || !request.indices || request.indices->size() < 3 ||
        !maskSource || request.budget == 0) {
        return result;
    }
    Impl& impl = *impl_;
    // Hashed before the lock is taken, and before the request is moved into the job.
    const Impl::BuildKey key{request.Key(), request.world, TransformVersion(request, request.shadow != 0)};
    std::unique_lock lock(impl.mutex);
    // Expects the lock held and releases it itself. All values are copied out of the entry first,
    // since another thread may evict it once the lock is gone.
    auto answerReady = [&](Impl::Entry& entry) {
        entry.last_frame = request.frame;
        ++impl.stats.ready_hits;
        const bool storeQueued = impl.OfferSettledStore(entry);
        result.status = GrassAsyncPlacementResult::kReady;
        result.placement = entry.placement;
        result.milliseconds = entry.milliseconds;
        lock.unlock();
        if (storeQueued) {
            impl.work.notify_one();
        }
        return result;
    };
    auto it = impl.entries.find(key);
    if (request.shadow == 0 && it == impl.entries.end()) {
        // A placement with its shadow grid serves a request without one, never the reverse.
        const Impl::BuildKey shadowKey{key.key, key.world, TransformVersion(request, true)};
        auto shadowed = impl.entries.find(shadowKey);
        // Only a finished shadow placement is borrowed; while it is still building, the request
        // gets a build of its own.
        if (shadowed != impl.entries.end() && shadowed->second.state == 1) {
            return answerReady(shadowed->second);
        }
    }
    if (it != impl.entries.end()) {
        Impl::Entry& entry = it->second;
        entry.last_frame = request.frame;
        if (entry.state == 0) {
            ++impl.stats.pending_hits;
            result.status = GrassAsyncPlacementResult::kPending;
            // Equal requests share one build through this future.
            result.future = entry.future;
            return result;
        }
        if (entry.state == 1) {
            return answerReady(entry);
        }
        // No retry is queued here, so a failing request does not rebuild every frame.
        result.status = GrassAsyncPlacementResult::kFailed;
        return result;
    }
    ++impl.stats.misses;
    if (MissDiagnostics()) {
        std::fprintf(stderr,
                     "[grass-miss] world=%llx geometry=%llx placement_version=%llx source_version=%llx transform=%llx "
                     "budget=%u color=%llx frame=%llu\n",
                     static_cast<unsigned long long>(request.world), static_cast<unsigned long long>(request.geometry),
                     static_cast<unsigned long long>(request.placement_version),
                     static_cast<unsigned long long>(request.source_version),
                     static_cast<unsigned long long>(key.transform), request.budget,
                     static_cast<unsigned long long>(request.color.ContentVersion()),
                     static_cast<unsigned long long>(request.frame));
    }
    auto promise = std::make_shared<std::promise<GrassPlacementCompletion>>();
    std::shared_future<GrassPlacementCompletion> future = promise->get_future().share();
    Impl::Entry entry;
    entry.generation = impl.generation;
    entry.last_frame = request.frame;
    entry.future = future;
    // Entry and job are added under one lock, so an equal request arriving next finds the entry
    // and queues nothing.
    impl.entries.emplace(key, std::move(entry));
    Impl::Job job;
    job.key = key;
    job.generation = impl.generation;
    job.request = std::move(request);
    // The directory is fixed when the job is queued, so a later SetCacheDirectory affects only
    // later requests.
    job.cache_directory = impl.cache_directory.string();
    job.promise = std::move(promise);
    impl.queue.push_back(std::move(job));
    impl.Recount();
    // Unlocked first so that the woken worker does not run straight into a held mutex.
    lock.unlock();
    impl.work.notify_one();
    result.status = GrassAsyncPlacementResult::kPending;
    result.queued = true;
    result.future = std::move(future);
    return result;
}

GrassAsyncPlacementStats GrassAsyncPlacementBuilder::Stats() const {
    std::lock_guard lock(impl_->mutex);
    // Entry and pending counts are refreshed here, whereas resident_bytes is the total from the
    // last eviction pass.
    impl_->Recount();
    return impl_->stats;
}

void GrassAsyncPlacementBuilder::SetDiskSettleDelay(std::int64_t nanoseconds) {
    std::lock_guard lock(impl_->mutex);
    // Also applies to entries that are already waiting for their store.
    impl_->settle_delay = nanoseconds;
}

void GrassAsyncPlacementBuilder::SetCacheDirectory(const std::filesystem::path& path) {
    // Runs before the lock is taken, so its file work does not hold up requests.
    RemoveStaleGrassPlacementTemporaries(path);
    std::lock_guard lock(impl_->mutex);
    impl_->cache_directory = path;
}

// Forgets entries, queued jobs and statistics but lets running builds finish; the settle delay,
// directory and seams remain. Queued promises break, which WaitUntilReady reports as failed.
void GrassAsyncPlacementBuilder::Clear() {
    std::lock_guard lock(impl_->mutex);
    // Wraps to 1, skipping the 0 that entries and jobs start with.
    impl_->generation = impl_->generation == UINT64_MAX ? 1 : impl_->generation + 1;
    impl_->queue.clear();
    impl_->entries.clear();
    impl_->stats = {};
    impl_->NotifyIdleIfDone();
}

// Placements whose store is still held back by the settle delay do not count as work, so they may
// be unwritten when this returns.
void GrassAsyncPlacementBuilder::WaitForIdle() {
    std::unique_lock lock(impl_->mutex);
    impl_->idle.wait(lock, [this] { return impl_->queue.empty() && impl_->running == 0; });
}

void GrassAsyncPlacementBuilder::SetSeams(GrassAsyncPlacementSeams seams) {
    std::lock_guard lock(impl_->mutex);
    impl_->seams = std::move(seams);
}

}  // namespace Frelk::Wexor
