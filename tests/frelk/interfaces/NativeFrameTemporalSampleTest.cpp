// The temporal sample the window session builds: alpha, ordinal, interval and flags from the policy and
// the arguments, and whether consumers may rely on a sample.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/NativeFrameTemporalSample.h"

namespace {

using Frelk::RendererDuomar::PicaFrameCompositionPolicy;
using Frelk::RendererDuomar::PicaFrameTemporalSample;
using Frelk::RendererDuomar::PicaFrameTemporalSampleKind;
using Frelk::Wexor::BuildNativeFrameTemporalSample;

// Used only as input. NaN compares unequal even to itself, so it could not stand as an expected
// value in the equality checks below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Inputs come first, then the expected results. The rows fill the fields by position, so
// reordering members silently changes what a row means wherever the types still convert.
struct BuildCase {
    const char* name;
    PicaFrameCompositionPolicy policy;
    PicaFrameTemporalSampleKind kind;
    float alpha;
    float measuredInterval;
    float expectedAlpha;
    unsigned expectedOrdinal;
    float expectedInterval;
    bool expectedSynthetic;
    bool expectedHistoryReset;
};

// Alpha is clamped to 0..1 before the ordinal is chosen. With two images, 0 gives ordinal 0, one
// half gives 1, and 1 also gives 1 because the ordinal stops at the last image.
TEST(NativeFrameTemporalSample, AlphaOrdinalIntervalAndFlagsFollowThePolicyAndTheKind) {
    using enum PicaFrameTemporalSampleKind;
    // The fields are mode, source rate, presentation rate and multiplier. The paced policies are
    // consistent in themselves: 30 times 3 is 90 and 30 times 2 is 60. The unpaced one has neither
    // a presentation rate nor a multiplier, so its interval has to come from elsewhere.
    const PicaFrameCompositionPolicy triple{2, 30, 90, 3};
    const PicaFrameCompositionPolicy twice{1, 30, 60, 2};
    const PicaFrameCompositionPolicy unpaced{3, 20, 0, 0};
    // The interval has three sources in order: the presentation rate, then a finite positive
    // measured interval, then one source frame. So 0.25 loses to 1/60, 0.025 is taken when
    // unpaced, and an infinite or negative delta falls back to 1/20. A sample is synthetic only
    // when it is interpolated and its clamped alpha lies strictly between 0 and 1.
    const std::vector<BuildCase> cases = {
        {"NaN alpha is the current frame, last ordinal", triple, Interpolated, kNaN, 0.0f, 1.0f, 2, 1.0f / 90, false,
         false},
        {"half way with two images is the second image", twice, Interpolated, 0.5f, 0.0f, 0.5f, 1, 1.0f / 60, true,
         false},
        {"half way direct is not synthetic", twice, Direct, 0.5f, 0.0f, 0.5f, 1, 1.0f / 60, false, false},
        {"negative alpha clamps to the previous frame", twice, Interpolated, -0.5f, 0.0f, 0.0f, 0, 1.0f / 60, false,
         false},
        {"infinite alpha is the current frame", twice, Interpolated, kInf, 0.0f, 1.0f, 1, 1.0f / 60, false, false},
        {"a fixed rate wins over the measured interval", twice, Direct, 1.0f, 0.25f, 1.0f, 1, 1.0f / 60, false, false},
        {"unpaced takes the measured interval", unpaced, Interpolated, 0.3f, 0.025f, 0.3f, 0, 0.025f, true, false},
        {"unpaced without a delta takes one source frame", unpaced, Direct, 1.0f, 0.0f, 1.0f, 0, 1.0f / 20, false,
         false},
        {"unpaced with an infinite delta takes one source frame", unpaced, Direct, 1.0f, kInf, 1.0f, 0, 1.0f / 20,
         false, false},
        {"unpaced with a negative delta takes one source frame", unpaced, Direct, 1.0f, -0.1f, 1.0f, 0, 1.0f / 20,
         false, false},
        {"a history reset is marked as such", triple, HistoryReset, 1.0f, 0.0f, 1.0f, 2, 1.0f / 90, false, true},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous source 4, current source 5 and epoch 9 all differ, so exchanged arguments
        // would fail the checks below.
        const PicaFrameTemporalSample sample =
            BuildNativeFrameTemporalSample(c.policy, c.kind, 4, 5, 9, c.alpha, c.measuredInterval);
        EXPECT_EQ(sample.schema, 1u);
        EXPECT_EQ(sample.policyMode, c.policy.policyMode);
        EXPECT_EQ(sample.kind, c.kind);
        EXPECT_EQ(sample.previousSource, 4u);
        EXPECT_EQ(sample.currentSource, 5u);
        EXPECT_EQ(sample.continuityEpoch, 9u);
        EXPECT_EQ(sample.sourceRate, c.policy.sourceRate);
        EXPECT_EQ(sample.presentationRate, c.policy.presentationRate);
        EXPECT_EQ(sample.multiplier, c.policy.multiplier);
        EXPECT_EQ(sample.alpha, c.expectedAlpha);
        EXPECT_EQ(sample.ordinal, c.expectedOrdinal);
        // The interval comes from a division, so it is compared with a small tolerance. Alpha is
        // passed through or clamped and can be compared exactly.
        EXPECT_FLOAT_EQ(sample.presentationInterval, c.expectedInterval);
        EXPECT_EQ(sample.synthetic, c.expectedSynthetic);
        EXPECT_EQ(sample.historyReset, c.expectedHistoryReset);
    }
}

// Every refusal is provoked by one policy or one damaged field, so a row points to the condition
// that failed.
TEST(NativeFrameTemporalSample, AvailableOnlyWhenCompleteAndTheMultiplierFitsTheMode) {
    // Fixes everything except the policy at usable values: both sources and the epoch are non-zero
    // and alpha is finite.
    const auto built = [](PicaFrameCompositionPolicy policy) {
        return BuildNativeFrameTemporalSample(policy, PicaFrameTemporalSampleKind::Interpolated, 1, 2, 1, 0.5f, 0.0f);
    };
    struct Case {
        const char* name;
        PicaFrameTemporalSample sample;
        bool available;
    };
    // Each edited sample starts from a built one and changes a single field afterwards. The NaN
    // has to be written this way, because the builder would turn a NaN argument into alpha 1.
    PicaFrameTemporalSample noEpoch = built({1, 30, 60, 2});
    noEpoch.continuityEpoch = 0;
    PicaFrameTemporalSample noCurrent = built({1, 30, 60, 2});
    noCurrent.currentSource = 0;
    PicaFrameTemporalSample oldSchema = built({1, 30, 60, 2});
    oldSchema.schema = 0;
    PicaFrameTemporalSample nanAlpha = built({1, 30, 60, 2});
    nanAlpha.alpha = kNaN;
    PicaFrameTemporalSample ordinalPastMultiplier = built({7, 30, 60, 2});
    // A multiplier of 2 allows the ordinals 0 and 1, so 2 is the first one out of range.
    ordinalPastMultiplier.ordinal = 2;
    // Mode 1 is tied to two images, while mode 7 is also accepted with a multiplier of 0. The row
    // without a source rate differs from that accepted row only in 30 becoming 0, which isolates
    // the source rate as the reason.
    const std::vector<Case> cases = {
        {"mode 1 with two images", built({1, 30, 60, 2}), true},
        {"mode 1 with three images", built({1, 30, 60, 3}), false},
        {"mode 0 with one image", built({0, 30, 30, 1}), true},
        {"mode 7 without a multiplier", built({7, 30, 0, 0}), true},
        {"mode 7 with an ordinal past the multiplier", ordinalPastMultiplier, false},
        {"no source rate", built({7, 0, 0, 0}), false},
        {"no continuity epoch", noEpoch, false},
        {"no current source", noCurrent, false},
        {"another schema", oldSchema, false},
        {"NaN alpha", nanAlpha, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.sample.Available(), c.available);
    }
}

}  // namespace
