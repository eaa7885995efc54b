// Cost of one full UI state capture (276 guest reads) over mapped guest memory. The lifecycle bridge
// captures at most once per host frame and again per gameplay presentation, so one capture must stay under
// 0.5% of a 60 Hz frame; the "frame_percent" counter gives that share directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "game/ui_model/state/WexorUiStateCapture.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;

// Stands in for the bridge's own reader over guest memory: the memory's checked byte copy.
class MemoryReader final : public wexor::ui::GuestMemoryReader {
public:
    explicit MemoryReader(const NativeA32Memory& memory) : memory_(memory) {}
    bool Read(std::uint32_t address, void* destination, std::size_t length) const override {
        return memory_.ReadBytes(address, std::span(static_cast<std::uint8_t*>(destination), length));
    }

private:
    const NativeA32Memory& memory_;
};

// Every root of the capture lies in 0x4FC000 .. 0x58A000; the records hold non-zero bytes throughout.
NativeA32Memory MappedMemory() {
    constexpr std::uint32_t kBase = 0x4FC000;
    constexpr std::uint32_t kSize = 0x8E000;
    std::vector<std::uint8_t> image(kSize);
    for (std::uint32_t i = 0; i < kSize; ++i)
        image[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    NativeA32Memory memory;
    if (!memory.MapRegion({"ui records", kBase, kSize, true, false, image})) std::abort();
    return memory;
}

void BM_FullUiStateCapture(benchmark::State& state) {
    const NativeA32Memory memory = MappedMemory();
    const MemoryReader reader(memory);
    const wexor::ui::WexorUiGuestRoots roots = wexor::ui::BuildVerifiedWexorUiGuestRoots(0x587958);
    for (auto _ : state) {
        const wexor::ui::UiStateCaptureResult result = wexor::ui::CaptureWexorUiState(reader, roots);
        benchmark::DoNotOptimize(result.read_values);
        if (result.failed_values != 0) {
            state.SkipWithError("a read of the mapped records failed");
            break;
        }
    }
    // seconds / (iterations / 6000) = per-capture time as a percentage of a 1/60 s frame.
    state.counters["frame_percent"] = benchmark::Counter(static_cast<double>(state.iterations()) / 6000.0,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullUiStateCapture);

}  // namespace
