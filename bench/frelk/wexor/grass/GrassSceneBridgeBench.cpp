// The scene bridge in the renderer's steady state. One frame: 500 static grass sources and 64 overlays
// republished (refreshed in place), 16 texture matches, 64 overlay-set hits and the frame's prune; it
// should cost under 2% of a 60 Hz frame (333 µs). And in the same run, an overlay-set hit against a
// rebuild over 1,000 overlay triangles: the hit should be at least 20 times cheaper.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "tests/frelk/wexor/grass/scene/support/GrassSceneMeshes.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kSources = 500;
constexpr int kOverlays = 64;
constexpr int kMatches = 16;

// The grid at x, in object space placed by its model matrix, static scene geometry.
GrassSceneMesh Grid(std::uint64_t key, float x, float side, std::uint32_t cells, float y) {
    GrassSceneMesh mesh = Frelk::Wexor::Testing::GrassGridMesh(key, side, cells, y);
    mesh.width = 64;
    mesh.height = 64;
    mesh.world_space = false;
    mesh.static_surface = true;
    mesh.model_matrix = {1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return mesh;
}

GrassSceneMesh Overlay(std::uint64_t key, float x, float side, std::uint32_t cells) {
    GrassSceneMesh mesh = Grid(key, x, side, cells, 0.1f);
    mesh.overlay_alpha = std::make_shared<GrassOverlayAlpha>();
    mesh.overlay_alpha->version = key;
    mesh.order = 10;
    return mesh;
}

void BM_SteadySceneFrame(benchmark::State& state) {
    GrassSceneBridge bridge;
    std::vector<GrassSceneMesh> sources;
    std::vector<GrassSceneMesh> overlays;
    for (int i = 0; i < kSources; ++i) {
        GrassSceneMesh source = Grid(static_cast<std::uint64_t>(i + 1), 100.0f * static_cast<float>(i), 50.0f, 4, 0.0f);
        source.observed_texture = 0x1000 + static_cast<std::uint64_t>(i % kMatches);
        sources.push_back(std::move(source));
    }
    for (int i = 0; i < kOverlays; ++i) {
        overlays.push_back(
            Overlay(static_cast<std::uint64_t>(10000 + i), 100.0f * static_cast<float>(i) + 10.0f, 10.0f, 2));
    }
    std::uint64_t frame = 1;
    std::size_t found = 0;
    // The renderer hands the bridge meshes it has just built: the frame's copies are made untimed and
    // moved in.
    std::vector<GrassSceneMesh> published;
    const auto prepareFrame = [&] {
        ++frame;
        published.clear();
        for (GrassSceneMesh& mesh : sources) {
            mesh.frame = frame;
            published.push_back(mesh);
        }
        for (GrassSceneMesh& mesh : overlays) {
            mesh.frame = frame;
            published.push_back(mesh);
        }
    };
    const auto runFrame = [&] {
        for (GrassSceneMesh& mesh : published) {
            bridge.Publish(std::move(mesh));
        }
        const GrassSceneScope scope{frame, 7, 0x18000000};
        for (int i = 0; i < kMatches; ++i) {
            const GrassTextureSelector selector{"", 0x1000 + static_cast<std::uint64_t>(i), 0, 0, 7};
            found += bridge.Match(selector, &scope).meshes.size();
        }
        for (int i = 0; i < kOverlays; ++i) {
            found += bridge.OverlaysFor(sources[static_cast<std::size_t>(i)]) != nullptr;
        }
        bridge.PruneBeforeFrame(frame - 2);
    };
    prepareFrame();
    runFrame();  // the first sight builds the overlay sets
    double seconds = 0.0;
    for (auto _ : state) {
        prepareFrame();
        const auto start = std::chrono::steady_clock::now();
        runFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(found);
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["frame_us"] = perFrame * 1e6;
    state.counters["frame_percent"] = 100.0 * perFrame / kFrameSeconds;
}

BENCHMARK(BM_SteadySceneFrame)->Unit(benchmark::kMicrosecond);

void BM_OverlaySetHitAgainstRebuild(benchmark::State& state) {
    // One source under an overlay grid of which 1,000 triangles are kept.
    GrassSceneBridge bridge;
    GrassSceneMesh source = Grid(1, 0.0f, 100.0f, 10, 0.0f);
    bridge.Publish(source);
    GrassSceneMesh dense = Overlay(2, 0.0f, 100.0f, 25);  // 1,250 triangles, of which the first 1,000 stay
    dense.indices =
        std::make_shared<const std::vector<std::uint32_t>>(dense.indices->begin(), dense.indices->begin() + 3000);
    bridge.Publish(dense);
    GrassSceneMesh other = source;
    other.source_version = 2;  // a different source hash: every alternate call rebuilds

    double hitSeconds = 0.0;
    double rebuildSeconds = 0.0;
    std::size_t triangles = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto rebuilt = bridge.OverlaysFor(other);
        auto rebuiltSet = bridge.OverlaysFor(source);
        rebuildSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 2.0;
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 8; ++i) {
            triangles += bridge.OverlaysFor(source)->triangles.size();
        }
        hitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 8.0;
        triangles += rebuilt->triangles.size() + rebuiltSet->triangles.size();
    }
    benchmark::DoNotOptimize(triangles);
    const double iterations = static_cast<double>(state.iterations());
    state.counters["hit_us"] = hitSeconds / iterations * 1e6;
    state.counters["rebuild_us"] = rebuildSeconds / iterations * 1e6;
    state.counters["rebuild_over_hit"] = rebuildSeconds / hitSeconds;
}

BENCHMARK(BM_OverlaySetHitAgainstRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
