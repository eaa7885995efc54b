#pragma once

// A histogram of frame times in eighths of a millisecond, with the counts over the 60 Hz and 30 Hz
// budgets. Recording is constant time and never allocates. Samples that are NaN, infinite or negative
// are counted as invalid and nothing else; 0 and -0 are valid.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Frelk::Renderer {

// Whether a millisecond sample counts in a frame-time record.
bool IsValidFrameMilliseconds(double milliseconds);

struct FrameTimeDistribution {
    // Bucket k counts samples from k/8 ms up to (k + 1)/8 ms; the last one counts 1024 ms and more.
    static constexpr std::size_t kBucketCount = 8193;
    static constexpr double kMillisecondsPerBucket = 0.125;
    static constexpr double kBudget60HzMilliseconds = 1000.0 / 60.0;
    static constexpr double kBudget30HzMilliseconds = 1000.0 / 30.0;

    std::array<std::uint64_t, kBucketCount> buckets{};
    std::uint64_t samples = 0;
    std::uint64_t invalid_samples = 0;
    std::uint64_t over_60hz_budget = 0;
    std::uint64_t over_30hz_budget = 0;
    double total_ms = 0.0;
    double maximum_ms = 0.0;

    void RecordMilliseconds(double milliseconds);
};

}  // namespace Frelk::Renderer
