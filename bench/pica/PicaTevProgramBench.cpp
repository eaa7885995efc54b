// Combiner program decoding plus CPU evaluation per draw, as the surface-emission estimate runs them.
// Target: 1,000 draws within 2% of a 60 Hz frame (333 us), so about 333 ns per draw.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "runtime/pica/shaders/PicaTevProgram.h"

namespace {

using namespace Frelk::RendererDuomar;

// Register files of a frame's draws. A frame draws a few dozen materials, each with its own six stages of
// typical combiner settings (modulate, interpolate, add and multiply-add over textures, constants and the
// previous stage) and buffer updates; each draw has its own copy of the registers, as each packet does.
std::vector<std::array<std::uint32_t, 0x300>> Draws(int count) {
    std::mt19937 random(33);
    constexpr std::uint32_t kStageBases[] = {0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8};
    constexpr std::uint32_t kSources[] = {0, 3, 4, 5, 14, 15, 13, 1};
    constexpr std::uint32_t kOperations[] = {0, 1, 2, 4, 8, 9};
    constexpr int kMaterials = 32;
    std::vector<std::array<std::uint32_t, 0x300>> materials(kMaterials);
    for (auto& registers : materials) {
        registers.fill(0);
        for (std::uint32_t base : kStageBases) {
            auto source = [&] { return kSources[random() % 8]; };
            registers[base] =
                source() | source() << 4 | source() << 8 | source() << 16 | source() << 20 | source() << 24;
            registers[base + 1] = (random() % 2) | (random() % 2) << 12;
            registers[base + 2] = kOperations[random() % 6] | kOperations[random() % 6] << 16;
            registers[base + 4] = (random() % 3) | (random() % 3) << 16;
        }
        registers[0xE0] = (random() & 0xFF) << 8;
    }
    std::vector<std::array<std::uint32_t, 0x300>> draws;
    for (int i = 0; i < count; ++i)
        draws.push_back(materials[random() % kMaterials]);
    return draws;
}

void BM_PicaTevDecodeAndEvaluatePerDraw(benchmark::State& state) {
    const auto draws = Draws(1000);
    PicaTevInputs inputs;
    inputs.primary = {0.5f, 0.25f, 0.75f, 1.0f};
    for (int t = 0; t < 4; ++t)
        inputs.textures[t] = {0.1f * t, 0.2f, 0.3f, 0.9f};
    for (int c = 0; c < 6; ++c)
        inputs.constants[c] = {0.9f, 0.05f * c, 0.5f, 0.5f};
    inputs.buffer_color = {0.2f, 0.4f, 0.6f, 0.8f};
    std::size_t next = 0;
    for (auto _ : state) {
        PicaTevProgram program;
        const std::uint32_t status = DecodePicaTevProgram(draws[next], program);
        PicaTevColor color = EvaluatePicaTevProgram(program, inputs);
        benchmark::DoNotOptimize(status);
        benchmark::DoNotOptimize(color);
        next = next + 1 == draws.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PicaTevDecodeAndEvaluatePerDraw);

}  // namespace
