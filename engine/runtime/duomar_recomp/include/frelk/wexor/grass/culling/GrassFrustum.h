#pragma once
// The camera questions grass placement and selection ask of a view-projection matrix (16 floats,
// column-major, clip = M * (p, 1)): where the eye is, and whether a bounding sphere can reach the
// screen. The sphere test is conservative and has no near or far plane: callers limit distance
// themselves. Pure and thread-safe.
#include <array>
#include <cstdint>
#include <optional>

namespace Frelk::Wexor {

using GrassMatrix = std::array<float, 16>;
using GrassPoint = std::array<float, 3>;

// How far a world radius reaches in clip x, y and w: the lengths of the xyz parts of rows 0, 1 and 3.
struct GrassFrustumRadiusScale {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
};

// The eye of a perspective matrix, where the x, y and w planes meet; empty for an orthographic,
// degenerate or non-finite matrix (callers then choose another eye).
std::optional<GrassPoint> GrassCameraFromProjection(const GrassMatrix& viewProjection);

GrassFrustumRadiusScale BuildGrassFrustumRadiusScale(const GrassMatrix& viewProjection);

enum : std::uint8_t {
    kGrassSphereOutside = 0,
    kGrassSphereCrossing = 1,
    kGrassSphereInside = 2,
};

// 0 outside (also behind the eye or with non-finite clip coordinates), 1 crossing a side plane,
// 2 inside; a negative radius counts as 0.
std::uint8_t ClassifyGrassSphereInFrustum(const GrassMatrix& viewProjection, const GrassFrustumRadiusScale& scale,
                                          const GrassPoint& center, float radius);

bool GrassSphereIntersectsFrustum(const GrassMatrix& viewProjection, const GrassFrustumRadiusScale& scale,
                                  const GrassPoint& center, float radius);
bool GrassSphereIntersectsFrustum(const GrassMatrix& viewProjection, const GrassPoint& center, float radius);

}  // namespace Frelk::Wexor
