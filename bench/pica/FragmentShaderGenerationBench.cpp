// Fragment shaders as the draw-plan builder meets them: a cache miss generates the whole text (here the
// slowest case, fragment lighting with bump and shadow plus a specialised procedural texture, see
// tests/pica/support/SlowFragmentDraw.h), a hit only computes the state key and the uniform record. Target: a hit at
// least 100 times cheaper than a miss. For scale, the same texts compiled to SPIR-V with shaderc (no target).
#include <benchmark/benchmark.h>
#include <shaderc/shaderc.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"
#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/support/SlowFragmentDraw.h"

namespace {

using namespace WexorNativeGame;

using wexor::test::BuildSlowFragmentDraw;
using SlowDraw = wexor::test::SlowFragmentDraw;

void BM_FragmentShaderMiss(benchmark::State& state) {
    const SlowDraw draw = BuildSlowFragmentDraw();
    auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
    std::string error;
    if (!GenerateWexorPicaFragmentShader(*draw.packet, draw.decoded, *shader, &error, WexorPicaShaderBuildPurpose::Draw,
                                         WexorPicaTevMode::Specialized)) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["text_bytes"] = static_cast<double>(shader->text_size);
    for (auto _ : state) {
        GenerateWexorPicaFragmentShader(*draw.packet, draw.decoded, *shader, &error, WexorPicaShaderBuildPurpose::Draw,
                                        WexorPicaTevMode::Specialized);
        benchmark::DoNotOptimize(shader->source.data());
    }
}
BENCHMARK(BM_FragmentShaderMiss);

void BM_FragmentShaderHit(benchmark::State& state) {
    const SlowDraw draw = BuildSlowFragmentDraw();
    for (auto _ : state) {
        std::uint64_t key =
            ComputeWexorPicaFragmentShaderStateKey(*draw.packet, draw.decoded, WexorPicaTevMode::Specialized);
        WexorPicaFragmentUniformState uniforms = BuildWexorPicaFragmentUniformState(*draw.packet);
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(uniforms);
    }
}
BENCHMARK(BM_FragmentShaderHit);

void BM_FragmentShaderShadercCompile(benchmark::State& state) {
    const SlowDraw draw = BuildSlowFragmentDraw();
    auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
    const auto mode = state.range(0) == 0 ? WexorPicaTevMode::Specialized : WexorPicaTevMode::Parametric;
    std::string error;
    if (!GenerateWexorPicaFragmentShader(*draw.packet, draw.decoded, *shader, &error, WexorPicaShaderBuildPurpose::Draw,
                                         mode)) {
        state.SkipWithError(error.c_str());
        return;
    }
    shaderc::Compiler compiler;
    shaderc::CompileOptions options;
    options.SetTargetEnvironment(shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_1);
    options.SetOptimizationLevel(shaderc_optimization_level_performance);
    for (auto _ : state) {
        shaderc::SpvCompilationResult result =
            compiler.CompileGlslToSpv(shader->source, shaderc_fragment_shader, "fragment.frag", options);
        if (result.GetCompilationStatus() != shaderc_compilation_status_success) {
            state.SkipWithError(result.GetErrorMessage().c_str());
            return;
        }
        benchmark::DoNotOptimize(result.cbegin());
    }
}
BENCHMARK(BM_FragmentShaderShadercCompile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
