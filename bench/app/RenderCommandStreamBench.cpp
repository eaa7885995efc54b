// Cost of handing a frame's render work to the stream. The worker round trip is a bounded Submit of an
// empty closure on the worker, up to the moment the closure has run; the inline Submit runs the same
// closure on the calling thread. "percent_of_60hz_frame" is one operation's time as a percentage of a
// 60 Hz frame (16.67 ms); the worker round trip should stay under 0.5.
#include <chrono>
#include <semaphore>

#include <benchmark/benchmark.h>

#include "app/session/NativeRenderCommandStream.h"

namespace {

using WexorNativeGame::NativeRenderCommandStream;

// Runs the benchmark loop around one submission and reports its share of a 60 Hz frame.
void MeasureSubmit(benchmark::State& state, NativeRenderCommandStream::Mode mode) {
    NativeRenderCommandStream stream(mode, 1);
    std::binary_semaphore executed{0};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        stream.Submit([&executed] { executed.release(); }, true);
        executed.acquire();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    stream.Drain();
    const double per_iteration = elapsed.count() / static_cast<double>(state.iterations());
    state.counters["percent_of_60hz_frame"] = per_iteration / (1.0 / 60.0) * 100.0;
}

void BM_WorkerBoundedSubmitRoundTrip(benchmark::State& state) {
    MeasureSubmit(state, NativeRenderCommandStream::Mode::Worker);
}
BENCHMARK(BM_WorkerBoundedSubmitRoundTrip)->UseRealTime();

void BM_InlineSubmit(benchmark::State& state) {
    MeasureSubmit(state, NativeRenderCommandStream::Mode::Inline);
}
BENCHMARK(BM_InlineSubmit)->UseRealTime();

}  // namespace
