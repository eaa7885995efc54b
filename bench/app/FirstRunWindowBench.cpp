// What an idle setup window costs: the window opened for real (SDL's offscreen driver when no display is
// named), left alone on the first-time screen once it has settled, each iteration one frame as the
// window's own loop draws it. "percent_of_one_core" is the process's CPU time (every thread, the GL
// driver's included) as a share of the wall time; the idle window should stay at a few percent.
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "app/firstrun/FirstRunSetup.h"
#include "app/firstrun/FirstRunWindow.h"

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_IdleSetupWindowFrame(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    const fs::path folder = fs::temp_directory_path() / "first-run-window-bench";
    FirstRunSetup setup(FirstRunMode::FirstTime, folder / "native-launch.json", folder / "no-kit.json");
    FirstRunWindow window(setup);
    for (int frame = 0; frame < 2 * FirstRunFramePacing::kSettleFrames; frame++) {
        window.Draw();
        window.Present();
    }
    const double cpuStart = ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        window.Draw();
        window.Present();
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallStart;
    state.counters["percent_of_one_core"] = (ProcessCpuSeconds() - cpuStart) / wall.count() * 100.0;
    setup.Shutdown();
}
BENCHMARK(BM_IdleSetupWindowFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(12);

}  // namespace
