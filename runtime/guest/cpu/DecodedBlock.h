#pragma once

// A block of packed operations decoded once into specialised handlers, for the threaded block executor.
//
// Decoding is a pure translation of the block's start PC and operations. Only forms whose result is
// plain are specialised (data processing with an immediate or an immediate-shifted register operand,
// word and byte transfers with an immediate or shifted-register offset, LDM and STM, direct branches, BX,
// SVC), and none that names r15 anywhere; every other operation keeps its packed form and runs through the block
// executor's own step, so a decoded block's results are exactly those of ExecuteBlock.

#include <cstdint>
#include <vector>

#include "runtime/guest/cpu/PackedOp.h"
#include "runtime/guest/module/Registry.h"

namespace wexor::recomp::a32 {

// The handlers, in the order of the executor's jump table. The data-processing handlers are named after
// the operation, its operand form (Imm: rotated immediate, Reg: plain register, Shift: register shifted by
// an immediate amount, Lsl: the same shifted left by 1 to 31, where no carry is needed), S when they
// set the flags, and InPlace when the destination is also the first operand (rd == rn, as in most
// counters and sums), which spares the handler one register index.
#define WEXOR_DECODED_DATA_HANDLERS(X, OP, CODE) \
    X(OP##Imm, CODE, Imm, false, false)          \
    X(OP##Reg, CODE, Reg, false, false)          \
    X(OP##Shift, CODE, Shift, false, false)      \
    X(OP##Lsl, CODE, Lsl, false, false)          \
    X(OP##ImmS, CODE, Imm, true, false)          \
    X(OP##RegS, CODE, Reg, true, false)          \
    X(OP##ShiftS, CODE, Shift, true, false)
#define WEXOR_DECODED_IN_PLACE_HANDLERS(X, OP, CODE) \
    WEXOR_DECODED_DATA_HANDLERS(X, OP, CODE)         \
    X(OP##ImmInPlace, CODE, Imm, false, true)        \
    X(OP##RegInPlace, CODE, Reg, false, true)        \
    X(OP##LslInPlace, CODE, Lsl, false, true)        \
    X(OP##ImmSInPlace, CODE, Imm, true, true)
#define WEXOR_DECODED_COMPARE_HANDLERS(X, OP, CODE) \
    X(OP##ImmS, CODE, Imm, true, false)             \
    X(OP##RegS, CODE, Reg, true, false)             \
    X(OP##ShiftS, CODE, Shift, true, false)
#define WEXOR_DECODED_ALL_DATA_HANDLERS(X)       \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, And, 0x0) \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Eor, 0x1) \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Sub, 0x2) \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Rsb, 0x3) \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Add, 0x4) \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Adc, 0x5) \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Sbc, 0x6) \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Rsc, 0x7) \
    WEXOR_DECODED_COMPARE_HANDLERS(X, Tst, 0x8)  \
    WEXOR_DECODED_COMPARE_HANDLERS(X, Teq, 0x9)  \
    WEXOR_DECODED_COMPARE_HANDLERS(X, Cmp, 0xA)  \
    WEXOR_DECODED_COMPARE_HANDLERS(X, Cmn, 0xB)  \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Orr, 0xC) \
    WEXOR_DECODED_DATA_HANDLERS(X, Mov, 0xD)     \
    WEXOR_DECODED_IN_PLACE_HANDLERS(X, Bic, 0xE) \
    WEXOR_DECODED_DATA_HANDLERS(X, Mvn, 0xF)
// Transfers: Word or Byte, Load or Store, immediate (Imm), shifted-register (Reg) or register shifted
// left (Lsl, by 0 to 31) offset; offset addressing adding the offset (no suffix) or subtracting it (Sub),
// or Indexed (pre- or post-indexed, written back). Index is the register shifted left by 2 and added, a
// word array's element, whose fixed shift spares the handler the amount.
#define WEXOR_DECODED_TRANSFER_FORMS(X, NAME, LOAD, BYTE) \
    X(NAME##Imm, LOAD, BYTE, OffsetImm, OffsetAdd)        \
    X(NAME##Index, LOAD, BYTE, OffsetIndex, OffsetAdd)    \
    X(NAME##Reg, LOAD, BYTE, OffsetReg, OffsetAdd)        \
    X(NAME##Lsl, LOAD, BYTE, OffsetLsl, OffsetAdd)        \
    X(NAME##ImmSub, LOAD, BYTE, OffsetImm, OffsetSub)     \
    X(NAME##RegSub, LOAD, BYTE, OffsetReg, OffsetSub)     \
    X(NAME##LslSub, LOAD, BYTE, OffsetLsl, OffsetSub)     \
    X(NAME##ImmIndexed, LOAD, BYTE, OffsetImm, Indexed)   \
    X(NAME##RegIndexed, LOAD, BYTE, OffsetReg, Indexed)   \
    X(NAME##LslIndexed, LOAD, BYTE, OffsetLsl, Indexed)
#define WEXOR_DECODED_TRANSFER_HANDLERS(X)                   \
    WEXOR_DECODED_TRANSFER_FORMS(X, LoadWord, true, false)   \
    WEXOR_DECODED_TRANSFER_FORMS(X, StoreWord, false, false) \
    WEXOR_DECODED_TRANSFER_FORMS(X, LoadByte, true, true)    \
    WEXOR_DECODED_TRANSFER_FORMS(X, StoreByte, false, true)
// A flag-setting operation fused with the conditional branch after it: the operation's handler, then B
// to `target` when `condition` passes. The Ne forms serve NE, the usual loop condition: it passes exactly
// when the result is not zero, so they test the result instead of the flags just written.
#define WEXOR_DECODED_FUSED_FORMS(X, WHEN, NONZERO)                        \
    X(SubImmSBranch##WHEN, SubImmS, 0x2, Imm, false, NONZERO)              \
    X(SubImmSInPlaceBranch##WHEN, SubImmSInPlace, 0x2, Imm, true, NONZERO) \
    X(SubRegSBranch##WHEN, SubRegS, 0x2, Reg, false, NONZERO)              \
    X(AddImmSBranch##WHEN, AddImmS, 0x4, Imm, false, NONZERO)              \
    X(AddImmSInPlaceBranch##WHEN, AddImmSInPlace, 0x4, Imm, true, NONZERO) \
    X(TstImmSBranch##WHEN, TstImmS, 0x8, Imm, false, NONZERO)              \
    X(TstRegSBranch##WHEN, TstRegS, 0x8, Reg, false, NONZERO)              \
    X(CmpImmSBranch##WHEN, CmpImmS, 0xA, Imm, false, NONZERO)              \
    X(CmpRegSBranch##WHEN, CmpRegS, 0xA, Reg, false, NONZERO)              \
    X(CmnImmSBranch##WHEN, CmnImmS, 0xB, Imm, false, NONZERO)
#define WEXOR_DECODED_FUSED_HANDLERS(X)     \
    WEXOR_DECODED_FUSED_FORMS(X, If, false) \
    WEXOR_DECODED_FUSED_FORMS(X, Ne, true)

#define WEXOR_DECODED_HANDLER_NAME(NAME, ...) NAME,
enum class DecodedHandler : std::uint8_t {
    Generic,         // the packed operation through the block executor's step
    Conditional,     // the condition first, then `inner`
    End,             // falls out of the block at `pc`
    Branch,          // B to `imm`
    BranchIf,        // B to `imm` when `condition` passes (a Conditional whose inner is Branch)
    BranchLink,      // BL to `imm`; through the step when a native-function callback is present
    BranchRegister,  // BX rm
    Svc,
    LoadMultiple,   // LDM of the registers in `imm` (never r15, nor the base with write-back)
    StoreMultiple,  // STM of the same; `rm` is the register count
    SetPc,          // r15 = `imm`, after an operation that leaves r15 at the next instruction
    WEXOR_DECODED_ALL_DATA_HANDLERS(WEXOR_DECODED_HANDLER_NAME)
        WEXOR_DECODED_TRANSFER_HANDLERS(WEXOR_DECODED_HANDLER_NAME)
            WEXOR_DECODED_FUSED_HANDLERS(WEXOR_DECODED_HANDLER_NAME) Count
};
#undef WEXOR_DECODED_HANDLER_NAME

inline constexpr std::uint8_t kDecodedImmediateHasCarry = 1u << 0;  // the rotated immediate sets C (S forms)
inline constexpr std::uint8_t kDecodedImmediateCarry = 1u << 1;     // ...to this
inline constexpr std::uint8_t kDecodedPreIndexed = 1u << 2;         // transfers: address is base +- offset (multiple:
                                                                    // each address is stepped before its access)
inline constexpr std::uint8_t kDecodedWriteback = 1u << 3;          // transfers: base becomes base +- offset
inline constexpr std::uint8_t kDecodedSubtract = 1u << 4;           // transfers: the offset is subtracted (multiple:
                                                                    // the addresses descend)
// Through the core executors: r15 = pc + 4 afterwards. Only while decoding: a finished block has a SetPc
// after each such operation instead, and none where nothing can see r15 before a later operation of the
// block sets it again (decoded handlers never read r15), so the handlers never test for it.
inline constexpr std::uint8_t kDecodedSetsPc = 1u << 5;
// A fused handler whose branch goes back to its own block's start, so that a chained run can go round the
// loop without looking its block up.
inline constexpr std::uint8_t kDecodedLoopsToStart = 1u << 6;

struct DecodedOp {
    DecodedHandler handler;
    DecodedHandler inner;  // the handler a Conditional runs when its condition passes
    std::uint8_t condition;
    std::uint8_t flags;  // kDecoded* above
    std::uint8_t rd;     // also Rt of a transfer
    std::uint8_t rn;
    std::uint8_t rm;
    std::uint8_t shift_type;
    std::uint8_t shift_amount;
    std::uint16_t passes_when;  // bit n set when `condition` passes with NZCV = n
    std::uint32_t imm;          // immediate operand, transfer offset or branch target
    std::uint32_t target;       // the branch target of a fused handler
    std::uint32_t pc;
    PackedOp packed;  // what Generic runs
    // The address of `handler`'s code in the executor's chained run on guest memory, its hot path, which
    // jumps through it instead of through its table. Only the executor knows its code's addresses, so it
    // fills them in the first time it runs the block; null until then.
    mutable const void* handler_code = nullptr;
};

struct DecodedBlock {
    std::uint32_t start_pc = 0;
    std::vector<DecodedOp> ops;  // ends with one End at start_pc + 4 * op_count
};

// Decodes a block whose ops are present (ops non-null or op_count zero). Operations of the skipped kinds
// (17 and above) are left out.
DecodedBlock DecodeBlock(const Block& block);

}  // namespace wexor::recomp::a32
