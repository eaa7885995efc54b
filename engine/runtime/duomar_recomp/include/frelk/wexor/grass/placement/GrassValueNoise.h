#pragma once
// The lattice noise behind grass clusters: smoothstep blends of hashed lattice values. Pure.
#include <cstdint>

namespace Frelk::Wexor {

// Smooth lattice noise in [0, 1) over the plane.
float ValueNoise(float x, float y, std::uint32_t seed);

}  // namespace Frelk::Wexor
