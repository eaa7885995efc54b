// The shadow passes' 4x4 matrices against Eigen: inverses of random well-conditioned matrices, products,
// and singular or non-finite inputs refused.
#include "frelk/wexor/shadows/DirectionalShadowMatrix.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <limits>
#include <random>

namespace {

using Frelk::Wexor::DirectionalShadowMatrix;
using Frelk::Wexor::IdentityDirectionalShadowMatrix;
using Frelk::Wexor::InvertDirectionalShadowMatrix;
using Frelk::Wexor::MultiplyDirectionalShadowMatrices;

// Compares the float matrix functions with Eigen working in double. FromEigen and ToEigen
// translate between Eigen's (row, column) access and a flat column-major array, where an element
// sits at column * 4 + row. References are computed from matrices already rounded to float, so
// that rounding is not counted as an error of the tested function. Fixed seeds give the same
// sequence of generator values on each run.
DirectionalShadowMatrix FromEigen(const Eigen::Matrix4d& m) {
    DirectionalShadowMatrix out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            out[column * 4 + row] = static_cast<float>(m(row, column));
        }
    }
    return out;
}

Eigen::Matrix4d ToEigen(const DirectionalShadowMatrix& m) {
    Eigen::Matrix4d out;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            out(row, column) = m[column * 4 + row];
        }
    }
    return out;
}

// A rotation-like part plus a diagonal that keeps the matrix well away from singular, and a large
// translation as camera matrices have.
Eigen::Matrix4d RandomWellConditioned(std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // The expression is lazy and draws a number whenever an element is read; storing it in a
    // Matrix4d fixes the sixteen values.
    Eigen::Matrix4d m = Eigen::Matrix4d::NullaryExpr([&]() { return unit(random); });
    m += 4.0 * Eigen::Matrix4d::Identity();
    // Touches rows 0 to 2 of the last column, elements 12 to 14 of the flat array, and brings them
    // to as much as 500 in size.
    m.block<3, 1>(0, 3) *= 500.0;
    return m;
}

TEST(DirectionalShadowMatrixTest, InverseMatchesEigenOnRandomMatrices) {
    std::mt19937 random(104);
    for (int i = 0; i < 200; ++i) {
        const DirectionalShadowMatrix matrix = FromEigen(RandomWellConditioned(random));
        DirectionalShadowMatrix inverse{};
        ASSERT_TRUE(InvertDirectionalShadowMatrix(matrix, inverse));
        const Eigen::Matrix4d expected = ToEigen(matrix).inverse();
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                // The tolerance is absolute near zero and relative for large entries: 1e-5 for an
                // expected 0, about 2e-3 for an expected 200.
                EXPECT_NEAR(inverse[column * 4 + row], expected(row, column),
                            1e-5 * (1.0 + std::abs(expected(row, column))));
            }
        }
    }
}

TEST(DirectionalShadowMatrixTest, ProductMatchesEigenAndIdentityIsNeutral) {
    std::mt19937 random(7);
    const Eigen::Matrix4d a = RandomWellConditioned(random);
    const Eigen::Matrix4d b = RandomWellConditioned(random);
    const DirectionalShadowMatrix product = MultiplyDirectionalShadowMatrices(FromEigen(a), FromEigen(b));
    const Eigen::Matrix4d expected = ToEigen(FromEigen(a)) * ToEigen(FromEigen(b));
    for (int k = 0; k < 16; ++k) {
        // k runs through the flat array, so k = 13 is row 1, column 3.
        EXPECT_NEAR(product[k], expected(k % 4, k / 4), 1e-3 * (1.0 + std::abs(expected(k % 4, k / 4))));
    }
    // Exact equality is fair here: multiplying by 1 and adding zeros does not round.
    EXPECT_EQ(MultiplyDirectionalShadowMatrices(IdentityDirectionalShadowMatrix(), FromEigen(a)), FromEigen(a));
}

TEST(DirectionalShadowMatrixTest, SingularAndNonFiniteMatricesAreRefused) {
    Eigen::Matrix4d repeatedRow = Eigen::Matrix4d::Identity();
    // Two equal rows make the determinant zero although every entry is finite.
    repeatedRow.row(2) = repeatedRow.row(1);
    DirectionalShadowMatrix nanOffPivot = IdentityDirectionalShadowMatrix();
    // The diagonal stays at 1, so a check of the pivots alone would not notice this NaN.
    nanOffPivot[3 * 4 + 0] = std::numeric_limits<float>::quiet_NaN();  // translation x
    DirectionalShadowMatrix infinite = IdentityDirectionalShadowMatrix();
    infinite[0] = std::numeric_limits<float>::infinity();
    const DirectionalShadowMatrix cases[] = {FromEigen(repeatedRow), DirectionalShadowMatrix{}, nanOffPivot, infinite};
    for (const DirectionalShadowMatrix& matrix : cases) {
        DirectionalShadowMatrix inverse{};
        EXPECT_FALSE(InvertDirectionalShadowMatrix(matrix, inverse));
    }
}

}  // namespace
