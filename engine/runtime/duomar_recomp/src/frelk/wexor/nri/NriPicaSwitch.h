#pragma once
// The environment switches of the NRI PICA operations: a switch turns its operation off only for the exact
// value "0"; unset, empty or any other value leaves it on.
#include <cstdlib>
#include <cstring>

namespace Frelk::Wexor {

inline bool NriPicaSwitchedOff(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && std::strcmp(value, "0") == 0;
}

}  // namespace Frelk::Wexor
