// The core A32 entry point and the system group (MRS, MSR, barriers, thread-pointer read).

#include "runtime/guest/cpu/A32Interpreter.h"

#include <atomic>

#include "runtime/guest/cpu/A32Shifter.h"

namespace wexor::recomp::a32 {
namespace {

using detail::Bits;

// The system instructions; false when the word is not one of them (or names r15 as destination, or has
// condition 0xF), so the ALU and memory groups decide.
bool TryExecuteSystem(std::uint32_t word, std::uint32_t pc, GuestState& state, ExecutionResult* result) {
    const std::uint32_t rd = Bits(word, 15, 12);
    if ((word & 0x0FBF0FFFu) == 0x010F0000u) {
        // MRS; the saved-status form reads cpsr too, since modes are never interpreted.
        if (rd == kRegPc) {
            return false;
        }
        state.r[rd] = state.cpsr;
        *result = detail::Next(state, pc);
        return true;
    }
    if ((word & 0x0FFFFFF0u) == 0x0128F000u) {
        // MSR to the flags field from a register.
        const std::uint32_t rm = detail::ReadRegister(state, word & 15u, pc);
        state.cpsr = (state.cpsr & 0x00FFFFFFu) | (rm & 0xFF000000u);
        *result = detail::Next(state, pc);
        return true;
    }
    if (Bits(word, 31, 28) == 0xFu || rd == kRegPc) {
        return false;
    }
    switch (word & 0x0FFF0FFFu) {
        case 0x0E070F9Au:  // CP15 data synchronisation barrier
        case 0x0E070FBAu:  // CP15 data memory barrier
            std::atomic_thread_fence(std::memory_order_seq_cst);
            *result = detail::Next(state, pc);
            return true;
        case 0x0E1D0F70u:  // MRC p15, 0, Rd, c13, c0, 3: the user read-only thread ID
            state.r[rd] = state.thread_pointer;
            *result = detail::Next(state, pc);
            return true;
        default:
            return false;
    }
}

}  // namespace

ExecutionResult ExecuteCore(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    ExecutionResult result;
    if (TryExecuteSystem(word, pc, state, &result)) {
        return result;
    }
    result = detail::ExecuteCoreAlu(word, pc, state);
    if (result.kind != ExecutionResultKind::Fallback) {
        return result;
    }
    return detail::ExecuteCoreMemory(word, pc, state, bus);
}

namespace detail {

ExecutionResult ExecuteCoreSystem(std::uint32_t word, std::uint32_t pc, GuestState& state) {
    ExecutionResult result;
    if (TryExecuteSystem(word, pc, state, &result)) {
        return result;
    }
    return CoreFallback(word, pc);
}

}  // namespace detail
}  // namespace wexor::recomp::a32
