// Edge cases of the soft float and the VFP arithmetic executors, including the classes where the
// console's rules differ from the qemu reference (those are excluded from the differential run).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest/cpu/SoftFloat.h"
#include "runtime/guest/cpu/VfpBinary32.h"
#include "runtime/guest/cpu/VfpExecutor.h"

namespace wexor::recomp::a32 {
namespace {

// Checks fixed inputs at three levels: the VfpBinary32 entry points on bit patterns, the SoftFloat
// functions with a Control, and the executor on whole instruction words and guest state. The
// constants are FPSCR fields that rows combine with OR, so they must keep their positions:
// rounding mode in bits 22-23, flush-to-zero in bit 24, default NaN in bit 25. kNearest is zero,
// so a row with kFz or kDn alone also rounds to nearest. Where flags are checked the whole flag
// word is compared, so an extra flag fails just as a missing one does.
constexpr std::uint32_t kNearest = 0u << 22;
constexpr std::uint32_t kPlusInf = 1u << 22;
constexpr std::uint32_t kMinusInf = 2u << 22;
constexpr std::uint32_t kZero = 3u << 22;
constexpr std::uint32_t kFz = 1u << 24;
constexpr std::uint32_t kDn = 1u << 25;

constexpr std::uint32_t IOC = kFloatInvalid;
constexpr std::uint32_t DZC = kFloatDivideByZero;
constexpr std::uint32_t OFC = kFloatOverflow;
constexpr std::uint32_t UFC = kFloatUnderflow;
constexpr std::uint32_t IXC = kFloatInexact;
constexpr std::uint32_t IDC = kFloatInputDenormal;

// One value per entry point that Call can reach. Comparison is left out because it takes a
// signalling switch and no FPSCR, so it has a table of its own.
enum class Op { Add, Sub, Mul, Div, Mla, Mls, Nmla, Nmls, Nmul, Sqrt, FromS, FromU, ToS, ToU };

struct Binary32Case {
    const char* name;
    Op op;
    // The order matters for NaNs: a signalling NaN is preferred to a quiet one, and between two of
    // the same kind the first operand is kept. 0x7FC00001 + 0x7F800002 returns the second operand,
    // quieted to 0x7FC00002, with IOC.
    std::uint32_t a, b, c;  // operands in the entry point's order (acc first for the accumulating forms)
    std::uint32_t fpscr;
    std::uint32_t bits;
    // Overflow is judged after rounding. 0x7F7FFFFF + 0x73000000 (2^103) lies halfway between the
    // largest finite single and 2^128; the tie goes to the even side, which gives infinity with
    // OFC and IXC.
    std::uint32_t flags;
};

// The entry points return two values in one 64-bit word: the result in the low half and the flags
// raised by this operation in the high half. 1 / 3 comes back as 0x3EAAAAAB below and IXC above.
std::uint64_t Call(const Binary32Case& t) {
    switch (t.op) {
        case Op::Add:
            return VfpBinary32Add(t.a, t.b, t.fpscr);
        case Op::Sub:
            return VfpBinary32Subtract(t.a, t.b, t.fpscr);
        case Op::Mul:
            return VfpBinary32Multiply(t.a, t.b, t.fpscr);
        case Op::Div:
            return VfpBinary32Divide(t.a, t.b, t.fpscr);
        case Op::Mla:
            // a is the accumulator. With a = 2, b = 1 and c = 3 the four accumulating forms give
            // 5, -1, -5 and 1: a + bc, a - bc, -a - bc and -a + bc.
            return VfpBinary32MultiplyAccumulate(t.a, t.b, t.c, t.fpscr);
        case Op::Mls:
            return VfpBinary32MultiplySubtract(t.a, t.b, t.c, t.fpscr);
        case Op::Nmla:
            return VfpBinary32NegativeMultiplyAccumulate(t.a, t.b, t.c, t.fpscr);
        case Op::Nmls:
            return VfpBinary32NegativeMultiplySubtract(t.a, t.b, t.c, t.fpscr);
        case Op::Nmul:
            return VfpBinary32NegativeMultiply(t.a, t.b, t.fpscr);
        case Op::Sqrt:
            return VfpBinary32SquareRoot(t.a, t.fpscr);
        case Op::FromS:
            return VfpBinary32FromSigned(static_cast<std::int32_t>(t.a), t.fpscr);
        case Op::FromU:
            return VfpBinary32FromUnsigned(t.a, t.fpscr);
        case Op::ToS:
            return VfpBinary32ToSigned(t.a, t.fpscr);
        case Op::ToU:
            return VfpBinary32ToUnsigned(t.a, t.fpscr);
    }
    return 0;
}

// The rows with 0x3F800800 show that multiply-accumulate is not fused. That operand is 1 + 2^-12
// and its square is 1 + 2^-11 + 2^-24; the last term is half a unit in single precision, so the
// tie rounds to even and leaves 1 + 2^-11. Adding the accumulator 0xBF801000, which is -(1 +
// 2^-11), gives an exact zero, with IXC from the product. A fused operation would keep 2^-24.
TEST(VfpBinary32, EntryPointsFollowTheRoundingAndFlagRules) {
    // Under flush-to-zero the order of steps shows in the sign of a zero. For the negated
    // accumulator, the denormal 0x00000001 is negated first and then flushed to +0; adding the
    // product -0 x 1 = -0 gives +0. Flushing first and negating afterwards would give -0 + -0 =
    // -0. Flushing a tiny result raises UFC without IXC, even when the product, such as 2^-126 x
    // 0.5, is exact as a denormal.
    const std::vector<Binary32Case> cases = {
        // Flush-to-zero drops the sign of flushed denormals (the reference keeps it).
        {"flushed operand", Op::Add, 0x00000001, 0x80000000, 0, kFz, 0x00000000, IDC},
        {"flushed negative operand", Op::Add, 0x80000001, 0x80000000, 0, kFz, 0x00000000, IDC},
        {"flushed subtrahend", Op::Sub, 0x80000000, 0x00000001, 0, kFz, 0x80000000, IDC},
        {"flushed divisor", Op::Div, 0x3F800000, 0x80000001, 0, kFz, 0x7F800000, IDC | DZC},
        {"flushed tiny product", Op::Mul, 0x80800000, 0x3F000000, 0, kFz, 0x00000000, UFC},
        {"exact tiny product", Op::Mul, 0x00800000, 0x3F000000, 0, kNearest, 0x00400000, 0},
        {"flushed exact tiny product", Op::Mul, 0x00800000, 0x3F000000, 0, kFz, 0x00000000, UFC},
        // A tiny value rounding up to the smallest normal is inexact only (the reference adds UFC).
        {"tiny rounds up to smallest normal", Op::Mul, 0x3F7FFFFF, 0x00800000, 0, kNearest, 0x00800000, IXC},
        {"tiny stays denormal", Op::Mul, 0x3F7FFFFF, 0x00800000, 0, kZero, 0x007FFFFF, UFC | IXC},
        {"below half the smallest denormal", Op::Mul, 0x00000001, 0x3E800000, 0, kNearest, 0x00000000, UFC | IXC},
        {"half the smallest denormal ties to even", Op::Mul, 0x00000001, 0x3F000000, 0, kNearest, 0, UFC | IXC},
        {"below half, towards +inf", Op::Mul, 0x00000001, 0x3E800000, 0, kPlusInf, 0x00000001, UFC | IXC},
        {"below half, negative towards -inf", Op::Mul, 0x80000001, 0x3E800000, 0, kMinusInf, 0x80000001, UFC | IXC},
        {"below half, negative towards +inf", Op::Mul, 0x80000001, 0x3E800000, 0, kPlusInf, 0x80000000, UFC | IXC},
        // Square root.
        {"sqrt of -0", Op::Sqrt, 0x80000000, 0, 0, kNearest, 0x80000000, 0},
        {"sqrt of -1", Op::Sqrt, 0xBF800000, 0, 0, kNearest, 0x7FC00000, IOC},
        {"sqrt of -inf", Op::Sqrt, 0xFF800000, 0, 0, kNearest, 0x7FC00000, IOC},
        {"sqrt of 2", Op::Sqrt, 0x40000000, 0, 0, kNearest, 0x3FB504F3, IXC},
        {"sqrt of 2 towards +inf", Op::Sqrt, 0x40000000, 0, 0, kPlusInf, 0x3FB504F4, IXC},
        {"sqrt of a denormal", Op::Sqrt, 0x00000001, 0, 0, kNearest, 0x1A3504F3, IXC},
        // Division.
        {"1 / +0", Op::Div, 0x3F800000, 0x00000000, 0, kNearest, 0x7F800000, DZC},
        {"-1 / +0", Op::Div, 0xBF800000, 0x00000000, 0, kNearest, 0xFF800000, DZC},
        {"0 / 0", Op::Div, 0x00000000, 0x00000000, 0, kNearest, 0x7FC00000, IOC},
        {"inf / inf", Op::Div, 0x7F800000, 0xFF800000, 0, kNearest, 0x7FC00000, IOC},
        {"1 / 3", Op::Div, 0x3F800000, 0x40400000, 0, kNearest, 0x3EAAAAAB, IXC},
        {"1 / 3 towards zero", Op::Div, 0x3F800000, 0x40400000, 0, kZero, 0x3EAAAAAA, IXC},
        // Overflow.
        {"overflow towards zero", Op::Mul, 0x7F7FFFFF, 0x40000000, 0, kZero, 0x7F7FFFFF, OFC | IXC},
        {"overflow to nearest", Op::Mul, 0x7F7FFFFF, 0x40000000, 0, kNearest, 0x7F800000, OFC | IXC},
        {"negative overflow towards +inf", Op::Mul, 0xFF7FFFFF, 0x40000000, 0, kPlusInf, 0xFF7FFFFF, OFC | IXC},
        {"negative overflow towards -inf", Op::Mul, 0xFF7FFFFF, 0x40000000, 0, kMinusInf, 0xFF800000, OFC | IXC},
        {"rounding into overflow", Op::Add, 0x7F7FFFFF, 0x73000000, 0, kNearest, 0x7F800000, OFC | IXC},
        // NaNs.
        {"signalling second wins", Op::Add, 0x7FC00001, 0x7F800002, 0, kNearest, 0x7FC00002, IOC},
        {"signalling first wins", Op::Add, 0xFF800001, 0x7F800002, 0, kNearest, 0xFFC00001, IOC},
        {"quiet first wins", Op::Mul, 0x7FC00001, 0xFFC00002, 0, kNearest, 0x7FC00001, 0},
        {"default NaN", Op::Add, 0x7FC00001, 0x7F800002, 0, kDn, 0x7FC00000, IOC},
        {"subtrahend NaN keeps its sign", Op::Sub, 0x3F800000, 0xFFC00005, 0, kNearest, 0xFFC00005, 0},
        {"inf - inf", Op::Add, 0x7F800000, 0xFF800000, 0, kNearest, 0x7FC00000, IOC},
        {"0 x inf", Op::Mul, 0x80000000, 0x7F800000, 0, kNearest, 0x7FC00000, IOC},
        // Zeros and exact sums.
        {"-0 + -0", Op::Add, 0x80000000, 0x80000000, 0, kNearest, 0x80000000, 0},
        {"+0 + -0", Op::Add, 0x00000000, 0x80000000, 0, kNearest, 0x00000000, 0},
        {"+0 + -0 towards -inf", Op::Add, 0x00000000, 0x80000000, 0, kMinusInf, 0x80000000, 0},
        {"exact cancellation", Op::Sub, 0x3F800000, 0x3F800000, 0, kNearest, 0x00000000, 0},
        {"exact cancellation towards -inf", Op::Sub, 0x3F800000, 0x3F800000, 0, kMinusInf, 0x80000000, 0},
        {"zero added to a denormal", Op::Add, 0x00000003, 0x80000000, 0, kNearest, 0x00000003, 0},
        {"far smaller addend", Op::Add, 0x3F800000, 0x00000001, 0, kPlusInf, 0x3F800001, IXC},
        {"far smaller subtrahend", Op::Sub, 0x3F800000, 0x00000001, 0, kZero, 0x3F7FFFFF, IXC},
        // Multiply-accumulate rounds the product first, and reports the flags of both steps.
        {"product rounded before the sum", Op::Mla, 0xBF801000, 0x3F800800, 0x3F800800, kNearest, 0x00000000, IXC},
        {"cancelled sum towards -inf", Op::Mla, 0xBF801000, 0x3F800800, 0x3F800800, kMinusInf, 0x80000000, IXC},
        {"multiply-subtract", Op::Mls, 0x40000000, 0x3F800000, 0x40400000, kNearest, 0xBF800000, 0},
        {"negative multiply-accumulate", Op::Nmla, 0x40000000, 0x3F800000, 0x40400000, kNearest, 0xC0A00000, 0},
        {"negative multiply-subtract", Op::Nmls, 0x40000000, 0x3F800000, 0x40400000, kNearest, 0x3F800000, 0},
        {"negated NaN product", Op::Mls, 0x3F800000, 0x7FC00001, 0x3F800000, kNearest, 0xFFC00001, 0},
        {"flags of both steps", Op::Mla, 0x7F800000, 0x00000000, 0x7F800000, kNearest, 0x7FC00000, IOC},
        {"negated accumulator flushed to +0", Op::Nmls, 0x00000001, 0x80000000, 0x3F800000, kFz, 0x00000000, IDC},
        {"negative multiply of a default NaN", Op::Nmul, 0x7F800001, 0x3F800000, 0, kDn, 0xFFC00000, IOC},
        {"negative multiply", Op::Nmul, 0x3FC00000, 0x40000000, 0, kNearest, 0xC0400000, 0},
        // Conversions.
        {"2^31 to signed", Op::ToS, 0x4F000000, 0, 0, kNearest, 0x7FFFFFFF, IOC},
        {"-2^31 to signed", Op::ToS, 0xCF000000, 0, 0, kNearest, 0x80000000, 0},
        {"-inf to signed", Op::ToS, 0xFF800000, 0, 0, kNearest, 0x80000000, IOC},
        {"NaN to signed", Op::ToS, 0x7FC00000, 0, 0, kNearest, 0, IOC},
        {"-1.5 to signed truncates", Op::ToS, 0xBFC00000, 0, 0, kMinusInf, 0xFFFFFFFF, IXC},
        {"denormal to signed", Op::ToS, 0x80000001, 0, 0, kNearest, 0, IXC},
        {"flushed denormal to signed", Op::ToS, 0x80000001, 0, 0, kFz, 0, IDC},
        {"-0.5 to unsigned", Op::ToU, 0xBF000000, 0, 0, kNearest, 0, IXC},
        {"-1 to unsigned", Op::ToU, 0xBF800000, 0, 0, kNearest, 0, IOC},
        {"2^32 to unsigned", Op::ToU, 0x4F800000, 0, 0, kNearest, 0xFFFFFFFF, IOC},
        {"largest below 2^32 to unsigned", Op::ToU, 0x4F7FFFFF, 0, 0, kNearest, 0xFFFFFF00, 0},
        {"INT32_MAX to float", Op::FromS, 0x7FFFFFFF, 0, 0, kNearest, 0x4F000000, IXC},
        {"INT32_MAX to float towards zero", Op::FromS, 0x7FFFFFFF, 0, 0, kZero, 0x4EFFFFFF, IXC},
        {"INT32_MIN to float", Op::FromS, 0x80000000, 0, 0, kNearest, 0xCF000000, 0},
        {"-1 to float", Op::FromS, 0xFFFFFFFF, 0, 0, kNearest, 0xBF800000, 0},
        {"UINT32_MAX to float", Op::FromU, 0xFFFFFFFF, 0, 0, kNearest, 0x4F800000, IXC},
        {"2^24 + 1 towards +inf", Op::FromU, 0x01000001, 0, 0, kPlusInf, 0x4B800001, IXC},
        {"zero to float", Op::FromS, 0, 0, 0, kMinusInf, 0x00000000, 0},
    };
    for (const Binary32Case& t : cases) {
        const std::uint64_t result = Call(t);
        EXPECT_EQ(static_cast<std::uint32_t>(result), t.bits)
            << t.name << std::hex << " got 0x" << std::uint32_t(result);
        EXPECT_EQ(static_cast<std::uint32_t>(result >> 32), t.flags)
            << t.name << std::hex << " got 0x" << (result >> 32);
    }
}

// The condition codes come back in the top four bits of the low word: 0x8 is less (N), 0x6 equal
// (Z and C), 0x2 greater (C) and 0x3 unordered (C and V). The cumulative flags are in the high
// word, as with the arithmetic entry points.
TEST(VfpBinary32, CompareOrdersValuesAndSignalsAsAsked) {
    struct Case {
        std::uint32_t a, b;
        bool signal;
        std::uint32_t nzcv;
        std::uint32_t flags;
    };
    const std::vector<Case> cases = {
        {0x7FC00000, 0x3F800000, true, 0x3, IOC},   // VCMPE with a quiet NaN
        {0x7FC00000, 0x3F800000, false, 0x3, 0},    // VCMP with a quiet NaN
        {0x3F800000, 0x7F800001, false, 0x3, IOC},  // a signalling NaN always raises IOC
        {0x00000000, 0x80000000, true, 0x6, 0},     // +0 equals -0
        {0x00000001, 0x00000002, false, 0x8, 0},    // denormals by value
        {0xFF800000, 0xFF7FFFFF, false, 0x8, 0},   {0x3F800000, 0xBF800000, false, 0x2, 0},
        {0x80000001, 0x00000000, false, 0x8, 0},
    };
    for (const Case& c : cases) {
        const std::uint64_t result = VfpBinary32Compare(c.a, c.b, c.signal);
        EXPECT_EQ(static_cast<std::uint32_t>(result), c.nzcv << 28) << std::hex << c.a << " vs " << c.b;
        EXPECT_EQ(static_cast<std::uint32_t>(result >> 32), c.flags) << std::hex << c.a << " vs " << c.b;
    }
}

TEST(SoftFloat, ConvertsBetweenSingleAndDouble) {
    // The empty braces rely on Control's defaults: round to nearest, no flushing and no default
    // NaN. The rows for ties and NaN payloads would change if those defaults did.
    const Control nearest{};
    Control flush{};
    flush.flush_to_zero = true;
    Control default_nan{};
    default_nan.default_nan = true;
    struct Case {
        const char* name;
        bool widen;
        std::uint64_t in;
        Control control;
        std::uint64_t out;
        std::uint32_t flags;
    };
    // 0x00000001 is 2^-149, whose double exponent field is 1023 - 149 = 874 = 0x36A. Narrowing
    // drops 29 fraction bits, so 2^28 is half a unit. The fraction 0x30000000 is therefore 1.5
    // units and rounds to the even 2, giving 0x3F800002, while 0x10000000 is 0.5 and rounds to 0.
    // A NaN loses the same 29 bits and gains the quiet bit.
    const std::vector<Case> cases = {
        {"denormal single becomes a normal double", true, 0x00000001, nearest, 0x36A0000000000000ull, 0},
        {"flushed single denormal", true, 0x80000001, flush, 0, IDC},
        {"signalling single NaN is quieted", true, 0xFF800001, nearest, 0xFFF8000020000000ull, IOC},
        {"single NaN under default NaN", true, 0x7FC12345, default_nan, 0x7FF8000000000000ull, 0},
        {"-inf widens", true, 0xFF800000, nearest, 0xFFF0000000000000ull, 0},
        {"double NaN keeps the top fraction bits", false, 0x7FF123456789ABCDull, nearest, 0x7FC91A2B, IOC},
        {"double overflows single", false, 0x47F0000000000000ull, nearest, 0x7F800000, OFC | IXC},
        {"double overflows single towards zero",
         false,
         0xC7F0000000000000ull,
         {RoundingMode::TowardsZero},
         0xFF7FFFFF,
         OFC | IXC},
        {"double too small for single", false, 0x3690000000000000ull, nearest, 0, UFC | IXC},
        {"flushed double denormal", false, 0x8000000000000001ull, flush, 0, IDC},
        {"double rounded to single", false, 0x3FF0000010000000ull, nearest, 0x3F800000, IXC},
        {"double tie rounded to even single", false, 0x3FF0000030000000ull, nearest, 0x3F800002, IXC},
        {"double to single denormal", false, 0x3800000000000000ull, nearest, 0x00400000, 0},
    };
    for (const Case& c : cases) {
        const FloatResult result = c.widen ? Binary32ToBinary64(static_cast<std::uint32_t>(c.in), c.control)
                                           : Binary64ToBinary32(c.in, c.control);
        EXPECT_EQ(result.bits, c.out) << c.name << std::hex << " got 0x" << result.bits;
        EXPECT_EQ(result.flags, c.flags) << c.name;
    }
}

TEST(SoftFloat, Binary64ArithmeticAtItsOwnLimits) {
    const Control nearest{};
    Control flush{};
    flush.flush_to_zero = true;
    // Smallest normal x 0.5 is the largest-exponent denormal, exactly.
    EXPECT_EQ(FloatMultiply(kBinary64, 0x0010000000000000ull, 0x3FE0000000000000ull, nearest).bits,
              0x0008000000000000ull);
    EXPECT_EQ(FloatMultiply(kBinary64, 0x0010000000000000ull, 0x3FE0000000000000ull, flush).flags, UFC);
    // 1 + 2^-52 squared rounds down to 1 + 2^-51 with IXC.
    const FloatResult square = FloatMultiply(kBinary64, 0x3FF0000000000001ull, 0x3FF0000000000001ull, nearest);
    EXPECT_EQ(square.bits, 0x3FF0000000000002ull);
    EXPECT_EQ(square.flags, IXC);
    const FloatResult root = FloatSquareRoot(kBinary64, 0x4000000000000000ull, nearest);
    EXPECT_EQ(root.bits, 0x3FF6A09E667F3BCDull);
    EXPECT_EQ(root.flags, IXC);
    const FloatResult third = FloatDivide(kBinary64, 0x3FF0000000000000ull, 0x4008000000000000ull, nearest);
    // 1/3 repeats the bits 01, so the rounding depends on the fraction length: 52 bits end after a
    // full pair and round down, while the 23 bits of a single end inside one and round up to
    // 0x3EAAAAAB.
    EXPECT_EQ(third.bits, 0x3FD5555555555555ull);
    // A huge exponent gap: only the sticky direction of the small operand matters.
    Control towards_minus{};
    towards_minus.rounding = RoundingMode::TowardsMinusInfinity;
    // This is 2^1023 - 2^-1074. The small operand lies far below the last kept bit, yet it must
    // still pull the result to the next lower double in this mode; dropping it would return
    // 0x7FE0000000000000.
    EXPECT_EQ(FloatSubtract(kBinary64, 0x7FE0000000000000ull, 0x0000000000000001ull, towards_minus).bits,
              0x7FDFFFFFFFFFFFFFull);
    // The range check applies to the truncated value. -2^31 - 0.5 truncates to -2^31, which fits,
    // so it is inexact and not invalid. -2^31 - 1 is still out of range and raises IOC without
    // IXC.
    EXPECT_EQ(FloatToInt32(kBinary64, 0xC1E0000000100000ull, true, nearest).bits, 0x80000000u);  // -2^31 - 0.5
    EXPECT_EQ(FloatToInt32(kBinary64, 0xC1E0000000100000ull, true, nearest).flags, IXC);
    EXPECT_EQ(FloatToInt32(kBinary64, 0xC1E0000000200000ull, true, nearest).flags, IOC);  // -2^31 - 1
}

// Encodes a single-precision data-processing word (condition AL).
std::uint32_t Single3(std::uint32_t base, std::uint32_t d, std::uint32_t n, std::uint32_t m) {
    return base | ((d & 1) << 22) | ((d >> 1) << 12) | ((n & 1) << 7) | ((n >> 1) << 16) | ((m & 1) << 5) | (m >> 1);
}

constexpr std::uint32_t kVadd = 0xEE300A00;
constexpr std::uint32_t kPc = 0x00123450;

TEST(VfpExecutor, ScalarArithmeticOrsFlagsIntoFpscr) {
    GuestState state{};
    // s1 is a denormal that flushes to +0 and s2 is -0, so the sum is +0 and the operation adds
    // IDC alone.
    state.vfp[1] = 0x00000001;
    state.vfp[2] = 0x80000000;
    state.fpscr = kFz | 0x10 | 0xA0000000;  // stale IXC and NZCV stay
    const ExecutionResult result = ExecuteVfpScalar(Single3(kVadd, 5, 1, 2), kPc, state);
    EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Continue, kPc + 4));
    EXPECT_EQ(state.r[15], kPc + 4);
    EXPECT_EQ(state.vfp[5], 0u);
    EXPECT_EQ(state.fpscr, kFz | 0x10 | IDC | 0xA0000000);
}

TEST(VfpExecutor, CompareReplacesNzcvAndDoesNotFlush) {
    GuestState state{};
    state.vfp[0] = 0x80000001;  // denormals compare by value even under flush-to-zero
    state.vfp[1] = 0x00000001;
    // Starts from 0x6 (equal), the answer a flushed comparison of these two denormals would give.
    // Ending with 0x8 shows both that the codes were replaced and that the values were compared
    // unflushed.
    state.fpscr = kFz | 0x60000000;
    ExecuteVfpScalar(0xEEB40A60, kPc, state);  // vcmp.f32 s0, s1
    EXPECT_EQ(state.fpscr, kFz | 0x80000000);
    state.vfp[1] = 0x7FC00000;
    ExecuteVfpScalar(0xEEB40AE0, kPc, state);  // vcmpe.f32 s0, s1
    // Builds on the FPSCR left by the first comparison: N gives way to C and V for unordered, and
    // IOC is added because VCMPE signals on a quiet NaN.
    EXPECT_EQ(state.fpscr, kFz | 0x30000000 | IOC);
}

// The three words run in sequence on one state. The product 3.0 in d0 is the input of the
// comparison with zero, which then sets C alone for greater, so the order matters.
TEST(VfpExecutor, DoublePrecisionWordsReachTheDoubleExecutor) {
    GuestState state{};
    state.vfp[2] = 0x00000000;  // d1 = 1.5
    state.vfp[3] = 0x3FF80000;
    state.vfp[4] = 0x00000000;  // d2 = 2.0
    state.vfp[5] = 0x40000000;
    EXPECT_EQ(ExecuteVfpScalar(0xEE210B02, kPc, state).kind, ExecutionResultKind::Continue);  // vmul.f64 d0, d1, d2
    EXPECT_EQ(state.vfp[0], 0u);
    EXPECT_EQ(state.vfp[1], 0x40080000u);
    EXPECT_EQ(ExecuteVfpScalar(0xEEB50B40, kPc, state).kind, ExecutionResultKind::Continue);  // vcmp.f64 d0, #0
    EXPECT_EQ(state.fpscr, 0x20000000u);
    // s7 is also the high word of the destination d3, so the source has to be read before the
    // result is written.
    state.vfp[7] = 0xBF800000;                                                                // s7 = -1
    EXPECT_EQ(ExecuteVfpScalar(0xEEB73AE3, kPc, state).kind, ExecutionResultKind::Continue);  // vcvt.f64.f32 d3, s7
    EXPECT_EQ(state.vfp[6], 0u);
    EXPECT_EQ(state.vfp[7], 0xBFF00000u);
}

// A word or FPSCR setting that the executor does not handle must come back as Fallback with
// registers and flags unchanged, so that the instruction can still be carried out from the same
// starting point. r15 is the exception: it is set to the address of that instruction, not the next
// one.
TEST(VfpExecutor, UnsupportedWordsAndControlsFallBack) {
    struct Case {
        const char* name;
        std::uint32_t word;
        // Nonzero where a plain vadd.f32 is refused because of a control field: vector length from
        // bit 16, stride from bit 20, and trap enables at bits 8 and 15.
        std::uint32_t fpscr;
    };
    const std::vector<Case> cases = {
        {"vector length set", Single3(kVadd, 0, 1, 2), 1u << 16},
        {"vector stride set", Single3(kVadd, 0, 1, 2), 1u << 20},
        {"trap enable set", Single3(kVadd, 0, 1, 2), 1u << 8},
        {"input-denormal trap enable set", Single3(kVadd, 0, 1, 2), 1u << 15},
        {"condition 0xF", Single3(kVadd, 0, 1, 2) | 0xF0000000, 0},
        {"vcmp.f32 with zero", 0xEEB50A40, 0},
        {"vcvtr.s32.f32", 0xEEBD0A40, 0},
        {"vcvtr.u32.f32", 0xEEBC0A40, 0},
        {"fixed-point vcvt.f32.s16", 0xEEBA0A40, 0},
        {"half-precision vcvtb", 0xEEB20A40, 0},
        {"vmov.f32 immediate", 0xEEB00A00, 0},
        {"vabs.f64", 0xEEB00BC0, 0},
        {"vnmla.f64", 0xEE100B40, 0},
        {"vnmls.f64", 0xEE100B00, 0},
        {"vnmul.f64", 0xEE200B40, 0},
        {"vadd.f64 with D set", 0xEE700B00, 0},
        {"vadd.f64 with N set", 0xEE300B80, 0},
        {"vmul.f64 with M set", 0xEE200B20, 0},
        {"vcmp.f64 with zero and Vm set", 0xEEB50B41, 0},
        {"vcvt.f64.s32 with D set", 0xEEF80BC0, 0},
        {"vcvt.s32.f64 with M set", 0xEEBD0BE0, 0},
        {"vcvtr.s32.f64", 0xEEBD0B40, 0},
        {"a core instruction", 0xE0810002, 0},
    };
    for (const Case& c : cases) {
        GuestState state{};
        state.fpscr = c.fpscr;
        // Differs from kPc, so the check further down proves that r15 was written and not merely
        // left alone.
        state.r[15] = 0xDEAD0000;
        // s0 is the destination of the vadd.f32 rows. With s1 and s2 zero, an addition carried out
        // by mistake would replace this 1.0 with 0.
        state.vfp[0] = 0x3F800000;
        const ExecutionResult result = ExecuteVfpScalar(c.word, kPc, state);
        EXPECT_EQ(result, ExecutionResult::Make(ExecutionResultKind::Fallback, kPc, c.word,
                                                FallbackReason::UnsupportedOperation))
            << c.name;
        EXPECT_EQ(state.r[15], kPc) << c.name;
        EXPECT_EQ(state.vfp[0], 0x3F800000u) << c.name;
        EXPECT_EQ(state.fpscr, c.fpscr) << c.name;
        // Bits 8-11 equal to 0xB mark a double-precision word. For these rows the predicate and
        // the double executor, called directly, must refuse as well, so they cannot disagree with
        // ExecuteVfpScalar. The rows that set control bits use single-precision words, so the
        // predicate, which sees no FPSCR, is not asked about them.
        if ((c.word & 0x00000F00) == 0x00000B00) {
            EXPECT_FALSE(VfpBinary64Supported(c.word)) << c.name;
            EXPECT_EQ(ExecuteVfpBinary64(c.word, kPc, state).kind, ExecutionResultKind::Fallback) << c.name;
        }
    }
}

}  // namespace
}  // namespace wexor::recomp::a32
