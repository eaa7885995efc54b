#include "runtime/guest/cpu/BlockExecutor.h"

#include <algorithm>

#include "runtime/guest/cpu/A32Interpreter.h"
#include "runtime/guest/cpu/A32Shifter.h"
#include "runtime/guest/cpu/VfpExecutor.h"

namespace wexor::recomp::a32 {
namespace {

using internal::Bit;
using internal::Bits;
using internal::ReadRegister;

// The handler's answer; a fallback it leaves without a reason gets the one it was called with.
ExecutionResult CallHandler(FallbackHandler fallback, void* context, FallbackReason reason, uint32_t pc,
                            const PackedOp& op, GuestState& state, MemoryBus& bus) {
    ExecutionResult result = fallback(reason, pc, op, state, bus, context);
    if ((result.kind == ExecutionResultKind::Unimplemented || result.kind == ExecutionResultKind::Fallback) &&
        result.reason == FallbackReason::None) {
        result.reason = reason;
    }
    return result;
}

// An operand form the block executor does not run goes to the host.
ExecutionResult Refuse(const PackedOp& op, uint32_t pc, GuestState& state, MemoryBus& bus, FallbackHandler fallback,
                       void* context) {
    state.r[kRegPc] = pc;
    if (fallback != nullptr) {
        return CallHandler(fallback, context, FallbackReason::UnsupportedOperation, pc, op, state, bus);
    }
    return ExecutionResult::Make(ExecutionResultKind::Fallback, pc, op.word, FallbackReason::UnsupportedOperation);
}

void SetArithmeticFlags(GuestState& state, const internal::AddResult& sum) {
    internal::SetNZ(state, sum.value);
    internal::SetFlag(state, kCpsrC, sum.carry);
    internal::SetFlag(state, kCpsrV, sum.overflow);
}

}  // namespace

ExecutionResult ExecuteBlock(const Block& block, GuestState& state, MemoryBus& bus, FallbackHandler fallback,
                             void* fallback_context, NativeFunctionCallback native_function,
                             void* native_function_context, const uint32_t* native_function_pcs,
                             size_t native_function_pc_count) {
    if (block.op_count != 0 && block.ops == nullptr) {
        state.r[kRegPc] = block.start_pc;
        return ExecutionResult::Make(ExecutionResultKind::Fallback, block.start_pc, 0,
                                     FallbackReason::UnsupportedOperation);
    }

    // A branch that writes r14 to a PC in the sorted list is offered to the native-function callback.
    const auto native_branch = [&](uint32_t target, ExecutionResult* result) {
        if (native_function == nullptr || native_function_pcs == nullptr ||
            !std::binary_search(native_function_pcs, native_function_pcs + native_function_pc_count, target)) {
            return false;
        }
        state.r[kRegPc] = target;
        return native_function(target, state, bus, result, native_function_context);
    };

    for (uint32_t index = 0; index < block.op_count; ++index) {
        const PackedOp& op = block.ops[index];
        const uint32_t pc = block.start_pc + 4u * index;
        if (!ConditionPassed(op.Cond(), state.cpsr)) {
            continue;
        }
        const uint32_t word = op.word;
        const uint8_t kind = op.KindValue();
        switch (kind) {
            case 0:
            case 1: {  // move of the shifter operand
                const bool flags = op.SetFlags() || Bit(word, 20);
                const uint32_t rd = Bits(word, 15, 12);
                if (rd == kRegPc && flags) {
                    return Refuse(op, pc, state, bus, fallback, fallback_context);
                }
                const internal::ShifterOperand operand = internal::DataProcessingOperand(word, pc, state);
                if (rd == kRegPc) {
                    return internal::BranchTo(state, operand.value);
                }
                state.r[rd] = operand.value;
                if (flags) {
                    internal::SetNZ(state, operand.value);
                    if (operand.has_carry) {
                        internal::SetFlag(state, kCpsrC, operand.carry);
                    }
                }
                break;
            }
            case 2:
            case 3:
            case 4: {  // ADD, SUB, CMP
                const bool compare = kind == 4;
                const bool flags = compare || op.SetFlags() || Bit(word, 20);
                const uint32_t rd = Bits(word, 15, 12);
                if (!compare && rd == kRegPc && flags) {
                    return Refuse(op, pc, state, bus, fallback, fallback_context);
                }
                const uint32_t rn = ReadRegister(state, Bits(word, 19, 16), pc);
                const internal::ShifterOperand operand = internal::DataProcessingOperand(word, pc, state);
                const internal::AddResult sum = kind == 2 ? internal::AddWithCarry(rn, operand.value, false)
                                                          : internal::AddWithCarry(rn, ~operand.value, true);
                if (flags) {
                    SetArithmeticFlags(state, sum);
                }
                if (compare) {
                    break;
                }
                if (rd == kRegPc) {
                    return internal::BranchTo(state, sum.value);
                }
                state.r[rd] = sum.value;
                break;
            }
            case 5:
            case 6: {  // LDR, STR (word)
                if (Bit(word, 25) && Bit(word, 4)) {
                    return Refuse(op, pc, state, bus, fallback, fallback_context);
                }
                const bool pre = Bit(word, 24) && !op.PostIndexed();
                const bool add = Bit(word, 23) && !op.Subtract();
                const bool writeback = !pre || Bit(word, 21) || op.Writeback();
                const uint32_t rn = Bits(word, 19, 16);
                const uint32_t rt = Bits(word, 15, 12);
                if (writeback && rn == kRegPc) {
                    return Refuse(op, pc, state, bus, fallback, fallback_context);
                }
                uint32_t offset = word & 0xFFFu;
                if (Bit(word, 25)) {
                    offset = internal::ShiftByImmediate(ReadRegister(state, word & 15u, pc), Bits(word, 6, 5),
                                                        Bits(word, 11, 7), internal::CarryFlag(state))
                                 .value;
                }
                const uint32_t base = ReadRegister(state, rn, pc);
                const uint32_t offset_address = add ? base + offset : base - offset;
                const uint32_t address = pre ? offset_address : base;
                if (kind == 5) {
                    uint32_t value = 0;
                    if (!bus.Read32(address, &value)) {
                        return internal::MemoryFaultAt(state, pc, address);
                    }
                    // The base first, so the loaded value wins when they are the same register.
                    if (writeback) {
                        state.r[rn] = offset_address;
                    }
                    state.r[rt] = value;
                    if (rt == kRegPc) {
                        return internal::BranchTo(state, value);
                    }
                } else {
                    if (!bus.Write32(address, ReadRegister(state, rt, pc))) {
                        return internal::MemoryFaultAt(state, pc, address);
                    }
                    if (writeback) {
                        state.r[rn] = offset_address;
                    }
                }
                break;
            }
            case 7:
            case 8: {  // B, BL; BX, BLX
                uint32_t target = 0;
                bool link = op.Link();
                if (kind == 7) {
                    const uint32_t offset = static_cast<uint32_t>(static_cast<int32_t>(word << 8) >> 6);
                    target = pc + 8u + offset;
                    link = link || Bit(word, 24);
                } else {
                    target = ReadRegister(state, word & 15u, pc);
                    link = link || Bit(word, 5);
                }
                if (link) {
                    state.r[kRegLr] = pc + 4u;
                    ExecutionResult native;
                    if (native_branch(target, &native)) {
                        return native;
                    }
                }
                return internal::BranchTo(state, target);
            }
            case 9:  // SVC
                state.r[kRegPc] = pc;
                return ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, word & 0x00FFFFFFu);
            case 10:
            case 11:
            case 12:
            case 13:
            case 14:
            case 15: {
                ExecutionResult result;
                switch (kind) {
                    case 10:
                        result = ExecuteCore(word, pc, state, bus);
                        break;
                    case 11:
                        result = internal::ExecuteCoreSystem(word, pc, state);
                        break;
                    case 12:
                        result = internal::ExecuteCoreAlu(word, pc, state);
                        break;
                    case 13:
                        result = internal::ExecuteCoreMemory(word, pc, state, bus);
                        break;
                    case 14:
                        result = ExecuteVfpTransport(word, pc, state, bus);
                        break;
                    default:
                        result = ExecuteVfpScalar(word, pc, state);
                        break;
                }
                if (result.kind == ExecutionResultKind::Continue && result.pc == pc + 4u) {
                    break;
                }
                if (result.kind != ExecutionResultKind::Fallback) {
                    return result;
                }
                state.r[kRegPc] = pc;
                const FallbackReason reason =
                    kind <= 13 ? FallbackReason::CoreInstruction : FallbackReason::VfpInstruction;
                if (fallback != nullptr) {
                    return CallHandler(fallback, fallback_context, reason, pc, op, state, bus);
                }
                return ExecutionResult::Make(ExecutionResultKind::Unimplemented, pc, word, reason);
            }
            case 16: {  // handed to the host
                state.r[kRegPc] = pc;
                if (fallback == nullptr) {
                    return ExecutionResult::Make(ExecutionResultKind::Fallback, pc, word,
                                                 FallbackReason::UnsupportedOperation);
                }
                const ExecutionResult result =
                    CallHandler(fallback, fallback_context, FallbackReason::UnsupportedOperation, pc, op, state, bus);
                if (result.kind == ExecutionResultKind::Continue && result.pc == pc + 4u) {
                    break;
                }
                return result;
            }
            default:  // 17..255 are skipped
                break;
        }
    }
    const uint32_t end = block.start_pc + 4u * block.op_count;
    state.r[kRegPc] = end;
    return ExecutionResult::Make(ExecutionResultKind::Continue, end);
}

}  // namespace wexor::recomp::a32
