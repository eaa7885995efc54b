#pragma once

// One in-between draw: the values of a matched pair of plans moved from the current frame's back towards
// the previous frame's at a fraction t (0 previous, 1 current). Floats use the guarded interpolation
// (a + t(b - a) when both are finite, else the current value); the game's bone palette and base matrices
// move as rigid motions plus residuals, texture scrolls the short way around their period, the camera of
// the light binding rigidly when the vertex uniforms moved rigidly. Shaders, textures, indices, integer
// and boolean state always stay the current frame's.

#include <cmath>
#include <memory>
#include <vector>

#include "frelk/interfaces/PicaNativeLightBinding.h"
#include "runtime/pica/interpolation/WexorPicaVisualFactoredPalette.h"
#include "runtime/pica/interpolation/WexorPicaVisualValueRules.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace WexorNativeGame {

// a + t(b - a) when both are finite, else b. Two finite values far apart (b - a beyond the float range)
// would give an infinity or, at t = 0, a NaN: those keep b too.
inline float GuardedWexorPicaInterpolation(float a, float b, float t) {
    if (!std::isfinite(a) || !std::isfinite(b)) {
        return b;
    }
    const float value = a + t * (b - a);
    return std::isfinite(value) ? value : b;
}

// t clamped to [0, 1]; a NaN fraction is the current frame.
float ClampWexorPicaInterpolationFraction(float t);

// The interpolated scene light snapshots of one sample: draws whose bindings reference the same pair of
// snapshots share one interpolated snapshot.
struct VisualSceneLightInterpolation {
    std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights> previousPointLights;
    std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights> currentPointLights;
    std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights> interpolatedPointLights;
    std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights> previousDirectionalLights;
    std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights> currentDirectionalLights;
    std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights> interpolatedDirectionalLights;
};

// Writes the float uniforms of `out` (which holds the current state): vectors 0-88, 90 and 91 blended,
// scrolls and the skinned model's matrices moved as described above. True when the palette and base
// matrices were moved rigidly.
bool InterpolateVisualVertexUniforms(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current,
                                     float t, WexorPicaVertexUniformState& out, const VisualFactoredPalette* palette);

// Blends the continuous members of `out` (which holds the current state); integer members stay.
void InterpolateVisualFragmentUniforms(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current,
                                       float t, WexorPicaFragmentUniformState& out);

void InterpolateVisualLightBinding(const Frelk::RendererDuomar::PicaNativeLightBinding& previous,
                                   const Frelk::RendererDuomar::PicaNativeLightBinding& current, float t,
                                   Frelk::RendererDuomar::PicaNativeLightBinding& out,
                                   VisualSceneLightInterpolation& cache, bool rigid);

// Blends the blendable attributes of the bindings of one rate into `outBindings` (copies of the current
// ones); true when some component differs between the two plans.
bool InterpolateVertexValues(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current, float t,
                             WexorPicaVertexInputRate rate, std::vector<WexorPicaVulkanVertexBinding>& outBindings);

// `out` becomes the current plan with every interpolated value of the pair.
void InterpolateCompatibleVisualDraw(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current,
                                     float t, WexorPicaVulkanDrawPlan& out, VisualSceneLightInterpolation& cache,
                                     const VisualFactoredPalette* palette);

// The same for two plans that may not belong together: false, leaving `out` alone, unless their pipeline
// layouts match.
bool InterpolateWexorPicaVisualDraw(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current,
                                    float t, WexorPicaVulkanDrawPlan& out);

// The skinned model's palette and base matrices of `floats` moved from `from` at fraction t by the given
// motion; false, leaving `floats` alone, when either group cannot be moved rigidly.
bool InterpolateWexorPicaFactoredModel(const WexorPicaVulkanDrawPlan& current,
                                       const std::array<WexorPicaVec4, kWexorPicaFloatUniformCount>& from,
                                       std::uint32_t slots, const Frelk::RendererDuomar::PicaAffineMatrix* motion,
                                       float t, std::array<WexorPicaVec4, kWexorPicaFloatUniformCount>& floats);

}  // namespace WexorNativeGame
