// The reflection environment accumulator's share of a frame's draw path: 1,000 qualifying draws over 16
// fragment programs whose analysis is cached, each reading its fog, global and per-light ambient colours
// from a 2,096-byte uniform block, then the frame's Resolve. Targets: under 0.5% of a 60 Hz frame, and at
// most 3x the cost of reading each draw's 2,096 uniform bytes once (the baseline, timed in the same run),
// printed beside the figures.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/ThreadCpuClock.h"
#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"

namespace {

using Frelk::Wexor::PicaReflectionEnvironmentAccumulator;
using wexor::bench::ThreadCpuSeconds;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kTargetPercent = 0.5;
constexpr double kTargetBaselineRatio = 3.0;
constexpr std::size_t kDraws = 1000;
constexpr std::size_t kPrograms = 16;
constexpr std::size_t kUniformBytes = 2096;

struct Frame {
    std::vector<std::string> sources;
    std::vector<std::vector<std::uint8_t>> uniforms;

    Frame() {
        for (std::size_t program = 0; program < kPrograms; ++program) {
            std::string source = "float fog_factor; vec3 a = fragment_uniforms.lighting_global_ambient.rgb";
            for (std::size_t light = 0; light <= program % 8; ++light) {
                source += " + fragment_uniforms.lighting_ambient[" + std::to_string(light) + "].rgb";
            }
            sources.push_back(source + ";");
        }
        for (std::size_t draw = 0; draw < kDraws; ++draw) {
            std::vector<std::uint8_t> bytes(kUniformBytes, 0);
            const auto set = [&](std::size_t offset, float base) {
                const std::array<float, 3> rgb = {base, base * 0.5f, base * 0.25f};
                std::memcpy(bytes.data() + offset, rgb.data(), sizeof(rgb));
            };
            set(128, 0.001f * static_cast<float>(draw % 97));
            for (std::size_t light = 0; light < 8; ++light) {
                set(1568 + 16 * light, 0.01f * static_cast<float>(light + 1));
            }
            set(2080, 0.2f);
            uniforms.push_back(std::move(bytes));
        }
    }
};

// Seconds per frame of `body`, measured over the benchmark's iterations on the thread's CPU clock.
template <typename Body>
double SecondsPerFrame(benchmark::State& state, Body body) {
    double seconds = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        body();
        seconds += ThreadCpuSeconds() - start;
    }
    return seconds / static_cast<double>(state.iterations());
}

// The baseline: every draw's uniform block read once.
double BaselineSecondsPerFrame(const Frame& frame) {
    constexpr int kRounds = 200;
    std::uint64_t sum = 0;
    const double start = ThreadCpuSeconds();
    for (int round = 0; round < kRounds; ++round) {
        for (const std::vector<std::uint8_t>& bytes : frame.uniforms) {
            std::uint64_t words = 0;
            for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, bytes.data() + i, sizeof(word));
                words += word;
            }
            sum += words;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
    return (ThreadCpuSeconds() - start) / kRounds;
}

void BM_ReflectionEnvironmentObserve(benchmark::State& state) {
    const Frame frame;
    PicaReflectionEnvironmentAccumulator accumulator;
    std::uint64_t serial = 0;
    const auto observeFrame = [&] {
        ++serial;
        for (std::size_t draw = 0; draw < kDraws; ++draw) {
            const std::size_t program = draw % kPrograms;
            accumulator.Observe(serial, frame.sources[program], frame.uniforms[draw], true, program + 1);
        }
        benchmark::DoNotOptimize(accumulator.Resolve(serial));
    };
    observeFrame();  // the programs' analyses are cached from here on
    const double seconds = SecondsPerFrame(state, observeFrame);
    const double baseline = BaselineSecondsPerFrame(frame);
    const double percent = seconds / kFrameSeconds * 100.0;
    const double ratio = baseline > 0 ? seconds / baseline : 0.0;
    state.counters["frame_us"] = seconds * 1e6;
    state.counters["percent_of_60hz_frame"] = percent;
    state.counters["target_percent"] = kTargetPercent;
    state.counters["baseline_us"] = baseline * 1e6;
    state.counters["baseline_ratio"] = ratio;
    state.counters["target_ratio"] = kTargetBaselineRatio;
    const bool met = percent < kTargetPercent && ratio <= kTargetBaselineRatio;
    state.SetLabel(met ? "targets met (under 0.5% of a 60 Hz frame, at most 3x one read of the uniforms)"
                       : "TARGET MISSED (0.5% of a 60 Hz frame, 3x one read of the uniforms)");
}
BENCHMARK(BM_ReflectionEnvironmentObserve);

}  // namespace
