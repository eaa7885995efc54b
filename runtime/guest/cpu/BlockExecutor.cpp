// The block executor: the common operations run inline, the rest handed to the instruction executors.

#include "runtime/guest/cpu/BlockExecutor.h"

#include <algorithm>

#include "runtime/guest/cpu/A32Interpreter.h"
#include "runtime/guest/cpu/A32Shifter.h"
#include "runtime/guest/cpu/VfpExecutor.h"

namespace wexor::recomp::a32 {
namespace {

using detail::Bit;
using detail::Bits;
using detail::ReadRegister;

// The handler's answer; a fallback it leaves without a reason gets the one it was called with.
ExecutionResult CallHandler(FallbackHandler fallback, void* context, FallbackReason reason, std::uint32_t pc,
                            const PackedOp& op, GuestState& state, MemoryBus& bus) {
    // The handler may change guest state and memory itself; this function adjusts nothing but a
    // missing reason. A reason set by the handler is kept, as are results of other kinds.
    ExecutionResult result = fallback(reason, pc, op, state, bus, context);
    if ((result.kind == ExecutionResultKind::Unimplemented || result.kind == ExecutionResultKind::Fallback) &&
        result.reason == FallbackReason::None) {
        result.reason = reason;
    }
    return result;
}

// What a block run needs besides the operation: the guest, the bus and the callbacks with their contexts.
struct BlockRun {
    // Held by reference, so the steps change the caller's guest state and bus directly even though
    // the run itself is passed as const.
    GuestState& state;
    MemoryBus& bus;
    FallbackHandler fallback;
    void* fallback_context;
    NativeFunctionCallback native_function;
    void* native_function_context;
    // Must be sorted in ascending order, since StepBranch looks targets up with a binary search. A
    // null pointer turns the native lookup off.
    const std::uint32_t* native_function_pcs;
    std::size_t native_function_pc_count;
};

// An operand form the block executor does not run goes to the host.
ExecutionResult Refuse(const PackedOp& op, std::uint32_t pc, const BlockRun& run) {
    // The inline steps do not keep r15 current while a block runs, so it is set here before the
    // host sees the state. Callers refuse before changing any register or memory, which lets the
    // handler run the operation from the start.
    run.state.r[kRegPc] = pc;
    if (run.fallback != nullptr) {
        return CallHandler(run.fallback, run.fallback_context, FallbackReason::UnsupportedOperation, pc, op, run.state,
                           run.bus);
    }
    return ExecutionResult::Make(ExecutionResultKind::Fallback, pc, op.word, FallbackReason::UnsupportedOperation);
}

// For a subtraction done as an addition of the complement, carry set means that no borrow took
// place, which is how ARM defines C after SUB and CMP.
void SetArithmeticFlags(GuestState& state, const detail::AddResult& sum) {
    detail::SetNZ(state, sum.value);
    detail::SetFlag(state, kCpsrC, sum.carry);
    detail::SetFlag(state, kCpsrV, sum.overflow);
}

// Each step runs one operation of its kind: true goes on with the next operation, false ends the block
// with *result.

// Kinds 0 and 1: a move of the shifter operand.
bool StepMove(const PackedOp& op, std::uint32_t pc, const BlockRun& run, ExecutionResult* result) {
    GuestState& state = run.state;
    const std::uint32_t word = op.word;
    // Flags are set when either the packed operation or the S bit of the instruction word asks for
    // it.
    const bool flags = op.SetFlags() || Bit(word, 20);
    const std::uint32_t rd = Bits(word, 15, 12);
    // A flag-setting data-processing write to r15 is an exception return on ARM and would involve
    // processor modes, so it is handed over.
    if (rd == kRegPc && flags) {
        *result = Refuse(op, pc, run);
        return false;
    }
    const detail::ShifterOperand operand = detail::DataProcessingOperand(word, pc, state);
    if (rd == kRegPc) {
        *result = detail::BranchTo(state, operand.value);
        return false;
    }
    state.r[rd] = operand.value;
    if (flags) {
        detail::SetNZ(state, operand.value);
        // Some operands leave C alone, such as an unshifted register or an immediate with rotation
        // 0. V is not touched by a move.
        if (operand.has_carry) {
            detail::SetFlag(state, kCpsrC, operand.carry);
        }
    }
    return true;
}

// Kinds 2, 3 and 4: ADD, SUB and CMP.
bool StepAddSubtract(const PackedOp& op, std::uint32_t pc, const BlockRun& run, ExecutionResult* result) {
    GuestState& state = run.state;
    const std::uint32_t word = op.word;
    const std::uint8_t kind = op.KindValue();
    const bool compare = kind == 4;
    // A compare sets the flags even if neither the operation nor the word says so. Its destination
    // field is not used, so it is also exempt from the r15 check below.
    const bool flags = compare || op.SetFlags() || Bit(word, 20);
    const std::uint32_t rd = Bits(word, 15, 12);
    if (!compare && rd == kRegPc && flags) {
        *result = Refuse(op, pc, run);
        return false;
    }
    const std::uint32_t rn = ReadRegister(state, Bits(word, 19, 16), pc);
    const detail::ShifterOperand operand = detail::DataProcessingOperand(word, pc, state);
    // Subtraction is rn + ~operand + 1. For 5 - 3 this is 5 + 0xFFFFFFFC + 1, which gives 2 with
    // carry out; for 3 - 5 it gives 0xFFFFFFFE without carry, meaning a borrow.
    const detail::AddResult sum =
        kind == 2 ? detail::AddWithCarry(rn, operand.value, false) : detail::AddWithCarry(rn, ~operand.value, true);
    // The operand was computed above, so an RRX shift has already read the old carry before it is
    // replaced here.
    if (flags) {
        SetArithmeticFlags(state, sum);
    }
    if (compare) {
        return true;
    }
    if (rd == kRegPc) {
        *result = detail::BranchTo(state, sum.value);
        return false;
    }
    state.r[rd] = sum.value;
    return true;
}

// Kinds 5 and 6: LDR and STR of a word.
bool StepLoadStoreWord(const PackedOp& op, std::uint32_t pc, const BlockRun& run, ExecutionResult* result) {
    GuestState& state = run.state;
    const std::uint32_t word = op.word;
    // A register-offset word with bit 4 set belongs to the media instructions, not to the loads
    // and stores.
    if (Bit(word, 25) && Bit(word, 4)) {
        *result = Refuse(op, pc, run);
        return false;
    }
    // The addressing mode merges the word with the operation's own flags. Pre-indexing and adding
    // need the bit set in the word and no contrary flag in the operation, while write-back needs
    // just one of its sources.
    const bool pre = Bit(word, 24) && !op.PostIndexed();
    const bool add = Bit(word, 23) && !op.Subtract();
    const bool writeback = !pre || Bit(word, 21) || op.Writeback();
    const std::uint32_t rn = Bits(word, 19, 16);
    const std::uint32_t rt = Bits(word, 15, 12);
    if (writeback && rn == kRegPc) {
        *result = Refuse(op, pc, run);
        return false;
    }
    std::uint32_t offset = word & 0xFFFu;
    if (Bit(word, 25)) {
        offset = detail::ShiftByImmediate(ReadRegister(state, word & 15u, pc), Bits(word, 6, 5), Bits(word, 11, 7),
                                          detail::CarryFlag(state))
                     .value;
    }
    // The base is copied before anything is written, so both the access address and the write-back
    // value come from the old register.
    const std::uint32_t base = ReadRegister(state, rn, pc);
    const std::uint32_t offset_address = add ? base + offset : base - offset;
    const std::uint32_t address = pre ? offset_address : base;
    if (op.KindValue() == 5) {
        std::uint32_t value = 0;
        // On a fault the step ends before write-back, with base and destination unchanged and r15
        // at this instruction.
        if (!run.bus.Read32(address, &value)) {
            *result = detail::MemoryFaultAt(state, pc, address);
            return false;
        }
        // The base first, so the loaded value wins when they are the same register.
        if (writeback) {
            state.r[rn] = offset_address;
        }
        state.r[rt] = value;
        if (rt == kRegPc) {
            *result = detail::BranchTo(state, value);
            return false;
        }
        return true;
    }
    // The stored value is read before write-back, so a store of the base register itself writes
    // the old base.
    if (!run.bus.Write32(address, ReadRegister(state, rt, pc))) {
        *result = detail::MemoryFaultAt(state, pc, address);
        return false;
    }
    if (writeback) {
        state.r[rn] = offset_address;
    }
    return true;
}

// Kinds 7 and 8: B, BL; BX, BLX. A branch that writes r14 to a PC in the sorted list is offered to the
// native-function callback. Always ends the block.
ExecutionResult StepBranch(const PackedOp& op, std::uint32_t pc, const BlockRun& run) {
    GuestState& state = run.state;
    const std::uint32_t word = op.word;
    std::uint32_t target = 0;
    bool link = op.Link();
    if (op.KindValue() == 7) {
        // Moves the 24-bit field to the top and shifts it back arithmetically, which sign-extends
        // it and multiplies it by 4 in one go. 0xEAFFFFFE gives -8, and with the pc + 8 bias the
        // target is the branch itself.
        const std::uint32_t offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(word << 8) >> 6);
        target = pc + 8u + offset;
        link = link || Bit(word, 24);
    } else {
        // The target is read before r14 is written below; otherwise BLX r14 would jump to its own
        // return address.
        target = ReadRegister(state, word & 15u, pc);
        link = link || Bit(word, 5);
    }
    if (link) {
        // The return address is in place before the native function is called, so the callback
        // sees the registers as the guest callee would on entry.
        state.r[kRegLr] = pc + 4u;
        if (run.native_function != nullptr && run.native_function_pcs != nullptr &&
            std::binary_search(run.native_function_pcs, run.native_function_pcs + run.native_function_pc_count,
                               target)) {
            state.r[kRegPc] = target;
            ExecutionResult native;
            // When the callback returns false its result is dropped and the branch goes on to the
            // guest code at the target. When it returns true its result ends the block as it
            // stands.
            if (run.native_function(target, state, run.bus, &native, run.native_function_context)) {
                return native;
            }
        }
    }
    return detail::BranchTo(state, target);
}

// Kinds 10 to 15: one instruction through the single-instruction executors; what they cannot do goes
// to the fallback handler.
bool StepInstruction(const PackedOp& op, std::uint32_t pc, const BlockRun& run, ExecutionResult* result) {
    GuestState& state = run.state;
    const std::uint32_t word = op.word;
    const std::uint8_t kind = op.KindValue();
    ExecutionResult executed;
    // Kind 10 tries the whole core set, while 11 to 13 go straight to one group and save the
    // search. Kinds 14 and 15 go to the VFP executors.
    switch (kind) {
        case 10:
            executed = ExecuteCore(word, pc, state, run.bus);
            break;
        case 11:
            executed = detail::ExecuteCoreSystem(word, pc, state);
            break;
        case 12:
            executed = detail::ExecuteCoreAlu(word, pc, state);
            break;
        case 13:
            executed = detail::ExecuteCoreMemory(word, pc, state, run.bus);
            break;
        case 14:
            executed = ExecuteVfpTransport(word, pc, state, run.bus);
            break;
        default:
            executed = ExecuteVfpScalar(word, pc, state);
            break;
    }
    // The block continues only on a plain step to the next word. Branches, waits, faults and a
    // Continue at another address are passed to the caller.
    if (executed.kind == ExecutionResultKind::Continue && executed.pc == pc + 4u) {
        return true;
    }
    if (executed.kind != ExecutionResultKind::Fallback) {
        *result = executed;
        return false;
    }
    // A Fallback result leaves r15 unchanged, and after inline steps that may be an older value,
    // so it is set to this instruction before the handler runs.
    state.r[kRegPc] = pc;
    const FallbackReason reason = kind <= 13 ? FallbackReason::CoreInstruction : FallbackReason::VfpInstruction;
    // Whatever the handler answers ends the block, even a Continue at the next instruction.
    // Without a handler the result is Unimplemented with the reason for the kind.
    if (run.fallback != nullptr) {
        *result = CallHandler(run.fallback, run.fallback_context, reason, pc, op, state, run.bus);
    } else {
        *result = ExecutionResult::Make(ExecutionResultKind::Unimplemented, pc, word, reason);
    }
    return false;
}

// Kind 16: handed to the host; the block goes on when the handler continues at the next instruction.
bool StepHandedToHost(const PackedOp& op, std::uint32_t pc, const BlockRun& run, ExecutionResult* result) {
    run.state.r[kRegPc] = pc;
    if (run.fallback == nullptr) {
        *result =
            ExecutionResult::Make(ExecutionResultKind::Fallback, pc, op.word, FallbackReason::UnsupportedOperation);
        return false;
    }
    *result = CallHandler(run.fallback, run.fallback_context, FallbackReason::UnsupportedOperation, pc, op, run.state,
                          run.bus);
    // The result is filled in even when the block goes on; the caller reads it only after a false
    // return.
    return result->kind == ExecutionResultKind::Continue && result->pc == pc + 4u;
}

}  // namespace

namespace detail {

// Runs one operation without looking at its condition, which the caller must have checked. On
// true, r15 may not have been updated and the result may not have been written, so the caller has
// to track the PC itself.
bool StepPackedOp(const PackedOp& op, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                  const BlockCallbacks& callbacks, ExecutionResult* result) {
    // Initialised by position, so the order must follow the fields of BlockRun. Both contexts are
    // void pointers, and swapping them would still compile.
    const BlockRun run{state,
                       bus,
                       callbacks.fallback,
                       callbacks.fallback_context,
                       callbacks.native_function,
                       callbacks.native_function_context,
                       callbacks.native_function_pcs,
                       callbacks.native_function_pc_count};
    switch (op.KindValue()) {
        case 0:
        case 1:
            return StepMove(op, pc, run, result);
        case 2:
        case 3:
        case 4:
            return StepAddSubtract(op, pc, run, result);
        case 5:
        case 6:
            return StepLoadStoreWord(op, pc, run, result);
        case 7:
        case 8:
            *result = StepBranch(op, pc, run);
            return false;
        case 9:  // SVC
            // r15 stays on the SVC itself, not on the instruction after it. The detail is the
            // 24-bit immediate from the word.
            state.r[kRegPc] = pc;
            *result = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, op.word & 0x00FFFFFFu);
            return false;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return StepInstruction(op, pc, run, result);
        case 16:
            return StepHandedToHost(op, pc, run, result);
        default:  // 17..255 are skipped
            return true;
    }
}

}  // namespace detail

// Runs a block in order until a step ends it or the operations run out. Each operation stands for
// one 4-byte instruction, so its PC follows from its index.
ExecutionResult ExecuteBlock(const Block& block, GuestState& state, MemoryBus& bus, FallbackHandler fallback,
                             void* fallback_context, NativeFunctionCallback native_function,
                             void* native_function_context, const std::uint32_t* native_function_pcs,
                             std::size_t native_function_pc_count) {
    // A count without an array cannot be run, so it is reported at the block start with detail 0.
    // An empty block may have a null array and simply continues at its own start.
    if (block.op_count != 0 && block.ops == nullptr) {
        state.r[kRegPc] = block.start_pc;
        return ExecutionResult::Make(ExecutionResultKind::Fallback, block.start_pc, 0,
                                     FallbackReason::UnsupportedOperation);
    }
    const BlockCallbacks callbacks{fallback,
                                   fallback_context,
                                   native_function,
                                   native_function_context,
                                   native_function_pcs,
                                   native_function_pc_count};
    ExecutionResult result;
    for (std::uint32_t index = 0; index < block.op_count; ++index) {
        const PackedOp& op = block.ops[index];
        const std::uint32_t pc = block.start_pc + 4u * index;
        // Tested against the current flags, so a compare earlier in the block decides the
        // operations after it. A skipped operation still takes up its 4 bytes, as the PC comes
        // from the index.
        if (!ConditionPassed(op.Cond(), state.cpsr)) {
            continue;
        }
        if (!detail::StepPackedOp(op, pc, state, bus, callbacks, &result)) {
            return result;
        }
    }
    // Falling off the end gives the address after the last operation: three operations from 0x8000
    // end at 0x800C. r15 is written here because the inline steps and skipped operations leave it
    // behind.
    const std::uint32_t end = block.start_pc + 4u * block.op_count;
    state.r[kRegPc] = end;
    return ExecutionResult::Make(ExecutionResultKind::Continue, end);
}

}  // namespace wexor::recomp::a32
