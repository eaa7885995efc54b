// The surface lighting view against Eigen's inverse, and the matrices it refuses: a non-finite element or
// a determinant below 1e-12.
#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <limits>
#include <random>

namespace {

using Frelk::RendererDuomar::BuildPicaSurfaceLightingView;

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

}  // namespace
