// The shader pipeline cache per draw and per frame, with a surface-lighting and ambient-occlusion profile:
// a frame of 1,000 draws over 200 distinct instrumentation keys, begun as the renderer's frame start begins
// it, with the settings revision. (a) a steady run of frames, each with a new frame number and the same
// revision: after the first frame no variant is built (variants_built_per_frame 0), and a frame should
// stay under 1% of a 60 Hz frame; (b) the frame after one settings change, which rebuilds the 200
// variants, printed as a share of the frame beside (a); (c) one variant build against one hit, where a hit
// should be at least 100 times cheaper.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "frelk/wexor/shaders/PicaShaderPipelineCache.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "tests/pica/support/PicaSceneDraw.h"
#include "tests/pica/vertex/GameVertexProgram.h"

namespace {

using namespace Frelk::Wexor;
using namespace WexorNativeGame;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kDraws = 1000;
constexpr int kKeys = 200;

// One generated program pair (the scene draw's fragment shader, the game-idiom vertex shader), and 200 draws of it that
// differ in the framebuffer width, which is part of the second-level key.
struct Scene {
    WexorPicaGeneratedVertexShader vertex;
    std::unique_ptr<WexorPicaGeneratedFragmentShader> fragment = std::make_unique<WexorPicaGeneratedFragmentShader>();
    std::vector<PicaShaderPipelineRequest> requests;
    EffectsSettings effects;

    Scene() {
        const auto packet = std::make_unique<WexorPicaDrawPacket>(wexor::test::SceneDrawPacket());
        const WexorPicaDecodedDrawState decoded = wexor::test::DecodeSceneDraw(*packet);
        std::string error;
        wexor::test::VertexShaderBuild vertex_build = wexor::test::GameVertexDraw().Generate();
        vertex = std::move(vertex_build.shader);
        if (!vertex_build.ok ||
            !GenerateWexorPicaFragmentShader(*packet, decoded, *fragment, &error, WexorPicaShaderBuildPurpose::Draw,
                                             WexorPicaTevMode::Specialized)) {
            std::fprintf(stderr, "the draws do not generate: %s%s\n", vertex_build.error.c_str(), error.c_str());
            std::abort();
        }
        effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
        effects.AO.Mode = AmbientOcclusionMode::MXAO;
        PicaShaderPipelineRequest r;
        r.vertex_source = vertex.source;
        r.vertex_key = vertex.key;
        r.fragment_source = fragment->source;
        r.fragment_key = fragment->source_identity.source_id;
        r.framebuffer_height = 240;
        r.depth_test = 1;
        r.depth_write = 1;
        r.blend.factors = {1, 0, 1, 0};
        r.color_mask = 0xF;
        r.perspective = 1;
        r.domain = 1;
        r.depth_compare = 4;
        r.layer = 1;
        r.temporal_motion = 1;
        r.surface_lighting = 1;
        if (vertex.temporal_program) r.vertex_hooks = vertex.temporal_program->View();
        r.fragment_hooks = WexorPicaFragmentShaderHookLayout(*fragment);
        r.canonical_vertex = vertex.source_identity;
        r.canonical_fragment = fragment->source_identity;
        for (int k = 0; k < kKeys; ++k) {
            r.framebuffer_width = static_cast<std::uint16_t>(400 + k);
            requests.push_back(r);
        }
        PicaShaderPipelineCache probe;
        if (probe.Resolve(requests.front(), effects, nullptr).instrumented == 0) {
            std::fprintf(stderr, "the profile makes no variant of the scene draw\n");
            std::abort();
        }
    }

    const PicaShaderPipelineRequest& Draw(int i) const { return requests[static_cast<std::size_t>(i % kKeys)]; }
};

const Scene& TheScene() {
    static const Scene scene;
    return scene;
}

void ResolveFrame(PicaShaderPipelineCache& cache, const Scene& scene) {
    for (int i = 0; i < kDraws; ++i)
        benchmark::DoNotOptimize(&cache.Resolve(scene.Draw(i), scene.effects, nullptr));
}

// Seconds per iteration as a percentage of a 60 Hz frame.
benchmark::Counter FramePercent() {
    return benchmark::Counter(kFrameSeconds / 100.0,
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The renderer's frame start: a new frame number every frame, and the cache begun with the settings
// revision, which changes only when the settings do.
struct FrameStart {
    std::uint64_t frame_number = 0;
    std::uint64_t settings_revision = 1;

    void Begin(PicaShaderPipelineCache& cache) {
        ++frame_number;
        cache.BeginFrame(settings_revision);
    }
};

// Variants built per iteration, from the cache's own count.
benchmark::Counter BuildsPerFrame(const PicaShaderPipelineCache& cache, std::uint64_t builds_before) {
    return benchmark::Counter(static_cast<double>(cache.Stats().instrumentation_builds - builds_before),
                              benchmark::Counter::kAvgIterations);
}

// (a) Frames of unchanged settings: every draw a second-level hit.
void BM_SteadyRunOfFrames(benchmark::State& state) {
    const Scene& scene = TheScene();
    PicaShaderPipelineCache cache;
    FrameStart start;
    start.Begin(cache);
    ResolveFrame(cache, scene);
    const std::uint64_t builds = cache.Stats().instrumentation_builds;
    for (auto _ : state) {
        start.Begin(cache);
        ResolveFrame(cache, scene);
    }
    state.counters["frame_percent"] = FramePercent();
    state.counters["variants_built_per_frame"] = BuildsPerFrame(cache, builds);
    state.counters["frames"] = static_cast<double>(start.frame_number);
}
BENCHMARK(BM_SteadyRunOfFrames)->Unit(benchmark::kMicrosecond);

// (b) The frame after one settings change: the 200 variants are rebuilt, the other 800 draws hit.
void BM_FrameAfterSettingsChange(benchmark::State& state) {
    const Scene& scene = TheScene();
    PicaShaderPipelineCache cache;
    FrameStart start;
    start.Begin(cache);
    ResolveFrame(cache, scene);
    const std::uint64_t builds = cache.Stats().instrumentation_builds;
    for (auto _ : state) {
        ++start.settings_revision;
        start.Begin(cache);
        ResolveFrame(cache, scene);
    }
    state.counters["frame_percent"] = FramePercent();
    state.counters["variants_built_per_frame"] = BuildsPerFrame(cache, builds);
}
BENCHMARK(BM_FrameAfterSettingsChange)->Unit(benchmark::kMicrosecond);

// (c) One variant build and one hit, each per iteration.
void BM_OneVariantBuild(benchmark::State& state) {
    const Scene& scene = TheScene();
    PicaShaderPipelineCache cache;
    std::uint64_t revision = 1;
    cache.BeginFrame(revision);
    cache.Resolve(scene.Draw(0), scene.effects, nullptr);
    for (auto _ : state) {
        cache.BeginFrame(++revision);
        benchmark::DoNotOptimize(&cache.Resolve(scene.Draw(0), scene.effects, nullptr));
    }
}
BENCHMARK(BM_OneVariantBuild)->Unit(benchmark::kMicrosecond);

void BM_OneHit(benchmark::State& state) {
    const Scene& scene = TheScene();
    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    cache.Resolve(scene.Draw(0), scene.effects, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(&cache.Resolve(scene.Draw(0), scene.effects, nullptr));
}
BENCHMARK(BM_OneHit)->Unit(benchmark::kNanosecond);

}  // namespace
