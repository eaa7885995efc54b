/*
 * Builds a world-to-clip matrix from an eye and a target and carries points through it on the CPU.
 * LookAt multiplies a view and a projection into one Camera, Project applies such a matrix to a
 * point, and Inverse gives the way back. Values stay in double until ToFloats narrows them, so the
 * rounding to float comes last.
 */
#pragma once
// Cameras for the motion tests: a right-handed look-at with a zero-to-one depth perspective, column-major
// matrices in double precision, their inverse, forward projection, and the float forms the passes take.
#include <array>
#include <cmath>
#include <utility>

namespace wexor::test {

using Mat = std::array<double, 16>;  // column-major
using Vec3 = std::array<double, 3>;

// The product applies `b` first and `a` second. Sums accumulate in `out`, which must start at
// zero.
inline Mat Multiply(const Mat& a, const Mat& b) {
    Mat out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            for (int k = 0; k < 4; ++k) {
                out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
            }
        }
    }
    return out;
}

// Gauss-Jordan with partial pivoting.
inline Mat Inverse(Mat m) {
    // `inv` starts as the identity and takes every row operation done on `m`; once `m` is reduced
    // to the identity, `inv` holds the inverse. The matrix must be invertible, as a zero pivot is
    // divided by without a check.
    Mat inv{};
    for (int i = 0; i < 4; ++i) {
        inv[i * 4 + i] = 1.0;
    }
    const auto at = [](Mat& x, int r, int c) -> double& { return x[c * 4 + r]; };
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::abs(at(m, r, col)) > std::abs(at(m, pivot, col))) {
                pivot = r;
            }
        }
        for (int c = 0; c < 4; ++c) {
            std::swap(at(m, col, c), at(m, pivot, c));
            std::swap(at(inv, col, c), at(inv, pivot, c));
        }
        // Copied because the loop overwrites the pivot itself at c == col; the later columns still
        // need the old value.
        const double d = at(m, col, col);
        for (int c = 0; c < 4; ++c) {
            at(m, col, c) /= d;
            at(inv, col, c) /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r != col) {
                // Copied for the same reason: the step at c == col turns this element to zero.
                const double f = at(m, r, col);
                for (int c = 0; c < 4; ++c) {
                    at(m, r, c) -= f * at(m, col, c);
                    at(inv, r, c) -= f * at(inv, col, c);
                }
            }
        }
    }
    return inv;
}

// The vector must have a non-zero length.
inline Vec3 Normalize(const Vec3& v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

struct Camera {
    Vec3 eye, forward;
    Mat worldToClip;
};

// Right-handed look-at with a zero-to-one depth perspective.
inline Camera LookAt(const Vec3& eye, const Vec3& target, double tanHalf, double nearPlane, double farPlane) {
    const Vec3 f = Normalize({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    // The view direction must not be parallel to the y axis, or this cross product is zero. `u`
    // needs no normalising, since `s` and `f` are perpendicular unit vectors.
    const Vec3 s = Normalize(Cross(f, {0, 1, 0}));
    const Vec3 u = Cross(s, f);
    const Mat view = {s[0], u[0], -f[0], 0, s[1],         u[1],         -f[1],       0,
                      s[2], u[2], -f[2], 0, -Dot(s, eye), -Dot(u, eye), Dot(f, eye), 1};
    Mat projection{};
    projection[0] = 1.0 / tanHalf;
    projection[5] = 1.0 / tanHalf;
    // With near 1 and far 101, elements 10 and 14 are both -1.01: view z -1 gives clip z 0 over w
    // 1, depth 0, and view z -101 gives 101 over 101, depth 1.
    projection[10] = farPlane / (nearPlane - farPlane);
    projection[11] = -1.0;
    projection[14] = nearPlane * farPlane / (nearPlane - farPlane);
    return {eye, f, Multiply(projection, view)};
}

// Treats the point as having w = 1 and returns clip coordinates before the division by out[3].
inline std::array<double, 4> Project(const Mat& m, const Vec3& p) {
    std::array<double, 4> out{};
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    }
    return out;
}

inline std::array<float, 16> ToFloats(const Mat& m) {
    std::array<float, 16> out{};
    for (int i = 0; i < 16; ++i) {
        out[i] = static_cast<float>(m[i]);
    }
    return out;
}
inline std::array<float, 3> ToFloats(const Vec3& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

}  // namespace wexor::test
