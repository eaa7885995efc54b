// The gather kernels' parameter block as filled from a gather's input and settings: flag bits, the
// infinite far plane, the shading rows and the clamps of the rotation lattice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "frelk/wexor/gi/SamplingSequences.h"
#include "frelk/wexor/gi/kernels/GatherShaderParams.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// Fills the gather parameter block through MakeGatherShaderParams and compares it slot by slot
// with literal values or with the sequence functions' own results. Each test starts from Input()
// and a fresh GatherSettings, changes a few fields and reads the packed rows back, so a failure
// points at one field's place, conversion or clamp. Input() sets only extents, viewport and
// camera, since no texel array is checked here. Its extents and offsets all differ, so swapped
// fields in the block show up.
GatherInput Input() {
    GatherInput input;
    input.BufferWidth = 40;
    input.BufferHeight = 30;
    input.ViewportX = 3;
    input.ViewportY = 2;
    input.ViewportWidth = 32;
    input.ViewportHeight = 24;
    input.Camera = {DepthEncoding::Perspective, 0.1, 100.0, 2.0, 0.0, -1.0, 0.0, -1.5, 0.75};
    return input;
}

// The settings changed here take distinct values, so each is recognisable in its slot: 6 and 128
// close extent_counts, 12 is modes[2] and 2.5 opens the gather row.
TEST(GatherShaderParams, CopiesExtentsCameraAndGatherRows) {
    GatherSettings settings;
    settings.Radius = 2.5;
    settings.Sections = 6;
    settings.Sectors = 128;
    settings.Schedule = RadialSchedule::M4Radial;
    settings.Candidates = 12;
    const GatherShaderParams p = MakeGatherShaderParams(Input(), settings);
    const std::uint32_t bufferViewport[4] = {40, 30, 3, 2};
    const std::uint32_t extentCounts[4] = {32, 24, 6, 128};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.buffer_viewport[i], bufferViewport[i]);
        EXPECT_EQ(p.extent_counts[i], extentCounts[i]);
    }
    EXPECT_EQ(p.modes[0], 1u);
    EXPECT_EQ(p.modes[1], 2u);
    EXPECT_EQ(p.modes[2], 12u);
    EXPECT_EQ(p.modes[3], kGatherInterleaveSides | kGatherHorizonTest);  // the defaults
    const float viewX[4] = {2.0f, 0.0f, -1.0f, 0.0f};
    const float viewY[4] = {0.0f, -1.5f, 0.75f, 0.0f};
    const float depth[4] = {0.1f, 100.0f, 0.0f, 0.0f};
    // Only the 2.5 is set above. The rest of this row and the next goes with settings left at
    // their defaults, so changing a default can fail here.
    const float gather[4] = {2.5f, 0.5f, 0.5f, 0.001f};
    const float radial[4] = {2.0f, 0.5f, 0.002f, 0.00001f};
    for (int i = 0; i < 4; ++i) {
        // Exact comparison on purpose of the format: the block holds floats, so the double 0.1
        // must arrive as 0.1f.
        EXPECT_EQ(p.view_x[i], viewX[i]);
        EXPECT_EQ(p.view_y[i], viewY[i]);
        EXPECT_EQ(p.depth[i], depth[i]);
        EXPECT_EQ(p.gather[i], gather[i]);
        EXPECT_EQ(p.radial[i], radial[i]);
    }
}

TEST(GatherShaderParams, FlagsSequencesAndClampsByCase) {
    struct Case {
        std::string name;
        std::function<void(GatherInput&, GatherSettings&)> change;
        // Expected modes[3]. The defaults give 3, the interleave and horizon bits; renderer face
        // normals contribute 4, and the shading normals case adds 8 and 16.
        std::uint32_t modesW;
        // Flags, tile log2, cycle and the frame within the cycle. The flags are 1 for stratified,
        // 2 for jitter and 4 for an odd frame; frame 10 with cycle 7 leaves 3.
        std::uint32_t sequence[4];
        // Entry 2 is 4 to the power of the tile log2, and entry 0 is that times the cycle: log2 2
        // and cycle 7 give 16 and 16 x 7 = 112. Entries 1 and 3 are checked below without this
        // table.
        std::uint32_t strata[4];
        float scaleYZ[2];
    };
    const auto stratified = [](GatherSettings& s, std::uint32_t log2, std::uint32_t cycle, std::uint64_t frame) {
        s.Sequence = {RotationKind::Stratified, log2, cycle, frame};
    };
    const Case cases[] = {
        {"fixed", [](GatherInput&, GatherSettings&) {}, 3, {0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0}},
        {"blue noise reads as fixed",
         [](GatherInput&, GatherSettings& s) { s.Sequence.Kind = RotationKind::BlueNoise; },
         3,
         {0, 0, 0, 0},
         {1, 1, 1, 0},
         {0, 0}},
        {"stratified even frame",
         [&](GatherInput&, GatherSettings& s) { stratified(s, 2, 7, 10); },
         3,
         {1, 2, 7, 3},
         {112, 0, 16, 0},
         {0, 0}},
        {"stratified odd frame with jitter",
         [&](GatherInput&, GatherSettings& s) {
             // Parity comes from the frame number, not from its remainder: 9 mod 7 is 2, yet 9 is
             // odd, so 4 joins the flags.
             stratified(s, 2, 7, 9);
             s.SequenceJitter = true;
         },
         3,
         {1 + 2 + 4, 2, 7, 2},
         {112, 0, 16, 0},
         {0, 0}},
        {"cycle 0 reads as 1",
         [&](GatherInput&, GatherSettings& s) { stratified(s, 1, 0, 5); },
         3,
         {1 + 4, 1, 1, 0},
         {4, 0, 4, 0},
         {0, 0}},
        {"cycle 100 reads as 64",
         [&](GatherInput&, GatherSettings& s) { stratified(s, 0, 100, 130); },
         3,
         {1, 0, 64, 2},
         {64, 0, 1, 0},
         {0, 0}},
        {"tile log2 5 reads as 3",
         [&](GatherInput&, GatherSettings& s) { stratified(s, 5, 1, 0); },
         3,
         {1, 3, 1, 0},
         {64, 0, 64, 0},
         {0, 0}},
        {"face normals, no interleave, no horizon",
         [](GatherInput& in, GatherSettings& s) {
             in.NormalSource = GeometricNormalSource::RendererFaceNormals;
             s.InterleaveSides = false;
             s.HorizonTest = false;
         },
         4,
         {0, 0, 0, 0},
         {1, 1, 1, 0},
         {0, 0}},
        {"shading normals",
         [](GatherInput&, GatherSettings& s) {
             s.ShadingNormals = true;
             s.OwnSurfaceCosine = 0.75;
             s.HardEdgeRatio = 0.25;
         },
         3 + 8 + 16,
         {0, 0, 0, 0},
         {1, 1, 1, 0},
         {0.75f, 0.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatherInput input = Input();
        GatherSettings settings;
        c.change(input, settings);
        const GatherShaderParams p = MakeGatherShaderParams(input, settings);
        EXPECT_EQ(p.modes[3], c.modesW);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.sequence[i], c.sequence[i]) << "sequence " << i;
        }
        EXPECT_EQ(p.strata[0], c.strata[0]);
        EXPECT_EQ(p.strata[2], c.strata[2]);
        // Blue noise takes the else branch together with the fixed rotation: multiplier 1, shift 0
        // and scale 0.
        if (settings.Sequence.Kind == RotationKind::Stratified) {
            // The multiplier, shift and scale are the sequence functions' own values.
            EXPECT_EQ(p.strata[1], LatticeMultiplier(c.strata[0]));
            // FrameShift and StratumScaleF32 get the sequence as set, cycle 100 or tile log2 5
            // included, while LatticeMultiplier above gets the count after clamping.
            EXPECT_EQ(p.strata[3], FrameShift(settings.Sequence));
            EXPECT_EQ(p.strata_scale[0], StratumScaleF32(settings.Sequence));
        } else {
            EXPECT_EQ(p.strata[1], 1u);
            EXPECT_EQ(p.strata[3], 0u);
            EXPECT_EQ(p.strata_scale[0], 0.0f);
        }
        EXPECT_EQ(p.strata_scale[1], c.scaleYZ[0]);
        EXPECT_EQ(p.strata_scale[2], c.scaleYZ[1]);
        EXPECT_EQ(p.strata_scale[3], 0.0f);
    }
}

// Infinity never reaches the block: depth[1] becomes 0 and depth[2] becomes 1 to tell this apart
// from a finite far plane, which leaves depth[2] at 0.
TEST(GatherShaderParams, InfiniteFarPlaneIsZeroWithTheFlag) {
    GatherInput input = Input();
    input.Camera.Encoding = DepthEncoding::ReversedPerspective;
    input.Camera.Far = std::numeric_limits<double>::infinity();
    const GatherShaderParams p = MakeGatherShaderParams(input, GatherSettings{});
    EXPECT_EQ(p.modes[0], 2u);
    EXPECT_EQ(p.depth[0], 0.1f);
    EXPECT_EQ(p.depth[1], 0.0f);
    EXPECT_EQ(p.depth[2], 1.0f);
    EXPECT_EQ(p.depth[3], 0.0f);
}

TEST(GatherShaderParams, EveryScheduleButTheRadialOnesIsZero) {
    const struct {
        RadialSchedule schedule;
        std::uint32_t expected;
    } cases[] = {{RadialSchedule::EveryTexel, 0},
                 {RadialSchedule::Radial, 1},
                 {RadialSchedule::M4Radial, 2},
                 {static_cast<RadialSchedule>(7), 0}};
    // The value 7 names no schedule and must fall back to 0, the code of EveryTexel, instead of
    // passing through as 7.
    for (const auto& c : cases) {
        GatherSettings settings;
        settings.Schedule = c.schedule;
        EXPECT_EQ(MakeGatherShaderParams(Input(), settings).modes[1], c.expected) << static_cast<int>(c.schedule);
    }
}

}  // namespace
