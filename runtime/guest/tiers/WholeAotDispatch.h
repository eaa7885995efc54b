#pragma once

// The dispatch loop: runs guest code from r15 block after block, offering every PC first to the
// native-block callback and then to the compiled-function tiers, until something other than a plain
// continue or branch comes out, the stop PC is reached or the block budget is used up.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

// A PC without code in any tier ends the dispatch with MissingBlock, reason NoBlock and this tag.
wexor::recomp::a32::ExecutionResult DispatchWholeAotProduct(
    wexor::recomp::a32::GuestState& state, NativeA32Memory& memory, std::uint32_t budget,
    wexor::recomp::a32::BlockEntryCallback block_entry_callback, void* block_entry_context,
    const std::uint32_t* block_entry_pcs, std::size_t block_entry_pc_count, std::optional<std::uint32_t> stop_pc,
    wexor::recomp::a32::NativeBlockCallback native_block_callback, void* native_block_context);

}  // namespace WexorNativeGame
