#pragma once

// Runs a decoded block: one indirect jump per handler (computed goto), operands read by role, flags
// computed only by the handlers that set them. Generic operations go through the block executor's own
// step with the same callbacks, so the result, the guest state and every bus access are exactly those of
// ExecuteBlock on the block the decoded one came from.
//
// When the bus is exactly a NativeA32Memory (not a subclass), its accesses are called directly instead
// of through the virtual interface; they are the same functions.

#include "runtime/guest/cpu/BlockExecutor.h"
#include "runtime/guest/cpu/DecodedBlock.h"

namespace wexor::recomp::a32 {

ExecutionResult ExecuteDecodedBlock(const DecodedBlock& block, GuestState& state, MemoryBus& bus,
                                    const BlockCallbacks& callbacks);

}  // namespace wexor::recomp::a32
