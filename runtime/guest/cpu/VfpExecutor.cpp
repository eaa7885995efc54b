// The VFP executors: register transfers, loads and stores, and scalar arithmetic through the soft float.

#include "runtime/guest/cpu/VfpExecutor.h"

#include "runtime/guest/cpu/SoftFloat.h"

namespace wexor::recomp::a32 {

namespace {

// Vector length and stride, and every trap enable: the scalar executors run only without them.
constexpr std::uint32_t kFpscrUnsupportedControls = 0x00379F00;
// N, Z, C and V sit in the same four top bits of FPSCR and CPSR, so VMRS can use this one mask on
// both.
constexpr std::uint32_t kFpscrNzcvMask = 0xF0000000;

ExecutionResult Executed(std::uint32_t pc, GuestState& state) {
    state.r[kRegPc] = pc + 4;
    return ExecutionResult::Make(ExecutionResultKind::Continue, pc + 4);
}

// Hands the word back with the guest PC still on it. Callers refuse before they change a register
// or memory, so whoever takes the fallback sees the state as it was before the instruction.
ExecutionResult Refused(std::uint32_t word, std::uint32_t pc, GuestState& state) {
    state.r[kRegPc] = pc;
    return ExecutionResult::Make(ExecutionResultKind::Fallback, pc, word, FallbackReason::UnsupportedOperation);
}

// `address` is the guest address of the access that failed, not the PC. The PC stays on the
// instruction, but words a multi-word transfer has already moved are not undone here.
ExecutionResult Faulted(std::uint32_t pc, std::uint32_t address, GuestState& state) {
    state.r[kRegPc] = pc;
    return ExecutionResult::Make(ExecutionResultKind::MemoryFault, pc, address);
}

// `count` must stay below 32, since shifting a 32-bit one by 32 is undefined. For example,
// Bits(word, 12, 4) shifts right by 12 and keeps the low four bits with the mask 0xF.
constexpr std::uint32_t Bits(std::uint32_t word, int low, int count) {
    return (word >> low) & ((1u << count) - 1u);
}
// The executors below only reject the value 0xF, which is not a condition. They do not test the
// others against the flags, so a word passed in runs whatever its condition says.
constexpr std::uint32_t ConditionField(std::uint32_t word) {
    return word >> 28;
}

// Register fields of the VFPv2 encoding.
constexpr std::uint32_t FieldVd(std::uint32_t word) {
    return Bits(word, 12, 4);
}
constexpr std::uint32_t FieldVn(std::uint32_t word) {
    return Bits(word, 16, 4);
}
constexpr std::uint32_t FieldVm(std::uint32_t word) {
    return Bits(word, 0, 4);
}
constexpr std::uint32_t FieldD(std::uint32_t word) {
    return Bits(word, 22, 1);
}
constexpr std::uint32_t FieldN(std::uint32_t word) {
    return Bits(word, 7, 1);
}
constexpr std::uint32_t FieldM(std::uint32_t word) {
    return Bits(word, 5, 1);
}
// A single register number has its extra bit at the bottom: Vd = 2 with D = 1 is s5, (2 << 1) | 1.
// Double registers use the four-bit field alone, so there the extra bit has to be checked for
// zero.
constexpr std::uint32_t SingleD(std::uint32_t word) {
    return (FieldVd(word) << 1) | FieldD(word);
}
constexpr std::uint32_t SingleN(std::uint32_t word) {
    return (FieldVn(word) << 1) | FieldN(word);
}
constexpr std::uint32_t SingleM(std::uint32_t word) {
    return (FieldVm(word) << 1) | FieldM(word);
}

// The arithmetic executors ask this before any work. ExecuteVfpTransport tests only the condition,
// so VMRS and VMSR still run while these controls are set, and a VMSR can clear them.
bool Runnable(std::uint32_t word, const GuestState& state) {
    return ConditionField(word) != 0xF && (state.fpscr & kFpscrUnsupportedControls) == 0;
}

// Double register i shares storage with singles 2i and 2i + 1, low word first: d1 is s2 (low) and
// s3 (high). Indexes come from four-bit fields, so the highest word touched is 31.
std::uint64_t ReadDouble(const GuestState& state, std::uint32_t index) {
    return (static_cast<std::uint64_t>(state.vfp[2 * index + 1]) << 32) | state.vfp[2 * index];
}

// Keeps the layout ReadDouble expects. Writing 1.0, 0x3FF0000000000000, to d1 leaves 0 in s2 and
// 0x3FF00000 in s3.
void WriteDouble(GuestState& state, std::uint32_t index, std::uint64_t value) {
    state.vfp[2 * index] = static_cast<std::uint32_t>(value);
    state.vfp[2 * index + 1] = static_cast<std::uint32_t>(value >> 32);
}

// Flags are only ORed in, so one that is set stays set through later exact operations until VMSR
// writes the register. The mask keeps other bits of `flags` out of the controls and NZCV.
void RaiseFlags(GuestState& state, std::uint32_t flags) {
    state.fpscr |= flags & kFloatCumulativeMask;
}

// Unlike the cumulative flags, NZCV is replaced by each comparison. `nzcv` holds the four flags in
// its low bits: an equal result, 0110 (Z and C), becomes 0x60000000. No CPSR bit changes until a
// VMRS copies them.
void WriteCompare(GuestState& state, const CompareResult& result) {
    state.fpscr = (state.fpscr & ~kFpscrNzcvMask) | (result.nzcv << 28);
    RaiseFlags(state, result.flags);
}

// Data-processing groups: three-register operations, and the two-register ones (opc2 in bits 19..16).
constexpr std::uint32_t kThreeRegisterMask = 0x0FB00F50;
// Bit 7 is kept here, while the three-register mask drops it as N: in this group it is part of the
// opcode and tells VNEG (0x0EB10B40) from VSQRT (0x0EB10BC0). D, Vd, M, Vm and the condition are
// masked out.
constexpr std::uint32_t kTwoRegisterMask = 0x0FBF0FD0;

// These are the extra register bits. On a double operand they would select d16 to d31, which the
// 32-word register file does not hold; on a single operand they are the low bit of the number.
constexpr std::uint32_t kBit22D = 1u << 22;
constexpr std::uint32_t kBit7N = 1u << 7;
constexpr std::uint32_t kBit5M = 1u << 5;

}  // namespace

// Looks at the encoding only, not at the condition or FPSCR. A word matches at most one of the two
// switches, because the two-register group has bits 23, 21 and 20 all set and no three-register
// case does. Double forms not listed, such as VABS.F64, are refused later by ExecuteVfpScalar,
// whose own cases are single-precision encodings.
bool VfpBinary64Supported(std::uint32_t word) {
    switch (word & kThreeRegisterMask) {
        case 0x0E000B00:  // VMLA.F64
        case 0x0E000B40:  // VMLS.F64
        case 0x0E200B00:  // VMUL.F64
        case 0x0E300B00:  // VADD.F64
        case 0x0E300B40:  // VSUB.F64
        case 0x0E800B00:  // VDIV.F64
            // The mask above ignores these bits, so they are tested here: 0x0E700B00 also masks to
            // VADD.F64, but its D bit names d16 and it is turned down.
            return (word & (kBit22D | kBit7N | kBit5M)) == 0;
        default:
            break;
    }
    switch (word & kTwoRegisterMask) {
        case 0x0EB10B40:  // VNEG.F64
        case 0x0EB10BC0:  // VSQRT.F64
        case 0x0EB40B40:  // VCMP.F64
        case 0x0EB40BC0:  // VCMPE.F64
            // N is not tested, since bit 7 has already been matched as part of the opcode.
            return (word & (kBit22D | kBit5M)) == 0;
        case 0x0EB50B40:  // VCMP.F64 with zero
        case 0x0EB50BC0:  // VCMPE.F64 with zero
            // The comparison with zero has no second register, so the whole Vm field and M must be
            // zero.
            return (word & (kBit22D | kBit5M | 0xFu)) == 0;
        case 0x0EB70AC0:  // VCVT.F64.F32
        case 0x0EB80B40:  // VCVT.F64.U32
        case 0x0EB80BC0:  // VCVT.F64.S32
            // The source is a single register, whose number includes M, so only D has to be clear.
            return (word & kBit22D) == 0;
        case 0x0EB70BC0:  // VCVT.F32.F64
        case 0x0EBC0BC0:  // VCVT.U32.F64, towards zero
        case 0x0EBD0BC0:  // VCVT.S32.F64, towards zero
            // The reverse case: the destination is single and may use D, while the double source
            // needs M clear.
            return (word & kBit5M) == 0;
        default:
            return false;
    }
}

// Repeats the checks ExecuteVfpScalar makes, because it can also be called directly. Past them,
// the four-bit fields are valid double register numbers wherever the operand is a double.
ExecutionResult ExecuteVfpBinary64(std::uint32_t word, std::uint32_t pc, GuestState& state) {
    if (!Runnable(word, state) || !VfpBinary64Supported(word)) {
        return Refused(word, pc, state);
    }
    const Control control = Control::FromFpscr(state.fpscr);
    const std::uint32_t d = FieldVd(word);
    const std::uint32_t n = FieldVn(word);
    const std::uint32_t m = FieldVm(word);
    // The result is complete before it is stored, so the destination may also be one of the
    // sources.
    const auto write_result = [&](const FloatResult& result) {
        WriteDouble(state, d, result.bits);
        RaiseFlags(state, result.flags);
    };
    switch (word & kThreeRegisterMask) {
        case 0x0E000B00:
            // The destination is also the accumulator. The product is rounded before the sum, so
            // this must not become a fused operation, which rounds once and can differ in the last
            // bit.
            write_result(FloatMultiplyAdd(kBinary64, ReadDouble(state, d), ReadDouble(state, n), ReadDouble(state, m),
                                          false, false, control));
            return Executed(pc, state);
        case 0x0E000B40:
            write_result(FloatMultiplyAdd(kBinary64, ReadDouble(state, d), ReadDouble(state, n), ReadDouble(state, m),
                                          false, true, control));
            return Executed(pc, state);
        case 0x0E200B00:
            write_result(FloatMultiply(kBinary64, ReadDouble(state, n), ReadDouble(state, m), control));
            return Executed(pc, state);
        case 0x0E300B00:
            write_result(FloatAdd(kBinary64, ReadDouble(state, n), ReadDouble(state, m), control));
            return Executed(pc, state);
        case 0x0E300B40:
            write_result(FloatSubtract(kBinary64, ReadDouble(state, n), ReadDouble(state, m), control));
            return Executed(pc, state);
        case 0x0E800B00:
            write_result(FloatDivide(kBinary64, ReadDouble(state, n), ReadDouble(state, m), control));
            return Executed(pc, state);
        default:
            break;
    }
    switch (word & kTwoRegisterMask) {
        case 0x0EB10B40:
            // FloatNegate returns plain bits without flags, so this bypasses `write_result` and
            // leaves FPSCR alone.
            WriteDouble(state, d, FloatNegate(kBinary64, ReadDouble(state, m)));
            break;
        case 0x0EB10BC0:
            write_result(FloatSquareRoot(kBinary64, ReadDouble(state, m), control));
            break;
        case 0x0EB40B40:
        case 0x0EB40BC0:
            // Bit 7 separates VCMPE from VCMP and goes in as `signal_on_quiet_nan`: with it set, a
            // quiet NaN also raises invalid operation. The first operand is Vd, which is read here
            // and not written.
            WriteCompare(state,
                         FloatCompare(kBinary64, ReadDouble(state, d), ReadDouble(state, m), (word & 0x80u) != 0));
            break;
        case 0x0EB50B40:
        case 0x0EB50BC0:
            // The literal 0 is the bit pattern of +0.0.
            WriteCompare(state, FloatCompare(kBinary64, ReadDouble(state, d), 0, (word & 0x80u) != 0));
            break;
        case 0x0EB70AC0:
            write_result(Binary32ToBinary64(state.vfp[SingleM(word)], control));
            break;
        case 0x0EB80B40:
            write_result(FloatFromInt32(kBinary64, state.vfp[SingleM(word)], false, control));
            break;
        case 0x0EB80BC0:
            write_result(FloatFromInt32(kBinary64, state.vfp[SingleM(word)], true, control));
            break;
        case 0x0EB70BC0:
        case 0x0EBC0BC0:
        case 0x0EBD0BC0: {
            // Read before the single destination is written, since that may be half of this same
            // register, as in a conversion from d1 to s2.
            const std::uint64_t source = ReadDouble(state, m);
            // Bit 16 chooses the signed integer conversion: 0x0EBD0BC0 has it set, 0x0EBC0BC0 does
            // not. All three results fit the low 32 bits that are stored.
            const FloatResult result = (word & kTwoRegisterMask) == 0x0EB70BC0
                                           ? Binary64ToBinary32(source, control)
                                           : FloatToInt32(kBinary64, source, (word & 0x10000u) != 0, control);
            state.vfp[SingleD(word)] = static_cast<std::uint32_t>(result.bits);
            RaiseFlags(state, result.flags);
            break;
        }
        default:
            // VfpBinary64Supported lists the same encodings as these two switches. One added there
            // without a case here would end at this refusal, so change both together.
            return Refused(word, pc, state);
    }
    return Executed(pc, state);
}

ExecutionResult ExecuteVfpScalar(std::uint32_t word, std::uint32_t pc, GuestState& state) {
    if (!Runnable(word, state)) {
        return Refused(word, pc, state);
    }
    // Asked before the single-precision cases because the encoding alone does not separate the
    // groups by size: VCVT.F64.F32, 0x0EB70AC0, carries the single-precision marking but writes a
    // double.
    if (VfpBinary64Supported(word)) {
        return ExecuteVfpBinary64(word, pc, state);
    }
    const Control control = Control::FromFpscr(state.fpscr);
    const std::uint32_t sd = SingleD(word);
    const std::uint32_t sn = SingleN(word);
    const std::uint32_t sm = SingleM(word);
    const auto write_result = [&](const FloatResult& result) {
        state.vfp[sd] = static_cast<std::uint32_t>(result.bits);
        RaiseFlags(state, result.flags);
    };
    // The four forms differ only in the two signs. With sd = 10, sn = 2 and sm = 3, VMLA gives 16,
    // VMLS 4, VNMLS -4 and VNMLA -16. The accumulator is sd itself, read before it is overwritten.
    const auto multiply_add = [&](bool negate_accumulator, bool negate_product) {
        write_result(FloatMultiplyAdd(kBinary32, state.vfp[sd], state.vfp[sn], state.vfp[sm], negate_accumulator,
                                      negate_product, control));
    };
    switch (word & kThreeRegisterMask) {
        case 0x0E000A00:
            multiply_add(false, false);
            return Executed(pc, state);  // VMLA
        case 0x0E000A40:
            multiply_add(false, true);
            return Executed(pc, state);  // VMLS
        case 0x0E100A00:
            multiply_add(true, false);
            return Executed(pc, state);  // VNMLS
        case 0x0E100A40:
            multiply_add(true, true);
            return Executed(pc, state);  // VNMLA
        case 0x0E200A00:
            write_result(FloatMultiply(kBinary32, state.vfp[sn], state.vfp[sm], control));
            return Executed(pc, state);
        case 0x0E200A40: {  // VNMUL
            FloatResult product = FloatMultiply(kBinary32, state.vfp[sn], state.vfp[sm], control);
            // Negated after rounding, so the rounding direction applies to a x b. Towards plus
            // infinity, an inexact positive product is rounded up and its negation lands further
            // from zero; negating an operand first would give a different last bit.
            product.bits = FloatNegate(kBinary32, product.bits);
            write_result(product);
            return Executed(pc, state);
        }
        case 0x0E300A00:
            write_result(FloatAdd(kBinary32, state.vfp[sn], state.vfp[sm], control));
            return Executed(pc, state);
        case 0x0E300A40:
            write_result(FloatSubtract(kBinary32, state.vfp[sn], state.vfp[sm], control));
            return Executed(pc, state);
        case 0x0E800A00:
            write_result(FloatDivide(kBinary32, state.vfp[sn], state.vfp[sm], control));
            return Executed(pc, state);
        default:
            break;
    }
    switch (word & kTwoRegisterMask) {
        case 0x0EB00AC0:
            // Works on the sign bit alone, so a NaN keeps its payload and no flag is raised:
            // 0xBF800000 (-1.0) becomes 0x3F800000.
            state.vfp[sd] = state.vfp[sm] & 0x7FFFFFFFu;
            break;  // VABS
        case 0x0EB10A40:
            state.vfp[sd] = state.vfp[sm] ^ 0x80000000u;
            break;  // VNEG
        case 0x0EB10AC0:
            write_result(FloatSquareRoot(kBinary32, state.vfp[sm], control));
            break;
        case 0x0EB40A40:
        case 0x0EB40AC0:
            // As in the double form, bit 7 picks VCMPE, and Vd is the first operand rather than a
            // destination.
            WriteCompare(state, FloatCompare(kBinary32, state.vfp[sd], state.vfp[sm], (word & 0x80u) != 0));
            break;
        case 0x0EB80A40:
            write_result(FloatFromInt32(kBinary32, state.vfp[sm], false, control));
            break;
        case 0x0EB80AC0:
            write_result(FloatFromInt32(kBinary32, state.vfp[sm], true, control));
            break;
        case 0x0EBC0AC0:
            // The integer lands in the single register as raw bits. Only encodings with bit 7 set
            // are matched, the ones that round towards zero; VCVTR, which follows the FPSCR mode,
            // has it clear and is refused by the default.
            write_result(FloatToInt32(kBinary32, state.vfp[sm], false, control));
            break;
        case 0x0EBD0AC0:
            write_result(FloatToInt32(kBinary32, state.vfp[sm], true, control));
            break;
        default:
            return Refused(word, pc, state);
    }
    return Executed(pc, state);
}

namespace {

// The register list of VPUSH, VPOP, VLDM and VSTM as a run of words of `vfp`.
struct RegisterList {
    std::uint32_t first_word = 0;
    // Counted in 32-bit words for either register size, so two doubles make 4. Address steps are
    // therefore 4 * count throughout.
    std::uint32_t count = 0;
};

// Leaves `*list` untouched when it returns false. An accepted list is never empty and stays within
// the 32 words, so the transfer loops need no bounds checks. VPUSH {d8-d9} has Vd = 8 and an
// immediate of 4, giving first word 16 and count 4.
bool DecodeRegisterList(std::uint32_t word, RegisterList* list) {
    const std::uint32_t count = Bits(word, 0, 8);
    if (count == 0) {
        return false;
    }
    if (Bits(word, 8, 1) != 0) {
        const std::uint32_t first = FieldVd(word);
        // An odd count is the FLDMX/FSTMX form, which is not handled. The limit is in doubles: Vd
        // = 15 with 4 words would reach a seventeenth register, 15 + 2 > 16.
        if ((count & 1u) != 0 || FieldD(word) != 0 || first + count / 2 > 16) {
            return false;
        }
        *list = {2 * first, count};
        return true;
    }
    const std::uint32_t first = SingleD(word);
    // Three singles from s30 would need s32, 30 + 3 > 32, and are refused.
    if (first + count > 32) {
        return false;
    }
    *list = {first, count};
    return true;
}

// Faults report the address of the failed word; `*failed` receives it.
bool StoreWords(MemoryBus& bus, const GuestState& state, const RegisterList& list, std::uint32_t address,
                std::uint32_t* failed) {
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const std::uint32_t at = address + 4 * i;
        // Stops at the first word that fails; those before it stay in memory.
        if (!bus.Write32(at, state.vfp[list.first_word + i])) {
            *failed = at;
            return false;
        }
    }
    return true;
}

// Each register is written as its word arrives.
bool LoadWords(MemoryBus& bus, GuestState& state, const RegisterList& list, std::uint32_t address,
               std::uint32_t* failed) {
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const std::uint32_t at = address + 4 * i;
        std::uint32_t value = 0;
        if (!bus.Read32(at, &value)) {
            *failed = at;
            return false;
        }
        // Registers before a failed word keep their new values. The base register is the caller's
        // to update after success, so a load run again after a fault starts from the same address.
        state.vfp[list.first_word + i] = value;
    }
    return true;
}

// VLDR and VSTR, single or double. The base register is not written back, and a store relative to
// the PC is refused.
ExecutionResult ExecuteLoadStoreSingle(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    const bool load = Bits(word, 20, 1) != 0;
    const std::uint32_t rn = FieldVn(word);
    if (!load && rn == kRegPc) {
        return Refused(word, pc, state);
    }
    // The PC reads as the instruction's address plus 8 in ARM state. At 0x1000, an added immediate
    // of 2 gives 0x1008 + 8 = 0x1010.
    const std::uint32_t base = rn == kRegPc ? pc + 8 : state.r[rn];
    const std::uint32_t offset = Bits(word, 0, 8) * 4;
    const std::uint32_t address = Bits(word, 23, 1) != 0 ? base + offset : base - offset;
    if (Bits(word, 8, 1) != 0) {
        if (FieldD(word) != 0) {
            return Refused(word, pc, state);
        }
        const std::uint32_t d = FieldVd(word);
        // Starts as the first address and is passed to the bus, which can set it to the word that
        // failed.
        std::uint32_t fault = address;
        if (load) {
            std::uint64_t value = 0;
            if (!bus.Read64(address, &value, &fault)) {
                return Faulted(pc, fault, state);
            }
            // Reached only after the whole value was read, so a failed double load leaves both
            // halves of the register unchanged.
            WriteDouble(state, d, value);
        } else if (!bus.Write64(address, ReadDouble(state, d), &fault)) {
            return Faulted(pc, fault, state);
        }
        return Executed(pc, state);
    }
    const std::uint32_t sd = SingleD(word);
    if (load) {
        std::uint32_t value = 0;
        if (!bus.Read32(address, &value)) {
            return Faulted(pc, address, state);
        }
        state.vfp[sd] = value;
    } else if (!bus.Write32(address, state.vfp[sd])) {
        return Faulted(pc, address, state);
    }
    return Executed(pc, state);
}

}  // namespace

// Tries the encodings from the most exact pattern to the loosest. Apart from VMSR and VMRS, these
// are plain copies of bits: nothing is rounded and no cumulative flag is raised.
ExecutionResult ExecuteVfpTransport(std::uint32_t word, std::uint32_t pc, GuestState& state, MemoryBus& bus) {
    if (ConditionField(word) == 0xF) {
        return Refused(word, pc, state);
    }
    // VMOV between two VFP registers.
    if ((word & 0x0FBF0ED0) == 0x0EB00A40) {
        // The pattern leaves out bit 8, the operand size, so one test covers both forms. Only the
        // double form needs D and M clear.
        if (Bits(word, 8, 1) != 0) {
            if ((word & (kBit22D | kBit5M)) != 0) {
                return Refused(word, pc, state);
            }
            WriteDouble(state, FieldVd(word), ReadDouble(state, FieldVm(word)));
        } else {
            state.vfp[SingleD(word)] = state.vfp[SingleM(word)];
        }
        return Executed(pc, state);
    }
    // VMOV between two core registers and a double register.
    if ((word & 0x0FE00FD0) == 0x0C400B10) {
        const std::uint32_t rt = Bits(word, 12, 4);
        const std::uint32_t rt2 = Bits(word, 16, 4);
        if ((word & kBit5M) != 0 || rt == kRegPc || rt2 == kRegPc) {
            return Refused(word, pc, state);
        }
        const std::uint32_t dm = FieldVm(word);
        // Bit 20 gives the direction: set, the double goes to the core registers, low word in rt
        // and high word in rt2.
        if (Bits(word, 20, 1) != 0) {
            state.r[rt] = state.vfp[2 * dm];
            state.r[rt2] = state.vfp[2 * dm + 1];
        } else {
            state.vfp[2 * dm] = state.r[rt];
            state.vfp[2 * dm + 1] = state.r[rt2];
        }
        return Executed(pc, state);
    }
    // VMOV between a core register and a single register.
    const std::uint32_t core_single = word & 0x0FF00F7F;
    if (core_single == 0x0E100A10 || core_single == 0x0E000A10) {
        const std::uint32_t rt = Bits(word, 12, 4);
        if (rt == kRegPc) {
            return Refused(word, pc, state);
        }
        if (core_single == 0x0E100A10) {
            state.r[rt] = state.vfp[SingleN(word)];
        } else {
            state.vfp[SingleN(word)] = state.r[rt];
        }
        return Executed(pc, state);
    }
    // Only the condition and Rt are masked out, so the system register number has to match too.
    // FPSCR is the one accepted; others, such as FPSID, fall through to the refusal at the end.
    const std::uint32_t system = word & 0x0FFF0FFF;
    if (system == 0x0EF10A10) {  // VMRS
        const std::uint32_t rt = Bits(word, 12, 4);
        if (rt == kRegPc) {
            // Rt = 15 does not mean the PC here: it copies the comparison flags to CPSR, where
            // conditional instructions can see them. The other CPSR bits are kept.
            state.cpsr = (state.cpsr & ~kFpscrNzcvMask) | (state.fpscr & kFpscrNzcvMask);
        } else {
            state.r[rt] = state.fpscr;
        }
        return Executed(pc, state);
    }
    if (system == 0x0EE10A10) {  // VMSR
        const std::uint32_t rt = Bits(word, 12, 4);
        if (rt == kRegPc) {
            return Refused(word, pc, state);
        }
        // Replaces the whole register, controls and cumulative flags included. If it sets a vector
        // length, stride or trap enable, Runnable refuses the arithmetic that follows.
        state.fpscr = state.r[rt];
        return Executed(pc, state);
    }
    const std::uint32_t stack = word & 0x0FBF0E00;
    if (stack == 0x0D2D0A00 || stack == 0x0CBD0A00) {
        RegisterList list;
        if (!DecodeRegisterList(word, &list)) {
            return Refused(word, pc, state);
        }
        std::uint32_t failed = 0;
        if (stack == 0x0D2D0A00) {  // VPUSH: SP is lowered before the first store
            // The lowest register goes to the lowest address: with SP at 0x1000, pushing d8 and d9
            // lowers it to 0xFF0, and the words fill 0xFF0 to 0xFFC.
            state.r[kRegSp] -= 4 * list.count;
            if (!StoreWords(bus, state, list, state.r[kRegSp], &failed)) {
                return Faulted(pc, failed, state);
            }
        } else {  // VPOP: SP is raised only after the last load
            if (!LoadWords(bus, state, list, state.r[kRegSp], &failed)) {
                return Faulted(pc, failed, state);
            }
            state.r[kRegSp] += 4 * list.count;
        }
        return Executed(pc, state);
    }
    const std::uint32_t single = word & 0x0F300E00;
    if (single == 0x0D000A00 || single == 0x0D100A00) {
        return ExecuteLoadStoreSingle(word, pc, state, bus);
    }
    // This mask is loose enough to match VPUSH, VLDR, VSTR and the two-core-register VMOV as well,
    // so it has to come after their tests.
    const std::uint32_t multiple = word & 0x0E100E00;
    if (multiple == 0x0C000A00 || multiple == 0x0C100A00) {
        const std::uint32_t rn = FieldVn(word);
        // Bits 24 and 23 must be 0 and 1. The decrementing form is accepted only as VPUSH, handled
        // above; with another base register it is refused.
        const bool increment_after = Bits(word, 24, 1) == 0 && Bits(word, 23, 1) != 0;
        RegisterList list;
        if (!increment_after || rn == kRegPc || !DecodeRegisterList(word, &list)) {
            return Refused(word, pc, state);
        }
        std::uint32_t failed = 0;
        const bool ok = multiple == 0x0C100A00 ? LoadWords(bus, state, list, state.r[rn], &failed)
                                               : StoreWords(bus, state, list, state.r[rn], &failed);
        if (!ok) {
            return Faulted(pc, failed, state);
        }
        // Writeback is optional and waits until the last word has moved, so a fault leaves the
        // base register as it was.
        if (Bits(word, 21, 1) != 0) {
            state.r[rn] += 4 * list.count;
        }
        return Executed(pc, state);
    }
    return Refused(word, pc, state);
}

}  // namespace wexor::recomp::a32
