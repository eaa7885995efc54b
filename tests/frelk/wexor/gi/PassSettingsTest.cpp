// The pass settings: the pass defaults against the record defaults, the fifteen validation steps in their
// order, the hierarchy and shading queries, and which settings the transport key follows.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/gi/plan/PassSettings.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// A NaN makes every ordered comparison false, so a range check written as "reject if below the
// minimum" would let it pass. The NaN rows below make sure the checks reject it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A named change to the default settings with the message validation must return, where an empty
// message means the settings are accepted. The transport key tests reuse the type for its name and
// change and leave the message empty.
struct SettingsCase {
    const char* name;
    std::function<void(PassSettings&)> apply;
    const char* message;
};

// The pass starts from other values than a value-initialised record in seven fields. Both sides
// are checked, so a changed record default is noticed even if the pass default stays the same.
TEST(PassSettings, DefaultsDifferFromTheRecordsInSixGatherFieldsAndTheShOrder) {
    const PassSettings record{};
    const PassSettings pass = DefaultPassSettings();
    EXPECT_EQ(record.gather.Sections, 8u);
    EXPECT_EQ(pass.gather.Sections, 1u);
    EXPECT_EQ(record.gather.Schedule, RadialSchedule::EveryTexel);
    EXPECT_EQ(pass.gather.Schedule, RadialSchedule::M4Radial);
    EXPECT_EQ(record.gather.Sequence.Kind, RotationKind::Fixed);
    EXPECT_EQ(pass.gather.Sequence.Kind, RotationKind::Stratified);
    EXPECT_FALSE(record.gather.SequenceJitter);
    EXPECT_TRUE(pass.gather.SequenceJitter);
    EXPECT_FALSE(record.gather.HierarchyFootprint);
    EXPECT_TRUE(pass.gather.HierarchyFootprint);
    EXPECT_EQ(record.gather.Cache, CacheMode::Off);
    EXPECT_EQ(pass.gather.Cache, CacheMode::Mean);
    EXPECT_EQ(record.hierarchy.ShOrder, 2u);
    EXPECT_EQ(pass.hierarchy.ShOrder, 0u);

    // Everything else is the records' own values.
    PassSettings back = pass;
    // Undoing the seven differences must lead back to the record. A field that the pass defaults
    // changed in addition would survive this and alter the key, provided the key covers it.
    back.gather.Sections = 8;
    back.gather.Schedule = RadialSchedule::EveryTexel;
    back.gather.Sequence.Kind = RotationKind::Fixed;
    back.gather.SequenceJitter = false;
    back.gather.HierarchyFootprint = false;
    back.gather.Cache = CacheMode::Off;
    back.hierarchy.ShOrder = 2;
    // Equal keys compare the gather and hierarchy values in one step. The key leaves out the
    // temporal, filter and output settings, so some of those are checked directly below.
    EXPECT_EQ(PassTransportKey(back, GeometricNormalSource::FromDepth),
              PassTransportKey(record, GeometricNormalSource::FromDepth));
    EXPECT_EQ(pass.hierarchy.Levels, 5u);
    EXPECT_EQ(pass.hierarchy.PlaneTolerance, 0.001);
    EXPECT_EQ(pass.hierarchy.NormalCosine, 0.9995);
    EXPECT_EQ(pass.filter.levels, 4u);
    // Validation demands equal tiles as soon as rotations are not fixed, and the pass default is
    // stratified. Changing one of the two defaults alone would make the default settings invalid.
    EXPECT_EQ(pass.temporal.tileLog2, pass.gather.Sequence.TileLog2);
    // 65504 is the largest finite half-precision value, which fits the 16-bit float format of the
    // illumination output.
    EXPECT_EQ(pass.outputLimit, 65504.0);
}

TEST(PassSettings, ValidationStepsInOrder) {
    // Each row breaks one step and, where it can, a later one too, so the earlier message must win.
    const SettingsCase cases[] = {
        {"defaults", [](PassSettings&) {}, ""},
        {"gather", [](PassSettings& s) { s.gather.Radius = 0.0, s.gather.Mask = MaskMode::ContinuousIntervals; },
         "radius R must be finite and positive"},
        {"mask",
         [](PassSettings& s) {
             // The mask rule is tested before the section count, so the 65 sections set next must
             // not be the error that is reported.
             s.gather.Mask = MaskMode::ContinuousIntervals;
             s.gather.Sections = 65;
         },
         "the pass runs the centre rule (continuous intervals are the reference)"},
        {"sections 65",
         [](PassSettings& s) {
             // 65 is the first rejected count; a row below shows that 64 passes. Guiding is also
             // switched on and is a later step.
             s.gather.Sections = 65;
             s.gather.Guiding = true;
         },
         "more than 64 sections per pixel and frame"},
        {"sections 64", [](PassSettings& s) { s.gather.Sections = 64; }, ""},
        {"guiding",
         [](PassSettings& s) {
             // Guiding is reported although the SH cache set with it is just as unsupported,
             // because its step comes first.
             s.gather.Guiding = true;
             s.gather.Cache = CacheMode::Sh;
         },
         "guiding is not part of the runtime pass (M4: off, open point 20)"},
        {"SH cache",
         [](PassSettings& s) {
             // The SH cache is reported before the rotation kind, which would fail as well.
             s.gather.Cache = CacheMode::Sh;
             s.gather.Sequence.Kind = RotationKind::BlueNoise;
         },
         "the SH backend is not part of the runtime pass (M4: off, open point 20)"},
        {"blue noise",
         [](PassSettings& s) {
             // Blue noise belongs to the gather steps and wins over the hierarchy level count,
             // which is too small here.
             s.gather.Sequence.Kind = RotationKind::BlueNoise;
             s.hierarchy.Levels = 1;
         },
         "blue-noise rotations are not part of the runtime pass (M4: off, open point 20)"},
        {"hierarchy",
         [](PassSettings& s) {
             // One level is rejected although the dispatch count can be computed for it. The level
             // range is checked before the SH order.
             s.hierarchy.Levels = 1;
             s.hierarchy.ShOrder = 1;
         },
         "hierarchy levels outside [2, 8]"},
        {"SH order 1",
         [](PassSettings& s) {
             // Any SH order other than 0 is refused. The footprint level of 7 lies beyond the five
             // default levels and would be the next message.
             s.hierarchy.ShOrder = 1;
             s.gather.FootprintLevel = 7;
         },
         "the runtime pass builds no SH sums (SH order must be 0)"},
        {"footprint 5 of 5 levels",
         [](PassSettings& s) {
             // Levels are numbered from 0, so five levels end at footprint level 4. Level 5 is the
             // first one outside, and the row after this accepts 4.
             s.gather.FootprintLevel = 5;
             s.temporal.alphaMin = 0.0;
         },
         "footprint level beyond the hierarchy levels"},
        {"footprint 4 of 5 levels", [](PassSettings& s) { s.gather.FootprintLevel = 4; }, ""},
        {"footprint 7 without a sampled schedule's hierarchy",
         [](PassSettings& s) {
             // With neither the footprint nor the cache in use nothing reads the hierarchy, so a
             // footprint level of 7 is left unchecked and the settings pass.
             s.gather.FootprintLevel = 7;
             s.gather.HierarchyFootprint = false;
             s.gather.Cache = CacheMode::Off;
         },
         ""},
        // A level count of 0 wraps in the footprint comparison; the hierarchy check has rejected it already.
        {"0 levels, footprint 7",
         [](PassSettings& s) {
             s.hierarchy.Levels = 0;
             s.gather.FootprintLevel = 7;
         },
         "hierarchy levels outside [2, 8]"},
        {"temporal",
         [](PassSettings& s) {
             // The interval is open at zero, so an alpha min of exactly 0 is refused. The tile
             // mismatch set next is the following step.
             s.temporal.alphaMin = 0.0;
             s.temporal.tileLog2 = 3;
         },
         "alpha min outside (0, 1]"},
        {"reconstruction tile",
         [](PassSettings& s) {
             // The default rotation tile is 2, so 3 is a mismatch while the stratified default is
             // active. The nine filter levels would be reported one step later.
             s.temporal.tileLog2 = 3;
             s.filter.levels = 9;
         },
         "the reconstruction tile must equal the rotation tile"},
        {"fixed rotations take any tile",
         [](PassSettings& s) {
             // The same mismatch is accepted once the rotation is fixed, so the tile rule depends
             // on the rotation kind.
             s.temporal.tileLog2 = 3;
             s.gather.Sequence.Kind = RotationKind::Fixed;
         },
         ""},
        {"filter",
         [](PassSettings& s) {
             // Eight filter levels are the limit. The negative plane sine is an error of the step
             // after it.
             s.filter.levels = 9;
             s.upsamplePlaneSine = -1.0;
         },
         "more than 8 filter levels"},
        {"upsample sine",
         [](PassSettings& s) {
             // Plane sine, plane depth and normal cosine share one message, so the rows below vary
             // them one at a time. The hard-edge ratio of 2.0 has its own message and must not
             // appear yet.
             s.upsamplePlaneSine = -0.01;
             s.upsampleHardEdgeRatio = 2.0;
         },
         "upsample surface tolerances out of range"},
        {"upsample sine NaN", [](PassSettings& s) { s.upsamplePlaneSine = kNaN; },
         "upsample surface tolerances out of range"},
        {"upsample depth inf", [](PassSettings& s) { s.upsamplePlaneDepth = kInf; },
         "upsample surface tolerances out of range"},
        {"upsample cosine above 1", [](PassSettings& s) { s.upsampleNormalCos = 1.5; },
         "upsample surface tolerances out of range"},
        {"upsample cosine NaN", [](PassSettings& s) { s.upsampleNormalCos = kNaN; },
         "upsample surface tolerances out of range"},
        {"upsample cosine -1", [](PassSettings& s) { s.upsampleNormalCos = -1.0; }, ""},
        {"upsample hard edge",
         [](PassSettings& s) {
             // The ratio must lie in [0, 1]. The output limit of 0 belongs to the last step and
             // therefore stays unreported.
             s.upsampleHardEdgeRatio = 1.5;
             s.outputLimit = 0.0;
         },
         "upsample hard-edge ratio outside [0, 1]"},
        {"upsample hard edge NaN", [](PassSettings& s) { s.upsampleHardEdgeRatio = kNaN; },
         "upsample hard-edge ratio outside [0, 1]"},
        {"output limit 0", [](PassSettings& s) { s.outputLimit = 0.0; }, "output limit must be finite and positive"},
        {"output limit inf", [](PassSettings& s) { s.outputLimit = kInf; }, "output limit must be finite and positive"},
        {"output limit NaN", [](PassSettings& s) { s.outputLimit = kNaN; }, "output limit must be finite and positive"},
        {"output limit above half", [](PassSettings& s) { s.outputLimit = 1.0e6; }, ""},
    };
    // Each row starts from the default settings, which the first row shows to be valid, so an
    // error can only come from the row's own change.
    for (const SettingsCase& c : cases) {
        PassSettings settings = DefaultPassSettings();
        c.apply(settings);
        EXPECT_EQ(std::string(ValidatePassSettings(settings)), c.message) << c.name;
    }
}

TEST(PassSettings, TheValueInitialisedRecordFailsOnlyOnItsShOrder) {
    // The record's default SH order of 2 is refused even though its EveryTexel schedule leaves the
    // hierarchy unused. Unlike the footprint level, the SH order is checked whether or not the
    // hierarchy is used.
    const PassSettings record{};
    EXPECT_EQ(std::string(ValidatePassSettings(record)), "the runtime pass builds no SH sums (SH order must be 0)");
    PassSettings noSh = record;
    // With the order at 0 the record passes, which shows that the SH order was its only error and
    // that the eight sections are allowed.
    noSh.hierarchy.ShOrder = 0;
    EXPECT_EQ(std::string(ValidatePassSettings(noSh)), "");
}

TEST(PassSettings, HierarchyAndShadingQueries) {
    struct Case {
        RadialSchedule schedule;
        bool footprint;
        CacheMode cache;
        bool uses;
    };
    // The hierarchy is used when the schedule is not EveryTexel and the footprint or the cache
    // needs it. The second and third rows show that one of the two is enough; the last shows that
    // EveryTexel overrules both.
    const Case cases[] = {
        {RadialSchedule::M4Radial, true, CacheMode::Mean, true},
        {RadialSchedule::M4Radial, false, CacheMode::Mean, true},
        {RadialSchedule::Radial, true, CacheMode::Off, true},
        {RadialSchedule::M4Radial, false, CacheMode::Off, false},
        {RadialSchedule::EveryTexel, true, CacheMode::Mean, false},
    };
    for (const Case& c : cases) {
        PassSettings s = DefaultPassSettings();
        s.gather.Schedule = c.schedule;
        s.gather.HierarchyFootprint = c.footprint;
        s.gather.Cache = c.cache;
        // The enum classes have no conversion to a stream, so they are cast to int for the failure
        // text.
        EXPECT_EQ(PassUsesHierarchy(s), c.uses) << int(c.schedule) << " " << c.footprint << " " << int(c.cache);
    }

    PassSettings s = DefaultPassSettings();
    EXPECT_FALSE(PassUsesShadingNormals(s));
    // Shading normals can be switched on separately in the gather, temporal, filter and upsample
    // steps. Any one of them must make the query true, since that step needs the normals even if
    // the others do not.
    const std::function<void(PassSettings&)> switches[] = {
        [](PassSettings& p) { p.gather.ShadingNormals = true; },
        [](PassSettings& p) { p.temporal.shadingNormals = true; },
        [](PassSettings& p) { p.filter.shadingNormals = true; },
        [](PassSettings& p) { p.upsampleShadingNormals = true; },
    };
    for (const auto& on : switches) {
        PassSettings one = DefaultPassSettings();
        on(one);
        EXPECT_TRUE(PassUsesShadingNormals(one));
    }
    SetPassShadingNormals(s, true);
    // The four flags are read directly, because the query would already be true if the setter had
    // reached just one of them.
    EXPECT_TRUE(s.gather.ShadingNormals && s.temporal.shadingNormals && s.filter.shadingNormals &&
                s.upsampleShadingNormals);
    SetPassShadingNormals(s, false);
    // Here the query is enough: one flag left on would make it return true.
    EXPECT_FALSE(PassUsesShadingNormals(s));
}

// FNV-1a-64 written out byte by byte as an independent oracle of the key's word order.
std::uint64_t Fnv(const std::vector<std::uint64_t>& words) {
    // The FNV offset basis, which is the state before the first byte. The hash of an empty word
    // list would be this value.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::uint64_t w : words) {
        for (int i = 0; i < 8; ++i) {
            // Bytes enter from the lowest to the highest, exclusive-or first and multiplication
            // second, which is what makes it FNV-1a. A word of 5 feeds the byte 5 and then seven
            // zero bytes, which still change the state. The product wraps modulo 2^64, as defined
            // for unsigned integers.
            h = (h ^ ((w >> (8 * i)) & 0xff)) * 0x100000001b3ull;
        }
    }
    return h;
}

// Doubles are hashed by their bit pattern, so no rounding or conversion is involved. As a
// consequence 0.0 and -0.0 count as different values.
std::uint64_t Bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

TEST(PassTransportKey, HashesTheGatherAndHierarchyWordsThenTheNormalSource) {
    // The expected list mixes values read from the settings with literal numbers for enums and
    // switches. Reordering the hashed words or renumbering an enum therefore fails here and would
    // also invalidate keys computed earlier.
    const PassSettings s = DefaultPassSettings();
    const GatherSettings& g = s.gather;
    // The pass defaults word by word: schedule 2, mask 0, horizon test 1, interleave 1, stratified 1, tile 2,
    // cycle 7, sequence jitter 1, footprint 1, mean cache 1, footprint level 4, no guiding, then the hierarchy.
    const std::vector<std::uint64_t> words = {Bits(g.Radius),
                                              Bits(g.Thickness),
                                              g.Sections,
                                              g.Sectors,
                                              Bits(g.Rotation),
                                              2,
                                              g.Candidates,
                                              Bits(g.RadialExponent),
                                              Bits(g.RadialJitter),
                                              0,
                                              1,
                                              Bits(g.SelfToleranceAngular),
                                              Bits(g.SelfToleranceDepth),
                                              1,
                                              Bits(g.ChordEpsilon),
                                              1,
                                              2,
                                              7,
                                              1,
                                              1,
                                              1,
                                              4,
                                              Bits(g.SpacingScale),
                                              0,
                                              0,
                                              5,
                                              Bits(0.001),
                                              Bits(0.9995),
                                              0};
    std::vector<std::uint64_t> faceNormals = words;
    // The normal source is the last word: renderer face normals hash as 1, while the shading case
    // below uses 0 for normals from depth.
    faceNormals.push_back(1);
    EXPECT_EQ(PassTransportKey(s, GeometricNormalSource::RendererFaceNormals), Fnv(faceNormals));

    // With the gather's shading normals the constant 1 and its two values follow the normal source.
    PassSettings shading = s;
    // The two values are exact in binary and differ from each other, so swapping them in the key
    // would change the hash.
    shading.gather.ShadingNormals = true;
    shading.gather.OwnSurfaceCosine = 0.75;
    shading.gather.HardEdgeRatio = 0.25;
    std::vector<std::uint64_t> withShading = words;
    // The leading 0 is the normal source. The shading words come after it and are appended only
    // when the switch is on, so settings without shading normals keep the shorter list.
    withShading.insert(withShading.end(), {0, 1, Bits(0.75), Bits(0.25)});
    EXPECT_EQ(PassTransportKey(shading, GeometricNormalSource::FromDepth), Fnv(withShading));
}

TEST(PassTransportKey, FollowsOnlyTheLightTransport) {
    const PassSettings base = DefaultPassSettings();
    // Reference key that the following rows must either keep or change. All of them use normals
    // from depth, so that a difference comes from the settings.
    const std::uint64_t key = PassTransportKey(base, GeometricNormalSource::FromDepth);
    // Changes that must leave the key alone. Temporal, filter, upsample and output settings act on
    // what the gather produced. The sequence frame has to stay out as well, otherwise the key
    // would differ with each frame number.
    const SettingsCase kept[] = {
        {"temporal", [](PassSettings& s) { s.temporal.alphaMin = 0.5, s.temporal.shadingNormals = true; }, ""},
        {"filter", [](PassSettings& s) { s.filter.levels = 2, s.filter.shadingNormals = true; }, ""},
        {"upsample",
         [](PassSettings& s) {
             s.upsamplePlaneSine = 0.2;
             s.upsampleShadingNormals = true;
             s.upsampleHardEdgeRatio = 0.1;
         },
         ""},
        {"output", [](PassSettings& s) { s.outputLimit = 10.0; }, ""},
        {"threads", [](PassSettings& s) { s.gather.Threads = 8; }, ""},
        {"sequence frame", [](PassSettings& s) { s.gather.Sequence.Frame = 12345; }, ""},
        // Without the gather's shading normals its two shading values are not part of the key.
        {"shading values alone",
         [](PassSettings& s) {
             // These values do enter the key when the gather's shading normals are on, so the row
             // holds only because the switch stays off.
             s.gather.OwnSurfaceCosine = 0.5;
             s.gather.HardEdgeRatio = 0.9;
         },
         ""},
    };
    for (const SettingsCase& c : kept) {
        PassSettings s = base;
        c.apply(s);
        EXPECT_EQ(PassTransportKey(s, GeometricNormalSource::FromDepth), key) << c.name;
    }
    // Each row alters a single setting, so one that is missing from the key cannot hide behind
    // another. The cycle and the guided visibility are included although the default pass does not
    // guide.
    const SettingsCase changed[] = {
        {"gather shading normals alone", [](PassSettings& s) { s.gather.ShadingNormals = true; }, ""},
        {"radius", [](PassSettings& s) { s.gather.Radius = 2.0; }, ""},
        {"sequence cycle", [](PassSettings& s) { s.gather.Sequence.Cycle = 8; }, ""},
        {"guided visibility", [](PassSettings& s) { s.gather.GuidedVisibility = true; }, ""},
        {"hierarchy levels", [](PassSettings& s) { s.hierarchy.Levels = 4; }, ""},
        {"hierarchy SH order", [](PassSettings& s) { s.hierarchy.ShOrder = 1; }, ""},
    };
    for (const SettingsCase& c : changed) {
        PassSettings s = base;
        c.apply(s);
        // The key is computed and not validated: an SH order of 1 gives a different key even
        // though the pass would refuse it.
        EXPECT_NE(PassTransportKey(s, GeometricNormalSource::FromDepth), key) << c.name;
    }
    // The source of the geometric normals is an argument and not a setting, yet it separates keys
    // of otherwise equal settings.
    EXPECT_NE(PassTransportKey(base, GeometricNormalSource::RendererFaceNormals), key);
}

}  // namespace
