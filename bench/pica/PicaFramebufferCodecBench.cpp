// Framebuffer codec at the top screen's size, next to a memcpy of the same bytes as the yardstick: each
// conversion should stay within ten times the copy.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/pica/framebuffer/PicaFramebufferCodec.h"

namespace {

using namespace Frelk::RendererDuomar;

constexpr std::uint32_t kWidth = 400;
constexpr std::uint32_t kHeight = 240;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 7));
    }
    return bytes;
}

void BM_MemcpyOfTheSameBytes(benchmark::State& state) {
    const std::vector<std::uint8_t> source = Pattern(kPixels * 4);
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_MemcpyOfTheSameBytes);

void BM_EncodeRgba8(benchmark::State& state) {
    const std::vector<std::uint8_t> image = Pattern(kPixels * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodePicaFramebuffer(image, kWidth, kHeight, kWidth, kHeight, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_EncodeRgba8);

void BM_DecodeRgba8(benchmark::State& state) {
    const std::vector<std::uint8_t> guest = Pattern(kPixels * 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodePicaFramebuffer(guest, kWidth, kHeight, 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * guest.size()));
}
BENCHMARK(BM_DecodeRgba8);

void BM_EncodeD24S8(benchmark::State& state) {
    std::vector<float> depth(kPixels);
    for (std::size_t i = 0; i < kPixels; ++i) {
        depth[i] = static_cast<float>(i) / static_cast<float>(kPixels);
    }
    const std::vector<std::uint8_t> stencil = Pattern(kPixels);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodePicaDepthStencil(depth, stencil, kWidth, kHeight, 3));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPixels * 4));
}
BENCHMARK(BM_EncodeD24S8);

void BM_DecodeD24S8(benchmark::State& state) {
    const std::vector<std::uint8_t> guest = Pattern(kPixels * 4);
    std::vector<float> depth;
    std::vector<std::uint8_t> stencil;
    for (auto _ : state) {
        DecodePicaDepthStencil(guest, kWidth, kHeight, 3, depth, stencil);
        benchmark::DoNotOptimize(depth.data());
        benchmark::DoNotOptimize(stencil.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * guest.size()));
}
BENCHMARK(BM_DecodeD24S8);

}  // namespace
