// Cost of a headless host frame's own work on the boot title: the session is set up over the boot package
// with the version-2 title module, and each iteration runs one host frame at a fixed 60 Hz step, so every
// frame runs one refresh (its guest run until the guest waits, the services and the drain) and one
// presentation. "own_percent_of_60hz_frame" is the wall time of the frames less the time charged to the
// guest, DSP mixing, audio output and the PICA drain, as a percentage of a 60 Hz frame (16.67 ms); it
// should stay under 3. A headless session keeps its render command stream inline whatever the launch asks,
// so the worker choice is measured only as the launch option it is.
//
// Needs WEXOR_TITLE_MODULE (the version-2 boot module) and WEXOR_BOOT_PACKAGE_DIR (the boot package's
// folder), as the tests' fixtures build them; without them the benchmark reports an error and skips.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeSessionMembers.h"
#include "runtime/guest/module/TitleModuleLoader.h"

namespace WexorA32Window {

// The set-up session's frames, as the frame tests over the boot package reach them: the frame runs with
// everything the setup built, so the whole session is the subject here, not the host frame alone.
struct FrameBootSession {
    static void Setup(NativeA32WindowSession& session) { session.Setup(); }
    static bool RunFrame(NativeA32WindowSession& session) { return session.RunFrame(); }
    static const NativeHostFrameSeconds& Seconds(const NativeA32WindowSession& session) {
        return session.Members().hostFrameStats_.seconds;
    }
};

}  // namespace WexorA32Window

namespace {

namespace fs = std::filesystem;
using Access = WexorA32Window::FrameBootSession;

void BM_HeadlessHostFrame(benchmark::State& state) {
    const char* module = std::getenv("WEXOR_TITLE_MODULE");
    const char* package = std::getenv("WEXOR_BOOT_PACKAGE_DIR");
    if (module == nullptr || package == nullptr) {
        state.SkipWithError("set WEXOR_TITLE_MODULE and WEXOR_BOOT_PACKAGE_DIR");
        return;
    }
    static const bool selected = [module] {
        WexorNativeGame::ConfigureTitlePlugin(module);
        return true;
    }();
    (void)selected;

    const fs::path dir = fs::temp_directory_path() / ("wexor_host_frame_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "resources");
    std::ofstream(dir / "resources" / "readme.txt") << "a folder archive\n";
    setenv("VURI_HOME", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);

    WexorNativeGameLaunch launch;
    launch.headless = true;
    launch.parallelPresentation = state.range(0) != 0;
    launch.fixedDeltaSeconds = 1.0 / 60.0;
    launch.processManifestPath = (fs::path(package) / "manifest.json").string();
    launch.configPath = (dir / "wexor_native_game.json").string();
    launch.resourceRoot = (dir / "resources").string();
    launch.saveDataDirectory = (dir / "save").string();
    {
        WexorA32Window::NativeA32WindowSession session(launch);
        try {
            Access::Setup(session);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        // The preparation screen and the scheduler's first step settle in the first frames.
        for (int frame = 0; frame < 16; ++frame) {
            Access::RunFrame(session);
        }
        const WexorA32Window::NativeHostFrameSeconds start = Access::Seconds(session);
        const auto wallStart = std::chrono::steady_clock::now();
        for (auto _ : state) {
            if (!Access::RunFrame(session)) {
                state.SkipWithError("the run ended");
                break;
            }
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        const WexorA32Window::NativeHostFrameSeconds spent =
            WexorA32Window::Difference(Access::Seconds(session), start);
        const double frames = static_cast<double>(state.iterations());
        const double own = wall - spent.guest_seconds - spent.dsp_mix_seconds - spent.audio_output_seconds -
                           (spent.pica_submit_seconds - spent.nested_guest_seconds);
        state.counters["own_percent_of_60hz_frame"] = own / frames / (1.0 / 60.0) * 100.0;
        state.counters["guest_ms_per_frame"] = spent.guest_seconds / frames * 1000.0;
    }
    std::error_code error;
    fs::remove_all(dir, error);
}
BENCHMARK(BM_HeadlessHostFrame)->Arg(0)->Arg(1)->ArgName("worker")->UseRealTime()->Iterations(600);

}  // namespace
