// The temporal and filter records: settings and frame validation (one row per message, NaN in every
// numeric field), the history's reset decisions over frame sequences, and the parameter blocks the
// kernels read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "frelk/wexor/gi/temporal/FilterParams.h"
#include "frelk/wexor/gi/temporal/FilterSettings.h"
#include "frelk/wexor/gi/temporal/RigidTransform.h"
#include "frelk/wexor/gi/temporal/TemporalFrameState.h"
#include "frelk/wexor/gi/temporal/TemporalHistoryState.h"
#include "frelk/wexor/gi/temporal/TemporalParams.h"
#include "frelk/wexor/gi/temporal/TemporalSettings.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// Ordered comparisons with NaN are false, so a check written as value < 0 lets it through while
// !(value >= 0) catches it. The NaN rows below pin that the validators reject it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of a validator table: apply changes a fresh valid record in place and message is what
// the validator must then return. A row may change several fields, which is how the tables pin the
// order of the checks.
template <typename Record>
struct ValidationCase {
    // Streamed into the assertion, which sits in a loop, so its location alone does not tell which
    // row failed.
    const char* name;
    std::function<void(Record&)> apply;
    // Empty when the record is accepted. EXPECT_STREQ compares by content and tells a null pointer
    // from an empty string, so success has to be returned as "" and not as null.
    const char* message;
};

// With two bad fields the earlier check wins: tileLog2 9 together with hardEdgeRatio -1 gives the
// tile message. Reordering the checks in the validator would break that row.
TEST(TemporalSettings, ValidationGivesTheFirstFailingMessage) {
    const char* tile = "tile larger than 8 x 8";
    const char* alpha = "alpha min outside (0, 1]";
    const char* frames = "variance frames below 1";
    const char* change = "change thresholds must satisfy 0 <= low < high";
    const char* floor = "negative change floor";
    const char* surface = "surface tolerances out of range";
    const char* moving = "moving-surface tolerances out of range";
    const char* hard = "hard-edge ratio outside [0, 1]";
    using S = TemporalSettings;
    // Rows on both sides of a limit fix whether it is inclusive. Alpha min takes 1 but neither 0
    // nor 1.0000001, the change thresholds may not be equal, a normal cosine of -1 passes, and
    // infinity counts as out of range for the variance frames and the high threshold. The last row
    // pins two fields that take any of these values without a message.
    const ValidationCase<S> cases[] = {
        {"defaults", [](S&) {}, ""},
        {"tile 8 x 8", [](S& s) { s.tileLog2 = 3; }, ""},
        {"tile 16 x 16", [](S& s) { s.tileLog2 = 4; }, tile},
        {"alpha 1", [](S& s) { s.alphaMin = 1.0; }, ""},
        {"alpha 0", [](S& s) { s.alphaMin = 0.0; }, alpha},
        {"alpha above 1", [](S& s) { s.alphaMin = 1.0000001; }, alpha},
        {"alpha NaN", [](S& s) { s.alphaMin = kNaN; }, alpha},
        {"frames 1", [](S& s) { s.varianceFrames = 1.0; }, ""},
        {"frames below 1", [](S& s) { s.varianceFrames = 0.999; }, frames},
        {"frames infinite", [](S& s) { s.varianceFrames = kInf; }, frames},
        {"frames NaN", [](S& s) { s.varianceFrames = kNaN; }, frames},
        {"low 0", [](S& s) { s.changeLow = 0.0; }, ""},
        {"low negative", [](S& s) { s.changeLow = -0.5; }, change},
        {"low NaN", [](S& s) { s.changeLow = kNaN; }, change},
        {"low equals high", [](S& s) { s.changeLow = s.changeHigh; }, change},
        {"high infinite", [](S& s) { s.changeHigh = kInf; }, change},
        {"high NaN", [](S& s) { s.changeHigh = kNaN; }, change},
        {"floor J negative", [](S& s) { s.changeFloorJ = -0.01; }, floor},
        {"floor J NaN", [](S& s) { s.changeFloorJ = kNaN; }, floor},
        {"floor A NaN", [](S& s) { s.changeFloorA = kNaN; }, floor},
        {"plane sine NaN", [](S& s) { s.planeSine = kNaN; }, surface},
        {"plane depth negative", [](S& s) { s.planeDepth = -1e-9; }, surface},
        {"plane depth NaN", [](S& s) { s.planeDepth = kNaN; }, surface},
        {"normal cosine -1", [](S& s) { s.normalCos = -1.0; }, ""},
        {"normal cosine above 1", [](S& s) { s.normalCos = 1.001; }, surface},
        {"normal cosine NaN", [](S& s) { s.normalCos = kNaN; }, surface},
        {"moving flow NaN", [](S& s) { s.movingFlow = kNaN; }, moving},
        {"moving depth negative", [](S& s) { s.movingDepth = -0.1; }, moving},
        {"moving depth NaN", [](S& s) { s.movingDepth = kNaN; }, moving},
        {"moving confidence 1", [](S& s) { s.movingConfidence = 1.0; }, ""},
        {"moving confidence 0", [](S& s) { s.movingConfidence = 0.0; }, moving},
        {"moving confidence NaN", [](S& s) { s.movingConfidence = kNaN; }, moving},
        {"hard edge 1", [](S& s) { s.hardEdgeRatio = 1.0; }, ""},
        {"hard edge above 1", [](S& s) { s.hardEdgeRatio = 1.5; }, hard},
        {"hard edge NaN", [](S& s) { s.hardEdgeRatio = kNaN; }, hard},
        {"first of two failures", [](S& s) { s.tileLog2 = 9, s.hardEdgeRatio = -1.0; }, tile},
        {"unvalidated fields", [](S& s) { s.exposureReset = 7, s.workerThreads = 0; }, ""},
    };
    for (const auto& c : cases) {
        // A new record per row, so a change cannot leak into the next one. The defaults have to
        // validate, otherwise a message could not be put down to the field the row changed.
        S settings;
        c.apply(settings);
        EXPECT_STREQ(ValidateTemporalSettings(settings), c.message) << c.name;
    }
}

// Baseline for the frame tests, with the fields set that validation demands: a non-empty extent,
// declared motion and jitter conventions, and an invertible map. Tests change single fields of the
// returned copy.
TemporalFrameState ValidFrame() {
    TemporalFrameState f;
    f.width = 16;
    f.height = 9;
    // The first two entries of viewX and viewY form the determinant, here 2 * -2 - 0 * 0 = -4. A
    // negative value is fine as long as it is finite and not 0; the third entries are offsets.
    f.viewX = {2.0, 0.0, -1.0};
    f.viewY = {0.0, -2.0, 1.0};
    f.motionDirection = 1;
    f.motionUnits = 2;
    f.jitterConvention = 1;
    return f;
}

// The viewport is checked before the jitter, as the last row shows. Both infinity and NaN count as
// not finite for the pre-exposure, the camera transform and the jitter.
TEST(TemporalFrameState, ValidationGivesTheFirstFailingMessage) {
    const char* empty = "empty viewport";
    const char* motion = "motion convention is undeclared";
    const char* exposure = "pre-exposure must be finite and positive";
    const char* singular = "UV to ray map is singular";
    const char* camera = "camera transform is not finite";
    const char* jitter = "jitter is not finite";
    using F = TemporalFrameState;
    // The overflow row multiplies 1e200 by 1e200, which exceeds the double range and gives an
    // infinite determinant. That is reported as singular just like 0 and NaN, so the validator has
    // to test the determinant for being finite as well as for being non-zero.
    const ValidationCase<F> cases[] = {
        {"valid", [](F&) {}, ""},
        {"no width", [](F& f) { f.width = 0; }, empty},
        {"no height", [](F& f) { f.height = 0; }, empty},
        // 2^16 x 2^16 wraps to 0 in 32 bits but is no empty viewport.
        {"product beyond 32 bits", [](F& f) { f.width = 65536, f.height = 65536; }, ""},
        {"direction undeclared", [](F& f) { f.motionDirection = 0; }, motion},
        {"units undeclared", [](F& f) { f.motionUnits = 0; }, motion},
        {"jitter convention undeclared", [](F& f) { f.jitterConvention = 0; }, motion},
        {"exposure 0", [](F& f) { f.preExposure = 0.0; }, exposure},
        {"exposure negative", [](F& f) { f.preExposure = -1.0; }, exposure},
        {"exposure infinite", [](F& f) { f.preExposure = kInf; }, exposure},
        {"exposure NaN", [](F& f) { f.preExposure = kNaN; }, exposure},
        {"map determinant 0",
         [](F& f) {
             // The second row is twice the first, so 1 * 4 - 2 * 2 is exactly 0 with no rounding
             // involved.
             f.viewX = {1.0, 2.0, 0.0}, f.viewY = {2.0, 4.0, 0.0};
         },
         singular},
        {"map NaN", [](F& f) { f.viewX[0] = kNaN; }, singular},
        {"map overflows", [](F& f) { f.viewX[0] = 1e200, f.viewY[1] = 1e200; }, singular},
        // The offsets take no part in the determinant.
        {"map offset NaN", [](F& f) { f.viewY[2] = kNaN; }, ""},
        {"rotation NaN", [](F& f) { f.cameraToPrevious.rotation[8] = kNaN; }, camera},
        {"translation infinite", [](F& f) { f.cameraToPrevious.translation[1] = -kInf; }, camera},
        {"jitter x NaN", [](F& f) { f.jitter[0] = kNaN; }, jitter},
        {"jitter y infinite", [](F& f) { f.jitter[1] = kInf; }, jitter},
        {"first of two failures", [](F& f) { f.width = 0, f.jitter[0] = kNaN; }, empty},
    };
    for (const auto& c : cases) {
        // Starts from the valid frame and not from a default one, whose undeclared fields would
        // hide the message under test.
        F frame = ValidFrame();
        c.apply(frame);
        EXPECT_STREQ(ValidateTemporalFrameState(frame), c.message) << c.name;
    }
}

// The matrix is neither symmetric nor a pure rotation, so a transposed read shows up in the
// result: it would turn (1, 2, 3) into (2, -1, 6) instead of (-2, 1, 6).
TEST(RigidTransform, AppliesRowMajorRotationThenTranslation) {
    RigidTransform t;
    t.rotation = {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 2.0};
    t.translation = {10.0, 20.0, 30.0};
    const Vec3 rotated = t.Rotate({1.0, 2.0, 3.0});
    EXPECT_EQ(rotated.x, -2.0);
    EXPECT_EQ(rotated.y, 1.0);
    EXPECT_EQ(rotated.z, 6.0);
    // Apply adds the translation to the rotated vector: (-2, 1, 6) + (10, 20, 30) = (8, 21, 36).
    // Translating first would give (-22, 11, 66).
    const Vec3 applied = t.Apply({1.0, 2.0, 3.0});
    EXPECT_EQ(applied.x, 8.0);
    EXPECT_EQ(applied.y, 21.0);
    EXPECT_EQ(applied.z, 36.0);
    // White has luminance 1, so the three weights sum to 1. The comparison leaves a few units in
    // the last place for the rounding of that sum.
    EXPECT_DOUBLE_EQ(Luminance({1.0, 1.0, 1.0}), 1.0);
    // Green alone at 2 gives 2 * 0.7152.
    EXPECT_DOUBLE_EQ(Luminance({0.0, 2.0, 0.0}), 1.4304);
}

// Without history the plan still has to be usable by the parameter block: a neutral exposure ratio
// and the frame's own maps stand in for the previous ones.
TEST(TemporalHistoryState, FirstFrameHasNoHistoryAndTheCurrentMaps) {
    TemporalHistoryState history;
    TemporalFrameState frame = ValidFrame();
    // Not 1, so a ratio taken against the empty history would show up below.
    frame.preExposure = 3.0;
    frame.jitter = {0.25, -0.25};
    const TemporalHistoryState::Plan plan = history.Prepare(frame, TemporalSettings{});
    EXPECT_EQ(plan.reasons, NoHistory);
    EXPECT_TRUE(plan.reset);
    EXPECT_EQ(plan.exposureRatio, 1.0);
    EXPECT_EQ(plan.previousViewX, frame.viewX);
    EXPECT_EQ(plan.previousViewY, frame.viewY);
    // The previous jitter is read from the state, which is still zero here. Unlike the maps it is
    // not replaced by the frame's value, 0.25 and -0.25.
    EXPECT_EQ(plan.previousJitter[0], 0.0);
    EXPECT_EQ(plan.previousJitter[1], 0.0);
    EXPECT_FALSE(history.valid);  // Prepare changes nothing
}

// Prepare compares a frame with the last committed one. Each difference adds its own bit to
// reasons, and a non-zero mask means reset.
TEST(TemporalHistoryState, ReasonsAfterACommittedFrame) {
    struct Case {
        const char* name;
        std::function<void(TemporalFrameState&, TemporalSettings&)> apply;
        // The exact mask and not a subset, so a case also fails when Prepare reports a reason too
        // many.
        std::uint32_t reasons;
        // Frame pre-exposure over the stored one while the history is kept, such as 2 / 1 = 2 or
        // 0.5 / 1 = 0.5. On a reset it is 1, as there is nothing left to rescale.
        double ratio;
    };
    // The history was committed at pre-exposure 1; the frames below run at 1 unless the case says otherwise.
    const Case cases[] = {
        {"same frame", [](TemporalFrameState&, TemporalSettings&) {}, 0, 1.0},
        {"exposure doubled, rescaled", [](TemporalFrameState& f, TemporalSettings&) { f.preExposure = 2.0; }, 0, 2.0},
        {"exposure doubled, reset on change",
         [](TemporalFrameState& f, TemporalSettings& s) { f.preExposure = 2.0, s.exposureReset = 1; }, ExposureChanged,
         1.0},
        {"exposure unchanged with reset on change",
         [](TemporalFrameState&, TemporalSettings& s) { s.exposureReset = 1; }, 0, 1.0},
        {"exposure rescaled unless the switch is exactly 1",
         [](TemporalFrameState& f, TemporalSettings& s) { f.preExposure = 0.5, s.exposureReset = 2; }, 0, 0.5},
        {"extent", [](TemporalFrameState& f, TemporalSettings&) { f.height = 10; }, ExtentChanged, 1.0},
        {"view", [](TemporalFrameState& f, TemporalSettings&) { f.viewId = 3; }, ViewChanged, 1.0},
        {"transport", [](TemporalFrameState& f, TemporalSettings&) { f.transportKey = 99; }, TransportChanged, 1.0},
        {"frame invalidates", [](TemporalFrameState& f, TemporalSettings&) { f.invalidateHistory = true; },
         HistoryInvalidated, 1.0},
        {"frame resets", [](TemporalFrameState& f, TemporalSettings&) { f.resetHistory = true; }, FrameReset, 1.0},
        {"disabled", [](TemporalFrameState&, TemporalSettings& s) { s.enabled = false; }, TemporalDisabled, 1.0},
        {"several at once",
         [](TemporalFrameState& f, TemporalSettings& s) {
             // The exposure of 4 adds no bit because the reset-on-change switch is off, and the
             // ratio is still 1 because the other reasons reset the history.
             f.width = 8, f.viewId = 1, f.preExposure = 4.0, f.resetHistory = true, s.enabled = false;
         },
         ExtentChanged | ViewChanged | FrameReset | TemporalDisabled, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporalHistoryState history;
        TemporalFrameState first = ValidFrame();
        // Differs from ValidFrame's viewX, so the check on previousViewX can tell the stored map
        // from the current one.
        first.viewX = {1.0, 0.0, -0.5};
        first.jitter = {0.5, -0.125};
        // Commit makes this frame the one that Prepare compares with. It has to come first,
        // otherwise the cases would report NoHistory.
        history.Commit(first);
        TemporalFrameState frame = ValidFrame();
        TemporalSettings settings;
        c.apply(frame, settings);
        const TemporalHistoryState::Plan plan = history.Prepare(frame, settings);
        EXPECT_EQ(plan.reasons, c.reasons);
        EXPECT_EQ(plan.reset, c.reasons != 0);
        EXPECT_EQ(plan.exposureRatio, c.ratio);
        // A kept history is reprojected with the map it was rendered with. After a reset the
        // current map takes its place, as on a first frame.
        EXPECT_EQ(plan.previousViewX, plan.reset ? frame.viewX : first.viewX);
        EXPECT_EQ(plan.previousJitter, first.jitter);  // the stored jitter also on reset
    }
}

// The exposure reason has a second source besides the settings switch, which is off here: a ratio
// that cannot scale anything resets the history by itself.
TEST(TemporalHistoryState, UnusableExposureRatiosReset) {
    // The frame runs at pre-exposure 1, so the ratios are 1 / infinity = 0 and 1 / 0 = infinity.
    for (const double stored : {kInf, 0.0}) {
        TemporalHistoryState history;
        // The state is filled in by hand to hold an exposure that no valid frame carries. The
        // extent has to match ValidFrame, or ExtentChanged would join the expected mask.
        history.valid = true;
        history.width = 16;
        history.height = 9;
        history.preExposure = stored;  // a ratio of 0 or infinity
        const auto plan = history.Prepare(ValidFrame(), TemporalSettings{});
        EXPECT_EQ(plan.reasons, ExposureChanged) << stored;
        EXPECT_EQ(plan.exposureRatio, 1.0);
    }
    TemporalHistoryState history;
    history.valid = true;
    history.width = 16;
    history.height = 9;
    // A NaN ratio fails both value > 0 and value <= 0, so it needs its own run beside 0 and
    // infinity.
    history.preExposure = kNaN;
    EXPECT_EQ(history.Prepare(ValidFrame(), TemporalSettings{}).reasons, ExposureChanged);
}

TEST(TemporalHistoryState, WithoutHistoryOnlyTheFrameAndSettingsReasonsAdd) {
    // The extent, view, transport and exposure all differ from the zero state, yet only bits 1, 2, 16 and 128
    // are evaluated.
    TemporalHistoryState history;
    // Marks the state although nothing was committed yet, so the invalidation bit appears next to
    // NoHistory.
    history.Invalidate();
    TemporalFrameState frame = ValidFrame();
    frame.viewId = 5;
    frame.transportKey = 77;
    frame.preExposure = kNaN;
    frame.resetHistory = true;
    TemporalSettings settings;
    settings.enabled = false;
    settings.exposureReset = 1;
    // The NaN exposure adds no ExposureChanged even with the switch at 1, since there is no stored
    // exposure to compare it with.
    EXPECT_EQ(history.Prepare(frame, settings).reasons, NoHistory | FrameReset | HistoryInvalidated | TemporalDisabled);
    frame.resetHistory = false;
    // Frame reset and disabled settings leave the mask together with their causes. The
    // invalidation stays, as no Commit has come in between.
    EXPECT_EQ(history.Prepare(frame, TemporalSettings{}).reasons, NoHistory | HistoryInvalidated);
}

// The invalidation is a flag of its own that Prepare reads and Commit clears. A caller that
// prepares but never commits therefore keeps resetting.
TEST(TemporalHistoryState, InvalidateForcesOneResetUndoneByCommit) {
    TemporalHistoryState history;
    const TemporalFrameState frame = ValidFrame();
    history.Commit(frame);
    EXPECT_EQ(history.Prepare(frame, TemporalSettings{}).reasons, 0u);
    history.Invalidate();
    // The stored frame remains in place, which is why the reason is HistoryInvalidated alone and
    // not NoHistory.
    EXPECT_TRUE(history.valid);
    EXPECT_EQ(history.Prepare(frame, TemporalSettings{}).reasons, HistoryInvalidated);
    EXPECT_EQ(history.Prepare(frame, TemporalSettings{}).reasons, HistoryInvalidated);  // Prepare keeps it
    history.Commit(frame);
    EXPECT_FALSE(history.invalidated);
    EXPECT_EQ(history.Prepare(frame, TemporalSettings{}).reasons, 0u);
}

// A tile has an edge of 2^tileLog2 texels. The window radius is half the edge but at least 1:
// edges 1, 2, 4 and 8 give 1, 1, 2 and 4.
TEST(TemporalParams, WindowAndReconstructionFollowTheTileSize) {
    const struct {
        std::uint32_t tileLog2;
        std::uint32_t edge;
        std::uint32_t radius;
        // 0 for one-texel tiles even with reconstruction switched on, as such a tile leaves no
        // texels to fill in.
        std::uint32_t reconstruct;
    } cases[] = {{0, 1, 1, 0}, {1, 2, 1, 1}, {2, 4, 2, 1}, {3, 8, 4, 1}};
    for (const auto& c : cases) {
        TemporalSettings settings;
        settings.tileLog2 = c.tileLog2;
        const TemporalFrameState frame = ValidFrame();
        const TemporalParams p =
            MakeTemporalShaderParams(frame, settings, TemporalHistoryState{}.Prepare(frame, settings));
        EXPECT_EQ(p.modes[0], c.edge) << c.tileLog2;
        EXPECT_EQ(p.extent[3], c.radius) << c.tileLog2;
        EXPECT_EQ(p.modes[1], c.reconstruct) << c.tileLog2;
        // The switch overrides the tile size, so the mode is 0 for all four sizes.
        settings.reconstruct = false;
        EXPECT_EQ(MakeTemporalShaderParams(frame, settings, {}).modes[1], 0u) << c.tileLog2;
    }
}

// The scale is the product of two choices: units 1 multiply by the viewport, here 16 and 9, and
// units 2 by 1, while direction 2 flips the sign. Direction 2 with units 1 thus gives -16 and -9.
TEST(TemporalParams, MotionScaleSignAndUnits) {
    const struct {
        std::uint8_t direction;
        std::uint8_t units;
        float x;
        float y;
    } cases[] = {{1, 1, 16.0f, 9.0f}, {1, 2, 1.0f, 1.0f}, {2, 1, -16.0f, -9.0f}, {2, 2, -1.0f, -1.0f}};
    for (const auto& c : cases) {
        TemporalFrameState frame = ValidFrame();
        frame.motionDirection = c.direction;
        frame.motionUnits = c.units;
        const TemporalParams p = MakeTemporalShaderParams(frame, TemporalSettings{}, {});
        // The casts make the stream print numbers; a uint8_t would be printed as a character.
        EXPECT_EQ(p.motion[0], c.x) << int(c.direction) << " " << int(c.units);
        EXPECT_EQ(p.motion[1], c.y) << int(c.direction) << " " << int(c.units);
    }
}

// The correction is the previous jitter minus the current one: 0.25 - -0.25 = 0.5 in x and -0.25 -
// 0.5 = -0.75 in y. It is 0 for conventions 1 and 3, and on a reset, where no previous frame is
// read.
TEST(TemporalParams, JitterCompensationOnlyWithConventionTwoAndHistory) {
    const struct {
        std::uint8_t convention;
        bool reset;
        float x;
        float y;
    } cases[] = {{2, false, 0.5f, -0.75f}, {2, true, 0.0f, 0.0f}, {1, false, 0.0f, 0.0f}, {3, false, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        TemporalFrameState frame = ValidFrame();
        frame.jitterConvention = c.convention;
        frame.jitter = {-0.25, 0.5};
        TemporalHistoryState::Plan plan;
        // The plan is written by hand, so reset and a non-zero previous jitter can be combined
        // freely without a history behind them.
        plan.reset = c.reset;
        plan.previousJitter = {0.25, -0.25};
        const TemporalParams p = MakeTemporalShaderParams(frame, TemporalSettings{}, plan);
        EXPECT_EQ(p.motion[2], c.x) << int(c.convention) << c.reset;
        EXPECT_EQ(p.motion[3], c.y) << int(c.convention) << c.reset;
        // The mask picks out the reset bit, so other flags in this word do not matter to the
        // check.
        EXPECT_EQ(p.extent[2] & kTemporalReset, c.reset ? kTemporalReset : 0u);
    }
}

// Pins the slot of each checked value, which the kernels read by position. Moving an entry in the
// parameter block means changing its readers as well.
TEST(TemporalParams, RowsCarryTheFrameSettingsAndPlan) {
    TemporalFrameState frame = ValidFrame();
    frame.reprojection = FlowAndDepth;
    frame.hasSurfaceIds = true;
    // Distinct numbers show where each entry lands. The rotation is split into rows with the
    // translation in the fourth slot: (1, 2, 3, 10), (4, 5, 6, 11) and (7, 8, 9, 12).
    frame.cameraToPrevious.rotation = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    frame.cameraToPrevious.translation = {10, 11, 12};
    TemporalSettings settings;
    settings.hardEdgeRatio = 0.7;
    settings.alphaMin = 0.1;
    TemporalHistoryState::Plan plan;
    plan.exposureRatio = 2.0;
    plan.previousViewX = {0.1, 0.2, 0.3};
    plan.previousViewY = {0.4, 0.5, 0.6};
    TemporalParams p = MakeTemporalShaderParams(frame, settings, plan);
    EXPECT_EQ(p.extent[0], 16u);
    EXPECT_EQ(p.extent[1], 9u);
    // No flag is set: the plan does not reset and shading normals are off.
    EXPECT_EQ(p.extent[2], 0u);
    EXPECT_EQ(p.modes[2], 1u);
    EXPECT_EQ(p.modes[3], 1u);
    EXPECT_EQ(p.view_x[0], 2.0f);
    EXPECT_EQ(p.view_y[2], 1.0f);
    EXPECT_EQ(p.prev_x[2], 0.3f);
    EXPECT_EQ(p.prev_y[1], 0.5f);
    EXPECT_EQ(p.prev_y[3], 0.0f);
    EXPECT_EQ(p.rot0[1], 2.0f);
    EXPECT_EQ(p.rot0[3], 10.0f);
    EXPECT_EQ(p.rot1[0], 4.0f);
    EXPECT_EQ(p.rot2[2], 9.0f);
    EXPECT_EQ(p.rot2[3], 12.0f);
    EXPECT_EQ(p.accumulate[0], 0.1f);
    EXPECT_EQ(p.accumulate[1], 4.0f);
    EXPECT_EQ(p.accumulate[2], 2.0f);
    // The reciprocal of alpha min, 1 / 0.1 = 10, is formed in double and then narrowed. Validation
    // rejects an alpha min of 0, so validated settings never divide by zero here.
    EXPECT_EQ(p.accumulate[3], static_cast<float>(1.0 / 0.1));
    // Nothing in this test sets the change, geometry and moving tolerances, so these lines pin the
    // defaults of TemporalSettings. Changing a default means updating them.
    EXPECT_EQ(p.change[0], 3.0f);
    EXPECT_EQ(p.change[3], 0.01f);
    EXPECT_EQ(p.geometry[0], 0.05f);
    EXPECT_EQ(p.geometry[2], 0.9f);
    EXPECT_EQ(p.moving[2], 0.25f);
    EXPECT_EQ(p.moving[3], 0.0f);
    // The hard-edge ratio and its flag only with shading normals.
    EXPECT_EQ(p.geometry[3], 0.0f);
    // Same frame and plan, one switch: the ratio of 0.7 set above now reaches its slot, and the
    // flag word holds that one bit.
    settings.shadingNormals = true;
    p = MakeTemporalShaderParams(frame, settings, plan);
    EXPECT_EQ(p.geometry[3], 0.7f);
    EXPECT_EQ(p.extent[2], kTemporalShadingNormals);
}

// The luminance sigma is checked before the hard-edge ratio, as the last row with both out of
// range shows.
TEST(FilterSettings, ValidationGivesTheFirstFailingMessage) {
    const char* levels = "more than 8 filter levels";
    const char* sigma = "luminance sigma must be positive";
    const char* epsilon = "negative relative epsilon";
    const char* surface = "surface tolerances out of range";
    const char* hard = "hard-edge ratio outside [0, 1]";
    using S = FilterSettings;
    // The epsilon rows mark the sign limit exactly: -0.0 compares equal to 0 and passes, while the
    // smallest negative denormal is already rejected. A test of the sign bit would turn down the
    // first. Zero levels are allowed, and 8 is the last accepted count.
    const ValidationCase<S> cases[] = {
        {"defaults", [](S&) {}, ""},
        {"levels 0", [](S& s) { s.levels = 0; }, ""},
        {"levels 8", [](S& s) { s.levels = 8; }, ""},
        {"levels 9", [](S& s) { s.levels = 9; }, levels},
        {"sigma 0", [](S& s) { s.luminanceSigma = 0.0; }, sigma},
        {"sigma infinite", [](S& s) { s.luminanceSigma = kInf; }, sigma},
        {"sigma NaN", [](S& s) { s.luminanceSigma = kNaN; }, sigma},
        {"epsilon 0", [](S& s) { s.relativeEpsilon = 0.0; }, ""},
        {"epsilon negative zero", [](S& s) { s.relativeEpsilon = -0.0; }, ""},
        {"epsilon negative", [](S& s) { s.relativeEpsilon = -std::numeric_limits<double>::denorm_min(); }, epsilon},
        {"epsilon infinite", [](S& s) { s.relativeEpsilon = kInf; }, epsilon},
        {"epsilon NaN", [](S& s) { s.relativeEpsilon = kNaN; }, epsilon},
        {"plane sine NaN", [](S& s) { s.planeSine = kNaN; }, surface},
        {"plane depth negative", [](S& s) { s.planeDepth = -0.5; }, surface},
        {"plane depth NaN", [](S& s) { s.planeDepth = kNaN; }, surface},
        {"normal cosine below -1", [](S& s) { s.normalCos = -1.5; }, surface},
        {"normal cosine NaN", [](S& s) { s.normalCos = kNaN; }, surface},
        {"hard edge 0", [](S& s) { s.hardEdgeRatio = 0.0; }, ""},
        {"hard edge negative", [](S& s) { s.hardEdgeRatio = -0.1; }, hard},
        {"hard edge NaN", [](S& s) { s.hardEdgeRatio = kNaN; }, hard},
        {"first of two failures", [](S& s) { s.luminanceSigma = kNaN, s.hardEdgeRatio = 2.0; }, sigma},
    };
    for (const auto& c : cases) {
        S settings;
        c.apply(settings);
        EXPECT_STREQ(ValidateFilterSettings(settings), c.message) << c.name;
    }
}

// The step doubles per level, 2^level, and stops growing at 2^30. Level 7 gives 128, while 31 and
// 1000 both give 2^30.
TEST(FilterParams, StepPerLevelAndTheShadingRow) {
    // The levels past 30 guard the shift: shifting a 32-bit value by 32 or more is undefined in
    // C++, so the level has to be clamped before it is used as a shift count.
    const struct {
        unsigned level;
        std::uint32_t step;
    } steps[] = {{0, 1}, {1, 2}, {7, 128}, {30, 1u << 30}, {31, 1u << 30}, {1000, 1u << 30}};
    FilterInput input;
    input.width = 64;
    input.height = 36;
    input.viewX = {1.5, 0.0, -0.75};
    input.viewY = {0.0, -1.0, 0.5};
    FilterSettings settings;
    settings.hardEdgeRatio = 0.7;
    for (const auto& s : steps) {
        const FilterParams p = MakeFilterShaderParams(input, settings, s.level);
        EXPECT_EQ(p.extent[0], 64u);
        EXPECT_EQ(p.extent[1], 36u);
        EXPECT_EQ(p.extent[2], s.step) << s.level;
        EXPECT_EQ(p.extent[3], 0u);
    }
    FilterParams p = MakeFilterShaderParams(input, settings, 0);
    EXPECT_EQ(p.view_x[0], 1.5f);
    EXPECT_EQ(p.view_x[2], -0.75f);
    EXPECT_EQ(p.view_y[1], -1.0f);
    EXPECT_EQ(p.view_y[3], 0.0f);
    // No line here sets these weights, so they change along with the values MakeFilterShaderParams
    // uses by default.
    EXPECT_EQ(p.weights[0], 4.0f);
    EXPECT_EQ(p.weights[1], 0.01f);
    EXPECT_EQ(p.weights[2], 0.05f);
    EXPECT_EQ(p.weights[3], 0.001f);
    // Shading off: the ratio and the switch are 0 whatever hardEdgeRatio says.
    EXPECT_EQ(p.normals[0], 0.9f);
    EXPECT_EQ(p.normals[1], 0.0f);
    EXPECT_EQ(p.normals[2], 0.0f);
    EXPECT_EQ(p.normals[3], 0.0f);
    // With shading on, the stored ratio is passed through and the switch beside it becomes 1.
    settings.shadingNormals = true;
    p = MakeFilterShaderParams(input, settings, 0);
    EXPECT_EQ(p.normals[1], 0.7f);
    EXPECT_EQ(p.normals[2], 1.0f);
    EXPECT_EQ(p.normals[3], 0.0f);
}

}  // namespace
