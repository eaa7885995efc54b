#pragma once
// The camera part of the motion-vector computation for one pixel on the CPU: where the surface seen at
// `uv` with linear view depth `linearDepth` was on screen in the previous frame. It states the reference
// result of the motion shader's camera path (no surface rotation, no jitter); the renderer does not call it.
// Pure; nothing here fails.
#include <array>

namespace Frelk::Wexor {

struct CameraMotionUv {
    std::array<float, 2> motion{};  // previous UV minus `uv`
    bool disoccluded = true;
};

// Matrices are column-major. Disoccluded with zero motion when `valid` is false, the depth is not a positive
// finite number, the unprojected far point's w is below 1e-7 in magnitude (rejected where the shader clamps),
// the ray's projection onto `forward` is not above 1e-7, the previous w is not above 1e-7, or the previous UV
// leaves [0, 1] (the ends count as inside).
CameraMotionUv ComputeCameraMotionUv(const std::array<float, 2>& uv, float linearDepth,
                                     const std::array<float, 16>& inverseCurrentWorldToClip,
                                     const std::array<float, 16>& previousWorldToClip, const std::array<float, 3>& eye,
                                     const std::array<float, 3>& forward, bool valid);

}  // namespace Frelk::Wexor
