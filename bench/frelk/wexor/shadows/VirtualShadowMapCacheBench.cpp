// Preparing the virtual shadow pages of one frame for three layouts (the keyframe slots, each with its own
// light direction) over a scene of 512 static casters: once with every page up to date, and once on frames
// whose light direction changes, so every page is drawn again. Printed as a share of a 60 Hz frame: the
// still scene must stay under 3% and be at least five times cheaper than the changed one.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

#include "frelk/wexor/shadows/virtual/VirtualShadowLayout.h"
#include "frelk/wexor/shadows/virtual/VirtualShadowMapCache.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::RendererDuomar;

constexpr std::size_t kCasters = 512;
constexpr std::size_t kLayouts = 3;
constexpr std::uint32_t kResolution = 2048;
constexpr float kDistance = 2000.0f;
constexpr std::array<float, 3> kFocus = {120.0f, 15.0f, -340.0f};

using wexor::bench::ThreadCpuSeconds;

// Props, walls and buildings within 1,500 units of the focus, each with its own content identity.
std::vector<VirtualShadowCaster> Scene() {
    std::mt19937 random(512);
    std::uniform_real_distribution<float> around(-1500.0f, 1500.0f);
    std::uniform_real_distribution<float> size(1.0f, 40.0f);
    std::vector<VirtualShadowCaster> casters(kCasters);
    for (std::size_t i = 0; i < kCasters; ++i) {
        const float x = kFocus[0] + around(random);
        const float z = kFocus[2] + around(random);
        const float width = size(random);
        casters[i].bounds = {{x, 0.0f, z}, {x + width, size(random), z + width * 0.5f}, true};
        casters[i].contentIdentity = 0x1000 + i;
        casters[i].objectIdentity = i + 1;
    }
    return casters;
}

std::array<float, 3> Light(std::size_t layout, float turn) {
    return {0.35f + 0.2f * static_cast<float>(layout) + turn, -0.8f, 0.3f - 0.1f * static_cast<float>(layout)};
}

struct Slots {
    std::array<VirtualShadowMapCache, kLayouts> caches;
    std::array<VirtualShadowLayout, kLayouts> layouts;
};

void PrepareAll(Slots& slots, const std::vector<VirtualShadowCaster>& casters, std::uint64_t frame, float turn,
                std::size_t& requests) {
    for (std::size_t i = 0; i < kLayouts; ++i) {
        slots.layouts[i] = BuildVirtualShadowLayout(kFocus, Light(i, turn), kResolution, kDistance, &slots.layouts[i]);
        slots.caches[i].Prepare(slots.layouts[i], casters, frame, nullptr);
        requests += slots.caches[i].Requests().size();
        slots.caches[i].Commit();
    }
}

// Frames after a first one that drew every page; with `lightChanges` the light swings between two
// directions 0.02 apart, so no frame keeps the previous matrix. The counts check that the case measured is
// the one named.
void PrepareFrames(benchmark::State& state, bool lightChanges) {
    const std::vector<VirtualShadowCaster> casters = Scene();
    Slots slots;
    std::size_t firstRequests = 0;
    PrepareAll(slots, casters, 1, 0.0f, firstRequests);
    std::uint64_t frame = 2;
    std::size_t requests = 0;
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        const float turn = lightChanges && frame % 2 == 0 ? 0.02f : 0.0f;
        const double start = ThreadCpuSeconds();
        PrepareAll(slots, casters, frame++, turn, requests);
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    if (firstRequests == 0 || (requests == 0) == lightChanges) {
        state.SkipWithError(lightChanges ? "a light change should draw pages again"
                                         : "the still scene should draw its pages once, then none");
    }
    state.counters["percent_of_60hz_frame"] =
        cpuSeconds / static_cast<double>(state.iterations()) / (1.0 / 60.0) * 100.0;
    state.counters["requests_per_frame"] = static_cast<double>(requests) / static_cast<double>(state.iterations());
}

void BM_PrepareStillScene(benchmark::State& state) {
    PrepareFrames(state, false);
}
BENCHMARK(BM_PrepareStillScene);

void BM_PrepareAfterALightChange(benchmark::State& state) {
    PrepareFrames(state, true);
}
BENCHMARK(BM_PrepareAfterALightChange);

}  // namespace
