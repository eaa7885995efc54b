#pragma once
// The common functions of the temporal and filter kernels in the reference's precision T, written in the
// kernels' operation order so that the float instantiation rounds as the GPU does (up to fused operations
// and transcendental functions): finite tests, luma, the written-out dot product and length, the receiver
// test, the UV-to-ray map, the plane and normal test and the shading-normal crease tests.
#include <cmath>

namespace Frelk::Renderer::DiffuseGi::KernelMath {

template <class T>
struct V3 {
    T x = T(0);
    T y = T(0);
    T z = T(0);
};

template <class T>
V3<T> Sub(const V3<T>& a, const V3<T>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

template <class T>
V3<T> Mul(const V3<T>& a, T s) {
    return {a.x * s, a.y * s, a.z * s};
}

template <class T>
bool Finite(T v) {
    return !std::isnan(v) && !std::isinf(v);
}

template <class T>
T Luma(const V3<T>& c) {
    return T(0.2126) * c.x + T(0.7152) * c.y + T(0.0722) * c.z;
}

template <class T>
T Dot(const V3<T>& a, const V3<T>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <class T>
T Length(const V3<T>& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// The kernels' max, min and clamp: a NaN operand yields the other one.
template <class T>
T Max(T a, T b) {
    return std::fmax(a, b);
}

template <class T>
T Min(T a, T b) {
    return std::fmin(a, b);
}

template <class T>
T Clamp(T v, T lo, T hi) {
    return Min(Max(v, lo), hi);
}

template <class T>
bool IsReceiver(const V3<T>& n, T depth) {
    return depth > T(0) && Finite(n.x) && Finite(n.y) && Finite(n.z) && Finite(depth) && Dot(n, n) > T(0);
}

// Rows rx, ry of a UV-to-ray map (three values each) at pixel coordinates px, py.
template <class T>
V3<T> MapRay(const T* rx, const T* ry, T px, T py, T w, T h) {
    const T u = px / w;
    const T v = py / h;
    return {rx[0] * u + rx[1] * v + rx[2], ry[0] * u + ry[1] * v + ry[2], T(-1)};
}

template <class T>
bool Compatible(const V3<T>& pa, const V3<T>& na, T zp, const V3<T>& qb, const V3<T>& nb, T sine, T depth, T cosn) {
    const V3<T> d = Sub(qb, pa);
    return std::fabs(Dot(na, d)) <= sine * Length(d) + depth * zp && Dot(na, nb) >= cosn;
}

template <class T>
bool SmoothNormals(const V3<T>& na, const V3<T>& sa, const V3<T>& nb, const V3<T>& sb, T cosn, T ratio) {
    if (!(Dot(sa, sa) > T(0)) || !(Dot(sb, sb) > T(0))) {
        return false;
    }
    const T cs = Dot(sa, sb);
    const T cf = Dot(na, nb);
    return cs >= cosn && T(1) - cs < ratio * (T(1) - cf);
}

template <class T>
bool SmoothCrease(const V3<T>& pa, const V3<T>& na, const V3<T>& sa, T zp, const V3<T>& qb, const V3<T>& nb,
                  const V3<T>& sb, T sine, T depth, T cosn, T ratio) {
    if (!SmoothNormals(na, sa, nb, sb, cosn, ratio)) {
        return false;
    }
    const V3<T> d = Sub(qb, pa);
    const T cf = Dot(na, nb);
    const T sf = std::sqrt(Max(T(1) - cf * cf, T(0)));
    const T tolerance = (sine + sf) * Length(d) + depth * zp;
    return std::fabs(Dot(na, d)) <= tolerance && std::fabs(Dot(nb, d)) <= tolerance;
}

}  // namespace Frelk::Renderer::DiffuseGi::KernelMath
