#pragma once

// The script of the scripted version-2 title module (tests/fixtures/modules/ScriptedModule.cpp), shared
// by the module and the tests that drive it. A test finds the module's two extra exports with dlsym on
// the module it loaded and sets the block table at run time; the module logs every execute call.
//
// Plain records only: they cross the module boundary.

#include <cstdint>

namespace WexorTestSupport {

enum class ScriptedAction : std::uint32_t {
    None = 0,
    SetR0 = 1,           // r0 = operand
    AddR0 = 2,           // r0 += operand
    SupervisorCall = 3,  // the block ends in an SVC with number `operand`; the run leaves there
    StoreArguments = 4,  // appends a ScriptedStoredCall to the guest log at `operand` (see below)
};

// What StoreArguments appends: the block's PC and the registers it was entered with. The log in guest
// memory is a count word followed by the records in order.
struct ScriptedStoredCall {
    std::uint32_t pc;
    std::uint32_t r[4];
    std::uint32_t sp;
    std::uint32_t lr;
};

// A block: at its entry the block-entry callback runs (per list and filter), then the action; then the
// run goes on at `next`, or returns to LR when `next` is 0. Where no block starts, the run leaves with a
// branch to that PC.
struct ScriptedBlock {
    std::uint32_t pc;
    ScriptedAction action;
    std::uint32_t operand;
    std::uint32_t next;
};

struct ScriptedExecuteCall {
    std::uint32_t pc;
    std::uint32_t stopPc;
    std::uint32_t budget;
    std::uint8_t skipFirstEntryCallback;
    std::uint8_t padding[3];
    std::uint32_t arguments[4];  // r0..r3 as the call found them: what a guest function was called with
};

inline constexpr char kScriptedModuleSetBlocks[] = "wexor_scripted_module_set_blocks";
inline constexpr char kScriptedModuleCalls[] = "wexor_scripted_module_calls";

// Replaces the table (at most 64 blocks) and clears the call log; false when the table is too long.
using ScriptedModuleSetBlocks = bool (*)(const ScriptedBlock* blocks, std::uint32_t count);
// The execute calls since the table was set (at most 256 are kept); `count` receives their number.
using ScriptedModuleCalls = const ScriptedExecuteCall* (*)(std::uint32_t* count);

}  // namespace WexorTestSupport
