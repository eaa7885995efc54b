#pragma once

// Single-precision operations on raw bits, computed exactly as the guest's VFP would compute them, for
// hand-written native functions and gameplay hooks. Each returns the result bits in bits 31..0 and the
// exception flags (FPSCR cumulative-flag positions) in bits 63..32. `fpscr` only supplies the controls
// (rounding mode, flush-to-zero, default NaN); nothing is written back.

#include <cstdint>

namespace wexor::recomp::a32 {

uint64_t VfpBinary32Add(uint32_t a, uint32_t b, uint32_t fpscr);
uint64_t VfpBinary32Subtract(uint32_t a, uint32_t b, uint32_t fpscr);
uint64_t VfpBinary32Multiply(uint32_t a, uint32_t b, uint32_t fpscr);
uint64_t VfpBinary32Divide(uint32_t a, uint32_t b, uint32_t fpscr);

// acc + (a x b), the product rounded first.
uint64_t VfpBinary32MultiplyAccumulate(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr);
// acc + (-(a x b))
uint64_t VfpBinary32MultiplySubtract(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr);
// (-acc) + (-(a x b))
uint64_t VfpBinary32NegativeMultiplyAccumulate(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr);
// (-acc) + (a x b)
uint64_t VfpBinary32NegativeMultiplySubtract(uint32_t acc, uint32_t a, uint32_t b, uint32_t fpscr);
// -(a x b), the sign flipped after rounding, also of a NaN result.
uint64_t VfpBinary32NegativeMultiply(uint32_t a, uint32_t b, uint32_t fpscr);

uint64_t VfpBinary32SquareRoot(uint32_t a, uint32_t fpscr);

uint64_t VfpBinary32FromSigned(int32_t value, uint32_t fpscr);
uint64_t VfpBinary32FromUnsigned(uint32_t value, uint32_t fpscr);

// Towards zero, saturating; only the flush-to-zero bit of fpscr is used.
uint64_t VfpBinary32ToSigned(uint32_t a, uint32_t fpscr);
uint64_t VfpBinary32ToUnsigned(uint32_t a, uint32_t fpscr);

// NZCV in bits 31..28 of the low word.
uint64_t VfpBinary32Compare(uint32_t a, uint32_t b, bool signal_on_quiet_nan);

}  // namespace wexor::recomp::a32
