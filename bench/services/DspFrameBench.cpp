// One DSP frame with all 24 voices playing (ADPCM and PCM16, linear interpolation, every mix in use),
// over real guest memory, reported against the frame's real-time length: 160 samples at 32,728 Hz.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/dsp/DspSharedMemory.h"
#include "runtime/services/dsp/NativeA32DspHle.h"

namespace {

using namespace AudioCore::HLE;

// The guest sees the heap at kHeapAddress, while the voices' buffers name it by kHeapPhysical. The
// window given to NativeA32DspHle ties the two together, so all three places must agree on base
// and size.
constexpr std::uint32_t kHeapAddress = 0x14000000;
constexpr std::uint32_t kHeapPhysical = 0x20000000;
constexpr std::uint32_t kHeapSize = 0x100000;
constexpr std::uint32_t kSamples = 32768;  // per buffer; the buffers loop
constexpr double kFrameSeconds = 160.0 / 32728.0;

std::vector<std::uint8_t> SampleHeap() {
    std::vector<std::uint8_t> heap(kHeapSize);
    // The fixed seed gives every run the same bytes. The top byte is taken because the low bits of
    // this kind of generator repeat after short cycles.
    std::uint32_t noise = 0x12345678;
    for (std::uint8_t& byte : heap) {
        noise = noise * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(noise >> 24);
    }
    // ADPCM headers at the start of every 8-byte block of the second half: pair 0..7, shift 2..9.
    for (std::uint32_t offset = kHeapSize / 2; offset < kHeapSize; offset += 8) {
        // The high nibble picks a coefficient pair and the low nibble the shift: block 0 gets
        // 0x02, block 5 gets 0x57, block 7 gets 0x79. Plain noise here would give arbitrary pairs
        // and shifts.
        heap[offset] = static_cast<std::uint8_t>(((offset / 8) % 8) << 4 | (2 + (offset / 8) % 8));
    }
    return heap;
}

std::unique_ptr<DspSharedRegion> ActiveRegion() {
    auto region = std::make_unique<DspSharedRegion>();
    // The region is later mapped as raw bytes, so the padding is cleared along with the fields
    // that are not set below.
    std::memset(static_cast<void*>(region.get()), 0, sizeof *region);
    region->frame_counter = 1;
    DspConfiguration& dsp = region->dsp_configuration;
    dsp.volume = {1.0f, 0.5f, 0.5f};
    dsp.output_format = 1;
    dsp.dirty = DspDirty::kMixer0Volume | DspDirty::kMixer1Volume | DspDirty::kMixer2Volume | DspDirty::kOutputFormat;
    for (std::size_t v = 0; v < kDspSourceCount; ++v) {
        SourceConfiguration::Configuration& config = region->source_configurations.config[v];
        const bool adpcm = v % 2 == 1;
        // One row per mix. Each row has a non-zero gain, so no voice leaves a mix out.
        config.gain = {{{0.2f, 0.2f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.1f, 0.1f}}};
        // The rates run from 0.90 for voice 0 through 1.00 for voice 10 to 1.13 for voice 23, so
        // voices play both below and above the unchanged rate.
        config.rate_multiplier = 0.9f + 0.01f * static_cast<float>(v);
        config.interpolation_mode = 1;
        config.enable = 1;
        // Odd voices are ADPCM with the word 9, even ones PCM16 with the word 6.
        config.format_word = static_cast<std::uint16_t>(adpcm ? (2 << 2 | 1) : (1 << 2 | 2));
        config.buffers_dirty = 1;
        // ADPCM voices must start in the upper half, where the block headers are. Voice 3 gets
        // 0x20083000, which is 0x14083000 in guest memory.
        config.buffers[0].physical_address =
            DspU32::From(kHeapPhysical + (adpcm ? kHeapSize / 2 : 0) + static_cast<std::uint32_t>(v) * 0x1000);
        config.buffers[0].length = DspU32::From(adpcm ? kSamples : kSamples / 4);
        config.buffers[0].is_looping = 1;
        // Ids run from 1 to 24, so no buffer carries id 0.
        config.buffers[0].buffer_id = static_cast<std::uint16_t>(v + 1);
        config.dirty = SourceDirty::kEnable | SourceDirty::kFormat | SourceDirty::kMonoOrStereo |
                       SourceDirty::kAdpcmCoefficients | SourceDirty::kRateMultiplier |
                       SourceDirty::kInterpolationMode | SourceDirty::kBufferQueue | SourceDirty::kGain0 |
                       SourceDirty::kGain1 | SourceDirty::kGain2;
        // Eight pairs, one for each pair number that SampleHeap puts in the headers.
        region->adpcm_coefficients.coeff[v] = {2048, -1024, 1800, -700, 1200, 0,   900,  300,
                                               -200, 100,   1500, -800, 600,  200, 1000, -500};
    }
    return region;
}

// The shared region is filled once and this function does not touch it between frames, so the
// voices keep sounding because their buffers loop.
void BM_DspFrame24Voices(benchmark::State& state) {
    const std::vector<std::uint8_t> heap = SampleHeap();
    const std::unique_ptr<DspSharedRegion> region = ActiveRegion();
    const std::span<const std::uint8_t> region_bytes(reinterpret_cast<const std::uint8_t*>(region.get()),
                                                     kDspRegionSize);
    WexorNativeGame::NativeA32Memory memory;
    std::string error;
    // Only region 0 gets the prepared configuration; region 1 is mapped without initial bytes. The
    // first mapping that fails ends the chain.
    if (!memory.MapRegion({"linear", kHeapAddress, kHeapSize, true, false, heap}, &error) ||
        !memory.MapRegion({"dsp0", kDspRegion0Address, kDspRegionSize, true, false, region_bytes}, &error) ||
        !memory.MapRegion({"dsp1", kDspRegion1Address, kDspRegionSize, true, false, {}}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    WexorNativeGame::NativeA32DspHle dsp({{kHeapPhysical, kHeapAddress, kHeapSize}});
    std::vector<std::int16_t> out;
    out.reserve(640);
    // The voices start their buffers in the first frame; measure frames that play.
    for (int i = 0; i < 2; ++i) {
        out.clear();
        if (!dsp.ProcessFrame(memory, out, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }

    double seconds = 0.0;
    for (auto _ : state) {
        // Clearing keeps the capacity reserved above, twice the 320 values of a stereo frame.
        out.clear();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = dsp.ProcessFrame(memory, out, &error);
        // Only ProcessFrame lies between the two clock readings, so the counters below leave out
        // the loop's other work.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    const double per_frame = seconds / static_cast<double>(state.iterations());
    state.counters["frame_us"] = per_frame * 1e6;
    // A frame lasts about 4.889 ms, so 48.9 us per frame reads as about 1 percent.
    state.counters["realtime_percent"] = 100.0 * per_frame / kFrameSeconds;
}

BENCHMARK(BM_DspFrame24Voices)->Unit(benchmark::kMicrosecond);

}  // namespace
