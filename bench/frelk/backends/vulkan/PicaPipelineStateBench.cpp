// Per draw: the NRI pipeline state, the draw-view identity and an ordered-map lookup of that identity for
// 1,000 realistic draw views, printed as a share of a 60 Hz frame (it must stay under 5%). And the
// repacking of vertex bytes into four floats per attribute beside a memcpy of the packed bytes, in the
// same run (the repack must reach at least a quarter of the copy's rate).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "frelk/backends/vulkan/PicaPipelineIdentity.h"
#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"
#include "tests/frelk/support/PicaDrawViewBuilder.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::RendererDuomar;

constexpr int kDraws = 1000;

using wexor::bench::ThreadCpuSeconds;

// Draws as a scene has them: opaque depth-writing geometry, alpha-blended effects, a few stencilled and
// culled ones, over a handful of vertex layouts.
std::vector<wexor::test::PicaDrawViewBuilder> RealisticDraws() {
    std::mt19937 random(1000);
    std::vector<wexor::test::PicaDrawViewBuilder> draws(kDraws);
    for (auto& draw : draws) {
        const unsigned kind = random() % 10;
        draw.Topology(random() % 4 == 0 ? 1 : 0).CullMode(static_cast<std::uint8_t>(random() % 3));
        draw.ColorWriteMask(0xF).DepthTest(true, kind < 7 ? 5 : 4).DepthWrite(kind < 7);
        NativeBlendState blend;
        if (kind >= 7) {
            blend.enabled = 1;
            blend.source_rgb = 6;
            blend.dest_rgb = 7;
            blend.source_alpha = 1;
            blend.dest_alpha = 7;
        }
        draw.Blend(blend).AlphaTest(kind == 3).LogicOperation(3);
        if (kind == 9) {
            draw.StencilTest(true).StencilCompare(2, static_cast<std::uint8_t>(random() % 4), 0xFF);
            draw.StencilActions(0, 0, 2).StencilWriteMask(0xFF);
        }
        draw.Binding(0, 32).Attribute(0, 0, 3, 3, 0).Attribute(1, 0, 1, 4, 12).Attribute(2, 0, 2, 2, 16);
        if (random() % 2 == 0) {
            draw.Attribute(3, 0, 3, 2, 20);
        }
        if (random() % 3 == 0) {
            draw.Binding(1, 4, true).Attribute(4, 1, 1, 4, 0);
        }
    }
    return draws;
}

void BM_PipelineStateIdentityAndLookupPerDraw(benchmark::State& state) {
    const std::vector<wexor::test::PicaDrawViewBuilder> builders = RealisticDraws();
    std::vector<PicaDrawView> views;
    for (const auto& builder : builders) {
        views.push_back(builder.View());
    }
    PicaPipelineProgramIdentity program;
    program.vertex = {0x1234, 0x5678, 4096};
    program.fragment = {0x9abc, 0xdef0, 8192};
    const Frelk::Wexor::PicaFragmentInstrumentationOutputLayout layout{};
    std::map<std::vector<std::uint8_t>, int> pipelines;
    for (const PicaDrawView& view : views) {
        const NriPicaGraphicsPipelineDesc desc = Frelk::Wexor::BuildPicaNriPipelineState(
            view, layout, {0x3f}, VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT, false, false);
        pipelines.emplace(BuildPicaPipelineIdentity(program, view, desc, true), 1);
    }
    double cpuSeconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        int found = 0;
        for (const PicaDrawView& view : views) {
            const NriPicaGraphicsPipelineDesc desc = Frelk::Wexor::BuildPicaNriPipelineState(
                view, layout, {0x3f}, VK_SAMPLE_COUNT_1_BIT, VK_FORMAT_D32_SFLOAT, false, false);
            found += pipelines.count(BuildPicaPipelineIdentity(program, view, desc, true)) != 0 ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
        cpuSeconds += ThreadCpuSeconds() - start;
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    state.counters["distinct_pipelines"] = static_cast<double>(pipelines.size());
    // One iteration is a frame of 1,000 draws; its CPU time, so a busy machine does not inflate the share.
    state.counters["percent_of_60hz_frame"] =
        cpuSeconds / static_cast<double>(state.iterations()) / (1.0 / 60.0) * 100.0;
}
BENCHMARK(BM_PipelineStateIdentityAndLookupPerDraw);

struct RepackInput {
    PicaNriSourceVertexBinding binding{0, 32, 0};
    std::vector<std::uint8_t> source;
    std::vector<PicaNriPackedVertexAttribute> attributes;
    std::uint32_t packedStride = 0;
};

// 4,096 vertices of a model: a float position, unsigned-byte colour, short texture coordinate and a
// signed-byte normal.
RepackInput ModelBinding() {
    RepackInput input;
    input.source.resize(4096 * input.binding.stride);
    std::mt19937 random(4096);
    for (std::uint8_t& byte : input.source) {
        byte = static_cast<std::uint8_t>(random() & 0x3F);
    }
    const std::vector<PicaNriSourceVertexAttribute> attributes = {
        {0, 0, 3, 3, 0}, {1, 0, 1, 4, 12}, {2, 0, 2, 2, 16}, {3, 0, 0, 3, 20}};
    const PicaNriVertexInputLayout layout = Frelk::Wexor::BuildPicaNriVertexInputLayout(
        std::span<const PicaNriSourceVertexBinding>(&input.binding, 1), attributes);
    input.attributes = layout.attributes;
    input.packedStride = layout.bindings.at(0).stride;
    return input;
}

void BM_RepackVertexBinding(benchmark::State& state) {
    const RepackInput input = ModelBinding();
    std::vector<std::uint8_t> packed;
    for (auto _ : state) {
        Frelk::Wexor::RepackPicaNriVertexBinding(input.binding, input.attributes, input.packedStride, input.source,
                                                 packed);
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packed.size()));
}
BENCHMARK(BM_RepackVertexBinding);

// The reference: copying as many bytes as the repack writes, into a vector allocated the same way.
void BM_MemcpyOfThePackedBytes(benchmark::State& state) {
    const RepackInput input = ModelBinding();
    const std::size_t size = input.source.size() / input.binding.stride * input.packedStride;
    const std::vector<std::uint8_t> from(size, 1);
    for (auto _ : state) {
        std::vector<std::uint8_t> to(size);
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_MemcpyOfThePackedBytes);

}  // namespace
