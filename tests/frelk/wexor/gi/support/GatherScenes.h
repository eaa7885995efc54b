#pragma once
// Small frames for the reference gathers and their kernel cross-checks: a tilted background, a raised
// plate of two-sided texels in front of it, a sky border, one unavailable texel and one texel without a
// normal, with radiance that varies from texel to texel.
#include <cstdint>
#include <vector>

#include "frelk/wexor/gi/GatherInput.h"
#include "frelk/wexor/gi/GatherSettings.h"
#include "frelk/wexor/gi/GuideTable.h"
#include "frelk/wexor/gi/reference/GatherAcceleration.h"
#include "frelk/wexor/gi/reference/PixelGather.h"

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

// Four sections of 32 sectors over a radius of a few texels at a quarter rotation.
Frelk::Renderer::DiffuseGi::GatherSettings SceneGatherSettings();

// Guide tables over a width x height viewport in regions of 2^log2 pixels. Uniform: every CDF is b / bins and
// every density 1/pi, so a guided section lands where the unguided one would. Uneven: per region, bins of
// random weight over [0, pi].
Frelk::Renderer::DiffuseGi::GuideTable UniformGuide(std::uint32_t width, std::uint32_t height, std::uint32_t log2,
                                                    std::uint32_t bins);
Frelk::Renderer::DiffuseGi::GuideTable UnevenGuide(std::uint32_t width, std::uint32_t height, std::uint32_t log2,
                                                   std::uint32_t bins);

std::uint64_t CounterSum(const Frelk::Renderer::DiffuseGi::GatherCounters& counters);
// Bit for bit, every field and counter.
bool SameGather(const Frelk::Renderer::DiffuseGi::PixelGather& a, const Frelk::Renderer::DiffuseGi::PixelGather& b);
bool SameRecords(const std::vector<Frelk::Renderer::DiffuseGi::GuideSample>& a,
                 const std::vector<Frelk::Renderer::DiffuseGi::GuideSample>& b);

}  // namespace wexor::test::gi
