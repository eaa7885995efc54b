#pragma once

// One pre-decoded operation of a block; the title module hands arrays of these over, so the layout is
// fixed.

#include <cstddef>
#include <cstdint>

#include "runtime/guest/cpu/GuestState.h"

namespace wexor::recomp::a32 {

enum class PackedOpKind : std::uint8_t {
    MoveImmediate = 0,  // MOV of the shifter operand into Rd
    MoveRegister = 1,   // same, register form
    Add = 2,
    Sub = 3,
    Cmp = 4,
    LoadWord = 5,        // LDR
    StoreWord = 6,       // STR
    Branch = 7,          // B or BL with immediate target
    BranchExchange = 8,  // BX or BLX with register target
    Svc = 9,
    Core = 10,          // any core instruction, through ExecuteCore
    System = 11,        // through the system group
    Alu = 12,           // data-processing, multiply and media, through the ALU group
    LoadStore = 13,     // through the memory group
    VfpTransport = 14,  // VFP register transfer or load/store
    VfpScalar = 15,     // VFP arithmetic
    HostFallback = 16,  // handed to the fallback handler
    // 17..255 are skipped.
};

inline constexpr std::uint32_t kPackedOpKindMask = 0xFFu;
inline constexpr std::uint32_t kPackedOpConditionShift = 8;
inline constexpr std::uint32_t kPackedOpConditionMask = 0xFu << kPackedOpConditionShift;
inline constexpr std::uint32_t kPackedOpSetFlags = 1u << 12;     // kinds 0..4
inline constexpr std::uint32_t kPackedOpLink = 1u << 14;         // kinds 7 and 8
inline constexpr std::uint32_t kPackedOpWriteback = 1u << 15;    // kinds 5 and 6
inline constexpr std::uint32_t kPackedOpPostIndexed = 1u << 16;  // kinds 5 and 6
inline constexpr std::uint32_t kPackedOpSubtract = 1u << 17;     // kinds 5 and 6

struct PackedOp {
    std::uint32_t word;  // the A32 instruction word
    std::uint32_t meta;  // kind, condition and flag bits above

    constexpr std::uint8_t KindValue() const { return static_cast<std::uint8_t>(meta & kPackedOpKindMask); }
    constexpr PackedOpKind Kind() const { return static_cast<PackedOpKind>(KindValue()); }
    constexpr Condition Cond() const {
        return static_cast<Condition>((meta & kPackedOpConditionMask) >> kPackedOpConditionShift);
    }
    constexpr bool SetFlags() const { return (meta & kPackedOpSetFlags) != 0; }
    constexpr bool Link() const { return (meta & kPackedOpLink) != 0; }
    constexpr bool Writeback() const { return (meta & kPackedOpWriteback) != 0; }
    constexpr bool PostIndexed() const { return (meta & kPackedOpPostIndexed) != 0; }
    constexpr bool Subtract() const { return (meta & kPackedOpSubtract) != 0; }
};

constexpr std::uint32_t MakePackedOpMeta(PackedOpKind kind, Condition condition, std::uint32_t flags = 0) {
    return static_cast<std::uint32_t>(kind) | (static_cast<std::uint32_t>(condition) << kPackedOpConditionShift) |
           flags;
}

static_assert(sizeof(PackedOp) == 8);
static_assert(alignof(PackedOp) == 4);
static_assert(offsetof(PackedOp, word) == 0);
static_assert(offsetof(PackedOp, meta) == 4);

}  // namespace wexor::recomp::a32
