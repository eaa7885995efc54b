#pragma once

// The threaded executor's run of decoded blocks, shared by the single-block run
// (ThreadedBlockExecutor.cpp) and the chained run (ThreadedBlockChain.cpp). Each of the two instantiates
// RunDecoded for both kinds of bus: four copies of one very large function, compiled in two files
// that build side by side. Both files are built with -fno-crossjumping under GCC so that every handler
// keeps its own dispatch jump (merged jumps would predict as badly as a switch).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "runtime/guest/cpu/A32Shifter.h"
#include "runtime/guest/cpu/ThreadedBlockExecutor.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace wexor::recomp::a32::threaded {

enum OperandForm : std::uint8_t { Imm = 0, Reg = 1, Shift = 2, Lsl = 3 };
enum OffsetForm : std::uint8_t { OffsetImm = 0, OffsetReg = 1, OffsetLsl = 2, OffsetIndex = 3 };
enum Addressing : std::uint8_t { OffsetAdd = 0, OffsetSub = 1, Indexed = 2 };

// The handlers' helpers are inlined into the executor with everything they call (the shifter, the
// condition test, the guest memory's accesses): left to itself the compiler calls them out of line from
// so large a function.
#define WEXOR_HANDLER_HELPER [[gnu::always_inline, gnu::flatten]] inline

// The condition's mask, decoded with the operation, shifted by NZCV: one load from the operation and a shift
// instead of the architecture's case analysis, whose branches predict badly when one handler serves every
// condition.
WEXOR_HANDLER_HELPER bool Passes(const DecodedOp& op, std::uint32_t cpsr) {
    return ((op.passes_when >> (cpsr >> 28)) & 1u) != 0;
}

// How the handlers reach memory: any bus through its calls, the guest memory through a page cursor that
// keeps the last page read and written. The cursor holds only while nothing else reaches the memory, so
// the executor has it forget its pages before anything else runs.
template <class Bus>
class MemoryAccess {
public:
    explicit MemoryAccess(Bus& bus) : bus_(bus) {}
    void Forget() {}
    template <class T>
    WEXOR_HANDLER_HELPER bool Read(std::uint32_t address, T* value) {
        if constexpr (sizeof(T) == 1) {
            return bus_.Read8(address, value);
        } else {
            return bus_.Read32(address, value);
        }
    }
    template <class T>
    WEXOR_HANDLER_HELPER bool Write(std::uint32_t address, T value) {
        if constexpr (sizeof(T) == 1) {
            return bus_.Write8(address, value);
        } else {
            return bus_.Write32(address, value);
        }
    }

private:
    Bus& bus_;
};

template <>
class MemoryAccess<WexorNativeGame::NativeA32Memory> : public WexorNativeGame::NativeA32Memory::PageCursor {
public:
    using PageCursor::PageCursor;
};

// a - b and a + b with the carry out and signed overflow AddWithCarry gives (a + ~b + 1 carries exactly
// when a >= b), taken from the host's own flags.
WEXOR_HANDLER_HELPER detail::AddResult Subtract(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t value = a - b;
    return detail::AddResult{value, a >= b, (((a ^ b) & (a ^ value)) >> 31) != 0};
}

WEXOR_HANDLER_HELPER detail::AddResult Add(std::uint32_t a, std::uint32_t b) {
    std::uint32_t value = 0;
    std::int32_t signed_value = 0;
    const bool carry = __builtin_add_overflow(a, b, &value);
    const bool overflow =
        __builtin_add_overflow(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), &signed_value);
    return detail::AddResult{value, carry, overflow};
}

// N, Z, C and V of an arithmetic result merged into the status word.
WEXOR_HANDLER_HELPER std::uint32_t WithArithmeticFlags(std::uint32_t cpsr, const detail::AddResult& sum) {
    const std::uint32_t flags = (sum.value & kCpsrN) | (sum.value == 0 ? kCpsrZ : 0u) | (sum.carry ? kCpsrC : 0u) |
                                (sum.overflow ? kCpsrV : 0u);
    return (cpsr & ~(kCpsrN | kCpsrZ | kCpsrC | kCpsrV)) | flags;
}

// The flags of a fused subtract-and-branch on NE, kept as the subtraction's operands instead of being
// merged into the status word: a loop's counter sets them on every pass, and mostly nothing reads them
// before the next pass sets them again. Everything that reads the flags settles them first (conditions,
// carry inputs, flag-setting operations that keep some flags, the core step, every return), and an
// operation that sets all four drops them.
struct PendingFlags {
    bool pending = false;
    std::uint32_t a = 0;  // the flags are those of a - b
    std::uint32_t b = 0;

    WEXOR_HANDLER_HELPER void Settle(GuestState& state) {
        if (pending) {
            state.cpsr = WithArithmeticFlags(state.cpsr, Subtract(a, b));
            pending = false;
        }
    }
    WEXOR_HANDLER_HELPER void Defer(std::uint32_t minuend, std::uint32_t subtrahend) {
        pending = true;
        a = minuend;
        b = subtrahend;
    }
};

// Whether an operation reads the flags (a carry input, or a flag-setting logical operation, which keeps
// C or V), and whether it sets all four.
template <std::uint32_t kOpcode>
inline constexpr bool kArithmeticOpcode = (kOpcode >= 0x2u && kOpcode <= 0x7u) || kOpcode == 0xAu || kOpcode == 0xBu;
template <std::uint32_t kOpcode, OperandForm kForm, bool kSetFlags>
inline constexpr bool kReadsFlags = kForm == Shift || (kOpcode >= 0x5u && kOpcode <= 0x7u) ||
                                    (kSetFlags && !kArithmeticOpcode<kOpcode>);
template <std::uint32_t kOpcode, bool kSetFlags>
inline constexpr bool kSetsAllFlags = kSetFlags ? kArithmeticOpcode<kOpcode> : false;

// Data processing as the core ALU group does it, for operands that never name r15; returns the result
// (also that of a test, which is not written), whose being zero is Z. In place, rd is also rn.
template <std::uint32_t kOpcode, OperandForm kForm, bool kSetFlags, bool kInPlace>
WEXOR_HANDLER_HELPER std::uint32_t RunData(const DecodedOp& op, GuestState& state, PendingFlags& pending) {
    if constexpr (kReadsFlags<kOpcode, kForm, kSetFlags>) {
        pending.Settle(state);
    } else if constexpr (kSetsAllFlags<kOpcode, kSetFlags>) {
        pending.pending = false;  // every flag is set below
    }
    detail::ShifterOperand operand{};
    if constexpr (kForm == Imm) {
        operand = {op.imm, (op.flags & kDecodedImmediateHasCarry) != 0, (op.flags & kDecodedImmediateCarry) != 0};
    } else if constexpr (kForm == Reg) {
        operand = {state.r[op.rm], false, false};
    } else if constexpr (kForm == Lsl) {
        static_assert(!kSetFlags, "a flag-setting left shift takes the general shifter for its carry");
        operand = {state.r[op.rm] << op.shift_amount, false, false};
    } else {
        operand = detail::ShiftByImmediate(state.r[op.rm], op.shift_type, op.shift_amount, detail::CarryFlag(state));
    }
    const std::uint32_t rn = state.r[kInPlace ? op.rd : op.rn];
    constexpr bool kArithmetic = kArithmeticOpcode<kOpcode>;
    constexpr bool kTestOnly = (kOpcode & 0xCu) == 0x8u;
    detail::AddResult sum{0, false, false};
    if constexpr (kOpcode == 0x2u || kOpcode == 0xAu) {
        sum = Subtract(rn, operand.value);
    } else if constexpr (kOpcode == 0x3u) {
        sum = Subtract(operand.value, rn);
    } else if constexpr (kOpcode == 0x4u || kOpcode == 0xBu) {
        sum = Add(rn, operand.value);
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
    // The new flags merged into the status word at once: one read and one write of it.
    if constexpr (kSetFlags && kArithmetic) {
        state.cpsr = WithArithmeticFlags(state.cpsr, sum);
    } else if constexpr (kSetFlags) {
        const std::uint32_t keep = ~(kCpsrN | kCpsrZ) & (operand.has_carry ? ~kCpsrC : ~0u);
        const std::uint32_t flags =
            (sum.value & kCpsrN) | (sum.value == 0 ? kCpsrZ : 0u) | (operand.has_carry && operand.carry ? kCpsrC : 0u);
        state.cpsr = (state.cpsr & keep) | flags;
    }
    if constexpr (!kTestOnly) {
        state.r[op.rd] = sum.value;
    }
    return sum.value;
}

// The flag-setting operation of a fused pair. A subtraction or compare before NE leaves its flags
// pending; the branch tests its result.
template <std::uint32_t kOpcode, OperandForm kForm, bool kInPlace, bool kNonZero>
WEXOR_HANDLER_HELPER std::uint32_t RunFused(const DecodedOp& op, GuestState& state, PendingFlags& pending) {
    if constexpr (kNonZero && (kOpcode == 0x2u || kOpcode == 0xAu) && (kForm == Imm || kForm == Reg)) {
        const std::uint32_t a = state.r[kInPlace ? op.rd : op.rn];
        const std::uint32_t b = kForm == Imm ? op.imm : state.r[op.rm];
        const std::uint32_t value = a - b;
        if constexpr (kOpcode == 0x2u) {
            state.r[op.rd] = value;
        }
        pending.Defer(a, b);
        return value;
    } else {
        return RunData<kOpcode, kForm, true, kInPlace>(op, state, pending);
    }
}

// A word or byte transfer whose registers never name r15 nor meet in a write-back; offset addressing
// (pre-indexed, not written back) with the direction known, or indexed with it in the flags.
template <bool kLoad, bool kByte, OffsetForm kOffset, Addressing kAddressing, class Access>
WEXOR_HANDLER_HELPER bool RunTransfer(const DecodedOp& op, GuestState& state, PendingFlags& pending, Access& access,
                                      std::uint32_t* fault) {
    std::uint32_t offset = op.imm;
    if constexpr (kOffset == OffsetIndex) {
        offset = state.r[op.rm] << 2;
    } else if constexpr (kOffset == OffsetLsl) {
        offset = state.r[op.rm] << op.shift_amount;
    } else if constexpr (kOffset == OffsetReg) {
        pending.Settle(state);  // a rotate through carry reads C
        offset =
            detail::ShiftByImmediate(state.r[op.rm], op.shift_type, op.shift_amount, detail::CarryFlag(state)).value;
    }
    const std::uint32_t base = state.r[op.rn];
    constexpr bool kPlain = kAddressing != Indexed;
    const bool subtract = kPlain ? kAddressing == OffsetSub : (op.flags & kDecodedSubtract) != 0;
    const std::uint32_t offset_address = subtract ? base - offset : base + offset;
    const std::uint32_t address = kPlain || (op.flags & kDecodedPreIndexed) != 0 ? offset_address : base;
    if constexpr (kLoad) {
        std::uint32_t value = 0;
        bool loaded = false;
        if constexpr (kByte) {
            std::uint8_t byte = 0;
            loaded = access.Read(address, &byte);
            value = byte;
        } else {
            loaded = access.Read(address, &value);
        }
        if (!loaded) [[unlikely]] {
            *fault = address;
            return false;
        }
        state.r[op.rd] = value;
    } else {
        const std::uint32_t value = state.r[op.rd];
        const bool stored =
            kByte ? access.Write(address, static_cast<std::uint8_t>(value)) : access.Write(address, value);
        if (!stored) [[unlikely]] {
            *fault = address;
            return false;
        }
    }
    if (!kPlain && (op.flags & kDecodedWriteback) != 0) {
        state.r[op.rn] = offset_address;
    }
    return true;
}

// LDM or STM of a list without r15 (nor the base, when written back), in ascending register order from
// the lowest address as the core memory group does: a load writes each register as it arrives, so a
// fault leaves the earlier ones loaded, and a faulting store leaves the earlier words stored.
template <bool kLoad, class Access>
WEXOR_HANDLER_HELPER bool RunMultiple(const DecodedOp& op, GuestState& state, Access& access, std::uint32_t* fault) {
    const std::uint32_t base = state.r[op.rn];
    const std::uint32_t size = 4u * op.rm;
    const bool before = (op.flags & kDecodedPreIndexed) != 0;
    const bool down = (op.flags & kDecodedSubtract) != 0;
    std::uint32_t address = down ? base - size + (before ? 0u : 4u) : base + (before ? 4u : 0u);
    for (std::uint32_t list = op.imm; list != 0; list &= list - 1u) {
        const int index = std::countr_zero(list);
        if constexpr (kLoad) {
            std::uint32_t value = 0;
            if (!access.Read(address, &value)) [[unlikely]] {
                *fault = address;
                return false;
            }
            state.r[index] = value;
        } else {
            if (!access.Write(address, state.r[index])) [[unlikely]] {
                *fault = address;
                return false;
            }
        }
        address += 4u;
    }
    if ((op.flags & kDecodedWriteback) != 0) {
        state.r[op.rn] = down ? base - size : base + size;
    }
    return true;
}

inline bool GoesOn(ExecutionResultKind kind) {
    return kind == ExecutionResultKind::Continue || kind == ExecutionResultKind::Branch;
}

// Where a chained run stands: the entry being run and the blocks used so far.
struct Chain {
    const Registry* registry;
    const DecodedBlockCache::Run* run;
    std::uint64_t run_id;
    DecodedBlockCache::Entry* entry;
    std::uint32_t max_blocks;
    std::uint32_t used;
};

// One decoded block, or with kChain the blocks after it as ExecuteDecodedChain describes.
template <class Bus, bool kChain>
ExecutionResult RunDecoded(const DecodedBlock& block, GuestState& state, Bus& bus, MemoryBus& any_bus,
                           const BlockCallbacks& callbacks, Chain* chain) {
#define WEXOR_LABEL_ADDRESS(NAME, ...) &&handler_##NAME,
    static void* const kTable[] = {&&handler_Generic,
                                   &&handler_Conditional,
                                   &&handler_End,
                                   &&handler_Branch,
                                   &&handler_BranchIf,
                                   &&handler_BranchLink,
                                   &&handler_BranchRegister,
                                   &&handler_Svc,
                                   &&handler_LoadMultiple,
                                   &&handler_StoreMultiple,
                                   &&handler_SetPc,
                                   WEXOR_DECODED_ALL_DATA_HANDLERS(WEXOR_LABEL_ADDRESS)
                                       WEXOR_DECODED_TRANSFER_HANDLERS(WEXOR_LABEL_ADDRESS)
                                           WEXOR_DECODED_FUSED_HANDLERS(WEXOR_LABEL_ADDRESS)};
#undef WEXOR_LABEL_ADDRESS
    static_assert(sizeof(kTable) / sizeof(kTable[0]) == static_cast<std::size_t>(DecodedHandler::Count));
    // The chained run on guest memory jumps through each operation's own copy of its handler's address,
    // one load fewer on every dispatch than through the table; the other runs keep to the table.
    constexpr bool kDirect = kChain && std::is_same_v<Bus, WexorNativeGame::NativeA32Memory>;
    const auto enter = [](const DecodedBlock& next) {
        if constexpr (kDirect) {
            if (next.ops.front().handler_code == nullptr) [[unlikely]] {
                for (const DecodedOp& each : next.ops) {
                    each.handler_code = kTable[static_cast<std::uint8_t>(each.handler)];
                }
            }
        }
        return next.ops.data();
    };
    const DecodedOp* op = enter(block);

    // The result is kept as its parts until it is returned: a record built in memory field by field and
    // read back whole stalls on every block.
    ExecutionResultKind kind = ExecutionResultKind::Continue;
    std::uint32_t next_pc = 0;
    std::uint32_t fault = 0;
    ExecutionResult result;
    // The chain's position in locals, which stores to the guest state cannot alias; written back on return.
    // The blocks still allowed are counted down, so that each block's end tests one counter: a run always
    // gets its first block, so a limit of 0 is taken as 1.
    const std::uint32_t limit = kChain ? std::max<std::uint32_t>(chain->max_blocks, 1u) : 0;
    std::uint32_t left = limit;
    const std::uint64_t run = kChain ? chain->run_id : 0;
    DecodedBlockCache::Entry* entry = kChain ? chain->entry : nullptr;
    MemoryAccess<Bus> access(bus);
    PendingFlags pending;
#define WEXOR_RETURN(VALUE)             \
    do {                                \
        pending.Settle(state);          \
        if constexpr (kChain) {         \
            chain->used = limit - left; \
            chain->entry = entry;       \
        }                               \
        return (VALUE);                 \
    } while (false)
#define WEXOR_DISPATCH()                                          \
    do {                                                          \
        if constexpr (kDirect) {                                  \
            goto * op->handler_code;                              \
        } else {                                                  \
            goto* kTable[static_cast<std::uint8_t>(op->handler)]; \
        }                                                         \
    } while (false)
#define WEXOR_NEXT()      \
    do {                  \
        ++op;             \
        WEXOR_DISPATCH(); \
    } while (false)
    // A block that goes on to next_pc (r15 already set to it).
#define WEXOR_GO_ON(KIND, PC) \
    do {                      \
        kind = (KIND);        \
        next_pc = (PC);       \
        goto next_block;      \
    } while (false)

    WEXOR_DISPATCH();

handler_Generic:
    access.Forget();  // the step reaches memory through the bus, and may run anything
    pending.Settle(state);
    if (!detail::StepPackedOp(op->packed, op->pc, state, any_bus, callbacks, &result)) {
        if (kChain && GoesOn(result.kind)) {
            state.r[kRegPc] = result.pc;
            WEXOR_GO_ON(result.kind, result.pc);
        }
        WEXOR_RETURN(result);
    }
    WEXOR_NEXT();
handler_Conditional:
    pending.Settle(state);
    if (!Passes(*op, state.cpsr)) {
        WEXOR_NEXT();
    }
    goto* kTable[static_cast<std::uint8_t>(op->inner)];
handler_End:
    state.r[kRegPc] = op->pc;
    WEXOR_GO_ON(ExecutionResultKind::Continue, op->pc);
handler_Branch:
    state.r[kRegPc] = op->imm;
    WEXOR_GO_ON(ExecutionResultKind::Branch, op->imm);
handler_BranchIf:
    pending.Settle(state);
    if (!Passes(*op, state.cpsr)) {
        WEXOR_NEXT();
    }
    state.r[kRegPc] = op->imm;
    WEXOR_GO_ON(ExecutionResultKind::Branch, op->imm);
handler_BranchLink:
    if (callbacks.native_function != nullptr) {
        goto handler_Generic;
    }
    state.r[kRegLr] = op->pc + 4u;
    state.r[kRegPc] = op->imm;
    WEXOR_GO_ON(ExecutionResultKind::Branch, op->imm);
handler_BranchRegister : {
    const std::uint32_t target = state.r[op->rm];
    state.r[kRegPc] = target;
    WEXOR_GO_ON(ExecutionResultKind::Branch, target);
}
handler_Svc:
    state.r[kRegPc] = op->pc;
    WEXOR_RETURN(ExecutionResult::Make(ExecutionResultKind::SupervisorCall, op->pc, op->imm));

handler_LoadMultiple:
    if (!RunMultiple<true>(*op, state, access, &fault)) {
        WEXOR_RETURN(detail::MemoryFaultAt(state, op->pc, fault));
    }
    WEXOR_NEXT();
handler_StoreMultiple:
    if (!RunMultiple<false>(*op, state, access, &fault)) {
        WEXOR_RETURN(detail::MemoryFaultAt(state, op->pc, fault));
    }
    WEXOR_NEXT();

handler_SetPc:
    state.r[kRegPc] = op->imm;
    WEXOR_NEXT();

#define WEXOR_DATA_HANDLER(NAME, CODE, FORM, S, IN_PLACE)                   \
    handler_##NAME : RunData<CODE, FORM, S, IN_PLACE>(*op, state, pending); \
    WEXOR_NEXT();
    WEXOR_DECODED_ALL_DATA_HANDLERS(WEXOR_DATA_HANDLER)
#undef WEXOR_DATA_HANDLER

#define WEXOR_TRANSFER_HANDLER(NAME, LOAD, BYTE, OFFSET, ADDRESSING)                                          \
    handler_##NAME : if (!RunTransfer<LOAD, BYTE, OFFSET, ADDRESSING>(*op, state, pending, access, &fault)) { \
        WEXOR_RETURN(detail::MemoryFaultAt(state, op->pc, fault));                                            \
    }                                                                                                         \
    WEXOR_NEXT();
    WEXOR_DECODED_TRANSFER_HANDLERS(WEXOR_TRANSFER_HANDLER)
#undef WEXOR_TRANSFER_HANDLER

#define WEXOR_FUSED_HANDLER(NAME, DATA, CODE, FORM, IN_PLACE, NONZERO)                                             \
    handler_##NAME : if (const std::uint32_t value = RunFused<CODE, FORM, IN_PLACE, NONZERO>(*op, state, pending); \
                         NONZERO ? value != 0 : Passes(*op, state.cpsr)) {                                         \
        state.r[kRegPc] = op->target;                                                                              \
        if (kChain && (op->flags & kDecodedLoopsToStart) != 0) {                                                   \
            goto loop_block;                                                                                       \
        }                                                                                                          \
        WEXOR_GO_ON(ExecutionResultKind::Branch, op->target);                                                      \
    }                                                                                                              \
    WEXOR_NEXT();
    WEXOR_DECODED_FUSED_HANDLERS(WEXOR_FUSED_HANDLER)
#undef WEXOR_FUSED_HANDLER

    // A fused branch back to its own block's start: the steps below for a block that is its own
    // successor, without the compare that finds it so.
loop_block:
    if constexpr (kChain) {
        if (--left == 0) {
            WEXOR_RETURN(ExecutionResult::Make(ExecutionResultKind::Branch, state.r[kRegPc]));
        }
        op = entry->decoded.ops.data();
        WEXOR_DISPATCH();
    }
next_block:
    if constexpr (!kChain) {
        WEXOR_RETURN(ExecutionResult::Make(kind, next_pc));
    } else {
        if (--left == 0) {
            WEXOR_RETURN(ExecutionResult::Make(kind, next_pc));
        }
        // A block that goes back to its own start (a loop) is its own successor: the registry's block at
        // a PC starts exactly there.
        if (next_pc == entry->shape.start_pc) {
            op = entry->decoded.ops.data();
            WEXOR_DISPATCH();
        }
        DecodedBlockCache::Entry* next = DecodedBlockCache::Successor(*entry, next_pc, run);
        if (next == nullptr) [[unlikely]] {
            const Block* block = FindBlock(*chain->registry, next_pc);
            if (block == nullptr || (block->op_count != 0 && block->ops == nullptr)) {
                WEXOR_RETURN(ExecutionResult::Make(kind, next_pc));
            }
            next = &chain->run->Cache().Find(*block, run);
            DecodedBlockCache::Remember(*entry, next_pc, run, *next);
        }
        entry = next;
        op = enter(next->decoded);
        WEXOR_DISPATCH();
    }
#undef WEXOR_RETURN
#undef WEXOR_DISPATCH
#undef WEXOR_GO_ON
#undef WEXOR_NEXT
}

#undef WEXOR_HANDLER_HELPER

inline bool DirectlyGuestMemory(const MemoryBus& bus) {
    return typeid(bus) == typeid(WexorNativeGame::NativeA32Memory);
}

}  // namespace wexor::recomp::a32::threaded
