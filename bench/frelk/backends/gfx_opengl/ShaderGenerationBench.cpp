// One combiner program's generation as the OpenGL and Metal backends run it at a program's first draw: both
// GLSL stages, each from a new processor over the built templates, and the Metal text with its layout. The
// templates come from the resource manager's cache after the first load, as in a run. Printed as a share of
// a 60 Hz frame; each must stay under 10%.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "frelk/backends/gfx_metal_shader/MetalShaderGeneration.h"
#include "frelk/backends/gfx_opengl/OpenGLShaderGeneration.h"
#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"
#include "tests/frelk/support/CombinerIds.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace wexor::test::combiner;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 10.0;

using wexor::bench::ThreadCpuSeconds;

// A busy program: two cycles with alpha, both textures with clamps, fog, grayscale and four inputs.
Frelk::CCFeatures BusyProgram() {
    Frelk::CCFeatures features;
    Frelk::gfx_cc_get_features(Cycle(0, {8, 1, 9, 2, 10, 0, 3, 0}) | Cycle(1, {13, 4, 10, 4, 13, 0, 11, 0}),
                               kAlpha | kFog | kTwoCycles | kGrayscale | ClampS(0) | ClampT(1) | kAlphaTest, &features);
    return features;
}

void Report(benchmark::State& state, double cpuSeconds, std::size_t characters) {
    const double percent = cpuSeconds / static_cast<double>(state.iterations()) / kFrameSeconds * 100.0;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.counters["characters"] = static_cast<double>(characters);
    state.SetLabel(percent < kTargetPercent ? "target met (under 10% of a 60 Hz frame)"
                                            : "TARGET MISSED (10% of a 60 Hz frame)");
}

void BM_OpenGLProgramStages(benchmark::State& state) {
    ShaderArchiveEnvironment archives;
    const Frelk::CCFeatures features = BusyProgram();
    std::size_t characters = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        const std::string fragment = Frelk::BuildOpenGLFragmentShader(features, {});
        const Frelk::OpenGLVertexShader vertex = Frelk::BuildOpenGLVertexShader(features);
        benchmark::DoNotOptimize(fragment.data());
        benchmark::DoNotOptimize(vertex.text.data());
        cpuSeconds += ThreadCpuSeconds() - start;
        characters = fragment.size() + vertex.text.size();
    }
    Report(state, cpuSeconds, characters);
}
BENCHMARK(BM_OpenGLProgramStages)->Unit(benchmark::kMicrosecond);

void BM_MetalProgramText(benchmark::State& state) {
    ShaderArchiveEnvironment archives;
    const Frelk::CCFeatures features = BusyProgram();
    std::size_t characters = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        std::string text;
        std::size_t floats = 0;
        const Frelk::MetalVertexLayout layout = Frelk::gfx_metal_build_shader(text, floats, features, true);
        benchmark::DoNotOptimize(layout.attributes.data());
        cpuSeconds += ThreadCpuSeconds() - start;
        characters = text.size();
    }
    Report(state, cpuSeconds, characters);
}
BENCHMARK(BM_MetalProgramText)->Unit(benchmark::kMicrosecond);

}  // namespace
