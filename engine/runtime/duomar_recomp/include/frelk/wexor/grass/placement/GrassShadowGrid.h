#pragma once
// The shadow grid of a world placement: the source triangles as shadow surfaces, points on them where the
// colour grid cells around the blades fall, and per blade the two points whose shadows it blends. The
// shadow pass evaluates each point once instead of sampling the shadow map per blade. The records are
// stored byte for byte in placement files, so their layouts are fixed.
#include <array>
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

struct GrassShadowSurface {
    std::array<float, 4> p0{};  // world positions of the triangle's vertices, w 0
    std::array<float, 4> p1{};
    std::array<float, 4> p2{};
    std::array<float, 4> normal{};  // unit face normal, w 0; zero for a degenerate triangle
};
static_assert(sizeof(GrassShadowSurface) == 64);
static_assert(offsetof(GrassShadowSurface, p1) == 16 && offsetof(GrassShadowSurface, p2) == 32 &&
              offsetof(GrassShadowSurface, normal) == 48);

struct GrassShadowGridPoint {
    std::array<float, 3> position{};  // world
    float w = 1.0f;
    std::array<float, 3> normal{};  // the surface's normal
    std::uint32_t surface = 0;      // index into the placement's shadow surfaces
};
static_assert(sizeof(GrassShadowGridPoint) == 32);
static_assert(offsetof(GrassShadowGridPoint, w) == 12 && offsetof(GrassShadowGridPoint, normal) == 16 &&
              offsetof(GrassShadowGridPoint, surface) == 28);

// A blade's shadow: that of pointA mixed toward pointB by blend.
struct GrassShadowGridReference {
    std::uint32_t pointA = 0;
    std::uint32_t pointB = 0;
    float blend = 0.0f;
};
static_assert(sizeof(GrassShadowGridReference) == 12);
static_assert(offsetof(GrassShadowGridReference, pointB) == 4 && offsetof(GrassShadowGridReference, blend) == 8);

}  // namespace Frelk::Wexor
