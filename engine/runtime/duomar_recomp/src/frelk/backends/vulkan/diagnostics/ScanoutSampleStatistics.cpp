// The sparse statistics of one presented picture, and its CSV row.

#include "frelk/backends/vulkan/diagnostics/ScanoutSampleStatistics.h"

namespace Frelk {

// Samples every eighth pixel across and down a tightly packed picture of four bytes per pixel, and
// writes the resulting figures as a CSV row. A buffer too short for the stated size yields the
// default statistics.
ScanoutSampleStatistics SampleScanout(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    ScanoutSampleStatistics statistics;
    if (pixels.size() < static_cast<std::uint64_t>(width) * height * 4) {
        return statistics;
    }
    std::uint64_t sum = 0;
    // A 20 x 10 picture gives columns 0, 8, 16 and rows 0, 8, so six samples.
    for (std::uint64_t y = 0; y < height; y += 8) {
        for (std::uint64_t x = 0; x < width; x += 8) {
            const std::uint8_t* pixel = pixels.data() + (y * width + x) * 4;
            for (int i = 0; i < 3; ++i) {
                sum += pixel[i];
                statistics.hash = (statistics.hash ^ pixel[i]) * kScanoutHashPrime;
            }
            // All three channels must be below 5: (4,4,4) counts, (5,0,0) does not.
            statistics.black += pixel[0] < 5 && pixel[1] < 5 && pixel[2] < 5 ? 1 : 0;
            ++statistics.samples;
        }
    }
    if (statistics.samples != 0) {
        statistics.meanRgb = static_cast<double>(sum) / (3.0 * static_cast<double>(statistics.samples));
    }
    return statistics;
}

// The column order must match the header written to the same file.
void WriteScanoutProbeRow(std::ostream& out, const ScanoutProbeRow& row) {
    const ScanoutSampleStatistics& s = row.statistics;
    out << row.frame << ',' << row.image << ',' << row.width << ',' << row.height << ','
        << (row.nativePresented ? 1 : 0) << ',' << s.samples << ',' << s.black << ',' << s.meanRgb << ',' << s.hash
        << '\n';
}

}  // namespace Frelk
