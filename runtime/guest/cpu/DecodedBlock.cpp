// Decoding packed operations into the threaded executor's handlers.

#include "runtime/guest/cpu/DecodedBlock.h"

#include <array>
#include <bit>
#include <utility>

#include "runtime/guest/cpu/A32Shifter.h"

namespace wexor::recomp::a32 {
namespace {

using detail::Bit;
using detail::Bits;

enum OperandForm : std::uint8_t { Imm = 0, Reg = 1, Shift = 2, Lsl = 3 };
enum OffsetForm : std::uint8_t { OffsetImm = 0, OffsetReg = 1, OffsetLsl = 2, OffsetIndex = 3 };
enum Addressing : std::uint8_t { OffsetAdd = 0, OffsetSub = 1, Indexed = 2 };

// Per condition, bit n set when the condition passes with NZCV = n.
constexpr std::array<std::uint16_t, 16> kConditionMasks = [] {
    std::array<std::uint16_t, 16> masks{};
    for (std::uint32_t condition = 0; condition < 16; ++condition) {
        for (std::uint32_t nzcv = 0; nzcv < 16; ++nzcv) {
            if (ConditionPassed(static_cast<Condition>(condition), nzcv << 28)) {
                masks[condition] = static_cast<std::uint16_t>(masks[condition] | (1u << nzcv));
            }
        }
    }
    return masks;
}();

// [opcode][form][sets flags][in place] -> handler; Generic where no handler exists (compares without S).
// Where an operation has no in-place form, its in-place entry is the general one.
constexpr auto kDataHandlers = [] {
    std::array<std::array<std::array<std::array<DecodedHandler, 2>, 2>, 4>, 16> table{};
    for (auto& forms : table) {
        for (auto& flags : forms) {
            for (auto& places : flags) {
                places = {DecodedHandler::Generic, DecodedHandler::Generic};
            }
        }
    }
#define WEXOR_DATA_ENTRY(NAME, CODE, FORM, S, IN_PLACE) \
    table[CODE][FORM][S ? 1 : 0][IN_PLACE ? 1 : 0] = DecodedHandler::NAME;
    WEXOR_DECODED_ALL_DATA_HANDLERS(WEXOR_DATA_ENTRY)
#undef WEXOR_DATA_ENTRY
    for (auto& forms : table) {
        for (auto& flags : forms) {
            for (auto& places : flags) {
                if (places[1] == DecodedHandler::Generic) {
                    places[1] = places[0];
                }
            }
        }
    }
    return table;
}();

// [load][byte][offset form][addressing] -> handler.
constexpr auto kTransferHandlers = [] {
    std::array<std::array<std::array<std::array<DecodedHandler, 3>, 4>, 2>, 2> table{};
#define WEXOR_TRANSFER_ENTRY(NAME, LOAD, BYTE, OFFSET, ADDRESSING) \
    table[LOAD ? 1 : 0][BYTE ? 1 : 0][OFFSET][ADDRESSING] = DecodedHandler::NAME;
    WEXOR_DECODED_TRANSFER_HANDLERS(WEXOR_TRANSFER_ENTRY)
#undef WEXOR_TRANSFER_ENTRY
    return table;
}();

// Which handlers set the flags, and the fused form of those that have one (else Generic).
constexpr auto kSetsFlags = [] {
    std::array<bool, static_cast<std::size_t>(DecodedHandler::Count)> table{};
#define WEXOR_FLAGS_ENTRY(NAME, CODE, FORM, S, IN_PLACE) table[static_cast<std::size_t>(DecodedHandler::NAME)] = S;
    WEXOR_DECODED_ALL_DATA_HANDLERS(WEXOR_FLAGS_ENTRY)
#undef WEXOR_FLAGS_ENTRY
    return table;
}();
// [NE][data handler] -> the fused form of that handler (else Generic), for any condition or for NE.
constexpr auto kFusedHandlers = [] {
    std::array<std::array<DecodedHandler, static_cast<std::size_t>(DecodedHandler::Count)>, 2> table{};
    for (auto& forms : table) {
        for (DecodedHandler& handler : forms) {
            handler = DecodedHandler::Generic;
        }
    }
#define WEXOR_FUSED_ENTRY(NAME, DATA, CODE, FORM, IN_PLACE, NONZERO) \
    table[NONZERO ? 1 : 0][static_cast<std::size_t>(DecodedHandler::DATA)] = DecodedHandler::NAME;
    WEXOR_DECODED_FUSED_HANDLERS(WEXOR_FUSED_ENTRY)
#undef WEXOR_FUSED_ENTRY
    return table;
}();

// Which handlers are fused pairs.
constexpr auto kFused = [] {
    std::array<bool, static_cast<std::size_t>(DecodedHandler::Count)> table{};
#define WEXOR_IS_FUSED_ENTRY(NAME, ...) table[static_cast<std::size_t>(DecodedHandler::NAME)] = true;
    WEXOR_DECODED_FUSED_HANDLERS(WEXOR_IS_FUSED_ENTRY)
#undef WEXOR_IS_FUSED_ENTRY
    return table;
}();

// A data-processing word with the given operation; Generic for a register-shifted operand or any r15.
DecodedHandler DecodeData(std::uint32_t word, std::uint32_t opcode, bool set_flags, DecodedOp* op) {
    const bool test_only = (opcode & 0xCu) == 0x8u;
    const bool moves = opcode == 0xDu || opcode == 0xFu;
    op->rd = static_cast<std::uint8_t>(Bits(word, 15, 12));
    op->rn = static_cast<std::uint8_t>(Bits(word, 19, 16));
    if ((!test_only && op->rd == kRegPc) || (!moves && op->rn == kRegPc)) {
        return DecodedHandler::Generic;
    }
    OperandForm form = Imm;
    if (Bit(word, 25)) {
        const detail::ShifterOperand operand = detail::ImmediateOperand(word);
        op->imm = operand.value;
        op->flags |= (operand.has_carry ? kDecodedImmediateHasCarry : 0) | (operand.carry ? kDecodedImmediateCarry : 0);
    } else {
        if (Bit(word, 4) || (word & 15u) == kRegPc) {
            return DecodedHandler::Generic;
        }
        op->rm = static_cast<std::uint8_t>(word & 15u);
        op->shift_type = static_cast<std::uint8_t>(Bits(word, 6, 5));
        op->shift_amount = static_cast<std::uint8_t>(Bits(word, 11, 7));
        form = op->shift_type != 0 ? Shift : op->shift_amount == 0 ? Reg : Lsl;
    }
    // The flag-setting forms take a left shift as any other shift, with its carry.
    if (form == Lsl && set_flags) {
        form = Shift;
    }
    const bool in_place = !test_only && !moves && op->rd == op->rn;
    return kDataHandlers[opcode][form][set_flags ? 1 : 0][in_place ? 1 : 0];
}

// Whether the core executors would run this word as data processing (after the system group).
bool IsCoreDataProcessing(std::uint32_t word) {
    return Bits(word, 31, 28) != 0xFu && Bits(word, 27, 26) == 0 && (Bit(word, 25) || !Bit(word, 4) || !Bit(word, 7)) &&
           ((Bits(word, 24, 21) & 0xCu) != 0x8u || Bit(word, 20));
}

// A word or byte transfer; Generic when r15 is involved or the base write-back meets the transferred
// register (the packed and core forms order those two writes apart).
DecodedHandler DecodeTransfer(std::uint32_t word, bool load, bool byte, bool pre, bool add, bool writeback,
                              DecodedOp* op) {
    op->rd = static_cast<std::uint8_t>(Bits(word, 15, 12));
    op->rn = static_cast<std::uint8_t>(Bits(word, 19, 16));
    if (Bit(word, 25) && Bit(word, 4)) {
        return DecodedHandler::Generic;
    }
    if (op->rd == kRegPc || op->rn == kRegPc || (writeback && op->rn == op->rd)) {
        return DecodedHandler::Generic;
    }
    const bool register_offset = Bit(word, 25);
    OffsetForm form = OffsetImm;
    if (register_offset) {
        op->rm = static_cast<std::uint8_t>(word & 15u);
        if (op->rm == kRegPc) {
            return DecodedHandler::Generic;
        }
        op->shift_type = static_cast<std::uint8_t>(Bits(word, 6, 5));
        op->shift_amount = static_cast<std::uint8_t>(Bits(word, 11, 7));
        form = op->shift_type == 0 ? OffsetLsl : OffsetReg;
    } else {
        op->imm = word & 0xFFFu;
    }
    op->flags |= (pre ? kDecodedPreIndexed : 0) | (writeback ? kDecodedWriteback : 0) | (add ? 0 : kDecodedSubtract);
    const Addressing addressing = !pre || writeback ? Indexed : add ? OffsetAdd : OffsetSub;
    if (form == OffsetLsl && op->shift_amount == 2 && addressing == OffsetAdd) {
        form = OffsetIndex;
    }
    return kTransferHandlers[load ? 1 : 0][byte ? 1 : 0][form][addressing];
}

// LDM and STM without r15, the user-register form or a written-back base in the list; Generic otherwise
// (the core executors refuse those or branch).
DecodedHandler DecodeMultiple(std::uint32_t word, DecodedOp* op) {
    const std::uint32_t list = word & 0xFFFFu;
    const std::uint32_t rn = Bits(word, 19, 16);
    const bool writeback = Bit(word, 21);
    if (list == 0 || Bit(word, 22) || rn == kRegPc || (list & (1u << kRegPc)) != 0 ||
        (writeback && (list & (1u << rn)) != 0)) {
        return DecodedHandler::Generic;
    }
    op->rn = static_cast<std::uint8_t>(rn);
    op->rm = static_cast<std::uint8_t>(std::popcount(list));
    op->imm = list;
    op->flags |= (Bit(word, 24) ? kDecodedPreIndexed : 0) | (writeback ? kDecodedWriteback : 0) |
                 (Bit(word, 23) ? 0 : kDecodedSubtract);
    return Bit(word, 20) ? DecodedHandler::LoadMultiple : DecodedHandler::StoreMultiple;
}

// Operations through the core executors also leave r15 at the next instruction.
DecodedHandler DecodeCore(std::uint32_t word, bool data, bool memory, DecodedOp* op) {
    DecodedHandler handler = DecodedHandler::Generic;
    if (memory && Bits(word, 31, 28) != 0xFu && Bits(word, 27, 25) == 4u) {
        handler = DecodeMultiple(word, op);
    } else if (data && IsCoreDataProcessing(word)) {
        const std::uint32_t opcode = Bits(word, 24, 21);
        handler = DecodeData(word, opcode, Bit(word, 20) || (opcode & 0xCu) == 0x8u, op);
    } else if (memory && Bits(word, 31, 28) != 0xFu && Bits(word, 27, 26) == 1u) {
        const bool pre = Bit(word, 24);
        handler = DecodeTransfer(word, Bit(word, 20), Bit(word, 22), pre, Bit(word, 23), !pre || Bit(word, 21), op);
    }
    if (handler != DecodedHandler::Generic) {
        op->flags |= kDecodedSetsPc;
    }
    return handler;
}

DecodedHandler DecodeHandler(const PackedOp& packed, std::uint32_t pc, DecodedOp* op) {
    const std::uint32_t word = packed.word;
    const bool set_flags = packed.SetFlags() || Bit(word, 20);
    switch (packed.Kind()) {
        case PackedOpKind::MoveImmediate:
        case PackedOpKind::MoveRegister:
            return DecodeData(word, 0xDu, set_flags, op);
        case PackedOpKind::Add:
            return DecodeData(word, 0x4u, set_flags, op);
        case PackedOpKind::Sub:
            return DecodeData(word, 0x2u, set_flags, op);
        case PackedOpKind::Cmp:
            return DecodeData(word, 0xAu, true, op);
        case PackedOpKind::LoadWord:
        case PackedOpKind::StoreWord: {
            const bool pre = Bit(word, 24) && !packed.PostIndexed();
            const bool add = Bit(word, 23) && !packed.Subtract();
            const bool writeback = !pre || Bit(word, 21) || packed.Writeback();
            return DecodeTransfer(word, packed.Kind() == PackedOpKind::LoadWord, false, pre, add, writeback, op);
        }
        case PackedOpKind::Branch: {
            const std::uint32_t offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(word << 8) >> 6);
            op->imm = pc + 8u + offset;
            return packed.Link() || Bit(word, 24) ? DecodedHandler::BranchLink : DecodedHandler::Branch;
        }
        case PackedOpKind::BranchExchange:
            op->rm = static_cast<std::uint8_t>(word & 15u);
            return packed.Link() || Bit(word, 5) || op->rm == kRegPc ? DecodedHandler::Generic
                                                                     : DecodedHandler::BranchRegister;
        case PackedOpKind::Svc:
            op->imm = word & 0x00FFFFFFu;
            return DecodedHandler::Svc;
        case PackedOpKind::Core:
            return DecodeCore(word, true, true, op);
        case PackedOpKind::Alu:
            return DecodeCore(word, true, false, op);
        case PackedOpKind::LoadStore:
            return DecodeCore(word, false, true, op);
        default:
            return DecodedHandler::Generic;
    }
}

}  // namespace

DecodedBlock DecodeBlock(const Block& block) {
    DecodedBlock decoded;
    decoded.start_pc = block.start_pc;
    decoded.ops.reserve(block.op_count + 1u);
    for (std::uint32_t index = 0; index < block.op_count; ++index) {
        const PackedOp& packed = block.ops[index];
        if (packed.KindValue() > static_cast<std::uint8_t>(PackedOpKind::HostFallback)) {
            continue;
        }
        DecodedOp op{};
        op.pc = block.start_pc + 4u * index;
        op.packed = packed;
        op.condition = static_cast<std::uint8_t>(packed.Cond());
        DecodedOp plain = op;
        DecodedHandler handler = DecodeHandler(packed, op.pc, &op);
        if (handler == DecodedHandler::Generic) {
            op = plain;  // no half-decoded fields on a generic operation
        }
        if (packed.Cond() == Condition::AL) {
            op.handler = handler;
        } else if (handler == DecodedHandler::Branch) {
            op.handler = DecodedHandler::BranchIf;
        } else {
            op.handler = DecodedHandler::Conditional;
            op.inner = handler;
        }
        decoded.ops.push_back(op);
    }
    // Walking back from the end (which sets r15): whether anything can see r15 before it is set again.
    bool seen = false;
    for (auto op = decoded.ops.rbegin(); op != decoded.ops.rend(); ++op) {
        const bool conditional = op->handler == DecodedHandler::Conditional;
        const DecodedHandler handler = conditional ? op->inner : op->handler;
        if (handler == DecodedHandler::Generic || handler == DecodedHandler::BranchLink) {
            seen = true;  // the step, its fallback handler and callbacks may read r15
        } else if ((op->flags & kDecodedSetsPc) != 0) {
            if (!seen) {
                op->flags &= static_cast<std::uint8_t>(~kDecodedSetsPc);
            }
            seen = seen && conditional;
        } else if (!conditional && (handler == DecodedHandler::Branch || handler == DecodedHandler::BranchRegister ||
                                    handler == DecodedHandler::Svc)) {
            seen = false;  // ends the block, setting r15
        }
    }
    // Each r15 write left becomes a SetPc of the operation's own condition after it (a conditional
    // operation that sets the flags could change its condition, so it goes through the step, which
    // writes r15 itself), and a flag-setting operation followed by a conditional branch becomes one
    // fused handler.
    std::vector<DecodedOp> ops;
    ops.reserve(decoded.ops.size() * 2 + 1);
    for (DecodedOp op : decoded.ops) {
        const bool conditional = op.handler == DecodedHandler::Conditional;
        if ((op.flags & kDecodedSetsPc) != 0) {
            op.flags &= static_cast<std::uint8_t>(~kDecodedSetsPc);
            if (conditional && kSetsFlags[static_cast<std::size_t>(op.inner)]) {
                op.inner = DecodedHandler::Generic;
                ops.push_back(op);
                continue;
            }
            ops.push_back(op);
            DecodedOp set{};
            set.pc = op.pc;
            set.imm = op.pc + 4u;
            set.condition = op.condition;
            set.handler = conditional ? DecodedHandler::Conditional : DecodedHandler::SetPc;
            set.inner = conditional ? DecodedHandler::SetPc : DecodedHandler::Generic;
            ops.push_back(set);
            continue;
        }
        const std::size_t nonzero = op.condition == static_cast<std::uint8_t>(Condition::NE) ? 1 : 0;
        if (op.handler == DecodedHandler::BranchIf && !ops.empty() &&
            kFusedHandlers[nonzero][static_cast<std::size_t>(ops.back().handler)] != DecodedHandler::Generic) {
            DecodedOp& data = ops.back();
            data.handler = kFusedHandlers[nonzero][static_cast<std::size_t>(data.handler)];
            data.condition = op.condition;
            data.target = op.imm;
            continue;
        }
        ops.push_back(op);
    }
    DecodedOp end{};
    end.handler = DecodedHandler::End;
    end.pc = block.start_pc + 4u * block.op_count;
    ops.push_back(end);
    for (DecodedOp& op : ops) {
        op.passes_when = kConditionMasks[op.condition & 15u];
        if (kFused[static_cast<std::size_t>(op.handler)] && op.target == block.start_pc) {
            op.flags |= kDecodedLoopsToStart;
        }
    }
    decoded.ops = std::move(ops);
    return decoded;
}

}  // namespace wexor::recomp::a32
