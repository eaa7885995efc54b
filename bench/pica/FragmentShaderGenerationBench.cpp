// Fragment shaders as the draw-plan builder meets them: a cache miss generates the whole text (here the
// slowest case, fragment lighting with bump and shadow plus a specialised procedural texture), a hit only
// computes the state key and the uniform record. Target: a hit at least 100 times cheaper than a miss.
// For scale, the same texts compiled to SPIR-V with shaderc (no target).
#include <benchmark/benchmark.h>
#include <shaderc/shaderc.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"
#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace {

using namespace WexorNativeGame;

struct SlowDraw {
    std::unique_ptr<WexorPicaDrawPacket> packet;
    WexorPicaDecodedDrawState decoded;
};

// Two lights reading tables, bump mapping from texture 1, the shadow factor from the procedural texture
// (noise, mipmapped colour table), which stage 0 also mixes with texture 0.
SlowDraw BuildSlowDraw() {
    wexor::test::PicaRegisterStateBuilder r;
    r.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
    r.SetTextureEnabled(0, true).SetTextureEnabled(1, true);
    r.SetBits(0x080, 10, 1, 1);
    r.Set(0x0A8, 0x8000u | 3u << 6).Set(0x0A9, 0x38000400).Set(0x0AA, 0x30000280).Set(0x0AB, 0x3D003A00);
    r.Set(0x0AC, 2u | 0u << 3 | 7u << 7 | 128u << 11 | 0x3Cu << 19).Set(0x0AD, 0xE0C08000);
    r.Set(0x08F, 1).Set(0x1C2, 1).Set(0x1C3, 0x0001u | 1u << 16 | 1u << 28 | 3u << 22).Set(0x1C6, 0);
    r.Set(0x1C4, 0).Set(0x1D9, 0x10);
    r.Set(0x0C0, 0x00300603).Set(0x0C2, 0x00010004);
    r.Set(0x0E0, 0x10005).Set(0x104, 0x4041);
    SlowDraw draw{std::make_unique<WexorPicaDrawPacket>(r.Packet()), {}};
    DecodeWexorPicaDrawState(*draw.packet, draw.decoded);
    return draw;
}

void BM_FragmentShaderMiss(benchmark::State& state) {
    const SlowDraw draw = BuildSlowDraw();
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
    const SlowDraw draw = BuildSlowDraw();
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
    const SlowDraw draw = BuildSlowDraw();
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
