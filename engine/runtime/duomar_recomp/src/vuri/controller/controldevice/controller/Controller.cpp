#include "vuri/controller/controldevice/controller/Controller.h"

#include <string>

#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"

namespace Vuri {

bool Controller::HasConfig() {
    const auto variables = ContextConsoleVariables();
    // The key counts ports from 1.
    const std::string key = ".Controllers.Port" + std::to_string(mPortIndex + 1) + ".HasConfig";
    return variables != nullptr && variables->GetInteger(key.c_str(), 0) != 0;
}

}  // namespace Vuri
