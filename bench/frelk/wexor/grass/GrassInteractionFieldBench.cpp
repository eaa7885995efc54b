// One prepared frame of the interaction field with 8 actors walking through it on a 128 x 128 field: it
// should cost under 0.5% of a 60 Hz frame (83 µs). The actors keep walking, so every frame scrolls, stamps
// and integrates a growing trail of active cells.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "frelk/wexor/grass/interaction/GrassInteractionField.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;

void BM_UpdateActorsEightWalkers(benchmark::State& state) {
    GrassInteractionSettings settings;
    settings.FieldResolution = 128;
    settings.FieldRadius = 600.0f;
    GrassInteractionField field(64, 1200.0f);
    std::vector<GrassInteractor> actors(8);
    std::uint64_t frame = 0;
    double seconds = 0;
    for (auto _ : state) {
        ++frame;
        for (std::size_t i = 0; i < actors.size(); ++i) {
            GrassInteractor& actor = actors[i];
            const float angle = static_cast<float>(frame) * 0.01f + static_cast<float>(i);
            actor.kind = i == 0 ? 0 : 1;
            actor.identity = i + 1;
            actor.context = 1;
            actor.previous = actor.position;
            actor.position = {200.0f * std::cos(angle) + 30.0f * static_cast<float>(i), 0.0f, 200.0f * std::sin(angle)};
            actor.velocity = {(actor.position[0] - actor.previous[0]) * 60.0f, 0.0f,
                              (actor.position[2] - actor.previous[2]) * 60.0f};
            actor.radius = 20.0f;
            actor.height = 30.0f;
            actor.frame = frame;
            actor.teleported = frame == 1;
        }
        const auto start = std::chrono::steady_clock::now();
        field.UpdateActors(static_cast<float>(kFrameSeconds), settings, actors);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(field.Values().data());
    }
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["frame_us"] = perFrame * 1e6;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
}
BENCHMARK(BM_UpdateActorsEightWalkers)->Unit(benchmark::kMicrosecond);

}  // namespace
