// The surface lighting view against Eigen's inverse, and the matrices it refuses: a non-finite element or
// a determinant below 1e-12.
#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <limits>
#include <random>

namespace {

using Frelk::RendererDuomar::BuildPicaSurfaceLightingView;
using Frelk::RendererDuomar::InvertViewLinear;
using Frelk::RendererDuomar::PicaSurfaceViewRows;

// Checks the view built from a column-major float camera matrix against Eigen's double-precision
// inverses, then checks the inputs that are refused. FromEigen puts row r, column c at index 4 * c
// + r, the order the builder expects, and the tests read the camera back through the same index.
// The full 4x4 inverse and the inverse of the upper 3x3 are tested separately, as they are
// separate results with separate refusals.
std::array<float, 16> FromEigen(const Eigen::Matrix4d& m) {
    std::array<float, 16> out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            out[column * 4 + row] = static_cast<float>(m(row, column));
        }
    }
    return out;
}

TEST(PicaSurfaceLightingViewTest, TheViewToWorldIsTheInverseOfTheCameraMatrix) {
    // The fixed seed repeats the same matrices on each run with a given standard library, so a
    // failing trial number can be reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-4.0, 4.0);
    for (int trial = 0; trial < 32; ++trial) {
        Eigen::Matrix4d m;
        for (int i = 0; i < 16; ++i) {
            m(i / 4, i % 4) = value(random);
        }
        m += Eigen::Matrix4d::Identity() * 10.0;  // well conditioned
        const std::array<float, 16> camera = FromEigen(m);
        const auto view = BuildPicaSurfaceLightingView(camera);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->worldToView, camera);
        // The reference inverse starts from the floats the builder received. Inverting m itself
        // would mix the rounding of the input into the comparison.
        Eigen::Matrix4d rounded;
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                rounded(row, column) = camera[column * 4 + row];
            }
        }
        const std::array<float, 16> expected = FromEigen(rounded.inverse());
        for (std::size_t i = 0; i < 16; ++i) {
            EXPECT_NEAR(view->viewToWorld[i], expected[i], 1e-5) << "trial " << trial << " element " << i;
        }
    }
}

TEST(PicaSurfaceLightingViewTest, NonFiniteAndNearlySingularMatricesGiveNoView) {
    std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(BuildPicaSurfaceLightingView(identity).has_value());
    std::array<float, 16> nan = identity;
    // Index 7 is row 3, column 1, outside the upper 3x3, so the refusal has to come from checking
    // the whole matrix.
    nan[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(BuildPicaSurfaceLightingView(nan).has_value());
    std::array<float, 16> infinite = identity;
    infinite[0] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(BuildPicaSurfaceLightingView(infinite).has_value());
    // Determinant 1e-13: below the limit; 1e-11: above it.
    std::array<float, 16> tiny = identity;
    tiny[0] = 1e-13f;
    EXPECT_FALSE(BuildPicaSurfaceLightingView(tiny).has_value());
    tiny[0] = 1e-11f;
    EXPECT_TRUE(BuildPicaSurfaceLightingView(tiny).has_value());
}

TEST(PicaSurfaceLightingViewTest, RowsAndTheLinearInverseOfAnAffineCamera) {
    // A rotation about y by 30 degrees, scaled by 2, then translated.
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // Scaling by 2 makes the inverse differ from the transpose, so a transpose used as a shortcut
    // would fail here.
    m.topLeftCorner<3, 3>() = 2.0 * Eigen::AngleAxisd(0.5235987755982988, Eigen::Vector3d::UnitY()).toRotationMatrix();
    m.topRightCorner<3, 1>() = Eigen::Vector3d(1.0, -2.0, 3.5);
    const std::array<float, 16> camera = FromEigen(m);
    const auto view = BuildPicaSurfaceLightingView(camera);
    ASSERT_TRUE(view.has_value());
    Eigen::Matrix3d rounded;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The rows transpose the column-major input and keep the translation in the fourth
            // lane: view_rows[0][3] is camera[12], here 1.
            EXPECT_EQ(view->view_rows[row][column], camera[4 * column + row]);
        }
        for (int column = 0; column < 3; ++column) {
            rounded(row, column) = camera[4 * column + row];
        }
    }
    const Eigen::Matrix3d inverse = rounded.inverse();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_NEAR(view->view_to_world_linear[row][column], inverse(row, column), 1e-6);
        }
        // The built view has zeros in the fourth lane, whereas InvertViewLinear by itself leaves
        // that lane as it finds it.
        EXPECT_EQ(view->view_to_world_linear[row][3], 0.0f);
    }
}

TEST(PicaSurfaceLightingViewTest, TheLinearInverseRefusesNearlySingularRows) {
    // Scale 1e-5 on each axis: determinant 1e-15.
    const PicaSurfaceViewRows tiny{{{1e-5f, 0, 0, 7}, {0, 1e-5f, 0, 7}, {0, 0, 1e-5f, 7}}};
    // The nines make any write visible: after a refusal the output must still equal its earlier
    // contents.
    PicaSurfaceViewRows out{{{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}};
    const PicaSurfaceViewRows before = out;
    EXPECT_FALSE(InvertViewLinear(tiny, out));
    EXPECT_EQ(out, before);
    std::array<float, 16> camera{1e-5f, 0, 0, 0, 0, 1e-5f, 0, 0, 0, 0, 1e-5f, 0, 0, 0, 0, 1};
    EXPECT_FALSE(BuildPicaSurfaceLightingView(camera).has_value());

    // The determinant is 4, and the inverse needs just powers of two, so an exact comparison works
    // below. The sevens stand in the translation lane and must not reach the result.
    const PicaSurfaceViewRows scaled{{{0, 2, 0, 7}, {-4, 0, 0, 7}, {0, 0, 0.5f, 7}}};
    ASSERT_TRUE(InvertViewLinear(scaled, out));
    const PicaSurfaceViewRows expected{{{0, -0.25f, 0, 9}, {0.5f, 0, 0, 9}, {0, 0, 2, 9}}};
    EXPECT_EQ(out, expected);  // the fourth lanes as they were
    const float inf = std::numeric_limits<float>::infinity();
    const PicaSurfaceViewRows infinite{{{inf, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    EXPECT_FALSE(InvertViewLinear(infinite, out));
}

}  // namespace
