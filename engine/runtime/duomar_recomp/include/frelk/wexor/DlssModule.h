#pragma once
// The optional DLSS plug-in module, as the settings panel sees it: a descriptor whose leading field is
// the interface version and whose description text (zero-terminated, possibly null) the graphics page
// shows under the DLSS model choice. No plug-in is built into this runtime, so there is never a module
// and callers must handle null.
#include <cstdint>

namespace Frelk::Wexor {

struct DlssModuleDescriptor {
    std::uint32_t interfaceVersion = 1;
    const char* description = nullptr;
};

// The loaded module, or null when it is missing or unusable (always, in this build).
inline const DlssModuleDescriptor* DlssModule() {
    return nullptr;
}

}  // namespace Frelk::Wexor
