#pragma once
// Small frames for the reference gathers and their kernel cross-checks: a tilted background, a raised
// plate of two-sided texels in front of it, a sky border, one unavailable texel and one texel without a
// normal, with radiance that varies from texel to texel.
#include <cstdint>

#include "frelk/wexor/gi/GatherInput.h"

namespace wexor::test::gi {

// Linear depth over [0.1, 100], a symmetric camera of tangents 0.8 and 0.6, face normals.
Frelk::Renderer::DiffuseGi::GatherInput SteppedWall(std::uint32_t width, std::uint32_t height);

struct SceneTexel {
    std::uint32_t X = 0;
    std::uint32_t Y = 0;
};
// An unavailable texel, one geometry texel without a normal, and one sky texel of SteppedWall's frame.
SceneTexel UnavailableTexel(std::uint32_t width, std::uint32_t height);
SceneTexel NormalLessTexel(std::uint32_t width, std::uint32_t height);
SceneTexel SkyTexel(std::uint32_t width, std::uint32_t height);

}  // namespace wexor::test::gi
