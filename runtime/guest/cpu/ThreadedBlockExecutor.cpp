// The threaded block executor. Built with -fno-crossjumping -fno-gcse under GCC so that every handler
// keeps its own dispatch jump (merged jumps would predict as badly as a switch).

#include "runtime/guest/cpu/ThreadedBlockExecutor.h"

#include <type_traits>
#include <typeinfo>

#include "runtime/guest/cpu/A32Shifter.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace wexor::recomp::a32 {
namespace {

enum OperandForm : std::uint8_t { Imm = 0, Reg = 1, Shift = 2 };

// The handlers' helpers are inlined into the executor with everything they call (the shifter, the
// condition test, the guest memory's accesses): left to itself the compiler calls them out of line from
// so large a function.
#define WEXOR_HANDLER_HELPER [[gnu::always_inline, gnu::flatten]] inline

WEXOR_HANDLER_HELPER bool Passes(std::uint8_t condition, std::uint32_t cpsr) {
    return ConditionPassed(static_cast<Condition>(condition), cpsr);
}

// The bus calls, direct when the concrete bus type is known.
template <class Bus, class T>
bool BusRead(Bus& bus, std::uint32_t address, T* value) {
    if constexpr (std::is_same_v<Bus, MemoryBus>) {
        if constexpr (sizeof(T) == 1) {
            return bus.Read8(address, value);
        } else {
            return bus.Read32(address, value);
        }
    } else {
        return bus.Bus::ReadFast(address, value);
    }
}

template <class Bus, class T>
bool BusWrite(Bus& bus, std::uint32_t address, T value) {
    if constexpr (std::is_same_v<Bus, MemoryBus>) {
        if constexpr (sizeof(T) == 1) {
            return bus.Write8(address, value);
        } else {
            return bus.Write32(address, value);
        }
    } else {
        return bus.Bus::WriteFast(address, value);
    }
}

// Data processing as the core ALU group does it, for operands that never name r15.
template <std::uint32_t kOpcode, OperandForm kForm, bool kSetFlags>
WEXOR_HANDLER_HELPER void RunData(const DecodedOp& op, GuestState& state) {
    detail::ShifterOperand operand{};
    if constexpr (kForm == Imm) {
        operand = {op.imm, (op.flags & kDecodedImmediateHasCarry) != 0, (op.flags & kDecodedImmediateCarry) != 0};
    } else if constexpr (kForm == Reg) {
        operand = {state.r[op.rm], false, false};
    } else {
        operand = detail::ShiftByImmediate(state.r[op.rm], op.shift_type, op.shift_amount, detail::CarryFlag(state));
    }
    const std::uint32_t rn = state.r[op.rn];
    constexpr bool kArithmetic = (kOpcode >= 0x2u && kOpcode <= 0x7u) || kOpcode == 0xAu || kOpcode == 0xBu;
    constexpr bool kTestOnly = (kOpcode & 0xCu) == 0x8u;
    detail::AddResult sum{0, false, false};
    if constexpr (kOpcode == 0x2u || kOpcode == 0xAu) {
        sum = detail::AddWithCarry(rn, ~operand.value, true);
    } else if constexpr (kOpcode == 0x3u) {
        sum = detail::AddWithCarry(operand.value, ~rn, true);
    } else if constexpr (kOpcode == 0x4u || kOpcode == 0xBu) {
        sum = detail::AddWithCarry(rn, operand.value, false);
    } else if constexpr (kOpcode == 0x5u) {
        sum = detail::AddWithCarry(rn, operand.value, detail::CarryFlag(state));
    } else if constexpr (kOpcode == 0x6u) {
        sum = detail::AddWithCarry(rn, ~operand.value, detail::CarryFlag(state));
    } else if constexpr (kOpcode == 0x7u) {
        sum = detail::AddWithCarry(operand.value, ~rn, detail::CarryFlag(state));
    } else if constexpr (kOpcode == 0x0u || kOpcode == 0x8u) {
        sum.value = rn & operand.value;
    } else if constexpr (kOpcode == 0x1u || kOpcode == 0x9u) {
        sum.value = rn ^ operand.value;
    } else if constexpr (kOpcode == 0xCu) {
        sum.value = rn | operand.value;
    } else if constexpr (kOpcode == 0xDu) {
        sum.value = operand.value;
    } else if constexpr (kOpcode == 0xEu) {
        sum.value = rn & ~operand.value;
    } else {
        sum.value = ~operand.value;
    }
    if constexpr (kSetFlags) {
        detail::SetNZ(state, sum.value);
        if constexpr (kArithmetic) {
            detail::SetFlag(state, kCpsrC, sum.carry);
            detail::SetFlag(state, kCpsrV, sum.overflow);
        } else if (operand.has_carry) {
            detail::SetFlag(state, kCpsrC, operand.carry);
        }
    }
    if constexpr (!kTestOnly) {
        state.r[op.rd] = sum.value;
    }
    if ((op.flags & kDecodedSetsPc) != 0) {
        state.r[kRegPc] = op.pc + 4u;
    }
}

// A word or byte transfer whose registers never name r15 nor meet in a write-back.
template <bool kLoad, bool kByte, bool kRegisterOffset, class Bus>
WEXOR_HANDLER_HELPER bool RunTransfer(const DecodedOp& op, GuestState& state, Bus& bus, ExecutionResult* result) {
    std::uint32_t offset = op.imm;
    if constexpr (kRegisterOffset) {
        offset =
            detail::ShiftByImmediate(state.r[op.rm], op.shift_type, op.shift_amount, detail::CarryFlag(state)).value;
    }
    const std::uint32_t base = state.r[op.rn];
    const std::uint32_t offset_address = (op.flags & kDecodedSubtract) != 0 ? base - offset : base + offset;
    const std::uint32_t address = (op.flags & kDecodedPreIndexed) != 0 ? offset_address : base;
    if constexpr (kLoad) {
        std::uint32_t value = 0;
        bool loaded = false;
        if constexpr (kByte) {
            std::uint8_t byte = 0;
            loaded = BusRead(bus, address, &byte);
            value = byte;
        } else {
            loaded = BusRead(bus, address, &value);
        }
        if (!loaded) {
            *result = detail::MemoryFaultAt(state, op.pc, address);
            return false;
        }
        state.r[op.rd] = value;
    } else {
        const std::uint32_t value = state.r[op.rd];
        const bool stored =
            kByte ? BusWrite(bus, address, static_cast<std::uint8_t>(value)) : BusWrite(bus, address, value);
        if (!stored) {
            *result = detail::MemoryFaultAt(state, op.pc, address);
            return false;
        }
    }
    if ((op.flags & kDecodedWriteback) != 0) {
        state.r[op.rn] = offset_address;
    }
    if ((op.flags & kDecodedSetsPc) != 0) {
        state.r[kRegPc] = op.pc + 4u;
    }
    return true;
}

template <class Bus>
ExecutionResult RunDecoded(const DecodedBlock& block, GuestState& state, Bus& bus, MemoryBus& any_bus,
                           const BlockCallbacks& callbacks) {
#define WEXOR_LABEL_ADDRESS(NAME, ...) &&handler_##NAME,
    static void* const kTable[] = {&&handler_Generic,
                                   &&handler_Conditional,
                                   &&handler_End,
                                   &&handler_Branch,
                                   &&handler_BranchLink,
                                   &&handler_BranchRegister,
                                   &&handler_Svc,
                                   WEXOR_DECODED_ALL_DATA_HANDLERS(WEXOR_LABEL_ADDRESS)
                                       WEXOR_DECODED_TRANSFER_HANDLERS(WEXOR_LABEL_ADDRESS)};
#undef WEXOR_LABEL_ADDRESS
    static_assert(sizeof(kTable) / sizeof(kTable[0]) == static_cast<std::size_t>(DecodedHandler::Count));

    const DecodedOp* op = block.ops.data();
    ExecutionResult result;
#define WEXOR_NEXT()                                          \
    do {                                                      \
        ++op;                                                 \
        goto* kTable[static_cast<std::uint8_t>(op->handler)]; \
    } while (false)

    goto* kTable[static_cast<std::uint8_t>(op->handler)];

handler_Generic:
    if (!detail::StepPackedOp(op->packed, op->pc, state, any_bus, callbacks, &result)) {
        return result;
    }
    WEXOR_NEXT();
handler_Conditional:
    if (!Passes(op->condition, state.cpsr)) {
        WEXOR_NEXT();
    }
    goto* kTable[static_cast<std::uint8_t>(op->inner)];
handler_End:
    state.r[kRegPc] = op->pc;
    return ExecutionResult::Make(ExecutionResultKind::Continue, op->pc);
handler_Branch:
    return detail::BranchTo(state, op->imm);
handler_BranchLink:
    if (callbacks.native_function != nullptr) {
        goto handler_Generic;
    }
    state.r[kRegLr] = op->pc + 4u;
    return detail::BranchTo(state, op->imm);
handler_BranchRegister:
    return detail::BranchTo(state, state.r[op->rm]);
handler_Svc:
    state.r[kRegPc] = op->pc;
    return ExecutionResult::Make(ExecutionResultKind::SupervisorCall, op->pc, op->imm);

#define WEXOR_DATA_HANDLER(NAME, CODE, FORM, S)          \
    handler_##NAME : RunData<CODE, FORM, S>(*op, state); \
    WEXOR_NEXT();
    WEXOR_DECODED_ALL_DATA_HANDLERS(WEXOR_DATA_HANDLER)
#undef WEXOR_DATA_HANDLER

#define WEXOR_TRANSFER_HANDLER(NAME, LOAD, BYTE, REGISTER)                               \
    handler_##NAME : if (!RunTransfer<LOAD, BYTE, REGISTER>(*op, state, bus, &result)) { \
        return result;                                                                   \
    }                                                                                    \
    WEXOR_NEXT();
    WEXOR_DECODED_TRANSFER_HANDLERS(WEXOR_TRANSFER_HANDLER)
#undef WEXOR_TRANSFER_HANDLER
#undef WEXOR_NEXT
}

#undef WEXOR_HANDLER_HELPER

}  // namespace

ExecutionResult ExecuteDecodedBlock(const DecodedBlock& block, GuestState& state, MemoryBus& bus,
                                    const BlockCallbacks& callbacks) {
    if (typeid(bus) == typeid(WexorNativeGame::NativeA32Memory)) {
        return RunDecoded(block, state, static_cast<WexorNativeGame::NativeA32Memory&>(bus), bus, callbacks);
    }
    return RunDecoded(block, state, bus, bus, callbacks);
}

}  // namespace wexor::recomp::a32
