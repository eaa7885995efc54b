// The caster stability trace: the switches (each in its own process, as they are read once), the warm-up
// text, which observations are compared, how differences are classified, when lines are produced and what
// they print, and the signature sums against an independent Python form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "frelk/wexor/shadows/ShadowCasterStabilityTrace.h"

namespace {

using Frelk::Wexor::CasterTraceWarmup;
using Frelk::Wexor::ShadowCasterStabilityTrace;
using Frelk::Wexor::ShadowCasterTraceSample;
using Record = ShadowCasterStabilityTrace::Record;

// All observations go to this one target, and it appears as 000000000000feed in the printed lines.
constexpr std::uint64_t kTarget = 0xfeedu;

// Owner and lifetime together select the record, so samples that share both become parts of one
// record. The build kind of 1 is counted as rigid, which the signature test relies on.
ShadowCasterTraceSample Sample(std::uint64_t owner, std::uint64_t lifetime, std::uint64_t draw,
                               std::uint64_t content = 1, std::uint64_t geometry = 1, std::uint64_t pose = 1) {
    ShadowCasterTraceSample s;
    s.owner = owner;
    s.lifetime = lifetime;
    s.drawIdentity = draw;
    s.contentIdentity = content;
    s.geometryVersion = geometry;
    s.poseKey = pose;
    s.buildKind = 1;
    return s;
}

// Observes `samples` `count` times from frame `frame` on; returns the lines produced.
std::vector<std::string> ObserveTimes(ShadowCasterStabilityTrace& trace,
                                      const std::vector<ShadowCasterTraceSample>& samples, int count,
                                      std::uint64_t& frame) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        // The time is always the frame plus 1000, so expected times can be read off the frame
        // numbers. The frame is advanced through the reference, so successive calls continue the
        // sequence without a gap.
        trace.Observe(kTarget, frame, 1000 + frame, samples, lines);
        ++frame;
    }
    return lines;
}

// For tests that observe a single owner and lifetime. The result refers to the record inside the
// trace, not to a copy, so it must not outlive the trace.
const Record& Only(const ShadowCasterStabilityTrace& trace) {
    const auto* records = trace.Records(kTarget);
    EXPECT_NE(records, nullptr);
    EXPECT_EQ(records->size(), 1u);
    return records->begin()->second;
}

TEST(ShadowCasterTraceSwitches, EachEntryFollowsItsVariables) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    const char* expected = std::getenv("WEXOR_EXPECTED_TRACE");
    // The 32 characters compared are the whole literal, which makes this a prefix test that
    // accepts any suffix. A plain run of the test binary lacks these variables and skips.
    if (entry == nullptr || std::strncmp(entry, "frelk_shadow_caster_trace_switch", 32) != 0 || expected == nullptr) {
        GTEST_SKIP() << "runs in its own process as frelk_shadow_caster_trace_switch_*";
    }
    // The expected text holds one digit per switch: "10" means the trace is on and the world
    // switch is off.
    EXPECT_EQ(Frelk::Wexor::CasterTraceRequested(), expected[0] == '1');
    EXPECT_EQ(Frelk::Wexor::CasterTraceWorldRequested(), expected[1] == '1');
    // Read once: a later change is not seen.
    setenv("KESTROWE_SHADOW_CASTER_TRACE", expected[0] == '1' ? "0" : "1", 1);
    // The variable now says the opposite of the expected digit, so this passes only if the first
    // answer was kept. That also ties the test to a process of its own.
    EXPECT_EQ(Frelk::Wexor::CasterTraceRequested(), expected[0] == '1');
}

// Unset and empty differ: no variable gives the default of 120, an empty one gives 0. Leading
// digits count and the rest is ignored. 4294967296 is one past the 32-bit range and must clamp
// instead of wrapping to 0, and the 23-digit text exceeds 64 bits as well.
TEST(ShadowCasterTrace, WarmupTextParsesSaturatesAndDefaults) {
    struct Case {
        const char* text;
        std::uint32_t want;
    };
    const std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    for (const Case& c :
         {Case{nullptr, 120}, Case{"", 0}, Case{"abc", 0}, Case{"-3", 0}, Case{"7", 7}, Case{"12abc", 12},
          Case{"4294967295", max}, Case{"4294967296", max}, Case{"99999999999999999999999", max}}) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(unset)");
        EXPECT_EQ(CasterTraceWarmup(c.text), c.want);
    }
}

// The first observation has nothing before it to compare with, and the warm-up delays comparisons
// further. With a warm-up of 120, observations 1 to 121 yield no pair and observation 122 yields
// the first; with 0 the second observation already does.
TEST(ShadowCasterTrace, ComparisonsStartAfterTheWarmup) {
    for (const std::uint32_t warmup : {0u, 120u}) {
        SCOPED_TRACE(warmup);
        ShadowCasterStabilityTrace trace(warmup);
        std::uint64_t frame = 1;
        const std::vector<ShadowCasterTraceSample> group{Sample(5, 9, 100)};
        ObserveTimes(trace, group, 1 + static_cast<int>(warmup), frame);  // observations 1 .. 1 + warmup
        EXPECT_EQ(Only(trace).pairs, 0u);
        ObserveTimes(trace, group, 1, frame);  // observation f + warmup + 1
        EXPECT_EQ(Only(trace).pairs, 1u);
        EXPECT_EQ(Only(trace).unchanged, 1u);
    }
}

// Owner 6 is present throughout, so the target is still observed in the frame where owner 5 is
// missing. Frames 1 and 2 give owner 5 its one pair, frame 3 lacks it, frame 4 only counts as
// observed, and frame 5 is compared with frame 4.
TEST(ShadowCasterTrace, AnOwnerBackFromAbsenceIsComparedOnlyFromTheNextObservation) {
    ShadowCasterStabilityTrace trace(0);
    std::uint64_t frame = 1;
    const std::vector<ShadowCasterTraceSample> present{Sample(5, 9, 100), Sample(6, 1, 200)};
    const std::vector<ShadowCasterTraceSample> absent{Sample(6, 1, 200)};
    ObserveTimes(trace, present, 2, frame);
    ObserveTimes(trace, absent, 1, frame);
    std::vector<ShadowCasterTraceSample> changed = present;
    changed[0].drawIdentity = 101;  // would count a membership change if compared
    ObserveTimes(trace, changed, 1, frame);
    const Record& back = trace.Records(kTarget)->at({5, 9});
    EXPECT_EQ(back.pairs, 1u);
    EXPECT_EQ(back.membershipChanges, 0u);
    EXPECT_EQ(back.observed, 3u);
    ObserveTimes(trace, changed, 1, frame);
    EXPECT_EQ(trace.Records(kTarget)->at({5, 9}).pairs, 2u);
}

// A changed content identity counts as one version change with a single cause: geometry comes
// before pose, and pose before material. The "geometry" case changes the pose as well, yet only
// geometry is counted. A geometry change with the same content identity counts as nothing.
TEST(ShadowCasterTrace, DifferencesAreClassified) {
    struct Case {
        const char* name;
        ShadowCasterTraceSample next;
        std::uint64_t membership, version, geometry, pose, material;
    };
    const ShadowCasterTraceSample base = Sample(5, 9, 100, 10, 20, 30);
    for (const Case& c :
         {Case{"same", base, 0, 0, 0, 0, 0}, Case{"other draw", Sample(5, 9, 101, 10, 20, 30), 1, 0, 0, 0, 0},
          Case{"material", Sample(5, 9, 100, 11, 20, 30), 0, 1, 0, 0, 1},
          Case{"pose", Sample(5, 9, 100, 11, 20, 31), 0, 1, 0, 1, 0},
          Case{"geometry", Sample(5, 9, 100, 11, 21, 31), 0, 1, 1, 0, 0},
          Case{"geometry alone", Sample(5, 9, 100, 10, 21, 30), 0, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        ShadowCasterStabilityTrace trace(0);
        std::uint64_t frame = 40;
        // The second sample, draw 300, is the same in both frames. It keeps the record at two
        // parts, so the difference comes from the first sample alone.
        ObserveTimes(trace, {base, Sample(5, 9, 300)}, 1, frame);
        ObserveTimes(trace, {c.next, Sample(5, 9, 300)}, 1, frame);
        const Record& r = Only(trace);
        EXPECT_EQ(r.pairs, 1u);
        EXPECT_EQ(r.membershipChanges, c.membership);
        EXPECT_EQ(r.versionChanges, c.version);
        EXPECT_EQ(r.geometryChanges, c.geometry);
        EXPECT_EQ(r.poseChanges, c.pose);
        EXPECT_EQ(r.materialChanges, c.material);
        // A pair is unchanged when neither its membership nor its version changed, so the
        // "geometry alone" case lands here too.
        EXPECT_EQ(r.unchanged, c.membership + c.version == 0 ? 1u : 0u);
        // The change is dated by the later frame of the pair, 41 after a start at 40. Zero stands
        // for no change so far.
        EXPECT_EQ(r.firstChangeFrame, c.membership + c.version != 0 ? 41u : 0u);
        EXPECT_EQ(r.partsMin, 2u);
        EXPECT_EQ(r.partsMax, 2u);
    }
}

// One trace runs through the whole life of its records: the header with the first observations,
// lines at observation 120, then the dropping of an absent owner, and last the flush. The steps
// share the frame counter, so changing one count shifts every later boundary.
TEST(ShadowCasterTrace, HeaderOnceLinesAtTheIntervalAndAbsentRecordsDropped) {
    ShadowCasterStabilityTrace trace(120);
    std::uint64_t frame = 1;
    const std::vector<ShadowCasterTraceSample> both{Sample(0x0000123400000007ull, 9, 100), Sample(8, 2, 200)};
    std::vector<std::string> lines = ObserveTimes(trace, both, 119, frame);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[shadow-caster-trace] v=1 warmup=120 interval=120 clock=unix_ms");
    lines = ObserveTimes(trace, both, 1, frame);  // observation 120: one line per pending record
    ASSERT_EQ(lines.size(), 2u);
    // Lines come in owner order, so owner 8 precedes the larger one although it was given second.
    // Pairs are still 0 because the warm-up of 120 has not passed.
    EXPECT_EQ(lines[0].rfind("[shadow-caster-stability] v=1 target=000000000000feed owner=0000000000000008 actor=0000 "
                             "lifetime=2 t_first=1001 t_last=1120 frame_first=1 frame_last=120 observed=120 pairs=0 ",
                             0),
              0u)
        << lines[0];
    // The actor is taken from the owner bits just above the low 32, which gives 1234 here and 0000
    // for owner 8.
    EXPECT_NE(lines[1].find(" owner=0000123400000007 actor=1234 lifetime=9 "), std::string::npos) << lines[1];
    // Only owner 8 stays; the other is deleted once absent for more than 120 observations at a boundary.
    const std::vector<ShadowCasterTraceSample> one{Sample(8, 2, 200)};
    // The absent owner has nothing new to report, so the one line is owner 8's. Its record was
    // last seen at 120, and 240 - 120 is not more than 120.
    lines = ObserveTimes(trace, one, 120, frame);  // to 240: the absent record is 120 behind, kept
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(trace.Records(kTarget)->size(), 2u);
    lines = ObserveTimes(trace, one, 120, frame);  // to 360
    EXPECT_EQ(lines.size(), 1u);
    // At 360 the absent record is 240 observations behind, so this boundary removes it.
    EXPECT_EQ(trace.Records(kTarget)->size(), 1u);
    // Flush: the pending records, then nothing more.
    ObserveTimes(trace, one, 1, frame);
    lines.clear();
    // The observation just before made owner 8 pending again. Flushing prints that without waiting
    // for observation 480 and clears the pending state, so a second flush has nothing to print.
    trace.Flush(lines);
    EXPECT_EQ(lines.size(), 1u);
    lines.clear();
    trace.Flush(lines);
    EXPECT_TRUE(lines.empty());
}

TEST(ShadowCasterTrace, SignaturesMatchThePythonSums) {
    // tests/frelk/wexor/shadows/support/caster_trace_signatures.py over the same three samples.
    ShadowCasterStabilityTrace trace(0);
    std::uint64_t frame = 1;
    // Given out of order: the sums do not depend on it.
    ObserveTimes(trace,
                 {Sample(3, 4, 0x3333, 0xcccc, 9, 0x77), Sample(3, 4, 0x1111, 0xaaaa, 7, 0x55),
                  Sample(3, 4, 0x2222, 0xbbbb, 8, 0x66)},
                 1, frame);
    // All three samples share owner 3 and lifetime 4 and land in one record. A single observation
    // is enough for the signatures, as they need no pair. Draw, content, geometry and pose use
    // different values, so mixing up two fields would change a sum.
    const Record& r = Only(trace);
    EXPECT_EQ(r.membershipSignature, 0xe6758783001fc60eull);
    EXPECT_EQ(r.versionSignature, 0x46d34697e3e835d1ull);
    EXPECT_EQ(r.geometrySignature, 0x7a940b6369c12b33ull);
    EXPECT_EQ(r.poseSignature, 0xdcb923ec04871320ull);
    EXPECT_EQ(r.rigid, 3u);
}

// Each 64-bit counter is set to its 20-digit maximum and the part counts to their 10-digit one. A
// counter added to the printed line has to join this list, or the length checked is no longer the
// longest.
TEST(ShadowCasterTrace, ALineOfLargestValuesFitsWhole) {
    Record r;
    const std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
    for (std::uint64_t* field :
         {&r.tFirst,         &r.tLast,     &r.frameFirst,        &r.frameLast,       &r.observed,
          &r.pairs,          &r.unchanged, &r.membershipChanges, &r.versionChanges,  &r.firstChangeFrame,
          &r.firstChangeT,   &r.rigid,     &r.uncacheable,       &r.skinned,         &r.nonhomogeneous,
          &r.unavailable,    &r.dynamic,   &r.promoted,          &r.geometryChanges, &r.poseChanges,
          &r.materialChanges}) {
        *field = big;
    }
    r.partsMin = r.partsMax = std::numeric_limits<std::uint32_t>::max();
    const std::string line = ShadowCasterStabilityTrace::Format(big, {big, big}, r);
    // The longest line there can be is 849 characters, inside the 1,023 the buffer keeps.
    EXPECT_EQ(line.size(), 849u);
    // The text near the end of the line is searched for as well, so a cut-off tail would be
    // noticed.
    EXPECT_NE(line.find(" material_changes=18446744073709551615"), std::string::npos);
    EXPECT_EQ(line.rfind("[shadow-caster-stability] v=1 target=ffffffffffffffff owner=ffffffffffffffff actor=ffff ", 0),
              0u);
}

}  // namespace
