// The stable visibility value of seeds, the eye of view-projection matrices (against matrices built by
// Eigen from a known eye) and the conservative sphere test.
#include "frelk/wexor/grass/culling/GrassFrustum.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "frelk/wexor/grass/culling/GrassStableVisibility.h"

namespace Frelk::Wexor {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(GrassStableVisibilityTest, KnownSeeds) {
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> cases{{0, 0}, {1, 6850960}, {2, 13701921}, {3, 5501417}};
    for (const auto& [seed, scaled] : cases) {
        // The comparison can be exact: each numerator is below 2^24 and so fits a float without
        // rounding, and dividing by 16777216, a power of two, adds no error.
        EXPECT_EQ(GrassStableVisibilityValue(seed), static_cast<float>(scaled) / 16777216.0f) << seed;
    }
}

TEST(GrassStableVisibilityTest, StaysBelowOne) {
    // Large seeds are the risk for the upper bound. Converting 0xFFFFFFFF to float rounds it up to
    // 2^32, so a plain division by 2^32 would give exactly 1.
    for (std::uint32_t seed : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 12345u}) {
        const float v = GrassStableVisibilityValue(seed);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

// Right-handed projection with the view along -z and depth from 0 to 1. With near 0.5 and far 100,
// a point at z = -0.5 gets depth 0 and one at z = -100 gets 100 / 100 = 1.
Eigen::Matrix4d Perspective(double fovY, double aspect, double nearPlane, double farPlane) {
    const double f = 1.0 / std::tan(fovY / 2.0);
    Eigen::Matrix4d p = Eigen::Matrix4d::Zero();
    p(0, 0) = f / aspect;
    p(1, 1) = f;
    p(2, 2) = farPlane / (nearPlane - farPlane);
    p(2, 3) = nearPlane * farPlane / (nearPlane - farPlane);
    // Makes w the distance in front of the eye, so w is 0 at the eye and negative behind it.
    p(3, 2) = -1.0;
    return p;
}

// The rows are the camera's right, up and backward directions, and the last column moves the eye
// to the origin. The eye must differ from the target and the up vector must not be parallel to the
// view direction, or a zero vector would be normalized.
Eigen::Matrix4d LookAt(const Eigen::Vector3d& eye, const Eigen::Vector3d& target, const Eigen::Vector3d& up) {
    const Eigen::Vector3d f = (target - eye).normalized();
    const Eigen::Vector3d s = f.cross(up).normalized();
    const Eigen::Vector3d u = s.cross(f);
    Eigen::Matrix4d v = Eigen::Matrix4d::Identity();
    v.block<1, 3>(0, 0) = s.transpose();
    v.block<1, 3>(1, 0) = u.transpose();
    v.block<1, 3>(2, 0) = -f.transpose();
    v(0, 3) = -s.dot(eye);
    v(1, 3) = -u.dot(eye);
    v(2, 3) = f.dot(eye);
    return v;
}

// Element (r, c) goes to c * 4 + r, so the third entry of the w row lands at index 11. Values are
// narrowed to float just here, after the products were formed in double.
GrassMatrix ColumnMajor(const Eigen::Matrix4d& m) {
    GrassMatrix out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = static_cast<float>(m(r, c));
        }
    }
    return out;
}

// Camera at (0, 2, 10) looking down -z, near 0.5, far 100.
GrassMatrix StandardView() {
    return ColumnMajor(Perspective(1.0, 1.5, 0.5, 100.0) * LookAt({0, 2, 10}, {0, 2, 0}, Eigen::Vector3d::UnitY()));
}

TEST(GrassCameraFromProjectionTest, RandomLookAtMatricesGiveTheirEye) {
    std::mt19937 random(208);
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    std::uniform_real_distribution<double> fov(0.3, 2.0);
    for (int i = 0; i < 200; ++i) {
        const Eigen::Vector3d eye(coordinate(random), coordinate(random), coordinate(random));
        Eigen::Vector3d target(coordinate(random), coordinate(random), coordinate(random));
        // A target close to the eye gives a poorly defined direction. Moving it by 5 from less
        // than 1 away leaves a distance of more than 4.
        if ((target - eye).norm() < 1.0) {
            target += Eigen::Vector3d(5, 0, 0);
        }
        Eigen::Vector3d up = Eigen::Vector3d::UnitY();
        // Looking almost straight up or down makes the cross product with the y axis nearly
        // vanish, so the x axis takes over as the up vector.
        if (std::fabs((target - eye).normalized().dot(up)) > 0.99) {
            up = Eigen::Vector3d::UnitX();
        }
        const GrassMatrix m = ColumnMajor(Perspective(fov(random), 1.7, 0.1, 5000.0) * LookAt(eye, target, up));
        const std::optional<GrassPoint> camera = GrassCameraFromProjection(m);
        ASSERT_TRUE(camera.has_value()) << i;
        for (int axis = 0; axis < 3; ++axis) {
            // The tolerance leaves room for the rounding of the matrix to float, as the eye itself
            // is known in double.
            EXPECT_NEAR((*camera)[axis], eye[axis], 1e-3) << i << " axis " << axis;
        }
    }
}

TEST(GrassCameraFromProjectionTest, MatricesWithoutAnEye) {
    struct Case {
        const char* name;
        GrassMatrix m;
    };
    Eigen::Matrix4d ortho = Eigen::Matrix4d::Identity();
    ortho(0, 0) = 0.1;
    ortho(1, 1) = 0.1;
    ortho(2, 2) = -0.01;
    ortho(0, 3) = 3.0;
    GrassMatrix nanMatrix = StandardView();
    // With column-major storage, index 4 is the x row's second entry, 15 the w row's last, and 0,
    // 4 and 8 are the direction part of the x row.
    nanMatrix[4] = kNaN;
    GrassMatrix infiniteTranslation = StandardView();
    infiniteTranslation[15] = std::numeric_limits<float>::infinity();
    GrassMatrix zeroX = StandardView();
    zeroX[0] = zeroX[4] = zeroX[8] = 0.0f;
    // The x and y rows in one plane: no single meeting point.
    GrassMatrix parallel = StandardView();
    // Just the three direction entries are copied, while the y row keeps its own translation.
    for (int c = 0; c < 3; ++c) {
        parallel[c * 4 + 1] = parallel[c * 4 + 0];
    }
    const std::vector<Case> cases{
        {"orthographic w row (0, 0, 0, 1)", ColumnMajor(ortho)},
        {"all zero", GrassMatrix{}},
        {"NaN in the x row", nanMatrix},
        {"infinite in the w row", infiniteTranslation},
        {"zero x row", zeroX},
        {"x and y rows parallel", parallel},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(GrassCameraFromProjection(c.m).has_value()) << c.name;
    }
    // The z row plays no part: garbage there still gives the eye.
    GrassMatrix nanDepth = StandardView();
    nanDepth[2] = nanDepth[6] = kNaN;
    ASSERT_TRUE(GrassCameraFromProjection(nanDepth).has_value());
    // The expected 10 is the eye's z coordinate in StandardView.
    EXPECT_NEAR((*GrassCameraFromProjection(nanDepth))[2], 10.0f, 1e-3f);
}

TEST(GrassSphereInFrustumTest, ClassificationTable) {
    const GrassMatrix m = StandardView();
    struct Case {
        const char* name;
        GrassPoint centre;
        float radius;
        std::uint8_t expected;
    };
    // At the distance of 10 to (0, 2, 0), half the view is 10 x tan(0.5) = 5.46 high and 8.19
    // wide. A radius of 0.5 fits in there and 20 does not. At x = -100 a radius of 1 stays far
    // outside, while 100 reaches the middle of the view. The sphere at z = -500 is inside although
    // the far plane is at 100, because depth is not tested.
    const std::vector<Case> cases{
        {"small sphere ahead", {0, 2, 0}, 0.5f, kGrassSphereInside},
        {"large sphere ahead crosses the sides", {0, 2, 0}, 20.0f, kGrassSphereCrossing},
        {"behind the eye", {0, 2, 20}, 1.0f, kGrassSphereOutside},
        {"at the eye with no radius", {0, 2, 10}, 0.0f, kGrassSphereOutside},
        {"a big sphere around the eye reaches forward", {0, 2, 12}, 5.0f, kGrassSphereCrossing},
        // The side planes open by |w|: a centre behind the eye is measured against its distance, not cut.
        {"centre behind the eye, off to the side", {-5, 2, 13}, 4.0f, kGrassSphereCrossing},
        {"beyond the far plane is not culled", {0, 2, -500}, 1.0f, kGrassSphereInside},
        {"far to the left", {-100, 2, 0}, 1.0f, kGrassSphereOutside},
        {"far to the left but large enough", {-100, 2, 0}, 100.0f, kGrassSphereCrossing},
        {"far above", {0, 200, 0}, 1.0f, kGrassSphereOutside},
        {"negative radius acts as a point", {0, 2, 0}, -5.0f, kGrassSphereInside},
        {"negative radius off screen", {-100, 2, 0}, -500.0f, kGrassSphereOutside},
        {"NaN centre", {kNaN, 2, 0}, 1.0f, kGrassSphereOutside},
        {"infinite centre", {0, std::numeric_limits<float>::infinity(), 0}, 1.0f, kGrassSphereOutside},
    };
    const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(m);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassifyGrassSphereInFrustum(m, scale, c.centre, c.radius), c.expected);
        // The yes-or-no forms, with and without a prepared scale, must agree with the
        // classification: both inside and crossing count as intersecting.
        EXPECT_EQ(GrassSphereIntersectsFrustum(m, scale, c.centre, c.radius), c.expected != kGrassSphereOutside);
        EXPECT_EQ(GrassSphereIntersectsFrustum(m, c.centre, c.radius), c.expected != kGrassSphereOutside);
    }
}

// The test is conservative: a sphere touching the screen's volume is never outside. Points sampled on
// random spheres that project inside the side planes prove the sphere visible.
TEST(GrassSphereInFrustumTest, NeverCullsASphereWithAVisiblePoint) {
    const GrassMatrix m = StandardView();
    const GrassFrustumRadiusScale scale = BuildGrassFrustumRadiusScale(m);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    std::uniform_real_distribution<float> radii(0.0f, 15.0f);
    std::normal_distribution<float> direction(0.0f, 1.0f);
    int visible = 0;
    for (int i = 0; i < 3000; ++i) {
        const GrassPoint c{coordinate(random), coordinate(random) * 0.3f, coordinate(random)};
        const float r = radii(random);
        bool anyPointVisible = false;
        for (int s = 0; s < 64 && !anyPointVisible; ++s) {
            Eigen::Vector3f d(direction(random), direction(random), direction(random));
            // Step 0 samples the centre and step 63 the surface, with the square root pushing the
            // points between outwards: step 16 lies at about half the radius. No sample leaves the
            // sphere, so a visible sample does prove the sphere visible.
            d = d.normalized() * r * std::sqrt(static_cast<float>(s) / 63.0f);
            const float p[3] = {c[0] + d[0], c[1] + d[1], c[2] + d[2]};
            const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
            const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
            const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
            // The strict comparisons leave out points on the edge, and the lower limit on w leaves
            // out those at or behind the eye. The z row is not evaluated, in line with the missing
            // depth test.
            anyPointVisible = w > 1e-3f && std::fabs(x) < w && std::fabs(y) < w;
        }
        if (anyPointVisible) {
            ++visible;
            EXPECT_NE(ClassifyGrassSphereInFrustum(m, scale, c, r), kGrassSphereOutside)
                << c[0] << " " << c[1] << " " << c[2] << " r " << r;
        }
    }
    // Spheres without a visible sample check nothing, so this count makes sure that the loop
    // really tested a good number of them.
    EXPECT_GT(visible, 200);
}

TEST(GrassSphereInFrustumTest, RadiusScaleIsTheRowLengths) {
    GrassMatrix m{};
    // Column-major: element (row r, column c) at c * 4 + r.
    m[0] = 3.0f;
    m[4] = 4.0f;  // row 0 = (3, 4, 0)
    m[9] = 2.0f;  // row 1 = (0, 0, 2)
    m[3] = 1.0f;
    m[7] = 2.0f;
    m[11] = 2.0f;    // row 3 = (1, 2, 2)
    m[12] = 100.0f;  // translations do not count
    // The lengths are sqrt(9 + 16) = 5, 2 and sqrt(1 + 4 + 4) = 3. They turn a radius into clip
    // units: moving a point by r changes a row's value by at most r times the row's length. The
    // translation shifts all points alike, so including the 100 would inflate x for nothing.
    const GrassFrustumRadiusScale s = BuildGrassFrustumRadiusScale(m);
    EXPECT_FLOAT_EQ(s.x, 5.0f);
    EXPECT_FLOAT_EQ(s.y, 2.0f);
    EXPECT_FLOAT_EQ(s.w, 3.0f);
}

}  // namespace
}  // namespace Frelk::Wexor
