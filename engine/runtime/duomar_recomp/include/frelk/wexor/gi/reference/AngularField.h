#pragma once
// The radiance a receiver sees in every direction, for the reference estimators: an abstract field and a
// concrete one made of spherical caps over a background.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/SectorModel.h"

namespace Frelk::Renderer::DiffuseGi {

struct FieldSample {
    std::uint8_t kind = 0;  // 0 surface, 1 sky, 2 unavailable
    Rgb radiance;
    // Carried with the sample, never read by the estimators.
    double depth = 0.0;
    double distance = 0.0;
    double weight = 0.0;
};

struct Cap {
    Vec3 direction;       // normalised when the field is built
    double radius = 0.0;  // angular radius, radians
    FieldSample sample;   // what the cap shows
};

class AngularField {
public:
    virtual ~AngularField() = default;
    virtual FieldSample Sample(const Vec3& direction) const = 0;
    // Appends the angles at which the field changes along the section spanned by v and t.
    virtual void SectionBreakpoints(const Vec3& v, const Vec3& t, std::vector<double>& out) const;
};

class CapField final : public AngularField {
public:
    CapField(FieldSample background, std::vector<Cap> caps);

    // The first cap, in list order, that holds the direction, else the background.
    FieldSample Sample(const Vec3& direction) const override;
    void SectionBreakpoints(const Vec3& v, const Vec3& t, std::vector<double>& out) const override;
    // A copy whose background and cap radiance are multiplied by s.
    CapField Scaled(double s) const;

private:
    FieldSample background_;
    std::vector<Cap> caps_;
};

}  // namespace Frelk::Renderer::DiffuseGi
