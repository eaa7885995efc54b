#pragma once

// The scripted title module (ScriptedModuleScript.h) as a test process loads it: the runtime attaches
// the module named by WEXOR_TITLE_MODULE once per process, and the script exports are found on it.
// Only for the isolated CTest entries that name the module.

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "runtime/guest/module/TitleModuleLoader.h"
#include "tests/game/support/ScriptedModuleScript.h"

namespace WexorTestSupport {

struct ScriptedModuleHandle {
    ScriptedModuleSetBlocks setBlocks = nullptr;
    ScriptedModuleCalls calls = nullptr;

    bool Loaded() const { return setBlocks != nullptr && calls != nullptr; }

    // Replaces the block table and clears the call log.
    bool Script(const std::vector<ScriptedBlock>& blocks) const {
        return setBlocks(blocks.data(), static_cast<std::uint32_t>(blocks.size()));
    }

    std::vector<ScriptedExecuteCall> Calls() const {
        std::uint32_t count = 0;
        const ScriptedExecuteCall* log = calls(&count);
        return {log, log + count};
    }
};

// Attaches the module on first use; the handle's exports stay null when it could not be loaded.
inline const ScriptedModuleHandle& LoadedScriptedModule() {
    static const ScriptedModuleHandle module = [] {
        ScriptedModuleHandle found;
        const char* path = std::getenv("WEXOR_TITLE_MODULE");
        if (path == nullptr) {
            return found;
        }
        WexorNativeGame::ConfigureTitlePlugin(path);
        if (!WexorNativeGame::WexorWholeAotAvailable()) {
            return found;
        }
        void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) {
            found.setBlocks = reinterpret_cast<ScriptedModuleSetBlocks>(dlsym(handle, kScriptedModuleSetBlocks));
            found.calls = reinterpret_cast<ScriptedModuleCalls>(dlsym(handle, kScriptedModuleCalls));
        }
        return found;
    }();
    return module;
}

}  // namespace WexorTestSupport
