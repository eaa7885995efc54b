// Texture decoding on a texture-cache miss, per MiB of RGBA8 output, next to a memcpy of the same output bytes
// as the yardstick: RGBA8 and RGB565 should stay within ten times the copy, ETC1 within fifty.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/pica/textures/PicaTextureDecode.h"

namespace {

// 512 × 512 pixels: 1 MiB of RGBA8 output.
constexpr std::uint16_t kEdge = 512;
constexpr std::size_t kOutputBytes = std::size_t{kEdge} * kEdge * 4;

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 7));
    }
    return bytes;
}

void BM_MemcpyOfTheOutputBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> source = Pattern(kOutputBytes);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutputBytes));
}
BENCHMARK(BM_MemcpyOfTheOutputBytes);

// Argument: the PICA format number; the stored size follows from the bits per pixel.
void BM_DecodeFormat(benchmark::State& state) {
    const auto format = static_cast<std::uint8_t>(state.range(0));
    const std::size_t bits = format == 0 ? 32 : format == 3 ? 16 : 4;
    const std::vector<std::uint8_t> stored = Pattern(std::size_t{kEdge} * kEdge * bits / 8);
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        if (!Wexor::Renderer::DecodePicaTextureRgba8(format, kEdge, kEdge, stored, out)) {
            state.SkipWithError("decoding failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kOutputBytes));
}
// RGBA8 (0), RGB565 (3), L4 (10), ETC1 (12).
BENCHMARK(BM_DecodeFormat)->Arg(0)->Arg(3)->Arg(10)->Arg(12);

}  // namespace
