// Cutting visual frames and matching their draws. FinishFrames over a stream of 1,000 draws with two
// intermediate scanouts and a carried-over next frame, computing every draw's visual identity; target:
// under 1% of a 60 Hz frame (167 us). BuildVisualDrawMatching of two 2,000-draw frames where 10% of the
// draws were removed and as many inserted; target: under 5% (833 us). And one group of 1,000 draws of
// equal structural identity against 1,001: the alignment's quadratic table (no target; its time and
// table memory are reported as counters).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrameAccumulator.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace {

using namespace WexorNativeGame;

// A draw with the data a game's has: 96 bytes of indices, a 24-byte-stride vertex binding, a texture and
// a per-object source PC, so that identities hash realistic amounts and frames hold distinct draws.
WexorPicaVulkanDrawPlan Plan(std::uint64_t id, std::uint32_t object) {
    WexorPicaVulkanDrawPlan plan = wexor::test::SyntheticPlan(id);
    plan.sourcePc = 0x00100000 + object * 4;
    plan.indexed = true;
    plan.indicesAre16Bit = true;
    plan.vertexCount = 48;
    plan.indexBytes.resize(96);
    for (std::size_t i = 0; i < plan.indexBytes.size(); ++i) {
        plan.indexBytes[i] = static_cast<std::uint8_t>(i * 7 + object);
    }
    plan.drawState.loaders[0] = {0, 0x20000000 + object * 0x1000, 24, 3, {0, 1, 2}};
    plan.vertexBindings.push_back({0, 24, 0, std::vector<std::uint8_t>(24 * 48, 1)});
    plan.vertexAttributes.push_back({0, 0, 1, 3, 0});
    plan.textures.emplace_back().unit = 0;
    plan.textures.back().state.physical_address = 0x18600000 + (object % 32) * 0x8000;
    plan.textures.back().state.width = 128;
    plan.textures.back().state.height = 128;
    return plan;
}

void BM_FinishFramesWithIdentities(benchmark::State& state) {
    WexorPicaVisualFrameAccumulatorState stream;
    for (std::uint64_t id = 1; id <= 1000; ++id) {
        stream.draws.push_back(Plan(id, static_cast<std::uint32_t>(id)));
        if (id % 100 == 0) {
            stream.memoryFills.push_back(wexor::test::SyntheticFill(id + 1));
        }
        if (id == 300 || id == 600) {
            stream.displayTransfers.push_back(wexor::test::SyntheticTransfer(id, id));
        }
    }
    const std::vector<std::uint32_t> addresses = {wexor::test::SyntheticTransfer(300, 0).output_physical_address,
                                                  wexor::test::SyntheticTransfer(600, 0).output_physical_address};
    const WexorPicaDisplayTransferSubmission scanout = wexor::test::SyntheticTransfer(2000, 950);
    WexorPicaVisualFrameAccumulator accumulator;
    for (auto _ : state) {
        state.PauseTiming();
        accumulator.RestoreState(stream);
        state.ResumeTiming();
        std::vector<WexorPicaVisualFrame> frames = accumulator.FinishFrames(scanout, addresses, {});
        benchmark::DoNotOptimize(frames.data());
        state.PauseTiming();
        frames.clear();  // the plans' release is not part of cutting
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FinishFramesWithIdentities)->Unit(benchmark::kMicrosecond);

WexorPicaVisualFrame Frame(std::vector<WexorPicaVulkanDrawPlan> draws) {
    WexorPicaVisualFrame frame;
    frame.draws = std::move(draws);
    frame.drawIdentities.reserve(frame.draws.size());
    for (const WexorPicaVulkanDrawPlan& plan : frame.draws) {
        frame.drawIdentities.push_back(ComputeWexorPicaVisualDrawIdentity(plan));
    }
    return frame;
}

void BM_MatchingWithTenPercentEdits(benchmark::State& state) {
    std::vector<WexorPicaVulkanDrawPlan> previous;
    std::vector<WexorPicaVulkanDrawPlan> current;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        previous.push_back(Plan(i + 1, i));
        if (i % 20 == 3) {
            continue;  // removed
        }
        current.push_back(Plan(i + 1, i));
        if (i % 20 == 11) {
            current.push_back(Plan(i + 1, 10000 + i));  // inserted
        }
    }
    const WexorPicaVisualFrame a = Frame(std::move(previous));
    const WexorPicaVisualFrame b = Frame(std::move(current));
    for (auto _ : state) {
        VisualDrawMatching matching = BuildVisualDrawMatching(a, b);
        benchmark::DoNotOptimize(matching.matches.data());
    }
}
BENCHMARK(BM_MatchingWithTenPercentEdits)->Unit(benchmark::kMicrosecond);

void BM_MatchingOneLargeStructuralGroup(benchmark::State& state) {
    // Equal structure, visual identities differing by the loaders' absolute addresses, one more draw on
    // the current side so the equal-cardinality phase leaves the group to the alignment.
    const auto group = [](std::size_t count, std::uint32_t addressBase) {
        std::vector<WexorPicaVulkanDrawPlan> draws;
        for (std::size_t i = 0; i < count; ++i) {
            WexorPicaVulkanDrawPlan plan = Plan(i + 1, 7);
            plan.drawState.loaders[0].address = addressBase + static_cast<std::uint32_t>(i) * 0x100;
            plan.vertexShader.uniforms.Mutable().f[4][0] = static_cast<float>(i);
            draws.push_back(std::move(plan));
        }
        return Frame(std::move(draws));
    };
    const WexorPicaVisualFrame a = group(1000, 0x21000000);
    const WexorPicaVisualFrame b = group(1001, 0x22000000);
    for (auto _ : state) {
        VisualDrawMatching matching = BuildVisualDrawMatching(a, b);
        benchmark::DoNotOptimize(matching.matches.data());
    }
    // Cells of pairs, cost and step, (n + 1) x (m + 1) of them.
    state.counters["table_bytes"] = static_cast<double>(1001 * 1002 * (sizeof(std::uint64_t) + sizeof(double) * 2));
}
BENCHMARK(BM_MatchingOneLargeStructuralGroup)->Unit(benchmark::kMillisecond);

}  // namespace
