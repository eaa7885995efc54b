#pragma once

// Single-precision operations on raw bits, computed exactly as the guest's VFP would compute them, for
// hand-written native functions and gameplay hooks. Each returns the result bits in bits 31..0 and the
// exception flags (FPSCR cumulative-flag positions) in bits 63..32. `fpscr` only supplies the controls
// (rounding mode, flush-to-zero, default NaN); nothing is written back.

#include <cstdint>

namespace wexor::recomp::a32 {

std::uint64_t VfpBinary32Add(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32Subtract(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32Multiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
std::uint64_t VfpBinary32Divide(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);

// acc + (a x b), the product rounded first.
std::uint64_t VfpBinary32MultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
// acc + (-(a x b))
std::uint64_t VfpBinary32MultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);
// (-acc) + (-(a x b))
std::uint64_t VfpBinary32NegativeMultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                    std::uint32_t fpscr);
// (-acc) + (a x b)
std::uint64_t VfpBinary32NegativeMultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                  std::uint32_t fpscr);
// -(a x b), the sign flipped after rounding, also of a NaN result.
std::uint64_t VfpBinary32NegativeMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr);

std::uint64_t VfpBinary32SquareRoot(std::uint32_t a, std::uint32_t fpscr);

std::uint64_t VfpBinary32FromSigned(std::int32_t value, std::uint32_t fpscr);
std::uint64_t VfpBinary32FromUnsigned(std::uint32_t value, std::uint32_t fpscr);

// Towards zero, saturating; only the flush-to-zero bit of fpscr is used.
std::uint64_t VfpBinary32ToSigned(std::uint32_t a, std::uint32_t fpscr);
std::uint64_t VfpBinary32ToUnsigned(std::uint32_t a, std::uint32_t fpscr);

// NZCV in bits 31..28 of the low word.
std::uint64_t VfpBinary32Compare(std::uint32_t a, std::uint32_t b, bool signal_on_quiet_nan);

}  // namespace wexor::recomp::a32
