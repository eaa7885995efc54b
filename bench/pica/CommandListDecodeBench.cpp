// Command-list decoding throughput, in bytes of command words per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"

namespace {

using namespace WexorNativeGame;

// Builds a command list in memory: each command is a value word followed by its header word, and
// any further values come after the header.
class ListWriter {
public:
    void Write(std::uint16_t id, std::uint32_t value) {
        // The value goes before its header; swapping the two pushes would make the decoder read
        // the value as a header.
        words.push_back(value);
        words.push_back(id | 0xFu << 16);
    }
    // `count` must be at least 1, since `count - 1` would wrap at zero. The largest burst here,
    // 256 values, puts 255 in the header's count field.
    void Burst(std::uint16_t id, std::uint32_t count, bool consecutive, std::uint32_t seed) {
        const std::uint32_t extra = count - 1;
        words.push_back(seed);
        words.push_back(id | 0xFu << 16 | extra << 20 | (consecutive ? 0x80000000u : 0));
        // The multiplication wraps modulo 2^32, so values vary by draw yet repeat exactly between
        // runs; seed 0 gives 1, 2, 3 and so on.
        for (std::uint32_t i = 1; i < count; ++i)
            words.push_back(seed * 2654435761u + i);
        // Pads the command to an even number of words so the next one starts on an 8-byte
        // boundary: 128 values take 2 + 127 + 1 = 130 words, while 5 take 2 + 4 = 6 and need no
        // padding.
        if (extra % 2 == 1) words.push_back(0);
    }
    std::vector<std::uint32_t> words;
};

// A frame's worth of draws as a game's renderer emits them: per draw a few uniform vectors, texture
// and combiner state, vertex attribute setup and the trigger; now and then a program or lighting
// table upload.
std::vector<std::uint32_t> BuildFrame(int draws, bool with_draws) {
    ListWriter list;
    list.Write(0x034, 0);
    for (int d = 0; d < draws; ++d) {
        const auto seed = static_cast<std::uint32_t>(d);
        // True for draw 0 as well, so even a short frame has an upload; 300 draws carry six of
        // these and three of the table uploads below.
        if (d % 50 == 0) {
            list.Write(0x2CB, 0);
            for (int chunk = 0; chunk < 4; ++chunk)
                list.Burst(0x2CC, 128, false, seed);
            list.Write(0x2D5, 0);
            list.Burst(0x2D6, 64, false, seed);
        }
        if (d % 100 == 0) {
            list.Write(0x1C5, 0x300);
            list.Burst(0x1C8, 256, false, seed);
        }
        list.Write(0x2C0, 0x80000000u | 4);
        list.Burst(0x2C1, 8 * 4, false, seed);  // eight f32 vectors: model-view and projection rows
        list.Burst(0x080, 8, true, seed);       // texture unit 0
        list.Burst(0x0C0, 5, true, seed);       // two combiner stages
        list.Burst(0x0C8, 5, true, seed);
        list.Burst(0x200, 12, true, seed);  // attribute buffers
        list.Write(0x227, 0x80000000u | (seed * 64));
        list.Write(0x228, 36);
        list.Write(0x25E, 0);
        // Either way one command of the same size is written, so lists with and without draws have
        // equal length.
        list.Write(with_draws ? 0x22F : 0x22D, 1);
        list.Write(0x231, 1);
    }
    return list.words;
}

class CountingSink final : public WexorPicaPacketSink {
public:
    std::uint64_t draws = 0;
    bool SubmitHardwareRegisterWrite(const WexorPicaHardwareRegisterWrite&, std::string*) override { return true; }
    bool SubmitDrawPacket(const WexorPicaDrawPacket& packet, std::string*) override {
        // Adds the 36 written to 0x228 for each draw, so this sums that register rather than
        // counting packets.
        draws += packet.registers[0x228];
        return true;
    }
    bool SubmitInterruptAfterGpuWork(WexorPicaInterruptId, std::string*) override { return true; }
    bool SubmitDisplayTransfer(const WexorPicaDisplayTransfer&, bool*, std::string*, bool*) override { return true; }
    bool SubmitMemoryFill(const WexorPicaMemoryFillCommand&, bool*, std::string*) override { return true; }
};

void Decode(benchmark::State& state, bool with_draws, bool with_sink) {
    const auto words = BuildFrame(static_cast<int>(state.range(0)), with_draws);
    // Declared before the frontend that receives its address, so it is destroyed after it.
    CountingSink sink;
    WexorNativePicaFrontend frontend(with_sink ? &sink : nullptr);
    frontend.SetDiagnosticHistoryEnabled(false);  // as the running game has it
    // The third field is the list's length in bytes, hence the word count times 4.
    const WexorGspCommandPacket command{{1, 0x18000000, static_cast<std::uint32_t>(words.size() * 4), 0, 0, 0, 0, 0}};
    std::string error;
    // One frontend serves every iteration, so construction stays outside the timing.
    for (auto _ : state) {
        if (!frontend.SubmitGspCommand(command, words, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(sink.draws);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(words.size() * 4));
    state.counters["draws_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(with_draws ? state.range(0) : 0),
        benchmark::Counter::kIsRate);
    // For 300 draws: 2 + 300 * 82 + 6 * 590 + 3 * 260 = 28,922 words, or 115,688 bytes.
    state.counters["list_bytes"] = static_cast<double>(words.size() * 4);
}

void BM_PicaCommandListDecode_DrawsToSink(benchmark::State& state) {
    Decode(state, true, true);
}
void BM_PicaCommandListDecode_DrawsNoSink(benchmark::State& state) {
    Decode(state, true, false);
}
void BM_PicaCommandListDecode_RegisterWritesOnly(benchmark::State& state) {
    Decode(state, false, false);
}

BENCHMARK(BM_PicaCommandListDecode_DrawsToSink)->Arg(300);
BENCHMARK(BM_PicaCommandListDecode_DrawsNoSink)->Arg(300);
BENCHMARK(BM_PicaCommandListDecode_RegisterWritesOnly)->Arg(300);

}  // namespace
