/*
 * Answers geometry requests through the geometry hook and returns nothing when none is set. No
 * result is stored here, so Clear has nothing to release.
 */
#include "frelk/wexor/grass/GrassGeometryRegistry.h"

#include "frelk/wexor/grass/GrassLeastFormHooks.h"

namespace Frelk::Wexor {

std::optional<GrassGeometry> GrassGeometryRegistry::Resolve(const GrassGeometryRequest& request) {
    const GrassLeastFormHooks& hooks = GrassLeastFormTestHooks();
    return hooks.geometry ? hooks.geometry(request) : std::nullopt;
}

void GrassGeometryRegistry::Clear() {}

}  // namespace Frelk::Wexor
