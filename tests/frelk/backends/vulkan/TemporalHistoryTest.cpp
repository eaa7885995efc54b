// Projection recovery (the accumulators' votes, fitting the published camera to them) and the temporal
// history decisions and clip-matrix helpers, with Eigen as the reference for inverses and products.
#include "frelk/backends/vulkan/TemporalHistoryManager.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <string>

#include "frelk/backends/vulkan/SamplePerspective.h"
#include "frelk/backends/vulkan/SampleViewAccumulator.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/FrameEffectDecisions.h"
#include "frelk/backends/vulkan/TemporalMatrix.h"

namespace {

using namespace Frelk::Wexor;
using Matrix = std::array<float, 16>;

Eigen::Matrix4d ToEigen(const Matrix& m) {
    Eigen::Matrix4d out;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // The arrays are column-major, so entry (row, column) sits at column * 4 + row,
            // whatever storage order Eigen uses.
            out(row, column) = m[column * 4 + row];
        }
    }
    return out;
}

Matrix FromEigen(const Eigen::Matrix4d& m) {
    Matrix out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Narrowing to float loses digits, so a matrix that has gone through here no longer
            // equals its double source exactly.
            out[column * 4 + row] = static_cast<float>(m(row, column));
        }
    }
    return out;
}

// A 400x240 frustum seen from eye (0, 0, 0) towards -z.
PicaPerspectiveCameraState Camera() {
    PicaPerspectiveCameraState state;
    state.left = -0.5f;
    state.right = 0.5f;
    state.bottom = -0.3f;
    state.top = 0.3f;
    state.nearPlane = 1.0f;
    state.farPlane = 1000.0f;
    // The x scale is 2 * near / (right - left) = 2 / 1, and the y scale is 2 / 0.6, about 3.33.
    // Entries 10 and 14 are far / (near - far) and near * far / (near - far), equal here because
    // near is 1.
    state.projection[0] = 2.0f;
    state.projection[5] = 2.0f / 0.6f;
    state.projection[10] = 1000.0f / (1.0f - 1000.0f);
    state.projection[11] = -1.0f;
    state.projection[14] = 1000.0f / (1.0f - 1000.0f);
    // The eye is at the origin and looks along -z, so the view matrix is the identity and
    // world-to-clip equals the projection.
    state.worldToClip = state.projection;
    state.target = {0.0f, 0.0f, -10.0f};
    state.cameraValid = true;
    // Nonzero, so that tests can tell a camera returned unchanged from a derived one.
    state.sequence = 5;
    return state;
}

TEST(SampleAccumulators, VotesKeepFourValuesAndTiesGoToTheFirst) {
    SampleProjectionAccumulator projections;
    // Four distinct values fill the table for serial 9, and the fifth finds no room.
    for (float x : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        projections.Observe(9, {x, 1.0f});
    }
    projections.Observe(9, {2.00005f, 1.0f});  // within 1e-4 of the second: a vote for it, the fifth dropped
    ASSERT_TRUE(projections.Resolve(9).has_value());
    EXPECT_EQ(projections.Resolve(9)->xScale, 2.0f);
    EXPECT_FALSE(projections.Resolve(8).has_value());

    projections.Observe(9, {3.0f, 1.0f});  // the third ties with the second: the earlier one wins
    EXPECT_EQ(projections.Resolve(9)->xScale, 2.0f);
    // Had the fifth value been given a slot, these three observations alone would beat the second
    // value's two votes.
    projections.Observe(9, {5.0f, 1.0f});  // the dropped fifth still has no entry
    projections.Observe(9, {5.0f, 1.0f});
    projections.Observe(9, {5.0f, 1.0f});
    EXPECT_EQ(projections.Resolve(9)->xScale, 2.0f);
    // A value that is not finite is ignored and leaves the votes as they were.
    projections.Observe(9, {NAN, 1.0f});
    EXPECT_EQ(projections.Resolve(9)->xScale, 2.0f);

    // A new serial starts again; the old serial resolves to nothing.
    projections.Observe(10, {7.0f, 1.0f});
    EXPECT_EQ(projections.Resolve(10)->xScale, 7.0f);
    EXPECT_FALSE(projections.Resolve(9).has_value());

    // The tolerance grows with large values: max(|e|, 1) × 1e-4.
    SampleViewAccumulator views;
    Matrix a{};
    // At 5000 the tolerance is 0.5. So 5000.4 counts as a vote for the first view, while 5001
    // opens a second entry and wins with three votes to two.
    a[12] = 5000.0f;
    Matrix b = a;
    b[12] = 5000.4f;
    Matrix c = a;
    c[12] = 5001.0f;
    views.Observe(3, a);
    views.Observe(3, b);
    views.Observe(3, c);
    views.Observe(3, c);
    views.Observe(3, c);
    EXPECT_EQ(views.DistinctViews(3), 2u);
    EXPECT_EQ(views.DistinctViews(4), 0u);
    EXPECT_EQ((*views.Resolve(3))[12], 5001.0f);
}

TEST(SamplePerspective, ProjectionRatiosFitTheFrustumOnlyStrictlyInsideTheRange) {
    const PicaPerspectiveCameraState camera = Camera();
    const PicaPerspectiveCameraState zoomed = ApplySampleProjection(camera, {4.0f, 5.0f});  // rx 2, ry 1.5
    EXPECT_FLOAT_EQ(zoomed.projection[0], 4.0f);
    EXPECT_FLOAT_EQ(zoomed.projection[5], 5.0f);
    // World-to-clip has to follow the new scale too, or it would disagree with the projection in
    // the same state.
    EXPECT_FLOAT_EQ(zoomed.worldToClip[0], 4.0f);
    // A larger scale means a narrower frustum, so the edges are divided by the ratios: -0.5 / 2 =
    // -0.25 and 0.3 / 1.5 = 0.2. The depth terms do not depend on the zoom and stay.
    EXPECT_FLOAT_EQ(zoomed.left, -0.25f);
    EXPECT_FLOAT_EQ(zoomed.top, 0.2f);
    EXPECT_EQ(zoomed.projection[10], camera.projection[10]);

    // Ratios of exactly 0.25 and 4, beyond them, negative and infinite.
    for (const SampleProjection sample :
         {SampleProjection{0.5f, 10.0f / 3.0f}, SampleProjection{8.0f, 10.0f / 3.0f},
          SampleProjection{2.0f, 40.0f / 3.0f}, SampleProjection{-2.0f, 3.0f}, SampleProjection{INFINITY, 3.0f}}) {
        // 0.5 / 2 is 0.25, and both 8 / 2 and (40 / 3) / (10 / 3) are 4, so the bounds themselves
        // are refused. One bad axis is enough to keep the whole camera as it was.
        const PicaPerspectiveCameraState same = ApplySampleProjection(camera, sample);
        EXPECT_EQ(same.projection, camera.projection) << sample.xScale << " " << sample.yScale;
        EXPECT_EQ(same.left, camera.left);
    }
}

TEST(SamplePerspective, ViewMatrixPlacesTheCamera) {
    const PicaPerspectiveCameraState camera = Camera();
    // The camera at (10, 2, 30) looking along -z (no rotation): view = translation by -eye.
    Eigen::Matrix4d view = Eigen::Matrix4d::Identity();
    view.block<3, 1>(0, 3) = Eigen::Vector3d(-10.0, -2.0, -30.0);
    const PicaPerspectiveCameraState placed = ResolveSamplePerspective(camera, FromEigen(view));
    // A camera derived from a sampled view drops the published sequence of 5, so a comparison by
    // sequence cannot mistake it for the published one.
    EXPECT_EQ(placed.sequence, 0u);
    EXPECT_TRUE(placed.cameraValid);
    EXPECT_NEAR(placed.eye[0], 10.0f, 1e-4f);
    EXPECT_NEAR(placed.eye[2], 30.0f, 1e-4f);
    EXPECT_NEAR(placed.target[2], 20.0f, 1e-4f);  // the old eye-target distance of 10 along -z
    // The camera's own projection is kept and only the view is replaced, with the projection on
    // the left.
    const Eigen::Matrix4d expected = ToEigen(camera.projection) * view;
    EXPECT_LT((ToEigen(placed.worldToClip) - expected).cwiseAbs().maxCoeff(), 1e-3);

    // An all-zero view has no inverse, so no eye can be recovered from it and the input comes back
    // with its sequence intact.
    Matrix singular{};
    const PicaPerspectiveCameraState unchanged = ResolveSamplePerspective(camera, singular);
    EXPECT_EQ(unchanged.sequence, camera.sequence);
    EXPECT_EQ(unchanged.eye, camera.eye);
}

TEST(TemporalMatrix, InverseMatchesEigenAndSingularLeavesOutputUntouched) {
    std::mt19937 random(105);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int i = 0; i < 50; ++i) {
        // The added 3 makes the diagonal heavy, which steers the random matrices away from
        // singular ones, where float inverses lose their accuracy.
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity() * 3.0;
        for (int k = 0; k < 16; ++k) {
            m(k / 4, k % 4) += value(random);
        }
        Matrix inverse{};
        ASSERT_TRUE(InvertTemporalMatrix(FromEigen(m), inverse));
        // The reference inverts the matrix after its rounding to float, so this measures the error
        // of the inversion and not that of the conversion.
        EXPECT_LT((ToEigen(inverse) - ToEigen(FromEigen(m)).inverse()).cwiseAbs().maxCoeff(), 1e-5);
    }
    Matrix singular{};
    singular[0] = singular[5] = singular[10] = 1.0f;  // no w
    Matrix output{};
    // The fill value shows whether a failed inversion wrote anything; callers can rely on their
    // old contents.
    output.fill(7.0f);
    EXPECT_FALSE(InvertTemporalMatrix(singular, output));
    EXPECT_EQ(output[0], 7.0f);
    Matrix tiny{};
    tiny[0] = tiny[5] = tiny[10] = 1.0f;
    // The determinant is 5e-9, which is not zero, yet it counts as singular: the inverse would
    // hold an entry of 2e8.
    tiny[15] = 5e-9f;
    EXPECT_FALSE(InvertTemporalMatrix(tiny, output));
}

TEST(TemporalMatrix, JitterMovesAProjectedPointByPixelsAfterTheDivide) {
    const Matrix clip = Camera().projection;
    EXPECT_TRUE(HasPerspectiveClipW(clip));
    // The last row is (0, 0, 0, 1), so w is 1 at every depth and nothing is divided by distance.
    Matrix orthographic{};
    orthographic[0] = orthographic[5] = orthographic[10] = orthographic[15] = 1.0f;
    EXPECT_FALSE(HasPerspectiveClipW(orthographic));

    const float width = 400.0f;
    const float height = 240.0f;
    const std::array<float, 2> jitter{0.25f, -0.5f};
    // In x, 0.25 pixels of 400 are 0.25 * 2 / 400 = 0.00125 in clip space after the divide. The
    // matrix works before the divide, so its offset has to scale with w.
    const Matrix jittered = ApplyTemporalJitterToClipMatrix(clip, jitter, width, height);
    for (const Eigen::Vector4d& point :
         {Eigen::Vector4d(1.0, 2.0, -5.0, 1.0), Eigen::Vector4d(-3.0, 0.5, -80.0, 1.0)}) {
        const Eigen::Vector4d a = ToEigen(clip) * point;
        const Eigen::Vector4d b = ToEigen(jittered) * point;
        // Normalised coordinates span 2 across the image, so half the width turns the difference
        // back into pixels. The two points lie at depths 5 and 80, and both must move by the same
        // amount.
        const double pixelX = (b.x() / b.w() - a.x() / a.w()) * width / 2.0;
        const double pixelY = (b.y() / b.w() - a.y() / a.w()) * height / 2.0;
        EXPECT_NEAR(pixelX, 0.25, 1e-3);
        EXPECT_NEAR(pixelY, -0.5, 1e-3);
    }
    // A zero width would mean dividing by zero, so the matrix is returned as it came.
    EXPECT_EQ(ApplyTemporalJitterToClipMatrix(clip, jitter, 0.0f, height), clip);
}

// Inputs for different serials are alike in everything else, so two consecutive ones give no
// reason for a reset until a test changes a field.
TemporalViewInput Input(std::uint64_t serial) {
    TemporalViewInput input;
    input.key = {1, 0x18000000, 0x18100000};
    input.frameSerial = serial;
    input.continuityEpoch = 3;
    input.extent = {400, 240};
    input.projection = Camera().projection;
    input.clip = Camera().projection;
    input.target = {0.0f, 0.0f, -10.0f};
    input.jitter = {0.001f, -0.002f};
    return input;
}

TEST(TemporalHistoryManager, EachResetReasonFromOneInput) {
    struct Case {
        const char* name;
        void (*change)(TemporalViewInput&);
        TemporalResetReason reason;
    };
    // The rows sit close to the limits: an eye moved by exactly 300 keeps the history and 300.05
    // drops it, while a change of 2e-4 in one projection entry is already too much.
    const Case cases[] = {
        {"nothing", [](TemporalViewInput&) {}, TemporalResetReason::None},
        {"other view", [](TemporalViewInput& in) { in.key.depthAddress = 0; }, TemporalResetReason::NoHistory},
        {"epoch", [](TemporalViewInput& in) { in.continuityEpoch = 4; }, TemporalResetReason::ContinuityEpochChanged},
        {"extent", [](TemporalViewInput& in) { in.extent[1] = 480; }, TemporalResetReason::ExtentChanged},
        {"projection", [](TemporalViewInput& in) { in.projection[0] += 2e-4f; },
         TemporalResetReason::ProjectionChanged},
        {"eye 300", [](TemporalViewInput& in) { in.eye[0] = 300.0f; }, TemporalResetReason::None},
        {"eye beyond 300", [](TemporalViewInput& in) { in.eye[0] = 300.05f; }, TemporalResetReason::CameraJumped},
        {"target beyond 300", [](TemporalViewInput& in) { in.target[1] = 301.0f; }, TemporalResetReason::CameraJumped},
        {"singular clip", [](TemporalViewInput& in) { in.clip = {}; }, TemporalResetReason::ClipNotInvertible},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case keeps histories apart, so the first preparation reports
        // that there is none.
        TemporalHistoryManager manager;
        const TemporalViewHistory first = manager.Prepare(Input(1));
        EXPECT_EQ(first.resetReason, TemporalResetReason::NoHistory);
        EXPECT_EQ(first.reset, 1);
        TemporalViewInput next = Input(2);
        // Clip and jitter differ from frame 1 in every case, so the checks below can tell which
        // frame the previous values came from.
        next.clip[12] = 0.5f;  // the camera moved a little
        next.jitter = {-0.003f, 0.004f};
        c.change(next);
        const TemporalViewHistory second = manager.Prepare(next);
        EXPECT_EQ(second.resetReason, c.reason) << c.name;
        EXPECT_EQ(second.historyValid, c.reason == TemporalResetReason::None ? 1 : 0) << c.name;
        EXPECT_EQ(second.reset, c.reason == TemporalResetReason::None ? 0 : 1) << c.name;
        EXPECT_EQ(second.currentClip, next.clip) << c.name;
        if (c.reason == TemporalResetReason::None) {
            EXPECT_EQ(second.previousClip, Input(1).clip) << c.name;
            EXPECT_EQ(second.previousJitter, Input(1).jitter) << c.name;
        } else {
            // On a reset the previous values fall back to the current ones, so a reader that
            // compares the two frames sees no motion instead of a jump from an unrelated view.
            EXPECT_EQ(second.previousClip, next.clip) << c.name;
            EXPECT_EQ(second.previousJitter, next.jitter) << c.name;
        }
    }
}

TEST(TemporalHistoryManager, OnePreparationPerFrameAndResetsCountEpochs) {
    TemporalHistoryManager manager;
    manager.Prepare(Input(1));
    TemporalViewInput second = Input(2);
    second.clip[12] = 0.5f;
    const TemporalViewHistory prepared = manager.Prepare(second);
    TemporalViewInput again = Input(2);
    // Same serial but another clip: the second call must return what was prepared first, so that
    // everything drawn in one frame sees the same history.
    again.clip[12] = 0.9f;
    const TemporalViewHistory repeated = manager.Prepare(again);
    EXPECT_EQ(repeated.currentClip, prepared.currentClip);
    EXPECT_EQ(repeated.previousClip, Input(1).clip);
    // The repeat did not move the history on: frame 3 compares with frame 2's clip.
    EXPECT_EQ(manager.Prepare(Input(3)).previousClip, second.clip);
    Matrix expectedInverse{};
    ASSERT_TRUE(InvertTemporalMatrix(Input(3).clip, expectedInverse));
    // Frame 3 is prepared a second time here, and the stored result still carries the inverse of
    // its own clip, not of the previous one.
    EXPECT_EQ(manager.Prepare(Input(3)).inverseCurrentClip, expectedInverse);

    // Dropping one view's history leaves the epoch at 0. Only the full reset below raises it, and
    // later preparations carry the new value.
    manager.Invalidate(Input(1).key);
    EXPECT_EQ(manager.Prepare(Input(4)).resetReason, TemporalResetReason::NoHistory);
    EXPECT_EQ(manager.Epoch(), 0u);
    manager.Reset();
    EXPECT_EQ(manager.Epoch(), 1u);
    const TemporalViewHistory afterReset = manager.Prepare(Input(5));
    EXPECT_EQ(afterReset.resetReason, TemporalResetReason::NoHistory);
    EXPECT_EQ(afterReset.epoch, 1u);
}

// The radical inverse by writing the index's digits out and reading them back behind the point.
double RadicalInverse(std::uint64_t index, std::uint32_t base) {
    std::string digits;
    // Digits come out lowest first, which is already the mirrored order needed behind the point.
    // Index 6 in base 2 gives 0, 1, 1, so the value is 0 / 2 + 1 / 4 + 1 / 8 = 0.375. The chars
    // hold digit values, not printable characters.
    for (; index > 0; index /= base) {
        digits.push_back(static_cast<char>(index % base));
    }
    double value = 0.0;
    double weight = 1.0 / base;
    for (const char digit : digits) {
        value += digit * weight;
        weight /= base;
    }
    return value;
}

TEST(TemporalJitter, EveryFrameOfAPeriodIsTheHaltonPointOfItsIndex) {
    // A period of 1 repeats index 1 for ever, giving 1 / 2 - 0.5 = 0 in x and 1 / 3 - 0.5, about
    // -0.167, in y. The 600 frames run past even the longest period twice.
    for (const std::uint32_t period : {1u, 8u, 16u, 256u}) {
        for (std::uint64_t frame = 0; frame < 600; ++frame) {
            // Counting starts at 1 because index 0 would give 0 in both bases, a jitter of -0.5 on
            // both axes. With a period of 8, frame 7 uses index 8 and frame 8 returns to index 1.
            const std::uint64_t index = frame % period + 1;
            const auto jitter = TemporalJitterForFrame(frame, period);
            EXPECT_NEAR(jitter[0], RadicalInverse(index, 2) - 0.5, 1e-6) << frame << " of " << period;
            EXPECT_NEAR(jitter[1], RadicalInverse(index, 3) - 0.5, 1e-6) << frame << " of " << period;
        }
    }
}

}  // namespace
