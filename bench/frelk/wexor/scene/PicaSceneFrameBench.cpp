// Recording a frame of 1,000 draws into a scene frame whose catalogs already hold the draws' programs and
// layouts, with every draw's lighting, fog and camera decoding and its three uniform hashes, printed as a
// share of a 60 Hz frame (it must stay under 5%). And the uniform hash of a 6,112-byte fragment block
// beside a memcpy of the same bytes, in the same run (the hash may take at most ten times as long).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "tests/frelk/wexor/scene/support/SceneDrawFixture.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::RendererDuomar;
using Frelk::Wexor::PicaSceneDrawRecordDesc;
using Frelk::Wexor::PicaSceneFrame;
using Frelk::Wexor::SceneTest::SceneDrawFixture;

constexpr int kDraws = 1000;
constexpr std::size_t kFragmentBlockBytes = 6112;

using wexor::bench::ThreadCpuSeconds;

void PutFloats(std::vector<std::uint8_t>& block, std::size_t offset, std::initializer_list<float> values) {
    for (const float value : values) {
        std::memcpy(block.data() + offset, &value, sizeof(value));
        offset += sizeof(value);
    }
}

// A lit, fogged, skinned-capable draw with the frame's camera, previous uniforms and uniform values of its
// own (model matrices, lights, fog), so that every decoder and hash does its whole work.
std::unique_ptr<SceneDrawFixture> LitDraw(std::uint64_t seed, std::mt19937& random) {
    auto fixture = std::make_unique<SceneDrawFixture>(seed);
    std::uniform_real_distribution<float> value(0.1f, 1.0f);
    PicaSceneDrawRecordDesc& desc = fixture->desc;
    PicaVertexShaderHookLayout& hooks = desc.vertexHookLayout;
    hooks.flags = kPicaVertexHookTransform | kPicaVertexHookSkeleton | kPicaVertexHookViewVector;
    hooks.transform = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    hooks.skeleton = {1, 3, 4, 20, 3, 5, 6, 4};
    std::vector<std::uint8_t>& vertex = fixture->vertexUniforms;
    std::uint32_t booleans = (1u << 9) | (seed % 2 == 0 ? (1u << 3) : 0u);
    std::memcpy(vertex.data(), &booleans, sizeof(booleans));
    for (std::size_t reg = 0; reg < 96; ++reg) {
        PutFloats(vertex, 80 + 16 * reg, {value(random), value(random), value(random), value(random)});
    }
    // One camera for the whole frame, as the game draws its scene: a perspective projection and a view,
    // with last frame's view a little to the side.
    PutFloats(vertex, 80 + 16 * 0, {1.2f, 0.0f, 0.1f, 0.0f});
    PutFloats(vertex, 80 + 16 * 1, {0.0f, 1.6f, 0.2f, 0.0f});
    PutFloats(vertex, 80 + 16 * 2, {0.0f, 0.0f, -0.5f, -2.0f});
    PutFloats(vertex, 80 + 16 * 3, {0.0f, 0.0f, -1.0f, 0.0f});
    PutFloats(vertex, 80 + 16 * 4, {0.8f, 0.0f, -0.6f, 3.0f});
    PutFloats(vertex, 80 + 16 * 5, {0.0f, 1.0f, 0.0f, -4.0f});
    PutFloats(vertex, 80 + 16 * 6, {0.6f, 0.0f, 0.8f, 25.0f});
    fixture->previousVertexUniforms = vertex;
    PutFloats(fixture->previousVertexUniforms, 80 + 16 * 4, {0.8f, 0.0f, -0.6f, 3.5f});
    desc.hasPreviousVertexUniforms = true;
    desc.previousVertexUniformRange = {8192, vertex.size()};

    std::vector<std::uint8_t>& fragment = fixture->fragmentUniforms;
    for (std::size_t offset = 116; offset + 4 <= 2096; offset += 4) {
        PutFloats(fragment, offset, {value(random)});
    }
    PicaFragmentFeatureView& features = desc.resolvedMaterialState.fragmentFeatures;
    features.schema = 2;
    features.lightingEnabled = true;
    features.fogEnabled = true;
    features.fogMode = 5;
    features.lightingLayout.light_count = 2;
    features.lightingLayout.light_ids = {0, 5};
    desc.directionalShadowEligible = true;
    fixture->Bind();
    return fixture;
}

// `distinct` draws with their own uniform bytes, repeated to 1,000 descriptions.
std::vector<std::unique_ptr<SceneDrawFixture>> Frame(int distinct) {
    std::mt19937 random(104);
    std::vector<std::unique_ptr<SceneDrawFixture>> draws;
    for (int i = 0; i < distinct; ++i) {
        draws.push_back(LitDraw(static_cast<std::uint64_t>(i + 1), random));
    }
    return draws;
}

// Argument: how many of the 1,000 draws have uniform bytes of their own. 1,000 is the frame as it is, with
// 9 MiB of uniform bytes read from memory; 8 keeps them in cache, as right after the draw path's upload,
// which shows the cost of the work itself.
void BM_RecordFrameOfThousandDraws(benchmark::State& state) {
    const std::vector<std::unique_ptr<SceneDrawFixture>> distinct = Frame(static_cast<int>(state.range(0)));
    std::vector<const PicaSceneDrawRecordDesc*> draws;
    for (int i = 0; i < kDraws; ++i) {
        draws.push_back(&distinct[static_cast<std::size_t>(i) % distinct.size()]->desc);
    }
    PicaSceneFrame frame;
    frame.BeginFrame(0, 1);
    for (const PicaSceneDrawRecordDesc* draw : draws) {
        frame.Record(*draw);  // interns the programs and the layout before the measured frames
    }
    double cpuSeconds = 0;
    std::uint64_t frameId = 2;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        frame.BeginFrame(static_cast<std::uint32_t>(frameId % 2), frameId);
        for (const PicaSceneDrawRecordDesc* draw : draws) {
            benchmark::DoNotOptimize(frame.Record(*draw));
        }
        cpuSeconds += ThreadCpuSeconds() - start;
        ++frameId;
    }
    const auto stats = frame.Stats();
    if (stats.drawCount != kDraws || stats.nativeFogStates != kDraws || stats.previousNativeTransformStates != kDraws) {
        state.SkipWithError("the benchmark's draws were not all recorded with their whole state");
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    state.counters["shadow_casters"] = stats.shadowCasters;
    state.counters["percent_of_60hz_frame"] =
        cpuSeconds / static_cast<double>(state.iterations()) / (1.0 / 60.0) * 100.0;
}
BENCHMARK(BM_RecordFrameOfThousandDraws)->Arg(kDraws)->Arg(8);

std::vector<std::uint8_t> FragmentBlock() {
    std::mt19937 random(6112);
    std::vector<std::uint8_t> bytes(kFragmentBlockBytes);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

void BM_HashFragmentUniformBlock(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = FragmentBlock();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Frelk::Wexor::HashPicaUniformBytes(bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_HashFragmentUniformBlock);

void BM_MemcpyOfTheFragmentUniformBlock(benchmark::State& state) {
    const std::vector<std::uint8_t> from = FragmentBlock();
    std::vector<std::uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}
BENCHMARK(BM_MemcpyOfTheFragmentUniformBlock);

}  // namespace
