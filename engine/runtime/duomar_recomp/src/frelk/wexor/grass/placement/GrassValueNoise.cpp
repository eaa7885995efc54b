// Value noise on the integer lattice with smoothstep blending.

#include "frelk/wexor/grass/placement/GrassValueNoise.h"

#include <algorithm>

#include "frelk/wexor/grass/GrassBladeHash.h"
#include "frelk/wexor/grass/placement/GrassBladeMath.h"

namespace Frelk::Wexor {
namespace {

float Lattice(std::uint32_t seed, std::uint32_t i, std::uint32_t j) {
    return GrassUnitValue(GrassMixHash(seed ^ i * kGrassHashGolden ^ j * kGrassHashMix));
}

}  // namespace

float ValueNoise(float x, float y, std::uint32_t seed) {
    const std::int32_t i = GrassFloorCell(x);
    const std::int32_t j = GrassFloorCell(y);
    const float sx = GrassSmoothstep(std::clamp(x - static_cast<float>(i), 0.0f, 1.0f));
    const float sy = GrassSmoothstep(std::clamp(y - static_cast<float>(j), 0.0f, 1.0f));
    // Lattice neighbours wrap as 32-bit values, like the products inside the hash.
    const auto ui = static_cast<std::uint32_t>(i);
    const auto uj = static_cast<std::uint32_t>(j);
    const float bottom = GrassLerp(Lattice(seed, ui, uj), Lattice(seed, ui + 1, uj), sx);
    const float top = GrassLerp(Lattice(seed, ui, uj + 1), Lattice(seed, ui + 1, uj + 1), sx);
    return GrassLerp(bottom, top, sy);
}

}  // namespace Frelk::Wexor
