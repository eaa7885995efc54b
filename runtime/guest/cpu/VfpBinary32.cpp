// Single-precision operations for native code, through the soft float with the guest's FPSCR controls.

#include "runtime/guest/cpu/VfpBinary32.h"

#include "runtime/guest/cpu/SoftFloat.h"
#include "runtime/guest/cpu/SoftFloatBinary32Fast.h"
#include "runtime/guest/cpu/SoftFloatBinary32Packed.h"

namespace wexor::recomp::a32 {

namespace {

std::uint64_t Pack(const FloatResult& result) {
    return (static_cast<std::uint64_t>(result.flags) << 32) | static_cast<std::uint32_t>(result.bits);
}

Control ControlOf(std::uint32_t fpscr) {
    return Control::FromFpscr(fpscr);
}

// The entry points below try the fast path first, without unpacking the controls; whatever it declines
// goes on to the slower forms, which sit behind calls of their own that the entry points jump to, so the
// fast path needs no stack frame.
RoundingMode RoundingOf(std::uint32_t fpscr) {
    return static_cast<RoundingMode>((fpscr >> 22) & 3u);
}

// Behind the fast path, a product with a zero, infinite or NaN factor takes its own short form before the
// general path.
FloatResult MultiplyAfterFastPath(std::uint32_t a, std::uint32_t b, Control control) {
    if (FloatResult special; binary32_fast::MultiplySpecial(a, b, control, special)) {
        return special;
    }
    return general::FloatMultiply(kBinary32, a, b, control);
}

// What the near sum declines: two normal operands take the shifted sum (they are far apart), any other
// the short forms, and what is left the general path.
[[gnu::always_inline]] inline FloatResult AddRest(std::uint32_t a, std::uint32_t b, bool subtract, Control control) {
    FloatResult result;
    const std::uint32_t addend = b ^ (subtract ? binary32_fast::kSignBit : 0u);
    if (static_cast<std::uint32_t>(((a >> 23) & 0xFFu) - 1) < 254u &&
        static_cast<std::uint32_t>(((b >> 23) & 0xFFu) - 1) < 254u) {
        if (binary32_fast::WithRoundingMode(control.rounding, [&](auto rounding) {
                return binary32_fast::AddFar<rounding()>(a, addend, result);
            })) {
            return result;
        }
    } else if (binary32_fast::AddSpecial(a, b, subtract, control, result)) {
        return result;
    }
    return subtract ? general::FloatSubtract(kBinary32, a, b, control) : general::FloatAdd(kBinary32, a, b, control);
}

[[gnu::noinline]] std::uint64_t GeneralAdd(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return Pack(AddRest(a, b, false, ControlOf(fpscr)));
}

[[gnu::noinline]] std::uint64_t GeneralSubtract(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return Pack(AddRest(a, b, true, ControlOf(fpscr)));
}

[[gnu::noinline]] std::uint64_t GeneralMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return Pack(MultiplyAfterFastPath(a, b, ControlOf(fpscr)));
}

// What the combined fast path declines is still often half fast: two normal factors beside an accumulator
// that is zero, denormal, infinite or a NaN or far from the product, or a special factor whose product is
// then added normally. So each step tries its own fast path and short forms before the general one; the
// steps are those of the general multiply-accumulate (the product rounded, its sign flipped when negated,
// then the sum), and each gives exactly the general path's bits and flags.
[[gnu::noinline]] std::uint64_t GeneralMultiplyAdd(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                   std::uint32_t fpscr, bool negate_accumulator, bool negate_product) {
    const Control control = ControlOf(fpscr);
    FloatResult product;
    if (!binary32_fast::Multiply(a, b, control.rounding, product)) {
        product = MultiplyAfterFastPath(a, b, control);
    }
    const auto addend = static_cast<std::uint32_t>(product.bits) ^ (negate_product ? binary32_fast::kSignBit : 0u);
    const std::uint32_t base = acc ^ (negate_accumulator ? binary32_fast::kSignBit : 0u);
    FloatResult sum;
    if (!binary32_fast::WithRoundingMode(
            control.rounding, [&](auto rounding) { return binary32_fast::AddNear<rounding()>(base, addend, sum); })) {
        sum = AddRest(base, addend, false, control);
    }
    sum.flags |= product.flags;
    return Pack(sum);
}

// The directed rounding modes, each with its rounding built in, behind a call of their own, so the entry
// points hold only the to-nearest form.
[[gnu::noinline]] std::uint64_t DirectedAdd(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    if (FloatResult fast; binary32_fast::WithRoundingMode(
            RoundingOf(fpscr), [&](auto rounding) { return binary32_fast::AddNear<rounding()>(a, b, fast); })) {
        return Pack(fast);
    }
    return Pack(AddRest(a, b, false, ControlOf(fpscr)));
}

[[gnu::noinline]] std::uint64_t DirectedSubtract(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    if (FloatResult fast; binary32_fast::WithRoundingMode(RoundingOf(fpscr), [&](auto rounding) {
            return binary32_fast::AddNear<rounding()>(a, b ^ binary32_fast::kSignBit, fast);
        })) {
        return Pack(fast);
    }
    return Pack(AddRest(a, b, true, ControlOf(fpscr)));
}

[[gnu::noinline]] std::uint64_t DirectedMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    if (FloatResult fast; binary32_fast::Multiply(a, b, RoundingOf(fpscr), fast)) {
        return Pack(fast);
    }
    return GeneralMultiply(a, b, fpscr);
}

[[gnu::noinline]] std::uint64_t DirectedMultiplyAdd(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                    std::uint32_t fpscr, bool negate_accumulator, bool negate_product) {
    if (FloatResult fast; binary32_fast::WithRoundingMode(RoundingOf(fpscr), [&](auto rounding) {
            return binary32_fast::MultiplyAddNear<rounding()>(acc, a, b, negate_accumulator, negate_product, fast);
        })) {
        return Pack(fast);
    }
    return GeneralMultiplyAdd(acc, a, b, fpscr, negate_accumulator, negate_product);
}

constexpr RoundingMode kNearest = RoundingMode::ToNearest;

[[gnu::always_inline]] inline std::uint64_t MultiplyAdd(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                        bool negate_accumulator, bool negate_product,
                                                        std::uint32_t fpscr) {
    if (RoundingOf(fpscr) != kNearest) {
        return DirectedMultiplyAdd(acc, a, b, fpscr, negate_accumulator, negate_product);
    }
    if (std::uint64_t fast = 0;
        binary32_fast::MultiplyAddToNearestPacked(acc, a, b, negate_accumulator, negate_product, fast)) {
        return fast;
    }
    return GeneralMultiplyAdd(acc, a, b, fpscr, negate_accumulator, negate_product);
}

}  // namespace

std::uint64_t VfpBinary32Add(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    if (RoundingOf(fpscr) != kNearest) {
        return DirectedAdd(a, b, fpscr);
    }
    if (std::uint64_t fast = 0; binary32_fast::AddToNearestPacked(a, b, fast)) {
        return fast;
    }
    return GeneralAdd(a, b, fpscr);
}

std::uint64_t VfpBinary32Subtract(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    if (RoundingOf(fpscr) != kNearest) {
        return DirectedSubtract(a, b, fpscr);
    }
    if (std::uint64_t fast = 0; binary32_fast::AddToNearestPacked(a, b ^ binary32_fast::kSignBit, fast)) {
        return fast;
    }
    return GeneralSubtract(a, b, fpscr);
}

std::uint64_t VfpBinary32Multiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    if (RoundingOf(fpscr) != kNearest) {
        return DirectedMultiply(a, b, fpscr);
    }
    if (std::uint64_t fast = 0; binary32_fast::MultiplyToNearestPacked(a, b, fast)) {
        return fast;
    }
    return GeneralMultiply(a, b, fpscr);
}

std::uint64_t VfpBinary32Divide(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return Pack(FloatDivide(kBinary32, a, b, ControlOf(fpscr)));
}

std::uint64_t VfpBinary32MultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return MultiplyAdd(acc, a, b, false, false, fpscr);
}

std::uint64_t VfpBinary32MultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    return MultiplyAdd(acc, a, b, false, true, fpscr);
}

std::uint64_t VfpBinary32NegativeMultiplyAccumulate(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                    std::uint32_t fpscr) {
    return MultiplyAdd(acc, a, b, true, true, fpscr);
}

std::uint64_t VfpBinary32NegativeMultiplySubtract(std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                                                  std::uint32_t fpscr) {
    return MultiplyAdd(acc, a, b, true, false, fpscr);
}

std::uint64_t VfpBinary32NegativeMultiply(std::uint32_t a, std::uint32_t b, std::uint32_t fpscr) {
    FloatResult product = FloatMultiply(kBinary32, a, b, ControlOf(fpscr));
    product.bits = FloatNegate(kBinary32, product.bits);
    return Pack(product);
}

std::uint64_t VfpBinary32SquareRoot(std::uint32_t a, std::uint32_t fpscr) {
    return Pack(FloatSquareRoot(kBinary32, a, ControlOf(fpscr)));
}

std::uint64_t VfpBinary32FromSigned(std::int32_t value, std::uint32_t fpscr) {
    return Pack(FloatFromInt32(kBinary32, static_cast<std::uint32_t>(value), true, ControlOf(fpscr)));
}

std::uint64_t VfpBinary32FromUnsigned(std::uint32_t value, std::uint32_t fpscr) {
    return Pack(FloatFromInt32(kBinary32, value, false, ControlOf(fpscr)));
}

std::uint64_t VfpBinary32ToSigned(std::uint32_t a, std::uint32_t fpscr) {
    return Pack(FloatToInt32(kBinary32, a, true, ControlOf(fpscr)));
}

std::uint64_t VfpBinary32ToUnsigned(std::uint32_t a, std::uint32_t fpscr) {
    return Pack(FloatToInt32(kBinary32, a, false, ControlOf(fpscr)));
}

std::uint64_t VfpBinary32Compare(std::uint32_t a, std::uint32_t b, bool signal_on_quiet_nan) {
    const CompareResult result = FloatCompare(kBinary32, a, b, signal_on_quiet_nan);
    return (static_cast<std::uint64_t>(result.flags) << 32) | (result.nzcv << 28);
}

}  // namespace wexor::recomp::a32
