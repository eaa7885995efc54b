// The hierarchy's parameter block, cell count and settings validation, and the float layouts of guide
// tables and guide state, on small hand-written cases.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/HierarchySettings.h"
#include "frelk/wexor/gi/kernels/M4ShaderParams.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// Buffer and viewport get the same size, so the expected cell counts hold whichever of the two the
// level rows are derived from. The other fields of the input keep their defaults.
GatherInput Viewport(std::uint32_t width, std::uint32_t height) {
    GatherInput input;
    input.BufferWidth = width;
    input.BufferHeight = height;
    input.ViewportWidth = width;
    input.ViewportHeight = height;
    return input;
}

// Compares the raw 16 bytes of one row of four 32-bit values, so the same check serves the uint
// rows and the float rows. The pointer must have 16 readable bytes behind it. Being bitwise, it
// would reject a float -0.0.
bool RowIsZero(const void* row) {
    static const unsigned char zero[16] = {};
    return std::memcmp(row, zero, 16) == 0;
}

// Each case starts from default settings and changes at most one thing, then compares the whole
// flag word, so a bit that turns up unasked fails as surely as a missing one.
TEST(M4ShaderParams, FeatureFlagsFollowTheSettings) {
    struct Case {
        const char* name;
        void (*apply)(GatherSettings&);
        bool records;
        std::uint32_t flags;
    };
    // kM4IndependentA is expected in each case except guided visibility, which clears it and adds
    // no bit of its own. The records bit follows the last argument of MakeM4ShaderParams, as no
    // setting is touched in that case.
    const Case cases[] = {
        {"defaults", [](GatherSettings&) {}, false, kM4IndependentA},
        {"footprint", [](GatherSettings& s) { s.HierarchyFootprint = true; }, false, kM4Footprint | kM4IndependentA},
        {"mean cache", [](GatherSettings& s) { s.Cache = CacheMode::Mean; }, false, kM4CacheMean | kM4IndependentA},
        {"SH cache", [](GatherSettings& s) { s.Cache = CacheMode::Sh; }, false, kM4CacheSh | kM4IndependentA},
        {"guiding", [](GatherSettings& s) { s.Guiding = true; }, false, kM4Guiding | kM4IndependentA},
        {"blue noise", [](GatherSettings& s) { s.Sequence.Kind = RotationKind::BlueNoise; }, false,
         kM4Noise | kM4IndependentA},
        {"stratified is not noise", [](GatherSettings& s) { s.Sequence.Kind = RotationKind::Stratified; }, false,
         kM4IndependentA},
        {"guided visibility", [](GatherSettings& s) { s.GuidedVisibility = true; }, false, 0},
        {"records", [](GatherSettings&) {}, true, kM4IndependentA | kM4Records},
    };
    for (const Case& c : cases) {
        GatherSettings settings;
        c.apply(settings);
        // The guide, rates and noise pointers are null here, yet the guiding and blue noise cases
        // expect their bits: the flags come from the settings and not from whether a table is
        // supplied.
        const M4ShaderParams p =
            MakeM4ShaderParams(Viewport(8, 8), settings, HierarchySettings{}, nullptr, nullptr, nullptr, c.records);
        EXPECT_EQ(p.features[0], c.flags) << c.name;
    }
}

// The level count is clamped first and the footprint level is then held to the last remaining row,
// usable = min(footprint, rows - 1). With 0 levels and footprint 4, rows becomes 1 and usable 0;
// with 9 levels, rows becomes 8 and footprint 4 passes unchanged.
TEST(M4ShaderParams, LevelsFootprintAndShOrder) {
    struct Case {
        std::uint32_t levels;
        std::uint32_t footprint;
        std::uint32_t shOrder;
        std::uint32_t usable;  // features.y
        std::uint32_t rows;    // features.z
        std::uint32_t sh;      // features.w
    };
    const Case cases[] = {
        {0, 4, 0, 0, 1, 0},                      // 0 levels read as 1
        {5, 4, 1, 4, 5, 1}, {5, 7, 2, 4, 5, 2},  // the footprint level is capped by the levels
        {5, 2, 5, 2, 5, 2},                      // SH order capped at 2
        {9, 4, 0, 4, 8, 0},                      // at most 8 levels
    };
    for (const Case& c : cases) {
        GatherSettings settings;
        settings.FootprintLevel = c.footprint;
        HierarchySettings hierarchy;
        hierarchy.Levels = c.levels;
        hierarchy.ShOrder = c.shOrder;
        const M4ShaderParams p =
            MakeM4ShaderParams(Viewport(97, 61), settings, hierarchy, nullptr, nullptr, nullptr, false);
        EXPECT_EQ(p.features[1], c.usable) << c.levels << " levels, footprint " << c.footprint;
        EXPECT_EQ(p.features[2], c.rows) << c.levels << " levels";
        EXPECT_EQ(p.features[3], c.sh) << "SH order " << c.shOrder;
        // Unused level rows must be zero and not stale or computed sizes. With 0 levels requested
        // the check starts at row 1.
        for (std::uint32_t i = c.rows; i < kM4MaxLevels; ++i) {
            EXPECT_TRUE(RowIsZero(p.level[i])) << "level row " << i << " beyond " << c.rows << " levels";
        }
    }
}

// A row holds width, height, first cell and a zero. Each size is half the one before, rounded up
// (97, 49, 25, 13, 7), and each first cell is the previous first cell plus the previous area: 5917
// + 49 * 31 = 7436, then 7436 + 25 * 16 = 7836.
TEST(M4ShaderParams, LevelRowsCeilDivideAndIndexTheirFirstCells) {
    HierarchySettings hierarchy;
    hierarchy.Levels = 5;
    const M4ShaderParams p =
        MakeM4ShaderParams(Viewport(97, 61), GatherSettings{}, hierarchy, nullptr, nullptr, nullptr, false);
    // 97 x 61, 49 x 31, 25 x 16, 13 x 8, 7 x 4: first cells 0, 5917, 7436, 7836, 7940.
    const std::uint32_t expected[5][4] = {
        {97, 61, 0, 0}, {49, 31, 5917, 0}, {25, 16, 7436, 0}, {13, 8, 7836, 0}, {7, 4, 7940, 0}};
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(p.level[i][k], expected[i][k]) << "level " << i << " column " << k;
        }
    }
    // Ties the count to the row offsets: the last level starts at cell 7940 and has 7 * 4 = 28
    // cells, so the total must end exactly where that level does, at 7968.
    EXPECT_EQ(HierarchyCellCount(97, 61, 5), 7940u + 28u);
}

// Builds the block twice from the same settings, first with null guide, rates and noise, then with
// all three, to show that the optional rows are filled only from the pointers.
TEST(M4ShaderParams, HierarchyBuildAndOptionalRows) {
    GatherSettings settings;
    settings.Sections = 6;
    settings.SpacingScale = 1.5;
    settings.Sequence.Frame = 7;
    HierarchySettings hierarchy;
    hierarchy.PlaneTolerance = 0.25;
    hierarchy.NormalCosine = -0.5;

    const M4ShaderParams bare =
        MakeM4ShaderParams(Viewport(16, 8), settings, hierarchy, nullptr, nullptr, nullptr, false);
    // The row is plane tolerance, normal cosine, spacing scale and zero. These values are exact in
    // binary, so narrowing them from double to float loses nothing and plain equality holds.
    const float hierarchyRow[4] = {0.25f, -0.5f, 1.5f, 0.0f};
    const std::uint32_t buildRow[4] = {0, 6, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(bare.hierarchy[k], hierarchyRow[k]);
        EXPECT_EQ(bare.build[k], buildRow[k]);
    }
    // A null pointer must leave its rows zero.
    EXPECT_TRUE(RowIsZero(bare.guide));
    EXPECT_TRUE(RowIsZero(bare.guide_rates));
    EXPECT_TRUE(RowIsZero(bare.noise));
    EXPECT_TRUE(RowIsZero(bare.noise_scale));

    GuideTable guide;
    guide.RegionsAcross = 3;
    guide.RegionsDown = 2;
    guide.RegionSizeLog2 = 3;
    guide.Bins = 16;
    GuidingSettings guiding{0.25, 0.125};
    struct NoiseCase {
        std::uint32_t depth;
        std::uint32_t slice;
        float scale;
    };
    // Depth 0 passes the frame itself; depth 3 takes it modulo the slices.
    const NoiseCase noiseCases[] = {{0, 7, std::numeric_limits<float>::infinity()}, {3, 1, 1.0f / 96.0f}};
    // The scale is one over width * height * depth: 1 / (8 * 4 * 3) = 1/96. Depth 0 makes the
    // product zero and the scale infinite. The slice comes from frame 7, kept as 7 at depth 0 and
    // reduced to 7 mod 3 = 1 at depth 3.
    for (const NoiseCase& c : noiseCases) {
        NoiseMask noise;
        noise.Width = 8;
        noise.Height = 4;
        noise.Depth = c.depth;
        const M4ShaderParams p =
            MakeM4ShaderParams(Viewport(16, 8), settings, hierarchy, &guide, &guiding, &noise, true);
        const std::uint32_t guideRow[4] = {3, 2, 3, 16};
        const float ratesRow[4] = {0.25f, 0.125f, 0.0f, 0.0f};
        const std::uint32_t noiseRow[4] = {8, 4, c.depth, c.slice};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(p.guide[k], guideRow[k]);
            EXPECT_EQ(p.guide_rates[k], ratesRow[k]);
            EXPECT_EQ(p.noise[k], noiseRow[k]) << "depth " << c.depth << " column " << k;
        }
        // Equality also works for the infinite scale, since infinity equals itself; a NaN here
        // would fail.
        EXPECT_EQ(p.noise_scale[0], c.scale) << "depth " << c.depth;
    }
}

// Here 0 levels give 0 cells, whereas the parameter block reads 0 levels as 1. A caller that sizes
// storage from this count must not assume the same clamping.
TEST(HierarchyCellCount, SumsCeilDividedLevels) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t levels;
        // 64 bits are needed: the last case has 4294967295 * 2 = 8589934590 cells, which a 32-bit
        // product would wrap to 4294967294.
        std::uint64_t cells;
    };
    const Case cases[] = {
        {1, 1, 8, 8},  // every level keeps one cell
        {97, 61, 5, 5917 + 1519 + 400 + 104 + 28},
        {16384, 16384, 0, 0},
        // 2^28 + 2^26 + ... + 2^14 = 357908480, inside 32 bits.
        {16384, 16384, 8, 357908480},
        // Beyond what a 32-bit count holds: the sum must not wrap.
        {65535, 65535, 1, std::uint64_t{65535} * 65535},
        {4294967295u, 2, 1, std::uint64_t{4294967295u} * 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HierarchyCellCount(c.width, c.height, c.levels), c.cells)
            << c.width << " x " << c.height << ", " << c.levels << " levels";
    }
}

// The checks run in the order levels, plane tolerance, normal cosine, SH order, and an empty
// message means the settings are accepted. Levels 1 and 9 are rejected here, although
// MakeM4ShaderParams would clamp 9 to 8.
TEST(HierarchySettings, ValidationMessagesInOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        HierarchySettings settings;
        std::string message;
    };
    // The accepted cases sit on the inclusive bounds: levels 2 and 8, tolerance 0, cosine -1 and
    // 1, SH order 2. NaN has its own cases because it compares false with everything, so a plain
    // test for being below or above a bound would let it through. Cosine -1.5 with SH order 3
    // fails twice and must report the cosine.
    const Case cases[] = {
        {{5, 0.02, 0.95, 0}, ""},
        {{2, 0.0, -1.0, 2}, ""},
        {{8, 0.0, 1.0, 0}, ""},
        {{1, 0.02, 0.95, 0}, "hierarchy levels outside [2, 8]"},
        {{9, 0.02, 0.95, 0}, "hierarchy levels outside [2, 8]"},
        {{9, -1.0, nan, 3}, "hierarchy levels outside [2, 8]"},  // the first failing test wins
        {{5, -0.01, 0.95, 0}, "plane tolerance must be finite and >= 0"},
        {{5, inf, 0.95, 0}, "plane tolerance must be finite and >= 0"},
        {{5, nan, 0.95, 0}, "plane tolerance must be finite and >= 0"},
        {{5, 0.02, nan, 0}, "normal cosine outside [-1, 1]"},
        {{5, 0.02, 1.5, 0}, "normal cosine outside [-1, 1]"},
        {{5, 0.02, -1.5, 3}, "normal cosine outside [-1, 1]"},
        {{5, 0.02, 0.95, 3}, "SH order above 2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(ValidateHierarchySettings(c.settings)), c.message)
            << c.settings.Levels << " levels, tolerance " << c.settings.PlaneTolerance << ", cosine "
            << c.settings.NormalCosine << ", SH order " << c.settings.ShOrder;
    }
}

// Both layouts are interleaved by region. A table region takes Bins + 1 cumulative values and then
// Bins densities, so with 2 bins region r starts at float 5r and the second region's 0.0 is at
// index 5.
TEST(GuidePacking, TableAndStateLayouts) {
    GuideTable table;
    table.RegionsAcross = 2;
    table.RegionsDown = 1;
    table.Bins = 2;
    table.Cdf = {0.0, 0.25, 1.0, 0.0, 0.5, 1.0};
    table.Densities = {0.5, 1.5, 1.0, 1.0};
    EXPECT_EQ(PackGuideTable(table), (std::vector<float>{0.0f, 0.25f, 1.0f, 0.5f, 1.5f, 0.0f, 0.5f, 1.0f, 1.0f, 1.0f}));

    // A state region is its Bins memory values followed by its valid flag as a float, 4 floats for
    // 3 bins. The invalid first region still writes its memory 1, 2, 3, so a reader has to look at
    // the flag.
    GuideField field;
    field.Bins = 3;
    field.Memory = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    field.Valid = {0, 1};
    EXPECT_EQ(PackGuideState(field), (std::vector<float>{1.0f, 2.0f, 3.0f, 0.0f, 4.0f, 5.0f, 6.0f, 1.0f}));

    // A bin count without regions must pack to nothing, not to a partial row.
    GuideTable none;
    none.Bins = 8;
    none.RegionsAcross = 4;  // no rows of regions
    EXPECT_TRUE(PackGuideTable(none).empty());
    GuideField noField;
    noField.Bins = 8;
    EXPECT_TRUE(PackGuideState(noField).empty());
}

}  // namespace
