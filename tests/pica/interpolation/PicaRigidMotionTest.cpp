// The rigid-motion mathematics against Eigen: AngleAxis for the rotation vector, exp(t log M) of the 4x4
// rigid matrix for the screw path, a brute-force search for the least-residual motion.

#include "runtime/pica/interpolation/PicaRigidMotion.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <Eigen/Geometry>
#include <gtest/gtest.h>
#include <unsupported/Eigen/MatrixFunctions>

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::PicaAffineMatrix;
using Frelk::RendererDuomar::PicaAffineUniformGroup;
using Frelk::RendererDuomar::PicaFloatUniformVector;
using Frelk::RendererDuomar::PicaMotionSample;
namespace Detail = Frelk::RendererDuomar::PicaFactoredDetail;

using Uniforms = std::array<PicaFloatUniformVector, 96>;

// Copies the upper three rows and drops the fourth, so the argument should be affine. Entries go
// by row and column, which makes Eigen's own storage order irrelevant.
PicaAffineMatrix FromEigen(const Eigen::Matrix4d& m) {
    PicaAffineMatrix result{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            result[r][c] = m(r, c);
        }
    }
    return result;
}

// Starting from the identity supplies the bottom row (0, 0, 0, 1) that the affine form does not
// store. Without it the inverses and products in the tests would be wrong.
Eigen::Matrix4d ToEigen(const PicaAffineMatrix& m) {
    Eigen::Matrix4d result = Eigen::Matrix4d::Identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            result(r, c) = m[r][c];
        }
    }
    return result;
}

// Rotates first and translates second. The axis is normalised here, so callers may pass any
// nonzero vector, such as (1, 2, 3).
Eigen::Matrix4d Rigid(double angle, const Eigen::Vector3d& axis, const Eigen::Vector3d& translation) {
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(angle, axis.normalized()).toRotationMatrix();
    m.topRightCorner<3, 1>() = translation;
    return m;
}

// exp(t log M): the oracle of the screw path.
Eigen::Matrix4d ScrewOracle(const Eigen::Matrix4d& m, double t) {
    // The principal logarithm takes the short way round and is not unique at a half turn, where
    // the rotation has the eigenvalue -1. Motions handed to this oracle should therefore stay
    // below 180 degrees; the largest one here is 2.5 radians.
    const Eigen::Matrix4d log = m.log();
    return (t * log).exp();
}

// Largest absolute difference over the twelve stored entries, so one tolerance bounds rotation and
// translation alike.
double MaxDifference(const PicaAffineMatrix& a, const Eigen::Matrix4d& b) {
    double largest = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            largest = std::max(largest, std::fabs(a[r][c] - b(r, c)));
        }
    }
    return largest;
}

// Narrows to float, as the uniforms do. Results computed from stored matrices are therefore
// compared with a tolerance of 2e-5, not the 1e-9 used for doubles.
void Store(Uniforms& uniforms, std::size_t first, const Eigen::Matrix4d& m) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            uniforms[first + r][c] = static_cast<float>(m(r, c));
        }
    }
}

TEST(PicaRigidMotion, RigidPartKeepsRotationAndTranslationAndRefusesWhatIsNotOne) {
    const Eigen::Matrix4d rotation = Rigid(0.7, {1.0, 2.0, 3.0}, {4.0, -5.0, 6.0});
    Eigen::Matrix4d scaled = rotation;
    // Scales the 3x3 block and leaves the translation at (4, -5, 6). The result must equal the
    // unscaled motion, so the scale is divided out of the rotation but not out of the translation.
    scaled.topLeftCorner<3, 3>() *= 2.5;
    const auto rigid = Detail::RigidPart(FromEigen(scaled));
    ASSERT_TRUE(rigid);
    EXPECT_LT(MaxDifference(*rigid, rotation), 1e-12);

    Eigen::Matrix4d mirror = rotation;
    // The columns stay orthogonal and of equal length, so only the handedness, a determinant of
    // -1, tells this from a rotation.
    mirror.col(2) *= -1.0;
    Eigen::Matrix4d sheared = Eigen::Matrix4d::Identity();
    // The first two columns now have a dot product of 0.01, which sets an upper bound on how much
    // skew may pass as rounding.
    sheared(0, 1) = 0.01;
    Eigen::Matrix4d flat = rotation;
    // A column of length zero leaves no common scale to divide by.
    flat.col(1).setZero();
    Eigen::Matrix4d notFinite = rotation;
    // The rotation block is still valid here; the infinity is in the translation, so the
    // finiteness check has to cover the fourth column too.
    notFinite(1, 3) = std::numeric_limits<double>::infinity();
    for (const Eigen::Matrix4d& refused : {mirror, sheared, flat, notFinite}) {
        EXPECT_FALSE(Detail::RigidPart(FromEigen(refused)));
    }
}

TEST(PicaRigidMotion, RotationLogIsTheAngleAxisVector) {
    struct Row {
        double angle;
        Eigen::Vector3d axis;
    };
    // The angles crowd the two difficult ends. Near 0, formulas that divide by the angle or its
    // sine lose precision; near pi the sine vanishes again, about 0.04 at 3.1, and the
    // antisymmetric part of the matrix no longer gives the axis well.
    const std::vector<Row> rows = {
        {0.0, {0.0, 0.0, 1.0}},
        {1e-9, {1.0, 0.0, 0.0}},
        {0.3, {1.0, 1.0, 0.0}},
        {1.2, {-1.0, 2.0, 0.5}},
        {2.9, {0.0, 1.0, 0.0}},
        {3.1, {0.2, 0.3, 1.0}},
        {std::numbers::pi / 2, {0.0, 0.0, 1.0}},
    };
    for (const Row& row : rows) {
        // The translation (1, 2, 3) must have no influence on the result.
        const auto log = Detail::RotationLog(FromEigen(Rigid(row.angle, row.axis, {1.0, 2.0, 3.0})));
        const Eigen::Vector3d expected = row.angle * row.axis.normalized();
        EXPECT_LT((Eigen::Vector3d(log[0], log[1], log[2]) - expected).norm(), 1e-9) << row.angle;
    }
    // At 180 degrees the axis's sign is a free choice; the length is pi and the direction the axis.
    for (const Eigen::Vector3d& axis : {Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(1, 1, 1)}) {
        const auto log = Detail::RotationLog(FromEigen(Rigid(std::numbers::pi, axis, {0.0, 0.0, 0.0})));
        const Eigen::Vector3d v(log[0], log[1], log[2]);
        EXPECT_NEAR(v.norm(), std::numbers::pi, 1e-9);
        // The absolute value accepts both v and -v, which describe the same half turn.
        EXPECT_NEAR(std::fabs(v.normalized().dot(axis.normalized())), 1.0, 1e-9);
    }
}

TEST(PicaRigidMotion, ScrewFollowsTheMatrixExponential) {
    // A pure translation, which has no axis, a quarter turn, a tiny angle and a large one. At 1e-5
    // the term 1 - cos is about 5e-11, so computing it by subtraction would lose most of its
    // digits.
    const std::vector<Eigen::Matrix4d> motions = {
        Rigid(0.0, {0.0, 0.0, 1.0}, {2.0, -4.0, 6.0}),
        Rigid(std::numbers::pi / 2, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}),
        Rigid(1e-5, {1.0, 2.0, 3.0}, {0.5, 0.5, -0.5}),
        Rigid(2.5, {-1.0, 0.3, 0.7}, {10.0, 3.0, -7.0}),
    };
    for (const Eigen::Matrix4d& motion : motions) {
        for (const double t : {0.25, 0.5, 0.75}) {
            EXPECT_LT(MaxDifference(Detail::Screw(FromEigen(motion), t), ScrewOracle(motion, t)), 1e-9) << t;
        }
        EXPECT_LT(MaxDifference(Detail::Screw(FromEigen(motion), 0.0), Eigen::Matrix4d::Identity()), 1e-12);
        EXPECT_LT(MaxDifference(Detail::Screw(FromEigen(motion), 1.0), motion), 1e-9);
    }
    // A pure translation halves; 90 degrees about z with (1, 0, 0) turns 45 degrees along the screw path,
    // which is not the straight line's midpoint (0.5, 0, 0).
    const PicaAffineMatrix half = Detail::Screw(FromEigen(motions[0]), 0.5);
    EXPECT_LT(MaxDifference(half, Rigid(0.0, {0.0, 0.0, 1.0}, {1.0, -2.0, 3.0})), 1e-12);
    const PicaAffineMatrix turn = Detail::Screw(FromEigen(motions[1]), 0.5);
    EXPECT_NEAR(std::atan2(turn[1][0], turn[0][0]), std::numbers::pi / 4, 1e-12);
    // The motion's fixed point solves x = 1 - y, y = x, which gives (0.5, 0.5). Seen from there
    // the origin lies at (-0.5, -0.5); turned by 45 degrees that becomes (0, -0.707), so the
    // origin lands at (0.5, -0.207).
    EXPECT_NEAR(turn[0][3], 0.5, 1e-12);
    EXPECT_NEAR(turn[1][3], 0.5 - std::sqrt(0.5), 1e-12);  // about the axis through (0.5, 0.5)
}

// The least-residual motion is the best of the candidates each rigid sample proposes, by the summed
// Frobenius residual over all samples.
TEST(PicaRigidMotion, LeastResidualMotionIsTheBruteForceBest) {
    // A fixed seed, so a failure can be repeated with the same standard library.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    const Eigen::Matrix4d motion = Rigid(0.4, {0.3, 1.0, -0.2}, {3.0, 1.0, -2.0});
    std::vector<PicaMotionSample> samples;
    for (int k = 0; k < 8; ++k) {
        Eigen::Matrix4d previous = Rigid(0.2 * k, {1.0, 0.5 * k, 1.0}, {1.0 * k, -2.0, 0.5});
        // The motion multiplies from the left, so current times the inverse of previous gives it
        // back whatever the sample's own pose is.
        Eigen::Matrix4d current = motion * previous;
        current(0, 3) += noise(random);
        current(2, 3) += noise(random);
        // A turn of at most 0.02 radians, applied from the right so that it leaves the translation
        // alone. Each sample stays rigid but proposes a slightly different motion, which gives the
        // search something to choose between.
        Eigen::Matrix4d rotated = Rigid(noise(random), {0.0, 1.0, 0.0}, {0.0, 0.0, 0.0});
        current = current * rotated;
        samples.push_back({FromEigen(previous), FromEigen(current)});
    }
    Eigen::Matrix4d best = Eigen::Matrix4d::Identity();
    double bestResidual = std::numeric_limits<double>::infinity();
    for (const PicaMotionSample& candidate : samples) {
        // The candidate maps current back to previous, and the residuals are measured on that
        // side. The winner is inverted when it is stored, which turns it into the forward motion
        // that the function returns.
        const Eigen::Matrix4d x = ToEigen(candidate.previous) * ToEigen(candidate.current).inverse();
        double residual = 0.0;
        for (const PicaMotionSample& other : samples) {
            // Adds plain norms, not squares, so one bad sample weighs less than it would in a
            // least-squares fit. Squaring here could pick another candidate.
            residual += (x * ToEigen(other.current) - ToEigen(other.previous)).topRows<3>().norm();
        }
        // The strict comparison keeps the earliest candidate on a tie.
        if (residual < bestResidual) {
            bestResidual = residual;
            best = x.inverse();
        }
    }
    const auto result = Frelk::RendererDuomar::PicaLeastResidualMotion(samples);
    ASSERT_TRUE(result);
    EXPECT_LT(MaxDifference(*result, best), 1e-9);

    // Each previous matrix is sheared by 0.5 while the current one is rigid. No sample is rigid on
    // both sides, so there is no candidate, the same outcome as for an empty list.
    std::vector<PicaMotionSample> sheared(3);
    for (PicaMotionSample& sample : sheared) {
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        m(0, 1) = 0.5;
        sample = {FromEigen(m), FromEigen(Rigid(0.1, {0, 0, 1}, {0, 0, 0}))};
    }
    EXPECT_FALSE(Frelk::RendererDuomar::PicaLeastResidualMotion(sheared));
    EXPECT_FALSE(Frelk::RendererDuomar::PicaLeastResidualMotion({}));
}

class FactoredGroupTest : public ::testing::Test {
protected:
    static constexpr PicaAffineUniformGroup kPalette{20, 10};
    const Eigen::Matrix4d motion = Rigid(1.1, {0.2, 1.0, 0.4}, {5.0, -3.0, 2.0});
    Uniforms previous{};
    Uniforms current{};

    void SetUp() override {
        for (std::size_t v = 0; v < 96; ++v) {
            // Both frames get the same filler, so the vectors outside the three bones do not
            // change between them. Palette slots 3 to 9 hold this filler and not a rigid matrix.
            previous[v] = current[v] = {static_cast<float>(v), 0.5f, -1.0f, 2.0f};
        }
        for (std::size_t j = 0; j < 3; ++j) {
            const Eigen::Matrix4d bone = Rigid(0.3 * j, {1.0, 0.0, 1.0}, {1.0 * j, 2.0, -1.0});
            Store(previous, 20 + 3 * j, bone);
            // Applying one motion from the left to every bone is what makes it shared: bone j
            // fills rows 20 + 3j to 22 + 3j in both frames.
            Store(current, 20 + 3 * j, motion * bone);
        }
    }
};

// Bones that all moved by one rigid motion travel along its screw path; the ends are the inputs bit for
// bit, and unselected vectors are not touched.
TEST_F(FactoredGroupTest, SharedMotionTravelsTheScrewPathAndTheEndsAreExact) {
    Uniforms output{};
    // Bit j of the mask selects matrix j, so 0b111 covers rows 20 to 28. With no reference motion
    // passed, the result has to come from the two palettes.
    ASSERT_TRUE(Frelk::RendererDuomar::InterpolatePicaFactoredUniformGroup(previous, current, kPalette, 0b111, 0.5f,
                                                                           output, nullptr));
    for (std::size_t j = 0; j < 3; ++j) {
        Eigen::Matrix4d bone = Eigen::Matrix4d::Identity();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Reads the bone back from the float uniforms, so the expected value starts from
                // the same rounded matrix that the function receives.
                bone(r, c) = previous[20 + 3 * j + r][c];
            }
        }
        const Eigen::Matrix4d expected = ScrewOracle(ToEigen(FromEigen(motion)), 0.5) * bone;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(output[20 + 3 * j + r][c], expected(r, c), 2e-5) << j;
            }
        }
    }
    EXPECT_EQ(output[29], (PicaFloatUniformVector{}));  // slot 3 was not selected

    // Negative zero compares equal to zero and must give the previous frame as well.
    for (const float t : {0.0f, -0.0f, 1.0f}) {
        Uniforms ends{};
        ASSERT_TRUE(Frelk::RendererDuomar::InterpolatePicaFactoredUniformGroup(previous, current, kPalette, 0b111, t,
                                                                               ends, nullptr));
        const Uniforms& expected = t == 1.0f ? current : previous;
        for (std::size_t v = 20; v < 29; ++v) {
            // Compares bytes, because a float comparison would let 0.0 pass for -0.0 and miss a
            // result that was recomputed instead of copied.
            EXPECT_EQ(std::memcmp(&ends[v], &expected[v], sizeof(PicaFloatUniformVector)), 0) << t << " " << v;
        }
    }
}

TEST_F(FactoredGroupTest, DegenerateInputFailsAndLeavesTheOutput) {
    Uniforms withNaN = current;
    // Row 21 belongs to matrix 0, which covers rows 20 to 22. The mask 0b11 selects it and the
    // mask 0b110 at the end of the test does not.
    withNaN[21][2] = std::numeric_limits<float>::quiet_NaN();
    const PicaAffineMatrix nanMotion = [] {
        PicaAffineMatrix m{};
        m[0][0] = std::numeric_limits<double>::quiet_NaN();
        return m;
    }();
    struct Row {
        const char* name;
        const Uniforms* to;
        PicaAffineUniformGroup group;
        std::uint32_t mask;
        float t;
        const PicaAffineMatrix* reference;
    };
    // Each row breaks one condition. Mask bit 10 lies past the indices 0 to 9 of a ten-matrix
    // group, and the group {80, 10} would need rows 80 to 109 out of 96.
    const std::vector<Row> rows = {
        {"NaN in a selected matrix", &withNaN, kPalette, 0b11, 0.5f, nullptr},
        {"NaN reference", &current, kPalette, 0b11, 0.5f, &nanMotion},
        {"mask beyond the count", &current, kPalette, 1u << 10, 0.5f, nullptr},
        {"empty mask", &current, kPalette, 0, 0.5f, nullptr},
        {"group past the uniforms", &current, {80, 10}, 1, 0.5f, nullptr},
        {"no matrices", &current, {20, 0}, 1, 0.5f, nullptr},
        {"fraction above 1", &current, kPalette, 1, 1.5f, nullptr},
        {"NaN fraction", &current, kPalette, 1, std::numeric_limits<float>::quiet_NaN(), nullptr},
    };
    for (const Row& row : rows) {
        Uniforms output{};
        // The marker sits in the first row that matrix 0 would write. The NaN case fails in row
        // 21, so code that wrote while it was still checking would already have changed row 20.
        output[20] = {9.0f, 9.0f, 9.0f, 9.0f};
        const Uniforms untouched = output;
        EXPECT_FALSE(Frelk::RendererDuomar::InterpolatePicaFactoredUniformGroup(previous, *row.to, row.group, row.mask,
                                                                                row.t, output, row.reference))
            << row.name;
        EXPECT_EQ(output, untouched) << row.name;
    }
    // A NaN outside the selected matrices does not matter.
    Uniforms output{};
    // Selects matrices 1 and 2, rows 23 to 28, so validation must look at the selected matrices
    // alone.
    EXPECT_TRUE(Frelk::RendererDuomar::InterpolatePicaFactoredUniformGroup(previous, withNaN, kPalette, 0b110, 0.5f,
                                                                           output, nullptr));
}

std::array<float, 16> ColumnMajor(const Eigen::Matrix4d& m) {
    std::array<float, 16> result{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // Column c starts at index 4c, which puts the translation at 12 to 14 and the bottom
            // row at 3, 7, 11 and 15.
            result[4 * c + r] = static_cast<float>(m(r, c));
        }
    }
    return result;
}

// The camera moves along the screw of C P^-1 (Eigen's inverse), ends exactly at the inputs and refuses a
// projective matrix.
TEST(PicaRigidMotion, RigidCameraMatrix) {
    const Eigen::Matrix4d previous = Rigid(0.5, {0.0, 1.0, 0.0}, {1.0, 2.0, -10.0});
    const Eigen::Matrix4d current = Rigid(0.9, {0.1, 1.0, 0.0}, {3.0, 2.0, -8.0});
    const std::array<float, 16> from = ColumnMajor(previous);
    const std::array<float, 16> to = ColumnMajor(current);
    std::array<float, 16> output{};
    ASSERT_TRUE(Frelk::RendererDuomar::InterpolatePicaRigidCameraMatrix(from, to, 0.5f, output));
    Eigen::Matrix4d p = Eigen::Matrix4d::Identity();
    Eigen::Matrix4d c = Eigen::Matrix4d::Identity();
    for (int k = 0; k < 16; ++k) {
        // Index k is row k % 4 of column k / 4. Row 3 is skipped because the identity already
        // holds it; the rest comes from the floats, so the oracle starts from the rounded input.
        if (k % 4 != 3) {
            p(k % 4, k / 4) = from[k];
            c(k % 4, k / 4) = to[k];
        }
    }
    // Half of the motion from previous to current, applied to the previous matrix. The order
    // matters: p.inverse() * c would be the motion in the camera's own frame and follow a formula
    // that does not fit p on the right.
    const Eigen::Matrix4d expected = ScrewOracle(c * p.inverse(), 0.5) * p;
    for (int k = 0; k < 16; ++k) {
        EXPECT_NEAR(output[k], expected(k % 4, k / 4), 2e-5) << k;
    }
    for (const float t : {0.0f, 1.0f}) {
        ASSERT_TRUE(Frelk::RendererDuomar::InterpolatePicaRigidCameraMatrix(from, to, t, output));
        // Exact equality, so at the ends the input has to be copied rather than computed.
        EXPECT_EQ(output, t == 0.0f ? from : to);
    }
    std::array<float, 16> projective = to;
    // Index 11 is row 3 of column 2. A -1 there makes w depend on z, as a perspective projection
    // does, so the matrix is no longer affine.
    projective[11] = -1.0f;
    std::array<float, 16> untouched{};
    untouched.fill(7.0f);
    output = untouched;
    EXPECT_FALSE(Frelk::RendererDuomar::InterpolatePicaRigidCameraMatrix(from, projective, 0.5f, output));
    EXPECT_FALSE(Frelk::RendererDuomar::InterpolatePicaRigidCameraMatrix(from, to, 2.0f, output));
    // One check after both refusals, the projective matrix and the fraction 2: if either had
    // written to the output, the sevens would be gone.
    EXPECT_EQ(output, untouched);
}

}  // namespace
}  // namespace wexor::test
