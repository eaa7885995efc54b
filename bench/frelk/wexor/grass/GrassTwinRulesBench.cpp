// The grass surface resolver asks the twin rules whether a draw's texture is configured once per eligible
// draw. With a full list of 256 source rules and every texture already decided (the steady state), a frame
// of 1,000 such draws should cost under 1% of a 60 Hz frame (167 µs). The textures asked are twins, or
// textures with no twin, so each call takes the registry's lock path, not only the direct-rule scan.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "frelk/wexor/grass/textures/GrassTwinRules.h"
#include "tests/frelk/wexor/grass/textures/support/ScriptedGrassSignatureSource.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kRules = 256;
constexpr int kCallsPerFrame = 1000;
constexpr int kTextures = 64;

void BM_ConfiguredSteadyState(benchmark::State& state) {
    ScriptedGrassSignatureSource source;
    std::vector<GrassPlacementRule> rules;
    for (int i = 0; i < kRules; ++i) {
        GrassPlacementRule rule;
        rule.RuleId = static_cast<std::uint32_t>(i + 1);
        rule.Target = {"ground", 0x10000u + static_cast<std::uint64_t>(i), 64, 64, 7};
        rule.ActiveRects.resize(4);
        rules.push_back(rule);
        source.Set(rule.Target.Rgba8Hash, ScriptedGrassSignature(kScriptedRuleCells));
    }
    for (int i = 0; i < kTextures; ++i) {
        source.Set(
            0x20000u + static_cast<std::uint64_t>(i),
            ScriptedGrassSignature(i % 2 == 0 ? kScriptedTwinCells08 : kScriptedUnrelatedCells, 51, 153, 32, 32));
    }
    GrassTwinRules twins;
    twins.SetSource(&source);
    for (int i = 0; i < kTextures; ++i) {
        twins.Configured(rules, 0x20000u + static_cast<std::uint64_t>(i), 32, 32, 0);  // decide every texture
    }
    double seconds = 0.0;
    for (auto _ : state) {
        int configured = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int call = 0; call < kCallsPerFrame; ++call) {
            configured += twins.Configured(rules, 0x20000u + static_cast<std::uint64_t>(call % kTextures), 32, 32, 0);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(configured);
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["frame_of_1000_us"] = perFrame * 1e6;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
}

BENCHMARK(BM_ConfiguredSteadyState)->Unit(benchmark::kMicrosecond);

}  // namespace
