// Rigid parts, least-residual motions and screw interpolation of affine matrices.

#include "runtime/pica/interpolation/PicaRigidMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Frelk::RendererDuomar {

namespace {

using Vector3 = std::array<double, 3>;

constexpr std::size_t kUniformCount = 96;
// A mask has 32 bits, one per matrix, so no group can select more than this; the value also sizes
// the stack arrays of samples and results.
constexpr std::size_t kMaximumMatrices = 32;

double Dot(const Vector3& a, const Vector3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vector3 Column(const PicaAffineMatrix& m, int column) {
    return {m[0][column], m[1][column], m[2][column]};
}

Vector3 Translation(const PicaAffineMatrix& m) {
    return Column(m, 3);
}

bool AllFinite(const PicaAffineMatrix& m) {
    for (const auto& row : m) {
        for (const double value : row) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    return true;
}

// a o b: the 4x4 product with the implied fourth rows.
PicaAffineMatrix Compose(const PicaAffineMatrix& a, const PicaAffineMatrix& b) {
    PicaAffineMatrix result{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            double value = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
            // The fourth row of b is implied as (0, 0, 0, 1), so a's translation enters through
            // column 3 only.
            if (c == 3) {
                value += a[r][3];
            }
            result[r][c] = value;
        }
    }
    return result;
}

// The inverse of a rigid motion [R | t]: [R^T | -R^T t].
PicaAffineMatrix InverseRigid(const PicaAffineMatrix& m) {
    PicaAffineMatrix result{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            result[r][c] = m[c][r];
        }
        // The transpose is the inverse only for orthonormal columns, which is why
        // PicaLeastResidualMotion passes results of RigidPart here and not raw matrices.
        result[r][3] = -(m[0][r] * m[0][3] + m[1][r] * m[1][3] + m[2][r] * m[2][3]);
    }
    return result;
}

// The translation column counts like the linear ones, so a part displaced by 5 units adds 5 to a
// residual, while two pure rotations differ by at most about 2.8.
double FrobeniusDistance(const PicaAffineMatrix& a, const PicaAffineMatrix& b) {
    double sum = 0.0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            const double d = a[r][c] - b[r][c];
            sum += d * d;
        }
    }
    return std::sqrt(sum);
}

// Refuses an empty mask and one with a bit at or above the matrix count, so callers that pass this
// test have at least one selected matrix and can index its three rows.
bool GroupFits(PicaAffineUniformGroup group, std::uint32_t mask) {
    const std::size_t first = group.first_uniform;
    const std::size_t count = group.matrix_count;
    if (first >= kUniformCount || count < 1 || count > kMaximumMatrices || mask == 0) {
        return false;
    }
    // Shifting a 32-bit value by 32 is undefined, so a full group skips this test; its mask has no
    // higher bits to check.
    if (count < kMaximumMatrices && (mask >> count) != 0) {
        return false;
    }
    // Two matrices starting at uniform 90 end at 96 and fit; starting at 91 they would end at 97
    // and are refused.
    return first + 3 * count <= kUniformCount;
}

PicaAffineMatrix MatrixAt(std::span<const PicaFloatUniformVector> floats, std::size_t first) {
    PicaAffineMatrix m{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = floats[first + r][c];
        }
    }
    return m;
}

// M^-1 o c for the rigid motion M = [R | d]: [R^T c_linear | R^T (c_translation - d)].
PicaAffineMatrix UndoMotion(const PicaAffineMatrix& motion, const PicaAffineMatrix& c) {
    PicaAffineMatrix result{};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 4; ++col) {
            double value = 0.0;
            for (int k = 0; k < 3; ++k) {
                // The translation must be subtracted before rotating back, and only column 3 has
                // one. The transpose stands in for the inverse, so the motion's linear part has to
                // be a rotation.
                const double entry = col == 3 ? c[k][3] - motion[k][3] : c[k][col];
                value += motion[k][r] * entry;
            }
            result[r][col] = value;
        }
    }
    return result;
}

// S o ((1 - t) P + t (M^-1 o C)), or nothing when an entry is not finite or leaves the float range.
std::optional<PicaAffineMatrix> FactoredBlend(const PicaAffineMatrix& screw, const PicaAffineMatrix& motion,
                                              const PicaAffineMatrix& p, const PicaAffineMatrix& c, double t) {
    // What remains after undoing the motion is each matrix's own change, including scale. If P is
    // the identity and C a quarter turn scaled by 2, the aligned matrix is 2I, the blend at 0.5 is
    // 1.5I, and the result is an eighth turn with scale 1.5; averaging the components would give
    // columns of length 1.12.
    const PicaAffineMatrix aligned = UndoMotion(motion, c);
    PicaAffineMatrix blend{};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 4; ++col) {
            blend[r][col] = (1.0 - t) * p[r][col] + t * aligned[r][col];
        }
    }
    const PicaAffineMatrix result = Compose(screw, blend);
    for (const auto& row : result) {
        for (const double value : row) {
            // Callers cast these values to float, and converting a double beyond the float range
            // is undefined.
            if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
                return std::nullopt;
            }
        }
    }
    return result;
}

bool FractionAccepted(float t) {
    return std::isfinite(t) && t >= 0.0f && t <= 1.0f;
}

}  // namespace

namespace PicaFactoredDetail {

// Drops the scale of each column separately, so a stretched bone still has a rigid part: a first
// column (2, 0, 0) becomes (1, 0, 0). Shear and mirroring cannot be removed this way and give
// nothing.
std::optional<PicaAffineMatrix> RigidPart(const PicaAffineMatrix& matrix) {
    if (!AllFinite(matrix)) {
        return std::nullopt;
    }
    std::array<Vector3, 3> axes = {Column(matrix, 0), Column(matrix, 1), Column(matrix, 2)};
    for (Vector3& axis : axes) {
        const double length = std::sqrt(Dot(axis, axis));
        if (!(length > 1e-12)) {
            return std::nullopt;
        }
        for (double& value : axis) {
            value /= length;
        }
    }
    const Vector3& u = axes[0];
    const Vector3& v = axes[1];
    const Vector3& w = axes[2];
    const double uv = Dot(u, v);
    // The axes are unit vectors here, so 0.001 allows about 0.06 degrees away from a right angle.
    // The triple product is near +1 for a right-handed set and near -1 for a mirrored one.
    if (std::fabs(uv) > 0.001 || std::fabs(Dot(u, w)) > 0.001 || std::fabs(Dot(v, w)) > 0.001 ||
        !(Dot(w, Cross(u, v)) >= 0.999)) {
        return std::nullopt;
    }
    // Gram-Schmidt keeps u, removes u's share from v and rebuilds the third axis as a cross
    // product, so the original w serves only for the checks above. The length cannot vanish
    // because uv is at most 0.001 in size.
    Vector3 v2 = {v[0] - uv * u[0], v[1] - uv * u[1], v[2] - uv * u[2]};
    const double length = std::sqrt(Dot(v2, v2));
    for (double& value : v2) {
        value /= length;
    }
    const Vector3 w2 = Cross(u, v2);
    PicaAffineMatrix result = matrix;
    for (int r = 0; r < 3; ++r) {
        result[r][0] = u[r];
        result[r][1] = v2[r];
        result[r][2] = w2[r];
    }
    return result;
}

// Goes through a quaternion and converts it to axis times angle. A quarter turn about z has trace
// 1, giving w and z of 0.7071, and the result is (0, 0, 1.5708).
std::array<double, 3> RotationLog(const PicaAffineMatrix& m) {
    std::array<double, 3> q{};  // x, y, z
    double w = 0.0;
    const double trace = m[0][0] + m[1][1] + m[2][2];
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        w = s / 4.0;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
    } else {
        // With a trace at or below zero, w may be zero and cannot serve as divisor. The largest
        // diagonal entry picks the largest of x, y and z instead, which keeps s well away from
        // zero. A half turn about z has diagonal (-1, -1, 1), so h is 2, s is 4 and the angle
        // comes out as pi.
        int h = 0;
        if (m[1][1] > m[0][0]) {
            h = 1;
        }
        if (m[2][2] > m[h][h]) {
            h = 2;
        }
        const int n = (h + 1) % 3;
        const int r = (h + 2) % 3;
        // The clamp keeps rounding from handing sqrt a negative number.
        const double s = 2.0 * std::sqrt(std::max(m[h][h] + 1.0 - m[n][n] - m[r][r], 0.0));
        q[h] = s / 4.0;
        q[n] = (m[n][h] + m[h][n]) / s;
        q[r] = (m[r][h] + m[h][r]) / s;
        w = (m[r][n] - m[n][r]) / s;
    }
    // q and -q are the same rotation; a non-negative w selects the angle of at most pi, so the
    // screw turns the shorter way.
    if (w < 0.0) {
        w = -w;
        for (double& value : q) {
            value = -value;
        }
    }
    const double length = std::sqrt(Dot(q, q));
    // atan2 stays accurate near both zero and pi. For a vanishing vector part the ratio tends to
    // 2, which replaces a division of zero by zero.
    const double scale = length > 1e-15 ? 2.0 * std::atan2(length, w) / length : 2.0;
    return {q[0] * scale, q[1] * scale, q[2] * scale};
}

// Scales the motion's logarithm by t and takes the exponential, so rotation and translation
// advance together. For a quarter turn about z with translation (2, 0, 0), the fixed axis runs
// through (1, 1); at 0.5 the translation is (1, -0.414), on the circle around that axis, not the
// midpoint (1, 0).
PicaAffineMatrix Screw(const PicaAffineMatrix& motion, double t) {
    const Vector3 omega = RotationLog(motion);
    const double theta2 = Dot(omega, omega);
    const double theta = std::sqrt(theta2);
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double d = 0.0;
    // The closed forms divide by theta and lose digits to cancellation as it shrinks, so Taylor
    // series take over. At theta 0 the cross products vanish and the translation is simply t times
    // p.
    if (theta < 1e-4) {
        const double theta4 = theta2 * theta2;
        const double t2 = t * t;
        const double t3 = t2 * t;
        const double t4 = t3 * t;
        const double t5 = t4 * t;
        a = t - t3 * theta2 / 6.0 + t5 * theta4 / 120.0;
        b = t2 / 2.0 - t4 * theta2 / 24.0 + t5 * t * theta4 / 720.0;
        c = t3 / 6.0 - t5 * theta2 / 120.0 + t5 * t2 * theta4 / 5040.0;
        d = 1.0 / 12.0 + theta2 / 720.0 + theta4 / 30240.0;
    } else {
        a = std::sin(t * theta) / theta;
        b = (1.0 - std::cos(t * theta)) / theta2;
        c = (t * theta - std::sin(t * theta)) / (theta2 * theta);
        d = (1.0 - (theta / 2.0) / std::tan(theta / 2.0)) / theta2;
    }
    // K a = omega x a, so K^2 a = omega x (omega x a).
    PicaAffineMatrix result{};
    // Each column is the image of a unit vector under Rodrigues' formula, which spares building K
    // and its square.
    for (int col = 0; col < 3; ++col) {
        Vector3 e{};
        e[col] = 1.0;
        const Vector3 k1 = Cross(omega, e);
        const Vector3 k2 = Cross(omega, k1);
        for (int r = 0; r < 3; ++r) {
            result[r][col] = e[r] + a * k1[r] + b * k2[r];
        }
    }
    const Vector3 p = Translation(motion);
    const Vector3 wp = Cross(omega, p);
    const Vector3 wwp = Cross(omega, wp);
    Vector3 q{};
    for (int r = 0; r < 3; ++r) {
        // q is the constant velocity whose motion over the full interval ends at p. The sum below
        // carries it for the fraction t, so at 1 it returns p.
        q[r] = p[r] - 0.5 * wp[r] + d * wwp[r];
    }
    const Vector3 wq = Cross(omega, q);
    const Vector3 wwq = Cross(omega, wq);
    for (int r = 0; r < 3; ++r) {
        result[r][3] = t * q[r] + b * wq[r] + c * wwq[r];
    }
    return result;
}

}  // namespace PicaFactoredDetail

// Tries the motion of each sample as a candidate for all of them, so the cost grows with the
// square of the sample count, less what the early exit saves.
std::optional<PicaAffineMatrix> PicaLeastResidualMotion(std::span<const PicaMotionSample> samples) {
    double best = std::numeric_limits<double>::infinity();
    std::optional<PicaAffineMatrix> result;
    for (const PicaMotionSample& sample : samples) {
        const auto a = PicaFactoredDetail::RigidPart(sample.previous);
        const auto b = PicaFactoredDetail::RigidPart(sample.current);
        if (!a || !b) {
            continue;
        }
        // X maps current to previous; its residual over every sample says how well it explains them all.
        const PicaAffineMatrix x = Compose(*a, InverseRigid(*b));
        double residual = 0.0;
        // Samples without a rigid part offer no candidate but still count here, measured with
        // their raw matrices.
        for (const PicaMotionSample& other : samples) {
            residual += FrobeniusDistance(Compose(x, other.current), other.previous);
            // The sum never shrinks, so a candidate that reaches the best is finished. If two
            // parts rest and a third moves by 5, the resting motion scores 5, and the third's own
            // motion stops at the first part. The negated test also stops on NaN.
            if (!(residual < best)) {
                break;
            }
        }
        if (residual < best) {
            best = residual;
            // This is the inverse of x, since callers want the motion from previous to current.
            result = Compose(*b, InverseRigid(*a));
        }
    }
    return result;
}

std::optional<PicaAffineMatrix> PicaFactoredReferenceMotion(std::span<const PicaFloatUniformVector> previous,
                                                            std::span<const PicaFloatUniformVector> current,
                                                            PicaAffineUniformGroup group, std::uint32_t mask) {
    if (!GroupFits(group, mask)) {
        return std::nullopt;
    }
    const std::size_t end = group.first_uniform + 3u * group.matrix_count;
    if (previous.size() < end || current.size() < previous.size()) {
        return std::nullopt;
    }
    std::array<PicaMotionSample, kMaximumMatrices> samples{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < group.matrix_count; ++i) {
        if ((mask >> i & 1u) != 0) {
            const std::size_t first = group.first_uniform + 3 * i;
            // Selected matrices are packed together, so an index into the samples is not an index
            // into the group.
            samples[count++] = {MatrixAt(previous, first), MatrixAt(current, first)};
        }
    }
    return PicaLeastResidualMotion(std::span<const PicaMotionSample>(samples.data(), count));
}

bool InterpolatePicaFactoredUniformGroup(std::span<const PicaFloatUniformVector> previous,
                                         std::span<const PicaFloatUniformVector> current, PicaAffineUniformGroup group,
                                         std::uint32_t mask, float t, std::span<PicaFloatUniformVector> output,
                                         const PicaAffineMatrix* reference) {
    if (!GroupFits(group, mask) || !FractionAccepted(t)) {
        return false;
    }
    const std::size_t end = group.first_uniform + 3u * group.matrix_count;
    if (previous.size() < end || current.size() < previous.size() || output.size() < previous.size()) {
        return false;
    }
    for (std::size_t i = 0; i < group.matrix_count; ++i) {
        const std::size_t first = group.first_uniform + 3 * i;
        // Only selected matrices are tested; the other rows may hold anything.
        if ((mask >> i & 1u) != 0 && (!AllFinite(MatrixAt(previous, first)) || !AllFinite(MatrixAt(current, first)))) {
            return false;
        }
    }
    std::optional<PicaAffineMatrix> motion;
    if (reference != nullptr) {
        // A supplied reference is tested for finiteness only, while Screw and UndoMotion read its
        // linear part as a rotation, so the caller has to provide one. Groups given the same
        // reference follow the same screw.
        if (!AllFinite(*reference)) {
            return false;
        }
        motion = *reference;
    } else {
        motion = PicaFactoredReferenceMotion(previous, current, group, mask);
    }
    if (!motion) {
        return false;
    }
    const PicaAffineMatrix screw = PicaFactoredDetail::Screw(*motion, t);
    // Results wait here until every matrix has succeeded, so a failure at the last one leaves the
    // output untouched.
    std::array<PicaAffineMatrix, kMaximumMatrices> results{};
    for (std::size_t i = 0; i < group.matrix_count; ++i) {
        if ((mask >> i & 1u) == 0) {
            continue;
        }
        const std::size_t first = group.first_uniform + 3 * i;
        const auto blended = FactoredBlend(screw, *motion, MatrixAt(previous, first), MatrixAt(current, first), t);
        if (!blended) {
            return false;
        }
        results[i] = *blended;
    }
    for (std::size_t i = 0; i < group.matrix_count; ++i) {
        if ((mask >> i & 1u) == 0) {
            continue;
        }
        const std::size_t first = group.first_uniform + 3 * i;
        for (int r = 0; r < 3; ++r) {
            // At the ends the source floats are copied, since the round trip through the double
            // products need not reproduce their bits. The checks above apply there too, so a
            // degenerate group fails even at 0 or 1.
            if (t == 0.0f) {
                output[first + r] = previous[first + r];
            } else if (t == 1.0f) {
                output[first + r] = current[first + r];
            } else {
                for (int c = 0; c < 4; ++c) {
                    output[first + r][c] = static_cast<float>(results[i][r][c]);
                }
            }
        }
    }
    return true;
}

bool InterpolatePicaRigidCameraMatrix(const std::array<float, 16>& previous, const std::array<float, 16>& current,
                                      float t, std::array<float, 16>& output) {
    if (!FractionAccepted(t)) {
        return false;
    }
    const auto affine = [](const std::array<float, 16>& m) -> std::optional<PicaAffineMatrix> {
        // The exact comparison turns away perspective matrices, whose fourth row differs, and NaN,
        // which equals nothing.
        if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f) {
            return std::nullopt;
        }
        PicaAffineMatrix result{};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Column-major storage puts the translation at indices 12 to 14.
                result[r][c] = m[4 * c + r];
            }
        }
        return AllFinite(result) ? std::optional<PicaAffineMatrix>(result) : std::nullopt;
    };
    const auto p = affine(previous);
    const auto c = affine(current);
    if (!p || !c) {
        return false;
    }
    const PicaMotionSample sample{*p, *c};
    // With one sample there is no choice to make: the motion is the one between its two rigid
    // parts.
    const auto motion = PicaLeastResidualMotion(std::span<const PicaMotionSample>(&sample, 1));
    if (!motion) {
        return false;
    }
    const auto blended = FactoredBlend(PicaFactoredDetail::Screw(*motion, t), *motion, *p, *c, t);
    if (!blended) {
        return false;
    }
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 4; ++col) {
            const int index = 4 * col + r;
            output[index] = t == 0.0f   ? previous[index]
                            : t == 1.0f ? current[index]
                                        : static_cast<float>((*blended)[r][col]);
        }
    }
    for (const int index : {3, 7, 11, 15}) {
        output[index] = current[index];
    }
    return true;
}

}  // namespace Frelk::RendererDuomar
