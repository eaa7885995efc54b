/*
 * Moves vectors through a rotation of nine row-major values followed by a translation, and reduces
 * a colour to one luminance value.
 */
#include "frelk/wexor/gi/temporal/RigidTransform.h"

namespace Frelk::Renderer::DiffuseGi {

Vec3 RigidTransform::Rotate(const Vec3& v) const {
    const auto& r = rotation;
    return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
            r[6] * v.x + r[7] * v.y + r[8] * v.z};
}

Vec3 RigidTransform::Apply(const Vec3& v) const {
    const Vec3 r = Rotate(v);
    return {r.x + translation[0], r.y + translation[1], r.z + translation[2]};
}

// The weights sum to 1, so a grey of 0.5 in all three channels gives 0.5.
double Luminance(const Rgb& c) {
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

}  // namespace Frelk::Renderer::DiffuseGi
