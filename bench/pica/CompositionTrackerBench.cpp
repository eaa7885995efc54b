// Cost of the composition tracker per hooked block entry, and of a mesh packet as spans pile up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::GuestState;

// Guest memory as one flat window holding the command cursor and a mesh-packet block.
class FlatBus final : public wexor::recomp::a32::MemoryBus {
public:
    static constexpr std::uint32_t kBase = 0x500000;
    FlatBus() : bytes_(0x60000) {}
    bool Read32(std::uint32_t address, std::uint32_t* value) override {
        if (address < kBase || address - kBase > bytes_.size() - 4) return false;
        std::memcpy(value, &bytes_[address - kBase], 4);
        return true;
    }
    bool Write32(std::uint32_t address, std::uint32_t value) override {
        if (address < kBase || address - kBase > bytes_.size() - 4) return false;
        std::memcpy(&bytes_[address - kBase], &value, 4);
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
};

constexpr std::uint32_t kPacket = FlatBus::kBase;
constexpr std::uint32_t kObject = 0x08000000;
constexpr std::uint32_t kMeasuredSpan = 0x18000000;

GuestState Registers(std::uint32_t r0, std::uint32_t r1, std::uint32_t r14) {
    GuestState state{};
    state.r[0] = r0;
    state.r[1] = r1;
    state.r[14] = r14;
    return state;
}

void BM_ObserveNonRecordingPc(benchmark::State& state) {
    FlatBus bus;
    WexorNativePicaCompositionTracker tracker;
    const GuestState registers = Registers(0, 0, 0);
    for (auto _ : state)
        tracker.ObserveBlockEntry(kLightingProbePcs[0], registers, bus);
}
BENCHMARK(BM_ObserveNonRecordingPc);

// Every hooked pc once per iteration, with registers that open no scope; the rate is per entry.
void BM_ObserveEveryHookPc(benchmark::State& state) {
    FlatBus bus;
    WexorNativePicaCompositionTracker tracker;
    const GuestState registers = Registers(0, 0, 0);
    for (auto _ : state) {
        for (std::uint32_t pc : WexorNativePicaCompositionHookPcs())
            tracker.ObserveBlockEntry(pc, registers, bus);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kCompositionHookPcs.size()));
}
BENCHMARK(BM_ObserveEveryHookPc);

// One mesh packet inside a draw pass, recorded while `range(0)` other spans wait for lists that are never
// submitted, then taken by its own list so that the pending count stays put (at the full 16,384 the first
// packet evicts the oldest). Holds when the last figure stays within ten times the first.
void BM_MeshPacketWithPendingSpans(benchmark::State& state) {
    FlatBus bus;
    WexorNativePicaCompositionTracker tracker;
    tracker.ObserveBlockEntry(kCompositionDrawPassEntryPc, Registers(kObject, 0, kQmdReturnPcs[0]), bus);
    const GuestState mesh = Registers(kPacket, 0, 0);
    bus.Write32(kPacket + kCompositionMeshPacketSizeOffset, 8);
    // Apart from each other, so none merge.
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        bus.Write32(kCompositionCommandCursorAddress, 0x10000000 + 16 * static_cast<std::uint32_t>(i));
        tracker.ObserveBlockEntry(kCompositionMeshPacketPc, mesh, bus);
    }
    if (tracker.PendingSpans().Size() != static_cast<std::size_t>(state.range(0))) {
        state.SkipWithError("pending spans were not set up");
        return;
    }
    bus.Write32(kCompositionCommandCursorAddress, kMeasuredSpan);
    std::vector<WexorPicaCommandListCompositionSpan> taken;
    taken.reserve(1);
    for (auto _ : state) {
        tracker.ObserveBlockEntry(kCompositionMeshPacketPc, mesh, bus);
        tracker.TakeCommandListCompositionSpans(kMeasuredSpan, 8, taken, nullptr);
        benchmark::DoNotOptimize(taken.data());
    }
    if (tracker.Stats().consumed_packet_spans != static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("the measured span was not recorded and taken every time");
    }
}
BENCHMARK(BM_MeshPacketWithPendingSpans)->Arg(0)->Arg(1000)->Arg(16384);

}  // namespace
