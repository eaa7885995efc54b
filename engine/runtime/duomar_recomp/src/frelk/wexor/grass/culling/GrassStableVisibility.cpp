// The stable visibility value: the blade hash of the seed scaled to [0, 1).

#include "frelk/wexor/grass/culling/GrassStableVisibility.h"

#include "frelk/wexor/grass/GrassBladeHash.h"

namespace Frelk::Wexor {

float GrassStableVisibilityValue(std::uint32_t seed) {
    return GrassUnitValue(GrassMixHash(seed));
}

}  // namespace Frelk::Wexor
