// Cost of the front-end settings' Apply when nothing changed, which the oxbrim profile runs twice per
// guest refresh: the context word read, the three save-context bytes rewritten, the options compared, the
// touch HUD off. It must make no guest call and stay under 0.2% of a 60 Hz frame; "frame_percent" gives
// that share for one Apply directly. The game's title functions are a native block callback that returns
// at once and counts its calls; the run fails if one is made after the first Apply.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "vuri/Context.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

constexpr std::uint32_t kCode = 0x00100000;
constexpr std::uint32_t kGlobals = 0x004F0000;
constexpr std::uint32_t kHeap = 0x08000000;

class NoServices final : public WexorNativeGame::NativeA32HostServices {
public:
    WexorNativeGame::NativeA32HostResult HandleSvc(std::uint32_t, GuestState&, WexorNativeGame::NativeA32Memory&,
                                                   WexorNativeGame::NativeA32HostContext&) override {
        return WexorNativeGame::NativeA32HostResult::Fault("no services in this benchmark");
    }
};

// Every title function: r0 = 2 (an answer in every option's range) and back to the caller.
struct TitleFunctions {
    std::uint64_t calls = 0;

    static bool Execute(std::uint32_t, GuestState& guest, MemoryBus&, ExecutionResult* result, std::uint32_t,
                        std::uint32_t* executed, void* user) {
        ++static_cast<TitleFunctions*>(user)->calls;
        guest.r[0] = 2;
        *result = ExecutionResult::Make(ExecutionResultKind::Branch, guest.r[14]);
        *executed = 1;
        return true;
    }
};

void BM_FrontendSettingsApplyUnchanged(benchmark::State& state) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("frontend-settings-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("VURI_HOME", home.c_str(), 1);
    Vuri::Context::DestroyInstance();
    Vuri::Context::CreateUninitializedInstance("Bench", "bench", "settings.json")->InitConfiguration();

    NoServices services;
    WexorNativeGame::NativeA32Process process(WexorNativeGame::WexorNativeA32Registry(), services);
    process.MapRegion({"code", kCode, 0x00100000, false, true, {}});
    process.MapRegion({"globals", kGlobals, 0x00010000, true, false, {}});
    process.MapRegion({"heap", kHeap, 0x00010000, true, false, {}});
    process.Memory().Write32(kGlobals, 1);  // the game's context exists
    TitleFunctions functions;
    process.SetNativeBlockCallback(TitleFunctions::Execute, &functions);

    nlohmann::json named = nlohmann::json::object();
    std::uint32_t entry = kCode;
    for (const char* name : {"NativeHud_GetScalePercent", "NativeHud_SetScalePercent", "Camera_GetDistanceOption",
                             "Camera_SetDistanceOption", "Camera_GetControlMode", "Camera_SetControlMode",
                             "MovementOptions_Get", "MovementOptions_Set"}) {
        named[name] = entry;
        entry += 0x10;
    }
    const std::filesystem::path manifest = home / "manifest.json";
    std::ofstream(manifest) << nlohmann::json{
        {"oxbrim_frontend",
         {{"context_pointer", kGlobals},
          {"save_context", kHeap},
          {"functions", named}}}}.dump();

    SolvaneFrontend::Settings settings;
    settings.Initialize(manifest);
    settings.Apply(process);  // adopts the game's options, saves them and sends them once
    if (!settings.Initialized() || functions.calls == 0) {
        state.SkipWithError(("the settings did not start: " + settings.Error()).c_str());
    }
    const std::uint64_t callsBefore = functions.calls;
    for (auto _ : state) {
        settings.Apply(process);
    }
    if (functions.calls != callsBefore) {
        state.SkipWithError("an unchanged Apply called the game");
    }
    // seconds / (iterations / 6000) = one Apply's time as a percentage of a 1/60 s frame.
    state.counters["frame_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) / 6000.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Vuri::Context::DestroyInstance();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_FrontendSettingsApplyUnchanged);

}  // namespace
