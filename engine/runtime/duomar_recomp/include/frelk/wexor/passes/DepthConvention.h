#pragma once
// How a stored depth value in [0, 1] maps to linear view depth between the near and the far plane, and the
// CPU form of the mapping the Hi-Z reduction shader applies to mip 0. Pure; nothing here fails.
#include <cstdint>

namespace Frelk::Wexor {

enum class DepthConvention : std::uint32_t {
    Perspective = 0,          // n·f / (f − d·(f − n))
    ReversedPerspective = 1,  // n·f / (n + d·(f − n))
    Linear = 2,               // n + d·(f − n)
    ReversedLinear = 3,       // f − d·(f − n)
};

// +infinity for a non-finite input, far ≤ near, near ≤ 0 or a convention above 3; otherwise the depth is
// clamped to [0, 1] first. The perspective divisors never fall below 2^-126.
float LinearizeDepth(float depth, float nearPlane, float farPlane, DepthConvention convention);

}  // namespace Frelk::Wexor
