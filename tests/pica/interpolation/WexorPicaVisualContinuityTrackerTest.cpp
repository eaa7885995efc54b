// The continuity decision: which transitions are rejected, how the threshold follows the accepted
// residuals, the bounded history, and which saved histories are refused.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/pica/interpolation/WexorPicaPreparedVisualTransition.h"
#include "runtime/pica/interpolation/WexorPicaVisualContinuityTracker.h"
#include "tests/pica/support/PresentationWorkBuilder.h"

namespace wexor::test {
namespace {

using namespace WexorNativeGame;

// Ordered comparisons with NaN are false, so a rejection that needs coverage below a limit or a
// residual above one cannot fire on it; the NaN rows below depend on that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds only the fields the continuity decision is tested on here. Camera counts default to zero,
// so a call that leaves them out is judged on scene draws, coverage and residual alone.
WexorPicaVisualTransitionStats Transition(std::uint64_t sceneDraws, double coverage, double median,
                                          std::uint64_t cameraDraws = 0, std::uint64_t cutDraws = 0) {
    WexorPicaVisualTransitionStats stats;
    stats.sceneDraws = sceneDraws;
    stats.coverage = coverage;
    stats.medianResidual = median;
    stats.cameraDraws = cameraDraws;
    stats.cutDraws = cutDraws;
    return stats;
}

// A cut is rejected once at least half of the camera draws cut: 2 of 4 fails, 2 of 5 passes.
// Motion counts only together with poor coverage, so a residual of 5.0 passes at coverage 0.85.
TEST(WexorPicaVisualContinuityTracker, RejectsCutsEmptyScreensAndPoorlyMatchedMotionAndForgetsOnRejection) {
    struct Case {
        const char* name;
        WexorPicaVisualTransitionStats stats;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"identical frames", Transition(10, 1.0, 0.0), true},
        {"nothing on the presented screen", Transition(0, 1.0, 0.0), false},
        {"the only camera draw cut", Transition(10, 1.0, 0.0, 1, 1), false},
        {"half of the camera draws cut", Transition(10, 1.0, 0.0, 4, 2), false},
        {"a minority of camera draws cut", Transition(10, 1.0, 0.0, 5, 2), true},
        // The earlier residual 0.25 sets the threshold to 4 x 0.25 + 0.1.
        {"poor coverage, large motion", Transition(10, 0.5, 1.2), false},
        {"poor coverage, motion at the threshold", Transition(10, 0.5, 1.1), true},
        {"good coverage, large motion", Transition(10, 0.85, 5.0), true},
        {"NaN coverage never rejects", Transition(10, kNaN, 5.0), true},
        {"NaN residual never rejects", Transition(10, 0.5, kNaN), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVisualContinuityTracker tracker;
        // A new tracker for each case keeps a rejection from emptying the history the next one
        // needs. The seeded 0.25 gives a threshold of 1.1, and the row at exactly 1.1 is accepted,
        // so the comparison is strict.
        ASSERT_TRUE(tracker.Accept(Transition(10, 1.0, 0.25)));
        EXPECT_EQ(tracker.Accept(c.stats), c.accepted);
        // A rejection forgets the history; an acceptance keeps the earlier residual.
        EXPECT_EQ(tracker.CaptureState().residuals.empty(), !c.accepted);
    }
}

TEST(WexorPicaVisualContinuityTracker, ThresholdFollowsTheMedianAcceptedResidualOverTheLast31) {
    WexorPicaVisualContinuityTracker tracker;
    EXPECT_EQ(tracker.CurrentThreshold(), 0.5);
    // Sorted, the three are 0.1, 0.3 and 0.5, so the median is 0.3 and the threshold 1.3. The last
    // value added is also 0.3, but the first is not, and full coverage lets each in whatever its
    // size.
    for (const double residual : {0.5, 0.1, 0.3}) {
        ASSERT_TRUE(tracker.Accept(Transition(1, 1.0, residual)));
    }
    EXPECT_DOUBLE_EQ(tracker.CurrentThreshold(), 4 * 0.3 + 0.1);
    EXPECT_EQ(tracker.CaptureState().residuals, (std::vector<double>{0.5, 0.1, 0.3}));  // order kept

    // The formula would give 4 x 0.01 + 0.1 = 0.14, so 0.5 is a floor as well as the value for an
    // empty history.
    WexorPicaVisualContinuityTracker small;
    ASSERT_TRUE(small.Accept(Transition(1, 1.0, 0.01)));
    EXPECT_EQ(small.CurrentThreshold(), 0.5);

    // One more acceptance than the history holds: the oldest value, 0.0, drops out and 0.001 to
    // 0.031 remain, oldest first.
    WexorPicaVisualContinuityTracker full;
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(full.Accept(Transition(1, 1.0, 0.001 * i)));
    }
    const std::vector<double> history = full.CaptureState().residuals;
    ASSERT_EQ(history.size(), 31u);
    EXPECT_EQ(history.front(), 0.001);
    EXPECT_EQ(history.back(), 0.001 * 31);
}

TEST(WexorPicaVisualContinuityTracker, AnUnmeasurableResidualIsAcceptedButNotRemembered) {
    WexorPicaVisualContinuityTracker tracker;
    ASSERT_TRUE(tracker.Accept(Transition(1, 1.0, 0.2)));
    EXPECT_TRUE(tracker.Accept(Transition(1, 1.0, kNaN)));
    const WexorPicaVisualContinuityTrackerState saved = tracker.CaptureState();
    EXPECT_EQ(saved.residuals, std::vector<double>{0.2});
    // RestoreState refuses NaN, so a remembered NaN would make the tracker's own captured state
    // impossible to restore.
    WexorPicaVisualContinuityTracker restored;
    EXPECT_TRUE(restored.RestoreState(saved));
}

// Restoring is all or nothing. A list of 32 is refused rather than trimmed, unlike Accept, which
// drops the oldest, and {0.1, -0.1} must not leave its valid first value behind. Negative zero
// passes because it compares equal to zero.
TEST(WexorPicaVisualContinuityTracker, RestoreRefusesLongOrMalformedHistoriesAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<double> residuals;
        bool restored;
    };
    const std::vector<Case> cases = {
        {"31 values", std::vector<double>(31, 0.1), true},
        {"32 values", std::vector<double>(32, 0.1), false},
        {"negative zero", {-0.0}, true},
        {"a negative value", {0.1, -0.1}, false},
        {"infinity", {std::numeric_limits<double>::infinity()}, false},
        {"NaN", {kNaN}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WexorPicaVisualContinuityTracker tracker;
        // The one residual stored beforehand is what a refused restore must leave in place, hence
        // the expected size of 1.
        ASSERT_TRUE(tracker.Accept(Transition(1, 1.0, 0.7)));
        EXPECT_EQ(tracker.RestoreState({c.residuals}), c.restored);
        EXPECT_EQ(tracker.CaptureState().residuals.size(), c.restored ? c.residuals.size() : 1u);
    }
}

TEST(WexorPicaPreparedVisualTransition, PreparedPairSamplesUntilReset) {
    WexorPicaVisualFrame previous;
    previous.sequence = 1;
    previous.draws.push_back(SyntheticPlan(1));
    WexorPicaVisualFrame current;
    current.sequence = 2;
    current.draws.push_back(SyntheticPlan(2));
    WexorPicaPreparedVisualTransition transition;
    WexorPicaVisualInterpolationTiming timing;
    EXPECT_TRUE(transition.Prepare(previous, current, &timing));
    EXPECT_TRUE(transition.Ready());
    WexorPicaVisualFrameViewSample sample;
    EXPECT_TRUE(transition.Sample(previous, current, 0.5f, sample, &timing));
    EXPECT_EQ(transition.Stats().matchedDraws, 1u);
    // Readiness travels with the move, and from here on only the destination is used.
    WexorPicaPreparedVisualTransition moved = std::move(transition);
    EXPECT_TRUE(moved.Ready());
    moved.Reset();
    EXPECT_FALSE(moved.Ready());
    // The same pair sampled successfully before the reset, so the refusal comes from the cleared
    // preparation and not from the frames. The statistics are cleared too, taking matchedDraws
    // from 1 back to 0.
    EXPECT_FALSE(moved.Sample(previous, current, 0.5f, sample, &timing));
    EXPECT_EQ(moved.Stats().matchedDraws, 0u);
}

}  // namespace
}  // namespace wexor::test
