#pragma once

// Runs the blocks of a registry one after another under a block budget, offering each PC to the
// block-entry, native-function and native-block callbacks first. `native_function_pcs` must be sorted
// ascending; `block_entry_pcs` need not be, and an empty list means every PC. Any callback may be null.
// Blocks run decoded (ThreadedBlockExecutor.h), each decoded once per thread, and one after another
// inside the executor when there is no block-entry, native-function or native-block callback; the
// results are those of ExecuteBlock run block by block.

#include <cstddef>
#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/guest/module/Registry.h"

namespace wexor::recomp::a32 {

ExecutionResult Dispatch(const Registry& registry, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                         FallbackHandler fallback, void* fallback_context, std::uint32_t max_blocks,
                         BlockEntryCallback block_entry, void* block_entry_context,
                         const std::uint32_t* block_entry_pcs, std::size_t block_entry_pc_count,
                         NativeFunctionCallback native_function, void* native_function_context,
                         const std::uint32_t* native_function_pcs, std::size_t native_function_pc_count,
                         NativeBlockCallback native_block, void* native_block_context);

}  // namespace wexor::recomp::a32
