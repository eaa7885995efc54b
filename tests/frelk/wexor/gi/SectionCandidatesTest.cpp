// The candidates of one section over a wall facing the camera: the receiver is the pixel on the optical
// axis and the section at phi = pi/2 runs along +x, so its screen line is exactly horizontal and a texel k
// pixels away lies k / 2 from the receiver.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/reference/SectionCandidates.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
constexpr std::uint32_t kW = 16, kH = 8, kX = 8, kY = 4;
constexpr double kPhi = std::numbers::pi / 2;

GatherInput Wall() {
    GatherInput input;
    input.BufferWidth = kW;
    input.BufferHeight = kH;
    input.ViewportWidth = kW;
    input.ViewportHeight = kH;
    input.Camera.Encoding = DepthEncoding::Linear;
    input.Camera.Near = 1.0;
    input.Camera.Far = 101.0;
    input.Camera.Ax = 2.0;
    input.Camera.Cx = -2.0 * (kX + 0.5) / kW;
    input.Camera.By = 2.0;
    input.Camera.Cy = -2.0 * (kY + 0.5) / kH;
    input.NormalSource = GeometricNormalSource::RendererFaceNormals;
    const std::size_t n = std::size_t{kW} * kH;
    input.Depth.assign(n, 0.03f);  // view depth 4
    input.Classes.assign(n, 1);
    input.Radiance.assign(3 * n, 0.25f);
    input.FaceNormals.assign(3 * n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        input.FaceNormals[3 * i + 2] = 1.0f;
    }
    return input;
}

GatherSettings Open() {
    GatherSettings settings;
    settings.HorizonTest = false;  // every wall texel lies in the receiver's own plane
    settings.Radius = 100.0;
    return settings;
}

TEST(SectionCandidates, AHorizontalLineWalksEveryTexelAtItsOffset) {
    const GatherInput input = Wall();
    ASSERT_STREQ(ValidateGatherInput(input), "");
    const PreparedGeometry geometry = PrepareGeometry(input);
    GatherSettings settings = Open();
    settings.InterleaveSides = false;
    const std::vector<ScheduledPosition> positions =
        ScheduleSection(input, geometry, kX, kY, kPhi, settings, GatherAcceleration{});
    ASSERT_FALSE(positions.empty());
    // Without interleaving every + position precedes every - one; each side walks outward cell by cell.
    int expected = 1, side = 1;
    for (const ScheduledPosition& p : positions) {
        if (p.Side != side) {
            ASSERT_EQ(side, 1) << "a + position after the - side began";
            side = -1;
            expected = -1;
        }
        EXPECT_EQ(p.CellX, expected);
        EXPECT_EQ(p.CellY, 0);
        EXPECT_NEAR(p.Lambda, std::abs(expected), 1e-12);
        EXPECT_EQ(p.Level, 0u);
        expected += side;
    }
    EXPECT_EQ(side, -1);

    // Interleaved, the sides alternate at equal distances with + first.
    settings.InterleaveSides = true;
    const std::vector<ScheduledPosition> merged =
        ScheduleSection(input, geometry, kX, kY, kPhi, settings, GatherAcceleration{});
    ASSERT_GE(merged.size(), 4u);
    EXPECT_EQ(merged[0].CellX, 1);
    EXPECT_EQ(merged[1].CellX, -1);
    EXPECT_EQ(merged[2].CellX, 2);

    // The radial schedule starts where the line leaves the centre pixel (0.5); M4 at the middle of the first
    // neighbour (1.0), clamping the first distances there.
    GatherSettings radial = Open();
    radial.Schedule = RadialSchedule::Radial;
    radial.RadialJitter = 0.0;
    const SectionCandidates r = BuildSection(input, geometry, kX, kY, kPhi, radial);
    ASSERT_FALSE(r.Candidates.empty());
    EXPECT_DOUBLE_EQ(r.Candidates[0].Lambda, 0.5);
    EXPECT_EQ(r.Candidates[0].CellX, 1);
    GatherSettings m4 = Open();
    m4.Schedule = RadialSchedule::M4Radial;
    const SectionCandidates c = BuildSection(input, geometry, kX, kY, kPhi, m4);
    ASSERT_FALSE(c.Candidates.empty());
    EXPECT_DOUBLE_EQ(c.Candidates[0].Lambda, 1.0);
    EXPECT_GT(c.Counters.ContactClamped, 0u);
}

TEST(SectionCandidates, RadialSchedulesCountDuplicatesAndM4KeepsAtMost256) {
    const GatherInput input = Wall();
    const PreparedGeometry geometry = PrepareGeometry(input);
    struct Case {
        RadialSchedule schedule;
        std::uint32_t candidates;
        std::uint64_t perSide;
    };
    const std::vector<Case> cases = {{RadialSchedule::Radial, 16, 16},
                                     {RadialSchedule::Radial, 300, 300},
                                     {RadialSchedule::M4Radial, 300, 256},
                                     {RadialSchedule::M4Radial, 40, 40}};
    for (const Case& c : cases) {
        GatherSettings settings = Open();
        settings.Schedule = c.schedule;
        settings.Candidates = c.candidates;
        const SectionCandidates s = BuildSection(input, geometry, kX, kY, kPhi, settings);
        const std::string where = std::to_string(static_cast<int>(c.schedule)) + "/" + std::to_string(c.candidates);
        // The radius exceeds |P|: both sides reach the diagonal, so every entry is either kept or a duplicate.
        EXPECT_EQ(s.Counters.Scheduled + s.Counters.Duplicates, 2 * c.perSide) << where;
        EXPECT_GT(s.Counters.Duplicates, 0u) << where;
        int previousX = 0, previousSide = 0;
        for (const Candidate& k : s.Candidates) {
            EXPECT_FALSE(k.CellX == 0 && k.CellY == 0) << where;
            if (k.Side == previousSide) {
                EXPECT_NE(k.CellX, previousX) << where;
            }
            previousX = k.CellX;
            previousSide = k.Side;
            // Without levels an M4 position keeps its offset as its cell; a side walk keeps none.
            EXPECT_EQ(k.Level, 0u) << where;
            EXPECT_EQ(k.HierarchyX, c.schedule == RadialSchedule::M4Radial ? k.CellX : 0) << where;
            EXPECT_EQ(k.HierarchyY, 0) << where;
        }
    }
}

TEST(SectionCandidates, ATexelExactlyAtTheRadiusIsAccepted) {
    const GatherInput input = Wall();
    const PreparedGeometry geometry = PrepareGeometry(input);
    struct Case {
        double radius;
        bool accepted;
    };
    for (const Case& c : {Case{1.0, true}, Case{0.99999, false}}) {
        GatherSettings settings = Open();
        settings.Radius = c.radius;
        const SectionCandidates s = BuildSection(input, geometry, kX, kY, kPhi, settings);
        bool found = false;
        for (const Candidate& k : s.Candidates) {
            found = found || (k.Side == 1 && k.CellX == 2);
        }
        EXPECT_EQ(found, c.accepted) << c.radius;
        EXPECT_EQ(s.Counters.OutsideRadius, c.accepted ? 0u : 2u) << c.radius;  // one texel per side
    }
}

TEST(SectionCandidates, OneSidedBackFacesOccludeWithoutLight) {
    struct Case {
        std::string name;
        std::uint8_t cls;
        float nx, nz;
        double radiance;
        std::uint64_t backFacing, missing;
    };
    // The candidate sits at +x of the receiver: a normal with -x faces it.
    const std::vector<Case> cases = {
        {"one-sided facing the receiver", 1, -0.6f, 0.8f, 0.25, 0, 0},
        {"one-sided facing away", 1, 0.6f, 0.8f, 0.0, 1, 0},
        {"two-sided facing away", 2, 0.6f, 0.8f, 0.25, 0, 0},
        {"one-sided without a normal", 1, 0.0f, 0.0f, 0.25, 0, 1},
    };
    for (const Case& c : cases) {
        GatherInput input = Wall();
        const std::size_t t = std::size_t{kY} * kW + kX + 2;
        input.Classes[t] = c.cls;
        input.FaceNormals[3 * t] = c.nx;
        input.FaceNormals[3 * t + 2] = c.nz;
        GatherSettings settings = Open();
        settings.Radius = 1.0;  // only the texels 1 and 2 away on each side
        const SectionCandidates s = BuildSection(input, PrepareGeometry(input), kX, kY, kPhi, settings);
        const Candidate* found = nullptr;
        for (const Candidate& k : s.Candidates) {
            if (k.Side == 1 && k.CellX == 2) {
                found = &k;
            }
        }
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_GT(found->Pieces, 0u) << c.name << ": it still occludes";
        EXPECT_EQ(found->Radiance.r, c.radiance) << c.name;
        // The coplanar neighbours of the frontal wall graze the receiver and count as back faces too.
        EXPECT_EQ(s.Counters.BackFacing - (s.Candidates.size() - 1), c.backFacing) << c.name;
        EXPECT_EQ(s.Counters.MissingNormal, c.missing) << c.name;
    }
}

TEST(SectionCandidates, FloatAndDoubleSectionsAgreeAndAnInvalidOneIsEmpty) {
    GatherInput input = Wall();
    for (std::uint32_t y = 0; y < kH; ++y) {
        for (std::uint32_t x = 0; x < kW; ++x) {
            input.Depth[y * kW + x] = 0.03f + 0.002f * static_cast<float>(x);  // a wall receding to the right
        }
    }
    input.NormalSource = GeometricNormalSource::FromDepth;
    GatherSettings settings;
    settings.Radius = 3.0;
    const PreparedGeometry geometry = PrepareGeometry(input);
    for (const double phi : {0.3, kPhi, 2.0}) {
        const SectionCandidates d = BuildSection(input, geometry, kX, kY, phi, settings);
        const SectionCandidates f = BuildSectionF32(input, kX, kY, static_cast<float>(phi), settings);
        ASSERT_TRUE(d.Setup.Valid);
        ASSERT_EQ(d.Candidates.size(), f.Candidates.size()) << phi;
        EXPECT_EQ(d.Counters.Scheduled, f.Counters.Scheduled) << phi;
        for (std::size_t i = 0; i < d.Candidates.size(); ++i) {
            EXPECT_EQ(d.Candidates[i].CellX, f.Candidates[i].CellX) << phi << " " << i;
            EXPECT_EQ(d.Candidates[i].CellY, f.Candidates[i].CellY) << phi << " " << i;
            EXPECT_NEAR(d.Candidates[i].Lambda, f.Candidates[i].Lambda, 1e-4) << phi << " " << i;
            EXPECT_EQ(d.Candidates[i].Pieces, f.Candidates[i].Pieces) << phi << " " << i;
            EXPECT_NEAR(d.Candidates[i].Lo[0], f.Candidates[i].Lo[0], 1e-3) << phi << " " << i;
        }
    }

    // A sky pixel has no section: no candidates and zero counters.
    input.Classes[kY * kW + kX] = 3;
    const SectionCandidates none = BuildSection(input, PrepareGeometry(input), kX, kY, kPhi, settings);
    EXPECT_FALSE(none.Setup.Valid);
    EXPECT_TRUE(none.Candidates.empty());
    EXPECT_EQ(none.Counters.Scheduled + none.Counters.Valid + none.Counters.Duplicates, 0u);
    EXPECT_TRUE(ScheduleSection(input, PrepareGeometry(input), kX, kY, kPhi, settings, GatherAcceleration{}).empty());
}

// A texel lifted toward the camera in front of the receiver's wall, two pixels to the +x side.
TEST(SectionCandidates, ShadingNormalsHideWhatLiesBelowTheLobe) {
    struct Case {
        std::string name;
        bool shadingNormals;
        bool lifted;
        bool hidden;
    };
    const std::vector<Case> cases = {
        {"a texel in the receiver's plane", false, false, true},
        {"a lifted texel above the geometric plane", false, true, false},
        {"the same texel below the tilted lobe", true, true, true},
        {"a texel in the receiver's tangent plane under the lobe rules", true, false, true},
    };
    for (const Case& c : cases) {
        GatherInput input = Wall();
        input.ShadingNormals.assign(input.Radiance.size(), 0.0f);
        for (std::size_t i = 0; i < std::size_t{kW} * kH; ++i) {
            input.ShadingNormals[3 * i + 2] = 1.0f;
        }
        // The receiver's shading normal leans away from the +x side.
        const std::size_t receiver = std::size_t{kY} * kW + kX;
        input.ShadingNormals[3 * receiver] = -0.8f;
        input.ShadingNormals[3 * receiver + 2] = 0.6f;
        const std::size_t t = receiver + 2;
        if (c.lifted) {
            input.Depth[t] = 0.025f;  // view depth 3.5
        }
        input.Classes[t] = 2;
        GatherSettings settings = Open();
        settings.HorizonTest = true;
        settings.ShadingNormals = c.shadingNormals;
        settings.Radius = 1.2;
        const SectionCandidates s = BuildSection(input, PrepareGeometry(input), kX, kY, kPhi, settings);
        bool found = false;
        for (const Candidate& k : s.Candidates) {
            found = found || (k.Side == 1 && k.CellX == 2);
        }
        EXPECT_EQ(found, !c.hidden) << c.name;
        EXPECT_GT(s.Counters.Hidden, 0u) << c.name;  // the coplanar wall texels
    }
}

// With a hierarchy over a two-sided wall, distant radial positions are answered by planar cells that are
// not the receiver's own, and the caches give the wall's radiance.
TEST(SectionCandidates, HierarchyLevelsAnswerDistantPositionsWithPlanarCells) {
    GatherInput input = Wall();
    input.Classes.assign(input.Classes.size(), 2);
    const PreparedGeometry geometry = PrepareGeometry(input);
    HierarchySettings hierarchySettings;
    hierarchySettings.Levels = 4;
    const DepthHierarchy hierarchy = BuildDepthHierarchy(input, geometry, hierarchySettings, false);
    GatherAcceleration acceleration;
    acceleration.Hierarchy = &hierarchy;
    for (const CacheMode cache : {CacheMode::Mean, CacheMode::Sh}) {
        GatherSettings settings = Open();
        settings.Schedule = RadialSchedule::Radial;
        settings.Cache = cache;
        settings.Candidates = 12;
        settings.SpacingScale = 4.0;  // spacings of a pixel or more ask for level 2
        const std::vector<ScheduledPosition> positions =
            ScheduleSection(input, geometry, kX, kY, kPhi, settings, acceleration);
        std::size_t coarse = 0;
        for (const ScheduledPosition& p : positions) {
            EXPECT_LE(p.Level, p.RequestedLevel);
            EXPECT_LE(p.RequestedLevel, 3u);
            if (p.Level > 0) {
                ++coarse;
                const std::int64_t xx = std::int64_t{kX} + p.CellX;
                EXPECT_NE(xx >> p.Level, std::int64_t{kX} >> p.Level) << "the receiver's own cell";
            }
        }
        EXPECT_GT(coarse, 0u);
        const SectionCandidates s = BuildSection(input, geometry, kX, kY, kPhi, settings, acceleration);
        EXPECT_EQ(s.Counters.Coarse, coarse);
        std::size_t levelled = 0;
        for (const Candidate& k : s.Candidates) {
            if (k.Level > 0) {
                ++levelled;
                EXPECT_NEAR(k.Radiance.r, 0.25, 1e-9) << static_cast<int>(cache);
                EXPECT_EQ(k.HierarchyX, (static_cast<int>(kX) + k.CellX) >> k.Level);
            }
        }
        EXPECT_GT(levelled, 0u);
    }
}

// With the footprint on, a cell's plane stands for the candidate: its front lies on the wall, and with the
// horizon test a cell of the receiver's own plane is hidden.
TEST(SectionCandidates, FootprintsLiftTheCellPlaneAndHideTheReceiversOwnPlane) {
    GatherInput input = Wall();
    input.Classes.assign(input.Classes.size(), 2);
    const PreparedGeometry geometry = PrepareGeometry(input);
    HierarchySettings hierarchySettings;
    hierarchySettings.Levels = 4;
    const DepthHierarchy hierarchy = BuildDepthHierarchy(input, geometry, hierarchySettings, false);
    GatherAcceleration acceleration;
    acceleration.Hierarchy = &hierarchy;
    for (const bool horizon : {false, true}) {
        GatherSettings settings = Open();
        settings.Schedule = RadialSchedule::M4Radial;
        settings.HierarchyFootprint = true;
        settings.HorizonTest = horizon;
        settings.Candidates = 12;
        settings.SpacingScale = 4.0;
        const SectionCandidates s = BuildSection(input, geometry, kX, kY, kPhi, settings, acceleration);
        ASSERT_GT(s.Counters.Coarse, 0u) << horizon;
        std::size_t levelled = 0;
        for (const Candidate& k : s.Candidates) {
            if (k.Level > 0) {
                ++levelled;
                EXPECT_NEAR(k.Front.z, -4.0, 1e-6);
                EXPECT_GE(k.Pieces, 1u);
                EXPECT_NEAR(k.Radiance.r, 0.25, 1e-9);  // the texel's own with the cache off
            }
        }
        if (horizon) {
            EXPECT_EQ(levelled, 0u);
            EXPECT_GE(s.Counters.Hidden, s.Counters.Coarse);
        } else {
            EXPECT_EQ(levelled, s.Counters.Coarse);
        }
    }
}

}  // namespace
