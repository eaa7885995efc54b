#pragma once
// A blue-noise mask for the GI gather's rotations: ranks of width x height texels in depth slices.
#include <cstdint>
#include <vector>

namespace Frelk::Renderer::DiffuseGi {

struct NoiseMask {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t Depth = 0;
    std::vector<std::uint32_t> Ranks;  // slice after slice, row by row
};

}  // namespace Frelk::Renderer::DiffuseGi
