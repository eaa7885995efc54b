#pragma once
// How the diffuse GI kernels read depth: the depth convention (1 perspective, 3 linear between near and
// far), the planes, and two view-ray rows such that a texel at normalised (u, v) with linear depth z lies
// at view position (dot(rx, (u, v, 1)) * z, dot(ry, (u, v, 1)) * z, -z).
#include <array>
#include <cstdint>

namespace Frelk::Renderer::DiffuseGi {

struct DepthCamera {
    std::uint8_t convention = 1;
    double nearPlane = 0.0;
    double farPlane = 0.0;
    std::array<double, 3> rx{};
    std::array<double, 3> ry{};
};

}  // namespace Frelk::Renderer::DiffuseGi
