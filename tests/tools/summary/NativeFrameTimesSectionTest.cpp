// The frame-time quantiles (upper edge of the bucket holding them, lowered to the largest sample; the
// largest sample for the overflow bucket) and the "frame_times" object, over histograms filled by the
// real recorder.

#include "tools/summary/NativeFrameTimesSection.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/diagnostics/FrameTimeDistribution.h"

namespace {

using WexorA32Window::BuildFrameTimesSection;
using WexorA32Window::FrameTimeUpperQuantileMs;

// In the first case the median falls in the bucket from 10.0 to 10.125, so its upper edge is
// reported. The 95th percentile falls on the tenth sample, whose bucket ends at 40.125, and is
// lowered to the maximum of 40.0. The last two cases fix the limits: a frame of exactly 1000/60 ms
// is not over budget, while exactly 1024 ms already counts as overflow.
TEST(FrameTimesSectionTest, QuantilesAreBucketUpperEdgesLoweredToTheMaximum) {
    const struct {
        const char* name;
        std::vector<double> samples;
        double p50, p95, p99, mean;
        std::uint64_t over60, overflow;
    } cases[] = {
        {"nine of 10 ms and one of 40 ms",
         {10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 40.0},
         10.125,
         40.0,
         40.0,
         13.0,
         1,
         0},
        {"all above 1024 ms", {1500.0, 2000.0, 1100.0}, 2000.0, 2000.0, 2000.0, 1533.3333333333333, 3, 3},
        {"exactly one 60 Hz budget", {1000.0 / 60.0}, 1000.0 / 60.0, 1000.0 / 60.0, 1000.0 / 60.0, 1000.0 / 60.0, 0, 0},
        {"exactly 1024 ms", {1024.0}, 1024.0, 1024.0, 1024.0, 1024.0, 1, 1},
    };
    for (const auto& c : cases) {
        Frelk::Renderer::FrameTimeDistribution distribution;
        for (const double sample : c.samples) {
            distribution.RecordMilliseconds(sample);
        }
        // Exact comparison is possible because bucket edges are multiples of 0.125, which a double
        // holds exactly, and the other results are recorded samples returned unchanged.
        EXPECT_EQ(FrameTimeUpperQuantileMs(distribution, 0.5), c.p50) << c.name;
        EXPECT_EQ(FrameTimeUpperQuantileMs(distribution, 0.95), c.p95) << c.name;
        EXPECT_EQ(FrameTimeUpperQuantileMs(distribution, 0.99), c.p99) << c.name;
        const nlohmann::ordered_json section = BuildFrameTimesSection(&distribution);
        std::vector<std::string> keys;
        for (const auto& item : section.items())
            keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"samples", "invalid_samples", "quantile_resolution_ms",
                                                  "overflow_samples", "p50_upper_ms", "p95_upper_ms", "p99_upper_ms",
                                                  "maximum_ms", "mean_ms", "over_60hz_budget", "over_30hz_budget"}))
            << c.name;
        EXPECT_EQ(section.at("samples"), c.samples.size()) << c.name;
        EXPECT_EQ(section.at("quantile_resolution_ms"), 0.125) << c.name;
        EXPECT_EQ(section.at("overflow_samples"), c.overflow) << c.name;
        EXPECT_EQ(section.at("p50_upper_ms"), c.p50) << c.name;
        EXPECT_EQ(section.at("p95_upper_ms"), c.p95) << c.name;
        // The mean comes from a division, 4600 / 3 in the second case, so a few units in the last
        // place are allowed.
        EXPECT_DOUBLE_EQ(section.at("mean_ms").get<double>(), c.mean) << c.name;
        EXPECT_EQ(section.at("over_60hz_budget"), c.over60) << c.name;
        ASSERT_TRUE(section.at("p99_upper_ms").is_number_float()) << c.name;
    }
}

TEST(FrameTimesSectionTest, NoSamplesOrNoDistributionIsNull) {
    Frelk::Renderer::FrameTimeDistribution distribution;
    // A negative time is counted as invalid and not as a sample, so the distribution still counts
    // as empty. The quantile then has no value, and the section is null instead of an object full
    // of zeros that would look like measurements.
    distribution.RecordMilliseconds(-1.0);  // invalid only
    EXPECT_EQ(FrameTimeUpperQuantileMs(distribution, 0.5), std::nullopt);
    EXPECT_TRUE(BuildFrameTimesSection(&distribution).is_null());
    EXPECT_TRUE(BuildFrameTimesSection(nullptr).is_null());
}

}  // namespace
