// The eye of a view-projection matrix and the conservative sphere test against its side planes.

#include "frelk/wexor/grass/culling/GrassFrustum.h"

#include <cmath>

namespace Frelk::Wexor {
namespace {

struct Plane {
    double n[3];
    double d;
};

using Vec3 = std::array<double, 3>;

Vec3 Cross(const double* a, const double* b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Row r of the column-major matrix as a plane normalised by the length of its xyz part.
bool NormalisedRow(const GrassMatrix& m, int r, Plane& plane) {
    const double row[4] = {m[r], m[4 + r], m[8 + r], m[12 + r]};
    for (double v : row) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    const double lengthSquared = row[0] * row[0] + row[1] * row[1] + row[2] * row[2];
    // A row with almost no xyz part has no direction to normalise, as with the w row of an
    // orthographic projection, which therefore yields no eye.
    if (lengthSquared <= 1e-24) {
        return false;
    }
    const double length = std::sqrt(lengthSquared);
    plane = {{row[0] / length, row[1] / length, row[2] / length}, row[3] / length};
    return true;
}

// The most the clip value of row r can change per unit of distance moved, in whatever direction.
float RowLength(const GrassMatrix& m, int r) {
    return std::sqrt(m[r] * m[r] + m[4 + r] * m[4 + r] + m[8 + r] * m[8 + r]);
}

float ClipRow(const GrassMatrix& m, int r, const GrassPoint& c) {
    return m[r] * c[0] + m[4 + r] * c[1] + m[8 + r] * c[2] + m[12 + r];
}

}  // namespace

// The eye is the point where clip x, y and w are all zero, so the three rows are intersected as
// planes by Cramer's rule. Unit normals make the determinant test independent of the matrix's
// scale. Returns nothing for non-finite, degenerate or nearly dependent rows.
std::optional<GrassPoint> GrassCameraFromProjection(const GrassMatrix& m) {
    Plane x{};
    Plane y{};
    Plane w{};
    if (!NormalisedRow(m, 0, x) || !NormalisedRow(m, 1, y) || !NormalisedRow(m, 3, w)) {
        return std::nullopt;
    }
    const Vec3 yw = Cross(y.n, w.n);
    const Vec3 wx = Cross(w.n, x.n);
    const Vec3 xy = Cross(x.n, y.n);
    const double det = x.n[0] * yw[0] + x.n[1] * yw[1] + x.n[2] * yw[2];
    if (std::fabs(det) <= 1e-12) {
        return std::nullopt;
    }
    GrassPoint eye{};
    for (int i = 0; i < 3; ++i) {
        eye[i] = static_cast<float>(-(x.d * yw[i] + y.d * wx[i] + w.d * xy[i]) / det);
        if (!std::isfinite(eye[i])) {
            return std::nullopt;
        }
    }
    return eye;
}

GrassFrustumRadiusScale BuildGrassFrustumRadiusScale(const GrassMatrix& m) {
    return {RowLength(m, 0), RowLength(m, 1), RowLength(m, 3)};
}

// A negative radius counts as a point. Clip z only has to be finite; it is not compared with the
// near or far plane.
std::uint8_t ClassifyGrassSphereInFrustum(const GrassMatrix& m, const GrassFrustumRadiusScale& s, const GrassPoint& c,
                                          float radius) {
    const float r = radius < 0.0f ? 0.0f : radius;
    const float x = ClipRow(m, 0, c);
    const float y = ClipRow(m, 1, c);
    const float z = ClipRow(m, 2, c);
    const float w = ClipRow(m, 3, c);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(w)) {
        return kGrassSphereOutside;
    }
    if (w + r * s.w <= 1e-7f) {
        return kGrassSphereOutside;  // wholly behind the eye
    }
    // The largest w the sphere could reach. With unit scales, w 3 and radius 1 it is 4, so x 6 is
    // outside (5 > 4) while x 5 is kept.
    const float reach = std::fabs(w) + r * s.w;
    if (x + r * s.x < -reach || x - r * s.x > reach || y + r * s.y < -reach || y - r * s.y > reach) {
        return kGrassSphereOutside;
    }
    // The smallest w in the sphere; the whole x and y extent must fit within it. For w 3 and
    // radius 1 it is 2, so x 1 is inside and x 1.5 is crossing.
    const float inner = w - r * s.w;
    if (inner > 1e-7f && x - r * s.x >= -inner && x + r * s.x <= inner && y - r * s.y >= -inner &&
        y + r * s.y <= inner) {
        return kGrassSphereInside;
    }
    return kGrassSphereCrossing;
}

bool GrassSphereIntersectsFrustum(const GrassMatrix& m, const GrassFrustumRadiusScale& scale, const GrassPoint& c,
                                  float radius) {
    return ClassifyGrassSphereInFrustum(m, scale, c, radius) != kGrassSphereOutside;
}

// Recomputes the row lengths on each call; for many spheres under one matrix, build the scale once
// and use the other overload.
bool GrassSphereIntersectsFrustum(const GrassMatrix& m, const GrassPoint& c, float radius) {
    return GrassSphereIntersectsFrustum(m, BuildGrassFrustumRadiusScale(m), c, radius);
}

}  // namespace Frelk::Wexor
