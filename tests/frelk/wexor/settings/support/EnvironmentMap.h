#pragma once
// An environment for the settings runtime made of a map instead of the process's variables.
#include <map>
#include <string>

#include "frelk/wexor/settings/runtime/GraphicsEnvironmentOverrides.h"

namespace Frelk::Wexor::Testing {

using EnvironmentMap = std::map<std::string, std::string>;

// Looks names up in the map, which must outlive the lookup.
inline GraphicsEnvironmentLookup LookupIn(const EnvironmentMap& environment) {
    return [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
}

}  // namespace Frelk::Wexor::Testing
