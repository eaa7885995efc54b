#pragma once
// The one way this runtime opens an optional plug-in module (DLSS, iMMERSE MXAO): looked for beside the
// running executable, then in its "lib" folder, refused unless only this process's user (or root) could
// have written it, opened with local symbols and immediate binding, and asked for its interface table
// through one entry point taking the requested interface version. A table is accepted only when the
// 32-bit version at its start is 1; otherwise the library is closed again. An accepted library is never
// closed: the table points into it for the rest of the run.
#include <string>

namespace Frelk::Wexor {

struct PluginModuleName {
    const char* displayName;  // as the reasons name it, e.g. "DLSS"
    const char* fileName;     // e.g. "libkestrowe_dlss.so"
    const char* entryPoint;   // e.g. "kestrowe_dlss_module"
};

struct LoadedPluginModule {
    const void* table = nullptr;  // null when not loaded
    std::string reason;           // empty when loaded
};

// Loads the module for the executable at `executablePath` (wexor::platform::ExecutablePath() in the
// runtime; empty or relative stands for an unknown runtime directory, since only absolute candidates
// may be opened).
LoadedPluginModule LoadPluginModule(const PluginModuleName& name, const std::string& executablePath);

}  // namespace Frelk::Wexor
