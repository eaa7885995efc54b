#include "frelk/wexor/effects/ImmerseModule.h"

namespace Frelk::Wexor {

// The module is not loaded by this build: every caller sees a missing module.
const ImmerseModuleDescriptor* ImmerseModule() {
    return nullptr;
}

}  // namespace Frelk::Wexor
