// Cost of the product hook per guest PC the run loop offers it. A PC that is not hooked must cost little
// more than the three table searches it implies (bisection over the object bank's 34 PCs, a linear pass
// over the rain adapter's four, bisection over the single-screen source-port list); an object-bank hit
// (with a stand-in for the slot lookup that completes at once) must stay within ten misses.
//
// The ratio benchmarks time both sides in the same run and report them as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "app/window/NativeA32WindowHookSites.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/NativeDispatchOwners.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using WexorA32Window::ExecuteProductTopScreenHook;
using WexorA32Window::NativeCandidateDispatchState;

// The slot lookup's completion without its guest reads: continue after the hook.
class CompletingObjectBank final : public WexorA32Window::NativeDispatchOwners {
public:
    bool ObjectBank(WexorNativeGame::ObjectBankExtension&, std::uint32_t pc, GuestState& guest, ExecutionResult* result,
                    std::uint32_t* executed) override {
        *result = ExecutionResult::Make(ExecutionResultKind::Branch, pc + 4, pc);
        *executed = 1;
        guest.r[15] = pc + 4;
        return true;
    }
};

struct Fixture {
    Fixture() : objectBank(memory), rain(memory) {
        state.memory = &memory;
        state.objectBank = &objectBank;
        state.rainAdapter = &rain;
        state.topScreen = true;
        state.dispatchSites =
            WexorA32Window::BuildNativeTopScreenSites(WexorA32Window::ProductHookSiteTables(false)).dispatchSites;
        state.owners = &owners;
        // PCs the run loop sees between hooks: every 0x1000th word of the code image, minus the hooked ones.
        for (std::uint32_t pc = 0x00100000; pc < 0x004F0000; pc += 0x1004) {
            if (!Hooked(pc)) {
                misses.push_back(pc);
            }
        }
    }

    bool Hooked(std::uint32_t pc) const {
        const auto bank = WexorNativeGame::ObjectBankExtension::HookPcs();
        const auto rainPcs = WexorNativeGame::TopScreenRainAdapter::HookPcs();
        return std::binary_search(bank.begin(), bank.end(), pc) ||
               std::find(rainPcs.begin(), rainPcs.end(), pc) != rainPcs.end() ||
               std::binary_search(state.dispatchSites.begin(), state.dispatchSites.end(), pc);
    }

    bool Offer(std::uint32_t pc) {
        std::uint32_t executed = 0;
        return ExecuteProductTopScreenHook(pc, guest, memory, &result, 1000, &executed, &state);
    }

    WexorNativeGame::NativeA32Memory memory;
    WexorNativeGame::ObjectBankExtension objectBank;
    WexorNativeGame::TopScreenRainAdapter rain;
    CompletingObjectBank owners;
    NativeCandidateDispatchState state;
    GuestState guest{};
    ExecutionResult result;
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

void BM_ProductHookMiss(benchmark::State& run) {
    Fixture fixture;
    std::size_t i = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(fixture.Offer(fixture.misses[i]));
        i = (i + 1) % fixture.misses.size();
    }
}
BENCHMARK(BM_ProductHookMiss);

void BM_ProductHookObjectBankHit(benchmark::State& run) {
    Fixture fixture;
    const auto hooks = WexorNativeGame::ObjectBankExtension::HookPcs();
    std::size_t i = 0;
    for (auto _ : run) {
        benchmark::DoNotOptimize(fixture.Offer(hooks[i]));
        i = (i + 1) % hooks.size();
    }
}
BENCHMARK(BM_ProductHookObjectBankHit);

// A miss against the three bare searches of the same tables; "ratio" must stay at most 2.
void BM_MissOverBareSearches(benchmark::State& run) {
    Fixture fixture;
    double hook = 0.0;
    double bare = 0.0;
    for (auto _ : run) {
        hook = NanosecondsPerCall(fixture.misses, 64, [&](std::uint32_t pc) { return fixture.Offer(pc); });
        bare = NanosecondsPerCall(fixture.misses, 64, [&](std::uint32_t pc) { return fixture.Hooked(pc); });
    }
    run.counters["miss_ns"] = hook;
    run.counters["bare_searches_ns"] = bare;
    run.counters["ratio"] = hook / bare;
}
BENCHMARK(BM_MissOverBareSearches)->Iterations(20);

// An object-bank hit against a miss; "ratio" must stay at most 10.
void BM_ObjectBankHitOverMiss(benchmark::State& run) {
    Fixture fixture;
    const auto span = WexorNativeGame::ObjectBankExtension::HookPcs();
    const std::vector<std::uint32_t> hooks(span.begin(), span.end());
    double hit = 0.0;
    double miss = 0.0;
    for (auto _ : run) {
        hit = NanosecondsPerCall(hooks, 2048, [&](std::uint32_t pc) { return fixture.Offer(pc); });
        miss = NanosecondsPerCall(fixture.misses, 64, [&](std::uint32_t pc) { return fixture.Offer(pc); });
    }
    run.counters["hit_ns"] = hit;
    run.counters["miss_ns"] = miss;
    run.counters["ratio"] = hit / miss;
}
BENCHMARK(BM_ObjectBankHitOverMiss)->Iterations(20);

}  // namespace
