#pragma once

// Runs a decoded block: one indirect jump per handler (computed goto), operands read by role, flags
// computed only by the handlers that set them. Generic operations go through the block executor's own
// step with the same callbacks, so the result, the guest state and every bus access are exactly those of
// ExecuteBlock on the block the decoded one came from.
//
// When the bus is exactly a NativeA32Memory (not a subclass), its accesses are called directly instead
// of through the virtual interface; they are the same functions.

#include <cstdint>

#include "runtime/guest/cpu/BlockExecutor.h"
#include "runtime/guest/cpu/DecodedBlock.h"
#include "runtime/guest/cpu/DecodedBlockCache.h"

namespace wexor::recomp::a32 {

ExecutionResult ExecuteDecodedBlock(const DecodedBlock& block, GuestState& state, MemoryBus& bus,
                                    const BlockCallbacks& callbacks);

// Runs `first`'s block and then, without returning in between, the block at each PC a block goes on to
// (through the entry's links, else found in `registry` and decoded in `run`), while fewer than
// `max_blocks` blocks have run. For callers with nothing to do between two blocks: the callbacks may
// hold a fallback handler but no native-function callback. Stops before a PC without a block whose
// operations are present, returning a result that goes on to it. Each block's result and state are
// those ExecuteDecodedBlock gives; r15 is the result's pc whenever the result goes on. `*blocks_used`
// counts the blocks run (at least 1, at most max_blocks when max_blocks is at least 1).
ExecutionResult ExecuteDecodedChain(const Registry& registry, const DecodedBlockCache::Run& run,
                                    DecodedBlockCache::Entry& first, GuestState& state, MemoryBus& bus,
                                    const BlockCallbacks& callbacks, std::uint32_t max_blocks,
                                    std::uint32_t* blocks_used);

}  // namespace wexor::recomp::a32
