// The ALU group of the A32 interpreter: data processing, multiplies, the supported media and saturating
// instructions, hints and barriers.

#include <bit>
#include <cstdint>
#include <limits>

#include "runtime/guest/cpu/A32Interpreter.h"
#include "runtime/guest/cpu/A32Shifter.h"

namespace wexor::recomp::a32::detail {
namespace {

std::int32_t AsSigned(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

std::int64_t SignedHalf(std::uint32_t value, bool top) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(top ? value >> 16 : value));
}

// Saturates to the signed range of `bits` bits (1..32); sets *saturated when it clamps.
std::int64_t SignedSaturate(std::int64_t value, std::uint32_t bits, bool* saturated) {
    const std::int64_t max = (std::int64_t{1} << (bits - 1)) - 1;
    const std::int64_t min = -(std::int64_t{1} << (bits - 1));
    if (value > max) {
        *saturated = true;
        return max;
    }
    if (value < min) {
        *saturated = true;
        return min;
    }
    return value;
}

// Saturates to the unsigned range of `bits` bits (0..31).
std::int64_t UnsignedSaturate(std::int64_t value, std::uint32_t bits, bool* saturated) {
    const std::int64_t max = (std::int64_t{1} << bits) - 1;
    if (value > max) {
        *saturated = true;
        return max;
    }
    if (value < 0) {
        *saturated = true;
        return 0;
    }
    return value;
}

std::uint32_t LongLow(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}
std::uint32_t LongHigh(std::uint64_t value) {
    return static_cast<std::uint32_t>(value >> 32);
}

std::uint64_t ReadLong(const GuestState& state, std::uint32_t lo, std::uint32_t hi) {
    return (static_cast<std::uint64_t>(state.r[hi]) << 32) | state.r[lo];
}

void WriteLong(GuestState& state, std::uint32_t lo, std::uint32_t hi, std::uint64_t value) {
    state.r[lo] = LongLow(value);
    state.r[hi] = LongHigh(value);
}

void SetQ(GuestState& state) {
    state.cpsr |= kCpsrQ;
}

// MUL, MLA, MLS: Rd = bits 19..16, Ra = bits 15..12, Rs = bits 11..8, Rm = bits 3..0. False when the word
// is none of them; a result aimed at r15 is not executed.
bool TryMultiplyWord(std::uint32_t word, std::uint32_t pc, GuestState& state, ExecutionResult* result) {
    const bool multiply_accumulate = (word & 0x0FC000F0u) == 0x00000090u;  // MUL, MLA
    const bool multiply_subtract = (word & 0x0FF000F0u) == 0x00600090u;    // MLS
    if (!multiply_accumulate && !multiply_subtract) {
        return false;
    }
    const std::uint32_t rd = Bits(word, 19, 16);
    const std::uint32_t ra = Bits(word, 15, 12);
    const std::uint32_t rs = Bits(word, 11, 8);
    const std::uint32_t rm = word & 15u;
    if (rd == kRegPc) {
        *result = CoreFallback(word, pc);
        return true;
    }
    const std::uint32_t product = ReadRegister(state, rm, pc) * ReadRegister(state, rs, pc);
    if (multiply_subtract) {
        state.r[rd] = ReadRegister(state, ra, pc) - product;
        *result = Next(state, pc);
        return true;
    }
    std::uint32_t value = product;
    if (Bit(word, 21)) {
        value += ReadRegister(state, ra, pc);
    }
    state.r[rd] = value;
    if (Bit(word, 20)) {
        SetNZ(state, value);
    }
    *result = Next(state, pc);
    return true;
}

// UMAAL, UMULL, UMLAL, SMULL, SMLAL: RdHi = bits 19..16, RdLo = bits 15..12, Rs = bits 11..8,
// Rm = bits 3..0. False when the word is none of them; a result aimed at r15 is not executed.
bool TryMultiplyLong(std::uint32_t word, std::uint32_t pc, GuestState& state, ExecutionResult* result) {
    const bool double_accumulate = (word & 0x0FF000F0u) == 0x00400090u;  // UMAAL
    if (!double_accumulate && (word & 0x0F8000F0u) != 0x00800090u) {
        return false;
    }
    const std::uint32_t rd_hi = Bits(word, 19, 16);
    const std::uint32_t rd_lo = Bits(word, 15, 12);
    const std::uint32_t rs = ReadRegister(state, Bits(word, 11, 8), pc);
    const std::uint32_t rm = ReadRegister(state, word & 15u, pc);
    if (rd_lo == kRegPc || rd_hi == kRegPc) {
        *result = CoreFallback(word, pc);
        return true;
    }
    std::uint64_t value = 0;
    if (double_accumulate) {
        value = static_cast<std::uint64_t>(rm) * rs + state.r[rd_lo] + state.r[rd_hi];
    } else {
        if (Bit(word, 22)) {
            value = static_cast<std::uint64_t>(static_cast<std::int64_t>(AsSigned(rm)) * AsSigned(rs));
        } else {
            value = static_cast<std::uint64_t>(rm) * rs;
        }
        if (Bit(word, 21)) {
            value += ReadLong(state, rd_lo, rd_hi);
        }
    }
    WriteLong(state, rd_lo, rd_hi, value);
    if (Bit(word, 20) && !double_accumulate) {
        SetFlag(state, kCpsrN, (value >> 63) != 0);
        SetFlag(state, kCpsrZ, value == 0);
    }
    *result = Next(state, pc);
    return true;
}

// The signed 16 x 16 multiplies SMLAxy, SMLALxy, SMULxy: Rd (RdHi) = bits 19..16, Ra (RdLo) = bits 15..12,
// Rs = bits 11..8, Rm = bits 3..0; x (bit 5) picks the half of Rm, y (bit 6) that of Rs. SMLAWy and
// SMULWy are left to the host. False when the word is none of them.
bool TryMultiplyHalves(std::uint32_t word, std::uint32_t pc, GuestState& state, ExecutionResult* result) {
    if ((word & 0x0F900090u) != 0x01000080u) {
        return false;
    }
    const std::uint32_t rd = Bits(word, 19, 16);
    const std::uint32_t ra = Bits(word, 15, 12);
    const std::uint32_t rd_hi = rd;
    const std::uint32_t rd_lo = ra;
    const std::uint32_t rs = ReadRegister(state, Bits(word, 11, 8), pc);
    const std::uint32_t rm = ReadRegister(state, word & 15u, pc);
    const std::int64_t product = SignedHalf(rm, Bit(word, 5)) * SignedHalf(rs, Bit(word, 6));
    switch (Bits(word, 22, 21)) {
        case 0: {  // SMLAxy
            if (rd == kRegPc) {
                break;
            }
            const std::int64_t sum = product + AsSigned(ReadRegister(state, ra, pc));
            if (sum > std::numeric_limits<std::int32_t>::max() || sum < std::numeric_limits<std::int32_t>::min()) {
                SetQ(state);
            }
            state.r[rd] = static_cast<std::uint32_t>(sum);
            *result = Next(state, pc);
            return true;
        }
        case 2: {  // SMLALxy
            if (rd_lo == kRegPc || rd_hi == kRegPc) {
                break;
            }
            WriteLong(state, rd_lo, rd_hi, ReadLong(state, rd_lo, rd_hi) + static_cast<std::uint64_t>(product));
            *result = Next(state, pc);
            return true;
        }
        case 3:  // SMULxy
            if (rd == kRegPc) {
                break;
            }
            state.r[rd] = static_cast<std::uint32_t>(product);
            *result = Next(state, pc);
            return true;
        default:  // SMLAWy, SMULWy
            break;
    }
    *result = CoreFallback(word, pc);
    return true;
}

// SMLALD, SMLSLD: RdHi = bits 19..16, RdLo = bits 15..12, Rm = bits 11..8 (halves swapped when bit 5 is
// set), Rn = bits 3..0. False when the word is neither; a result aimed at r15 is not executed.
bool TryMultiplyDual(std::uint32_t word, std::uint32_t pc, GuestState& state, ExecutionResult* result) {
    if ((word & 0x0FF000D0u) != 0x07400010u && (word & 0x0FF000D0u) != 0x07400050u) {
        return false;
    }
    const std::uint32_t rd_hi = Bits(word, 19, 16);
    const std::uint32_t rd_lo = Bits(word, 15, 12);
    if (rd_lo == kRegPc || rd_hi == kRegPc) {
        *result = CoreFallback(word, pc);
        return true;
    }
    const std::uint32_t rm = ReadRegister(state, Bits(word, 11, 8), pc);
    const std::uint32_t rn = ReadRegister(state, word & 15u, pc);
    const std::uint32_t operand = Bit(word, 5) ? RotateRight(rm, 16) : rm;
    const std::int64_t low = SignedHalf(rn, false) * SignedHalf(operand, false);
    const std::int64_t high = SignedHalf(rn, true) * SignedHalf(operand, true);
    const std::int64_t sum = Bit(word, 6) ? low - high : low + high;
    WriteLong(state, rd_lo, rd_hi, ReadLong(state, rd_lo, rd_hi) + static_cast<std::uint64_t>(sum));
    *result = Next(state, pc);
    return true;
}

// Multiplies; false when the word is not one of them.
bool TryMultiply(std::uint32_t word, std::uint32_t pc, GuestState& state, ExecutionResult* result) {
    return TryMultiplyWord(word, pc, state, result) || TryMultiplyLong(word, pc, state, result) ||
           TryMultiplyHalves(word, pc, state, result) || TryMultiplyDual(word, pc, state, result);
}

std::uint32_t ReverseBytes(std::uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Media, saturating and move-wide instructions; false when the word is not one of them.
bool TryMedia(std::uint32_t word, std::uint32_t pc, GuestState& state, ExecutionResult* result) {
    const std::uint32_t rd = Bits(word, 15, 12);
    const std::uint32_t rn_index = Bits(word, 19, 16);
    const std::uint32_t rm = ReadRegister(state, word & 15u, pc);
    std::uint32_t value = 0;
    bool saturated = false;

    if ((word & 0x0FFF0FF0u) == 0x016F0F10u) {  // CLZ
        value = rm == 0 ? 32u : static_cast<std::uint32_t>(std::countl_zero(rm));
    } else if ((word & 0x0FFF0FF0u) == 0x06BF0F30u) {  // REV
        value = ReverseBytes(rm);
    } else if ((word & 0x0FFF0FF0u) == 0x06BF0FB0u) {  // REV16
        value = ((rm >> 8) & 0x00FF00FFu) | ((rm << 8) & 0xFF00FF00u);
    } else if ((word & 0x0FFF0FF0u) == 0x06FF0FB0u) {  // REVSH
        value = static_cast<std::uint32_t>(static_cast<std::int32_t>(
            static_cast<std::int16_t>(static_cast<std::uint16_t>(((rm & 0xFFu) << 8) | ((rm >> 8) & 0xFFu)))));
    } else if ((word & 0x0F8003F0u) == 0x06800070u) {
        // SXTB16, SXTB, SXTH, UXTB16, UXTB, UXTH and their accumulating forms (Rn != r15).
        const std::uint32_t source = RotateRight(rm, Bits(word, 11, 10) * 8u);
        const bool accumulate = rn_index != kRegPc;
        const std::uint32_t rn = accumulate ? state.r[rn_index] : 0u;
        switch (Bits(word, 22, 20)) {
            case 0:  // SXTB16 (SXTAB16 falls back)
                if (accumulate) {
                    return false;
                }
                value = (static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(source))) &
                         0xFFFFu) |
                        (static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(source >> 16)))
                         << 16);
                break;
            case 2:
                value = rn + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(source)));
                break;
            case 3:
                value = rn + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(source)));
                break;
            case 4:  // UXTB16 (UXTAB16 falls back)
                if (accumulate) {
                    return false;
                }
                value = source & 0x00FF00FFu;
                break;
            case 6:
                value = rn + (source & 0xFFu);
                break;
            case 7:
                value = rn + (source & 0xFFFFu);
                break;
            default:
                return false;
        }
    } else if ((word & 0x0FF00030u) == 0x06800010u) {  // PKHBT, PKHTB
        const std::uint32_t rn = ReadRegister(state, rn_index, pc);
        const std::uint32_t amount = Bits(word, 11, 7);
        if (Bit(word, 6)) {
            value = (rn & 0xFFFF0000u) | (ArithmeticShiftRight(rm, amount == 0 ? 32u : amount) & 0xFFFFu);
        } else {
            value = (rn & 0xFFFFu) | ((rm << amount) & 0xFFFF0000u);
        }
    } else if ((word & 0x0FE00030u) == 0x06A00010u || (word & 0x0FE00030u) == 0x06E00010u) {  // SSAT, USAT
        const std::uint32_t amount = Bits(word, 11, 7);
        const std::uint32_t shifted =
            Bit(word, 6) ? ArithmeticShiftRight(rm, amount == 0 ? 32u : amount) : (rm << amount);
        const std::uint32_t sat_imm = Bits(word, 20, 16);
        const std::int64_t operand = AsSigned(shifted);
        const std::int64_t clamped = Bit(word, 22) ? UnsignedSaturate(operand, sat_imm, &saturated)
                                                   : SignedSaturate(operand, sat_imm + 1u, &saturated);
        value = static_cast<std::uint32_t>(clamped);
    } else if ((word & 0x0F9000F0u) == 0x01000050u) {  // QADD, QSUB, QDADD, QDSUB
        const std::int64_t rn = AsSigned(ReadRegister(state, rn_index, pc));
        const std::int64_t second = Bit(word, 22) ? SignedSaturate(rn * 2, 32, &saturated) : rn;
        const std::int64_t total =
            Bit(word, 21) ? std::int64_t{AsSigned(rm)} - second : std::int64_t{AsSigned(rm)} + second;
        const std::int64_t clamped = SignedSaturate(total, 32, &saturated);
        value = static_cast<std::uint32_t>(clamped);
    } else if ((word & 0x0FF00FF0u) == 0x06600FF0u) {  // UQSUB8
        const std::uint32_t rn = ReadRegister(state, rn_index, pc);
        for (std::uint32_t shift = 0; shift < 32; shift += 8) {
            const std::uint32_t x = (rn >> shift) & 0xFFu;
            const std::uint32_t y = (rm >> shift) & 0xFFu;
            value |= (x > y ? x - y : 0u) << shift;
        }
    } else if ((word & 0x0FF00000u) == 0x03000000u) {  // MOVW
        value = (Bits(word, 19, 16) << 12) | (word & 0xFFFu);
    } else if ((word & 0x0FF00000u) == 0x03400000u) {  // MOVT
        value = (Bits(word, 19, 16) << 28) | ((word & 0xFFFu) << 16) | (state.r[rd] & 0xFFFFu);
    } else {
        return false;
    }
    if (rd == kRegPc) {
        // These write r15 only in unpredictable encodings; the host decides.
        *result = CoreFallback(word, pc);
        return true;
    }
    if (saturated) {
        SetQ(state);
    }
    state.r[rd] = value;
    *result = Next(state, pc);
    return true;
}

// The 16 data-processing operations with the shifter operand.
ExecutionResult DataProcessing(std::uint32_t word, std::uint32_t pc, GuestState& state) {
    const std::uint32_t opcode = Bits(word, 24, 21);
    const bool test_only = (opcode & 0xCu) == 0x8u;  // TST, TEQ, CMP, CMN
    const bool set_flags = Bit(word, 20) || test_only;
    const std::uint32_t rd = Bits(word, 15, 12);
    const std::uint32_t rn = ReadRegister(state, Bits(word, 19, 16), pc);
    const ShifterOperand operand = DataProcessingOperand(word, pc, state);
    const bool carry_in = CarryFlag(state);

    bool arithmetic = true;
    AddResult sum{0, false, false};
    switch (opcode) {
        case 0x2:
        case 0xA:
            sum = AddWithCarry(rn, ~operand.value, true);
            break;  // SUB, CMP
        case 0x3:
            sum = AddWithCarry(operand.value, ~rn, true);
            break;  // RSB
        case 0x4:
        case 0xB:
            sum = AddWithCarry(rn, operand.value, false);
            break;  // ADD, CMN
        case 0x5:
            sum = AddWithCarry(rn, operand.value, carry_in);
            break;  // ADC
        case 0x6:
            sum = AddWithCarry(rn, ~operand.value, carry_in);
            break;  // SBC
        case 0x7:
            sum = AddWithCarry(operand.value, ~rn, carry_in);
            break;  // RSC
        default: {
            arithmetic = false;
            std::uint32_t value = 0;
            switch (opcode) {
                case 0x0:
                case 0x8:
                    value = rn & operand.value;
                    break;  // AND, TST
                case 0x1:
                case 0x9:
                    value = rn ^ operand.value;
                    break;  // EOR, TEQ
                case 0xC:
                    value = rn | operand.value;
                    break;  // ORR
                case 0xD:
                    value = operand.value;
                    break;  // MOV
                case 0xE:
                    value = rn & ~operand.value;
                    break;  // BIC
                default:
                    value = ~operand.value;
                    break;  // MVN
            }
            sum.value = value;
            break;
        }
    }
    if (set_flags) {
        SetNZ(state, sum.value);
        if (arithmetic) {
            SetFlag(state, kCpsrC, sum.carry);
            SetFlag(state, kCpsrV, sum.overflow);
        } else if (operand.has_carry) {
            SetFlag(state, kCpsrC, operand.carry);
        }
    }
    if (test_only) {
        return Next(state, pc);
    }
    if (rd == kRegPc) {
        // No saved status register is restored: processor modes are not interpreted.
        return BranchTo(state, sum.value);
    }
    state.r[rd] = sum.value;
    return Next(state, pc);
}

}  // namespace

ExecutionResult ExecuteCoreAlu(std::uint32_t word, std::uint32_t pc, GuestState& state) {
    const std::uint32_t condition = Bits(word, 31, 28);
    if (word == 0xF57FF01Fu) {  // CLREX
        ClearExclusive(state);
        return Next(state, pc);
    }
    if (word >= 0xF57FF040u && word <= 0xF57FF06Fu) {  // DSB, DMB, ISB: ordering is the bus's business
        return Next(state, pc);
    }
    if ((word & 0x0FFFFF00u) == 0x0320F000u && condition != 0xFu && (word & 0xF0u) != 0xF0u) {
        const std::uint32_t hint = word & 0xFFu;
        if (hint == 2u || hint == 3u) {  // WFE, WFI
            state.r[kRegPc] = pc + 4u;
            return ExecutionResult::Make(ExecutionResultKind::Wait, pc + 4u, word);
        }
        return Next(state, pc);
    }
    if (condition == 0xFu) {
        return CoreFallback(word, pc);
    }
    // Data processing outside the test-and-compare space without S shares no encoding with the
    // instructions recognised before it, so the common case goes straight there.
    if (Bits(word, 27, 26) == 0 && (Bit(word, 25) || !Bit(word, 4) || !Bit(word, 7)) &&
        ((Bits(word, 24, 21) & 0xCu) != 0x8u || Bit(word, 20))) {
        return DataProcessing(word, pc, state);
    }

    ExecutionResult result;
    if (TryMultiply(word, pc, state, &result) || TryMedia(word, pc, state, &result)) {
        return result;
    }

    if (Bits(word, 27, 26) != 0) {
        return CoreFallback(word, pc);
    }
    const bool immediate = Bit(word, 25);
    if (!immediate && Bit(word, 4) && Bit(word, 7)) {
        return CoreFallback(word, pc);  // multiplies and the extra loads and stores
    }
    if ((Bits(word, 24, 21) & 0xCu) == 0x8u && !Bit(word, 20)) {
        return CoreFallback(word, pc);  // MRS, MSR, BX and the rest of the test-and-compare space without S
    }
    return DataProcessing(word, pc, state);
}

}  // namespace wexor::recomp::a32::detail
