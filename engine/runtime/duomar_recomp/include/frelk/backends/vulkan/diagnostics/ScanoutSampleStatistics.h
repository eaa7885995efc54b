#pragma once
// What the scanout probe reduces one copied picture to: every 8th pixel of every 8th row, starting at the
// top-left pixel, counted black when its first three bytes are all below 5, averaged over those three
// bytes, and hashed with 64-bit FNV-1a over the same three bytes in memory order (the fourth byte is not
// read). The bytes stay in the swapchain format's own order, so a BGRA and an RGBA copy of one picture
// share the black count and the mean but not the hash. Pure: no device needed.
#include <cstdint>
#include <ostream>
#include <span>

namespace Frelk {

inline constexpr std::uint64_t kScanoutHashOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kScanoutHashPrime = 0x100000001b3ull;

struct ScanoutSampleStatistics {
    std::uint64_t samples = 0;
    std::uint64_t black = 0;
    double meanRgb = 0.0;  // 0 without samples
    std::uint64_t hash = kScanoutHashOffsetBasis;
};

// `pixels` holds width x height tightly packed 4-byte pixels, rows top to bottom; a shorter span gives no
// samples.
ScanoutSampleStatistics SampleScanout(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

// One row of the probe's table.
struct ScanoutProbeRow {
    std::uint64_t frame = 0;
    std::uint32_t image = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool nativePresented = false;
    ScanoutSampleStatistics statistics;
};

inline constexpr const char* kScanoutProbeHeader =
    "frame,image,width,height,native_presented,samples,black,mean_rgb,hash\n";

// Writes the row and its line feed; the mean in the stream's default formatting.
void WriteScanoutProbeRow(std::ostream& out, const ScanoutProbeRow& row);

}  // namespace Frelk
