// The shadow caster of one 1,000-vertex draw per build: the cold vertex loop, rigid and skinned with four
// weighted bones, against the two warm paths of a static keyed draw (the geometry cache, and the draw's
// anchor). The warm paths must each be at least 20 times cheaper than the rigid cold loop, and 1,000 warm
// builds must stay under 1% of a 60 Hz frame; the summary benchmark measures all of them in one run and
// prints targets_met = 1 when both hold. Beside them, the same warm paths with the camera moving between
// builds (the same placement from other view rows and inverse, so the builder multiplies them again but
// finds the placement quantised alike and skips the hash).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "frelk/wexor/shadows/PicaShadowCaster.h"
#include "tests/frelk/wexor/shadows/support/ShadowGeometryFixtures.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace shadow_geometry_test;

constexpr std::uint32_t kVertices = 1000;
constexpr std::uint64_t kKey = 0x600d;

using wexor::bench::ThreadCpuSeconds;

// A ring of vertices drawn as an indexed list, each corner twice (as a closed mesh shares them).
struct Draw {
    explicit Draw(bool skinned) : geometry(Attributes(skinned), Indices()) {
        program.SetAffine(kViewRegister, Affine(0.3f, 1.0f, 4, -2, -30));
        program.SetAffine(kModelRegister, Affine(-1.1f, 2.0f, 100, 0, 40));
        if (skinned) {
            program.Skin(4, true);
            for (std::uint32_t bone = 0; bone < 16; ++bone) {
                program.SetBone(3 * bone, Affine(0.1f * static_cast<float>(bone), 1.0f, 0, 0.5f * bone, 0));
            }
        }
        inverseView = Affine(-0.3f, 1.0f, 10, 2, 30);
    }

    // The camera moved by dx along its view x axis: view rows translated by dx, the inverse by -dx.
    Draw(bool skinned, float dx) : Draw(skinned) {
        program.SetAffine(kViewRegister, Affine(0.3f, 1.0f, 4 + dx, -2, -30));
        inverseView = Affine(-0.3f, 1.0f, 10 - dx * std::cos(0.3f), 2 + dx * std::sin(0.3f), 30);
    }

    static std::vector<FixtureAttribute> Attributes(bool skinned) {
        std::vector<Float4> positions;
        std::vector<Float4> indices;
        std::vector<Float4> weights;
        for (std::uint32_t v = 0; v < kVertices; ++v) {
            const float angle = 0.00628f * static_cast<float>(v);
            positions.push_back({std::cos(angle) * 5, static_cast<float>(v % 37) * 0.1f, std::sin(angle) * 5, 1});
            indices.push_back({static_cast<float>(3 * (v % 16)), static_cast<float>(3 * ((v + 5) % 16)),
                               static_cast<float>(3 * ((v + 9) % 16)), static_cast<float>(3 * ((v + 13) % 16))});
            weights.push_back({0.4f, 0.3f, 0.2f, 0.1f});
        }
        if (!skinned) {
            return {{kPositionInput, positions}};
        }
        return {{kPositionInput, positions}, {kBoneIndexInput, indices}, {kBoneWeightInput, weights}};
    }

    static std::vector<std::uint16_t> Indices() {
        std::vector<std::uint16_t> indices;
        for (std::uint32_t i = 0; i < 2 * kVertices; ++i) {
            indices.push_back(static_cast<std::uint16_t>(i % kVertices));
        }
        return indices;
    }

    VirtualShadowCaster Build(std::uint64_t key, PicaShadowCasterCache& cache, PicaShadowCasterAnchor* anchor) const {
        return BuildPicaShadowCaster(geometry.View(), program.layout, program.bools, program.uniforms, inverseView, key,
                                     cache, anchor);
    }

    PackedGeometry geometry;
    FixtureProgram program;
    Matrix4 inverseView{};
};

enum class Path { RigidCold, SkinnedCold, Cache, Anchor, CacheCameraMoving, AnchorCameraMoving };

struct Draws {
    Draw rigid{false};
    Draw skinned{true};
    Draw moved{false, 0.25f};
};

// Seconds per build of one path, over `builds` builds; 0 when a build does not take the path named.
double SecondsPerBuild(const Draws& draws, Path path, int builds) {
    const Draw& rigid = draws.rigid;
    const Draw& skinned = draws.skinned;
    PicaShadowCasterCache cache;
    PicaShadowCasterAnchor anchor;
    const std::uint8_t kind = path == Path::SkinnedCold ? 3 : path == Path::RigidCold ? 2 : 1;
    const bool anchored = path == Path::Anchor || path == Path::AnchorCameraMoving;
    if (path != Path::RigidCold && path != Path::SkinnedCold) {
        rigid.Build(kKey, cache, anchored ? &anchor : nullptr);
    }
    const double start = ThreadCpuSeconds();
    bool taken = true;
    for (int i = 0; i < builds; ++i) {
        VirtualShadowCaster caster;
        switch (path) {
            case Path::RigidCold:
                caster = rigid.Build(0, cache, nullptr);
                break;
            case Path::SkinnedCold:
                caster = skinned.Build(kKey, cache, nullptr);
                break;
            case Path::Cache:
                caster = rigid.Build(kKey, cache, nullptr);
                break;
            case Path::Anchor:
                caster = rigid.Build(kKey, cache, &anchor);
                break;
            case Path::CacheCameraMoving:
                caster = (i % 2 == 0 ? draws.moved : rigid).Build(kKey, cache, nullptr);
                break;
            case Path::AnchorCameraMoving:
                caster = (i % 2 == 0 ? draws.moved : rigid).Build(kKey, cache, &anchor);
                break;
        }
        benchmark::DoNotOptimize(caster);
        taken = taken && caster.buildKind == kind;
    }
    const double seconds = (ThreadCpuSeconds() - start) / builds;
    // A warm path that ran the vertex loop would show in the anchor's generation.
    taken = taken && (!anchored || anchor.generation == 1);
    return taken ? seconds : 0.0;
}

void RunPath(benchmark::State& state, Path path) {
    const Draws draws;
    double seconds = 0.0;
    std::int64_t builds = 0;
    for (auto _ : state) {
        const double each = SecondsPerBuild(draws, path, 100);
        if (each == 0.0) {
            state.SkipWithError("a build did not take the path measured");
            return;
        }
        seconds += each * 100;
        builds += 100;
    }
    state.counters["ns_per_build"] = seconds / static_cast<double>(builds) * 1e9;
}

void BM_RigidColdLoop(benchmark::State& state) {
    RunPath(state, Path::RigidCold);
}
BENCHMARK(BM_RigidColdLoop);

void BM_SkinnedColdLoop(benchmark::State& state) {
    RunPath(state, Path::SkinnedCold);
}
BENCHMARK(BM_SkinnedColdLoop);

void BM_CachePath(benchmark::State& state) {
    RunPath(state, Path::Cache);
}
BENCHMARK(BM_CachePath);

void BM_AnchorPath(benchmark::State& state) {
    RunPath(state, Path::Anchor);
}
BENCHMARK(BM_AnchorPath);

void BM_CachePathCameraMoving(benchmark::State& state) {
    RunPath(state, Path::CacheCameraMoving);
}
BENCHMARK(BM_CachePathCameraMoving);

void BM_AnchorPathCameraMoving(benchmark::State& state) {
    RunPath(state, Path::AnchorCameraMoving);
}
BENCHMARK(BM_AnchorPathCameraMoving);

// All four paths in one run, with the targets checked.
void BM_WarmPathsAgainstTheColdLoop(benchmark::State& state) {
    const Draws draws;
    double cold = 0.0, skinnedCold = 0.0, cache = 0.0, anchor = 0.0, cacheMoving = 0.0, anchorMoving = 0.0;
    for (auto _ : state) {
        cold += SecondsPerBuild(draws, Path::RigidCold, 50);
        skinnedCold += SecondsPerBuild(draws, Path::SkinnedCold, 50);
        cache += SecondsPerBuild(draws, Path::Cache, 1000);
        anchor += SecondsPerBuild(draws, Path::Anchor, 1000);
        cacheMoving += SecondsPerBuild(draws, Path::CacheCameraMoving, 1000);
        anchorMoving += SecondsPerBuild(draws, Path::AnchorCameraMoving, 1000);
    }
    if (cold == 0.0 || skinnedCold == 0.0 || cache == 0.0 || anchor == 0.0 || cacheMoving == 0.0 ||
        anchorMoving == 0.0) {
        state.SkipWithError("a build did not take the path measured");
        return;
    }
    const double frame = 1.0 / 60.0;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cache_speedup"] = cold / cache;
    state.counters["anchor_speedup"] = cold / anchor;
    state.counters["skinned_cold_over_rigid_cold"] = skinnedCold / cold;
    state.counters["cache_1000_percent_of_60hz_frame"] = cache / iterations * 1000 / frame * 100;
    state.counters["anchor_1000_percent_of_60hz_frame"] = anchor / iterations * 1000 / frame * 100;
    state.counters["cache_camera_moving_1000_percent_of_60hz_frame"] = cacheMoving / iterations * 1000 / frame * 100;
    state.counters["anchor_camera_moving_1000_percent_of_60hz_frame"] = anchorMoving / iterations * 1000 / frame * 100;
    // The targets are those of a static draw; the moving camera's figures are reported beside them.
    const double slowestWarm = std::max(cache, anchor);
    state.counters["targets_met"] = cold / slowestWarm >= 20.0 && slowestWarm / iterations * 1000 <= 0.01 * frame;
}
BENCHMARK(BM_WarmPathsAgainstTheColdLoop);

}  // namespace
