/*
 * Packs one filter level's view and settings into the parameter block, narrowing doubles to float.
 */
#include "frelk/wexor/gi/temporal/FilterParams.h"

#include <algorithm>

namespace Frelk::Renderer::DiffuseGi {

FilterParams MakeFilterShaderParams(const FilterInput& input, const FilterSettings& settings, unsigned level) {
    FilterParams p;
    p.extent[0] = input.width;
    p.extent[1] = input.height;
    // The value doubles per level: level 0 gives 1, level 3 gives 8. The limit of 30 keeps the
    // shift below the 32-bit width, beyond which it is undefined.
    p.extent[2] = 1u << std::min(level, 30u);
    for (int i = 0; i < 3; ++i) {
        p.view_x[i] = static_cast<float>(input.viewX[i]);
        p.view_y[i] = static_cast<float>(input.viewY[i]);
    }
    p.weights[0] = static_cast<float>(settings.luminanceSigma);
    p.weights[1] = static_cast<float>(settings.relativeEpsilon);
    p.weights[2] = static_cast<float>(settings.planeSine);
    p.weights[3] = static_cast<float>(settings.planeDepth);
    p.normals[0] = static_cast<float>(settings.normalCos);
    // Without shading normals the ratio and the flag are both zero, whatever ratio is set.
    p.normals[1] = settings.shadingNormals ? static_cast<float>(settings.hardEdgeRatio) : 0.0f;
    p.normals[2] = settings.shadingNormals ? 1.0f : 0.0f;
    return p;
}

}  // namespace Frelk::Renderer::DiffuseGi
