// Per-draw naming work of the draw-plan builder over a frame of realistic draws: the fragment shader key,
// the fragment uniform record, the two-argument canonical identity and the feature analysis. One
// iteration is a frame of 1,000 draws. Target: the four together under 10% of a 60 Hz frame (1.67 ms).
//
// The register-file hash re-hashes from the first changed 32-register chunk; target: a change in the last
// chunk at least 10 times cheaper than a change in the first.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/pica/fragment/WexorPicaFragmentFeatureSet.h"
#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"
#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "runtime/pica/identity/WexorPicaRegisterFileHash.h"
#include "tests/pica/support/PicaSceneDraw.h"

namespace {

using namespace WexorNativeGame;

constexpr int kDrawsPerFrame = 1000;

struct Draw {
    WexorPicaDrawPacket packet;
    WexorPicaDecodedDrawState decoded;
};

// Draws of a frame differ as a game's do: vertex data, textures, a model-view matrix and the constant
// colours per object; every eighth draw lit, every sixteenth with another combiner setup. The lighting
// registers hold the scene's lights in every draw, as they stay set while unlit draws run.
std::vector<Draw> Frame() {
    std::vector<Draw> draws;
    for (int i = 0; i < kDrawsPerFrame; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        wexor::test::PicaRegisterStateBuilder b = wexor::test::SceneDrawRegisters();
        b.SetAttributeBase(0x20100000 + 0x1000 * n).Set(0x85, (0x20200000 + 0x8000 * (n % 40)) >> 3);
        b.Set(0xC3, 0xFF000000 | n * 2654435761u >> 8).Set(0xFD, n);
        for (std::uint16_t id = 0x140; id < 0x1C0; ++id) {
            b.Set(id, (id * 2654435761u) & 0x3FF3FF);
        }
        if (i % 8 == 0) {
            b.Set(0x8F, 1).Set(0x1C2, 1).Set(0x1C3, 0x40).Set(0x1C6, 0);
        }
        if (i % 16 == 0) {
            b.Set(0xC8, 0x000F00E0 | 0xF).Set(0xCA, 0x00010001);
        }
        Draw draw{wexor::test::SceneDrawPacket(b), {}};
        draw.packet.vertex_shader.float_uniforms[4] = {1.0f, 0.0f, 0.0f, static_cast<float>(i)};
        draw.packet.vertex_shader.float_uniforms[5] = {0.0f, 1.0f, 0.0f, -static_cast<float>(i)};
        draw.decoded = wexor::test::DecodeSceneDraw(draw.packet);
        draws.push_back(std::move(draw));
    }
    return draws;
}

void BM_FrameFragmentKeys(benchmark::State& state) {
    const std::vector<Draw> frame = Frame();
    for (auto _ : state) {
        for (const Draw& d : frame) {
            benchmark::DoNotOptimize(
                ComputeWexorPicaFragmentShaderStateKey(d.packet, d.decoded, WexorPicaTevMode::Specialized));
        }
    }
}
BENCHMARK(BM_FrameFragmentKeys)->Unit(benchmark::kMicrosecond);

void BM_FrameUniformRecords(benchmark::State& state) {
    const std::vector<Draw> frame = Frame();
    for (auto _ : state) {
        for (const Draw& d : frame) {
            benchmark::DoNotOptimize(BuildWexorPicaFragmentUniformState(d.packet));
        }
    }
}
BENCHMARK(BM_FrameUniformRecords)->Unit(benchmark::kMicrosecond);

void BM_FrameCanonicalIdentities(benchmark::State& state) {
    const std::vector<Draw> frame = Frame();
    for (auto _ : state) {
        for (const Draw& d : frame) {
            benchmark::DoNotOptimize(BuildWexorPicaCanonicalDrawIdentity(d.packet, d.decoded));
        }
    }
}
BENCHMARK(BM_FrameCanonicalIdentities)->Unit(benchmark::kMicrosecond);

void BM_FrameFeatureAnalyses(benchmark::State& state) {
    const std::vector<Draw> frame = Frame();
    for (auto _ : state) {
        for (const Draw& d : frame) {
            benchmark::DoNotOptimize(AnalyzeWexorPicaFragmentFeatures(d.packet, d.decoded));
        }
    }
}
BENCHMARK(BM_FrameFeatureAnalyses)->Unit(benchmark::kMicrosecond);

// All four per draw, as the draw-plan builder runs them; compare with 1,667 us.
void BM_FrameAllFour(benchmark::State& state) {
    const std::vector<Draw> frame = Frame();
    for (auto _ : state) {
        for (const Draw& d : frame) {
            benchmark::DoNotOptimize(
                ComputeWexorPicaFragmentShaderStateKey(d.packet, d.decoded, WexorPicaTevMode::Specialized));
            benchmark::DoNotOptimize(BuildWexorPicaFragmentUniformState(d.packet));
            benchmark::DoNotOptimize(BuildWexorPicaCanonicalDrawIdentity(d.packet, d.decoded));
            benchmark::DoNotOptimize(AnalyzeWexorPicaFragmentFeatures(d.packet, d.decoded));
        }
    }
}
BENCHMARK(BM_FrameAllFour)->Unit(benchmark::kMicrosecond);

// Gives register `id` a new value every call, so every call meets a register file it never hashed and
// re-hashes from that register's chunk (a file met before would be found whole).
void BM_RegisterFileHashChange(benchmark::State& state) {
    WexorPicaDrawPacket packet = wexor::test::SceneDrawPacket();
    const auto id = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        ++packet.registers[id];
        benchmark::DoNotOptimize(HashRegisterFile(packet));
    }
}
BENCHMARK(BM_RegisterFileHashChange)->Arg(0)->Arg(kWexorPicaRegisterCount - 1);

}  // namespace
