#pragma once
// The section record in either precision and its setup; what the per-section code of the reference
// gathers works on.
#include <cstdint>

#include "frelk/wexor/gi/reference/GeometryView.h"
#include "frelk/wexor/gi/reference/SectionSetup.h"

namespace Frelk::Renderer::DiffuseGi {

template <class T>
struct SectionT {
    bool Valid = false;
    Vec3Of<T> P;
    Vec3Of<T> V;
    Vec3Of<T> T_;
    Vec3Of<T> N;
    Vec3Of<T> Ns;
    T A = 0;
    T B = 0;
    T Zp = 0;
    T Dx = 0;
    T Dy = 0;
    T Extent[2] = {0, 0};
    T DistanceP = 0;  // |P|
};

template <class T>
SectionT<T> SetupT(const View<T>& view, std::uint32_t x, std::uint32_t y, T phi, T radius, bool shadingNormals);

// The screen offset, capped at the viewport diagonal, at which the view ray along r leaves the receiver:
// the diagonal itself when r does not point away from the camera.
template <class T>
T ProjectedExtent(const View<T>& view, const SectionT<T>& section, const Vec3Of<T>& r);

extern template SectionT<float> SetupT<float>(const View<float>&, std::uint32_t, std::uint32_t, float, float, bool);
extern template SectionT<double> SetupT<double>(const View<double>&, std::uint32_t, std::uint32_t, double, double,
                                                bool);
extern template float ProjectedExtent<float>(const View<float>&, const SectionT<float>&, const Vec3F&);
extern template double ProjectedExtent<double>(const View<double>&, const SectionT<double>&, const Vec3&);

SectionSetup ToSetup(const SectionT<double>& section);
SectionSetup ToSetup(const SectionT<float>& section);

}  // namespace Frelk::Renderer::DiffuseGi
