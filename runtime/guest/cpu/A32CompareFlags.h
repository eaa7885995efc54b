#pragma once

// The condition flags an A32 compare leaves, for native code that stands in for guest code and must hand
// the following guest instructions the flags they test. Only N, Z, C and V change; every other CPSR bit
// (Q, the mode and the rest) is the guest's and stays as it was.

#include <cstdint>

#include "runtime/guest/cpu/GuestState.h"

namespace wexor::recomp::a32 {

inline constexpr std::uint32_t kCpsrNzcvMask = kCpsrN | kCpsrZ | kCpsrC | kCpsrV;

// The N, Z, C and V bits of `CMP lhs, rhs` (equally of `SUBS d, lhs, rhs`).
constexpr std::uint32_t CompareNzcv(std::uint32_t lhs, std::uint32_t rhs) {
    const std::uint32_t difference = lhs - rhs;
    std::uint32_t flags = 0;
    if ((difference & 0x80000000u) != 0) {
        flags |= kCpsrN;
    }
    if (difference == 0) {
        flags |= kCpsrZ;
    }
    if (lhs >= rhs) {  // no borrow
        flags |= kCpsrC;
    }
    if ((((lhs ^ rhs) & (lhs ^ difference)) & 0x80000000u) != 0) {
        flags |= kCpsrV;
    }
    return flags;
}

// `cpsr` with its N, Z, C and V replaced by those of `nzcv`.
constexpr std::uint32_t WithNzcv(std::uint32_t cpsr, std::uint32_t nzcv) {
    return (cpsr & ~kCpsrNzcvMask) | (nzcv & kCpsrNzcvMask);
}

// The guest state's CPSR after `CMP lhs, rhs`.
inline void SetCompareFlags(GuestState& state, std::uint32_t lhs, std::uint32_t rhs) {
    state.cpsr = WithNzcv(state.cpsr, CompareNzcv(lhs, rhs));
}

}  // namespace wexor::recomp::a32
