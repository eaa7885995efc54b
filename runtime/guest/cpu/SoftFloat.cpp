// Soft-float arithmetic: unpacking, exact operations on integer significands, rounding and packing.

#include "runtime/guest/cpu/SoftFloat.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "runtime/guest/cpu/SoftFloatBinary32Fast.h"

namespace wexor::recomp::a32 {

namespace {

using u128 = unsigned __int128;

// Only Finite values carry a meaningful exponent and significand; the other classes are handled
// through the sign and the raw bits.
enum class FloatClass : std::uint8_t { Zero, Finite, Infinity, QuietNaN, SignallingNaN };

// value = significand x 2^exponent for finite values.
struct Unpacked {
    FloatClass cls = FloatClass::Zero;
    bool sign = false;
    // Set by Unpack alone, before any flushing, so that flush-to-zero can recognise the operand.
    bool denormal = false;
    // The weight of the significand's lowest bit, not of its leading bit: binary32 1.0 is 2^23 x
    // 2^-23, so this is -23.
    int exponent = 0;
    std::uint64_t significand = 0;
    std::uint64_t bits = 0;  // the operand's own bits (sign updated by negation)
};

// The precision counts the hidden bit, which is not stored: 24 gives 23 stored fraction bits in
// binary32.
constexpr int FractionBits(const FloatFormat& format) {
    return format.precision - 1;
}
// The exponent field reserved for infinities and NaNs: 2 x 127 + 1 = 255 in binary32, 2 x 1023 + 1
// = 2047 in binary64.
constexpr std::uint64_t ExponentAllOnes(const FloatFormat& format) {
    return static_cast<std::uint64_t>(2 * format.bias + 1);
}
// The highest fraction bit tells quiet from signalling NaNs; in binary32 it is 1 << 22 = 0x400000.
constexpr std::uint64_t QuietBit(const FloatFormat& format) {
    return std::uint64_t{1} << (FractionBits(format) - 1);
}
// Built from the sign bit and everything below it, which avoids a shift by 64 for binary64.
constexpr std::uint64_t WidthMask(const FloatFormat& format) {
    return format.sign_mask | (format.sign_mask - 1);
}

// Returns 0 for zero and 65 for 2^64. RoundPack subtracts 1 from this to find the leading bit,
// which is why it needs a non-zero value.
int BitWidth(u128 value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    if (high != 0) {
        return 64 + std::bit_width(high);
    }
    return std::bit_width(static_cast<std::uint64_t>(value));
}

[[gnu::always_inline]] inline Unpacked Unpack(const FloatFormat& format, std::uint64_t raw) {
    Unpacked u;
    // Bits above the format's width are dropped, so a binary32 operand may arrive with anything in
    // its upper half.
    u.bits = raw & WidthMask(format);
    u.sign = (u.bits & format.sign_mask) != 0;
    const std::uint64_t fraction = u.bits & format.fraction_mask;
    const std::uint64_t exponent_field = (u.bits >> FractionBits(format)) & ExponentAllOnes(format);
    if (exponent_field == ExponentAllOnes(format)) {
        if (fraction == 0) {
            u.cls = FloatClass::Infinity;
        } else {
            u.cls = (fraction & QuietBit(format)) != 0 ? FloatClass::QuietNaN : FloatClass::SignallingNaN;
        }
        return u;
    }
    if (exponent_field == 0) {
        if (fraction == 0) {
            u.cls = FloatClass::Zero;
            return u;
        }
        u.cls = FloatClass::Finite;
        u.denormal = true;
        u.significand = fraction;
        // Denormals share the exponent of the smallest normal numbers but have no hidden bit:
        // binary32 bits 0x00000001 become 1 x 2^-149.
        u.exponent = format.min_exponent - FractionBits(format);
        return u;
    }
    u.cls = FloatClass::Finite;
    // For binary32 1.0 (0x3F800000) the field is 127, the significand 0x800000 and the exponent
    // 127 - 127 - 23 = -23.
    u.significand = fraction | (std::uint64_t{1} << FractionBits(format));
    u.exponent = static_cast<int>(exponent_field) - format.bias - FractionBits(format);
    return u;
}

bool IsNaN(const Unpacked& u) {
    return u.cls == FloatClass::QuietNaN || u.cls == FloatClass::SignallingNaN;
}

// Under flush-to-zero a denormal operand becomes +0 (its sign is dropped) and raises IDC.
void FlushInput(Unpacked& u, Control control, std::uint32_t& flags) {
    if (control.flush_to_zero && u.denormal) {
        // The whole record is reset, bits included, because AddUnpacked can return an operand's
        // bits directly.
        u = Unpacked{};
        flags |= kFloatInputDenormal;
    }
}

// Sign and bits change together: the arithmetic reads the sign, while adding to a zero returns the
// bits.
void Negate(const FloatFormat& format, Unpacked& u) {
    u.sign = !u.sign;
    u.bits ^= format.sign_mask;
}

// Sets the sign bit rather than negating, so the magnitude must come in with that bit clear.
std::uint64_t Signed(const FloatFormat& format, bool sign, std::uint64_t magnitude) {
    return sign ? (magnitude | format.sign_mask) : magnitude;
}

FloatResult DefaultNaN(const FloatFormat& format, std::uint32_t flags) {
    return {format.default_nan, flags};
}

// Preference: first operand if signalling, second if signalling, first if quiet, second.
FloatResult PropagateNaN(const FloatFormat& format, const Unpacked& a, const Unpacked& b, Control control,
                         std::uint32_t flags) {
    if (a.cls == FloatClass::SignallingNaN || b.cls == FloatClass::SignallingNaN) {
        // Raised before the default-NaN choice below, so a signalling operand is reported in
        // either mode.
        flags |= kFloatInvalid;
    }
    if (control.default_nan) {
        return DefaultNaN(format, flags);
    }
    // Starting from b covers the case where a is not a NaN at all; at least one operand must be
    // one.
    const Unpacked* chosen = &b;
    if (a.cls == FloatClass::SignallingNaN) {
        chosen = &a;
    } else if (b.cls == FloatClass::SignallingNaN) {
        chosen = &b;
    } else if (a.cls == FloatClass::QuietNaN) {
        chosen = &a;
    }
    // The sign and payload survive and a signalling NaN turns quiet: 0x7F800001 becomes
    // 0x7FC00001.
    return {chosen->bits | QuietBit(format), flags};
}

FloatResult PropagateNaN(const FloatFormat& format, const Unpacked& a, Control control, std::uint32_t flags) {
    if (a.cls == FloatClass::SignallingNaN) {
        flags |= kFloatInvalid;
    }
    if (control.default_nan) {
        return DefaultNaN(format, flags);
    }
    return {a.bits | QuietBit(format), flags};
}

// Decides whether the kept magnitude grows by one unit. round_bit is the first dropped bit and
// sticky says whether anything lies below it. Because magnitudes are rounded, the directed modes
// depend on the sign.
bool RoundsUp(RoundingMode mode, bool sign, bool round_bit, bool sticky, bool odd) {
    switch (mode) {
        case RoundingMode::ToNearest:
            // A tie goes to the even neighbour: a kept 2 with exactly half dropped stays 2, and a
            // kept 3 becomes 4.
            return round_bit && (sticky || odd);
        case RoundingMode::TowardsPlusInfinity:
            return !sign && (round_bit || sticky);
        case RoundingMode::TowardsMinusInfinity:
            return sign && (round_bit || sticky);
        case RoundingMode::TowardsZero:
            return false;
    }
    return false;
}

// Rounds the non-zero value significand x 2^exponent once. When the exact value has bits below the
// significand's lowest bit, the caller ORs a sticky 1 into that bit and gives at least two bits more
// than the format's precision, so no rounding point lies between the jammed and the exact value.
FloatResult RoundPack(const FloatFormat& format, bool sign, u128 significand, int exponent, Control control,
                      std::uint32_t flags) {
    const int precision = format.precision;
    const int top = BitWidth(significand) - 1;
    const int value_exponent = top + exponent;
    // Tininess is judged before rounding, so under flush-to-zero a value that would have rounded
    // up to the smallest normal number is flushed as well. The flushed result is +0 whatever the
    // sign, and raises underflow without inexact.
    const bool tiny = value_exponent < format.min_exponent;
    if (tiny && control.flush_to_zero) {
        return {0, flags | kFloatUnderflow};
    }
    // The weight of the result's last bit. It stops falling at the denormal limit, so small values
    // keep fewer bits: in binary32, 1.0 gives 0 - 23 = -23, while 2^-140 gives -126 - 23 = -149.
    int lsb_exponent = std::max(value_exponent, format.min_exponent) - (precision - 1);
    const int shift = lsb_exponent - exponent;
    u128 kept = 0;
    bool round_bit = false;
    bool sticky = false;
    // Beyond 129 both the kept part and the round bit lie above the significand, and being
    // non-zero it leaves only a sticky trace. The guards below cover 128 and 129, since shifting a
    // 128-bit value by its full width is undefined.
    if (shift > 129) {
        sticky = true;
    } else if (shift > 0) {
        const u128 one = 1;
        kept = shift >= 128 ? 0 : significand >> shift;
        round_bit = shift - 1 >= 128 ? false : ((significand >> (shift - 1)) & one) != 0;
        if (shift - 1 >= 128) {
            sticky = true;
        } else if (shift - 1 > 0) {
            sticky = (significand & ((one << (shift - 1)) - 1)) != 0;
        }
    } else {
        // The value has no bits below the result's last place, so it is widened exactly: the
        // integer 1 in binary32 has shift -23 and becomes 1 << 23.
        kept = significand << (-shift);
    }
    const bool inexact = round_bit || sticky;
    if (RoundsUp(control.rounding, sign, round_bit, sticky, (kept & 1) != 0)) {
        ++kept;
        // Rounding up can carry out of the top: 0xFFFFFF + 1 = 0x1000000 in binary32, which
        // becomes 0x800000 with the exponent one higher. The bit shifted out is zero, so nothing
        // is lost.
        if ((kept >> precision) != 0) {
            kept >>= 1;
            ++lsb_exponent;
        }
    }
    const u128 hidden = u128{1} << (precision - 1);
    // Tested after rounding, so a denormal that carries into the hidden bit is packed as the
    // smallest normal number.
    const bool normal = kept >= hidden;
    // Overflow is also judged after rounding, since the carry above can push the largest finite
    // exponent over the limit.
    if (normal && lsb_exponent + (precision - 1) > format.max_exponent) {
        flags |= kFloatOverflow | kFloatInexact;
        // Modes that round towards zero for this sign stop at the largest finite value: a positive
        // overflow under TowardsMinusInfinity gives largest, a negative one gives minus infinity.
        const bool to_infinity = control.rounding == RoundingMode::ToNearest ||
                                 (control.rounding == RoundingMode::TowardsPlusInfinity && !sign) ||
                                 (control.rounding == RoundingMode::TowardsMinusInfinity && sign);
        return {Signed(format, sign, to_infinity ? format.infinity : format.largest), flags};
    }
    if (inexact) {
        flags |= kFloatInexact;
        // A tiny value that rounds up to the smallest normal number is inexact only.
        if (tiny && !normal) {
            // An exact denormal result raises no flag; underflow needs lost bits as well as a tiny
            // value.
            flags |= kFloatUnderflow;
        }
    }
    std::uint64_t magnitude = static_cast<std::uint64_t>(kept);
    if (normal) {
        // For binary32 1.0 this is -23 + 23 + 127 = 127. The hidden bit is masked off below, as
        // the exponent field implies it; a denormal keeps field 0 and is stored as it stands.
        const auto biased = static_cast<std::uint64_t>(lsb_exponent + (precision - 1) + format.bias);
        magnitude = (biased << FractionBits(format)) | (magnitude & format.fraction_mask);
    }
    return {Signed(format, sign, magnitude), flags};
}

// Both operands flushed and free of NaNs; signs as they are to be added.
FloatResult AddUnpacked(const FloatFormat& format, Unpacked a, Unpacked b, Control control, std::uint32_t flags) {
    if (a.cls == FloatClass::Infinity || b.cls == FloatClass::Infinity) {
        // Infinities of opposite signs have no meaningful sum. Two of the same sign, or one beside
        // a finite value, give that infinity without rounding.
        if (a.cls == FloatClass::Infinity && b.cls == FloatClass::Infinity && a.sign != b.sign) {
            return DefaultNaN(format, flags | kFloatInvalid);
        }
        const bool sign = a.cls == FloatClass::Infinity ? a.sign : b.sign;
        return {Signed(format, sign, format.infinity), flags};
    }
    if (a.cls == FloatClass::Zero && b.cls == FloatClass::Zero) {
        // Two negative zeros stay negative; zeros of opposite signs give +0, except -0 when
        // rounding towards minus infinity.
        const bool negative =
            (a.sign && b.sign) || (a.sign != b.sign && control.rounding == RoundingMode::TowardsMinusInfinity);
        return {negative ? format.sign_mask : 0, flags};
    }
    // Adding zero is exact, so the other operand is returned unrounded; its bits already reflect
    // flushing and any negation for a subtraction.
    if (a.cls == FloatClass::Zero) {
        return {b.bits, flags};
    }
    if (b.cls == FloatClass::Zero) {
        return {a.bits, flags};
    }
    // Swapping is harmless because each operand carries its own sign, and it makes the difference
    // below non-negative.
    if (a.exponent < b.exponent) {
        std::swap(a, b);
    }
    const int difference = a.exponent - b.exponent;
    u128 big = 0;
    u128 small = 0;
    int exponent = 0;
    // Up to 64 the alignment is exact: a 53-bit significand shifted by 64 takes 117 bits, leaving
    // room for the carry.
    if (difference <= 64) {
        big = u128{a.significand} << difference;
        small = b.significand;
        exponent = b.exponent;
    } else {
        // b lies far below a's last bit: it only decides the direction of the sticky bit.
        big = u128{a.significand} << 4;
        small = 1;
        // The four extra bits satisfy RoundPack's demand for two beyond the precision, even after
        // the sticky 1 is subtracted. An operand with so large an exponent is normal, so its
        // significand is full width.
        exponent = a.exponent - 4;
    }
    if (a.sign == b.sign) {
        return RoundPack(format, a.sign, big + small, exponent, control, flags);
    }
    // Exact cancellation has to be caught here, as RoundPack needs a non-zero value and the sign
    // of this zero depends on the rounding mode.
    if (big == small) {
        return {control.rounding == RoundingMode::TowardsMinusInfinity ? format.sign_mask : 0, flags};
    }
    if (big > small) {
        return RoundPack(format, a.sign, big - small, exponent, control, flags);
    }
    // Reached when the exponents are equal and b has the larger significand: 1.0 + (-1.5) compares
    // 0x800000 with 0xC00000 and gives -(0x400000 x 2^-23) = -0.5.
    return RoundPack(format, b.sign, small - big, exponent, control, flags);
}

// Kept out of line, so the binary32 fast paths in front of it do not pay for its frame.
[[gnu::noinline]] FloatResult AddOrSubtract(const FloatFormat& format, std::uint64_t a_bits, std::uint64_t b_bits,
                                            bool subtract, Control control) {
    std::uint32_t flags = 0;
    Unpacked a = Unpack(format, a_bits);
    Unpacked b = Unpack(format, b_bits);
    FlushInput(a, control, flags);
    FlushInput(b, control, flags);
    // NaNs leave before the negation below, so a NaN subtrahend passes on its own sign.
    if (IsNaN(a) || IsNaN(b)) {
        return PropagateNaN(format, a, b, control, flags);
    }
    // The subtrahend is negated after flushing, so x - denormal is x - (+0).
    if (subtract) {
        Negate(format, b);
    }
    return AddUnpacked(format, a, b, control, flags);
}

// Shifts a finite significand so that its top bit sits at precision - 1.
void Normalise(const FloatFormat& format, Unpacked& u) {
    const int shift = format.precision - std::bit_width(u.significand);
    if (shift > 0) {
        u.significand <<= shift;
        u.exponent -= shift;
    }
}

// Finds the floor of the root one binary digit at a time, using subtraction and shifts, and leaves
// value - root^2 in remainder. For 10, bit 4 leaves rest 6 and root 4, then bit 1 leaves rest 1
// and root 3.
u128 IntegerSquareRoot(u128 value, u128* remainder) {
    u128 root = 0;
    u128 rest = value;
    // The highest power of four in 128 bits. It moves down two places per step, because each root
    // bit stands for two bits of the value.
    u128 bit = u128{1} << 126;
    while (bit > rest) {
        bit >>= 2;
    }
    while (bit != 0) {
        if (rest >= root + bit) {
            rest -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    *remainder = rest;
    return root;
}

// Compares by contents, so a copy of the format still reaches the binary32 short cuts.
bool IsBinary32(const FloatFormat& format) {
    return format.precision == kBinary32.precision && format.bias == kBinary32.bias;
}

}  // namespace

namespace general {

FloatResult FloatAdd(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control) {
    return AddOrSubtract(format, a, b, false, control);
}

FloatResult FloatSubtract(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control) {
    return AddOrSubtract(format, a, b, true, control);
}

[[gnu::noinline]] FloatResult FloatMultiply(const FloatFormat& format, std::uint64_t a_bits, std::uint64_t b_bits,
                                            Control control) {
    std::uint32_t flags = 0;
    Unpacked a = Unpack(format, a_bits);
    Unpacked b = Unpack(format, b_bits);
    FlushInput(a, control, flags);
    FlushInput(b, control, flags);
    if (IsNaN(a) || IsNaN(b)) {
        return PropagateNaN(format, a, b, control, flags);
    }
    const bool sign = a.sign != b.sign;
    if (a.cls == FloatClass::Infinity || b.cls == FloatClass::Infinity) {
        // Infinity times zero is invalid; the test sits inside the infinity case so that it comes
        // before the zero result below.
        if (a.cls == FloatClass::Zero || b.cls == FloatClass::Zero) {
            return DefaultNaN(format, flags | kFloatInvalid);
        }
        return {Signed(format, sign, format.infinity), flags};
    }
    if (a.cls == FloatClass::Zero || b.cls == FloatClass::Zero) {
        return {Signed(format, sign, 0), flags};
    }
    // Exact in 128 bits, as two 53-bit significands give at most 106, so no sticky bit is needed.
    // Binary32 1.5 x 1.5 is 0xC00000 squared x 2^-46 = 2.25.
    const u128 product = u128{a.significand} * b.significand;
    return RoundPack(format, sign, product, a.exponent + b.exponent, control, flags);
}

FloatResult FloatMultiplyAdd(const FloatFormat& format, std::uint64_t accumulator, std::uint64_t a, std::uint64_t b,
                             bool negate_accumulator, bool negate_product, Control control) {
    // The product is rounded before the addition, so this is a chained multiply-add with two
    // roundings, not a fused one. The qualified names keep both steps on the general path.
    const FloatResult product = general::FloatMultiply(format, a, b, control);
    // Negation follows the product's rounding, so a directed mode rounds by the sign the product
    // had before it was negated.
    const std::uint64_t addend = negate_product ? FloatNegate(format, product.bits) : product.bits;
    const std::uint64_t base = negate_accumulator ? FloatNegate(format, accumulator) : accumulator;
    FloatResult sum = general::FloatAdd(format, base, addend, control);
    sum.flags |= product.flags;
    return sum;
}

}  // namespace general

// binary32 tries the fast path for normal operands, then the short forms for zero, infinite and NaN
// operands, before the general path.
FloatResult FloatAdd(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control) {
    FloatResult result;
    // Each short form returns false when it does not take the operands, and result counts only
    // after a true. The casts keep the low 32 bits, as Unpack would.
    if (IsBinary32(format) &&
        (binary32_fast::Add(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), control.rounding, result) ||
         binary32_fast::AddSpecial(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), false, control,
                                   result))) {
        return result;
    }
    return AddOrSubtract(format, a, b, false, control);
}

FloatResult FloatSubtract(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control) {
    FloatResult result;
    // The normal-operand path subtracts by flipping b's sign. AddSpecial gets b untouched with a
    // subtract flag, since flushing and NaN selection in the general path also come before the
    // negation.
    if (IsBinary32(format) &&
        (binary32_fast::Add(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b) ^ binary32_fast::kSignBit,
                            control.rounding, result) ||
         binary32_fast::AddSpecial(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), true, control,
                                   result))) {
        return result;
    }
    return AddOrSubtract(format, a, b, true, control);
}

FloatResult FloatMultiply(const FloatFormat& format, std::uint64_t a, std::uint64_t b, Control control) {
    FloatResult result;
    if (IsBinary32(format) && (binary32_fast::Multiply(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b),
                                                       control.rounding, result) ||
                               binary32_fast::MultiplySpecial(static_cast<std::uint32_t>(a),
                                                              static_cast<std::uint32_t>(b), control, result))) {
        return result;
    }
    return general::FloatMultiply(format, a, b, control);
}

FloatResult FloatDivide(const FloatFormat& format, std::uint64_t a_bits, std::uint64_t b_bits, Control control) {
    std::uint32_t flags = 0;
    Unpacked a = Unpack(format, a_bits);
    Unpacked b = Unpack(format, b_bits);
    FlushInput(a, control, flags);
    FlushInput(b, control, flags);
    if (IsNaN(a) || IsNaN(b)) {
        return PropagateNaN(format, a, b, control, flags);
    }
    const bool sign = a.sign != b.sign;
    // Infinite dividends are settled before the divisor is tested for zero, so infinity / 0 gives
    // infinity without the divide-by-zero flag.
    if (a.cls == FloatClass::Infinity) {
        if (b.cls == FloatClass::Infinity) {
            return DefaultNaN(format, flags | kFloatInvalid);
        }
        return {Signed(format, sign, format.infinity), flags};
    }
    if (b.cls == FloatClass::Infinity) {
        return {Signed(format, sign, 0), flags};
    }
    // 0 / 0 is invalid and gives the default NaN; a non-zero finite value over zero gives a signed
    // infinity and divide-by-zero.
    if (b.cls == FloatClass::Zero) {
        if (a.cls == FloatClass::Zero) {
            return DefaultNaN(format, flags | kFloatInvalid);
        }
        return {Signed(format, sign, format.infinity), flags | kFloatDivideByZero};
    }
    if (a.cls == FloatClass::Zero) {
        return {Signed(format, sign, 0), flags};
    }
    // Without this a denormal dividend could leave the quotient with too few bits to round
    // correctly.
    Normalise(format, a);
    Normalise(format, b);
    // Both significands in [2^(p-1), 2^p): the quotient keeps at least p + 2 bits.
    const int extra = format.precision + 2;
    const u128 numerator = u128{a.significand} << extra;
    u128 quotient = numerator / b.significand;
    // The remainder stands for the bits below the quotient. In binary32, 1.0 / 3.0 divides 2^49 by
    // 0xC00000, giving 44739242 with a remainder, jammed to 44739243 x 2^-27.
    if (numerator % b.significand != 0) {
        quotient |= 1;
    }
    return RoundPack(format, sign, quotient, a.exponent - b.exponent - extra, control, flags);
}

FloatResult FloatSquareRoot(const FloatFormat& format, std::uint64_t a_bits, Control control) {
    std::uint32_t flags = 0;
    Unpacked a = Unpack(format, a_bits);
    FlushInput(a, control, flags);
    if (IsNaN(a)) {
        return PropagateNaN(format, a, control, flags);
    }
    // Tested before the sign, so the root of -0 is -0 and not an invalid operation.
    if (a.cls == FloatClass::Zero) {
        return {a.bits, flags};
    }
    // Covers minus infinity too, which leaves only the positive one for the test below.
    if (a.sign) {
        return DefaultNaN(format, flags | kFloatInvalid);
    }
    if (a.cls == FloatClass::Infinity) {
        return {format.infinity, flags};
    }
    Normalise(format, a);
    // Widen to at least 2p + 3 bits with an even exponent, so the root keeps p + 2 bits.
    int shift = format.precision + 4;
    // The root halves the exponent, which must therefore be even. Binary32 2.0 has exponent -22
    // and shift 28, so -50 halves to -25 without another step.
    if (((a.exponent - shift) & 1) != 0) {
        ++shift;
    }
    const u128 radicand = u128{a.significand} << shift;
    u128 remainder = 0;
    u128 root = IntegerSquareRoot(radicand, &remainder);
    // An inexact root gets a sticky 1: for 2.0 the radicand is 2^51, its root 47453132 leaves a
    // remainder, and 47453133 x 2^-25 goes to rounding.
    if (remainder != 0) {
        root |= 1;
    }
    return RoundPack(format, false, root, (a.exponent - shift) / 2, control, flags);
}

FloatResult FloatMultiplyAdd(const FloatFormat& format, std::uint64_t accumulator, std::uint64_t a, std::uint64_t b,
                             bool negate_accumulator, bool negate_product, Control control) {
    FloatResult result;
    if (IsBinary32(format) &&
        binary32_fast::MultiplyAdd(static_cast<std::uint32_t>(accumulator), static_cast<std::uint32_t>(a),
                                   static_cast<std::uint32_t>(b), negate_accumulator, negate_product, control.rounding,
                                   result)) {
        return result;
    }
    // Operands the combined fast path does not take are often still within reach of the separate
    // multiply and add short cuts.
    if (IsBinary32(format)) {
        // The product and the sum as the general path takes them, each through its own short forms.
        const FloatResult product = FloatMultiply(format, a, b, control);
        const std::uint64_t addend = negate_product ? FloatNegate(format, product.bits) : product.bits;
        const std::uint64_t base = negate_accumulator ? FloatNegate(format, accumulator) : accumulator;
        FloatResult sum = FloatAdd(format, base, addend, control);
        // Exceptions from the product would otherwise be lost, as the addition starts with its own
        // flags.
        sum.flags |= product.flags;
        return sum;
    }
    return general::FloatMultiplyAdd(format, accumulator, a, b, negate_accumulator, negate_product, control);
}

CompareResult FloatCompare(const FloatFormat& format, std::uint64_t a_bits, std::uint64_t b_bits,
                           bool signal_on_quiet_nan) {
    const Unpacked a = Unpack(format, a_bits);
    const Unpacked b = Unpack(format, b_bits);
    if (IsNaN(a) || IsNaN(b)) {
        const bool signalling = a.cls == FloatClass::SignallingNaN || b.cls == FloatClass::SignallingNaN;
        // A signalling NaN is always invalid here; a quiet one is invalid only when the caller
        // asks for it.
        return {kCompareUnordered, (signal_on_quiet_nan || signalling) ? kFloatInvalid : 0u};
    }
    // Sign and magnitude mapped onto one signed scale; both zeros land on 0.
    const auto key = [&format](const Unpacked& u) {
        // With the sign cleared, larger encodings mean larger values: 1.0 is 0x3F800000 and 2.0 is
        // 0x40000000. The result fits 63 bits, so negating it cannot overflow.
        const auto magnitude = static_cast<std::int64_t>(u.bits & ~format.sign_mask);
        return u.sign ? -magnitude : magnitude;
    };
    const std::int64_t ka = key(a);
    const std::int64_t kb = key(b);
    if (ka == kb) {
        return {kCompareEqual, 0};
    }
    return {ka < kb ? kCompareLess : kCompareGreater, 0};
}

FloatResult FloatFromInt32(const FloatFormat& format, std::uint32_t value, bool is_signed, Control control) {
    // Zero has no leading bit for RoundPack to find.
    if (value == 0) {
        return {0, 0};
    }
    const bool sign = is_signed && (value & 0x80000000u) != 0;
    // Unsigned negation also handles the most negative integer: 0x80000000 yields magnitude 2^31
    // without signed overflow.
    const std::uint32_t magnitude = sign ? 0u - value : value;
    // Binary64 holds each 32-bit integer exactly, but binary32 may round: 16777217 needs 25 bits
    // and ties to 16777216 with inexact under ToNearest.
    return RoundPack(format, sign, magnitude, 0, control, 0);
}

// Converts by truncation whatever control.rounding says, and saturates values out of range. A
// saturated or NaN result raises invalid without inexact.
FloatResult FloatToInt32(const FloatFormat& format, std::uint64_t a_bits, bool is_signed, Control control) {
    Unpacked a = Unpack(format, a_bits);
    if (a.cls == FloatClass::Finite && a.denormal && control.flush_to_zero) {
        return {0, kFloatInputDenormal};
    }
    const std::uint32_t max_value = is_signed ? 0x7FFFFFFFu : 0xFFFFFFFFu;
    const std::uint32_t min_value = is_signed ? 0x80000000u : 0u;
    switch (a.cls) {
        case FloatClass::QuietNaN:
        case FloatClass::SignallingNaN:
            return {0, kFloatInvalid};
        case FloatClass::Infinity:
            return {a.sign ? min_value : max_value, kFloatInvalid};
        case FloatClass::Zero:
            return {0, 0};
        case FloatClass::Finite:
            break;
    }
    // Truncated magnitude; anything of 2^33 or more saturates whatever the sign.
    std::uint64_t magnitude = 0;
    bool inexact = false;
    bool too_large = false;
    if (a.exponent >= 0) {
        // Width plus exponent is the bit length of the integer. Past 33 bits it is out of range
        // for either type, and the bound also keeps the shift below within 64 bits.
        if (std::bit_width(a.significand) + a.exponent > 33) {
            too_large = true;
        } else {
            magnitude = a.significand << a.exponent;
        }
    } else if (-a.exponent >= 64) {
        // A shift by 64 or more is undefined, and a significand of at most 53 bits is far below 1
        // here, so it truncates to 0 and is inexact.
        inexact = true;
    } else {
        magnitude = a.significand >> (-a.exponent);
        // The dropped low bits decide exactness: binary32 2.5 is 0xA00000 x 2^-22, which gives
        // magnitude 2 with bits left over.
        inexact = (a.significand & ((std::uint64_t{1} << (-a.exponent)) - 1)) != 0;
    }
    const std::uint32_t inexact_flag = inexact ? kFloatInexact : 0u;
    if (a.sign) {
        if (!is_signed) {
            // Negative fractions truncate to a valid 0, so -0.5 is merely inexact, while -1.0 is
            // out of the unsigned range and invalid.
            return {0, (!too_large && magnitude == 0) ? inexact_flag : kFloatInvalid};
        }
        // The negative range reaches one further than the positive, so a magnitude of exactly
        // 0x80000000 is still valid.
        if (too_large || magnitude > 0x80000000ull) {
            return {min_value, kFloatInvalid};
        }
        // Negated modulo 2^32 to give the two's complement bits: magnitude 2 becomes 0xFFFFFFFE.
        return {static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude)), inexact_flag};
    }
    if (too_large || magnitude > max_value) {
        return {max_value, kFloatInvalid};
    }
    return {static_cast<std::uint32_t>(magnitude), inexact_flag};
}

namespace {

// Conversion between the two formats: a NaN keeps the top of its payload (and becomes quiet), everything
// else rounds into the target format.
FloatResult ConvertFormat(const FloatFormat& from, const FloatFormat& to, std::uint64_t bits, Control control) {
    Unpacked a = Unpack(from, bits);
    std::uint32_t flags = 0;
    FlushInput(a, control, flags);
    switch (a.cls) {
        case FloatClass::QuietNaN:
        case FloatClass::SignallingNaN: {
            if (a.cls == FloatClass::SignallingNaN) {
                flags |= kFloatInvalid;
            }
            if (control.default_nan) {
                return DefaultNaN(to, flags);
            }
            const std::uint64_t payload = a.bits & from.fraction_mask;
            // 52 - 23 = 29 when widening and -29 when narrowing, so payloads stay aligned at the
            // top and narrowing drops the low 29 bits.
            const int shift = FractionBits(to) - FractionBits(from);
            const std::uint64_t fraction = shift >= 0 ? payload << shift : payload >> -shift;
            // The quiet bit also keeps the fraction non-zero when narrowing drops the whole
            // payload; without it the result would read as infinity.
            return {Signed(to, a.sign, to.infinity | fraction | QuietBit(to)), flags};
        }
        case FloatClass::Infinity:
            return {Signed(to, a.sign, to.infinity), flags};
        case FloatClass::Zero:
            return {Signed(to, a.sign, 0), flags};
        case FloatClass::Finite:
            break;
    }
    return RoundPack(to, a.sign, a.significand, a.exponent, control, flags);
}

}  // namespace

// Each finite binary32 value fits binary64 exactly, denormals included, so the flags that can
// arise are input denormal and invalid.
FloatResult Binary32ToBinary64(std::uint32_t bits, Control control) {
    return ConvertFormat(kBinary32, kBinary64, bits, control);
}

// Narrowing may round, overflow or underflow. With flush-to-zero off, 2^-149 converts exactly to
// bits 0x00000001 and raises nothing.
FloatResult Binary64ToBinary32(std::uint64_t bits, Control control) {
    return ConvertFormat(kBinary64, kBinary32, bits, control);
}

}  // namespace wexor::recomp::a32
