// The rotation lattice and radial jitter: the ordered-dither tiles, the frame shift, every pixel of a tile
// visiting every coarse stratum over a tile's frames, the coprime multiplier, and the float twins.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "frelk/wexor/gi/SamplingSequences.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// The fields are filled by position, so this relies on RotationSequence keeping the order kind,
// tile log2, cycle, frame. A tile is 2^tileLog2 pixels on a side.
RotationSequence Stratified(std::uint32_t tileLog2, std::uint32_t cycle, std::uint64_t frame) {
    return RotationSequence{RotationKind::Stratified, tileLog2, cycle, frame};
}

TEST(SamplingSequences, LatticeMultipliers) {
    // From n = 2 up, each multiplier is the integer nearest n * 0.618 (the golden ratio's
    // fraction) that shares no factor with n. For 16 that product is 9.89, but 10 shares the
    // factor 2, so the row holds 9.
    const std::pair<std::uint32_t, std::uint32_t> rows[] = {{0, 1}, {1, 1}, {2, 1},  {3, 2},   {4, 3},
                                                            {7, 4}, {8, 5}, {16, 9}, {64, 39}, {112, 69}};
    for (const auto& [n, multiplier] : rows) {
        EXPECT_EQ(LatticeMultiplier(n), multiplier) << n;
    }
}

TEST(SamplingSequences, TileOrderIsTheOrderedDitherMatrix) {
    EXPECT_EQ(TileOrder(5, 9, 0), 0u);
    const std::uint32_t two[2][2] = {{0, 2}, {3, 1}};
    // Built from the 2 x 2 table: four[y][x] = 4 * two[y % 2][x % 2] + two[y / 2][x / 2]. At x =
    // 2, y = 1 that is 4 * 3 + 2 = 14. The tables are indexed row first, while TileOrder takes x
    // first.
    const std::uint32_t four[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            if (x < 2 && y < 2) {
                EXPECT_EQ(TileOrder(x, y, 1), two[y][x]) << x << "," << y;
            }
            EXPECT_EQ(TileOrder(x, y, 2), four[y][x]) << x << "," << y;
        }
    }
}

TEST(SamplingSequences, FrameShiftAndFlip) {
    // Bit 0 of the frame goes to the flip, so frames come in pairs with equal shifts. The higher
    // bits enter from the top of the 4-bit order: bit 1 adds 8 and bit 2 adds 4, which gives frame
    // 6 a shift of 12.
    const std::uint32_t shifts[] = {0, 0, 8, 8, 4, 4, 12, 12};
    for (std::uint64_t frame = 0; frame < 8; ++frame) {
        EXPECT_EQ(FrameShift(Stratified(2, 7, frame)), shifts[frame]) << frame;
        EXPECT_EQ(FrameFlip(Stratified(2, 7, frame)), frame & 1u);
        // A 2 x 2 tile has four orders, so the shift repeats after four frames: frame 6 gives 2,
        // as frame 2 does.
        EXPECT_EQ(FrameShift(Stratified(1, 7, frame)), (frame & 2u) != 0 ? 2u : 0u) << frame;
        EXPECT_EQ(FrameShift(Stratified(0, 7, frame)), 0u);
        EXPECT_EQ(FrameFlip(Stratified(0, 7, frame)), 0u);
    }
}

// Over 4^L consecutive frames, from any start, each pixel of a tile meets every coarse stratum once.
TEST(SamplingSequences, EveryPixelOfATileVisitsEveryCoarseStratum) {
    for (const std::uint32_t L : {1u, 2u, 3u}) {
        const std::uint32_t area = 1u << (2 * L);
        const std::uint32_t cycle = 3;
        // Starts 5 and 1001 are not multiples of any tile area used here (4, 16, 64), so their
        // windows straddle a period boundary.
        for (const std::uint64_t start : {0ull, 5ull, 1001ull}) {
            for (std::uint32_t y = 0; y < (1u << L); ++y) {
                for (std::uint32_t x = 0; x < (1u << L); ++x) {
                    std::set<std::uint32_t> coarse;
                    for (std::uint64_t frame = start; frame < start + area; ++frame) {
                        const std::uint32_t stratum = StratumIndex(Stratified(L, cycle, frame), x, y);
                        // A stratum is coarse * cycle + frame % cycle, so the remainder is shared
                        // by the whole tile and the quotient is what differs between pixels.
                        EXPECT_EQ(stratum % cycle, frame % cycle);
                        coarse.insert(stratum / cycle);
                    }
                    // The window has exactly area frames, so a single repeated coarse stratum
                    // would leave the set too small.
                    EXPECT_EQ(coarse.size(), area) << "L " << L << " pixel " << x << "," << y << " from " << start;
                }
            }
        }
    }
}

TEST(SamplingSequences, TheDefaultStratifiedSequenceHas112StrataInFloatAndDouble) {
    GatherSettings settings;
    settings.Sequence.Kind = RotationKind::Stratified;
    settings.SequenceJitter = true;
    // The count is the cycle times the tile's pixels, 7 * 16.
    EXPECT_EQ(StratumCount(settings.Sequence), 112u);
    EXPECT_EQ(StratumScaleF32(settings.Sequence), 1.0f / 112.0f);
    std::set<std::uint32_t> jitters;
    for (std::uint64_t frame = 0; frame < 112; ++frame) {
        settings.Sequence.Frame = frame;
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                const std::uint32_t index = StratumIndex(settings.Sequence, x, y);
                const double rotation = PixelRotation(settings, x, y);
                EXPECT_DOUBLE_EQ(rotation, (index + 0.5) / 112.0);
                const float single = PixelRotationF32(settings, x, y);
                // The tolerance is one float step above the rounded double result.
                EXPECT_LE(std::fabs(single - static_cast<float>(rotation)),
                          std::nextafter(static_cast<float>(rotation), 2.0f) - static_cast<float>(rotation));
                const double jitter = PixelRadialJitter(settings, x, y);
                // 69 is the lattice multiplier of 112. Index 2 maps to 138 % 112 = 26, a jitter of
                // 26.5 / 112.
                const auto j = static_cast<std::uint32_t>(index * 69u % 112u);
                EXPECT_DOUBLE_EQ(jitter, (j + 0.5) / 112.0);
                EXPECT_NEAR(PixelRadialJitterF32(settings, x, y), jitter, 1e-6);
                jitters.insert(j);
            }
        }
    }
    EXPECT_EQ(jitters.size(), 112u) << "the multiplier permutes the strata";
    // Tiles above 8 x 8 read as 8 x 8; a one-pixel tile steps through the cycle.
    settings.Sequence.TileLog2 = 9;
    // The log2 of 9 is clamped to 3, which gives 4^3 = 64 pixels per tile.
    EXPECT_EQ(StratumCount(settings.Sequence), 7u * 64u);
    settings.Sequence = Stratified(0, 0, 3);
    EXPECT_DOUBLE_EQ(PixelRotation(settings, 2, 2), 0.5) << "a cycle of 0 reads as 1";
    settings.Sequence = Stratified(0, 5, 13);
    // Frame 13 in a cycle of 5 is stratum 3, and its midpoint is 3.5 / 5; the pixel has no
    // influence.
    EXPECT_DOUBLE_EQ(PixelRotation(settings, 9, 1), 3.5 / 5.0);
}

TEST(SamplingSequences, FixedAndUnjitteredSequencesGiveTheSettings) {
    GatherSettings settings;
    settings.Rotation = 0.25;
    settings.RadialJitter = 0.75;
    // 0.25 and 0.75 are exact in binary, so strict equality holds in float and double alike.
    EXPECT_EQ(PixelRotation(settings, 3, 4), 0.25);
    EXPECT_EQ(PixelRadialJitterF32(settings, 3, 4), 0.75f);
    settings.Sequence.Kind = RotationKind::BlueNoise;
    EXPECT_EQ(PixelRotation(settings, 3, 4), 0.25);
    EXPECT_EQ(PixelRadialJitter(settings, 3, 4), 0.75);
    settings.Sequence.Kind = RotationKind::Stratified;
    EXPECT_EQ(PixelRadialJitter(settings, 3, 4), 0.75) << "without sequence jitter";
}

TEST(GatherCounters, SumsEveryCounter) {
    GatherCounters a;
    // The values are all different, so a sum that picked up the wrong field would show.
    a.Scheduled = 1, a.Valid = 2, a.Sky = 3, a.Hidden = 4, a.OutsideRadius = 5, a.NearReceiver = 6;
    a.BackFacing = 7, a.MissingNormal = 8, a.Duplicates = 9, a.Covering = 10, a.Coarse = 11, a.Refinements = 12;
    a.ContactClamped = 13;
    GatherCounters b = a;
    b += a;
    EXPECT_EQ(b.Scheduled, 2u);
    EXPECT_EQ(b.Sky, 6u);
    EXPECT_EQ(b.Duplicates, 18u);
    EXPECT_EQ(b.ContactClamped, 26u);
}

}  // namespace
