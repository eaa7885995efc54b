#pragma once
// The optional iMMERSE MXAO plug-in module. ImmerseModule() looks for "libkestrowe_immerse.so" beside the
// running executable, then in its "lib" folder, once per process (thread-safe), and answers its interface
// table, or null with the reason from ImmerseModuleUnavailableReason(). A file writable by its group or by
// others, or owned by another user than the process's or root, is refused. A loaded library stays loaded
// for the rest of the run; a failed load is not retried.
#include <string>

#include "frelk/wexor/effects/ImmerseModuleAbi.h"

namespace Frelk::Wexor {

const ImmerseModuleInterface* ImmerseModule();
// Empty when the module is loaded.
const std::string& ImmerseModuleUnavailableReason();

}  // namespace Frelk::Wexor
