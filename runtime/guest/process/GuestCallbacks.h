#pragma once

// Callbacks of the block dispatcher and the block executor; each takes the caller's context pointer last.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/guest/cpu/PackedOp.h"

namespace wexor::recomp::a32 {

using FallbackHandler = ExecutionResult (*)(FallbackReason reason, std::uint32_t pc, const PackedOp& op,
                                            GuestState& state, MemoryBus& bus, void* context);

// True when the PC was handled; result then holds the outcome.
using NativeFunctionCallback = bool (*)(std::uint32_t pc, GuestState& state, MemoryBus& bus, ExecutionResult* result,
                                        void* context);

using BlockEntryCallback = void (*)(std::uint32_t pc, GuestState& state, MemoryBus& bus, void* context);

using NativeBlockCallback = bool (*)(std::uint32_t pc, GuestState& state, MemoryBus& bus, ExecutionResult* result,
                                     std::uint32_t remaining_blocks, std::uint32_t* blocks_used, void* context);

}  // namespace wexor::recomp::a32
