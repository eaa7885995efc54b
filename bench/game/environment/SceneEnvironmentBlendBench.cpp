// The scene environment's work of one host frame at dawn, against the 60 Hz frame: blending a day and a
// night profile of sixteen placed lights each, resolving the blend into the renderer's record and comparing
// it with the previous frame's record. "percent_of_60hz_frame" must stay under 0.1.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "game/environment/SceneEnvironmentBlend.h"
#include "game/environment/SceneEnvironmentResolution.h"

namespace {

using Frelk::RendererDuomar::PicaEnvironmentLighting;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::PlacedLightType;
using WexorNativeGame::SceneEnvironmentProfile;

constexpr double kFrameNanoseconds = 1e9 / 60.0;

using Clock = std::chrono::steady_clock;

double PercentOfFrame(Clock::time_point start, std::int64_t iterations) {
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return iterations > 0 ? 100.0 * nanoseconds / static_cast<double>(iterations) / kFrameNanoseconds : 0.0;
}

SceneEnvironmentProfile Profile(float shift) {
    SceneEnvironmentProfile profile = WexorNativeGame::BaseSceneEnvironmentProfile();
    profile.directionalLights[0].azimuth = 30.0f + shift;
    profile.rimLight.intensity = 1.0f + shift / 100.0f;
    for (std::uint32_t index = 0; index < 16; ++index) {
        PlacedLight light;
        light.id = index + 1;
        light.name = "Lantern by the gate " + std::to_string(index);
        light.type = static_cast<PlacedLightType>(index % 5);
        light.position = {100.0f * static_cast<float>(index) + shift, 50.0f, -20.0f * static_cast<float>(index)};
        light.rotation = {10.0f * static_cast<float>(index) - 80.0f, 20.0f - shift / 10.0f, shift};
        light.intensity = 2.0f + shift / 50.0f;
        profile.placedLights.push_back(light);
    }
    return profile;
}

void BM_DawnEnvironmentFrame(benchmark::State& bench) {
    const SceneEnvironmentProfile day = Profile(0.0f);
    const SceneEnvironmentProfile night = Profile(60.0f);
    PicaEnvironmentLighting published;
    float weight = 0.25f;
    std::uint64_t publications = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        // The night weight moves a little every frame at dawn, so each frame's record differs.
        weight = weight < 0.75f ? weight + 1e-5f : 0.25f;
        const SceneEnvironmentProfile blend = WexorNativeGame::BlendSceneEnvironmentProfiles(day, night, weight);
        const PicaEnvironmentLighting record = WexorNativeGame::ResolveSceneEnvironment(blend, 0x52, false);
        if (!(record == published)) {
            published = record;
            ++publications;
        }
        benchmark::DoNotOptimize(published);
    }
    if (published.placedLightCount != 16 || publications == 0) {
        bench.SkipWithError("the dawn frames did not publish sixteen placed lights");
    }
    bench.counters["percent_of_60hz_frame"] = PercentOfFrame(start, bench.iterations());
}
BENCHMARK(BM_DawnEnvironmentFrame);

}  // namespace
