/*
 * Loads an optional plugin module on first use and hands out its interface table, or the reason it
 * is unavailable.
 */
#include "frelk/wexor/effects/ImmerseModule.h"

#include "frelk/wexor/effects/PluginModuleLoader.h"
#include "platform/ExecutablePath.h"

namespace Frelk::Wexor {

namespace {

struct LoadedModule {
    const ImmerseModuleInterface* module = nullptr;
    std::string reason;
};

LoadedModule Load() {
    const LoadedPluginModule loaded = LoadPluginModule({"iMMERSE", "libkestrowe_immerse.so", "kestrowe_immerse_module"},
                                                       wexor::platform::ExecutablePath());
    return {static_cast<const ImmerseModuleInterface*>(loaded.table), loaded.reason};
}

const LoadedModule& Loaded() {
    // A function-local static is initialized once, even with concurrent callers. A failed load is
    // kept too, so it is not retried while the process runs.
    static const LoadedModule loaded = Load();
    return loaded;
}

}  // namespace

const ImmerseModuleInterface* ImmerseModule() {
    return Loaded().module;
}

const std::string& ImmerseModuleUnavailableReason() {
    return Loaded().reason;
}

}  // namespace Frelk::Wexor
