#pragma once

// A run of affine matrices held in a vertex shader's float uniforms: matrix i is the three vectors
// first_uniform + 3i .. first_uniform + 3i + 2, read as the rows of a 3x4 matrix. (255, 0) when there is
// none. Subsystems that interpolate between frames move such a group as one rigid body plus residuals.

#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaAffineUniformGroup {
    std::uint8_t first_uniform = 255;  // below 96 when present
    std::uint8_t matrix_count = 0;     // 1..32 when present

    bool operator==(const PicaAffineUniformGroup&) const = default;
};

}  // namespace Frelk::RendererDuomar
