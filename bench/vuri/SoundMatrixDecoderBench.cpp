// Cost of the stereo-to-5.1 decoder per 512-frame block. "realtime_percent" is the time spent
// decoding a block as a percentage of the time the block lasts when played.
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <benchmark/benchmark.h>

#include "vuri/audio/SoundMatrixDecoder.h"

namespace {

constexpr std::size_t kBlockFrames = 512;

// Returns interleaved 16-bit stereo as bytes: 512 frames make 1024 samples, or 2048 bytes. The
// peaks stay within 12000 on the left and 10000 on the right, so the casts cannot overflow. Time
// is derived from the sample rate, so the tones keep their pitch at every rate.
std::vector<std::uint8_t> MusicLikeBlock(std::int32_t sampleRate) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < kBlockFrames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        const double left = 9000.0 * std::sin(2.0 * std::numbers::pi * 220.0 * t) +
                            3000.0 * std::sin(2.0 * std::numbers::pi * 3150.0 * t);
        const double right = 8000.0 * std::sin(2.0 * std::numbers::pi * 330.0 * t + 0.5) +
                             2000.0 * std::sin(2.0 * std::numbers::pi * 55.0 * t);
        samples.push_back(static_cast<std::int16_t>(left));
        samples.push_back(static_cast<std::int16_t>(right));
    }
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

void BM_MatrixDecode512(benchmark::State& state) {
    const auto sampleRate = static_cast<std::int32_t>(state.range(0));
    const std::vector<std::uint8_t> block = MusicLikeBlock(sampleRate);
    // One decoder serves all iterations, and building it stays outside the timed span.
    Vuri::SoundMatrixDecoder decoder(sampleRate);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto result = decoder.Process(block.data(), block.size());
        // Together with the clobber, this keeps the compiler from dropping a decode whose output
        // nobody reads.
        benchmark::DoNotOptimize(result.first);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double audioSecondsPerBlock = static_cast<double>(kBlockFrames) / sampleRate;
    const double decodeSecondsPerBlock = elapsed.count() / static_cast<double>(state.iterations());
    // At 48000 Hz a block lasts 10.67 ms, so a decode of 0.107 ms reads as about 1 percent.
    state.counters["realtime_percent"] = 100.0 * decodeSecondsPerBlock / audioSecondsPerBlock;
    state.counters["block_ms"] = audioSecondsPerBlock * 1000.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlockFrames));
}

// The argument is the sample rate. A higher rate shortens the block, from 15.64 ms at 32728 Hz,
// and so tightens the budget.
BENCHMARK(BM_MatrixDecode512)->Arg(32728)->Arg(44100)->Arg(48000)->Unit(benchmark::kMicrosecond);

}  // namespace
