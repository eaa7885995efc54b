/*
 * Tells whether a compiled pass reads a resource, counting every declared access except a pure
 * write as a read.
 */
#include "frelk/wexor/effects/CompiledEffectPass.h"

#include <algorithm>

namespace Frelk::Wexor {

bool CompiledEffectPass::ReadsResource(EffectResource resource) const {
    return std::any_of(uses.begin(), uses.end(), [resource](const EffectResourceUse& use) {
        return use.resource == resource && use.access != EffectResourceAccess::Write;
    });
}

}  // namespace Frelk::Wexor
