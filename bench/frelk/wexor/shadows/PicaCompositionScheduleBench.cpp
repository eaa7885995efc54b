// The composition schedule's share of a presented frame: compiling a 2,000-draw sequence over four targets
// (two canonical world targets ending in UI, a UI-only target, a target drawn without opaque draws), then
// consuming every draw in order. Printed as a share of a 60 Hz frame (target: under 1%), and one ConsumeDraw
// beside one comparison of two equal draw references (target: at most 4 times it).
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "bench/support/ThreadCpuClock.h"

namespace {

using namespace Frelk::RendererDuomar;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 1.0;
constexpr double kConsumeRatioTarget = 4.0;
constexpr std::size_t kDraws = 2000;

using wexor::bench::ThreadCpuSeconds;

PicaCompositionDrawReference Draw(std::uint64_t id, const PicaCompositionTargetReference& target,
                                  PicaCompositionLayer layer) {
    PicaCompositionDrawReference draw;
    draw.drawId = id;
    draw.target = target;
    draw.layer = static_cast<std::uint8_t>(layer);
    draw.domain = static_cast<std::uint8_t>(layer == PicaCompositionLayer::Ui ? PicaCompositionDomain::Ui
                                                                              : PicaCompositionDomain::Scene);
    draw.provenance = 1;
    draw.sourcePc = static_cast<std::uint32_t>(0x100000 + (id % 37) * 4);  // runs of a few draws
    draw.temporalIdentity = {id, id, 1, 0, 1};
    return draw;
}

// Per world target: 500 opaque, 150 transparent, 100 atmosphere and 50 UI draws, the targets interleaved
// in blocks as a game draws its two screens; then 200 UI draws and 200 transparent draws on two more.
std::vector<PicaCompositionDrawReference> Sequence() {
    const PicaCompositionTargetReference targets[] = {{2, 0x18300000, 0x18400000, 400, 240, 0, 3},
                                                      {2, 0x18500000, 0x18600000, 320, 240, 0, 3},
                                                      {2, 0x18700000, 0, 320, 240, 0, 3},
                                                      {2, 0x18800000, 0x18900000, 256, 256, 0, 3}};
    std::vector<PicaCompositionDrawReference> draws;
    std::uint64_t id = 1;
    const std::pair<PicaCompositionLayer, int> phases[] = {{PicaCompositionLayer::OpaqueWorld, 500},
                                                           {PicaCompositionLayer::TransparentWorld, 150},
                                                           {PicaCompositionLayer::Atmosphere, 100},
                                                           {PicaCompositionLayer::Ui, 50}};
    for (const auto& [layer, count] : phases) {
        for (int block = 0; block < count; block += 50) {
            for (int world = 0; world < 2; ++world) {
                for (int i = 0; i < 50; ++i) {
                    draws.push_back(Draw(id++, targets[world], layer));
                }
            }
        }
    }
    for (int i = 0; i < 200; ++i) {
        draws.push_back(Draw(id++, targets[2], PicaCompositionLayer::Ui));
        draws.push_back(Draw(id++, targets[3], PicaCompositionLayer::TransparentWorld));
    }
    return draws;
}

void BM_PicaCompositionScheduleFrame(benchmark::State& state) {
    const std::vector<PicaCompositionDrawReference> draws = Sequence();
    const PicaCompositionSequenceView view{.schema = kPicaCompositionSequenceSchema,
                                           .sequenceId = 1,
                                           .draws = draws.data(),
                                           .drawCount = draws.size(),
                                           .purpose = PicaCompositionPurpose::Presentation};
    if (draws.size() != kDraws) {
        state.SkipWithError("the sequence is not the benchmark's 2,000 draws");
        return;
    }
    PicaCompositionSchedule schedule;
    double frameSeconds = 0;
    double consumeSeconds = 0;
    std::string error;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        if (!schedule.Compile(view, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        const double compiled = ThreadCpuSeconds();
        for (const PicaCompositionDrawReference& draw : draws) {
            benchmark::DoNotOptimize(schedule.ConsumeDraw(draw, &error));
        }
        const double end = ThreadCpuSeconds();
        frameSeconds += end - start;
        consumeSeconds += end - compiled;
    }
    const double iterations = static_cast<double>(state.iterations());
    // Two equal references compared as many times, the yardstick of one ConsumeDraw.
    const std::vector<PicaCompositionDrawReference> copy = draws;
    std::size_t equal = 0;
    const double compareStart = ThreadCpuSeconds();
    for (int round = 0; round < 64; ++round) {
        for (std::size_t i = 0; i < draws.size(); ++i) {
            benchmark::DoNotOptimize(copy.data());
            equal += draws[i] == copy[i] ? 1 : 0;
        }
    }
    const double compareSeconds = (ThreadCpuSeconds() - compareStart) / 64.0;
    benchmark::DoNotOptimize(equal);

    const double percent = frameSeconds / iterations / kFrameSeconds * 100.0;
    const double ratio = compareSeconds > 0 ? consumeSeconds / iterations / compareSeconds : 0.0;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.counters["consume_per_compare"] = ratio;
    state.counters["consume_ratio_target"] = kConsumeRatioTarget;
    state.counters["anchors"] = static_cast<double>(schedule.Stats().anchorCount);
    state.counters["draws"] = static_cast<double>(draws.size());
    const bool met = percent < kTargetPercent && ratio <= kConsumeRatioTarget;
    state.SetLabel(met ? "target met (under 1% of a 60 Hz frame, ConsumeDraw at most 4x a comparison)"
                       : "TARGET MISSED (1% of a 60 Hz frame, ConsumeDraw at most 4x a comparison)");
}
BENCHMARK(BM_PicaCompositionScheduleFrame);

}  // namespace
