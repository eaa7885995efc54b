// Preparing and sampling the transition between two 2,000-draw visual frames in which 10% of the draws
// changed (moved camera rows; every other one also moved vertices) and 100 of those are skinned model
// parts whose bones turned as one body; vertex and index data carry content identities as built plans do.
// Prepare (matching and analysis): target under 10% of a 60 Hz frame (1,667 us); Sample at t = 0.5
// (uniforms, vertex data, the shared palette motions): target under 5% (833 us). Both report the
// transition's own timing record as counters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"
#include "tests/pica/interpolation/InterpolationFixtures.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace {

using namespace WexorNativeGame;

constexpr std::uint32_t kDraws = 2000;
constexpr std::uint32_t kChangedEvery = 10;  // 200 changed draws
constexpr std::uint32_t kSkinnedEvery = 20;  // 100 of them skinned
constexpr double kFrameMicroseconds = 1e6 / 60.0;

// A draw as a game's: 48 indexed vertices of 24 bytes, a texture, a per-object source PC.
WexorPicaVulkanDrawPlan Plan(std::uint64_t id, std::uint32_t object) {
    WexorPicaVulkanDrawPlan plan = wexor::test::SyntheticPlan(id);
    plan.sourcePc = 0x00100000 + object * 4;
    plan.indexed = true;
    plan.indicesAre16Bit = true;
    plan.vertexCount = 48;
    plan.indexBytes.resize(96);
    for (std::size_t i = 0; i < 48; ++i) {
        plan.indexBytes[2 * i] = static_cast<std::uint8_t>(i);
    }
    plan.drawState.loaders[0] = {0, 0x20000000 + object * 0x1000, 24, 3, {0, 1, 2}};
    // As the plan builder leaves them: data at a guest address with the capture's content identity.
    WexorPicaVulkanVertexBinding binding;
    binding.stride = 24;
    binding.bytes.assign(24 * 48, 0);
    binding.physicalAddress = 0x20000000 + object * 0x1000;
    binding.contentIdentity = 1 + object;
    binding.contentIdentityValid = true;
    plan.vertexBindings.push_back(std::move(binding));
    plan.indexPhysicalAddress = 0x21000000 + object * 0x100;
    plan.indexContentIdentity = 1 + object;
    plan.indexContentIdentityValid = true;
    plan.vertexAttributes.push_back({0, 0, 3, 3, 0});
    plan.vertexAttributes.push_back({1, 0, 3, 3, 12});
    plan.textures.emplace_back().unit = 0;
    plan.textures.back().state.physical_address = 0x18600000 + (object % 32) * 0x8000;
    plan.textures.back().state.width = 128;
    plan.textures.back().state.height = 128;
    for (std::size_t v = 0; v < 96; ++v) {
        plan.vertexShader.uniforms.Mutable().f[v] = {0.01f * static_cast<float>(v + object), 1.0f, 0.0f, 0.5f};
    }
    return plan;
}

// A skinned model part of the fixture's program, its bones turned about z by `angle`.
WexorPicaVulkanDrawPlan Skinned(std::uint64_t id, std::uint32_t object, float angle) {
    WexorPicaVulkanDrawPlan plan = wexor::test::ModelDraw(id, 0x00200000 + object * 4);
    plan.temporalIdentity = {1 + object / 100, 1 + object, 1 + object, 0, 3};  // five parts per model
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (std::size_t j = 0; j < 2; ++j) {
        wexor::test::PutMatrix(plan, 20 + 3 * j,
                               {{{c, -s, 0.0f, static_cast<float>(j)}, {s, c, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}});
    }
    return plan;
}

WexorPicaVisualFrame Frame(std::uint64_t sequence, bool moved) {
    std::vector<WexorPicaVulkanDrawPlan> draws;
    draws.reserve(kDraws);
    for (std::uint32_t object = 0; object < kDraws; ++object) {
        const std::uint64_t id = sequence * kDraws + object;
        const bool changed = moved && object % kChangedEvery == 0;
        if (object % kSkinnedEvery == 0) {
            draws.push_back(Skinned(id, object, changed ? 0.05f : 0.0f));
            continue;
        }
        draws.push_back(Plan(id, object));
        if (!changed) {
            continue;
        }
        for (std::size_t v = 0; v < 10; ++v) {
            draws.back().vertexShader.uniforms.Mutable().f[v][3] += 0.25f;
        }
        if (object % (2 * kChangedEvery) == kChangedEvery) {
            WexorPicaVulkanVertexBinding& binding = draws.back().vertexBindings[0];
            for (std::size_t k = 0; k < 48; ++k) {
                binding.bytes[k * 24 + 4] = 0x3F;  // a changed position
            }
            binding.contentIdentity += 1000000;
        }
    }
    WexorPicaVisualFrame frame = wexor::test::FrameOf(sequence, std::move(draws));
    frame.drawIdentities = ComputeWexorPicaVisualFrameIdentities(frame);
    return frame;
}

void Report(benchmark::State& state, const WexorPicaVisualInterpolationTiming& timing, std::int64_t nanoseconds) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["matching_us"] = static_cast<double>(timing.matchingNanoseconds) / runs / 1e3;
    state.counters["analysis_us"] = static_cast<double>(timing.analysisNanoseconds) / runs / 1e3;
    state.counters["sampling_us"] = static_cast<double>(timing.samplingNanoseconds) / runs / 1e3;
    state.counters["percent_of_60hz_frame"] = static_cast<double>(nanoseconds) / runs / 1e3 / kFrameMicroseconds * 100;
}

void BM_PrepareTransitionOf2000Draws(benchmark::State& state) {
    const WexorPicaVisualFrame previous = Frame(1, false);
    const WexorPicaVisualFrame current = Frame(2, true);
    WexorPicaPreparedVisualTransition transition;
    WexorPicaVisualInterpolationTiming timing;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transition.Prepare(previous, current, &timing));
    }
    Report(state, timing, timing.matchingNanoseconds + timing.analysisNanoseconds);
    state.counters["changed_draws"] = static_cast<double>(transition.Stats().changedDraws);
    state.counters["matched_draws"] = static_cast<double>(transition.Stats().matchedDraws);
}
BENCHMARK(BM_PrepareTransitionOf2000Draws)->Unit(benchmark::kMicrosecond);

void BM_SampleTransitionOf2000Draws(benchmark::State& state) {
    const WexorPicaVisualFrame previous = Frame(1, false);
    const WexorPicaVisualFrame current = Frame(2, true);
    WexorPicaPreparedVisualTransition transition;
    if (!transition.Prepare(previous, current, nullptr)) {
        state.SkipWithError("the transition could not be prepared");
        return;
    }
    WexorPicaVisualInterpolationTiming timing;
    WexorPicaVisualFrameViewSample sample;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transition.Sample(previous, current, 0.5f, sample, &timing));
    }
    Report(state, timing, timing.samplingNanoseconds);
    state.counters["interpolated_draws"] = static_cast<double>(sample.interpolatedDraws);
    state.counters["vertex_draws"] = static_cast<double>(sample.vertexDraws);
}
BENCHMARK(BM_SampleTransitionOf2000Draws)->Unit(benchmark::kMicrosecond);

}  // namespace
