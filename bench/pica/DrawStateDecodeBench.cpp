// Draw-state decoding per draw, against copying one draw packet in the same run. The decode must cost no
// more than the copy, and 1,000 decodes must stay under 1% of a 60 Hz frame: the counter
// "frame_pct_per_1000" reports that share directly (printed with an "s" suffix, as Google Benchmark shows
// every inverted rate; the figure is the percentage).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

namespace {

using namespace WexorNativeGame;

// A textured, lit, depth- and stencil-tested scene draw with three vertex loaders and two texture units.
WexorPicaDrawPacket ScenePacket() {
    WexorPicaDrawPacket packet;
    packet.indexed = true;
    const std::pair<std::uint16_t, std::uint32_t> registers[] = {
        {0x040, 2},          {0x041, 0x469000},   {0x043, 0x45E000},   {0x04D, 0xBF0000},   {0x068, 0},
        {0x06D, 1},          {0x065, 3},          {0x067, 0x00EF018F}, {0x080, 0x2003},     {0x082, 0x01000080},
        {0x083, 0x01002306}, {0x084, 0x01051FE0}, {0x085, 0x04040000}, {0x08E, 12},         {0x092, 0x00400040},
        {0x093, 0x00000006}, {0x094, 0x00060000}, {0x095, 0x04080000}, {0x096, 0},          {0x100, 0x100},
        {0x101, 0x01760100}, {0x102, 3},          {0x103, 0x80FF4000}, {0x105, 0xFF800F21}, {0x106, 0x321},
        {0x107, 0x1F51},     {0x113, 0xF},        {0x115, 3},          {0x116, 3},          {0x117, 0},
        {0x11C, 0x0300C000}, {0x11D, 0x03000000}, {0x11E, 0x000EF190}, {0x200, 0x04020000}, {0x201, 0x0000B9FB},
        {0x202, 0x30000000}, {0x203, 0x100},      {0x204, 0x10},       {0x205, 0x20140000}, {0x206, 0x8000},
        {0x207, 0x2},        {0x208, 0x10080000}, {0x209, 0xC000},     {0x20A, 0x3},        {0x20B, 0x10040000},
        {0x227, 0x80020000}, {0x228, 36},         {0x229, 0},          {0x25E, 0x100},      {0x2B9, 0xA0000003},
        {0x2BA, 0x7FFF0012}, {0x2BB, 0x3210},     {0x2BD, 0x1F},
    };
    for (const auto& [id, value] : registers) {
        packet.registers[id] = value;
    }
    packet.lighting_luts = std::make_shared<WexorPicaLightingLutState>();
    return packet;
}

// Iteration time x 1000 / (1/60 s) x 100%: an inverted per-iteration rate of 1 / 6e6.
void ReportFrameShare(benchmark::State& state) {
    state.counters["frame_pct_per_1000"] =
        benchmark::Counter(1.0 / 6e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecodeDrawState(benchmark::State& state) {
    const WexorPicaDrawPacket packet = ScenePacket();
    WexorPicaDecodedDrawState decoded;
    std::string error;
    if (!DecodeWexorPicaDrawState(packet, decoded, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet);
        benchmark::DoNotOptimize(DecodeWexorPicaDrawState(packet, decoded, &error));
        benchmark::DoNotOptimize(decoded);
    }
    ReportFrameShare(state);
}
BENCHMARK(BM_DecodeDrawState);

void BM_CopyDrawPacket(benchmark::State& state) {
    const WexorPicaDrawPacket packet = ScenePacket();
    auto copy = std::make_unique<WexorPicaDrawPacket>();
    for (auto _ : state) {
        benchmark::DoNotOptimize(packet);
        *copy = packet;
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    ReportFrameShare(state);
}
BENCHMARK(BM_CopyDrawPacket);

}  // namespace
