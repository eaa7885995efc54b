// The shadow passes' 4x4 matrices against Eigen: inverses of random well-conditioned matrices, products,
// and singular or non-finite inputs refused with the output left alone; and the two light-direction
// transforms into world space.
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace {

using Frelk::Wexor::DirectionalShadowMatrix;
using Frelk::Wexor::IdentityDirectionalShadowMatrix;
using Frelk::Wexor::InvertDirectionalShadowMatrix;
using Frelk::Wexor::MultiplyDirectionalShadowMatrices;
using Frelk::Wexor::TransformPicaLightDirectionToWorld;
using Float3 = std::array<float, 3>;

// Checks the matrix and direction helpers against Eigen and against results worked out by hand.
// The arrays under test hold 16 floats column by column, element column * 4 + row, and the two
// converters here map that layout to Eigen's row and column access. Random matrices pass through
// them for the inverse and the product, while hand-made ones probe the refusals. The direction
// tests expect a unit vector, or zero where no direction can be formed.
DirectionalShadowMatrix FromEigen(const Eigen::Matrix4d& m) {
    DirectionalShadowMatrix out{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            out[column * 4 + row] = static_cast<float>(m(row, column));
        }
    }
    return out;
}

// Widening a float to double is exact, so this returns precisely the matrix the tested code
// received.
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
    Eigen::Matrix4d m = Eigen::Matrix4d::NullaryExpr([&]() { return unit(random); });
    // Lifts the diagonal to between 3 and 5, while the three other entries of a row add up to at
    // most 3 in magnitude at this point.
    m += 4.0 * Eigen::Matrix4d::Identity();
    // Scales rows 0 to 2 of the last column and leaves the corner alone. The bottom row stays
    // random, so these are general 4x4 matrices and an inverse written for affine ones would fail.
    m.block<3, 1>(0, 3) *= 500.0;
    return m;
}

TEST(DirectionalShadowMatrixTest, InverseMatchesEigenOnRandomMatrices) {
    std::mt19937 random(104);
    for (int i = 0; i < 200; ++i) {
        const DirectionalShadowMatrix matrix = FromEigen(RandomWellConditioned(random));
        DirectionalShadowMatrix inverse{};
        ASSERT_TRUE(InvertDirectionalShadowMatrix(matrix, inverse));
        // The reference inverts the matrix after its rounding to float; inverting the original
        // doubles would add that rounding to the measured error.
        const Eigen::Matrix4d expected = ToEigen(matrix).inverse();
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                // The allowance is absolute near zero and relative for large entries: 1e-5 for an
                // expected 0, about 0.004 for an expected 400.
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
        // Index k is row k % 4 and column k / 4, so 13 is row 1 of the translation column.
        EXPECT_NEAR(product[k], expected(k % 4, k / 4), 1e-3 * (1.0 + std::abs(expected(k % 4, k / 4))));
    }
    // Exact equality holds because multiplying by 1 and adding zeros does not round.
    EXPECT_EQ(MultiplyDirectionalShadowMatrices(IdentityDirectionalShadowMatrix(), FromEigen(a)), FromEigen(a));
}

TEST(DirectionalShadowMatrixTest, SingularAndNonFiniteMatricesAreRefused) {
    Eigen::Matrix4d repeatedRow = Eigen::Matrix4d::Identity();
    repeatedRow.row(2) = repeatedRow.row(1);
    DirectionalShadowMatrix nanOffPivot = IdentityDirectionalShadowMatrix();
    // All diagonal entries remain 1, so looking at the pivots alone would not reveal this NaN.
    nanOffPivot[3 * 4 + 0] = std::numeric_limits<float>::quiet_NaN();  // translation x
    DirectionalShadowMatrix infinite = IdentityDirectionalShadowMatrix();
    infinite[0] = std::numeric_limits<float>::infinity();
    const DirectionalShadowMatrix cases[] = {FromEigen(repeatedRow), DirectionalShadowMatrix{}, nanOffPivot, infinite};
    for (const DirectionalShadowMatrix& matrix : cases) {
        DirectionalShadowMatrix inverse{};
        EXPECT_FALSE(InvertDirectionalShadowMatrix(matrix, inverse));
    }
}

// Pivots at or below 2^-52 are refused, and a refusal writes nothing.
TEST(DirectionalShadowMatrixTest, RefusalsLeaveTheOutputAsItWas) {
    struct Case {
        const char* name;
        DirectionalShadowMatrix matrix;
        bool inverts;
    };
    // Only element 0 varies and the rest of its column is zero, so no row exchange can supply a
    // better pivot.
    const auto diagonal = [](float first) {
        DirectionalShadowMatrix m = IdentityDirectionalShadowMatrix();
        m[0] = first;
        return m;
    };
    DirectionalShadowMatrix zeroColumn = IdentityDirectionalShadowMatrix();
    zeroColumn[2 * 4 + 2] = 0.0f;
    zeroColumn[2 * 4 + 0] = 0.0f;
    DirectionalShadowMatrix nan = IdentityDirectionalShadowMatrix();
    nan[5] = std::numeric_limits<float>::quiet_NaN();
    // The limit 2^-52 is about 2.2204e-16. The cases sit on it, just below it and above it at
    // 1e-15, which shows that the limit itself is refused.
    const Case cases[] = {
        {"zero column", zeroColumn, false},
        {"best pivot 1e-17", diagonal(1e-17f), false},
        {"pivot exactly 2^-52", diagonal(0x1p-52f), false},
        {"pivot 2.21e-16, just below 2^-52", diagonal(2.21e-16f), false},
        {"pivot 1e-15", diagonal(1e-15f), true},
        {"NaN", nan, false},
    };
    for (const Case& c : cases) {
        DirectionalShadowMatrix inverse;
        // Seven appears in none of the inputs, so a partly written output shows up in the element
        // loop.
        inverse.fill(7.0f);
        EXPECT_EQ(InvertDirectionalShadowMatrix(c.matrix, inverse), c.inverts) << c.name;
        if (c.inverts) {
            EXPECT_FLOAT_EQ(inverse[0], 1.0f / c.matrix[0]) << c.name;
        } else {
            for (const float element : inverse) {
                ASSERT_EQ(element, 7.0f) << c.name;
            }
        }
    }
}

TEST(DirectionalShadowMatrixTest, DirectionsTurnIntoWorldSpaceOrBecomeZero) {
    // A quarter turn about y (x to -z, z to x), scaled by 3 and translated: the translation and the scale
    // do not reach a direction.
    const DirectionalShadowMatrix turn = {0, 0, -3, 0, 0, 3, 0, 0, 3, 0, 0, 0, 100, -50, 25, 1};
    DirectionalShadowMatrix flat = IdentityDirectionalShadowMatrix();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            flat[column * 4 + row] = 0.0f;
        }
    }
    DirectionalShadowMatrix tiny = IdentityDirectionalShadowMatrix();
    // The matrix is invertible, but it shrinks a unit vector to length 1e-6. The expected result
    // is zero, not the vector scaled back up to (1, 0, 0).
    tiny[0] = tiny[5] = tiny[10] = 1e-6f;
    struct Case {
        const char* name;
        Float3 direction;
        DirectionalShadowMatrix matrix;
        Float3 expected;
    };
    // The columns of turn are the images of the axes. For the diagonal case, (1, 1, 0) maps to (0,
    // 3, -3), and dividing by its length, 3 times the root of 2, gives (0, 0.707, -0.707). The z
    // case has length 2 on input and still yields a unit vector.
    const Case cases[] = {
        {"x", {1, 0, 0}, turn, {0, 0, -1}},
        {"z", {0, 0, 2}, turn, {1, 0, 0}},
        {"diagonal", {1, 1, 0}, turn, {0, std::sqrt(0.5f), -std::sqrt(0.5f)}},
        {"zero upper 3x3", {0.3f, -0.2f, 0.9f}, flat, {0, 0, 0}},
        {"mapped to 1e-6", {1, 0, 0}, tiny, {0, 0, 0}},
        {"zero direction", {0, 0, 0}, IdentityDirectionalShadowMatrix(), {0, 0, 0}},
        {"infinite", {std::numeric_limits<float>::infinity(), 0, 0}, IdentityDirectionalShadowMatrix(), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Float3 world = TransformPicaLightDirectionToWorld(c.direction, c.matrix);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(world[i], c.expected[i], 1e-6) << c.name << " " << i;
        }
    }
}

TEST(DirectionalShadowMatrixTest, EyeTargetDirectionsAreViewSpaceOnesTurnedIntoTheWorld) {
    struct Case {
        const char* name;
        Float3 direction;
        Float3 eye;
        Float3 target;
        Float3 expected;
    };
    const float h = std::sqrt(0.5f);
    // The view's right is forward x (0, 1, 0) and its up is right x forward. In the forward case
    // the target lies (3, 0, 4) from the eye, and dividing by 5 gives (0.6, 0, 0.8). In the tilted
    // case forward is (0, -h, -h), right is (1, 0, 0) and up is (0, h, -h). A target straight
    // above or below makes the first cross product zero, and a target at the eye leaves no
    // forward, so those expect zero.
    const Case cases[] = {
        // Looking down -z from the origin, view space is world space.
        {"view equals world", {0.36f, 0.48f, 0.8f}, {0, 0, 0}, {0, 0, -5}, {0.36f, 0.48f, 0.8f}},
        // The view's forward (-z) is the eye-to-target direction; its right is horizontal.
        {"forward", {0, 0, -1}, {1, 2, 3}, {4, 2, 7}, {0.6f, 0.0f, 0.8f}},
        {"right", {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {"up of a tilted view", {0, 1, 0}, {0, 0, 0}, {0, -1, -1}, {0, h, -h}},
        {"target straight above", {0, 0, -1}, {3, 1, 2}, {3, 9, 2}, {0, 0, 0}},
        {"target straight below", {1, 0, 0}, {3, 1, 2}, {3, -9, 2}, {0, 0, 0}},
        {"target at the eye", {1, 0, 0}, {3, 1, 2}, {3, 1, 2}, {0, 0, 0}},
        {"zero direction", {0, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Float3 world = TransformPicaLightDirectionToWorld(c.direction, c.eye, c.target);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(world[i], c.expected[i], 1e-6) << c.name << " " << i;
        }
    }
}

}  // namespace
