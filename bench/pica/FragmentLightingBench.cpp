// Fragment-lighting decoding as draws run it: several decodes per draw (enable, table use, configuration
// check, layout, uniforms, generator) of one unchanged state hit the per-thread cache; a new state misses.
// Target: a hit at least 10 times cheaper than a miss. The structural key runs once per draw.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/pica/lighting/PicaFragmentLightingState.h"

namespace {

using Registers = std::array<std::uint32_t, 0x300>;

// A lit register file: eight lights with random colours, positions and switches.
Registers LitRegisters(std::uint32_t seed) {
    std::mt19937 random(seed);
    Registers registers{};
    registers[0x08F] = 1;
    for (std::uint32_t id = 0x140; id <= 0x1D9; ++id)
        registers[id] = static_cast<std::uint32_t>(random());
    registers[0x1C2] = 7;
    registers[0x1C6] = 0;
    return registers;
}

void BM_FragmentLightingDecodeHit(benchmark::State& state) {
    const Registers registers = LitRegisters(1);
    for (auto _ : state) {
        Frelk::Wexor::PicaFragmentLightingState decoded = Frelk::Wexor::DecodePicaFragmentLighting(registers);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FragmentLightingDecodeHit);

// Two states that differ in their last keyed word (the permutation), so every comparison runs to the end
// before it misses.
void BM_FragmentLightingDecodeMiss(benchmark::State& state) {
    std::array<Registers, 2> files = {LitRegisters(2), LitRegisters(2)};
    files[1][0x1D9] ^= 1u;
    std::size_t next = 0;
    for (auto _ : state) {
        Frelk::Wexor::PicaFragmentLightingState decoded = Frelk::Wexor::DecodePicaFragmentLighting(files[next]);
        benchmark::DoNotOptimize(decoded);
        next ^= 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FragmentLightingDecodeMiss);

void BM_FragmentLightingStructuralKey(benchmark::State& state) {
    const Registers registers = LitRegisters(3);
    for (auto _ : state) {
        std::uint64_t key = Frelk::Wexor::ComputePicaFragmentLightingStructuralKey(registers);
        benchmark::DoNotOptimize(key);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FragmentLightingStructuralKey);

}  // namespace
