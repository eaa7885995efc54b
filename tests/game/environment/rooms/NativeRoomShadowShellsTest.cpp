// The room shadow shell service over rooms written by the fixtures' room writer and loaded into the game
// tests' guest image, with a build step the test controls: snapshots, the queue and the worker's lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "game/environment/rooms/NativeLoadedRooms.h"
#include "game/environment/rooms/NativeRoomShadowCapture.h"
#include "game/environment/rooms/NativeRoomShadowShells.h"
#include "game/environment/rooms/NativeSunHeader.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowShellScene;
using Frelk::RendererDuomar::RoomShadowTriangle;
using WexorNativeGame::NativeLoadedRoom;
using WexorNativeGame::NativeRoomShadowShells;
using WexorTestSupport::GuestImageBuilder;

// A missing file is recorded as a failure and gives an empty vector, so the caller carries on.
std::vector<std::uint8_t> FixtureBytes(const std::string& file) {
    std::ifstream in(std::filesystem::path(WEXOR_ROOM_DATA_DIR) / file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A play state of scene setup 0 whose scene data is `scene`, and the rooms loaded in its two slots as the
// game leaves them (mesh entries relocated to absolute addresses).
struct Scene {
    GuestImageBuilder image;
    std::uint32_t play = 0;
    // The rooms as the loaded-room reader names them, in slot order; the tests' room indices refer
    // to this list.
    std::vector<NativeLoadedRoom> rooms;

    // Takes at most two room cases, because the slot table below has two rows. The second argument
    // names the fixture that serves as the scene data.
    explicit Scene(const std::vector<std::string>& roomCases, const char* scene = "all_fields") {
        play = image.BuildPlayState({});
        image.Write32(0x588E40, 0);
        image.Write32(play + 0x110, Load(std::string(scene) + ".room"));
        // For each slot, the offsets in the play state of the room number byte and of the room
        // address.
        const std::uint32_t slots[2][2] = {{0x4C30, 0x4FFC}, {0x500C, 0x53D8}};
        for (std::size_t i = 0; i < roomCases.size(); ++i) {
            const std::uint32_t address = Load(roomCases[i] + ".room");
            const std::filesystem::path json = std::filesystem::path(WEXOR_ROOM_DATA_DIR) / (roomCases[i] + ".json");
            // The description is optional. A fixture without one is loaded as it stands, with
            // nothing relocated.
            if (std::filesystem::exists(json)) {
                const nlohmann::json d = nlohmann::json::parse(std::ifstream(json));
                image.Write32(address + d["mesh_header"].get<std::uint32_t>() + 4,
                              address + d["entries"].get<std::uint32_t>());
            }
            // The slots get room numbers 3 and 4, which come back as room=3 and room=4 in the
            // expected lines.
            image.Write8(play + slots[i][0], static_cast<std::uint8_t>(3 + i));
            image.Write32(play + slots[i][1], address);
        }
        rooms = WexorNativeGame::NativeLoadedRooms(play, image.Memory());
        // A constructor can't hold an ASSERT, which returns from its function, so a wrong count is
        // only recorded here.
        EXPECT_EQ(rooms.size(), roomCases.size());
    }
    // Copies a fixture into newly allocated guest memory and returns its guest address.
    std::uint32_t Load(const std::string& file) {
        const std::vector<std::uint8_t> bytes = FixtureBytes(file);
        const std::uint32_t address = image.Allocate(static_cast<std::uint32_t>(bytes.size()));
        image.WriteBytes(address, bytes);
        return address;
    }
    // Asks for a snapshot as an enabled frame would, with the fixed identity 77. A count of 1
    // leaves the second room off the list, as if it had been unloaded, and the min keeps first()
    // within the span.
    std::shared_ptr<const RoomShadowShellScene> Capture(NativeRoomShadowShells& shells, std::size_t count = 2) {
        return shells.Capture(true, 77, std::span(rooms).first(std::min(count, rooms.size())), image.Memory(), play);
    }
    // The cache key the worker names a captured room's shell by.
    std::uint64_t CacheKey(std::size_t room) {
        // Uses the Guest source because the constructor has made the entries location absolute.
        // The key covers the room's fingerprint and the copied models, so it differs in role from
        // the plain fingerprint in the request lines.
        const auto models = WexorNativeGame::CaptureNativeRoomShadowQmds(
            rooms[room], image.Memory(), WexorNativeGame::NativeRoomShadowSource::Guest, nullptr, 0);
        EXPECT_TRUE(models);
        return WexorNativeGame::NativeRoomSunContentFingerprint(rooms[room].fingerprint, *models);
    }
};

// A build step that holds every build until released (or stopped) and counts them.
class HeldBuilds {
public:
    // The returned function keeps a pointer to this object, and the service's worker calls it. The
    // object must therefore outlive the service, which the tests ensure by declaring it first.
    NativeRoomShadowShells::BuildFunction Function() {
        return [this](std::uint64_t key, std::span<const RoomShadowTriangle> triangles, std::uint32_t resolution,
                      std::stop_token stop, bool interior) -> std::shared_ptr<const RoomShadowShell> {
            std::unique_lock lock(mutex_);
            ++started_;
            // Wakes WaitForStarted. Builds and tests wait on the same condition variable for
            // different conditions, hence notify_all.
            changed_.notify_all();
            // Returns on a release or on a stop request, so destroying the service can't hang on a
            // held build.
            changed_.wait(lock, stop, [this] { return released_ > 0; });
            // Only a stop without a release cancels. If both have come, the release wins and the
            // build finishes.
            if (stop.stop_requested() && released_ == 0) {
                return nullptr;
            }
            // Each release lets exactly one build through; a second build waits for a release of
            // its own.
            --released_;
            auto shell = std::make_shared<RoomShadowShell>();
            shell->room_key = key;
            shell->resolution = resolution;
            shell->interior = interior;
            // Three indices per triangle, so 3 triangles give 9. The build_done line reports
            // triangles=3 for such a shell, and triangles=0 in the test whose shells have no
            // indices.
            shell->indices.resize(3 * triangles.size());
            return shell;
        };
    }
    // Releases add up, so one given before the build starts is kept for it.
    void Release() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Counts all builds started so far, finished or not. There is no timeout: if the build never
    // starts, the test hangs here.
    void WaitForStarted(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }
    int Started() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    // Guards both counters, which the worker and the test thread share.
    std::mutex mutex_;
    // The _any variant is needed because only it can wait with a stop token.
    std::condition_variable_any changed_;
    int started_ = 0;
    int released_ = 0;
};

// Polls until the service publishes a snapshot other than `previous` (the worker's result).
std::shared_ptr<const RoomShadowShellScene> NextSnapshot(Scene& scene, NativeRoomShadowShells& shells,
                                                         const std::shared_ptr<const RoomShadowShellScene>& previous,
                                                         std::size_t count = 2) {
    // Each attempt is a real Capture call, as that is how a finished build becomes visible. The
    // count must match the call that gave `previous`, or the changed room list alone could give a
    // new snapshot. The loop gives up after at least 20 seconds.
    for (int attempt = 0; attempt < 20000; ++attempt) {
        auto snapshot = scene.Capture(shells, count);
        if (snapshot != previous) {
            return snapshot;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the worker published nothing";
    // Returning the old snapshot instead of null lets the caller's own checks fail without a
    // crash.
    return previous;
}

// Only text ended by a newline counts as a line: "a\nb\nc" gives a and b.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// Sixteen digits with leading zeros, the form used for fingerprints in the service's lines; the
// seventeenth byte holds the terminator.
std::string Hex(std::uint64_t v) {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

// Whether `line` is `head`, then " ms=<digits>.<three digits>", and nothing more: a build's duration is
// the one field that differs between runs. Read by hand, which compiles far faster than <regex>.
bool IsLineWithMilliseconds(const std::string& line, const std::string& head) {
    const std::string mark = head + " ms=";
    if (!line.starts_with(mark)) {
        return false;
    }
    const std::string_view ms = std::string_view(line).substr(mark.size());
    const auto digits = [](std::string_view run) {
        return !run.empty() && std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // For "12.345" the point is at 2, and 6 - 2 - 1 = 3 digits follow. ".345" fails because
    // nothing precedes the point, and "1.2.345" because five characters follow the first one.
    const std::size_t point = ms.find('.');
    return point != std::string_view::npos && digits(ms.substr(0, point)) && ms.size() - point - 1 == 3 &&
           digits(ms.substr(point + 1));
}

// Base of the tests that run without a cache folder.
class NativeRoomShadowShellsTest : public ::testing::Test {
protected:
    // Clears any folder inherited from the environment, so that no shell comes from disk and the
    // expected lines can say persistence=0.
    void SetUp() override { unsetenv("KESTROWE_RENDERER_CACHE_DIR"); }
};

// The three calls that must do nothing: switched off, three rooms where two is the most, and an
// empty list. None may write a line or start a build.
TEST_F(NativeRoomShadowShellsTest, DisabledTooManyRoomsOrNoneGiveNullAndChangeNothing) {
    Scene scene({"room_models_type_0", "room_models_type_2"});
    HeldBuilds builds;
    NativeRoomShadowShells shells(builds.Function());
    std::vector<NativeLoadedRoom> three = scene.rooms;
    three.push_back(scene.rooms[0]);
    testing::internal::CaptureStderr();
    EXPECT_EQ(shells.Capture(false, 77, scene.rooms, scene.image.Memory(), scene.play), nullptr);
    EXPECT_EQ(shells.Capture(true, 77, three, scene.image.Memory(), scene.play), nullptr);
    EXPECT_EQ(shells.Capture(true, 77, {}, scene.image.Memory(), scene.play), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(builds.Started(), 0);
}

// Follows one room from request to finished shell. The snapshot is compared by pointer, so an
// unchanged state must return the same object, not an equal one.
TEST_F(NativeRoomShadowShellsTest, TheSameSnapshotComesBackUntilABuildEnds) {
    Scene scene({"room_models_type_0"});
    HeldBuilds builds;
    NativeRoomShadowShells shells(builds.Function());
    testing::internal::CaptureStderr();
    const auto first = scene.Capture(shells);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->identity, 77u);
    ASSERT_EQ(first->instances.size(), 1u);
    const std::uint64_t cacheKey = scene.CacheKey(0);
    EXPECT_EQ(first->instances[0].room_key, cacheKey);
    // The room is listed at once, but without a shell, because its build is still held.
    EXPECT_EQ(first->instances[0].shell, nullptr);
    EXPECT_TRUE(first->instances[0].interior);  // the room's sun is disabled
    builds.WaitForStarted(1);
    // A build in progress is no change: the snapshot is replaced only when the build ends.
    EXPECT_EQ(scene.Capture(shells), first);

    builds.Release();
    const auto built = NextSnapshot(scene, shells, first);
    ASSERT_EQ(built->instances.size(), 1u);
    ASSERT_NE(built->instances[0].shell, nullptr);
    EXPECT_EQ(built->instances[0].shell->room_key, cacheKey);
    // The resolution is the service's choice; the held build only copies what it was given.
    EXPECT_EQ(built->instances[0].shell->resolution, 512u);
    EXPECT_EQ(scene.Capture(shells), built);
    // An empty list clears the published snapshot.
    EXPECT_EQ(shells.Capture(true, 77, {}, scene.image.Memory(), scene.play), nullptr);

    // The worker is still alive here, so the count of three relies on build_done being written
    // before the new snapshot can be seen.
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    const NativeLoadedRoom& room = scene.rooms[0];
    char commands[9];
    std::snprintf(commands, sizeof commands, "%08x", room.address);
    ASSERT_EQ(lines.size(), 3u);
    // The request carries the room's plain fingerprint, while the worker's lines below carry the
    // cache key.
    EXPECT_EQ(lines[0], "KESTROWE_ROOM_SHADOW_SHELL event=request fingerprint=" + Hex(room.fingerprint) +
                            " room=3 commands=" + commands + " scope=77");
    EXPECT_EQ(lines[1],
              "KESTROWE_ROOM_SHADOW_SHELL event=cache_miss fingerprint=" + Hex(cacheKey) + " room=3 persistence=0");
    // Two models of 2 and 1 triangles.
    EXPECT_TRUE(IsLineWithMilliseconds(
        lines[2], "KESTROWE_ROOM_SHADOW_SHELL event=build_done fingerprint=" + Hex(cacheKey) + " room=3 triangles=3"))
        << lines[2];
}

// Two rooms are requested and the second is dropped while the first is still building. The worker
// must then skip the queued job.
TEST_F(NativeRoomShadowShellsTest, ARoomUnloadedWhileQueuedIsNeverBuilt) {
    Scene scene({"room_models_type_0", "room_models_type_2"});
    HeldBuilds builds;
    // Held by pointer so that the service can be destroyed before the builds are counted.
    auto shells = std::make_unique<NativeRoomShadowShells>(builds.Function());
    testing::internal::CaptureStderr();
    const auto both = scene.Capture(*shells);
    ASSERT_EQ(both->instances.size(), 2u);
    builds.WaitForStarted(1);  // the first room builds, the second waits in the queue
    // A shorter list is what tells the service that the second room is gone. It has to come before
    // the release, while that room is still queued.
    const auto one = scene.Capture(*shells, 1);
    ASSERT_EQ(one->instances.size(), 1u);
    builds.Release();
    const auto built = NextSnapshot(scene, *shells, one, 1);
    ASSERT_NE(built->instances[0].shell, nullptr);
    builds.Release();  // a second build would run to its end now
    // Ends the worker, so the count read below is final and can't miss a late build.
    shells.reset();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(builds.Started(), 1);
}

// No release is ever given, so the stop request is the build's only way out.
TEST_F(NativeRoomShadowShellsTest, DestroyingDuringABuildCancelsIt) {
    Scene scene({"room_models_type_0"});
    HeldBuilds builds;
    auto shells = std::make_unique<NativeRoomShadowShells>(builds.Function());
    testing::internal::CaptureStderr();
    scene.Capture(*shells);
    // Without this wait the service could be destroyed before the build begins, and there would be
    // nothing to cancel.
    builds.WaitForStarted(1);
    shells.reset();  // returns once the build sees the stop request
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 3u);
    // The cancelled build returned no shell, yet the line still gives the number of triangles it
    // was handed.
    EXPECT_TRUE(IsLineWithMilliseconds(lines[2], "KESTROWE_ROOM_SHADOW_SHELL event=build_cancelled fingerprint=" +
                                                     Hex(scene.CacheKey(0)) + " room=3 triangles=3"))
        << lines[2];
}

// Such a room has no models to copy, so it gets no cache key, no request line and no shell, but it
// still appears in the snapshot.
TEST_F(NativeRoomShadowShellsTest, ARoomWithoutAHeaderIsListedWithItsPlainFingerprint) {
    Scene scene({"commands_256_then_end"});
    HeldBuilds builds;
    NativeRoomShadowShells shells(builds.Function());
    testing::internal::CaptureStderr();
    const auto snapshot = scene.Capture(shells);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->instances.size(), 1u);
    EXPECT_EQ(snapshot->instances[0].room_key, scene.rooms[0].fingerprint);
    EXPECT_EQ(snapshot->instances[0].shell, nullptr);
    EXPECT_FALSE(snapshot->instances[0].interior);
}

// Two captures of the same room may give only two lines, one request and one failure. Without its
// models there is no cache key, so the failure names the plain fingerprint.
TEST_F(NativeRoomShadowShellsTest, ARoomWhoseModelsCannotBeCopiedIsReportedOnce) {
    Scene scene({"all_fields"});  // a mesh header command whose mesh header holds nothing
    HeldBuilds builds;
    NativeRoomShadowShells shells(builds.Function());
    testing::internal::CaptureStderr();
    scene.Capture(shells);
    scene.Capture(shells);
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "KESTROWE_ROOM_SHADOW_SHELL event=capture_failed fingerprint=" +
                            Hex(scene.rooms[0].fingerprint) + " room=3 error=\"unreadable or malformed room data\"");
}

// The first build throws on the worker's thread. The exception must end up as a line, and the
// second room must still get its shell.
TEST_F(NativeRoomShadowShellsTest, ABuildThatThrowsIsReportedAndTheWorkerGoesOn) {
    Scene scene({"room_models_type_0", "room_models_type_2"});
    // Atomic because the worker counts and the test thread reads.
    std::atomic<int> calls = 0;
    NativeRoomShadowShells shells([&calls](std::uint64_t key, std::span<const RoomShadowTriangle>,
                                           std::uint32_t resolution, std::stop_token,
                                           bool interior) -> std::shared_ptr<const RoomShadowShell> {
        if (calls++ == 0) {
            throw std::runtime_error("no memory for the shell");
        }
        auto shell = std::make_shared<RoomShadowShell>();
        shell->room_key = key;
        shell->resolution = resolution;
        shell->interior = interior;
        return shell;
    });
    testing::internal::CaptureStderr();
    std::shared_ptr<const RoomShadowShellScene> snapshot = scene.Capture(shells);
    // Waits for the second room's shell only, as the first room never gets one. The worker takes
    // the rooms in order, so by then the first has already failed.
    for (int attempt = 0; attempt < 20000 && !(snapshot->instances.size() == 2 && snapshot->instances[1].shell);
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        snapshot = scene.Capture(shells);
    }
    // The failed room keeps no shell and is not queued again.
    for (int frame = 0; frame < 5; ++frame) {
        // A retry would bring a third call to the build step, which the count of two below rules
        // out.
        EXPECT_EQ(scene.Capture(shells), snapshot);
    }
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(snapshot->instances.size(), 2u);
    EXPECT_EQ(snapshot->instances[0].shell, nullptr);
    ASSERT_NE(snapshot->instances[1].shell, nullptr);
    EXPECT_EQ(snapshot->instances[1].shell->room_key, scene.CacheKey(1));
    EXPECT_EQ(calls.load(), 2);
    // The caller's request lines and the worker's interleave; the worker's own come in its order.
    std::vector<std::string> worker;
    for (const std::string& line : lines) {
        if (line.find("event=request") == std::string::npos) {
            // Cuts off the duration, which differs from run to run. A line without one is kept
            // whole, because find then returns npos.
            worker.push_back(line.substr(0, line.find(" ms=")));
        }
    }
    const std::string first = Hex(scene.CacheKey(0));
    const std::string second = Hex(scene.CacheKey(1));
    EXPECT_EQ(worker, (std::vector<std::string>{
                          "KESTROWE_ROOM_SHADOW_SHELL event=cache_miss fingerprint=" + first + " room=3 persistence=0",
                          "KESTROWE_ROOM_SHADOW_SHELL event=worker_failed fingerprint=" + first +
                              " room=3 error=\"no memory for the shell\"",
                          "KESTROWE_ROOM_SHADOW_SHELL event=cache_miss fingerprint=" + second + " room=4 persistence=0",
                          "KESTROWE_ROOM_SHADOW_SHELL event=build_done fingerprint=" + second + " room=4 triangles=0",
                      }));
}

}  // namespace

namespace {

// The cases below run as CTest entries of their own with KESTROWE_RENDERER_CACHE_DIR set to a folder of
// the build tree, which each case empties first; the real builder makes the shells.
std::filesystem::path CacheFolder() {
    // Gives an empty path when the variable is unset or empty, which the cases below take as the
    // signal to skip.
    const char* value = std::getenv("KESTROWE_RENDERER_CACHE_DIR");
    return value != nullptr ? value : "";
}

// Captures repeatedly until the snapshot is ready. After about 20 seconds it returns the unready
// one, and it returns null if the service gives none, so callers check both.
std::shared_ptr<const RoomShadowShellScene> ReadySnapshot(Scene& scene, NativeRoomShadowShells& shells) {
    std::shared_ptr<const RoomShadowShellScene> snapshot = scene.Capture(shells);
    for (int attempt = 0; attempt < 20000 && snapshot && !snapshot->Ready(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        snapshot = scene.Capture(shells);
    }
    return snapshot;
}

// The first service builds the shell and writes it to disk; the second, with an empty memory but
// the same folder, has to find it there.
TEST(NativeRoomShadowShellCache, ASecondServiceLoadsTheShellAndBuildsNothing) {
    const std::filesystem::path cache = CacheFolder();
    if (cache.empty()) {
        GTEST_SKIP() << "runs as its own CTest entry with the cache folder set";
    }
    // A shell left by an earlier run would turn the expected cache_miss into a hit.
    std::filesystem::remove_all(cache);
    Scene scene({"room_models_exterior"});
    const std::uint64_t key = scene.CacheKey(0);
    // The last argument says whether the room is an interior, and it decides the end of the file
    // name.
    const std::filesystem::path file = Frelk::RendererDuomar::RoomShadowShellPath(cache, key, false);
    EXPECT_EQ(file, cache / "shadow-shells" / (Hex(key) + "-exterior.bin"));

    testing::internal::CaptureStderr();
    {
        // Made without a build function, so the real builder runs. Leaving the block destroys the
        // service and ends its worker, so the cache write and its line are complete before the
        // output is read.
        NativeRoomShadowShells shells;
        const auto snapshot = ReadySnapshot(scene, shells);
        ASSERT_TRUE(snapshot && snapshot->Ready());
    }
    std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    // Request, miss, build_done and the write. The third line isn't compared, as it carries a
    // duration.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1],
              "KESTROWE_ROOM_SHADOW_SHELL event=cache_miss fingerprint=" + Hex(key) + " room=3 persistence=1");
    EXPECT_EQ(lines[3], "KESTROWE_ROOM_SHADOW_SHELL event=cache_write_done fingerprint=" + Hex(key) +
                            " room=3 path=\"" + file.string() + "\" error=\"\"");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));

    testing::internal::CaptureStderr();
    // Never released: if the service tried to build instead of loading, the snapshot would not
    // become ready and the count below would not be 0.
    HeldBuilds builds;
    {
        NativeRoomShadowShells shells(builds.Function());
        const auto snapshot = ReadySnapshot(scene, shells);
        ASSERT_TRUE(snapshot && snapshot->Ready());
    }
    lines = Lines(testing::internal::GetCapturedStderr());
    // Only the request and the hit; a shell loaded from disk isn't written back.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "KESTROWE_ROOM_SHADOW_SHELL event=cache_hit fingerprint=" + Hex(key) + " room=3 persistence=1");
    EXPECT_EQ(builds.Started(), 0);
}

// The disk copy is only an extra: when it can't be written, the shell must still reach the
// snapshot.
TEST(NativeRoomShadowShellCache, AFailedCacheWriteStillPublishesTheShell) {
    const std::filesystem::path cache = CacheFolder();
    if (cache.empty()) {
        GTEST_SKIP() << "runs as its own CTest entry with the cache folder set";
    }
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    // A plain file takes the folder's name, so the folder can't be created and the write fails.
    // The temporary stream closes the file at the end of this statement.
    std::ofstream(cache / "shadow-shells") << "a file where the folder must go";
    Scene scene({"room_models_exterior"});

    testing::internal::CaptureStderr();
    {
        NativeRoomShadowShells shells;
        const auto snapshot = ReadySnapshot(scene, shells);
        ASSERT_TRUE(snapshot && snapshot->Ready());
    }
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 4u);
    // A search from the back limited to position 0 finds the text only at the start of the line,
    // so this tests the prefix.
    EXPECT_EQ(lines[3].rfind("KESTROWE_ROOM_SHADOW_SHELL event=cache_write_failed fingerprint=" +
                                 Hex(scene.CacheKey(0)) + " room=3 path=\"",
                             0),
              0u)
        << lines[3];
    // The reason comes from the system and may vary, so the test only requires that it isn't
    // empty.
    EXPECT_EQ(lines[3].find("error=\"\""), std::string::npos) << lines[3];
}

}  // namespace
