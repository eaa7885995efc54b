#pragma once

// The straight-line pieces of the game's actor destroy routine and the init and update callback calls of
// its actor update loop, run natively. Each piece ends by entering the next guest callback with R14 set to
// the following piece, itself an entry here, so one destroy runs as a chain of native steps around the
// guest callbacks it calls. Every step is transactional (TypedStepPlan).

#include <cstdint>
#include <span>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

enum class TypedActorLifecycleCode : int {
    None = 0,  // a null result or a PC that is not an entry: nothing changed
    InitCallbackDispatch = 1,
    InitCallbackReturn = 2,
    UpdateCallbackDispatch = 3,
    DestroyCallbackDispatch = 4,
    ResourceCleanupDispatch = 5,
    DestroyReturn = 6,
    Decline = 7,
    ReadFailure = 8,
    WriteFailure = 9,
};

// The eight entry PCs, ascending.
std::span<const std::uint32_t> TypedActorLifecycleEntryPoints();

int ExecuteWexorTypedActorLifecycle(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, NativeA32Memory& memory,
                                    wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks);

}  // namespace WexorNativeGame
