#pragma once

// The A32 shifter and flag arithmetic shared by the single-instruction executors and the block executor.
// Everything works on unsigned 32-bit values so that no guest value can cause undefined behaviour.

#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace wexor::recomp::a32::detail {

// A shifter operand; has_carry is false when the shifter leaves C alone.
struct ShifterOperand {
    std::uint32_t value = 0;
    bool has_carry = false;
    bool carry = false;
};

constexpr std::uint32_t Bits(std::uint32_t word, unsigned high, unsigned low) {
    return (word >> low) & ((high - low == 31) ? 0xFFFFFFFFu : ((1u << (high - low + 1)) - 1u));
}

constexpr bool Bit(std::uint32_t word, unsigned bit) {
    return ((word >> bit) & 1u) != 0;
}

constexpr std::uint32_t RotateRight(std::uint32_t value, std::uint32_t amount) {
    amount &= 31u;
    return amount == 0 ? value : (value >> amount) | (value << (32u - amount));
}

constexpr std::uint32_t ArithmeticShiftRight(std::uint32_t value, std::uint32_t amount) {
    if (amount >= 32u) {
        return (value & 0x80000000u) != 0 ? 0xFFFFFFFFu : 0u;
    }
    if (amount == 0) {
        return value;
    }
    const std::uint32_t shifted = value >> amount;
    return (value & 0x80000000u) != 0 ? shifted | ~(0xFFFFFFFFu >> amount) : shifted;
}

// Registers read as operands: r15 reads as the instruction's address + 8.
inline std::uint32_t ReadRegister(const GuestState& state, std::uint32_t index, std::uint32_t pc) {
    return index == kRegPc ? pc + 8u : state.r[index];
}

inline bool CarryFlag(const GuestState& state) {
    return (state.cpsr & kCpsrC) != 0;
}

// The 8-bit immediate rotated right by twice the 4-bit rotation.
constexpr ShifterOperand ImmediateOperand(std::uint32_t word) {
    const std::uint32_t rotation = Bits(word, 11, 8) * 2u;
    const std::uint32_t value = RotateRight(word & 0xFFu, rotation);
    return ShifterOperand{value, rotation != 0, (value & 0x80000000u) != 0};
}

// A register shifted by an immediate amount (type 0 LSL, 1 LSR, 2 ASR, 3 ROR; ROR #0 is RRX).
// Always inlined: the interpreters' hot paths call it with the shift type known or predictable.
[[gnu::always_inline]] constexpr ShifterOperand ShiftByImmediate(std::uint32_t value, std::uint32_t type,
                                                                 std::uint32_t amount, bool carry_in) {
    switch (type & 3u) {
        case 0:
            if (amount == 0) {
                return ShifterOperand{value, false, false};
            }
            return ShifterOperand{value << amount, true, ((value >> (32u - amount)) & 1u) != 0};
        case 1:
            if (amount == 0) {
                return ShifterOperand{0, true, (value & 0x80000000u) != 0};
            }
            return ShifterOperand{value >> amount, true, ((value >> (amount - 1u)) & 1u) != 0};
        case 2:
            if (amount == 0) {
                amount = 32;
            }
            return ShifterOperand{ArithmeticShiftRight(value, amount), true,
                                  ((ArithmeticShiftRight(value, amount - 1u)) & 1u) != 0};
        default:
            if (amount == 0) {
                return ShifterOperand{(value >> 1) | (carry_in ? 0x80000000u : 0u), true, (value & 1u) != 0};
            }
            return ShifterOperand{RotateRight(value, amount), true, ((value >> (amount - 1u)) & 1u) != 0};
    }
}

// A register shifted by the bottom byte of another register.
constexpr ShifterOperand ShiftByRegister(std::uint32_t value, std::uint32_t type, std::uint32_t amount) {
    amount &= 0xFFu;
    if (amount == 0) {
        return ShifterOperand{value, false, false};
    }
    switch (type & 3u) {
        case 0:
            if (amount < 32u) {
                return ShifterOperand{value << amount, true, ((value >> (32u - amount)) & 1u) != 0};
            }
            return ShifterOperand{0, true, amount == 32u && (value & 1u) != 0};
        case 1:
            if (amount < 32u) {
                return ShifterOperand{value >> amount, true, ((value >> (amount - 1u)) & 1u) != 0};
            }
            return ShifterOperand{0, true, amount == 32u && (value & 0x80000000u) != 0};
        case 2:
            if (amount < 32u) {
                return ShifterOperand{ArithmeticShiftRight(value, amount), true, ((value >> (amount - 1u)) & 1u) != 0};
            }
            return ShifterOperand{ArithmeticShiftRight(value, 32), true, (value & 0x80000000u) != 0};
        default: {
            const std::uint32_t rotation = amount & 31u;
            if (rotation == 0) {
                return ShifterOperand{value, true, (value & 0x80000000u) != 0};
            }
            return ShifterOperand{RotateRight(value, rotation), true, ((value >> (rotation - 1u)) & 1u) != 0};
        }
    }
}

// The shifter operand of a data-processing word: immediate (bit 25), register shifted by an immediate,
// or register shifted by a register (bit 4).
inline ShifterOperand DataProcessingOperand(std::uint32_t word, std::uint32_t pc, const GuestState& state) {
    if (Bit(word, 25)) {
        return ImmediateOperand(word);
    }
    const std::uint32_t rm = ReadRegister(state, word & 15u, pc);
    const std::uint32_t type = Bits(word, 6, 5);
    if (Bit(word, 4)) {
        return ShiftByRegister(rm, type, ReadRegister(state, Bits(word, 11, 8), pc));
    }
    return ShiftByImmediate(rm, type, Bits(word, 11, 7), CarryFlag(state));
}

// a + b + carry_in with the carry out and the signed overflow.
struct AddResult {
    std::uint32_t value;
    bool carry;
    bool overflow;
};

constexpr AddResult AddWithCarry(std::uint32_t a, std::uint32_t b, bool carry_in) {
    const std::uint64_t wide = static_cast<std::uint64_t>(a) + b + (carry_in ? 1u : 0u);
    const std::uint32_t value = static_cast<std::uint32_t>(wide);
    const bool overflow = ((~(a ^ b) & (a ^ value)) & 0x80000000u) != 0;
    return AddResult{value, (wide >> 32) != 0, overflow};
}

inline void SetNZ(GuestState& state, std::uint32_t value) {
    state.cpsr = (state.cpsr & ~(kCpsrN | kCpsrZ)) | (value & 0x80000000u) | (value == 0 ? kCpsrZ : 0u);
}

inline void SetFlag(GuestState& state, std::uint32_t flag, bool on) {
    state.cpsr = on ? (state.cpsr | flag) : (state.cpsr & ~flag);
}

// Results of the single-instruction executors; each keeps r15 equal to the result's pc except Fallback.
inline ExecutionResult Next(GuestState& state, std::uint32_t pc) {
    state.r[kRegPc] = pc + 4u;
    return ExecutionResult::Make(ExecutionResultKind::Continue, pc + 4u);
}

inline ExecutionResult BranchTo(GuestState& state, std::uint32_t target) {
    state.r[kRegPc] = target;
    return ExecutionResult::Make(ExecutionResultKind::Branch, target);
}

inline ExecutionResult MemoryFaultAt(GuestState& state, std::uint32_t pc, std::uint32_t address) {
    state.r[kRegPc] = pc;
    return ExecutionResult::Make(ExecutionResultKind::MemoryFault, pc, address);
}

constexpr ExecutionResult CoreFallback(std::uint32_t word, std::uint32_t pc) {
    return ExecutionResult::Make(ExecutionResultKind::Fallback, pc, word, FallbackReason::CoreInstruction);
}

}  // namespace wexor::recomp::a32::detail
