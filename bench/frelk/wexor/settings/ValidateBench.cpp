// Validation of a maximal graphics settings record: 256 grass source rules with 16 rectangles each,
// 256 mask rules and 256 reflection materials, all holding values that need repair. The settings
// pages validate one candidate per entry of an open combo box every frame, so the figure that
// matters is six validations against a 60 Hz frame (16.67 ms); they should stay under 5% of it.
// Only Validate is timed; copying the candidate into it is not.

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "tests/frelk/wexor/settings/support/RandomGraphicsSettings.h"

namespace {

using namespace Frelk::Wexor;

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kCandidatesPerFrame = 6.0;

void BM_ValidateMaximalRecord(benchmark::State& state) {
    const GraphicsSettings maximal = Testing::RandomGraphicsSettings(2024, {256, 256, 16, 16});
    const GraphicsCapabilities capabilities = AllAvailableGraphicsCapabilities();
    double seconds = 0.0;
    for (auto _ : state) {
        GraphicsSettings candidate = maximal;
        const auto start = std::chrono::steady_clock::now();
        GraphicsSettingsValidation validation = GraphicsSettingsService::Validate(std::move(candidate), capabilities);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(validation.Issues.data());
    }
    const double perValidation = seconds / static_cast<double>(state.iterations());
    state.counters["validate_us"] = perValidation * 1e6;
    state.counters["six_per_frame_percent"] = 100.0 * kCandidatesPerFrame * perValidation / kFrameSeconds;
}

BENCHMARK(BM_ValidateMaximalRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
