// Cost of the block-entry policy, which runs at every filtered block entry (at every block entry while
// blocks are profiled). Each ratio benchmark times both sides in the same run and reports counters:
// - a miss (a PC no observer acts on) against the searches the policy needs for it measured alone (the
//   title module's execution query and the bisection over the observed sites; the gates' own table
//   searches run only for an observed site): "ratio" must stay at most 2. The policy's miss is timed
//   with the session's observers attached and without the composition tracker, whose own miss (its hook
//   switch and UI call table) is reported beside it as "tracker_ns";
// - 20,000 such entries in one host frame: "policy_percent_of_60hz_frame", the policy's share, must stay
//   under 1; "percent_of_60hz_frame" adds the composition tracker's own miss, reported beside it;
// - the block profile on against off over the same entries: "ratio" must stay at most 1.5;
// - one observable exit (the policy's exit, the module's unwind and the re-dispatch of the entry through
//   the scripted module) over a run of the same blocks without it: "exit_percent_of_60hz_frame" must stay
//   under 0.1. It needs WEXOR_TITLE_MODULE naming the scripted fixture module (fixture_module_scripted).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/policy/NativeA32BlockEntryHub.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/process/NativeA32HostServices.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "tests/game/support/ScriptedModuleScript.h"
#include "game/timing/NativeA32SceneViewProbe.h"

namespace {

using wexor::recomp::a32::GuestState;
using WexorA32Window::ApplyNativeWidescreenProjectionPolicy;
using WexorA32Window::NativeWidescreenProjectionState;

constexpr double kFrameNanoseconds = 1e9 / 60.0;
constexpr double kEntriesPerFrame = 20000.0;

// The module is configured before anything asks for it, so that these benchmarks run with it attached as
// the product does (outside its code it answers that it is not running). Each benchmark asks first; a
// benchmark of another file that queried the module before makes the exit benchmark skip.
bool ConfigureModule() {
    static const bool configured = [] {
        const char* path = std::getenv("WEXOR_TITLE_MODULE");
        if (path == nullptr) {
            return false;
        }
        try {
            WexorNativeGame::ConfigureTitlePlugin(path);
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }();
    return configured;
}

bool Sorted(std::span<const std::uint32_t> table, std::uint32_t pc) {
    return std::binary_search(table.begin(), table.end(), pc);
}

// The two-screen session's observed sites: the object-bank and rain hooks.
std::vector<std::uint32_t> TwoScreenObservedSites() {
    const auto bank = WexorNativeGame::ObjectBankExtension::HookPcs();
    const auto rain = WexorNativeGame::TopScreenRainAdapter::HookPcs();
    std::vector<std::uint32_t> sites(bank.begin(), bank.end());
    sites.insert(sites.end(), rain.begin(), rain.end());
    std::sort(sites.begin(), sites.end());
    return sites;
}

// Every PC some gate names, so that the misses avoid them.
bool Named(std::uint32_t pc) {
    const auto rain = WexorNativeGame::TopScreenRainAdapter::HookPcs();
    return Sorted(WexorNativeGame::TopScreenItemDispatchEntries(), pc) ||
           Sorted(WexorNativeGame::TopScreenGameplayRuntime::HookPcs(), pc) ||
           Sorted(WexorNativeGame::ObjectBankExtension::HookPcs(), pc) ||
           std::find(rain.begin(), rain.end(), pc) != rain.end();
}

// The policy state as the two-screen session fills it, over a guest memory with nothing mapped.
struct Fixture {
    Fixture()
        : configured(ConfigureModule()),
          policy(WexorNativeGame::ResolveNativeFrameRateContract(
              WexorNativeGame::GameplayTimingMode::Native30Interpolated, 0)),
          bridge(memory) {
        state.memory = &memory;
        state.uiBridge = &bridge;
        state.compositionTracker = &tracker;
        state.frameRatePolicy = &policy;
        state.sceneViewProbe = &sceneView;
        state.playerTimingProbe = &player;
        state.blockEntryNativeSites = observed;
        // PCs between the hooks: every 0x1004th byte of the code image, minus the PCs any step names.
        for (std::uint32_t pc = 0x00100000; pc < 0x004F0000; pc += 0x1004) {
            if (!Named(pc)) {
                misses.push_back(pc);
            }
        }
    }

    // The searches of a miss, alone.
    bool BareSearches(std::uint32_t pc) const {
        return WexorNativeGame::WexorWholeAotPluginExecutionActive() || Sorted(observed, pc);
    }

    int Enter(std::uint32_t pc) {
        ApplyNativeWidescreenProjectionPolicy(pc, guest, memory, &state);
        return 0;
    }

    bool configured;
    WexorNativeGame::NativeA32Memory memory;
    WexorNativeGame::NativeFrameRatePolicy policy;
    WexorNativeGame::WexorNativeUiLifecycleBridge bridge;
    WexorNativeGame::WexorNativePicaCompositionTracker tracker;
    WexorNativeGame::NativeA32SceneViewProbe sceneView;
    WexorNativeGame::NativeA32PlayerTimingProbe player;
    std::vector<std::uint32_t> observed = TwoScreenObservedSites();
    NativeWidescreenProjectionState state;
    GuestState guest{};
    std::vector<std::uint32_t> misses;
};

template <typename Step>
double NanosecondsPerCall(const std::vector<std::uint32_t>& pcs, int rounds, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const std::uint32_t pc : pcs) {
            benchmark::DoNotOptimize(step(pc));
        }
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(pcs.size()) * rounds);
}

void BM_BlockEntryPolicyMiss(benchmark::State& run) {
    Fixture fixture;
    std::size_t i = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(fixture.Enter(fixture.misses[i]));
        i = (i + 1) % fixture.misses.size();
    }
}
BENCHMARK(BM_BlockEntryPolicyMiss);

// "ratio" at most 2; "percent_of_60hz_frame" (20,000 misses, the tracker's included) under 1.
void BM_PolicyMissOverBareSearches(benchmark::State& run) {
    Fixture fixture;
    Fixture withTracker;
    fixture.state.compositionTracker = nullptr;
    double miss = 0.0;
    double bare = 0.0;
    double tracker = 0.0;
    double whole = 0.0;
    for (auto _ : run) {
        miss = NanosecondsPerCall(fixture.misses, 64, [&](std::uint32_t pc) { return fixture.Enter(pc); });
        bare = NanosecondsPerCall(fixture.misses, 64, [&](std::uint32_t pc) { return fixture.BareSearches(pc); });
        tracker = NanosecondsPerCall(withTracker.misses, 64, [&](std::uint32_t pc) {
            withTracker.tracker.ObserveBlockEntry(pc, withTracker.guest, withTracker.memory);
            return 0;
        });
        whole = NanosecondsPerCall(withTracker.misses, 64, [&](std::uint32_t pc) { return withTracker.Enter(pc); });
    }
    run.counters["miss_ns"] = miss;
    run.counters["bare_searches_ns"] = bare;
    run.counters["ratio"] = miss / bare;
    run.counters["tracker_ns"] = tracker;
    run.counters["miss_with_tracker_ns"] = whole;
    run.counters["percent_of_60hz_frame"] = 100.0 * whole * kEntriesPerFrame / kFrameNanoseconds;
    run.counters["policy_percent_of_60hz_frame"] = 100.0 * miss * kEntriesPerFrame / kFrameNanoseconds;
}
BENCHMARK(BM_PolicyMissOverBareSearches)->Iterations(20);

// "ratio" at most 1.5.
void BM_BlockProfileOverPlainEntries(benchmark::State& run) {
    Fixture plain;
    Fixture profiled;
    profiled.state.blockProfileEnabled = true;
    double with = 0.0;
    double without = 0.0;
    for (auto _ : run) {
        with = NanosecondsPerCall(profiled.misses, 64, [&](std::uint32_t pc) { return profiled.Enter(pc); });
        without = NanosecondsPerCall(plain.misses, 64, [&](std::uint32_t pc) { return plain.Enter(pc); });
    }
    run.counters["profiled_ns"] = with;
    run.counters["plain_ns"] = without;
    run.counters["ratio"] = with / without;
}
BENCHMARK(BM_BlockProfileOverPlainEntries)->Iterations(20);

class NoServices : public WexorNativeGame::NativeA32HostServices {
public:
    WexorNativeGame::NativeA32HostResult HandleSvc(std::uint32_t, GuestState&, WexorNativeGame::NativeA32Memory&,
                                                   WexorNativeGame::NativeA32HostContext&) override {
        return WexorNativeGame::NativeA32HostResult::Fault("no services in this benchmark");
    }
};

// Two scripted blocks, the second at the camera zoom site; with a zoom other than 100 percent its entry
// exits and is re-dispatched, otherwise the module runs it in place.
struct ExitRun {
    explicit ExitRun(bool exits) : process(WexorNativeGame::WexorNativeA32Registry(), services) {
        memory = &process.Memory();
        // The code image and a stack, as the process needs them to call into the code.
        std::string mapError;
        memory->MapRegion({"code", 0x00100000, 0x003F0000, false, true, {}}, &mapError);
        memory->MapRegion({"stack", 0x0FF00000, 0x00100000, true, false, {}}, &mapError);
        dispatch.memory = memory;
        dispatch.topScreen = true;
        dispatch.dispatchSites = {kSite};
        dispatch.blockEntryCallback = ApplyNativeWidescreenProjectionPolicy;
        dispatch.blockEntryUser = &state;
        dispatch.nativeHookFilter = sites;
        state.candidateDispatch = &dispatch;
        state.blockEntryNativeSites = sites;
        state.topScreenConfig.camera_zoom_percent = exits ? 110 : 100;
        process.SetBlockEntryCallback(ApplyNativeWidescreenProjectionPolicy, &state, {kSite});
        process.SetNativeBlockCallback(WexorA32Window::ExecuteProductTopScreenHook, &dispatch);
    }

    bool Invoke() {
        std::uint32_t r0 = 0;
        return process.InvokeFunctionWithResult(0x00200000, {}, 0xFFFF0000, &r0, &error, 1000000, 1024);
    }

    static constexpr std::uint32_t kSite = 0x23A930;
    std::vector<std::uint32_t> sites{kSite};
    NoServices services;
    WexorNativeGame::NativeA32Process process;
    WexorNativeGame::NativeA32Memory* memory = nullptr;
    WexorA32Window::NativeCandidateDispatchState dispatch;
    NativeWidescreenProjectionState state;
    std::string error;
};

// "exit_percent_of_60hz_frame" under 0.1.
void BM_ObservableExitOverInPlaceRun(benchmark::State& run) {
    const char* path = std::getenv("WEXOR_TITLE_MODULE");
    if (!ConfigureModule() || !WexorNativeGame::WexorWholeAotAvailable()) {
        run.SkipWithError("set WEXOR_TITLE_MODULE to the scripted fixture module");
        return;
    }
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    const auto setBlocks = handle == nullptr ? nullptr
                                             : reinterpret_cast<WexorTestSupport::ScriptedModuleSetBlocks>(
                                                   dlsym(handle, WexorTestSupport::kScriptedModuleSetBlocks));
    if (setBlocks == nullptr) {
        run.SkipWithError("WEXOR_TITLE_MODULE is not the scripted fixture module");
        return;
    }
    const WexorTestSupport::ScriptedBlock blocks[] = {
        {0x00200000, WexorTestSupport::ScriptedAction::SetR0, 5, ExitRun::kSite},
        {ExitRun::kSite, WexorTestSupport::ScriptedAction::AddR0, 10, 0}};
    setBlocks(blocks, 2);
    ExitRun exiting(true);
    ExitRun inPlace(false);
    if (!exiting.Invoke() || !inPlace.Invoke() || exiting.dispatch.observedEntryPending) {
        run.SkipWithError(("the scripted run failed: " + exiting.error + inPlace.error).c_str());
        return;
    }
    const std::vector<std::uint32_t> one = {0};
    double exit = 0.0;
    double plain = 0.0;
    for (auto _ : run) {
        exit = NanosecondsPerCall(one, 2000, [&](std::uint32_t) { return exiting.Invoke(); });
        plain = NanosecondsPerCall(one, 2000, [&](std::uint32_t) { return inPlace.Invoke(); });
    }
    run.counters["run_with_exit_ns"] = exit;
    run.counters["run_in_place_ns"] = plain;
    run.counters["exit_percent_of_60hz_frame"] = 100.0 * (exit - plain) / kFrameNanoseconds;
}
BENCHMARK(BM_ObservableExitOverInPlaceRun)->Iterations(10);

}  // namespace
