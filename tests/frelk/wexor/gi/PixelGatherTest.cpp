// The reference pixel and image gathers over small frames: what is not gathered, abandoned sections,
// open surroundings, the rows of the worker threads, guide records, blue-noise rotations, the validation
// of accelerations and the single-precision gather's rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/NoiseMask.h"
#include "frelk/wexor/gi/SectorModel.h"
#include "frelk/wexor/gi/reference/DepthHierarchy.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PixelGather.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"
#include "frelk/wexor/gi/reference/SectionSetup.h"
#include "tests/frelk/wexor/gi/support/GatherScenes.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;
using wexor::test::gi::CounterSum;
using wexor::test::gi::SameGather;
using wexor::test::gi::SameRecords;
using wexor::test::gi::SceneGatherSettings;
using wexor::test::gi::SceneTexel;
using wexor::test::gi::SteppedWall;
using wexor::test::gi::UniformGuide;
// The sections of a pixel share a half turn: with S sections, section s lies at pi x (s +
// rotation) / S.
constexpr double kPi = std::numbers::pi;

// The state of a pixel that was not gathered. Values are compared exactly, because they are
// assigned and not computed.
void ExpectNotGathered(const PixelGather& p, const std::string& where) {
    EXPECT_FALSE(p.Valid) << where;
    EXPECT_EQ(p.Indirect.r, 0.0) << where;
    EXPECT_EQ(p.Indirect.g, 0.0) << where;
    EXPECT_EQ(p.Indirect.b, 0.0) << where;
    // Such a pixel reads as fully open, with visibility 1, but at confidence 0. Consumers must
    // look at the validity or the confidence to tell it from an unoccluded one.
    EXPECT_EQ(p.Visibility, 1.0) << where;
    EXPECT_EQ(p.VisibilityClamped, 1.0) << where;
    EXPECT_EQ(p.Confidence, 0.0) << where;
    EXPECT_EQ(p.OccupiedSectors, 0u) << where;
    // The counters must be zero too, so work done before a pixel was abandoned leaves no trace in
    // the statistics.
    EXPECT_EQ(CounterSum(p.Counters), 0u) << where;
}

TEST(PixelGather, PixelsThatAreNoReceiversAreNotGathered) {
    const std::uint32_t w = 24, h = 16;
    const GatherInput input = SteppedWall(w, h);
    // Input and settings are checked first, so a pixel that is not gathered below owes that to its
    // own texel and not to a bad frame.
    ASSERT_STREQ(ValidateGatherInput(input), "");
    ASSERT_STREQ(ValidateGatherSettings(SceneGatherSettings()), "");
    const std::vector<PixelGather> image = GatherImage(input, SceneGatherSettings());
    const std::vector<PixelGather> single = GatherImageF32(input, SceneGatherSettings());
    const PreparedGeometry geometry = PrepareGeometry(input);
    struct Case {
        const char* name;
        SceneTexel texel;
    };
    // The three ways a texel fails to be a receiver: it is sky, its data is unavailable, or it has
    // no normal. The double image, the float image and the single-pixel call must agree on them.
    for (const Case& c :
         {Case{"sky", wexor::test::gi::SkyTexel(w, h)}, Case{"unavailable", wexor::test::gi::UnavailableTexel(w, h)},
          Case{"no normal", wexor::test::gi::NormalLessTexel(w, h)}}) {
        const std::size_t i = std::size_t{c.texel.Y} * w + c.texel.X;
        ExpectNotGathered(image[i], c.name);
        ExpectNotGathered(single[i], std::string(c.name) + " (float)");
        ExpectNotGathered(GatherPixel(input, geometry, c.texel.X, c.texel.Y, SceneGatherSettings()),
                          std::string(c.name) + " pixel");
    }
    // Their neighbours on the background are gathered, and see the plate.
    EXPECT_TRUE(image[std::size_t{h / 2} * w + w / 4 - 1].Valid);
    // Without a gathered pixel the test would also pass for a gather that rejects everything. The
    // texel is (5, 8), at index 8 x 24 + 5 = 197.
    EXPECT_GT(image[std::size_t{h / 2} * w + w / 4 - 1].Indirect.r, 0.0);
}

// With a vanishing ax the screen direction of a section overflows in proportion to its tangent's x
// component, which is sin phi here: of four sections at 0, pi/4, pi/2 and 3 pi/4 only the third overflows
// at the chosen scale.
TEST(PixelGather, ADegenerateThirdSectionDiscardsThePixel) {
    const std::uint32_t w = 16, h = 12, x = 8, y = 6;
    GatherInput input = SteppedWall(w, h);
    input.Camera.Cx = 0.0;
    GatherSettings settings = SceneGatherSettings();
    settings.Rotation = 0.0;
    // Geometry is prepared inside the lambda, since the camera changes between calls and the
    // capture by reference makes the current values visible.
    const auto valid = [&](double phi) {
        const PreparedGeometry geometry = PrepareGeometry(input);
        return SetupSection(input, geometry, x, y, phi, settings).Valid;
    };
    bool found = false;
    // The wanted range of ax is narrow: the section at pi/2 must overflow while those at pi/4 and
    // 3 pi/4, with a sine of 0.707, must not. That range spans a factor of 1 / 0.707 = 1.41. A
    // step of 0.8 is a factor of 1.25, so it cannot jump over it.
    for (double ax = 1e-150; ax > 1e-170 && !found; ax *= 0.8) {
        input.Camera.Ax = ax;
        found = valid(0.0) && valid(kPi / 4) && !valid(kPi / 2) && valid(3 * kPi / 4);
    }
    // The camera keeps the scale that was found last, and the rest of the test depends on it, so
    // it stops here if none was found.
    ASSERT_TRUE(found);
    const PreparedGeometry geometry = PrepareGeometry(input);
    // The first two sections are valid and the third is not. The pixel is discarded as a whole
    // instead of being averaged over the sections that worked.
    ExpectNotGathered(GatherPixel(input, geometry, x, y, settings), "four sections");
    // Records are reset as well.
    const GuideTable guide = UniformGuide(w, h, 2, 8);
    std::vector<GuideSample> records;
    GatherAcceleration acceleration;
    acceleration.Guide = &guide;
    acceleration.Records = &records;
    ExpectNotGathered(GatherPixel(input, geometry, x, y, settings, acceleration), "with records");
    // A single-pixel call leaves one record for each of its four sections. The size is asserted
    // before the contents are compared.
    ASSERT_EQ(records.size(), 4u);
    // The records must equal default ones, including those of the two sections that were valid
    // before the third failed.
    EXPECT_TRUE(SameRecords(records, std::vector<GuideSample>(4)));
    // The first two sections alone are gatherable.
    GatherSettings two = settings;
    two.Sections = 2;  // at 0 and pi/2: the second overflows too
    two.Rotation = 0.0;
    EXPECT_FALSE(GatherPixel(input, geometry, x, y, two).Valid);
    // Eight sections lie pi/8 apart, so the one with index 4 falls on pi/2 and the pixel is
    // discarded again.
    two.Sections = 8;
    two.Rotation = 0.0;
    EXPECT_FALSE(GatherPixel(input, geometry, x, y, two).Valid);
    GatherSettings first = settings;
    first.Sections = 1;
    // The only section lies at angle 0, where the sine is zero and nothing overflows. This shows
    // that the extreme camera scale alone does not reject a pixel.
    EXPECT_TRUE(GatherPixel(input, geometry, x, y, first).Valid);
}

TEST(PixelGather, OpenSurroundingsGiveTheLobeMassAndFullConfidence) {
    const std::uint32_t w = 32, h = 24, x = 15, y = 11;
    GatherInput input = SteppedWall(w, h);
    // Every position stays inside the viewport. Only the receiver is geometry; it faces away from the optical axis so
    // its lobe is asymmetric.
    std::fill(input.Classes.begin(), input.Classes.end(), 3);
    const std::size_t i = std::size_t{y} * w + x;
    input.Classes[i] = 1;
    // The normal (0.6, 0, 0.8) has unit length, since 0.36 + 0.64 = 1, and leans towards x.
    input.FaceNormals[3 * i] = 0.6f;
    input.FaceNormals[3 * i + 1] = 0.0f;
    input.FaceNormals[3 * i + 2] = 0.8f;
    const PreparedGeometry geometry = PrepareGeometry(input);
    // With no occluder there are no covered intervals, so the centre rule and the continuous
    // intervals must arrive at the same value.
    for (const MaskMode mode : {MaskMode::CentreRule, MaskMode::ContinuousIntervals}) {
        GatherSettings settings = SceneGatherSettings();
        settings.Radius = 1.0;
        settings.Mask = mode;
        double expected = 0.0;
        // The expected visibility is built from the same section setup the gather uses: for each
        // section pi times the analytic lobe weight over the whole range from -pi to pi, averaged
        // over the sections.
        for (std::uint32_t s = 0; s < settings.Sections; ++s) {
            const SectionSetup setup =
                SetupSection(input, geometry, x, y, kPi * (s + settings.Rotation) / settings.Sections, settings);
            ASSERT_TRUE(setup.Valid);
            expected += kPi * SectorWeightAnalytic(setup.LobeA, setup.LobeB, -kPi, kPi);
        }
        expected /= settings.Sections;
        const PixelGather p = GatherPixel(input, geometry, x, y, settings);
        ASSERT_TRUE(p.Valid);
        EXPECT_EQ(p.Indirect.r, 0.0);
        EXPECT_NEAR(p.Visibility, expected, 1e-12);
        EXPECT_LT(p.Visibility, 1.0);  // an inclined lobe loses the part below the view vector's horizon
        // The visibility is already below 1, so clamping must return it unchanged.
        EXPECT_EQ(p.VisibilityClamped, p.Visibility);
        // Needed for the next check to mean anything: with no samples scheduled, a sky count of 0
        // would also be equal.
        EXPECT_GT(p.Counters.Scheduled, 0u);
        EXPECT_EQ(p.Counters.Sky, p.Counters.Scheduled);
        // Sky counts as known surroundings, so samples that hit no geometry do not lower the
        // confidence.
        EXPECT_EQ(p.Confidence, 1.0);
        EXPECT_EQ(p.OccupiedSectors, 0u);
    }
}

TEST(ImageGather, RecordsAndGuidedSections) {
    const std::uint32_t w = 20, h = 12;
    const GatherInput input = SteppedWall(w, h);
    const std::uint32_t bins = 6;
    const GuideTable guide = UniformGuide(w, h, 2, bins);
    GatherSettings settings = SceneGatherSettings();
    // Two worker threads fill the image and the shared records, so a mistake in the row offsets
    // would show up in the per-pixel checks below.
    settings.Threads = 2;
    std::vector<GuideSample> records;
    GatherAcceleration acceleration;
    acceleration.Guide = &guide;
    acceleration.Records = &records;
    ASSERT_STREQ(ValidateGatherAcceleration(input, settings, acceleration), "");
    // Guiding is still off, but a table and a record target are supplied. Records are written in
    // this mode too and describe the uniform angles.
    const std::vector<PixelGather> unguided = GatherImage(input, settings, acceleration);
    // A copy is kept, because the guided gathers below write to the same vector.
    const std::vector<GuideSample> unguidedRecords = records;
    const std::uint32_t S = settings.Sections;
    std::size_t gathered = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            const PixelGather& p = unguided[i];
            double luminance = 0.0;
            for (std::uint32_t s = 0; s < S; ++s) {
                const GuideSample& r = records[i * S + s];
                if (!p.Valid) {
                    // Pixels that are not gathered keep their place in the records, marked by the
                    // highest bin number and a density of 0. The index i x S + s therefore holds
                    // for the whole image.
                    EXPECT_EQ(r.Bin, 0xFFFFFFFFu) << i;
                    EXPECT_EQ(r.Density, 0.0) << i;
                    continue;
                }
                // Guiding off: the uniform angle, density 1/pi and the bin the angle falls in.
                const double phi = kPi * (s + settings.Rotation) / S;
                EXPECT_DOUBLE_EQ(r.Phi, phi);
                EXPECT_DOUBLE_EQ(r.Density, 1.0 / kPi);
                // Bins divide the half turn evenly: with six bins an angle of pi/2 falls in bin 3.
                // The minimum keeps an angle that rounds up to pi in the last bin.
                EXPECT_EQ(r.Bin, std::min(static_cast<std::uint32_t>(std::floor(phi * bins / kPi)), bins - 1));
                luminance += kPi * r.Luminance;
            }
            if (p.Valid) {
                ++gathered;
                // J is the mean of pi x the sections' sums, so its luminance is the mean of pi x theirs.
                const double j = 0.2126 * p.Indirect.r + 0.7152 * p.Indirect.g + 0.0722 * p.Indirect.b;
                // The tolerance has an absolute part for dark pixels and a relative part for
                // bright ones, as the two sums add up in different orders.
                EXPECT_NEAR(luminance / S, j, 1e-12 + 1e-12 * j) << i;
            }
        }
    }
    // The frame has 240 pixels. Requiring more than 100 gathered ones keeps the checks above from
    // passing on an almost empty frame.
    EXPECT_GT(gathered, 100u);

    // A uniform table guides every section to its unguided angle. With guided visibility the pixels are the
    // unguided ones; with an extra uniform visibility section its events count twice as often, A stays.
    settings.Guiding = true;
    // The first round takes visibility from the guided sections themselves, the second from
    // additional uniform ones. The light must be the same in both.
    for (const bool guidedVisibility : {true, false}) {
        settings.GuidedVisibility = guidedVisibility;
        const std::vector<PixelGather> guided = GatherImage(input, settings, acceleration);
        for (std::size_t i = 0; i < guided.size(); ++i) {
            const PixelGather& g = guided[i];
            const PixelGather& u = unguided[i];
            // This has to stop the test, since the comparisons that follow assume both pixels were
            // gathered or both were not.
            ASSERT_EQ(g.Valid, u.Valid) << i;
            EXPECT_NEAR(g.Indirect.r, u.Indirect.r, 1e-9) << i;
            EXPECT_NEAR(g.Visibility, u.Visibility, 1e-9) << i;
            EXPECT_EQ(g.Counters.Scheduled, (guidedVisibility ? 1 : 2) * u.Counters.Scheduled) << i;
            // The occupied sectors do not double like the scheduled count: the extra visibility
            // section adds samples but is not included here.
            EXPECT_EQ(g.OccupiedSectors, u.OccupiedSectors) << i;
            for (std::uint32_t s = 0; s < S && u.Valid; ++s) {
                EXPECT_NEAR(records[i * S + s].Phi, unguidedRecords[i * S + s].Phi, 1e-12);
                EXPECT_EQ(records[i * S + s].Bin, std::min(unguidedRecords[i * S + s].Bin, bins - 1));
            }
        }
    }
}

// A 4 x 4 x 2 mask of distinct ranks. With a guide table (guiding off) the records show each pixel's
// rotation; the radial jitter shows as the radial schedule of the fixed sequence given the same values.
TEST(ImageGather, BlueNoiseRotationsAndJittersComeFromTheMask) {
    const std::uint32_t w = 12, h = 10;
    const GatherInput input = SteppedWall(w, h);
    const PreparedGeometry geometry = PrepareGeometry(input);
    NoiseMask mask;
    mask.Width = 4;
    mask.Height = 4;
    mask.Depth = 2;
    // The ranks are stored as one flat list of 4 x 4 x 2 = 32 values, slice by slice and row by
    // row.
    mask.Ranks.resize(32);
    for (std::uint32_t i = 0; i < 32; ++i) {
        // 13 and 32 share no factor, so the formula visits each rank from 0 to 31 once: 5, 18, 31,
        // 12 and so on. Equal ranks would let a lookup at the wrong texel go unnoticed.
        mask.Ranks[i] = (i * 13 + 5) % 32;
    }
    const GuideTable guide = UniformGuide(w, h, 1, 8);
    GatherSettings settings = SceneGatherSettings();
    settings.Schedule = RadialSchedule::Radial;
    settings.Candidates = 12;
    settings.Sequence.Kind = RotationKind::BlueNoise;
    // The frame number picks the slice modulo the depth of 2, so frame 5 reads slice 1 and not the
    // first one.
    settings.Sequence.Frame = 5;  // slice 1
    std::vector<GuideSample> records;
    GatherAcceleration acceleration;
    acceleration.Guide = &guide;
    acceleration.Noise = &mask;
    acceleration.Records = &records;
    ASSERT_STREQ(ValidateGatherAcceleration(input, settings, acceleration), "");
    // Repeats the lookup on its own: the mask tiles over the image, and the fixed 1 is the slice.
    // For pixel (1, 3) the index is (4 + 3) x 4 + 1 = 29, which holds rank (29 x 13 + 5) mod 32 =
    // 30.
    const auto rank = [&](std::uint32_t px, std::uint32_t py) { return mask.Ranks[(1 * 4 + py % 4) * 4 + px % 4]; };
    const std::vector<PixelGather> image = GatherImage(input, settings, acceleration);
    int checked = 0;
    for (const auto& [x, y] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {3, 5}, {6, 2}, {5, 7}}) {
        const PixelGather& p = image[std::size_t{y} * w + x];
        ASSERT_TRUE(p.Valid) << x << " " << y;
        // The half centres the rank in its step and keeps the rotation inside (0, 1): rank 30
        // gives 30.5 / 32 = 0.953125.
        const double rotation = (rank(x, y) + 0.5) / 32.0;
        EXPECT_NEAR(records[(std::size_t{y} * w + x) * settings.Sections].Phi, kPi * rotation / settings.Sections,
                    1e-15);
        // A gather with a fixed sequence and the same numbers must give an identical result. It
        // gets no acceleration, so it cannot read the mask itself.
        GatherSettings fixed = settings;
        fixed.Sequence.Kind = RotationKind::Fixed;
        fixed.Rotation = rotation;
        // The jitter uses the same slice two texels further in x and y, so it is not tied to the
        // rotation. Pixel (1, 3) reads (3, 5), which holds rank 16 and gives 16.5 / 32 = 0.515625.
        fixed.RadialJitter = (rank(x + 2, y + 2) + 0.5) / 32.0;
        EXPECT_TRUE(SameGather(GatherPixel(input, geometry, x, y, fixed), p)) << x << " " << y;
        // The jitter read at the pixel itself would schedule other positions.
        fixed.RadialJitter = (rank(x, y) + 0.5) / 32.0;
        checked += SameGather(GatherPixel(input, geometry, x, y, fixed), p) ? 0 : 1;
    }
    // One differing pixel is enough, because two jitters can round to the same texels at some
    // pixels.
    EXPECT_GT(checked, 0);
}

TEST(ImageGather, FloatGatherAlwaysTakesTheCentreRule) {
    const std::uint32_t w = 20, h = 12;
    const GatherInput input = SteppedWall(w, h);
    GatherSettings centre = SceneGatherSettings();
    GatherSettings exact = SceneGatherSettings();
    exact.Mask = MaskMode::ContinuousIntervals;
    const std::vector<PixelGather> a = GatherImageF32(input, centre);
    const std::vector<PixelGather> b = GatherImageF32(input, exact);
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The two images must be identical, not just close, since the float gather ignores which
        // mask mode is set.
        EXPECT_TRUE(SameGather(a[i], b[i])) << i;
    }
    const std::vector<PixelGather> c = GatherImage(input, centre);
    const std::vector<PixelGather> d = GatherImage(input, exact);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        // Counts pixels where the two rules differ at all. The comparison is exact on purpose, as
        // the differences may be small.
        differing += c[i].Indirect.r != d[i].Indirect.r ? 1 : 0;
        // The exact rule counts no sectors.
        EXPECT_EQ(d[i].OccupiedSectors, 0u);
        // Both rules in double and the float gather agree roughly.
        EXPECT_NEAR(a[i].Indirect.r, c[i].Indirect.r, 1e-4 + 1e-3 * c[i].Indirect.r) << i;
    }
    // If the rules gave the same light in this scene, the equality of the float images would prove
    // nothing, so a clear number of pixels must differ.
    EXPECT_GT(differing, 50u);
}

TEST(GatherAccelerationValidation, MessagesInTheirOrder) {
    const std::uint32_t w = 100, h = 20;
    const GatherInput input = SteppedWall(w, h);
    const PreparedGeometry geometry = PrepareGeometry(input);
    // The default settings are used so that this hierarchy carries SH data, while the second one
    // is built with order 0 and has none.
    HierarchySettings withSh;
    const DepthHierarchy hierarchy = BuildDepthHierarchy(input, geometry, withSh, false);
    HierarchySettings noSh;
    noSh.ShOrder = 0;
    const DepthHierarchy plain = BuildDepthHierarchy(input, geometry, noSh, false);
    // This hierarchy differs from the others in the width of its viewport, so it must be refused
    // for that reason.
    const DepthHierarchy other =
        BuildDepthHierarchy(SteppedWall(50, 20), PrepareGeometry(SteppedWall(50, 20)), noSh, false);
    const GuideTable guide = UniformGuide(w, h, 4, 8);
    // 100 pixels in regions of 16 need 7 regions, since six would end at pixel 96. The coverage
    // cases below rely on this number.
    ASSERT_EQ(guide.RegionsAcross, 7u);
    NoiseMask mask;
    mask.Width = mask.Height = 2;
    mask.Depth = 1;
    mask.Ranks = {0, 1, 2, 3};
    std::vector<GuideSample> records;

    // The base switches on every feature that needs a table, so each requirement is active and a
    // case has to break just one of them.
    GatherSettings all = SceneGatherSettings();
    all.HierarchyFootprint = true;
    all.Cache = CacheMode::Sh;
    all.FootprintLevel = 3;
    all.Guiding = true;
    all.Sequence.Kind = RotationKind::BlueNoise;
    const GatherAcceleration good{&hierarchy, &guide, &mask, &records};
    // The base must be valid, otherwise a case could report an error that was there before its
    // change.
    ASSERT_STREQ(ValidateGatherAcceleration(input, all, good), "");
    // Nothing switched on needs nothing.
    EXPECT_STREQ(ValidateGatherAcceleration(input, SceneGatherSettings(), GatherAcceleration{}), "");

    // A case owns copies of the tables, so it can damage them without touching the shared ones.
    // The flags tell the loop below which pointer has to lead to the case's own copy.
    struct Case {
        const char* expected;
        GatherSettings settings;
        GatherAcceleration acceleration;
        GuideTable guide;
        NoiseMask mask;
        DepthHierarchy hierarchy;
        bool ownGuide = false, ownMask = false, ownHierarchy = false;
    };
    std::vector<Case> cases;
    // The change receives the finished case by reference. The three flags are not in the
    // initialiser list and start as false.
    const auto add = [&](const char* expected, auto change) {
        Case c{expected, all, good, guide, mask, hierarchy};
        change(c);
        cases.push_back(std::move(c));
    };
    add("hierarchy or cache switched on without a hierarchy", [](Case& c) { c.acceleration.Hierarchy = nullptr; });
    add("hierarchy or cache switched on without a hierarchy", [](Case& c) {
        // The footprint is off in this variant, which shows that the mean cache alone needs the
        // hierarchy.
        c.acceleration.Hierarchy = nullptr;
        c.settings.HierarchyFootprint = false;
        c.settings.Cache = CacheMode::Mean;
    });
    add("hierarchy built for another viewport", [&](Case& c) { c.acceleration.Hierarchy = &other; });
    add("footprint level beyond the hierarchy", [](Case& c) { c.settings.FootprintLevel = 5; });
    add("footprint level beyond the hierarchy", [](Case& c) {
        // With a single level left even footprint level 0 is refused, so the check needs more than
        // a level number inside the list.
        c.hierarchy.Levels.resize(1);
        c.settings.FootprintLevel = 0;
        c.ownHierarchy = true;
    });
    add("SH cache switched on without SH data of order <= 2", [&](Case& c) { c.acceleration.Hierarchy = &plain; });
    add("SH cache switched on without SH data of order <= 2", [](Case& c) {
        // The settings still promise SH data, but one entry is gone. The amount of data is checked
        // and not only the order.
        c.hierarchy.Sh.pop_back();
        c.ownHierarchy = true;
    });
    add("SH cache switched on without SH data of order <= 2", [](Case& c) {
        // The data stays as it was and just the stated order rises to 3, which is above the
        // highest supported order of 2.
        c.hierarchy.Settings.ShOrder = 3;
        c.ownHierarchy = true;
    });
    add("guiding (or its records) switched on without a guide table", [](Case& c) { c.acceleration.Guide = nullptr; });
    add("guiding (or its records) switched on without a guide table", [](Case& c) {
        c.settings.Guiding = false;  // the records alone need the table
        c.acceleration.Guide = nullptr;
    });
    add("guide table built for another viewport", [](Case& c) {
        // The input is 20 pixels high, so a table for 21 is refused although its width matches.
        c.guide.ViewportHeight = 21;
        c.ownGuide = true;
    });
    add("guide bins outside [1, 32]", [](Case& c) {
        // 33 is one above the largest allowed bin count; the next case tests 0, which would leave
        // nothing to choose from.
        c.guide.Bins = 33;
        c.ownGuide = true;
    });
    add("guide bins outside [1, 32]", [](Case& c) {
        c.guide.Bins = 0;
        c.ownGuide = true;
    });
    add("guide regions do not cover the viewport", [](Case& c) {
        c.guide.RegionsAcross = 6;  // 16-pixel regions need 7 across 100 pixels
        c.ownGuide = true;
    });
    add("guide regions do not cover the viewport", [](Case& c) {
        // A 32-bit value cannot be shifted by 40 in C++, so an exponent this large has to be
        // refused and not used to compute a region size.
        c.guide.RegionSizeLog2 = 40;
        c.ownGuide = true;
    });
    add("guide table sizes do not match its regions", [](Case& c) {
        c.guide.Cdf.pop_back();
        c.ownGuide = true;
    });
    add("guide densities must be finite and positive", [](Case& c) {
        // A zero density is refused because samples are weighted by the inverse of the density
        // they were drawn with.
        c.guide.Densities[3] = 0.0;
        c.ownGuide = true;
    });
    add("guide densities must be finite and positive", [](Case& c) {
        // The bad value stands at the very end, so a check that stops early would miss it. NaN
        // also has to fail a test for being positive.
        c.guide.Densities.back() = std::nan("");
        c.ownGuide = true;
    });
    add("blue-noise rotation without a mask", [](Case& c) { c.acceleration.Noise = nullptr; });
    add("blue-noise rotation without a mask", [](Case& c) {
        // A mask without slices counts as missing even though the pointer is set.
        c.mask.Depth = 0;
        c.ownMask = true;
    });
    add("blue-noise rotation without a mask", [](Case& c) {
        // Five ranks do not fit a mask of 2 x 2 x 1 texels, so this is treated like having no
        // mask.
        c.mask.Ranks.push_back(4);
        c.ownMask = true;
    });
    for (Case& c : cases) {
        // The pointers are set only now that the vector is complete. Set earlier, they would point
        // into a case that was later moved when it was added or when the vector grew.
        if (c.ownGuide) {
            c.acceleration.Guide = &c.guide;
        }
        if (c.ownMask) {
            c.acceleration.Noise = &c.mask;
        }
        if (c.ownHierarchy) {
            c.acceleration.Hierarchy = &c.hierarchy;
        }
        // Cases without an own table keep the shared one or the null pointer they set themselves.
        // The messages are compared as text and not as addresses.
        EXPECT_STREQ(ValidateGatherAcceleration(input, c.settings, c.acceleration), c.expected);
    }
}

}  // namespace
