#pragma once
// A rotation followed by a translation, in double precision: the temporal stage's map from current
// view-space positions into the previous view. The rotation is stored row by row; nothing checks that it
// is orthonormal (the frame validation only requires finite values).
#include <array>

#include "frelk/wexor/gi/SectorModel.h"

namespace Frelk::Renderer::DiffuseGi {

struct RigidTransform {
    std::array<double, 9> rotation = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    std::array<double, 3> translation = {0.0, 0.0, 0.0};

    // rotation times v plus translation.
    Vec3 Apply(const Vec3& v) const;
    // rotation times v, for directions such as normals.
    Vec3 Rotate(const Vec3& v) const;
};

// 0.2126 r + 0.7152 g + 0.0722 b: the weights the kernels' luma uses.
double Luminance(const Rgb& c);

}  // namespace Frelk::Renderer::DiffuseGi
