#pragma once

// Single-instruction executors for core A32 (ARM state) instructions. Each runs one instruction word at
// `pc` on the guest state and bus; the caller has already decided that the instruction's condition
// passes, so the condition field is never evaluated here.
//
// Results: Continue at pc + 4 (r15 set to it); Branch to a written PC (r15 set to it); Wait after WFE or
// WFI (detail = word); MemoryFault at pc (r15 = pc, detail = faulting address); and for anything not
// executed, Fallback with reason CoreInstruction, detail = word and r15 unchanged. Operands read r15 as
// pc + 8. Thumb state and processor modes are never interpreted.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::recomp::a32 {

// Any core instruction: the system instructions, then the ALU group, then the memory group.
ExecutionResult ExecuteCore(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus);

namespace detail {

// MRS, MSR to the flags, the CP15 barriers and the thread-pointer read.
ExecutionResult ExecuteCoreSystem(std::uint32_t word, std::uint32_t pc, GuestState& state);

// Data processing, multiplies, the supported media and saturating instructions, hints and barriers.
ExecutionResult ExecuteCoreAlu(std::uint32_t word, std::uint32_t pc, GuestState& state);

// Loads and stores: single, halfword, doubleword, multiple, exclusive, swap; preloads.
ExecutionResult ExecuteCoreMemory(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus);

}  // namespace detail
}  // namespace wexor::recomp::a32
