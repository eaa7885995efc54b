#pragma once

// The scripted version-2 title module as a test process loads it: configured from WEXOR_TITLE_MODULE
// once per process, with its two script exports found on the loaded library; and host services that
// refuse every supervisor call, for processes that only run scripted blocks.

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/guest/process/NativeA32HostServices.h"
#include "tests/game/support/ScriptedModuleScript.h"

namespace WexorTestSupport {

struct ScriptedModuleHandle {
    ScriptedModuleSetBlocks setBlocks = nullptr;
    ScriptedModuleCalls calls = nullptr;

    // Loads the module on first use; the exports stay null when it is not available.
    static const ScriptedModuleHandle& Loaded();

    bool Script(std::span<const ScriptedBlock> blocks) const;
    std::vector<ScriptedExecuteCall> Calls() const;
};

class NoHostServices : public WexorNativeGame::NativeA32HostServices {
public:
    WexorNativeGame::NativeA32HostResult HandleSvc(std::uint32_t, wexor::recomp::a32::GuestState&,
                                                   WexorNativeGame::NativeA32Memory&,
                                                   WexorNativeGame::NativeA32HostContext&) override;
};

}  // namespace WexorTestSupport
