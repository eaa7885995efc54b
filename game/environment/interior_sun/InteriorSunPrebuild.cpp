/*
 * Turns each room file and setup into a visit, gathers visits of equal content and interior
 * verdict into one job, and lets worker threads find or build a shadow shell for each job.
 * Discovery runs on the calling thread and finishes before the first worker starts; from then on
 * the job list keeps its size and each worker writes only to the jobs it has drawn. Once the
 * workers are joined, the calling thread turns visits and jobs into the manifest and, if asked, a
 * mask table.
 */
#include "game/environment/interior_sun/InteriorSunPrebuild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <numeric>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "game/environment/interior_sun/FileMemory.h"
#include "game/environment/interior_sun/MaskTable.h"
#include "game/environment/interior_sun/Romfs.h"
#include "game/environment/interior_sun/RoomFileName.h"
#include "game/environment/rooms/NativeLoadedRooms.h"
#include "game/environment/rooms/NativeRoomShadowCapture.h"
#include "game/environment/rooms/NativeRoomShadowQmd.h"
#include "game/environment/rooms/NativeSunHeader.h"

namespace WexorNativeGame {
namespace {

namespace shadows = Frelk::RendererDuomar;
using Clock = std::chrono::steady_clock;

// The same number as the mask table's limit of words per entry, so a shell with one mask word per
// triangle fits a table row.
constexpr std::size_t kMaxJobTriangles = 500'000;
constexpr std::size_t kFingerprintBytes = 128;  // of the room data, after the file header
constexpr unsigned kMaxWorkers = 6;
constexpr const char* kUnusableGeometry = "unsupported or incomplete QMD geometry";

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Shared by all workers without a lock except around firstError. That holds because `jobs` and
// `order` are not resized while workers run, and `next` hands each position to one worker only.
struct RunState {
    std::filesystem::path cacheDirectory;
    MaskTable table;
    std::vector<Visit> visits;
    std::vector<RoomJob> jobs;
    std::map<std::pair<std::uint64_t, bool>, std::size_t> jobIndex;
    std::vector<std::size_t> order;
    // A position in `order`, not an index into `jobs`.
    std::atomic<std::uint64_t> next{0};
    std::mutex errorMutex;
    std::string firstError;
    std::uint64_t rooms = 0;

    // Keeps the first message and lets no worker start another job.
    void Fail(const std::string& message) {
        {
            // The lock covers only the message; the counter below is atomic.
            const std::lock_guard lock(errorMutex);
            if (firstError.empty()) {
                firstError = message.empty() ? "interior-sun worker failed" : message;
            }
        }
        // `order` has as many elements as `jobs`, so each later draw lands past the end and its
        // worker returns. Jobs already running are finished first.
        next.store(jobs.size(), std::memory_order_release);
    }
};

// The models in capture order; any that yields nothing, is incomplete or passes the triangle limit makes
// the job unusable and leaves it without triangles.
void ParseModels(RoomJob& job, const std::vector<std::vector<std::uint8_t>>& models) {
    for (const std::vector<std::uint8_t>& model : models) {
        const std::optional<NativeRoomShadowMesh> mesh = ParseNativeRoomShadowQmd(model);
        // Subtracting the triangles held so far gives the room left and cannot wrap, since the job
        // never holds more than the limit. With 450,000 held, a model of 50,000 still fits and one
        // of 50,001 makes the job unusable.
        if (!mesh || !mesh->complete || mesh->triangles.size() > kMaxJobTriangles - job.triangles.size()) {
            job.usable = false;
            job.triangles.clear();
            // clear() alone keeps the capacity; shrink_to_fit() asks for the memory back, as many
            // jobs wait in the list at once.
            job.triangles.shrink_to_fit();
            return;
        }
        job.triangles.insert(job.triangles.end(), mesh->triangles.begin(), mesh->triangles.end());
    }
}

// The visits of one room file, setups 0 to the highest that it or its scene file names.
void DiscoverRoom(RunState& state, const Romfs& image, const std::string& name, const RoomFileName& parts) {
    FileMemory roomMemory(image.Read(name));
    FileMemory sceneMemory(image.Read(parts.SceneFile()));
    const std::uint32_t highest = std::max(HighestRoomSetup(roomMemory.Bytes()), HighestRoomSetup(sceneMemory.Bytes()));
    NativeLoadedRoom loaded;
    loaded.room = 0;
    // Depends on the file's bytes alone, so it is taken once and then varied per setup below.
    loaded.fingerprint = NativeRoomFingerprint(
        std::span<const std::uint8_t>(roomMemory.Bytes()).subspan(kRoomFileCommandsBase, kFingerprintBytes));
    loaded.address = kRoomFileCommandsBase;

    for (std::uint32_t setup = 0; setup <= highest; ++setup) {
        const Clock::time_point start = Clock::now();
        const std::optional<NativeSunHeader> roomHeader = ReadNativeSunHeader(kRoomFileCommandsBase, setup, roomMemory);
        const std::optional<NativeSunHeader> sceneHeader =
            ReadNativeSunHeader(kRoomFileCommandsBase, setup, sceneMemory);
        Visit visit;
        visit.room = name;
        visit.setup = setup;
        visit.interior = NativeRoomIsInterior(roomHeader, sceneHeader);
        // A room without a header counts as alternate header 0. This value stays in the manifest
        // when no models can be captured; otherwise the content fingerprint replaces it.
        visit.fingerprint = NativeRoomSunFingerprint(loaded.fingerprint, roomHeader ? roomHeader->alternateHeader : 0);
        const std::optional<std::vector<std::vector<std::uint8_t>>> models =
            CaptureNativeRoomShadowQmds(loaded, roomMemory, NativeRoomShadowSource::File, &visit.reason, setup);
        // Without models the visit gets no job, and the reason filled in by the capture goes into
        // its manifest entry.
        if (models) {
            visit.fingerprint = NativeRoomSunContentFingerprint(visit.fingerprint, *models);
            // The verdict belongs in the key because it also depends on the scene's header: the
            // same models can be interior in one scene and not in another, and the two need
            // different shells.
            const std::pair key(visit.fingerprint, visit.interior);
            if (const auto found = state.jobIndex.find(key); found != state.jobIndex.end()) {
                visit.job = found->second;
                visit.reused = true;
            } else {
                RoomJob job;
                job.fingerprint = visit.fingerprint;
                job.interior = visit.interior;
                ParseModels(job, *models);
                job.ms = MillisecondsSince(start);
                // Visits hold an index, not a pointer, because `jobs` may move its elements as it
                // grows. It is taken before push_back, when the size equals the new job's
                // position.
                visit.job = state.jobs.size();
                state.jobIndex.emplace(key, state.jobs.size());
                state.jobs.push_back(std::move(job));
            }
        }
        state.visits.push_back(std::move(visit));
    }
}

// A cached shell, else the table's masks for an interior room, else a build; a new shell is stored.
void RunJob(const RunState& state, RoomJob& job) {
    const Clock::time_point start = Clock::now();
    // Comes before the cache lookup: an unusable job has no triangles, and its status stays
    // "fallback".
    if (!job.usable) {
        job.reason = kUnusableGeometry;
    } else if (auto cached = shadows::LoadRoomShadowShell(state.cacheDirectory, job.fingerprint, job.interior)) {
        job.shell = std::move(cached);
        job.status = "hit";
    } else {
        // Set once the table has given a final answer, which may also be a refusal. A missing row,
        // or masks that do not assemble into a shell, leave it false and lead to a build.
        bool decided = false;
        if (job.interior) {
            if (const auto entry = state.table.entries.find(job.fingerprint); entry != state.table.entries.end()) {
                // An earlier run already hit the bound with this content, so the costly attempt is
                // not repeated.
                if (entry->second.boundExceeded != 0) {
                    job.reason = kInteriorSunBoundExceeded;
                    decided = true;
                } else if (auto shell = shadows::AssembleRoomShadowShell(job.fingerprint, job.triangles,
                                                                         state.table.Masks(entry->second),
                                                                         shadows::kRoomShadowShellResolution, true)) {
                    job.shell = std::move(shell);
                    job.status = "precomputed";
                    decided = true;
                }
            }
        }
        if (!decided) {
            // The only step that fills job.stats, so "hit" and "precomputed" entries report the
            // default figures. A default stop_token never asks for a stop: a build that has begun
            // runs to its end.
            job.shell =
                shadows::BuildRoomShadowShell(job.fingerprint, job.triangles, shadows::kRoomShadowShellResolution,
                                              std::stop_token{}, job.interior, &job.stats);
            if (job.shell) {
                job.status = "built";
            } else {
                job.reason = kInteriorSunBoundExceeded;
            }
        }
        // Reached by precomputed and built shells alike, so the next run can find either in the
        // cache. A failed write throws, which Work turns into the end of the run.
        if (job.shell) {
            std::string error;
            if (!shadows::SaveRoomShadowShell(state.cacheDirectory, *job.shell, &error)) {
                throw std::runtime_error("interior-sun cache write failed: " + error);
            }
        }
    }
    // The sort by triangle count is already done, so nothing needs the triangles after this point
    // and their memory can go while other jobs run.
    job.triangles.clear();
    job.triangles.shrink_to_fit();
    // Added to the capture and parsing time that DiscoverRoom stored.
    job.ms += MillisecondsSince(start);
}

// Draws positions until none is left. The exception is caught here because one leaving a thread's
// function would terminate the process; its message reaches the caller through RunState instead.
void Work(RunState& state) {
    for (;;) {
        const std::uint64_t position = state.next.fetch_add(1, std::memory_order_acq_rel);
        if (position >= state.order.size()) {
            return;
        }
        try {
            RunJob(state, state.jobs[state.order[position]]);
        } catch (const std::exception& e) {
            state.Fail(e.what());
            return;
        }
    }
}

// Half the hardware threads, from 1 to 6: 4 give 2, 16 give 6. hardware_concurrency() may return 0
// when the number is unknown, which gives 1.
unsigned WorkerLimit() {
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware < 2 ? 1 : std::min(hardware / 2, kMaxWorkers);
}

// Runs every job; the number of workers started.
std::size_t BuildJobs(RunState& state) {
    // Sorts indices rather than the jobs, because visits refer to jobs by position. Triangle
    // counts of 10, 500 and 300 give the order 1, 2, 0, so the biggest job starts first and is
    // less likely to be left running alone at the end.
    state.order.resize(state.jobs.size());
    std::iota(state.order.begin(), state.order.end(), std::size_t{0});
    std::stable_sort(state.order.begin(), state.order.end(), [&state](std::size_t a, std::size_t b) {
        return state.jobs[a].triangles.size() > state.jobs[b].triangles.size();
    });
    // At least one worker starts even without jobs; it finds the first position past the end and
    // returns.
    const std::size_t count = std::min<std::size_t>(std::max<std::size_t>(state.jobs.size(), 1), WorkerLimit());
    std::vector<std::jthread> workers;
    workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            workers.emplace_back([&state] { Work(state); });
        } catch (const std::exception& e) {
            // A worker that cannot start ends the run like a failing job; those started are joined below.
            state.Fail(e.what());
            break;
        }
    }
    // Must be read before clear(), which destroys the threads and waits for each. Only after that
    // join may firstError and the jobs be read without a lock.
    const std::size_t started = workers.size();
    workers.clear();  // joins
    if (!state.firstError.empty()) {
        throw std::runtime_error(state.firstError);
    }
    return started;
}

// A visit without a job ends early with its own reason. Other visits report their job's result, so
// visits sharing a job show the same figures and path.
nlohmann::json Entry(const RunState& state, const Visit& visit) {
    nlohmann::json entry = nlohmann::json::object();
    entry["room"] = visit.room;
    entry["setup"] = visit.setup;
    entry["interior"] = visit.interior;
    // Sixteen hex digits and the terminator. As text the value keeps all 64 bits in JSON readers
    // that hold numbers as doubles.
    char fingerprint[17];
    std::snprintf(fingerprint, sizeof(fingerprint), "%016" PRIx64, visit.fingerprint);
    entry["fingerprint"] = fingerprint;
    if (!visit.job) {
        entry["status"] = "fallback";
        entry["reason"] = visit.reason;
        return entry;
    }
    const RoomJob& job = state.jobs[*visit.job];
    entry["status"] = job.status;
    entry["voxels"] = job.stats.voxels;
    entry["peak_grid_bytes"] = job.stats.peak_grid_bytes;
    entry["interior_voxels"] = job.stats.interior_voxels;
    entry["closing_steps"] = job.stats.closing_steps;
    entry["ms"] = job.ms;
    if (job.shell) {
        entry["path"] = shadows::RoomShadowShellPath(state.cacheDirectory, job.fingerprint, job.interior).string();
        entry["triangles"] = job.shell->sector_masks.size();
    } else {
        entry["reason"] = job.reason;
    }
    if (visit.reused) {
        entry["reused_in_run"] = true;
    }
    return entry;
}

// Interior jobs with a shell or over the bound, by fingerprint; a fingerprint met again keeps its first job.
MaskTable ExportedTable(const RunState& state) {
    // The rows hold views into the shells owned by state.jobs; MakeMaskTable copies the words, so
    // the returned table stands on its own.
    MaskTableRows rows;
    for (const RoomJob& job : state.jobs) {
        if (!job.interior) {
            continue;
        }
        // A job with unusable geometry matches neither branch and gets no row, as the table can
        // only tell masks from an exceeded bound.
        if (job.shell) {
            rows.emplace(job.fingerprint, std::span<const std::uint64_t>(job.shell->sector_masks));
        } else if (job.reason == kInteriorSunBoundExceeded) {
            rows.emplace(job.fingerprint, std::nullopt);
        }
    }
    return MakeMaskTable(rows);
}

}  // namespace

nlohmann::json PrebuildInteriorSun(const std::filesystem::path& romfs, const std::filesystem::path& cacheDirectory,
                                   const std::filesystem::path& maskTable, const std::filesystem::path& exportMaskTable,
                                   const Vuri::TemporaryNamer& nameTemporary) {
    if (cacheDirectory.empty()) {
        throw std::runtime_error("renderer cache directory is required");
    }
    RunState state;
    // Made absolute so that the paths in the manifest do not depend on the working directory.
    state.cacheDirectory = std::filesystem::absolute(cacheDirectory).lexically_normal();
    // Read completely into memory before any work, so a bad table ends the run early and the
    // export may later replace the same file.
    if (!maskTable.empty()) {
        state.table = LoadMaskTable(maskTable);
    }
    const Romfs image(romfs);

    for (const auto& [name, file] : image.files) {
        if (const std::optional<RoomFileName> parts = MatchRoomFileName(name)) {
            ++state.rooms;
            DiscoverRoom(state, image, name, *parts);
        }
    }
    if (state.rooms == 0) {
        throw std::runtime_error("RomFS contains no room files");
    }

    const std::size_t threads = BuildJobs(state);

    nlohmann::json entries = nlohmann::json::array();
    std::uint64_t built = 0;
    std::uint64_t hits = 0;
    std::uint64_t precomputed = 0;
    std::uint64_t fallback = 0;
    // Each job is counted once, at the visit that created it, and each visit without a job counts
    // as a fallback. Three visits, two sharing a built job and one without models, give built 1
    // and fallback 1 but three entries.
    for (const Visit& visit : state.visits) {
        entries.push_back(Entry(state, visit));
        if (!visit.job) {
            ++fallback;
            continue;
        }
        if (visit.reused) {
            continue;
        }
        const RoomJob& job = state.jobs[*visit.job];
        built += job.status == "built" ? 1 : 0;
        hits += job.status == "hit" ? 1 : 0;
        precomputed += job.status == "precomputed" ? 1 : 0;
        // Covers unusable geometry and exceeded bounds, the cases where a job ends without a
        // shell.
        fallback += job.shell ? 0 : 1;
        std::fprintf(stderr, "KESTROWE_INTERIOR_SUN room=%s setup=%u interior=%d status=%s ms=%.3f voxels=%llu\n",
                     visit.room.c_str(), visit.setup, visit.interior ? 1 : 0, job.status.c_str(), job.ms,
                     static_cast<unsigned long long>(job.stats.voxels));
    }
    // BuildJobs throws on any worker's failure, so this point is reached only with every job
    // finished.
    if (!exportMaskTable.empty()) {
        WriteMaskTable(exportMaskTable, ExportedTable(state), nameTemporary);
    }

    nlohmann::json manifest = nlohmann::json::object();
    manifest["format"] = "kestrowe_interior_sun_v1";
    manifest["criterion_version"] = kInteriorCriterionVersion;
    manifest["game_booted"] = false;
    manifest["cache_directory"] = state.cacheDirectory.string();
    manifest["rooms"] = state.rooms;
    manifest["built"] = built;
    manifest["hits"] = hits;
    manifest["precomputed"] = precomputed;
    // The rows of the loaded table, not the number of rows this run used.
    manifest["precomputed_entries"] = state.table.entries.size();
    manifest["threads"] = threads;
    manifest["fallback"] = fallback;
    manifest["entries"] = std::move(entries);
    return manifest;
}

}  // namespace WexorNativeGame
