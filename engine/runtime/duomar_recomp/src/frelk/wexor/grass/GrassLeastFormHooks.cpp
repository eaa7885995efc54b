/*
 * Holds one process-wide table of hooks, built on first use and returned by mutable reference.
 */
#include "frelk/wexor/grass/GrassLeastFormHooks.h"

namespace Frelk::Wexor {

GrassLeastFormHooks& GrassLeastFormTestHooks() {
    static GrassLeastFormHooks hooks;
    return hooks;
}

}  // namespace Frelk::Wexor
