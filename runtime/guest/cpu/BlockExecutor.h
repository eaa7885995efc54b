#pragma once

// Runs one pre-decoded block: each operation's packed condition is evaluated, the common operations
// (moves, ADD, SUB, CMP, word loads and stores, branches, SVC) are executed here and the rest go to the
// single-instruction executors, with the fallback handler for what they cannot do.
//
// A result of the executor's own making leaves r15 equal to its pc; a native-function callback's result
// is returned exactly as the callback made it. Any callback may be null. `native_function_pcs` must be
// sorted ascending.

#include <cstddef>
#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/guest/module/Registry.h"

namespace wexor::recomp::a32 {

// The callbacks a block run hands on, with their contexts.
struct BlockCallbacks {
    FallbackHandler fallback;
    void* fallback_context;
    NativeFunctionCallback native_function;
    void* native_function_context;
    const std::uint32_t* native_function_pcs;
    std::size_t native_function_pc_count;
};

ExecutionResult ExecuteBlock(const Block& block, GuestState& state, MemoryBus& bus, FallbackHandler fallback,
                             void* fallback_context, NativeFunctionCallback native_function,
                             void* native_function_context, const std::uint32_t* native_function_pcs,
                             std::size_t native_function_pc_count);

namespace detail {

// One operation at pc whose condition has passed, exactly as ExecuteBlock runs it: true goes on with the
// next operation, false ends the block with *result.
bool StepPackedOp(const PackedOp& op, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                  const BlockCallbacks& callbacks, ExecutionResult* result);

}  // namespace detail

}  // namespace wexor::recomp::a32
