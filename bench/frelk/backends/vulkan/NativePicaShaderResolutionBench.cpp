// A generated fragment shader served by a built-in artifact (identity and lookup, and the copy the
// caller gets) against compiling the same text with shaderc, in one run: the lookup should be at least a
// hundred times faster, which is why compilation is the last resort.
#include <benchmark/benchmark.h>

#include <string>

#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/wexor/shaders/PicaBuiltInArtifacts.h"

namespace {

const std::string kFragment = R"(#version 450
layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vTexCoord0;
layout(set = 0, binding = 0) uniform sampler2D tex0;
layout(location = 0) out vec4 color;
void main() {
    vec4 texel = texture(tex0, vTexCoord0);
    vec4 combined = clamp(texel * vColor, 0.0, 1.0);
    if (combined.a <= 0.0) {
        discard;
    }
    color = combined;
}
)";

// Configured once, with the fragment installed as a built-in artifact of the native family.
Frelk::NativePicaShaderResolution& Resolution() {
    static std::vector<std::uint32_t> words;
    static std::vector<Frelk::RendererDuomar::PicaFragmentArtifact> native;
    static Frelk::NativePicaShaderResolution resolution;
    if (words.empty()) {
        resolution.Configure({}, {});
        words = resolution.Compile(kFragment, false, "bench.frag");
        native.push_back({Frelk::Wexor::IdentifyPicaAotShaderSource(kFragment), false, words});
        Frelk::Wexor::PicaBuiltInFragmentFamilies families;
        families.native = native;
        Frelk::Wexor::SetPicaBuiltInFragmentFamiliesForTesting(families);
    }
    return resolution;
}

void BM_BuiltInArtifactHit(benchmark::State& state) {
    Frelk::NativePicaShaderResolution& resolution = Resolution();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            resolution.Resolve(kFragment, Frelk::Wexor::PicaAotShaderStage::Fragment, false, "bench.frag"));
    }
}
BENCHMARK(BM_BuiltInArtifactHit);

void BM_ShadercCompile(benchmark::State& state) {
    Frelk::NativePicaShaderResolution& resolution = Resolution();
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolution.Compile(kFragment, false, "bench.frag"));
    }
}
BENCHMARK(BM_ShadercCompile)->Unit(benchmark::kMillisecond);

}  // namespace
