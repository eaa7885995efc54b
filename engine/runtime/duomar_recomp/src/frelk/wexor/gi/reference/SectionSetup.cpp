/*
 * Turns a pixel and an angle phi into the frame in which a section is gathered: receiver point,
 * direction back to the camera, a tangent perpendicular to it, lobe coefficients, screen direction
 * and screen reach on both sides. SetupT does this in float or double and calls ProjectedExtent
 * for the reach, which reads the section's P and Zp, so those must be stored first. ToSetup widens
 * either precision into the public record.
 */
#include "frelk/wexor/gi/reference/SectionSetup.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/gi/reference/SectionGeometry.h"

namespace Frelk::Renderer::DiffuseGi {

using namespace GeometryMath;

// Compares the image-plane slopes of r with those of the receiver, then converts the difference to
// pixels by solving the 2x2 system Ax du + Bx dv = tx, Ay du + By dv = ty with Cramer's rule and
// scaling by width and height.
template <class T>
T ProjectedExtent(const View<T>& view, const SectionT<T>& section, const Vec3Of<T>& r) {
    const T w = static_cast<T>(view.Width), h = static_cast<T>(view.Height);
    const T cap = std::sqrt(w * w + h * h);
    // Negated so that a NaN z also takes the cap.
    if (!(r.z < 0)) {
        return cap;
    }
    const T tx = r.x / (-r.z) - section.P.x / section.Zp;
    const T ty = r.y / (-r.z) - section.P.y / section.Zp;
    const T det = view.Ax * view.By - view.Bx * view.Ay;
    const T du = (view.By * tx - view.Bx * ty) / det * w;
    const T dv = (view.Ax * ty - view.Ay * tx) / det * h;
    return std::min(cap, std::sqrt(du * du + dv * dv));
}

// A pixel whose class is not 1 or 2, or whose normal is zero, returns the default record. A
// tangent without a usable screen direction returns later, with the frame filled in but Valid
// false and direction and extents still zero.
template <class T>
SectionT<T> SetupT(const View<T>& view, std::uint32_t x, std::uint32_t y, T phi, T radius, bool shadingNormals) {
    SectionT<T> s;
    const std::uint64_t pixel = std::uint64_t{y} * view.Width + x;
    const std::uint8_t c = view.Classes[pixel];
    const Vec3Of<T> n = view.Normals[pixel];
    if ((c != 1 && c != 2) || IsZero(n)) {
        return s;
    }
    const T zp = view.Depth[pixel];
    const T half = T(0.5);
    const Vec3Of<T> p = Scale(view.Ray(static_cast<T>(x) + half, static_cast<T>(y) + half), zp);
    const T p2 = Dot(p, p);
    const T distance = std::sqrt(p2);
    const Vec3Of<T> v = p2 > 0 ? Scale(p, T(-1) / distance) : Vec3Of<T>{};
    // Crossing v with a nearly parallel axis would give a vector too short to normalise well; for
    // v = (1, 0, 0) the x axis would give zero, so the y axis is taken.
    const Vec3Of<T> axis = std::abs(v.x) < T(0.9) ? Vec3Of<T>{T(1), T(0), T(0)} : Vec3Of<T>{T(0), T(1), T(0)};
    const Vec3Of<T> e1 = Normalized(Cross(axis, v));
    // Already unit length, because v and e1 are perpendicular unit vectors.
    const Vec3Of<T> e2 = Cross(v, e1);
    const Vec3Of<T> t = Add(Scale(e1, std::cos(phi)), Scale(e2, std::sin(phi)));
    Vec3Of<T> ns = n;
    if (shadingNormals && view.ShadingNormals != nullptr && !IsZero(view.ShadingNormals[pixel])) {
        ns = view.ShadingNormals[pixel];
    }
    s.P = p;
    s.V = v;
    s.T_ = t;
    s.N = n;
    s.Ns = ns;
    // For a direction v cos(theta) + t sin(theta), the cosine against ns is A cos(theta) + B
    // sin(theta), so these two numbers describe the whole lobe within the section.
    s.A = Dot(ns, v);
    s.B = Dot(ns, t);
    s.Zp = zp;
    s.DistanceP = distance;

    const T w = static_cast<T>(view.Width), h = static_cast<T>(view.Height);
    // Derivative of the projected point as p moves along t, with depth measured along -z. The
    // common factor 1 / zp^2 is left out because the result is normalised below.
    const T gx = p.x * t.z + zp * t.x;
    const T gy = p.y * t.z + zp * t.y;
    const T det = view.Ax * view.By - view.Bx * view.Ay;
    const T du = (view.By * gx - view.Bx * gy) / det * w;
    const T dv = (view.Ax * gy - view.Ay * gx) / det * h;
    const T length2 = du * du + dv * dv;
    const T length = std::sqrt(length2);
    // Catches a zero, NaN or overflowing length before the division.
    if (!(length2 > 0) || std::isinf(length)) {
        return s;
    }
    s.Dx = du / length;
    s.Dy = dv / length;
    const T cap = std::sqrt(w * w + h * h);
    // The two rays touch the sphere of this radius around P. With radius 3 and distance 5, sa is
    // 0.6 and ca 0.8, giving -0.8 v + 0.6 t and -0.8 v - 0.6 t. A camera on or inside the sphere
    // has no such pair, so both sides get the full diagonal.
    if (radius < distance) {
        const T sa = radius / distance;
        const T ca = std::sqrt(std::max(T(1) - sa * sa, T(0)));
        const Vec3Of<T> back = Scale(v, -ca);
        s.Extent[0] = ProjectedExtent(view, s, Add(back, Scale(t, sa)));
        s.Extent[1] = ProjectedExtent(view, s, Sub(back, Scale(t, sa)));
    } else {
        s.Extent[0] = cap;
        s.Extent[1] = cap;
    }
    s.Valid = true;
    return s;
}

template SectionT<float> SetupT<float>(const View<float>&, std::uint32_t, std::uint32_t, float, float, bool);
template SectionT<double> SetupT<double>(const View<double>&, std::uint32_t, std::uint32_t, double, double, bool);
template float ProjectedExtent<float>(const View<float>&, const SectionT<float>&, const Vec3F&);
template double ProjectedExtent<double>(const View<double>&, const SectionT<double>&, const Vec3&);

namespace {

// Zp and DistanceP are not carried over; code that needs them has to work on the SectionT.
template <class T>
SectionSetup Widen(const SectionT<T>& s) {
    const auto widen = [](const Vec3Of<T>& v) { return Vec3{v.x, v.y, v.z}; };
    SectionSetup setup;
    setup.Valid = s.Valid;
    setup.Point = widen(s.P);
    setup.ViewDir = widen(s.V);
    setup.Tangent = widen(s.T_);
    setup.LobeNormal = widen(s.Ns);
    setup.Normal = widen(s.N);
    setup.LobeA = s.A;
    setup.LobeB = s.B;
    setup.DirX = s.Dx;
    setup.DirY = s.Dy;
    setup.Extent[0] = s.Extent[0];
    setup.Extent[1] = s.Extent[1];
    return setup;
}

}  // namespace

SectionSetup ToSetup(const SectionT<double>& section) {
    return Widen(section);
}

SectionSetup ToSetup(const SectionT<float>& section) {
    return Widen(section);
}

SectionSetup SetupSection(const GatherInput& input, const PreparedGeometry& geometry, std::uint32_t x, std::uint32_t y,
                          double phi, const GatherSettings& settings) {
    const View<double> view = MakeView(input, geometry);
    return ToSetup(SetupT<double>(view, x, y, phi, settings.Radius, settings.ShadingNormals));
}

}  // namespace Frelk::Renderer::DiffuseGi
