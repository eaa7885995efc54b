/*
 * Models incoming light as a constant background with circular caps on the direction sphere, and
 * reports where a section crosses the cap edges. The base class reports no breakpoints.
 */
#include "frelk/wexor/gi/reference/AngularField.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "frelk/wexor/gi/reference/SectorQuadrature.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

Rgb ScaledRgb(const Rgb& value, double s) {
    return {value.r * s, value.g * s, value.b * s};
}

}  // namespace

void AngularField::SectionBreakpoints(const Vec3&, const Vec3&, std::vector<double>&) const {}

CapField::CapField(FieldSample background, std::vector<Cap> caps)
    : background_(std::move(background)), caps_(std::move(caps)) {
    // Sample compares a dot product with a cosine, which holds only for unit directions.
    for (Cap& cap : caps_) {
        cap.direction = Normalize(cap.direction);
    }
}

FieldSample CapField::Sample(const Vec3& direction) const {
    // Where caps overlap, the first in the list wins.
    for (const Cap& cap : caps_) {
        if (Dot(cap.direction, direction) >= std::cos(cap.radius)) {
            return cap.sample;
        }
    }
    return background_;
}

void CapField::SectionBreakpoints(const Vec3& v, const Vec3& t, std::vector<double>& out) const {
    for (const Cap& cap : caps_) {
        const double x = Dot(cap.direction, v);
        const double y = Dot(cap.direction, t);
        const double r = std::hypot(x, y);
        const double cosine = std::cos(cap.radius);
        // Along the section the dot product with the cap axis is r * cos(angle - gamma), so the
        // edge is met only if r reaches |cosine|. A cap of radius 0.5 centred on v gives -0.5 and
        // 0.5.
        if (!(r > 0.0) || r < std::fabs(cosine)) {
            continue;
        }
        const double gamma = std::atan2(y, x);
        const double alpha = std::acos(std::clamp(cosine / r, -1.0, 1.0));
        out.push_back(WrapAngle(gamma - alpha));
        out.push_back(WrapAngle(gamma + alpha));
    }
}

CapField CapField::Scaled(double s) const {
    CapField scaled = *this;
    scaled.background_.radiance = ScaledRgb(background_.radiance, s);
    for (Cap& cap : scaled.caps_) {
        cap.sample.radiance = ScaledRgb(cap.sample.radiance, s);
    }
    return scaled;
}

}  // namespace Frelk::Renderer::DiffuseGi
