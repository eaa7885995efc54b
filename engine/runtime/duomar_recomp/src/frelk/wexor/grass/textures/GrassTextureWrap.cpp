// Grass texture wraps: the rule's override over the material's wrap, and one folded coordinate.

#include "frelk/wexor/grass/textures/GrassTextureWrap.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

GrassTextureWrap ResolveGrassTextureWrap(GrassWrapOverride override, GrassTextureWrap material) {
    switch (override) {
        case GrassWrapOverride::Clamp:
            return GrassTextureWrap::Clamp;
        case GrassWrapOverride::Repeat:
            return GrassTextureWrap::Repeat;
        case GrassWrapOverride::Mirror:
            return GrassTextureWrap::Mirror;
        default:
            return material;
    }
}

float WrapGrassTextureCoordinate(float x, GrassTextureWrap wrap) {
    // NaN and infinities stop here, because floor, trunc and clamp would carry a NaN on into the
    // result.
    if (!std::isfinite(x)) {
        return 0.0f;
    }
    switch (wrap) {
        case GrassTextureWrap::Clamp:
            return std::clamp(x, 0.0f, 1.0f);
        case GrassTextureWrap::Repeat:
            // floor rounds down for negative input too, so -0.25 becomes 0.75, not -0.25.
            return x - std::floor(x);
        case GrassTextureWrap::Mirror: {
            // trunc keeps the sign of x, so the remainder lies between -2 and 2 and a negative one
            // is moved up by a whole period. For x = -0.5, m goes from -0.5 to 1.5 and folds back
            // to 0.5.
            float m = x - 2.0f * std::trunc(x / 2.0f);
            if (m < 0.0f) {
                m += 2.0f;
            }
            return m <= 1.0f ? m : 2.0f - m;
        }
    }
    return 0.0f;
}

}  // namespace Frelk::Wexor
