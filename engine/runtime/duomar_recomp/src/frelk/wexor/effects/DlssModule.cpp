/*
 * Loads the DLSS plugin library on first request and hands out its descriptor table, or the
 * loader's reason text, from one shared result.
 */
#include "frelk/wexor/DlssModule.h"

#include "frelk/wexor/effects/PluginModuleLoader.h"
#include "platform/ExecutablePath.h"

namespace Frelk::Wexor {

namespace {

struct LoadedModule {
    const DlssModuleDescriptor* module = nullptr;
    std::string reason;
};

LoadedModule Load() {
    const LoadedPluginModule loaded =
        LoadPluginModule({"DLSS", "libkestrowe_dlss.so", "kestrowe_dlss_module"}, wexor::platform::ExecutablePath());
    return {static_cast<const DlssModuleDescriptor*>(loaded.table), loaded.reason};
}

const LoadedModule& Loaded() {
    // The static is initialised once, even with concurrent first callers, so a failed load is
    // remembered and not retried.
    static const LoadedModule loaded = Load();
    return loaded;
}

}  // namespace

const DlssModuleDescriptor* DlssModule() {
    return Loaded().module;
}

const std::string& DlssModuleUnavailableReason() {
    return Loaded().reason;
}

}  // namespace Frelk::Wexor
