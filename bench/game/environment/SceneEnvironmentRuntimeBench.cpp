// The scene environment runtime's per-frame observation in steady state, against the 60 Hz frame, in the
// same run: at dawn with a night slot (blend, resolution, comparison and a publication every frame) and in
// full day (resolution and comparison, nothing published). "percent_of_60hz_frame" of dawn must stay under
// 0.2, and "ratio_to_dawn" of full day at most 0.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/environment/SceneEnvironmentWriter.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::SceneEnvironmentRuntime;
using WexorNativeGame::SceneEnvironmentTime;

constexpr double kFrameNanoseconds = 1e9 / 60.0;
constexpr std::uint16_t kScene = 0x51;

SceneEnvironmentProfile Profile(float shift) {
    SceneEnvironmentProfile profile = WexorNativeGame::BaseSceneEnvironmentProfile();
    profile.ambientIntensity = 0.2f + shift;
    for (std::uint32_t id = 1; id <= 16; ++id) {
        PlacedLight light;
        light.id = id;
        light.position = {10.0f * static_cast<float>(id), shift, 0.0f};
        profile.placedLights.push_back(light);
    }
    return profile;
}

// A root folder with the scene's day and night files, removed at the end.
struct Folder {
    Folder() {
        path = fs::temp_directory_path() / ("wexor_environment_bench_" + std::to_string(::getpid()));
        fs::create_directories(path);
        for (const bool night : {false, true}) {
            std::ofstream(path / (night ? "scene-0051.night.environment.json" : "scene-0051.environment.json"))
                << WexorNativeGame::FormatSceneEnvironment(
                       WexorNativeGame::EncodeSceneEnvironment(Profile(night ? 0.5f : 0.0f), kScene, night));
        }
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// Nanoseconds per observation over `frames` frames from `start`, the time advancing one unit a frame.
double Observe(SceneEnvironmentRuntime& runtime, std::uint16_t start, int frames, std::uint64_t& published) {
    SceneEnvironmentTime time;
    time.known = true;
    time.playState = 1;
    const Clock::time_point begin = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        time.timeOfDay = static_cast<std::uint16_t>(start + frame % 4000);
        runtime.ObserveScene(kScene, time, std::nullopt);
    }
    benchmark::DoNotOptimize(published);
    return std::chrono::duration<double, std::nano>(Clock::now() - begin).count() / frames;
}

void BM_ObserveSceneDawnAndFullDay(benchmark::State& bench) {
    Folder folder;
    std::uint64_t published = 0;
    SceneEnvironmentRuntime runtime(
        folder.path, [&](const Frelk::RendererDuomar::PicaEnvironmentLighting&) { ++published; }, {},
        [](const char*) { return std::optional<std::string>(); }, nullptr);
    constexpr int kFrames = 200;
    double dawn = 0.0;
    double day = 0.0;
    for (auto _ : bench) {
        Observe(runtime, 11000, 1, published);  // back to dawn: a jump, outside the measured frames
        dawn += Observe(runtime, 11001, kFrames, published);
        Observe(runtime, 20000, 1, published);
        day += Observe(runtime, 20001, kFrames, published);
    }
    if (!runtime.Snapshot().hasNight) {
        bench.SkipWithError("the night file was not loaded");
    }
    const double iterations = static_cast<double>(bench.iterations());
    bench.counters["percent_of_60hz_frame"] = 100.0 * dawn / iterations / kFrameNanoseconds;
    bench.counters["full_day_percent_of_60hz_frame"] = 100.0 * day / iterations / kFrameNanoseconds;
    bench.counters["ratio_to_dawn"] = dawn > 0.0 ? day / dawn : 0.0;
    bench.counters["targets_hold"] = (100.0 * dawn / iterations / kFrameNanoseconds < 0.2 && day <= 0.5 * dawn);
}
BENCHMARK(BM_ObserveSceneDawnAndFullDay);

}  // namespace
