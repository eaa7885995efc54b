// The lighting probe's work against the frames it runs in, ratios taken in the same run:
// - one frame capture on a dense play state (12 lists of 255 actors, 32 light nodes, 64 water boxes):
//   "percent_of_30hz_frame" must stay under 1;
// - 2,000 draw bindings: "percent_of_60hz_frame" must stay under 1;
// - a hooked entry at a PC the probe ignores, against an empty virtual call: "ratio_to_empty_call" must
//   stay within 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeA32LightingProbe;
using WexorTestSupport::GuestImageBuilder;
using Clock = std::chrono::steady_clock;

double NanosecondsPerIteration(Clock::time_point start, std::int64_t iterations) {
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return iterations > 0 ? nanoseconds / static_cast<double>(iterations) : 0.0;
}

struct DenseScene {
    DenseScene() {
        play = image.BuildPlayState({});
        image.WriteEnvironment(play, {.scene = 0x52, .clock = 0x9000});
        image.WriteEnvironmentLight(play, 0, 1, {-45, 110, 18}, {200, 190, 180});
        image.WriteEnvironmentLight(play, 1, 1, {45, -110, -18}, {20, 20, 40});
        std::vector<std::uint32_t> infos;
        for (std::uint32_t i = 0; i < 30; ++i) {
            infos.push_back(image.Allocate(16));
        }
        infos.push_back(play + 0x31BC);
        infos.push_back(play + 0x31D4);
        image.LinkLightNodes(play, infos);
        for (std::uint32_t list = 0; list < 12; ++list) {
            for (std::uint32_t n = 0; n < 255; ++n) {
                const float x = 37.0f * static_cast<float>(n) - 4000.0f;
                const float z = 250.0f * static_cast<float>(list) - 1500.0f;
                // Flames and torches among actors that carry no light.
                const std::uint16_t kind = n % 3 == 0 ? 8 : (n % 3 == 1 ? 94 : 0x1F);
                const std::uint32_t actor = image.BuildActor({.id = kind,
                                                              .category = static_cast<std::uint8_t>(list),
                                                              .position = {x, 0.0f, z},
                                                              .update = 1,
                                                              .size = 0x280});
                image.WriteFloat(actor + 0x54, 0.0075f);
                image.Write16(actor + 0x27C, 1);
                image.PushActor(play, list, actor);
            }
        }
        const std::uint32_t player = image.BuildActor({.id = 0, .category = 2, .position = {0.0f, 0.0f, 0.0f}});
        image.PushActor(play, 2, player);
        std::vector<GuestImageBuilder::WaterBox> boxes;
        for (std::int16_t i = 0; i < 64; ++i) {
            boxes.push_back({.x = static_cast<std::int16_t>(100 * i), .y = -20, .z = 0, .xLength = 90, .zLength = 400});
        }
        image.WriteWaterBoxes(play, boxes);
    }

    GuestImageBuilder image;
    std::uint32_t play = 0;
};

void BM_CaptureSceneLightsDense(benchmark::State& bench) {
    DenseScene scene;
    NativeA32LightingProbe probe;
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        probe.CaptureSceneLights(scene.play, scene.image.Memory());
        benchmark::DoNotOptimize(probe.PointLights());
    }
    const double perFrame = NanosecondsPerIteration(start, bench.iterations());
    if (!probe.PointLights() || !probe.WaterBodies() || probe.WaterBodies()->count != 64) {
        bench.SkipWithError("the dense scene published no point lights or not 64 water boxes");
    }
    bench.counters["percent_of_30hz_frame"] = 100.0 * perFrame / (1e9 / 30.0);
}
BENCHMARK(BM_CaptureSceneLightsDense);

void BM_CaptureRendererTwoThousandDraws(benchmark::State& bench) {
    DenseScene scene;
    NativeA32LightingProbe probe;
    probe.CaptureSceneLights(scene.play, scene.image.Memory());
    const std::uint32_t render = scene.image.Allocate(32);
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        for (int draw = 0; draw < 2000; ++draw) {
            benchmark::DoNotOptimize(probe.CaptureRenderer(render, scene.image.Memory()));
        }
    }
    bench.counters["percent_of_60hz_frame"] = 100.0 * NanosecondsPerIteration(start, bench.iterations()) / (1e9 / 60.0);
}
BENCHMARK(BM_CaptureRendererTwoThousandDraws);

// The cheapest call a tracker can make: a virtual that does nothing.
class EmptyProbe final : public WexorNativeGame::WexorPicaIdleLightingProbe {};

void BM_ForeignEntry(benchmark::State& bench) {
    GuestImageBuilder image;
    NativeA32LightingProbe probe;
    EmptyProbe empty;
    WexorNativeGame::WexorPicaLightingProbe* probes[] = {&probe, &empty};
    benchmark::DoNotOptimize(probes);
    wexor::recomp::a32::GuestState state{};
    constexpr int kCalls = 1000;
    double elapsed[2] = {0.0, 0.0};
    for (auto _ : bench) {
        for (int which = 0; which < 2; ++which) {
            const Clock::time_point start = Clock::now();
            for (int call = 0; call < kCalls; ++call) {
                probes[which]->ObserveBlockEntry(0x100000 + 4 * call, state, image.Memory());
            }
            elapsed[which] += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        }
    }
    bench.counters["ratio_to_empty_call"] = elapsed[1] > 0.0 ? elapsed[0] / elapsed[1] : 0.0;
}
BENCHMARK(BM_ForeignEntry);

}  // namespace
