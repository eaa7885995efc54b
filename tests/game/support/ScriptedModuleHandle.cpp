/*
 * Looks up the script exports of the title module named by WEXOR_TITLE_MODULE and passes block
 * tables and call logs through them. The lookup runs once per process, and a failed one is kept
 * too, with null exports. Script then returns false and Calls an empty list, so neither needs a
 * check first.
 */
#include "tests/game/support/ScriptedModuleHandle.h"

#include <dlfcn.h>

#include <cstdlib>

#include "runtime/guest/module/TitleModuleLoader.h"

namespace WexorTestSupport {

const ScriptedModuleHandle& ScriptedModuleHandle::Loaded() {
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
        // RTLD_NOLOAD only yields a handle to a module that is already in the process, so the
        // exports belong to the instance the runtime attached.
        void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr) {
            found.setBlocks = reinterpret_cast<ScriptedModuleSetBlocks>(dlsym(handle, kScriptedModuleSetBlocks));
            found.calls = reinterpret_cast<ScriptedModuleCalls>(dlsym(handle, kScriptedModuleCalls));
        }
        return found;
    }();
    return module;
}

bool ScriptedModuleHandle::Script(std::span<const ScriptedBlock> blocks) const {
    return setBlocks != nullptr && setBlocks(blocks.data(), static_cast<std::uint32_t>(blocks.size()));
}

std::vector<ScriptedExecuteCall> ScriptedModuleHandle::Calls() const {
    if (calls == nullptr) {
        return {};
    }
    std::uint32_t count = 0;
    const ScriptedExecuteCall* log = calls(&count);
    // Copies the records, so the caller's list outlives the next Script call, which clears the
    // log.
    return {log, log + count};
}

WexorNativeGame::NativeA32HostResult NoHostServices::HandleSvc(std::uint32_t, wexor::recomp::a32::GuestState&,
                                                               WexorNativeGame::NativeA32Memory&,
                                                               WexorNativeGame::NativeA32HostContext&) {
    return WexorNativeGame::NativeA32HostResult::Fault("no services in this test");
}

}  // namespace WexorTestSupport
