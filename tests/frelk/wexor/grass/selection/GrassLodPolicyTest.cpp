// The grass distance rules: retention edges, the policy's clamps, the bins, and the evaluator's shortcut
// against the full decision over dense sweeps.
#include "frelk/wexor/grass/selection/GrassLodPolicy.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Frelk::Wexor {
namespace {

// Serves both as an invalid distance and as the direction for nextafter when a test needs the next
// larger float.
constexpr float kInf = std::numeric_limits<float>::infinity();
// NaN compares unequal to everything, itself included, so it checks both the range test and the
// equality operator.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Everything except the draw distance keeps its default, and each test then overrides just the
// settings it is about.
InteractiveGrassSettings Settings(float drawDistance) {
    InteractiveGrassSettings settings;
    settings.Budget.DrawDistance = drawDistance;
    return settings;
}

// Going through BuildGrassLodPolicy means the tests see clamped values, as opposed to a policy
// filled in by hand.
GrassLodPolicy Policy(float drawDistance) {
    return BuildGrassLodPolicy(Settings(drawDistance));
}

TEST(GrassLodPolicyTest, BuildClampsFractionsAndSegments) {
    InteractiveGrassSettings settings = Settings(1000.0f);
    // The start is clamped to 1 first, and the end of 0.2 is then raised to it, so the end never
    // lies before the start.
    settings.Performance.LodStartFraction = 1.5f;
    settings.Performance.LodEndFraction = 0.2f;
    // Far blades may not have more segments than near ones, so 9 comes down to the 4 set on the
    // next line.
    settings.Performance.FarBladeSegments = 9;
    settings.Appearance.BladeSegments = 4;
    // A negative reference distance is replaced by the draw distance, here 1000.
    settings.Performance.LodReferenceDistance = -3.0f;
    settings.Performance.MidrangeClustersEnabled = true;
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    EXPECT_EQ(policy.lodStartFraction, 1.0f);
    EXPECT_EQ(policy.lodEndFraction, 1.0f);
    EXPECT_EQ(policy.farBladeSegments, 4);
    EXPECT_EQ(policy.bladeSegments, 4);
    EXPECT_EQ(policy.lodReferenceDistance, 1000.0f);
    EXPECT_FALSE(policy.farTufts);  // mid-range clusters replace tufts

    // The same settings object is reused. This time the start is raised to 0, and the end of 0.3
    // already lies after it and stays unchanged.
    settings.Performance.LodStartFraction = -0.5f;
    settings.Performance.LodEndFraction = 0.3f;
    settings.Performance.MidrangeClustersEnabled = false;
    const GrassLodPolicy second = BuildGrassLodPolicy(settings);
    EXPECT_EQ(second.lodStartFraction, 0.0f);
    EXPECT_EQ(second.lodEndFraction, 0.3f);
    EXPECT_TRUE(second.farTufts);
}

TEST(GrassLodPolicyTest, DefaultsAndEquality) {
    const GrassLodPolicy policy;
    EXPECT_EQ(policy.segmentLodStartDistance, 200.0f);
    EXPECT_EQ(policy.segmentLodEndDistance, 800.0f);
    EXPECT_EQ(policy.farTuftBladeCount, 5);
    EXPECT_EQ(policy, GrassLodPolicy{});
    GrassLodPolicy changed = policy;
    changed.segmentLodSoftness = 0.25f;
    EXPECT_FALSE(changed == policy);
    // Equality compares the fields as floats, so a policy holding a NaN differs even from itself.
    // A comparison of raw bytes would call the two equal.
    GrassLodPolicy nan = policy;
    nan.farDensity = kNaN;
    EXPECT_FALSE(nan == nan);
}

TEST(GrassLodPolicyTest, DistancesOutsideTheRangeDrawNothing) {
    const GrassLodPolicy policy = Policy(1000.0f);
    // The whole decision is compared, so the values of its other fields are fixed for a rejected
    // distance too, and the evaluator has to return the same ones.
    const GrassLodDecision invalid{false, 1, 2, 1.0f, false};
    // The edges are tight: the first float above the draw distance and a negative number very
    // close to 0 must both be rejected, without any tolerance.
    for (float distance : {-1.0f, std::nextafter(1000.0f, kInf), kInf, -kInf, kNaN, -1e-30f}) {
        EXPECT_EQ(GrassLodRetention(policy, distance), 0.0f) << distance;
        EXPECT_EQ(GrassLodRetentionUpperBound(policy, distance), 0.0f) << distance;
        EXPECT_EQ(ResolveGrassLodWithStableVisibility(policy, distance, 0.0f), invalid) << distance;
        EXPECT_EQ(GrassLodEvaluator(policy).Resolve(distance, 0.0f), invalid) << distance;
    }
    // With a draw distance of 0 or less even distance 0 is refused, although 0 does not exceed 0.
    for (float drawDistance : {0.0f, -5.0f}) {
        EXPECT_EQ(ResolveGrassLodWithStableVisibility(Policy(drawDistance), 0.0f, 0.0f), invalid) << drawDistance;
    }
    // The last valid distance is computed normally, and -0 is a distance of 0.
    EXPECT_GT(GrassLodRetention(policy, 1000.0f), 0.0f);
    // Negative zero compares equal to 0, so it passes a "less than 0" check. A check of the sign
    // bit would reject it.
    EXPECT_EQ(GrassLodRetention(policy, -0.0f), 1.0f);
    EXPECT_EQ(ResolveGrassLodWithStableVisibility(policy, -0.0f, 0.5f),
              ResolveGrassLodWithStableVisibility(policy, 0.0f, 0.5f));
    EXPECT_TRUE(ResolveGrassLodWithStableVisibility(policy, -0.0f, 0.5f).visible);
}

// The rule is inclusive: a blade is drawn when its stable value is at most the retention.
TEST(GrassLodPolicyTest, BladeAtItsRetentionIsVisible) {
    const GrassLodPolicy policy = Policy(1000.0f);
    for (float distance : {500.0f, 700.0f, 900.0f, 1000.0f}) {
        const float retention = GrassLodRetention(policy, distance);
        // A retention strictly between 0 and 1 is needed here, since the test below uses the next
        // float above it as a stable value that must fail.
        ASSERT_GT(retention, 0.0f);
        ASSERT_LT(retention, 1.0f);
        EXPECT_TRUE(ResolveGrassLodWithStableVisibility(policy, distance, retention).visible) << distance;
        // One float step above the retention is already invisible, so the comparison may not be
        // rounded or softened.
        EXPECT_FALSE(ResolveGrassLodWithStableVisibility(policy, distance, std::nextafter(retention, 1.0f)).visible)
            << distance;
        EXPECT_EQ(ResolveGrassLodWithStableVisibility(policy, distance, retention).retention, retention);
    }
}

TEST(GrassLodPolicyTest, BeyondTheReferenceDistanceDensityFallsWithTheSquare) {
    InteractiveGrassSettings settings = Settings(1000.0f);
    // The reference is set to half the draw distance, which leaves a range of 500 to 1000 in which
    // the falloff can be seen.
    settings.Performance.LodReferenceDistance = 500.0f;
    settings.Performance.FarTuftsEnabled = false;
    settings.Performance.FarDensity = 0.4f;
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    for (float distance = 510.0f; distance <= 1000.0f; distance += 10.0f) {
        // At distance 1000, t is 2 and the retention is 0.4 / 4 = 0.1. The expected value is
        // computed in double, hence the small tolerance.
        const double t = distance / 500.0;
        EXPECT_NEAR(GrassLodRetention(policy, distance), 0.4 / (t * t), 1e-6) << distance;
    }
    // At the reference itself the value is exactly the far density, so the two rules meet without
    // a jump.
    EXPECT_EQ(GrassLodRetention(policy, 500.0f), 0.4f);
}

TEST(GrassLodPolicyTest, StartFractionOneKeepsFullDensityToTheReference) {
    InteractiveGrassSettings settings = Settings(1000.0f);
    // The end fraction is raised to the start, so no distance remains before the reference in
    // which density could ramp down.
    settings.Performance.LodStartFraction = 1.0f;
    settings.Performance.FarTuftsEnabled = false;
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    for (float distance : {0.0f, 250.0f, 999.0f, 1000.0f}) {
        EXPECT_EQ(GrassLodRetention(policy, distance), 1.0f) << distance;
    }
}

TEST(GrassLodPolicyTest, TransitionWithoutTuftsMakesSingleBladesOnly) {
    InteractiveGrassSettings settings = Settings(1000.0f);
    settings.Performance.FarTuftsEnabled = false;
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    int single = 0;
    int pairs = 0;
    // The stable values i / 4000 spread evenly over 0 up to, but not including, 1 and stand in for
    // a field of blades.
    for (int i = 0; i < 4000; ++i) {
        const float v = static_cast<float>(i) / 4000.0f;
        const GrassLodDecision near = ResolveGrassLodWithStableVisibility(policy, 100.0f, v);
        EXPECT_EQ(near.bladesPerInstance, 2);
        // Distance 850 lies inside the transition, where the stable value decides between one
        // blade and two. At 100 all instances have two, and at 1000 all have one.
        const GrassLodDecision mid = ResolveGrassLodWithStableVisibility(policy, 850.0f, v);
        EXPECT_FALSE(mid.tuft);
        (mid.bladesPerInstance == 1 ? single : pairs)++;
        const GrassLodDecision far = ResolveGrassLodWithStableVisibility(policy, 1000.0f, v);
        EXPECT_EQ(far.bladesPerInstance, 1);
        EXPECT_FALSE(far.tuft);
    }
    // Both kinds must occur, otherwise the change would be a hard switch and not a gradual
    // transition.
    EXPECT_GT(single, 0);
    EXPECT_GT(pairs, 0);

    settings.Performance.FarTuftsEnabled = true;
    const GrassLodPolicy tufts = BuildGrassLodPolicy(settings);
    // The same distance gives a tuft once the setting is on, so the checks above depend on the
    // setting and not on the distance chosen. The low stable value of 0.01 picks a blade that is
    // kept early.
    EXPECT_TRUE(ResolveGrassLodWithStableVisibility(tufts, 1000.0f, 0.01f).tuft);
}

// A count of 0 must give the same curve as 1, in the retention and in its upper bound alike, over
// the full range of distances.
TEST(GrassLodPolicyTest, TuftBladeCountZeroActsAsOne) {
    InteractiveGrassSettings settings = Settings(1000.0f);
    settings.Performance.FarTuftDensity = 2.0f;
    settings.Performance.FarTuftBladeCount = 0;
    const GrassLodPolicy zero = BuildGrassLodPolicy(settings);
    settings.Performance.FarTuftBladeCount = 1;
    const GrassLodPolicy one = BuildGrassLodPolicy(settings);
    for (float distance = 0.0f; distance <= 1000.0f; distance += 12.5f) {
        EXPECT_EQ(GrassLodRetention(zero, distance), GrassLodRetention(one, distance)) << distance;
        EXPECT_EQ(GrassLodRetentionUpperBound(zero, distance), GrassLodRetentionUpperBound(one, distance)) << distance;
    }
}

// With a tuft density above 1 the bound rounds differently from the retention; it must still never fall
// below it, or the walks would drop a blade whose stable value equals its retention.
TEST(GrassLodPolicyTest, UpperBoundNeverBelowTheRetention) {
    // Each row varies the tuft settings that enter the bound. The last row keeps a density above 1
    // but switches tufts off.
    struct Case {
        float tuftDensity;
        std::uint8_t tuftBlades;
        bool tufts;
    };
    for (const Case& c : std::vector<Case>{{1.0f, 5, true}, {2.5f, 5, true}, {4.0f, 3, true}, {3.0f, 5, false}}) {
        InteractiveGrassSettings settings = Settings(1000.0f);
        settings.Performance.FarTuftDensity = c.tuftDensity;
        settings.Performance.FarTuftBladeCount = c.tuftBlades;
        settings.Performance.FarTuftsEnabled = c.tufts;
        const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
        // Steps of 0.5 are exact in a float, so the sweep hits 1000 itself and covers 2001
        // distances.
        for (float distance = 0.0f; distance <= 1000.0f; distance += 0.5f) {
            EXPECT_GE(GrassLodRetentionUpperBound(policy, distance), GrassLodRetention(policy, distance))
                << distance << " density " << c.tuftDensity;
        }
    }
}

TEST(GrassLodPolicyTest, BinsOfEverySegmentAndBladeCount) {
    // One flag per bin shows that no two combinations of segments and blades share a bin.
    std::vector<bool> seen(kGrassSelectionBinCount, false);
    for (int segments = 1; segments <= 12; ++segments) {
        for (int blades = 1; blades <= 2; ++blades) {
            const GrassLodDecision decision{true, static_cast<std::uint8_t>(segments),
                                            static_cast<std::uint8_t>(blades), 1.0f, false};
            const std::uint32_t bin = GrassSelectionBin(decision);
            // Twelve segment counts times two blade counts fill bins 0 to 23. The assertion also
            // stops the test before the flag list is indexed with a bad value.
            ASSERT_LT(bin, 24u);
            EXPECT_FALSE(seen[bin]) << segments << "x" << blades;
            seen[bin] = true;
            // A tuft goes to bin 24 whatever its segment and blade counts are.
            GrassLodDecision tuft = decision;
            tuft.tuft = true;
            EXPECT_EQ(GrassSelectionBin(tuft), 24u);
        }
    }
    struct Clamped {
        std::uint8_t segments, blades;
        std::uint32_t bin;
    };
    // Values are clamped to 1..12 segments and 1..2 blades, and the bin is then 2 x (segments - 1)
    // + (blades - 1). For 13 x 1 that is 2 x 11 + 0 = 22, and for 200 x 7 it is 2 x 11 + 1 = 23.
    for (const Clamped& c : std::vector<Clamped>{{0, 0, 0}, {0, 2, 1}, {13, 1, 22}, {200, 7, 23}, {1, 1, 0}}) {
        EXPECT_EQ(GrassSelectionBin({true, c.segments, c.blades, 1.0f, false}), c.bin)
            << int(c.segments) << "x" << int(c.blades);
    }
}

TEST(GrassLodPolicyTest, SegmentsCrossFadeBetweenThreeLevels) {
    InteractiveGrassSettings settings = Settings(1000.0f);
    settings.Appearance.BladeSegments = 8;
    settings.Performance.FarBladeSegments = 2;
    const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
    // Thirteen counters give each segment count from 0 to 12 its own slot.
    std::vector<int> counts(13, 0);
    for (int i = 0; i < 3000; ++i) {
        const float v = static_cast<float>(i) / 3000.0f;
        // Distance 150 lies before the segment range and 800 is its end, so the level there must
        // not depend on the stable value.
        EXPECT_EQ(ResolveGrassLodWithStableVisibility(policy, 150.0f, v).segments, 8);
        EXPECT_EQ(ResolveGrassLodWithStableVisibility(policy, 800.0f, v).segments, 2);
        counts[ResolveGrassLodWithStableVisibility(policy, 500.0f, v).segments]++;
    }
    // Halfway through the segment range every blade has the middle level max(2, (8 + 1) / 2) = 4.
    EXPECT_EQ(counts[4], 3000);
}

// The evaluator's shortcut must reproduce the full decision exactly, also at the boundaries where it
// starts to apply.
TEST(GrassLodPolicyTest, EvaluatorEqualsTheFullDecision) {
    // Reference and segment distances are in world units. The tuft transition is a fraction, which
    // is multiplied by the reference distance further down.
    struct Variant {
        float reference;
        float segmentStart, segmentEnd;
        float softness;
        float tuftTransition;
        float tuftDensity;
        std::uint8_t tuftBlades;
        bool tufts;
    };
    // The rows include awkward input on purpose: a segment range of no length (500 to 500), one
    // that runs backwards (900 to 100), softness 0 and 2, a negative tuft transition and a tuft of
    // 0 blades.
    const std::vector<Variant> variants{
        {0.0f, 200.0f, 800.0f, 0.5f, 0.2f, 1.0f, 5, true},     {600.0f, 100.0f, 300.0f, 0.0f, 0.0f, 2.0f, 3, true},
        {0.0f, 500.0f, 500.0f, 1.0f, 0.1f, 0.5f, 0, true},     {700.0f, 0.0f, 950.0f, 2.0f, 0.3f, 1.0f, 5, false},
        {400.0f, 900.0f, 100.0f, 0.25f, -0.1f, 1.5f, 8, true},
    };
    for (const Variant& variant : variants) {
        InteractiveGrassSettings settings = Settings(1000.0f);
        settings.Performance.LodReferenceDistance = variant.reference;
        settings.Performance.SegmentLodStartDistance = variant.segmentStart;
        settings.Performance.SegmentLodEndDistance = variant.segmentEnd;
        settings.Performance.SegmentLodSoftness = variant.softness;
        settings.Performance.TuftTransitionFraction = variant.tuftTransition;
        settings.Performance.FarTuftDensity = variant.tuftDensity;
        settings.Performance.FarTuftBladeCount = variant.tuftBlades;
        settings.Performance.FarTuftsEnabled = variant.tufts;
        settings.Appearance.BladeSegments = 6;
        settings.Performance.FarBladeSegments = 2;
        const GrassLodPolicy policy = BuildGrassLodPolicy(settings);
        const GrassLodEvaluator evaluator(policy);

        // The boundaries are taken from the built policy and not from the row, because building
        // may replace or clamp what the row asked for.
        const float reference = policy.lodReferenceDistance;
        // This is the distance at which the tuft transition is over. For a reference of 600, an
        // end fraction of 1 and no transition it would be 600.
        const float tuftEnd = reference * (policy.lodEndFraction + policy.tuftTransitionFraction);
        std::vector<float> distances{policy.segmentLodEndDistance, tuftEnd, 1000.0f, 0.0f};
        // The nearest float on either side of each boundary is added, since a < in place of a <=
        // would show up only there.
        for (float d : {policy.segmentLodEndDistance, tuftEnd}) {
            distances.push_back(std::nextafter(d, 0.0f));
            distances.push_back(std::nextafter(d, kInf));
        }
        // A step of 0.37 avoids round numbers, and running to 1001 takes in distances past the
        // draw distance, where both sides must reject.
        for (float d = 0.0f; d <= 1001.0f; d += 0.37f) {
            distances.push_back(d);
        }
        int shortcuts = 0;
        for (float d : distances) {
            // Steps of 1/256 are exact in a float and include both 0 and 1.
            for (int i = 0; i <= 256; ++i) {
                const float v = static_cast<float>(i) / 256.0f;
                const GrassLodDecision expected = ResolveGrassLodWithStableVisibility(policy, d, v);
                const GrassLodDecision actual = evaluator.Resolve(d, v);
                // An assertion is used so that the first mismatch ends the test. The loops run
                // several hundred thousand times for each row.
                ASSERT_EQ(actual, expected) << "d " << d << " v " << v << " reference " << variant.reference;
                // The condition is added as 0 or 1. It counts samples past both boundaries and
                // still within the draw distance, where the shortcut can apply.
                shortcuts += d >= tuftEnd && d >= policy.segmentLodEndDistance && d <= 1000.0f;
            }
        }
        // When the evaluator reports a shortcut, some samples must have reached its region.
        // Otherwise the equality above would pass without ever testing it.
        if (evaluator.FarShortcut()) {
            EXPECT_GT(shortcuts, 0);
        }
    }
}

}  // namespace
}  // namespace Frelk::Wexor
