// The room shadow shell service's per-frame cost and its one-off copy, ratios taken in the same run:
// - `Capture` of two rooms already captured while their builds are still running (the same snapshot comes
//   back every frame): "percent_of_30hz_frame" must stay under 0.2;
// - the copy of a room whose model is 16 MiB long, made once when the room first appears:
//   "one_off_ms" is printed as the cost of that frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "game/environment/rooms/NativeLoadedRooms.h"
#include "game/environment/rooms/NativeRoomShadowCapture.h"
#include "game/environment/rooms/NativeRoomShadowShells.h"
#include "tests/game/environment/rooms/support/ByteVectorBus.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowTriangle;
using WexorNativeGame::NativeLoadedRoom;
using WexorNativeGame::NativeRoomShadowShells;
using WexorTestSupport::GuestImageBuilder;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> RoomFile(const std::string& file) {
    std::ifstream in(std::filesystem::path(WEXOR_ROOM_DATA_DIR) / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

nlohmann::json RoomDescription(const std::string& name) {
    return nlohmann::json::parse(std::ifstream(std::filesystem::path(WEXOR_ROOM_DATA_DIR) / (name + ".json")));
}

// A play state of scene setup 0 with the two model rooms of the room-data fixtures loaded in its slots, their
// mesh entries relocated to absolute addresses as the game leaves them.
struct TwoRooms {
    TwoRooms() {
        play = image.BuildPlayState({});
        image.Write32(0x588E40, 0);
        image.Write32(play + 0x110, Load("all_fields"));
        const std::uint32_t slots[2][2] = {{0x4C30, 0x4FFC}, {0x500C, 0x53D8}};
        const char* names[2] = {"room_models_type_0", "room_models_type_2"};
        for (std::size_t i = 0; i < 2; ++i) {
            const std::uint32_t address = Load(names[i]);
            const nlohmann::json d = RoomDescription(names[i]);
            image.Write32(address + d["mesh_header"].get<std::uint32_t>() + 4,
                          address + d["entries"].get<std::uint32_t>());
            image.Write8(play + slots[i][0], static_cast<std::uint8_t>(3 + i));
            image.Write32(play + slots[i][1], address);
        }
        rooms = WexorNativeGame::NativeLoadedRooms(play, image.Memory());
    }
    std::uint32_t Load(const std::string& name) {
        const std::vector<std::uint8_t> bytes = RoomFile(name + ".room");
        const std::uint32_t address = image.Allocate(static_cast<std::uint32_t>(bytes.size()));
        image.WriteBytes(address, bytes);
        return address;
    }

    GuestImageBuilder image;
    std::uint32_t play = 0;
    std::vector<NativeLoadedRoom> rooms;
};

// Builds that never finish while the benchmark runs: they wait for the service's stop request.
std::shared_ptr<const RoomShadowShell> HeldBuild(std::uint64_t, std::span<const RoomShadowTriangle>, std::uint32_t,
                                                 std::stop_token stop, bool) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
    return nullptr;
}

void BM_CaptureTwoCapturedRooms(benchmark::State& bench) {
    TwoRooms scene;
    if (scene.rooms.size() != 2) {
        bench.SkipWithError("the two model rooms did not load");
        return;
    }
    NativeRoomShadowShells shells(HeldBuild);
    auto first = shells.Capture(true, 1, scene.rooms, scene.image.Memory(), scene.play);
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        benchmark::DoNotOptimize(shells.Capture(true, 1, scene.rooms, scene.image.Memory(), scene.play));
    }
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (!first || first->instances.size() != 2 ||
        shells.Capture(true, 1, scene.rooms, scene.image.Memory(), scene.play) != first) {
        bench.SkipWithError("the captured rooms did not give one lasting snapshot of two instances");
    }
    bench.counters["percent_of_30hz_frame"] =
        100.0 * nanoseconds / static_cast<double>(bench.iterations()) / (1e9 / 30.0);
}
BENCHMARK(BM_CaptureTwoCapturedRooms);

constexpr std::uint32_t kBase = 0x10000;

// The exterior model room with its last model's length word raised to 16 MiB (the copy reads the length
// from there and parses nothing), entries relocated to absolute addresses.
void BM_CopySixteenMebibyteRoom(benchmark::State& bench) {
    constexpr std::uint32_t kModelSize = 16u << 20;
    std::vector<std::uint8_t> bytes = RoomFile("room_models_exterior.room");
    const nlohmann::json d = RoomDescription("room_models_exterior");
    const std::uint32_t model = d["models"].back().get<std::uint32_t>();
    if (bytes.size() < model + 8) {
        bench.SkipWithError("the exterior model room did not load");
        return;
    }
    bytes.resize(model + kModelSize);
    std::memcpy(bytes.data() + model + 4, &kModelSize, 4);
    const std::uint32_t entries = kBase + d["entries"].get<std::uint32_t>();
    std::memcpy(bytes.data() + d["mesh_header"].get<std::uint32_t>() + 4, &entries, 4);
    const std::uint64_t fingerprint = WexorNativeGame::NativeRoomFingerprint(std::span(bytes).first(128));
    room_data_fuzz::ByteVectorBus bus(bytes, kBase);
    const NativeLoadedRoom room{3, fingerprint, kBase};
    std::size_t copied = 0;
    double total = 0.0;
    for (auto _ : bench) {
        const Clock::time_point start = Clock::now();
        const auto models = WexorNativeGame::CaptureNativeRoomShadowQmds(
            room, bus, WexorNativeGame::NativeRoomShadowSource::Guest, nullptr, 0);
        total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        copied = 0;
        for (const std::vector<std::uint8_t>& m : models.value_or(std::vector<std::vector<std::uint8_t>>{})) {
            copied += m.size();
        }
        benchmark::DoNotOptimize(copied);
    }
    if (copied < kModelSize) {
        bench.SkipWithError("the 16 MiB model was not copied");
    }
    bench.counters["one_off_ms"] = total / static_cast<double>(bench.iterations());
    bench.counters["copied_mib"] = static_cast<double>(copied) / (1u << 20);
}
BENCHMARK(BM_CopySixteenMebibyteRoom)->Unit(benchmark::kMillisecond);

}  // namespace
