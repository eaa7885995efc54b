// Sector masks and the two accumulation rules of a section: which candidate owns which directions, what
// stays open, and how the centre rule's quantisation compares with exact intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/SectionAccumulation.h"
#include "frelk/wexor/gi/reference/SectorMask.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
// Checks sector masks first and then whole sections, comparing the library with expectations
// worked out separately. Small helpers build a lobe and one-piece candidates, and restate where a
// sector's centre lies and which mask bits are set. The mask tests pin down half-open ranges,
// wrapping and clamping, on which the section tests then rely. Those run the same candidates under
// the centre rule, which fills owners and a mask, and under continuous intervals, which fill an
// interval list. Analytic weights over plain angle ranges are the yardstick for both, and the last
// test measures how far the two rules drift apart.
constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A lobe leaning toward the section tangent, so that weights differ across the section.
SectionSetup Lobe(double a = 0.8, double b = 0.6) {
    SectionSetup setup;
    setup.Valid = true;
    setup.Point = {0.0, 0.0, -4.0};
    setup.ViewDir = {0.0, 0.0, 1.0};
    setup.Tangent = {1.0, 0.0, 0.0};
    // The x part lies along the tangent and the z part along the view direction, so this vector
    // agrees with LobeA and LobeB below. It has unit length only if a² + b² = 1, as with 0.64 +
    // 0.36 for the defaults; callers must keep to that.
    setup.LobeNormal = {b, 0.0, a};
    setup.Normal = setup.LobeNormal;
    setup.LobeA = a;
    setup.LobeB = b;
    return setup;
}

// Builds a candidate with a single piece and stores the bounds as given. Nothing is wrapped here,
// so callers pass lo below hi within [-pi, pi].
Candidate Covering(double lo, double hi, Rgb radiance) {
    Candidate c;
    c.Pieces = 1;
    c.Lo[0] = lo;
    c.Hi[0] = hi;
    c.Radiance = radiance;
    return c;
}

// The half step puts the angle in the middle of sector j, counted from -pi. With S = 4 the centres
// are -3pi/4, -pi/4, pi/4 and 3pi/4.
double Centre(std::uint32_t j, std::uint32_t S) {
    return -kPi + (j + 0.5) * 2.0 * kPi / S;
}

// Scans all 256 bits whatever sector count the mask was built for, so a stray bit above S shows up
// in the comparison. The indices come out in ascending order.
std::vector<std::uint32_t> SetBits(const SectorMask& mask) {
    std::vector<std::uint32_t> bits;
    for (std::uint32_t j = 0; j < 256; ++j) {
        if ((mask.Words[j / 32] >> (j % 32)) & 1u) {
            bits.push_back(j);
        }
    }
    return bits;
}

TEST(SectorMask, CentreRuleRangesCoverExactlyTheCentresInside) {
    struct Case {
        double lo, hi;
        std::uint32_t S;
        std::uint32_t first, end;
    };
    // Expected ranges are half-open, and even empty ones are fixed exactly. [3.0, pi) with S = 8
    // lies past all the centres and gives 8, 8, while equal, reversed or NaN bounds and S = 0 give
    // 0, 0. Bounds beyond the circle are clamped, not wrapped: -10 to 10 is simply all 16 sectors.
    const std::vector<Case> cases = {
        {-kPi / 4, kPi / 4, 4, 1, 2},  // the centre -pi/4 is inside, pi/4 is not
        {3.0, kPi, 8, 8, 8},           // between the last centre (2.75) and pi
        {-kPi, 3.5 - 2 * kPi, 8, 0, 0},
        {-kPi, kPi, 300, 0, 256},  // more than a mask holds is read as 256
        {1.0, 1.0, 8, 0, 0},
        {2.0, 1.0, 8, 0, 0},
        {kNaN, 1.0, 8, 0, 0},
        {-1.0, kNaN, 8, 0, 0},
        {-1.0, 1.0, 0, 0, 0},
        {-10.0, 10.0, 16, 0, 16},
    };
    for (const Case& c : cases) {
        const auto range = CentreRuleRange(c.lo, c.hi, c.S);
        EXPECT_EQ(range.first, c.first) << c.lo << " " << c.hi << " S " << c.S;
        EXPECT_EQ(range.second, c.end) << c.lo << " " << c.hi << " S " << c.S;
        // The bounds are rounded to float first, so the case with a centre right on -pi/4 also
        // checks that single precision falls on the same side as double.
        const auto single = CentreRuleRangeF32(static_cast<float>(c.lo), static_cast<float>(c.hi), c.S);
        EXPECT_EQ(single, range) << c.lo << " " << c.hi << " S " << c.S;
    }
    // Against the definition on many intervals: sector j is covered exactly when lo <= centre_j < hi.
    std::mt19937 random(7);
    // Reaches past pi on both sides, so bounds outside the circle are drawn too. Since lo and hi
    // are independent, many pairs are reversed and must cover nothing.
    std::uniform_real_distribution<double> angle(-4.0, 4.0);
    for (int i = 0; i < 2000; ++i) {
        const double lo = angle(random), hi = angle(random);
        // Runs through the counts 1 to 97, which include many that are neither powers of two nor
        // multiples of the 32-bit word size.
        const std::uint32_t S = 1 + static_cast<std::uint32_t>(i % 97);
        const auto [first, end] = CentreRuleRange(lo, hi, S);
        for (std::uint32_t j = 0; j < S; ++j) {
            const bool inside = lo < hi && lo <= Centre(j, S) && Centre(j, S) < hi;
            EXPECT_EQ(j >= first && j < end, inside) << lo << " " << hi << " S " << S << " j " << j;
        }
    }
}

TEST(SectorMask, CoverWrapsSetsAndCounts) {
    struct Case {
        double lo, hi;
        std::uint32_t S;
        std::vector<std::uint32_t> bits;
    };
    std::vector<std::uint32_t> all256(256);
    for (std::uint32_t j = 0; j < 256; ++j) {
        all256[j] = j;
    }
    // Unlike the plain range, covering wraps. [2.0, 4.0] with S = 4 becomes [2.0, pi) and [-pi,
    // -2.28), which hold the centres 2.356 and -2.356, hence sectors 3 and 0. A length of 7.0
    // exceeds a full turn and takes every sector.
    const std::vector<Case> cases = {
        {-kPi / 4, kPi / 4, 4, {1}},
        {3.0, 3.5, 8, {}},                          // wraps into [3.0, pi) and [-pi, 3.5 - 2 pi): no centre
        {2.0, 4.0, 4, {0, 3}},                      // wraps past pi onto the first sector
        {2.0 + 2 * kPi, 4.0 + 2 * kPi, 4, {0, 3}},  // a whole turn later
        {2.0 - 4 * kPi, 4.0 - 4 * kPi, 4, {0, 3}},
        {-kPi, kPi, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {0.0, 7.0, 3, {0, 1, 2}},
        {-kPi, kPi, 300, all256},
        {1.0, 0.5, 8, {}},
        {kNaN, 0.5, 8, {}},
        {-kPi, kPi, 0, {}},
    };
    for (const Case& c : cases) {
        const SectorMask mask = CoverInterval(c.lo, c.hi, c.S);
        EXPECT_EQ(SetBits(mask), c.bits) << c.lo << " " << c.hi << " S " << c.S;
        EXPECT_EQ(CountSectors(mask), c.bits.size());
    }

    struct Range {
        std::uint32_t first, end, count;
    };
    // The cases aim at word edges and clipping. 30 to 70 touches three words with 2 + 32 + 6 bits,
    // 32 to 64 fills exactly one, and 250 to 400 is cut at 256 and leaves 6. Ranges that start
    // past the mask, are empty or run backwards set nothing.
    for (const Range& r : std::vector<Range>{
             {30, 70, 40}, {32, 64, 32}, {0, 256, 256}, {250, 400, 6}, {300, 400, 0}, {5, 5, 0}, {9, 3, 0}}) {
        SectorMask mask;
        SetSectorRange(mask, r.first, r.end);
        EXPECT_EQ(CountSectors(mask), r.count) << r.first << " " << r.end;
        const std::vector<std::uint32_t> bits = SetBits(mask);
        // front() and back() are undefined on an empty vector, so the empty ranges are checked by
        // count alone.
        if (!bits.empty()) {
            EXPECT_EQ(bits.front(), r.first);
            EXPECT_EQ(bits.back(), std::min(r.end, 256u) - 1);
        }
    }
}

TEST(SectorMask, BoundariesAndMaskWeights) {
    // The outer boundaries are compared exactly, not within a tolerance, so that the sectors
    // together span the circle to its very ends. An index past the count also gives pi.
    EXPECT_EQ(SectorBoundary(0, 8), -kPi);
    EXPECT_EQ(SectorBoundary(8, 8), kPi);
    EXPECT_EQ(SectorBoundary(300, 256), kPi);
    EXPECT_NEAR(SectorBoundary(2, 8), -kPi / 2, 1e-15);
    const double a = 0.8, b = 0.6;
    const double full = SectorWeightAnalytic(a, b, -kPi, kPi);
    SectorMask ones;
    ones.Words.fill(0xFFFFFFFFu);
    // The last run of a full mask ends exactly at pi; bits at and above S do not count; an oversized S reads
    // no further than the mask's eight words.
    for (const std::uint32_t S : {1u, 7u, 32u, 33u, 64u, 200u, 256u, 300u, 100000u}) {
        EXPECT_NEAR(MaskWeight(ones, S, a, b), full, 1e-13) << S;
    }
    EXPECT_EQ(MaskWeight(ones, 0, a, b), 0.0);
    // Runs within and across words sum to the weight of the sectors they cover.
    SectorMask mask;
    // The first run crosses the word edge at 32, and the second is a single sector standing alone.
    SetSectorRange(mask, 20, 45);
    SetSectorRange(mask, 60, 61);
    const double expected = SectorWeightAnalytic(a, b, SectorBoundary(20, 64), SectorBoundary(45, 64)) +
                            SectorWeightAnalytic(a, b, SectorBoundary(60, 64), SectorBoundary(61, 64));
    EXPECT_NEAR(MaskWeight(mask, 64, a, b), expected, 1e-14);
    // The same bits read with S = 40 mean wider sectors. Bits 40 to 44 and bit 60 drop out, and
    // the run left over, 20 to 39, spans 0 to pi.
    EXPECT_NEAR(MaskWeight(mask, 40, a, b), SectorWeightAnalytic(a, b, SectorBoundary(20, 40), kPi), 1e-14);
}

TEST(SectionAccumulation, EmptyListLeavesTheWholeLobeOpen) {
    for (const MaskMode mode : {MaskMode::CentreRule, MaskMode::ContinuousIntervals}) {
        const SectionResult along = AccumulateSection(Lobe(1.0, 0.0), {}, 64, mode);
        // A literal value that does not come from SectorWeightAnalytic, so it anchors the absolute
        // scale; the tilted lobe below is only checked against that function.
        EXPECT_NEAR(along.OpenWeight, 1.0 / kPi, 1e-14);
        EXPECT_EQ(along.Indirect.r, 0.0);
        EXPECT_EQ(along.Indirect.g, 0.0);
        EXPECT_EQ(along.Indirect.b, 0.0);
        EXPECT_NEAR(AccumulateSection(Lobe(), {}, 64, mode).OpenWeight, SectorWeightAnalytic(0.8, 0.6, -kPi, kPi),
                    1e-14);
        if (mode == MaskMode::CentreRule) {
            // An owner of -1 means that no candidate took the sector; the list still holds one
            // entry per sector.
            EXPECT_EQ(along.Owners, std::vector<std::int32_t>(64, -1));
            EXPECT_EQ(CountSectors(along.Mask), 0u);
            EXPECT_TRUE(along.Intervals.empty());
        } else {
            EXPECT_TRUE(along.Owners.empty());
            EXPECT_TRUE(along.Intervals.empty());
        }
    }
}

TEST(SectionAccumulation, FirstCandidateOwnsItsDirectionsUnderBothRules) {
    const double a = 0.8, b = 0.6;
    const auto W = [&](double lo, double hi) { return SectorWeightAnalytic(a, b, lo, hi); };
    // The two overlap on [0.5, 1.0), and list order decides who gets it.
    const std::vector<Candidate> candidates = {Covering(0.0, 1.0, {1.0, 0.0, 0.0}),
                                               Covering(0.5, 2.0, {0.0, 1.0, 0.0})};

    const SectionResult exact = AccumulateSection(Lobe(a, b), candidates, 64, MaskMode::ContinuousIntervals);
    EXPECT_NEAR(exact.Indirect.r, W(0.0, 1.0), 1e-14);
    EXPECT_NEAR(exact.Indirect.g, W(1.0, 2.0), 1e-14);  // only the part the first left free
    EXPECT_NEAR(exact.OpenWeight, W(-kPi, 0.0) + W(2.0, kPi), 1e-14);
    // The pieces [0, 1) and [1, 2) touch and must be merged into one. The count is asserted
    // because the next line indexes the list.
    ASSERT_EQ(exact.Intervals.size(), 1u);
    EXPECT_EQ(exact.Intervals[0], std::make_pair(0.0, 2.0));
    EXPECT_TRUE(exact.Owners.empty());
    EXPECT_EQ(CountSectors(exact.Mask), 0u);

    const std::uint32_t S = 64;
    const SectionResult centre = AccumulateSection(Lobe(a, b), candidates, S, MaskMode::CentreRule);
    ASSERT_EQ(centre.Owners.size(), S);
    SectorMask first, second;
    for (std::uint32_t j = 0; j < S; ++j) {
        const double c = Centre(j, S);
        // The centre alone decides the owner. With S = 64, sectors 32 to 41 go to the first
        // candidate, 42 to 51 to the second, since centre 42 is at about 1.03, and the rest stay
        // open.
        const std::int32_t owner = (c >= 0.0 && c < 1.0) ? 0 : (c >= 1.0 && c < 2.0) ? 1 : -1;
        EXPECT_EQ(centre.Owners[j], owner) << j;
        // An unowned sector passes the empty range 0 to 0, which leaves the mask as it was.
        SetSectorRange(owner == 0 ? first : second, owner >= 0 ? j : 0, owner >= 0 ? j + 1 : 0);
    }
    // The expected light is the weight of whole sectors, not of the candidate's interval: sectors
    // 32 to 41 span 0 to about 0.982, although the candidate reaches 1.0.
    EXPECT_NEAR(centre.Indirect.r, MaskWeight(first, S, a, b), 1e-14);
    EXPECT_NEAR(centre.Indirect.g, MaskWeight(second, S, a, b), 1e-14);
    SectorMask both = first;
    for (int w = 0; w < 8; ++w) {
        both.Words[w] |= second.Words[w];
    }
    EXPECT_EQ(centre.Mask.Words, both.Words);
    EXPECT_NEAR(centre.OpenWeight, W(-kPi, kPi) - MaskWeight(both, S, a, b), 1e-14);
    EXPECT_TRUE(centre.Intervals.empty());
}

TEST(SectionAccumulation, NarrowIntervalBetweenCentresAndDarkOccluders) {
    const double a = 0.8, b = 0.6;
    const auto W = [&](double lo, double hi) { return SectorWeightAnalytic(a, b, lo, hi); };
    // Narrow intervals between two of 8 sector centres: no effect under the centre rule, a positive weight
    // under exact intervals. [3.0, 3.5] wraps into [3.0, pi) and [-pi, 3.5 - 2 pi); a lobe that sees toward
    // pi is needed to give it weight.
    struct Case {
        double a, b;
        std::vector<std::pair<double, double>> pieces;
    };
    // With 8 sectors the outermost centres are at about -2.749 and 2.749, so both wrapped pieces
    // miss them, and [0.5, 1.1] falls between 0.393 and 1.178. The wrapped interval is given as
    // two pieces because a candidate's bounds are not wrapped for it.
    const std::vector<Case> cases = {{-0.6, 0.8, {{3.0, kPi}, {-kPi, 3.5 - 2 * kPi}}}, {a, b, {{0.5, 1.1}}}};
    for (const Case& c : cases) {
        Candidate narrow;
        narrow.Radiance = {1.0, 1.0, 1.0};
        double weight = 0.0;
        for (const auto& [lo, hi] : c.pieces) {
            narrow.Lo[narrow.Pieces] = lo;
            narrow.Hi[narrow.Pieces] = hi;
            ++narrow.Pieces;
            weight += SectorWeightAnalytic(c.a, c.b, lo, hi);
        }
        // Keeps the comparison meaningful: with almost no weight, the two rules would agree for
        // the wrong reason.
        ASSERT_GT(weight, 1e-3);
        const SectionResult centre = AccumulateSection(Lobe(c.a, c.b), {narrow}, 8, MaskMode::CentreRule);
        EXPECT_EQ(centre.Indirect.r, 0.0);
        EXPECT_NEAR(centre.OpenWeight, SectorWeightAnalytic(c.a, c.b, -kPi, kPi), 1e-14);
        EXPECT_EQ(centre.Owners, std::vector<std::int32_t>(8, -1));
        const SectionResult exact = AccumulateSection(Lobe(c.a, c.b), {narrow}, 8, MaskMode::ContinuousIntervals);
        EXPECT_NEAR(exact.Indirect.r, weight, 1e-14);
        std::vector<std::pair<double, double>> sorted = c.pieces;
        // The result lists its intervals in ascending order, so the piece starting at -pi comes
        // first. The two stay separate although they meet across pi.
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(exact.Intervals, sorted);
    }

    // A back face sends nothing but still hides what lies behind it.
    const std::vector<Candidate> shadowed = {Covering(-1.0, 1.0, {0.0, 0.0, 0.0}), Covering(-0.5, 0.5, {1.0, 2.0, 3.0}),
                                             Covering(0.5, 1.5, {1.0, 1.0, 1.0})};
    for (const MaskMode mode : {MaskMode::CentreRule, MaskMode::ContinuousIntervals}) {
        const SectionResult r = AccumulateSection(Lobe(a, b), shadowed, 64, mode);
        // Only the white third candidate lights anything: the second's colour never shows.
        EXPECT_GT(r.Indirect.r, 0.0) << static_cast<int>(mode);
        // The second candidate's 1 : 2 : 3 colour would pull the channels apart if any of it
        // leaked through, while the white one adds the same amount to each.
        EXPECT_EQ(r.Indirect.r, r.Indirect.g) << static_cast<int>(mode);
        EXPECT_EQ(r.Indirect.r, r.Indirect.b) << static_cast<int>(mode);
    }
    const SectionResult r = AccumulateSection(Lobe(a, b), shadowed, 64, MaskMode::ContinuousIntervals);
    // The black candidate hides [0.5, 1.0) of the third one's interval, so only [1.0, 1.5) still
    // sends light.
    EXPECT_NEAR(r.Indirect.r, W(1.0, 1.5), 1e-14);
}

TEST(SectionAccumulation, SectorCountsOutsideTheMaskAreClamped) {
    const std::vector<Candidate> whole = {Covering(-kPi, kPi, {1.0, 0.0, 0.0})};
    struct Case {
        std::uint32_t S;
        std::size_t sectors;
    };
    // Here a count of 0 is raised to 1, unlike in the mask functions, where it covers nothing.
    // Counts above 256 fall to the mask's capacity, even 1u << 31.
    for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {255, 255}, {256, 256}, {300, 256}, {1u << 31, 256}}) {
        const SectionResult r = AccumulateSection(Lobe(), whole, c.S, MaskMode::CentreRule);
        EXPECT_EQ(r.Owners, std::vector<std::int32_t>(c.sectors, 0)) << c.S;
        EXPECT_EQ(CountSectors(r.Mask), c.sectors) << c.S;
        EXPECT_NEAR(r.Indirect.r, SectorWeightAnalytic(0.8, 0.6, -kPi, kPi), 1e-13) << c.S;
        EXPECT_NEAR(r.OpenWeight, 0.0, 1e-15) << c.S;
    }
}

TEST(SectionAccumulation, CentreRuleApproachesExactIntervalsAsSectorsGrow) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> angle(-kPi, kPi), width(0.02, 1.2), unit(0.0, 1.0);
    const std::vector<std::uint32_t> counts = {8, 32, 128, 256};
    std::vector<double> error(counts.size(), 0.0);
    for (int trial = 0; trial < 300; ++trial) {
        // Keeps the tilt within 0.45 pi, or 81 degrees, either way, so the cosine passed as LobeA
        // stays positive.
        const double tilt = angle(random) * 0.45;
        const SectionSetup setup = Lobe(std::cos(tilt), std::sin(tilt));
        std::vector<Candidate> candidates;
        const int n = 1 + trial % 9;
        for (int i = 0; i < n; ++i) {
            const double lo = angle(random);
            // Cuts the interval at pi instead of wrapping it: a start of 3.0 with a width of 1.0
            // becomes [3.0, pi].
            Candidate c = Covering(lo, std::min(lo + width(random), kPi), {unit(random), unit(random), unit(random)});
            candidates.push_back(c);
        }
        const SectionResult exact = AccumulateSection(setup, candidates, 0, MaskMode::ContinuousIntervals);
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const SectionResult centre = AccumulateSection(setup, candidates, counts[k], MaskMode::CentreRule);
            // Differences are summed over all trials before counts are compared, because a single
            // interval can happen to suit a coarse grid better than a finer one.
            error[k] +=
                std::fabs(centre.Indirect.r - exact.Indirect.r) + std::fabs(centre.Indirect.g - exact.Indirect.g) +
                std::fabs(centre.Indirect.b - exact.Indirect.b) + std::fabs(centre.OpenWeight - exact.OpenWeight);
        }
    }
    for (std::size_t k = 1; k < counts.size(); ++k) {
        // Sector width shrinks by 4, 4 and then 2. The last step, from 128 to 256, would ideally
        // halve the error, so a factor of 0.6 leaves it a little room.
        EXPECT_LT(error[k], 0.6 * error[k - 1]) << counts[k - 1] << " -> " << counts[k];
    }
    // The error follows the sector width: 32 times finer sectors leave well under a fifteenth of it.
    EXPECT_LT(error.back(), error.front() / 15.0);
}

}  // namespace
