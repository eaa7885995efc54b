// Draw submission per draw with 64 KiB of vertex data, on the three paths of the geometry snapshot cache:
// a generation hit (the range's write generation has not moved, so the bytes are not looked at), a compare
// hit (a view without write generations: the bytes are compared and found unchanged) and a miss (one guest
// byte changed before every draw: compared, copied and hashed afresh). A generation hit must cost at most
// a twentieth of a miss, and 1,000 generation-hit draws must stay under 10% of a 60 Hz frame: the counter
// "frame_pct_per_1000" reports that share directly (printed with an "s" suffix, as Google Benchmark shows
// every inverted rate; the figure is the percentage).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace {

using namespace WexorNativeGame;
namespace Reg = WexorPicaRegister;

constexpr std::uint32_t kGuest = 0x14000000;
constexpr std::uint32_t kPhysical = 0x20000000;
constexpr std::uint32_t kRegionSize = 0x100000;
constexpr std::uint32_t kStride = 16;
constexpr std::uint32_t kVertexCount = 4096;  // 64 KiB
constexpr std::size_t kDrainEvery = 64;       // draws per guest refresh between takes

enum class Path { GenerationHit, CompareHit, Miss };

struct Setup {
    NativeA32Memory memory;
    std::vector<WexorPicaPhysicalMemoryRegion> regions{{kPhysical, kGuest, kRegionSize}};

    Setup() {
        const std::vector<std::uint8_t> image(kRegionSize, 0x3C);
        NativeA32MemoryRegionConfig config;
        config.name = "app_heap";
        config.base_address = kGuest;
        config.size = kRegionSize;
        config.writable = true;
        config.initial_image = image;
        if (!memory.MapRegion(config)) {
            throw std::runtime_error("cannot map the benchmark's guest memory");
        }
    }

    WexorPicaPhysicalMemoryView View(bool generations) const {
        if (generations) {
            return WexorPicaPhysicalMemoryView(memory, regions);
        }
        return WexorPicaPhysicalMemoryView(regions, [this](std::uint32_t guest, std::uint64_t size) {
            return memory.SynchronousReadView(guest, size);
        });
    }
};

// A non-indexed draw whose one loader reads kStride bytes for each of kVertexCount vertices.
WexorPicaDrawPacket VertexDraw() {
    WexorPicaDrawPacket packet;
    packet.registers[Reg::kAttributeBase] = kPhysical >> 3;
    packet.registers[Reg::kLoaderComponentsHigh] = kStride << 16 | 1u << 28;
    packet.registers[Reg::kVertexCount] = kVertexCount;
    packet.lighting_luts = std::make_shared<WexorPicaLightingLutState>();
    return packet;
}

// Iteration time x 1000 / (1/60 s) x 100%: an inverted per-iteration rate of 1 / 6e6.
void ReportFrameShare(benchmark::State& state) {
    state.counters["frame_pct_per_1000"] =
        benchmark::Counter(1.0 / 6e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SubmitDrawPacket(benchmark::State& state, Path path) {
    Setup setup;
    WexorNativePicaSubmissionQueue queue(setup.View(path != Path::CompareHit), false);
    const WexorPicaDrawPacket packet = VertexDraw();
    std::vector<WexorPicaDrawSubmission> taken;
    queue.SubmitDrawPacket(packet, nullptr);  // fills the cache
    queue.SetRuntimeProfilingEnabled(true);
    const std::uint32_t changed_byte = kGuest + kVertexCount * kStride / 2;
    std::uint8_t value = 0;
    std::size_t pending = 0;
    for (auto _ : state) {
        if (path == Path::Miss) {
            const std::uint8_t store[] = {++value};
            setup.memory.WriteBytes(changed_byte, store);
        }
        queue.SubmitDrawPacket(packet, nullptr);
        if (++pending == kDrainEvery) {
            queue.TakePendingDraws(taken);
            pending = 0;
        }
    }
    const WexorPicaSubmissionRuntimeProfile profile = queue.RuntimeProfile();
    const std::uint64_t expected_hits = path == Path::Miss ? 0 : profile.draw_calls;
    const std::uint64_t version_hits = path == Path::GenerationHit ? profile.draw_calls : 0;
    if (profile.geometry_snapshot_cache_hits != expected_hits ||
        profile.geometry_snapshot_version_hits != version_hits) {
        state.SkipWithError("the draws did not take the path this benchmark measures");
    }
    ReportFrameShare(state);
}
BENCHMARK_CAPTURE(BM_SubmitDrawPacket, generation_hit, Path::GenerationHit);
BENCHMARK_CAPTURE(BM_SubmitDrawPacket, compare_hit, Path::CompareHit);
BENCHMARK_CAPTURE(BM_SubmitDrawPacket, miss, Path::Miss);

}  // namespace
