/*
 * Supplies a scene of shadow shells for the loaded rooms and builds those shells on one worker
 * thread. Capture keeps a table entry for each requested room, copies a new room's models on the
 * caller's thread and queues the entry; Run takes it, and Work loads the shell from the cache
 * directory or builds and saves it. Capture never waits for a build, so a scene holds null shells
 * until a later call finds them finished. One mutex guards the table, the queue and the results
 * stored in entries.
 */
#include "game/environment/rooms/NativeRoomShadowShells.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "game/environment/probe/NativeLightGuestReads.h"
#include "game/environment/rooms/NativeRoomShadowCapture.h"
#include "game/environment/rooms/NativeRoomShadowQmd.h"
#include "game/environment/rooms/NativeSunHeader.h"

namespace WexorNativeGame {

using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowShellInstance;
using Frelk::RendererDuomar::RoomShadowShellScene;
using Frelk::RendererDuomar::RoomShadowTriangle;

namespace {

constexpr std::uint32_t kResolution = 512;
constexpr std::size_t kMaxRooms = 2;
// Limits the sum over all of a room's models, besides the parser's own limit per model.
constexpr std::size_t kMaxTriangles = 500000;
constexpr std::uint32_t kSetupAddress = 0x588E40u;
constexpr std::uint32_t kMaxSetup = 16;
constexpr std::uint32_t kLastPlayState = 0xFFFFFEEFu;  // play + 0x110 still readable

std::string CacheDirectory() {
    const char* value = std::getenv("KESTROWE_RENDERER_CACHE_DIR");
    return value != nullptr ? value : "";
}

}  // namespace

struct NativeRoomShadowShells::Impl {
    // Identifies one request. Address and scope are part of it, so the same room data at another
    // address or in another scope gets an entry of its own. The ordering must cover the same
    // fields as the equality, or the map would merge keys that differ.
    struct Key {
        std::uint64_t fingerprint = 0;
        bool interior = false;
        std::uint32_t address = 0;
        std::uint64_t scope = 0;
        bool operator==(const Key&) const = default;
        bool operator<(const Key& other) const {
            return std::tie(fingerprint, interior, address, scope) <
                   std::tie(other.fingerprint, other.interior, other.address, other.scope);
        }
    };
    // Shared by the table, the queue and the running worker, so removing it from the table during
    // a build does not pull it from under the worker.
    struct Entry {
        Key key;
        // Starts as the key's fingerprint and is replaced once the models are captured. It is
        // fixed after queueing, which lets Work read it without the lock.
        std::uint64_t cacheKey = 0;
        std::int32_t room = -1;
        bool interior = false;
        std::vector<std::vector<std::uint8_t>> models;
        // Null until the work succeeds, and still null after a failure.
        std::shared_ptr<const RoomShadowShell> shell;
    };

    explicit Impl(BuildFunction build) : build(std::move(build)), cacheDirectory(CacheDirectory()) {}

    void Run(std::stop_token stop);
    void Work(Entry& entry, std::stop_token stop);

    BuildFunction build;
    std::string cacheDirectory;
    std::mutex mutex;
    // The `_any` variant is needed for a wait that a stop token can interrupt.
    std::condition_variable_any wake;
    std::map<Key, std::shared_ptr<Entry>> table;
    std::deque<std::shared_ptr<Entry>> queue;
    // The scene last returned, kept so that an unchanged one can be handed out again.
    std::shared_ptr<const RoomShadowShellScene> published;
    std::jthread worker;  // last: stops and joins before the members it uses go
};

void NativeRoomShadowShells::Impl::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::shared_ptr<Entry> entry;
        {
            std::unique_lock lock(mutex);
            // Wakes for a queued entry or a stop request. The stop is checked next because the
            // queue may be empty then, and entries still waiting are abandoned.
            wake.wait(lock, stop, [this] { return !queue.empty(); });
            if (stop.stop_requested()) {
                return;
            }
            entry = queue.front();
            queue.pop_front();
        }
        try {
            // Runs without the mutex, so Capture is not held up by a build. An exception costs
            // only this entry: its shell stays null and the thread goes on to the next.
            Work(*entry, stop);
        } catch (const std::exception& e) {
            std::fprintf(stderr,
                         "KESTROWE_ROOM_SHADOW_SHELL event=worker_failed fingerprint=%016llx room=%d error=\"%s\"\n",
                         static_cast<unsigned long long>(entry->cacheKey), entry->room, e.what());
            std::lock_guard lock(mutex);
            entry->models.clear();
        }
    }
}

// Stores its result only at the end, under the lock; until then Capture sees a null shell.
void NativeRoomShadowShells::Impl::Work(Entry& entry, std::stop_token stop) {
    const auto t0 = std::chrono::steady_clock::now();
    std::shared_ptr<const RoomShadowShell> shell =
        Frelk::RendererDuomar::LoadRoomShadowShell(cacheDirectory, entry.cacheKey, entry.interior);
    std::fprintf(stderr, "KESTROWE_ROOM_SHADOW_SHELL event=cache_%s fingerprint=%016llx room=%d persistence=%d\n",
                 shell ? "hit" : "miss", static_cast<unsigned long long>(entry.cacheKey), entry.room,
                 cacheDirectory.empty() ? 0 : 1);
    if (!shell) {
        // The models stay unchanged once queued, so they are read without the lock.
        std::vector<RoomShadowTriangle> triangles;
        // Cleared by any model that fails to parse, is incomplete or exceeds the total, because a
        // shell made from part of the room's geometry would lack surfaces that should cast
        // shadows.
        bool taken = true;
        for (const std::vector<std::uint8_t>& model : entry.models) {
            const std::optional<NativeRoomShadowMesh> mesh = ParseNativeRoomShadowQmd(model);
            if (!mesh || !mesh->complete || triangles.size() + mesh->triangles.size() > kMaxTriangles) {
                taken = false;
                break;
            }
            triangles.insert(triangles.end(), mesh->triangles.begin(), mesh->triangles.end());
        }
        if (taken) {
            shell = build(entry.cacheKey, triangles, kResolution, stop, entry.interior);
        }
        const auto t1 = std::chrono::steady_clock::now();
        // A null result counts as cancelled if a stop was requested, otherwise as failed; this
        // covers models that were refused before `build` was called.
        const char* outcome = shell ? "done" : stop.stop_requested() ? "cancelled" : "failed";
        std::fprintf(stderr,
                     "KESTROWE_ROOM_SHADOW_SHELL event=build_%s fingerprint=%016llx room=%d triangles=%zu ms=%.3f\n",
                     outcome, static_cast<unsigned long long>(entry.cacheKey), entry.room,
                     shell ? shell->indices.size() / 3 : triangles.size(),
                     std::chrono::duration<double, std::milli>(t1 - t0).count());
        // Reached only on a cache miss, so a loaded shell is not written back. Saving precedes
        // publication, and a failed save is logged while the shell is still used.
        if (shell && !stop.stop_requested() && !cacheDirectory.empty()) {
            std::string error;
            const bool saved = Frelk::RendererDuomar::SaveRoomShadowShell(cacheDirectory, *shell, &error);
            const std::string path =
                Frelk::RendererDuomar::RoomShadowShellPath(cacheDirectory, entry.cacheKey, entry.interior).string();
            std::fprintf(stderr,
                         "KESTROWE_ROOM_SHADOW_SHELL event=cache_write_%s fingerprint=%016llx room=%d path=\"%s\" "
                         "error=\"%s\"\n",
                         saved ? "done" : "failed", static_cast<unsigned long long>(entry.cacheKey), entry.room,
                         path.c_str(), saved ? "" : error.c_str());
        }
    }
    std::lock_guard lock(mutex);
    entry.shell = std::move(shell);
    // Frees the copied models, which can reach 64 MiB for a room, while the entry itself stays in
    // the table.
    entry.models.clear();
}

NativeRoomShadowShells::NativeRoomShadowShells() : NativeRoomShadowShells(BuildFunction{}) {}

NativeRoomShadowShells::NativeRoomShadowShells(BuildFunction build) : build_(std::move(build)) {
    // An empty function is replaced here, so the copy handed to Impl can always be called.
    if (!build_) {
        build_ = [](std::uint64_t key, std::span<const RoomShadowTriangle> triangles, std::uint32_t resolution,
                    std::stop_token stop, bool interior) {
            return Frelk::RendererDuomar::BuildRoomShadowShell(key, triangles, resolution, stop, interior, nullptr);
        };
    }
}

// Defined where Impl is complete. Destroying it requests a stop and waits for the worker, so a
// running build must return first.
NativeRoomShadowShells::~NativeRoomShadowShells() = default;

// Meant to be called again and again with the current rooms. It returns null when disabled,
// without rooms, with more than two rooms or when no worker can start; otherwise a scene with one
// instance per distinct key.
std::shared_ptr<const RoomShadowShellScene> NativeRoomShadowShells::Capture(bool enabled, std::uint64_t scope,
                                                                            std::span<const NativeLoadedRoom> rooms,
                                                                            wexor::recomp::a32::MemoryBus& bus,
                                                                            std::uint32_t play) {
    // A disabled call returns before the table is pruned, so finished shells remain for when it is
    // enabled again.
    if (!enabled || rooms.size() > kMaxRooms) {
        return nullptr;
    }
    // The worker starts with the first call that has rooms. After a failed start Impl exists but
    // its thread is not joinable, which is why both are tested.
    if (!impl_ || !impl_->worker.joinable()) {
        if (rooms.empty()) {
            return nullptr;
        }
        if (!impl_) {
            impl_ = std::make_unique<Impl>(build_);
        }
        try {
            impl_->worker = std::jthread([impl = impl_.get()](std::stop_token stop) { impl->Run(stop); });
        } catch (const std::system_error& e) {
            // Without a worker no shell is ever built; the next call with rooms tries again.
            std::fprintf(stderr,
                         "KESTROWE_ROOM_SHADOW_SHELL event=worker_failed fingerprint=%016llx room=%d error=\"%s\"\n",
                         static_cast<unsigned long long>(rooms[0].fingerprint), rooms[0].room, e.what());
            return nullptr;
        }
    }
    Impl& impl = *impl_;

    // Headers are read only while the scene setup can be.
    std::uint32_t setup = 0;
    bool readHeaders = true;
    std::optional<NativeSunHeader> sceneHeader;
    // A zero `play` keeps setup 0 and an empty scene header, and the room headers are still read.
    if (play > kLastPlayState) {
        readHeaders = false;
    } else if (play != 0) {
        // A failed read of this word leaves it 0 and goes on, whereas a failed setup read or a
        // setup above 16 turns header reading off for all rooms.
        std::uint32_t scene = 0;
        if (!probe::ReadU32(bus, kSetupAddress, &setup) || setup > kMaxSetup) {
            readHeaders = false;
        } else {
            (void)probe::ReadU32(bus, std::uint64_t{play} + 0x110, &scene);
            sceneHeader = ReadNativeSunHeader(scene, setup, bus);
        }
    }

    struct Request {
        NativeLoadedRoom room;
        Impl::Key key;
        bool capture = false;
    };
    std::vector<Request> requests;
    for (const NativeLoadedRoom& room : rooms) {
        // Starts from the plain fingerprint and as not interior; those values stay if the room's
        // header cannot be read, and `capture` stays false.
        Request request{room, {room.fingerprint, false, room.address, scope}, false};
        if (readHeaders) {
            if (const std::optional<NativeSunHeader> header = ReadNativeSunHeader(room.address, setup, bus)) {
                request.key.fingerprint = NativeRoomSunFingerprint(room.fingerprint, header->alternateHeader);
                request.key.interior = NativeRoomIsInterior(header, sceneHeader);
                request.capture = true;
            }
        }
        requests.push_back(request);
    }
    const auto requested = [&requests](const Impl::Key& key) {
        for (const Request& r : requests) {
            if (r.key == key) {
                return true;
            }
        }
        return false;
    };
    {
        // Rooms no longer requested lose their table entry and their place in the queue. A build
        // already under way runs on, and its result goes away with the last reference to the
        // entry.
        std::lock_guard lock(impl.mutex);
        std::erase_if(impl.table, [&](const auto& item) { return !requested(item.first); });
        std::erase_if(impl.queue, [&](const std::shared_ptr<Impl::Entry>& e) { return !requested(e->key); });
        // Tested after the pruning, so a call without rooms also empties the table and drops the
        // last scene; the worker stays and waits.
        if (rooms.empty()) {
            impl.published = nullptr;
            return nullptr;
        }
    }

    std::vector<RoomShadowShellInstance> instances;
    std::vector<Impl::Key> seen;
    for (const Request& request : requests) {
        // Two rooms with equal keys would share one entry, so only the first adds an instance.
        if (std::find(seen.begin(), seen.end(), request.key) != seen.end()) {
            continue;
        }
        seen.push_back(request.key);
        // Without a readable header the room appears in the scene with a null shell and gets no
        // entry, so a later call can still make one.
        if (!request.capture) {
            instances.push_back({request.key.fingerprint, nullptr, false});
            continue;
        }
        std::shared_ptr<Impl::Entry> entry;
        bool created = false;
        {
            std::lock_guard lock(impl.mutex);
            // Indexing inserts a null pointer for a new key. The reference points into the map and
            // is used only under the lock; `entry` keeps the object afterwards.
            std::shared_ptr<Impl::Entry>& slot = impl.table[request.key];
            if (!slot) {
                slot = std::make_shared<Impl::Entry>();
                slot->key = request.key;
                slot->cacheKey = request.key.fingerprint;
                slot->room = request.room.room;
                slot->interior = request.key.interior;
                created = true;
            }
            entry = slot;
        }
        // Only the call that created the entry captures its models. This happens outside the lock,
        // and the worker cannot see the entry before it is queued.
        if (created) {
            std::fprintf(
                stderr,
                "KESTROWE_ROOM_SHADOW_SHELL event=request fingerprint=%016llx room=%d commands=%08x scope=%llu\n",
                static_cast<unsigned long long>(request.room.fingerprint), request.room.room, request.room.address,
                static_cast<unsigned long long>(scope));
            std::string error;
            auto models = CaptureNativeRoomShadowQmds(request.room, bus, NativeRoomShadowSource::Guest, &error, setup);
            if (models) {
                // The copied models go into the cache key as well, because the room's fingerprint
                // covers only its first 128 bytes.
                const std::uint64_t cacheKey = NativeRoomSunContentFingerprint(request.key.fingerprint, *models);
                {
                    // Key and models are filled in before the entry is queued, under the same
                    // lock, so the worker never takes a half-filled one.
                    std::lock_guard lock(impl.mutex);
                    entry->cacheKey = cacheKey;
                    entry->models = std::move(*models);
                    impl.queue.push_back(entry);
                }
                impl.wake.notify_one();
            } else {
                // The entry stays in the table with a null shell, so the capture is not tried
                // again on each call, only after the key has been dropped and requested anew.
                std::fprintf(
                    stderr,
                    "KESTROWE_ROOM_SHADOW_SHELL event=capture_failed fingerprint=%016llx room=%d error=\"%s\"\n",
                    static_cast<unsigned long long>(request.room.fingerprint), request.room.room, error.c_str());
            }
        }
        // Held only for this pass of the loop; the mutex is not recursive, so it must be released
        // before the next pass and the lock after the loop.
        std::lock_guard lock(impl.mutex);
        instances.push_back({entry->cacheKey, entry->shell, entry->interior});
    }

    std::lock_guard lock(impl.mutex);
    const auto same = [&instances](const RoomShadowShellScene& scene) {
        if (scene.instances.size() != instances.size()) {
            return false;
        }
        for (std::size_t i = 0; i < instances.size(); ++i) {
            const RoomShadowShellInstance& a = scene.instances[i];
            // Shells are compared by pointer, so a scene counts as changed when a null shell
            // becomes a finished one.
            if (a.room_key != instances[i].room_key || a.shell != instances[i].shell ||
                a.interior != instances[i].interior) {
                return false;
            }
        }
        return true;
    };
    // An unchanged scene comes back as the same object, which spares an allocation per call.
    if (impl.published && impl.published->identity == scope && same(*impl.published)) {
        return impl.published;
    }
    // A new object is made rather than the old one changed, since a caller may still hold the
    // earlier scene.
    impl.published = std::make_shared<const RoomShadowShellScene>(RoomShadowShellScene{scope, std::move(instances)});
    return impl.published;
}

}  // namespace WexorNativeGame
