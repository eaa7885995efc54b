/*
 * Computes how much weight an angular interval of a section carries for a normal whose components
 * in the section plane are a along the view and b along the tangent. The integrand is max(0, a cos
 * theta + b sin theta) times |sin theta|, divided by pi, with theta in [-pi, pi] measured from the
 * view direction. Closed forms replace numeric integration: general intervals are wrapped and
 * split into pieces within that range, and cumulative values divide a partial weight by the full
 * section mass. The vector helpers and the section frame turn those angles into directions.
 */
#include "frelk/wexor/gi/SectorModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Frelk::Renderer::DiffuseGi {

namespace {

// delta - sin delta without the cancellation of the direct form for small delta: the series up to the
// delta^11 term below the switch, the direct form above it.
template <typename T>
T DeltaMinusSine(T delta, T seriesBelow) {
    // Subtracting two nearly equal numbers would lose most digits here. The float caller switches
    // at 0.5 and the double caller at 0.1, because float runs out of digits sooner.
    if (delta < seriesBelow) {
        const T d2 = delta * delta;
        return delta * d2 *
               (T(1) / T(6) -
                d2 * (T(1) / T(120) - d2 * (T(1) / T(5040) - d2 * (T(1) / T(362880) - d2 / T(39916800)))));
    }
    return delta - std::sin(delta);
}

// The slice integral of one piece [p, q] lying within one half of the circle, without its sign.
template <typename T>
T SliceIntegral(T a, T b, T p, T q, T seriesBelow) {
    // Written with the difference and sum of the ends, so short pieces do not subtract nearly
    // equal antiderivatives. The b term uses 1 - cos sigma = 2 sin^2(sigma / 2) for the same
    // reason.
    const T delta = q - p;
    const T sigma = q + p;
    const T sinDelta = std::sin(delta);
    const T halfSigma = std::sin(sigma / T(2));
    return T(0.5) * (b * (DeltaMinusSine(delta, seriesBelow) + T(2) * sinDelta * halfSigma * halfSigma) +
                     a * sinDelta * std::sin(sigma));
}

template <typename T>
T AnalyticWeight(T a, T b, T lo, T hi, T seriesBelow) {
    constexpr T kPi = std::numbers::pi_v<T>;
    lo = std::max(lo, -kPi);
    hi = std::min(hi, kPi);
    if (!(hi > lo) || !(a * a + b * b > T(0))) {
        return T(0);
    }
    // The cosine factor is positive only within a quarter turn of gamma. That half circle may
    // cross the seam at pi: for a = -1, b = 0 it becomes [pi/2, pi] and [-pi, -pi/2].
    const T gamma = std::atan2(b, a);
    const T low = gamma - kPi / T(2);
    const T high = gamma + kPi / T(2);
    T lobes[2][2];
    int count = 0;
    if (low < -kPi) {
        lobes[0][0] = -kPi, lobes[0][1] = high;
        lobes[1][0] = low + T(2) * kPi, lobes[1][1] = kPi;
        count = 2;
    } else if (high > kPi) {
        lobes[0][0] = low, lobes[0][1] = kPi;
        lobes[1][0] = -kPi, lobes[1][1] = high - T(2) * kPi;
        count = 2;
    } else {
        lobes[0][0] = low, lobes[0][1] = high;
        count = 1;
    }
    T sum = T(0);
    for (int i = 0; i < count; ++i) {
        const T from = std::max(lobes[i][0], lo);
        const T to = std::min(lobes[i][1], hi);
        // The lower half subtracts its slice integral (sin theta is negative there), the upper half adds.
        const T lowerTo = std::min(to, T(0));
        if (lowerTo > from) {
            sum -= SliceIntegral(a, b, from, lowerTo, seriesBelow);
        }
        const T upperFrom = std::max(from, T(0));
        if (to > upperFrom) {
            sum += SliceIntegral(a, b, upperFrom, to, seriesBelow);
        }
    }
    return sum / kPi;
}

}  // namespace

double Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Scale(const Vec3& a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}

Vec3 Add(const Vec3& a, const Vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec3 Normalize(const Vec3& a) {
    const double squared = Dot(a, a);
    // Zero and NaN lengths return an empty vector instead of dividing.
    if (!(squared > 0.0)) {
        return {};
    }
    return Scale(a, 1.0 / std::sqrt(squared));
}

SectionFrame SectionFrame::FromView(const Vec3& view) {
    SectionFrame frame;
    frame.v = Normalize(view);
    // Picks an axis well away from the view so that the cross product does not shrink towards
    // zero. A view along z gives e1 = (0, -1, 0) and e2 = (1, 0, 0).
    const Vec3 reference = std::fabs(frame.v.x) < 0.9 ? Vec3{1.0, 0.0, 0.0} : Vec3{0.0, 1.0, 0.0};
    frame.e1 = Normalize(Cross(reference, frame.v));
    frame.e2 = Cross(frame.v, frame.e1);
    return frame;
}

Vec3 SectionFrame::Tangent(double phi) const {
    return Add(Scale(e1, std::cos(phi)), Scale(e2, std::sin(phi)));
}

Vec3 SectionFrame::Direction(double phi, double theta) const {
    return Add(Scale(v, std::cos(theta)), Scale(Tangent(phi), std::sin(theta)));
}

double SectorWeightAnalytic(double a, double b, double lo, double hi) {
    return AnalyticWeight(a, b, lo, hi, 0.1);
}

float SectorWeightAnalyticF32(float a, float b, float lo, float hi) {
    return AnalyticWeight(a, b, lo, hi, 0.5f);
}

// Full-circle weight in closed form, which must agree with the analytic weight over [-pi, pi]. For
// a = 1, b = 0 it is 1 / pi; for a = 0, b = 1 it is 0.5.
double SectionMass(double a, double b) {
    const double length = std::sqrt(a * a + b * b);
    if (!(length > 0.0)) {
        return 0.0;
    }
    const double gamma = std::fabs(std::atan2(b, a));
    const double m = std::min(gamma, std::numbers::pi - gamma);
    return length / std::numbers::pi * (std::cos(m) + m * std::sin(m));
}

double IntervalWeight(double a, double b, double lo, double hi) {
    constexpr double kPi = std::numbers::pi;
    if (!(lo < hi)) {
        return 0.0;
    }
    if (hi - lo >= 2.0 * kPi) {
        return SectionMass(a, b);
    }
    // Whole turns are taken off so that the lower end falls in [-pi, pi). An interval that still
    // passes pi is split: [3pi/4, 5pi/4] becomes [3pi/4, pi] plus [-pi, -3pi/4].
    const double k = std::floor((lo + kPi) / (2.0 * kPi)) * 2.0 * kPi;
    if (hi - k <= kPi) {
        return SectorWeightAnalytic(a, b, lo - k, hi - k);
    }
    return SectorWeightAnalytic(a, b, lo - k, kPi) + SectorWeightAnalytic(a, b, -kPi, hi - k - 2.0 * kPi);
}

// Share of the section mass below theta, rising from 0 at -pi to 1 at pi. Without mass it is 0 at
// each angle. The outer clamp removes rounding overshoot; for a = 1, b = 0, theta = 0 gives 0.5.
double Cumulative(double a, double b, double theta) {
    constexpr double kPi = std::numbers::pi;
    const double mass = SectionMass(a, b);
    if (!(mass > 0.0)) {
        return 0.0;
    }
    return std::clamp(SectorWeightAnalytic(a, b, -kPi, std::clamp(theta, -kPi, kPi)) / mass, 0.0, 1.0);
}

}  // namespace Frelk::Renderer::DiffuseGi
