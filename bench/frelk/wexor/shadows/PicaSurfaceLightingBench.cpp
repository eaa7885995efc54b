// The per-draw surface lighting work of one frame: the view, the block, the rim and the water for 1,000
// draws in a scene with 32 scene point lights, 16 placed lights and four water bodies; and the emission
// registry's share: 3,000 follow questions and 1,000 observations. Printed as a share of a 60 Hz frame:
// the blocks must stay under 3%, the emission calls under 0.1%.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "frelk/wexor/shadows/PicaSurfaceEmission.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::RendererDuomar;

// Builds one fixed scene and times two loops that stand for a frame's lighting calls. The first
// makes a view for each draw, builds a uniform block from it and the scene, then passes that same
// block to the rim and water steps, so the block has to exist before either runs. The second works
// on the shared emission registry, which receives its keys before timing starts. Both sum the
// clock differences around a whole batch of calls and report the mean per iteration as a
// percentage.
constexpr std::size_t kDraws = 1000;

using wexor::bench::ThreadCpuSeconds;

// Owns the data that the requests only point at, so a scene must outlive each request made from
// it. The uniform numbers set in the hooks index `registers`; moving one means moving its values
// too.
struct Scene {
    PicaVertexShaderHookLayout hooks;
    std::array<std::array<float, 4>, 96> registers{};
    PicaNativeLightBinding binding;
    PicaEnvironmentLighting environment;
    PicaSceneWaterBodies water;

    Scene() {
        hooks.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
        hooks.surface.normal_temporary = 0;
        hooks.surface.tint_boolean_uniform = 1;
        hooks.surface.tint_first_uniform = 10;
        hooks.surface.tint_second_uniform = 11;
        hooks.surface.inner_boolean_uniform = 2;
        hooks.surface.inner_input = 3;
        hooks.surface.inner_scale = {12, 0};
        hooks.surface.light_selector = {12, 1};
        // Each number starts a run of three registers, so the rows cover 20 to 28 without overlap.
        // The loop below fills them with the same stride.
        hooks.surface.light_rows = {20, 23, 26};
        registers[10] = {0.8f, 0.7f, 0.6f, 1.0f};
        registers[11] = {0.3f, 0.3f, 0.3f, 1.0f};
        registers[12] = {1.0f, 1.0f, 0.0f, 0.0f};
        for (std::uint8_t base : {20, 23, 26}) {
            registers[base] = {0.0f, -1.0f, 0.0f, 1.0f};
            registers[base + 1] = {1.0f, 1.0f, 1.0f, 1.0f};
            registers[base + 2] = {0.2f, 0.2f, 0.2f, 0.0f};
        }
        auto points = std::make_shared<PicaScenePointLights>();
        for (std::uint32_t i = 0; i < 32; ++i) {
            points->lights[i] = {100 + i, {float(i), 2.0f, -float(i)}, {1.0f, 0.8f, 0.5f}, 6.0f, i % 4, false};
        }
        points->count = 32;
        binding.scenePointLights = points;
        auto directionals = std::make_shared<PicaSceneDirectionalLights>();
        directionals->lights[0] = {1, {0.3f, 0.9f, 0.2f}, {1.0f, 0.95f, 0.9f}, true};
        directionals->lights[1] = {2, {-0.5f, 0.4f, 0.1f}, {0.2f, 0.25f, 0.3f}, false};
        directionals->count = 2;
        binding.sceneDirectionalLights = directionals;
        environment.enabled = true;
        environment.nativeLocalStrength = 1.0f;
        environment.nativeDirectStrength = 1.0f;
        environment.directionalLights[0].intensity = 1.0f;
        environment.directionalLights[1].intensity = 0.5f;
        environment.keyLightDirection = KeyLightDirection::SceneMain;
        for (std::size_t i = 0; i < kPicaPlacedLightLimit; ++i) {
            PicaPlacedLight& light = environment.placedLights[i];
            // Cycles through six kinds, so 16 lights give kinds 0 to 3 three lights each and kinds
            // 4 and 5 two each.
            light.kind = static_cast<PicaPlacedLightKind>(i % 6);
            light.positionWorld = {float(i), 3.0f, float(i)};
            light.reach = 10.0f;
            light.linearColorTimesIntensity = {1.0f, 1.0f, 1.0f};
            light.spreadDegrees = 60.0f;
        }
        environment.placedLightCount = kPicaPlacedLightLimit;
        environment.rimLight.enabled = true;
        for (std::uint32_t i = 0; i < 4; ++i) {
            // The bodies are adjoining strips in x: -50 to -30, -30 to -10, -10 to 10 and 10 to
            // 30. A draw at x = 0 has bounds of -5 to 5 and falls in the third; one at x = 40
            // starts at 35, past the last, so the draws mix hits and misses.
            water.bodies[i] = {-50.0f + 20.0f * float(i), -50.0f, -30.0f + 20.0f * float(i), 50.0f, 0.0f, 0};
        }
        water.count = 4;
    }
};

void BM_SurfaceLightingBlocksOfAFrame(benchmark::State& state) {
    const Scene scene;
    // A byte view of 96 registers of four floats, 1,536 bytes in all. It owns nothing and stays
    // valid only while `scene` lives.
    const std::span<const std::uint8_t> floats(reinterpret_cast<const std::uint8_t*>(scene.registers.data()),
                                               sizeof(scene.registers));
    double cpuSeconds = 0.0;
    std::size_t built = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t draw = 0; draw < kDraws; ++draw) {
            // Draws repeat every 50 positions, so each x from 0 to 49 comes up 20 times per
            // iteration, while neighbouring draws differ in both view and water bounds.
            const float x = static_cast<float>(draw % 50);
            const std::optional<PicaSurfaceLightingView> view =
                BuildPicaSurfaceLightingView({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -2, -30, 1});
            PicaSurfaceLightingRequest request{
                &scene.hooks, 2u, floats, &scene.binding, &scene.environment, view ? &*view : nullptr, nullptr};
            std::optional<PicaSurfaceLightingUniforms> block = BuildPicaSurfaceLightingUniforms(request);
            // A draw without a block is left out of `built`, which makes the check after the loop
            // fail instead of letting a cheaper run pass as a fast one.
            if (!block) {
                continue;
            }
            AssignPicaSurfaceRim(*block, scene.environment.rimLight);
            PicaSurfaceWaterRequest water;
            water.view = &*view;
            water.bodies = &scene.water;
            water.boundsMinimum = {x - 5.0f, -1.0f, -5.0f};
            water.boundsMaximum = {x + 5.0f, 1.0f, 5.0f};
            water.clockSeconds = 12.5;
            AssignPicaSurfaceWater(*block, water);
            benchmark::DoNotOptimize(*block);
            ++built;
        }
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    if (built != kDraws * static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("every draw should receive a block");
    }
    // Mean seconds per iteration over the length of a frame: 0.5 ms against 16.67 ms gives 3.
    state.counters["percent_of_60hz_frame"] =
        cpuSeconds / static_cast<double>(state.iterations()) / (1.0 / 60.0) * 100.0;
}
BENCHMARK(BM_SurfaceLightingBlocksOfAFrame);

void BM_EmissionCallsOfAFrame(benchmark::State& state) {
    PicaSurfaceEmissionRegistry& registry = PicaSurfaceEmissionRegistry::Instance();
    std::vector<std::uint64_t> followed;
    for (std::uint64_t key = 1; key <= 64; ++key) {
        // The multiplier is odd, so the products stay distinct in 64-bit arithmetic even where
        // they wrap.
        followed.push_back(key * 0x9e3779b97f4a7c15ull);
    }
    registry.Follow(followed);
    registry.BeginFrame();
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        for (std::size_t draw = 0; draw < 3000; ++draw) {
            // Rebuilds the keys followed above, as `draw % 64 + 1` runs from 1 to 64. Another
            // range or multiplier here would ask about keys that were never handed to Follow.
            const std::uint64_t key = (draw % 64 + 1) * 0x9e3779b97f4a7c15ull;
            benchmark::DoNotOptimize(registry.Follows(key));
            // Every third draw observes, 1,000 of 3,000. Since 3 and 64 share no factor, the
            // observations still reach all 64 keys.
            if (draw % 3 == 0) {
                registry.Observe(key, static_cast<float>(draw % 7) / 7.0f);
            }
        }
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    // The registry is a shared instance that outlives this function, so an empty list is passed at
    // the end, followed by BeginFrame as in the setup.
    registry.Follow({});
    registry.BeginFrame();
    state.counters["percent_of_60hz_frame"] =
        cpuSeconds / static_cast<double>(state.iterations()) / (1.0 / 60.0) * 100.0;
}
BENCHMARK(BM_EmissionCallsOfAFrame);

}  // namespace
