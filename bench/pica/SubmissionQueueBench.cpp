// The submission queue's hot paths, per draw or per call.
//
// Draw submission with 64 KiB of vertex data, on the three paths of the geometry snapshot cache: a
// generation hit (the range's write generation has not moved, so the bytes are not looked at), a compare
// hit (a view without write generations: the bytes are compared and found unchanged) and a miss (one guest
// byte changed before every draw: compared, copied and hashed afresh). A generation hit must cost at most
// a twentieth of a miss, and 1,000 generation-hit draws must stay under 10% of a 60 Hz frame: the counter
// "frame_pct_per_1000" reports that share directly (printed with an "s" suffix, as Google Benchmark shows
// every inverted rate; the figure is the percentage).
//
// A draw sampling one 256 KiB texture (256x256 RGBA8, no vertices, so the texture is all it captures), on
// the same three paths of the texture cache. A generation hit must cost at most a fiftieth of a compare
// hit; the counter "texture_capture_ns" gives the texture stage alone as the queue's runtime profile clocks
// it (one clock read included), apart from the draw around it.
//
// NotifyGuestWrite runs after every observed guest write: with an empty ledger it must cost at most three
// times an uncontended lock and unlock of a mutex (BM_UncontendedLockUnlock, same run); with 64 GPU-side
// copies in the ledger it shows what a write that touches none of them costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <mutex>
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
constexpr std::uint32_t kTextureEdge = 256;
constexpr std::uint32_t kTextureBytes = kTextureEdge * kTextureEdge * 4;  // 256 KiB
constexpr std::size_t kDrainEvery = 64;                                   // draws per guest refresh between takes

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
        memory.SetWriteObserver([](std::uint32_t, std::size_t) {});  // so that ranges can be observed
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

// A draw sampling the RGBA8 texture at the start of the region with unit 0, without vertices.
WexorPicaDrawPacket TextureDraw() {
    WexorPicaDrawPacket packet;
    packet.registers[Reg::kTextureUnitConfig] = 1;
    packet.registers[Reg::kTextureSize[0]] = kTextureEdge << 16 | kTextureEdge;
    packet.registers[Reg::kTextureAddress[0]] = kPhysical >> 3;
    packet.lighting_luts = std::make_shared<WexorPicaLightingLutState>();
    return packet;
}

// Submits `packet` once per iteration, draining the queue as a guest refresh would; on the miss path one
// guest byte in the middle of the `bytes` the draw reads changes before every draw. Returns the profile of
// the timed draws.
WexorPicaSubmissionRuntimeProfile SubmitDraws(benchmark::State& state, const WexorPicaDrawPacket& packet, Path path,
                                              std::uint32_t bytes) {
    Setup setup;
    WexorNativePicaSubmissionQueue queue(setup.View(path != Path::CompareHit), false);
    std::vector<WexorPicaDrawSubmission> taken;
    queue.SubmitDrawPacket(packet, nullptr);  // fills the cache
    queue.SetRuntimeProfilingEnabled(true);
    const std::uint32_t changed_byte = kGuest + bytes / 2;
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
    return queue.RuntimeProfile();
}

void BM_SubmitDrawPacket(benchmark::State& state, Path path) {
    const WexorPicaSubmissionRuntimeProfile profile = SubmitDraws(state, VertexDraw(), path, kVertexCount * kStride);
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

void BM_CaptureTexture(benchmark::State& state, Path path) {
    const WexorPicaSubmissionRuntimeProfile profile = SubmitDraws(state, TextureDraw(), path, kTextureBytes);
    const std::uint64_t expected_hits = path == Path::Miss ? 0 : profile.draw_calls;
    const std::uint64_t compared = path == Path::GenerationHit ? 0 : profile.draw_calls * kTextureBytes;
    if (profile.texture_snapshot_cache_hits != expected_hits || profile.texture_snapshot_compared_bytes != compared) {
        state.SkipWithError("the draws did not take the path this benchmark measures");
    }
    state.counters["texture_capture_ns"] =
        static_cast<double>(profile.texture_capture_ns) / static_cast<double>(profile.draw_calls);
}
BENCHMARK_CAPTURE(BM_CaptureTexture, generation_hit, Path::GenerationHit);
BENCHMARK_CAPTURE(BM_CaptureTexture, compare_hit, Path::CompareHit);
BENCHMARK_CAPTURE(BM_CaptureTexture, miss, Path::Miss);

void BM_UncontendedLockUnlock(benchmark::State& state) {
    std::mutex mutex;
    for (auto _ : state) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
    }
}
BENCHMARK(BM_UncontendedLockUnlock);

// A 16-byte guest write; with producers, one that none of their bytes lie in, so the ledger stays as it is.
void BM_NotifyGuestWrite(benchmark::State& state) {
    const auto producers = static_cast<std::uint64_t>(state.range(0));
    Setup setup;
    WexorNativePicaSubmissionQueue queue(setup.View(true), true);
    queue.BindGuestWriteObservation(
        [&setup](std::uint32_t guest, std::uint64_t size) { return setup.memory.ObserveWrites(guest, size); });
    for (std::uint64_t id = 1; id <= producers; ++id) {
        // Two lines of a copy each, 0x100 apart per copy, below the written bytes.
        const std::uint32_t line = kPhysical + static_cast<std::uint32_t>(id) * 0x100;
        const WexorNativePicaSubmissionQueue::RawCopySpan lines[] = {{line, 0x40}, {line + 0x80, 0x40}};
        if (!queue.RegisterRawCopyProducer(id, 0, lines, nullptr)) {
            state.SkipWithError("a copy could not be registered");
            return;
        }
    }
    const std::uint32_t written = kGuest + 0x80000;
    for (auto _ : state) {
        queue.NotifyGuestWrite(written, 16);
    }
    std::vector<WexorNativePicaSubmissionQueue::CopyReference> live;
    queue.CollectLiveCopyReferences(live);
    if (live.size() != 2 * producers) {
        state.SkipWithError("the ledger changed under the benchmark");
    }
}
BENCHMARK(BM_NotifyGuestWrite)->Arg(0)->Arg(64);

}  // namespace
