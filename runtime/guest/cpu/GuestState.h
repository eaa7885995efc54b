#pragma once

// The guest A32 CPU state. Its layout is shared with the compiled code of the title module, so every
// offset is fixed and checked below.

#include <cstddef>
#include <cstdint>

namespace wexor::recomp::a32 {

// Zero-initialised by its owner; the field names are also the keys of a thread's saved state.
struct alignas(8) GuestState {
    std::uint32_t r[16];              // r13 = SP, r14 = LR, r15 = PC
    std::uint32_t cpsr;               // only N, Z, C, V and Q are used
    std::uint32_t fpscr;              // VFPv2 layout
    std::uint32_t thread_pointer;     // the user read-only thread ID register (c13, c0, 3)
    std::uint32_t vfp[32];            // s0..s31; dN = words 2N (low) and 2N+1 (high)
    std::uint32_t exclusive_address;  // guest address of the exclusive reservation
    std::uint64_t exclusive_token;    // token returned by MemoryBus::LoadExclusive
    std::uint8_t exclusive_size;      // 1, 2, 4 or 8
    bool exclusive_valid;             // a reservation is held
};

static_assert(sizeof(GuestState) == 224);
static_assert(alignof(GuestState) == 8);
static_assert(offsetof(GuestState, r) == 0);
static_assert(offsetof(GuestState, cpsr) == 64);
static_assert(offsetof(GuestState, fpscr) == 68);
static_assert(offsetof(GuestState, thread_pointer) == 72);
static_assert(offsetof(GuestState, vfp) == 76);
static_assert(offsetof(GuestState, exclusive_address) == 204);
static_assert(offsetof(GuestState, exclusive_token) == 208);
static_assert(offsetof(GuestState, exclusive_size) == 216);
static_assert(offsetof(GuestState, exclusive_valid) == 217);
static_assert(sizeof(bool) == 1);

inline constexpr std::uint32_t kRegSp = 13;
inline constexpr std::uint32_t kRegLr = 14;
inline constexpr std::uint32_t kRegPc = 15;

inline constexpr std::uint32_t kCpsrN = 1u << 31;
inline constexpr std::uint32_t kCpsrZ = 1u << 30;
inline constexpr std::uint32_t kCpsrC = 1u << 29;
inline constexpr std::uint32_t kCpsrV = 1u << 28;
inline constexpr std::uint32_t kCpsrQ = 1u << 27;

// CLREX, and every exclusive store that does not fault.
inline void ClearExclusive(GuestState& state) {
    state.exclusive_address = 0;
    state.exclusive_token = 0;
    state.exclusive_size = 0;
    state.exclusive_valid = false;
}

// The A32 condition field, in the architecture's order; 15 never passes.
enum class Condition : std::uint8_t {
    EQ = 0,
    NE = 1,
    CS = 2,
    CC = 3,
    MI = 4,
    PL = 5,
    VS = 6,
    VC = 7,
    HI = 8,
    LS = 9,
    GE = 10,
    LT = 11,
    GT = 12,
    LE = 13,
    AL = 14,
    NV = 15,
};

constexpr bool ConditionPassed(Condition condition, std::uint32_t cpsr) {
    const bool n = (cpsr & kCpsrN) != 0;
    const bool z = (cpsr & kCpsrZ) != 0;
    const bool c = (cpsr & kCpsrC) != 0;
    const bool v = (cpsr & kCpsrV) != 0;
    switch (condition) {
        case Condition::EQ:
            return z;
        case Condition::NE:
            return !z;
        case Condition::CS:
            return c;
        case Condition::CC:
            return !c;
        case Condition::MI:
            return n;
        case Condition::PL:
            return !n;
        case Condition::VS:
            return v;
        case Condition::VC:
            return !v;
        case Condition::HI:
            return c && !z;
        case Condition::LS:
            return !c || z;
        case Condition::GE:
            return n == v;
        case Condition::LT:
            return n != v;
        case Condition::GT:
            return !z && n == v;
        case Condition::LE:
            return z || n != v;
        case Condition::AL:
            return true;
        case Condition::NV:
            return false;
    }
    return false;
}

}  // namespace wexor::recomp::a32
