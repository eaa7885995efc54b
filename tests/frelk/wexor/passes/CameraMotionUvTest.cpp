// The CPU reference of the camera motion against forward projection: a world point is projected with the
// current camera to a pixel and a linear depth, and with the previous camera to where it was; the
// unprojection from the pixel must land on that same previous position. Rejections follow their list.
#include "frelk/wexor/passes/CameraMotionUv.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

#include "tests/frelk/wexor/passes/support/MotionTestCameras.h"

namespace {

using Frelk::Wexor::ComputeCameraMotionUv;
using wexor::test::Camera;
using wexor::test::Dot;
using wexor::test::Inverse;
using wexor::test::LookAt;
using wexor::test::Project;
using wexor::test::ToFloats;
using wexor::test::Vec3;

// The seed is fixed, so each run draws the same 200 camera pairs and points. The expected motion
// is worked out in double precision from the two projections, while the function under test gets
// floats.
TEST(CameraMotionUv, UnprojectionLandsWhereThePreviousCameraSawThePoint) {
    std::mt19937 random(210);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int compared = 0;
    for (int i = 0; i < 200; ++i) {
        // The eye stays at z 5 to 7 and looks at a spot near the origin, while the points lie
        // within 2 units of the origin on each axis, so they are in front of the camera.
        const Vec3 eye = {unit(random) * 5, unit(random) * 2, 6 + unit(random)};
        const Camera current = LookAt(eye, {unit(random), unit(random), 0}, 0.6, 0.5, 200);
        // Every fourth pair uses the same camera twice, where the right answer is no motion at
        // all.
        const bool still = i % 4 == 0;
        const Vec3 moved = {eye[0] + unit(random) * 0.3, eye[1] + unit(random) * 0.3, eye[2] + unit(random) * 0.3};
        const Camera previous = still ? current : LookAt(moved, {unit(random) * 0.2, 0, 0}, 0.6, 0.5, 200);
        const Vec3 point = {unit(random) * 2, unit(random) * 2, unit(random) * 2};
        const auto clip = Project(current.worldToClip, point);
        // Divides by w and maps -1..1 to 0..1: a quotient of 0.5 becomes uv 0.75.
        const std::array<float, 2> uv = {static_cast<float>(clip[0] / clip[3] * 0.5 + 0.5),
                                         static_cast<float>(clip[1] / clip[3] * 0.5 + 0.5)};
        const Vec3 offset = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
        // Linear depth is the distance along the view direction, not along the ray. A point 4
        // units ahead and 3 to the side has depth 4, though it is 5 away.
        const float depth = static_cast<float>(Dot(offset, current.forward));
        const auto before = Project(previous.worldToClip, point);
        const double pu = before[0] / before[3] * 0.5 + 0.5, pv = before[1] / before[3] * 0.5 + 0.5;
        // Skips points off the current screen, and those off or within 0.01 of the edge of the
        // previous one. That margin keeps float rounding at the border from turning an accepted
        // point into a rejected one.
        if (uv[0] < 0 || uv[0] > 1 || uv[1] < 0 || uv[1] > 1 || pu < 0.01 || pu > 0.99 || pv < 0.01 || pv > 0.99) {
            continue;
        }
        // The inverse is taken before narrowing to float, which keeps the error of the inversion
        // itself out of the comparison.
        const auto result =
            ComputeCameraMotionUv(uv, depth, ToFloats(Inverse(current.worldToClip)), ToFloats(previous.worldToClip),
                                  ToFloats(eye), ToFloats(current.forward), true);
        ASSERT_FALSE(result.disoccluded) << i;
        // Motion points from the current pixel to the previous one: uv 0.50 now and 0.47 before
        // gives -0.03.
        EXPECT_NEAR(result.motion[0], pu - uv[0], 5e-4) << i;
        EXPECT_NEAR(result.motion[1], pv - uv[1], 5e-4) << i;
        if (still) {
            EXPECT_NEAR(result.motion[0], 0.0f, 2e-4) << i;
            EXPECT_NEAR(result.motion[1], 0.0f, 2e-4) << i;
        }
        ++compared;
    }
    // Guards against a test that passes because nearly every point was skipped: at least 51 of the
    // 200 must have been compared.
    EXPECT_GT(compared, 50);
}

TEST(CameraMotionUv, RejectsWhatHasNoTrustworthyHistory) {
    // The camera looks down -z from z = 5, so the screen centre at depth 5 is the world origin.
    const Camera camera = LookAt({0, 0, 5}, {0, 0, 0}, 0.5, 0.5, 100);
    const auto inverse = ToFloats(Inverse(camera.worldToClip));
    const auto clip = ToFloats(camera.worldToClip);
    const Camera shifted = LookAt({3, 0, 5}, {3, 0, 0}, 0.5, 0.5, 100);
    std::array<float, 16> behind = clip;
    // Negating the whole matrix flips x, y, z and w together, so x/w and y/w stay the same. The uv
    // alone looks fine then, and only the sign of w can give the case away.
    for (float& x : behind) {
        x = -x;  // every previous w negative
    }
    std::array<float, 16> flat = inverse;
    // These four elements make the w row of a column-major matrix, so w is 0 for any input and
    // there is nothing valid to divide by.
    flat[3] = flat[7] = flat[11] = flat[15] = 0.0f;  // the far point's w is 0
    struct Case {
        const char* name;
        std::array<float, 2> uv;
        float depth;
        std::array<float, 16> inverse, previous;
        std::array<float, 3> forward;
        bool valid;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<float, 3> forward = {0, 0, -1};
    // Each case spoils one thing in an otherwise ordinary call. The last one also moves the uv to
    // 0.2, because its point must fall outside the view of a camera shifted 3 units sideways.
    for (const Case& c : {
             Case{"history invalid", {0.5f, 0.5f}, 5, inverse, clip, forward, false},
             Case{"depth 0", {0.5f, 0.5f}, 0, inverse, clip, forward, true},
             Case{"negative depth", {0.5f, 0.5f}, -1, inverse, clip, forward, true},
             Case{"infinite depth", {0.5f, 0.5f}, inf, inverse, clip, forward, true},
             Case{"NaN depth", {0.5f, 0.5f}, nan, inverse, clip, forward, true},
             Case{"far point w 0", {0.5f, 0.5f}, 5, flat, clip, forward, true},
             Case{"forward away from the ray", {0.5f, 0.5f}, 5, inverse, clip, {0, 0, 1}, true},
             Case{"behind the previous camera", {0.5f, 0.5f}, 5, inverse, behind, forward, true},
             Case{"left the previous screen", {0.2f, 0.5f}, 5, inverse, ToFloats(shifted.worldToClip), forward, true},
         }) {
        SCOPED_TRACE(c.name);
        const auto result = ComputeCameraMotionUv(c.uv, c.depth, c.inverse, c.previous, {0, 0, 5}, c.forward, c.valid);
        EXPECT_TRUE(result.disoccluded);
        // A rejected pixel must carry exactly zero motion along with the flag, hence the
        // comparison without a tolerance.
        EXPECT_EQ(result.motion[0], 0.0f);
        EXPECT_EQ(result.motion[1], 0.0f);
    }
    // The screen's edges count as inside: an orthographic identity keeps uv 0 and 1 exact.
    std::array<float, 16> identity{};
    // With the identity w stays 1, so nothing is rounded: uv 1 becomes 1 * 2 - 1 = 1 and returns
    // as 1 * 0.5 + 0.5 = 1. A strict comparison at the border would reject it.
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    for (const std::array<float, 2> uv : {std::array<float, 2>{0.0f, 0.0f}, std::array<float, 2>{1.0f, 1.0f}}) {
        const auto result = ComputeCameraMotionUv(uv, 1.0f, identity, identity, {0, 0, 0}, {0, 0, 1}, true);
        EXPECT_FALSE(result.disoccluded) << uv[0];
        EXPECT_EQ(result.motion[0], 0.0f);
    }
}

}  // namespace
