// The render thread takes one rendering snapshot per frame. Two figures against a 60 Hz frame
// (16.67 ms): the snapshot of a maximal record (256 grass source and mask rules with 16 rectangles
// each, 256 reflection materials) with modern surface lighting and an enabled scene environment should
// stay under 1% of it; and a snapshot taken while the main thread applies changes that are written to
// the configuration file (under the runtime's mutex) should wait less than one frame at the 99th
// percentile.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/wexor/settings/support/GraphicsSettingsPorts.h"
#include "tests/frelk/wexor/settings/support/RandomGraphicsSettings.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;

GraphicsSettings MaximalModernRecord() {
    GraphicsSettings settings = Testing::RandomGraphicsSettings(2024, {256, 256, 16, 16});
    settings.Preset = GraphicsPreset::Custom;
    settings.Effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    return settings;
}

std::unique_ptr<GraphicsSettingsRuntime> MakeRuntime(std::shared_ptr<GraphicsSettingsPersistencePort> port) {
    auto runtime = std::make_unique<GraphicsSettingsRuntime>([](const char*) -> const char* { return nullptr; },
                                                             [] { return uint64_t{1000}; }, std::move(port));
    runtime->RestorePreferences(MaximalModernRecord(), false);
    Frelk::RendererDuomar::PicaEnvironmentLighting environment;
    environment.enabled = true;
    environment.rimLight.enabled = true;
    runtime->PublishSceneEnvironment(environment);
    return runtime;
}

void BM_SnapshotForRenderingMaximal(benchmark::State& state) {
    const std::unique_ptr<GraphicsSettingsRuntime> runtime = MakeRuntime(nullptr);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VersionedGraphicsSettings snapshot = runtime->SnapshotForRendering();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(snapshot.settings.Grass.Sources.data());
    }
    const double perSnapshot = seconds / static_cast<double>(state.iterations());
    state.counters["snapshot_us"] = perSnapshot * 1e6;
    state.counters["frame_percent"] = 100.0 * perSnapshot / kFrameSeconds;
}

BENCHMARK(BM_SnapshotForRenderingMaximal)->Unit(benchmark::kMicrosecond);

// A fresh folder for the configuration file, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "settings-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    std::string File(const char* name) const { return (mPath / name).string(); }

private:
    std::filesystem::path mPath;
};

void BM_SnapshotDuringPersistingApply(benchmark::State& state) {
    const ScratchFolder folder;
    const std::unique_ptr<GraphicsSettingsRuntime> runtime =
        MakeRuntime(std::make_shared<Testing::ConfigPersistencePort>(folder.File("engine.json")));
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> applies{0};
    std::thread main([&] {
        GraphicsSettings settings = runtime->Snapshot();
        while (!stop.load(std::memory_order_relaxed)) {
            settings.RenderScale = settings.RenderScale == 1.0f ? 1.5f : 1.0f;
            runtime->Apply(settings, true);
            applies.fetch_add(1, std::memory_order_relaxed);
        }
    });
    std::vector<double> waits;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VersionedGraphicsSettings snapshot = runtime->SnapshotForRendering();
        waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(snapshot.revision);
    }
    stop.store(true);
    main.join();
    std::sort(waits.begin(), waits.end());
    const double p99 = waits.empty() ? 0.0 : waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    state.counters["p99_wait_ms"] = p99 * 1e3;
    state.counters["p99_frame_percent"] = 100.0 * p99 / kFrameSeconds;
    state.counters["persisted_applies"] = static_cast<double>(applies.load());
}

BENCHMARK(BM_SnapshotDuringPersistingApply)->Unit(benchmark::kMicrosecond)->Iterations(2000)->UseRealTime();

}  // namespace
