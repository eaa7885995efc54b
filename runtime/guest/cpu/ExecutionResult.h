#pragma once

// The outcome record of running guest code. It crosses the title-module boundary, so its layout is
// fixed; the padding bytes are explicit so that every result the runtime makes has them zero.

#include <cstddef>
#include <cstdint>

namespace wexor::recomp::a32 {

enum class ExecutionResultKind : std::uint8_t {
    Continue = 0,         // pc: next PC
    Branch = 1,           // pc: the new PC the code wrote
    SupervisorCall = 2,   // pc: the SVC instruction itself; detail: the 24-bit SVC number
    Wait = 3,             // pc: next PC; detail: the instruction word
    MemoryFault = 4,      // pc: the faulting instruction; detail: the faulting guest address
    BudgetExhausted = 5,  // pc: next PC; detail: the block budget that was used up
    MissingBlock = 6,     // pc: the PC without code
    Unimplemented = 7,    // pc: the instruction; detail: the instruction word
    Fallback = 8,         // pc: the instruction or block; detail: word, 0 or a caller-defined tag
};

inline constexpr std::uint8_t kExecutionResultKindCount = 9;

// Why the host is asked to take over.
enum class FallbackReason : std::uint8_t {
    None = 0,
    CoreInstruction = 1,
    VfpInstruction = 2,
    UnsupportedOperation = 3,
    NoBlock = 4,
};

inline constexpr std::uint8_t kFallbackReasonCount = 5;

struct ExecutionResult {
    ExecutionResultKind kind = ExecutionResultKind::Continue;
    std::uint8_t kind_padding[3] = {0, 0, 0};
    std::uint32_t pc = 0;
    FallbackReason reason = FallbackReason::None;
    std::uint8_t reason_padding[3] = {0, 0, 0};
    std::uint32_t detail = 0;

    static constexpr ExecutionResult Make(ExecutionResultKind kind, std::uint32_t pc, std::uint32_t detail = 0,
                                          FallbackReason reason = FallbackReason::None) {
        ExecutionResult result;
        result.kind = kind;
        result.pc = pc;
        result.reason = reason;
        result.detail = detail;
        return result;
    }

    friend constexpr bool operator==(const ExecutionResult&, const ExecutionResult&) = default;
};

static_assert(sizeof(ExecutionResultKind) == 1);
static_assert(sizeof(FallbackReason) == 1);
static_assert(sizeof(ExecutionResult) == 16);
static_assert(alignof(ExecutionResult) == 4);
static_assert(offsetof(ExecutionResult, kind) == 0);
static_assert(offsetof(ExecutionResult, pc) == 4);
static_assert(offsetof(ExecutionResult, reason) == 8);
static_assert(offsetof(ExecutionResult, detail) == 12);

}  // namespace wexor::recomp::a32
