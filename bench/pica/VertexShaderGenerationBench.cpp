// Vertex shaders as the draw-plan builder meets them, for a program of the size of the game's model
// program (310 words, 54 operand descriptors): the state key runs for every draw, a cache hit adds the
// uniform record, a miss generates the whole text. Targets: the key costs at most twice the canonical
// byte hash over the same bytes (measured in the same run), and a hit is at least 100 times cheaper than
// a miss.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "runtime/pica/vertex/WexorPicaVertexShaderStateKey.h"
#include "runtime/pica/vertex/WexorPicaVertexUniformState.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace {

using namespace WexorNativeGame;

constexpr std::uint32_t kProgramWords = 310;
constexpr std::uint32_t kDescriptors = 54;
constexpr std::uint32_t kOpcodes[] = {0x00 /* add */, 0x02 /* dp4 */, 0x08 /* mul */, 0x13 /* mov */};
constexpr std::uint32_t kEnd = 0x22;

struct ModelSizedDraw {
    std::unique_ptr<WexorPicaDrawPacket> packet;
    WexorPicaDecodedDrawState decoded;
};

// Straight-line arithmetic over temporaries and uniforms into output registers 0..6, then `end`; every
// descriptor writes xyzw with its own second-source swizzle.
ModelSizedDraw BuildModelSizedDraw() {
    wexor::test::PicaRegisterStateBuilder r;
    r.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
    r.SetVertexShaderOutputMask(0x7F).SetOutputMapTotal(7);
    const std::array<unsigned, 4> maps[] = {{0, 1, 2, 3},     {4, 5, 6, 7},     {8, 9, 10, 11},  {12, 13, 14, 15},
                                            {16, 22, 23, 31}, {18, 19, 20, 31}, {31, 31, 31, 31}};
    for (unsigned n = 0; n < 7; ++n) {
        r.SetOutputMap(n, maps[n]);
    }
    ModelSizedDraw draw{std::make_unique<WexorPicaDrawPacket>(r.Packet()), {}};
    WexorPicaShaderState& shader = draw.packet->vertex_shader;
    for (std::uint32_t k = 0; k < kDescriptors; ++k) {
        shader.swizzles[k] = 0xFu | 0x1Bu << 5 | ((k * 37u) & 0xFFu) << 14;
    }
    for (std::uint32_t k = 0; k + 1 < kProgramWords; ++k) {
        const std::uint32_t destination = k % 3 == 0 ? k % 7 : 0x10 + k % 16;
        const std::uint32_t source1 = 0x20 + k % 96;  // a float uniform
        const std::uint32_t source2 = 0x10 + (k * 5) % 16;
        shader.program[k] = kOpcodes[k % 4] << 26 | destination << 21 | source1 << 12 | source2 << 7 | k % kDescriptors;
    }
    shader.program[kProgramWords - 1] = kEnd << 26;
    shader.program_word_count = kProgramWords;
    shader.swizzle_word_count = kDescriptors;
    for (std::size_t k = 0; k < shader.float_uniforms.size(); ++k) {
        shader.float_uniforms[k] = {static_cast<float>(k), 0.5f, -1.0f, 2.0f};
    }
    DecodeWexorPicaDrawState(*draw.packet, draw.decoded);
    return draw;
}

void BM_VertexShaderStateKey(benchmark::State& state) {
    const ModelSizedDraw draw = BuildModelSizedDraw();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeWexorPicaVertexShaderStateKey(*draw.packet));
    }
}
BENCHMARK(BM_VertexShaderStateKey);

// The reference for the key's target: the canonical hash over the same 376 words as bytes.
void BM_VertexShaderKeyBytesCanonicalHash(benchmark::State& state) {
    const ModelSizedDraw draw = BuildModelSizedDraw();
    const WexorPicaShaderState& shader = draw.packet->vertex_shader;
    std::vector<std::uint32_t> words(shader.program.Values().begin(), shader.program.Values().begin() + kProgramWords);
    words.insert(words.end(), shader.swizzles.Values().begin(), shader.swizzles.Values().begin() + kDescriptors);
    words.resize(words.size() + 12, 0x01020304u);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(words.data()), words.size() * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashWexorPicaCanonicalBytes(bytes));
    }
}
BENCHMARK(BM_VertexShaderKeyBytesCanonicalHash);

void BM_VertexShaderMiss(benchmark::State& state) {
    const ModelSizedDraw draw = BuildModelSizedDraw();
    WexorPicaGeneratedVertexShader shader;
    std::string error;
    if (!GenerateWexorPicaVertexShader(*draw.packet, draw.decoded, shader, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    state.counters["text_bytes"] = static_cast<double>(shader.source.size());
    for (auto _ : state) {
        GenerateWexorPicaVertexShader(*draw.packet, draw.decoded, shader, &error);
        benchmark::DoNotOptimize(shader.source.data());
    }
}
BENCHMARK(BM_VertexShaderMiss);

void BM_VertexShaderHit(benchmark::State& state) {
    const ModelSizedDraw draw = BuildModelSizedDraw();
    for (auto _ : state) {
        std::uint64_t key = ComputeWexorPicaVertexShaderStateKey(*draw.packet);
        WexorPicaVertexUniformState uniforms = BuildWexorPicaVertexUniformState(*draw.packet);
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(uniforms);
    }
}
BENCHMARK(BM_VertexShaderHit);

}  // namespace
