#pragma once

// Single-instruction executors for the guest's VFPv2 instructions. Arithmetic is computed bit-exactly by
// the soft float (SoftFloat.h); it lends the host's floating-point unit only operations whose results are
// exact, so the host's rounding and flush-to-zero controls never change a guest result.
//
// Each executor runs one instruction word at `pc` (the caller has already evaluated the condition) and
// reports Continue (r15 = pc + 4), MemoryFault (r15 = pc, detail = faulting address) or, for anything it
// does not execute, Fallback with reason UnsupportedOperation, detail = word and r15 = pc.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace wexor::recomp::a32 {

// Single-precision data processing; double-precision words accepted by VfpBinary64Supported go on to
// ExecuteVfpBinary64. Falls back unless the condition is not 0xF and FPSCR has no vector length, stride
// or trap enable set.
ExecutionResult ExecuteVfpScalar(std::uint32_t word, std::uint32_t pc, GuestState& state);

// Double-precision data processing (d0..d15 only); same preconditions as ExecuteVfpScalar.
ExecutionResult ExecuteVfpBinary64(std::uint32_t word, std::uint32_t pc, GuestState& state);

// True for exactly the double-precision words ExecuteVfpBinary64 executes.
bool VfpBinary64Supported(std::uint32_t word);

// Register transfers (VMOV forms), VMRS/VMSR and VFP loads and stores (VLDR, VSTR, VLDM, VSTM,
// VPUSH, VPOP).
ExecutionResult ExecuteVfpTransport(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus);

}  // namespace wexor::recomp::a32
