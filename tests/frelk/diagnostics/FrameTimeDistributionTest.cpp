// The frame-time histogram, its budgets and the slowest-frame samples.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include <gtest/gtest.h>

#include "frelk/diagnostics/FrameTimeDistribution.h"
#include "frelk/diagnostics/SlowFrameSamples.h"

namespace {

using Frelk::Renderer::FrameTimeDistribution;

// A recorded time either raises one bucket together with the sample count, total and maximum, or,
// if it is negative or not finite, raises the invalid count alone. The histogram tests check this
// with a new distribution per value and then with six values around the two budgets. The
// slow-frame tests fill a record of 16 slots, each with a frame number, a time and a breakdown of
// two parts, and check that insertion keeps it sorted from slowest to fastest.
constexpr std::size_t kLastBucket = FrameTimeDistribution::kBucketCount - 1;

TEST(FrameTimeDistribution, SamplesLandInTheirBucketsAndInvalidOnesOnlyCount) {
    struct Case {
        double milliseconds;
        long bucket;  // -1: invalid
    };
    // The buckets are 0.125 ms wide: 16.7 / 0.125 is 133.6, which lands in bucket 133, and 0.125
    // itself opens bucket 1. 1024 - 0.125 lands one below the last bucket, which takes 1024 and
    // everything finite above it.
    const Case cases[] = {
        {1024.0, static_cast<long>(kLastBucket)},
        {5000.0, static_cast<long>(kLastBucket)},
        {1023.9, static_cast<long>(kLastBucket) - 1},
        {1024.0 - 0.125, static_cast<long>(kLastBucket) - 1},
        {0.0, 0},
        {-0.0, 0},
        {0.124, 0},
        {0.125, 1},
        {16.7, 133},
        {-1.0, -1},
        {std::numeric_limits<double>::quiet_NaN(), -1},
        {std::numeric_limits<double>::infinity(), -1},
        {-std::numeric_limits<double>::infinity(), -1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.milliseconds);
        FrameTimeDistribution distribution;
        distribution.RecordMilliseconds(test.milliseconds);
        // The sum over all buckets shows that a sample was counted once in total, which the check
        // of its own bucket alone could not show.
        const std::uint64_t counted =
            std::accumulate(distribution.buckets.begin(), distribution.buckets.end(), std::uint64_t{0});
        if (test.bucket < 0) {
            EXPECT_EQ(distribution.invalid_samples, 1u);
            EXPECT_EQ(distribution.samples, 0u);
            EXPECT_EQ(counted, 0u);
            // A NaN or an infinity added to the total would spoil it for all later samples, so an
            // invalid value must leave the sums untouched.
            EXPECT_EQ(distribution.total_ms, 0.0);
            EXPECT_EQ(distribution.maximum_ms, 0.0);
        } else {
            EXPECT_EQ(distribution.invalid_samples, 0u);
            EXPECT_EQ(distribution.samples, 1u);
            EXPECT_EQ(counted, 1u);
            EXPECT_EQ(distribution.buckets[static_cast<std::size_t>(test.bucket)], 1u);
            EXPECT_EQ(distribution.total_ms, test.milliseconds);
        }
    }
}

// The neighbouring doubles from nextafter make the limits exact. Over the 60 Hz period are its
// upper neighbour, the 30 Hz period and that period's upper neighbour, which makes 3; over the 30
// Hz period is only the last of these, which makes 1.
TEST(FrameTimeDistribution, BudgetsCountOnlyFramesStrictlyLongerThanTheirPeriod) {
    const double period60 = 1000.0 / 60.0;
    const double period30 = 1000.0 / 30.0;
    FrameTimeDistribution distribution;
    for (double milliseconds : {std::nextafter(period60, 0.0), period60, std::nextafter(period60, 100.0), period30,
                                std::nextafter(period30, 100.0), 2.0}) {
        distribution.RecordMilliseconds(milliseconds);
    }
    EXPECT_EQ(distribution.samples, 6u);
    EXPECT_EQ(distribution.over_60hz_budget, 3u);
    EXPECT_EQ(distribution.over_30hz_budget, 1u);
    EXPECT_EQ(distribution.maximum_ms, std::nextafter(period30, 100.0));
}

using Samples = Frelk::Renderer::SlowFrameSamples<2, 16>;

// Each frame is slower than those before it, so each is inserted at the front and moves the others
// back. The 17th pushes out frame 1, which leaves frame 17 in slot 0 and frame 2 in slot 15, with
// the breakdown moving along with its frame.
TEST(SlowFrameSamples, KeepsTheSixteenSlowestInDescendingOrder) {
    Samples samples;
    for (std::uint64_t frame = 1; frame <= 17; ++frame) {
        samples.Record(frame, static_cast<double>(frame), {static_cast<double>(frame) / 2, 0.25});
    }
    ASSERT_EQ(samples.count, 16u);
    for (std::size_t slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(samples.entries[slot].frame, 17 - slot);
        EXPECT_EQ(samples.entries[slot].milliseconds, static_cast<double>(17 - slot));
        EXPECT_EQ(samples.entries[slot].breakdown, (std::array<double, 2>{(17.0 - slot) / 2, 0.25}));
    }

    // Not slower than any of a full record: ignored, like invalid totals.
    samples.Record(100, 2.0, {});
    samples.Record(101, std::numeric_limits<double>::quiet_NaN(), {});
    samples.Record(102, -5.0, {});
    // Checking the last slot is enough: an entry added at the end would replace frame 2, and one
    // inserted further up would move frame 3 here. The 2.0 ms of frame 100 equals the time of
    // frame 2, and a tie does not displace it.
    EXPECT_EQ(samples.entries[15].frame, 2u);
}

// The order grows as 1, then 1 2, then 1 3 2, then 1 3 4 2: frame 3 ties with frame 1 at 30 ms and
// goes behind it, and frame 4 fits between 30 and 10.
TEST(SlowFrameSamples, AnEqualFrameGoesBehindTheOneAlreadyHeld) {
    Samples samples;
    samples.Record(1, 30.0, {});
    samples.Record(2, 10.0, {});
    samples.Record(3, 30.0, {});
    samples.Record(4, 20.0, {});
    ASSERT_EQ(samples.count, 4u);
    const std::uint64_t expected[] = {1, 3, 4, 2};
    for (std::size_t slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(samples.entries[slot].frame, expected[slot]);
    }
}

}  // namespace
