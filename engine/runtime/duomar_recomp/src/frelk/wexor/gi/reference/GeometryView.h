#pragma once
// What every per-pixel operation of the reference gathers reads, in either precision, and the vector
// arithmetic they share. The float instance computes in float throughout.
#include <cmath>
#include <cstdint>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PreparedGeometry.h"

namespace Frelk::Renderer::DiffuseGi {

template <class T>
struct View {
    const GatherInput* Input = nullptr;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    T Ax = 0, Bx = 0, Cx = 0, Ay = 0, By = 0, Cy = 0;
    const T* Depth = nullptr;
    const std::uint8_t* Classes = nullptr;
    const Vec3Of<T>* Normals = nullptr;
    const Vec3Of<T>* ShadingNormals = nullptr;  // null without shading normals
    const GatherAcceleration* Acceleration = nullptr;

    Vec3Of<T> Ray(T px, T py) const {
        const T u = px / static_cast<T>(Width);
        const T v = py / static_cast<T>(Height);
        return {Ax * u + Bx * v + Cx, Ay * u + By * v + Cy, T(-1)};
    }
    std::uint64_t BufferIndex(std::uint32_t x, std::uint32_t y) const {
        return std::uint64_t{Input->ViewportY + y} * Input->BufferWidth + Input->ViewportX + x;
    }
};

namespace GeometryMath {

template <class V>
auto Dot(const V& a, const V& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <class V>
V Cross(const V& a, const V& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <class V, class T>
V Scale(const V& a, T s) {
    return {a.x * s, a.y * s, a.z * s};
}
template <class V>
V Add(const V& a, const V& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <class V>
V Sub(const V& a, const V& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <class V>
V Negate(const V& a) {
    return {-a.x, -a.y, -a.z};
}
template <class V>
bool IsZero(const V& a) {
    return a.x == 0 && a.y == 0 && a.z == 0;
}
// The zero vector when the squared length is not > 0.
template <class V>
V Normalized(const V& a) {
    const auto squared = Dot(a, a);
    if (!(squared > 0)) {
        return {};
    }
    const auto inverse = decltype(squared)(1) / std::sqrt(squared);
    return Scale(a, inverse);
}

}  // namespace GeometryMath

// The three preparation passes in precision T; fills the view over the returned data, which must outlive
// it (the view points into it).
template <class T>
GeometryData<T> PrepareT(const GatherInput& input, View<T>& view);

extern template GeometryData<float> PrepareT<float>(const GatherInput&, View<float>&);
extern template GeometryData<double> PrepareT<double>(const GatherInput&, View<double>&);

// A double view over a prepared geometry (no acceleration unless given).
View<double> MakeView(const GatherInput& input, const PreparedGeometry& geometry,
                      const GatherAcceleration* acceleration = nullptr);

}  // namespace Frelk::Renderer::DiffuseGi
