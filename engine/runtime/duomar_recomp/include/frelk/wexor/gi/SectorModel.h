#pragma once
// The angular sector model of the diffuse GI gather: a receiver's hemisphere is cut into sections (planes
// through the view vector v, each parametrised by theta in [-pi, pi] from v toward the section tangent t),
// each section into equal sectors; the receiver's cosine lobe, weighted by the slice Jacobian |sin theta|,
// gives every sector an exact weight. With a = n . v and b = n . t, a weight is (1/pi) times the integral
// of max(0, a cos theta + b sin theta) |sin theta| over its angles. The kernels use the vector operations
// and the analytic weight; the F32 twin is what they compute in single precision.
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Linear radiance or irradiance.
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

double Dot(const Vec3& a, const Vec3& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
Vec3 Scale(const Vec3& a, double s);
Vec3 Add(const Vec3& a, const Vec3& b);
// The zero vector when the squared length is not > 0.
Vec3 Normalize(const Vec3& a);

// The unit view vector and two unit vectors completing an orthonormal frame with it.
struct SectionFrame {
    Vec3 v;
    Vec3 e1;
    Vec3 e2;

    static SectionFrame FromView(const Vec3& view);
    // The tangent of the section at angle phi: e1 cos phi + e2 sin phi.
    Vec3 Tangent(double phi) const;
    // v cos theta + t sin theta in the section at phi.
    Vec3 Direction(double phi, double theta) const;
};

// The weight of the sector [lo, hi] (clamped to [-pi, pi]).
double SectorWeightAnalytic(double a, double b, double lo, double hi);
float SectorWeightAnalyticF32(float a, float b, float lo, float hi);
// The weight of the whole section; equals the analytic weight over [-pi, pi].
double SectionMass(double a, double b);
// The weight of any interval, wrapped around the circle.
double IntervalWeight(double a, double b, double lo, double hi);
// The weight of [-pi, theta] over the section mass, in [0, 1].
double Cumulative(double a, double b, double theta);

}  // namespace Frelk::Renderer::DiffuseGi
