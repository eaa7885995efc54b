// The binary32 fast path of the soft float against its general path: seeded random operands, biased
// towards the places where the fast path must hand over or round with care (cancellation, far-apart
// exponents, results at the edges of the normal range, operands that are not normal numbers), in every
// rounding mode with the other FPSCR controls varied. Bits and flags must be identical, both through the
// public operations and from the fast path itself wherever it accepts the operands; it has to accept most
// of them, or the comparison would say nothing about it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <type_traits>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "runtime/guest/cpu/SoftFloat.h"
#include "runtime/guest/cpu/SoftFloatBinary32Fast.h"
#include "runtime/guest/cpu/VfpBinary32.h"

namespace wexor::recomp::a32 {
namespace {

// Under the address sanitizer the general path is slow enough that a quarter of the cases already takes
// seconds; the optimised builds run them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kCasesPerModeAndOperation = 500'000;
#else
constexpr int kCasesPerModeAndOperation = 2'000'000;
#endif

class OperandSource {
public:
    explicit OperandSource(std::uint32_t seed) : rng_(seed) {}

    std::uint32_t Next() {
        const std::uint32_t sign = (rng_() & 1u) << 31;
        const std::uint32_t fraction = Fraction();
        switch (rng_() % 16) {
            case 0:  // zero, denormal, infinity or NaN
                return sign | (rng_() % 2 == 0 ? 0u : 0x7F800000u) | (rng_() % 3 == 0 ? 0u : fraction);
            case 1:  // near the bottom of the normal range
                return sign | ((1u + rng_() % 24) << 23) | fraction;
            case 2:  // near the top of the normal range
                return sign | ((230u + rng_() % 25) << 23) | fraction;
            case 3:  // close to the previous operand, so a subtraction cancels
                return (previous_ ^ (rng_() % 2 == 0 ? 0u : 0x80000000u)) + (rng_() % 5) - 2;
            default:  // anywhere, mostly near 1
                return previous_ = sign | ((rng_() % 4 == 0 ? rng_() % 256 : 100u + rng_() % 56) << 23) | fraction;
        }
    }

private:
    std::uint32_t Fraction() {
        switch (rng_() % 4) {
            case 0:  // few bits set: exact results and ties
                return (rng_() & 0x7u) << (rng_() % 21);
            case 1:  // all ones near the bottom: carries out of the significand
                return 0x7FFFFFu ^ (rng_() & 0xFu);
            default:
                return rng_() & 0x7FFFFFu;
        }
    }

    std::mt19937 rng_;
    std::uint32_t previous_ = 0x3F800000u;
};

enum class Operation { Add, Subtract, Multiply, MultiplyAccumulate };

struct OperationCase {
    const char* name;
    Operation operation;
};

FloatResult Public(Operation operation, std::uint32_t a, std::uint32_t b, std::uint32_t c, int negation,
                   Control control) {
    switch (operation) {
        case Operation::Add:
            return FloatAdd(kBinary32, a, b, control);
        case Operation::Subtract:
            return FloatSubtract(kBinary32, a, b, control);
        case Operation::Multiply:
            return FloatMultiply(kBinary32, a, b, control);
        case Operation::MultiplyAccumulate:
            return FloatMultiplyAdd(kBinary32, a, b, c, (negation & 1) != 0, (negation & 2) != 0, control);
    }
    return {};
}

// The fast path alone: false where it declines the operands.
bool Fast(Operation operation, std::uint32_t a, std::uint32_t b, std::uint32_t c, int negation, RoundingMode mode,
          FloatResult& result) {
    switch (operation) {
        case Operation::Add:
            return binary32_fast::Add(a, b, mode, result);
        case Operation::Subtract:
            return binary32_fast::Add(a, b ^ binary32_fast::kSignBit, mode, result);
        case Operation::Multiply:
            return binary32_fast::Multiply(a, b, mode, result);
        case Operation::MultiplyAccumulate:
            return binary32_fast::MultiplyAdd(a, b, c, (negation & 1) != 0, (negation & 2) != 0, mode, result);
    }
    return false;
}

FloatResult General(Operation operation, std::uint32_t a, std::uint32_t b, std::uint32_t c, int negation,
                    Control control) {
    switch (operation) {
        case Operation::Add:
            return general::FloatAdd(kBinary32, a, b, control);
        case Operation::Subtract:
            return general::FloatSubtract(kBinary32, a, b, control);
        case Operation::Multiply:
            return general::FloatMultiply(kBinary32, a, b, control);
        case Operation::MultiplyAccumulate:
            return general::FloatMultiplyAdd(kBinary32, a, b, c, (negation & 1) != 0, (negation & 2) != 0, control);
    }
    return {};
}

// The native code's entry point of the operation; its control word holds the case's controls.
std::uint64_t Entry(Operation operation, std::uint32_t a, std::uint32_t b, std::uint32_t c, int negation,
                    std::uint32_t fpscr) {
    switch (operation) {
        case Operation::Add:
            return VfpBinary32Add(a, b, fpscr);
        case Operation::Subtract:
            return VfpBinary32Subtract(a, b, fpscr);
        case Operation::Multiply:
            return VfpBinary32Multiply(a, b, fpscr);
        case Operation::MultiplyAccumulate:
            switch (negation) {
                case 0:
                    return VfpBinary32MultiplyAccumulate(a, b, c, fpscr);
                case 1:
                    return VfpBinary32NegativeMultiplySubtract(a, b, c, fpscr);
                case 2:
                    return VfpBinary32MultiplySubtract(a, b, c, fpscr);
                default:
                    return VfpBinary32NegativeMultiplyAccumulate(a, b, c, fpscr);
            }
    }
    return 0;
}

constexpr std::array<OperationCase, 4> kOperations{{{"add", Operation::Add},
                                                    {"subtract", Operation::Subtract},
                                                    {"multiply", Operation::Multiply},
                                                    {"multiply-accumulate", Operation::MultiplyAccumulate}}};

// Compares `cases` seeded cases of one operation in one guest rounding mode, `where` naming the host's
// floating-point controls in the failures.
void ExpectTheGeneralPathsResults(const OperationCase& operation, std::uint32_t mode, int cases, const char* where) {
    OperandSource source(0x5EED0000u + mode * 16 + static_cast<std::uint32_t>(operation.operation));
    int mismatches = 0;
    int accepted = 0;
    for (int i = 0; i < cases && mismatches < 5; ++i) {
        const std::uint32_t a = source.Next();
        const std::uint32_t b = source.Next();
        const std::uint32_t c = source.Next();
        // Flush-to-zero and default NaN by the case number, so every mode sees all four settings.
        const std::uint32_t fpscr = (mode << 22) | ((static_cast<std::uint32_t>(i) & 3u) << 24);
        const Control control = Control::FromFpscr(fpscr);
        const int negation = (i >> 2) & 3;  // the four accumulate forms
        const FloatResult reference = General(operation.operation, a, b, c, negation, control);
        const FloatResult public_result = Public(operation.operation, a, b, c, negation, control);
        FloatResult fast;
        const bool fast_accepted = Fast(operation.operation, a, b, c, negation, control.rounding, fast);
        accepted += fast_accepted ? 1 : 0;
        const std::uint64_t packed = Entry(operation.operation, a, b, c, negation, fpscr);
        const FloatResult entry{static_cast<std::uint32_t>(packed), static_cast<std::uint32_t>(packed >> 32)};
        const bool public_differs = public_result.bits != reference.bits || public_result.flags != reference.flags;
        const bool fast_differs = fast_accepted && (fast.bits != reference.bits || fast.flags != reference.flags);
        const bool entry_differs = entry.bits != reference.bits || entry.flags != reference.flags;
        if (public_differs || fast_differs || entry_differs) {
            ++mismatches;
            const FloatResult& wrong = public_differs ? public_result : (fast_differs ? fast : entry);
            const char* path = public_differs ? "" : (fast_differs ? " on the fast path" : " at the entry point");
            ADD_FAILURE() << where << ": " << operation.name << " mode " << mode << " case " << i << std::hex
                          << ": a=0x" << a << " b=0x" << b << " c=0x" << c << " gives 0x" << wrong.bits << "/0x"
                          << wrong.flags << path << ", general path 0x" << reference.bits << "/0x" << reference.flags;
        }
    }
    EXPECT_GT(accepted, cases / 2) << where << ": " << operation.name << " mode " << mode
                                   << ": the fast path took too few of the operands";
}

TEST(SoftFloatFastPath, MatchesTheGeneralPathOnSeededRandomOperands) {
    for (const OperationCase& operation : kOperations) {
        for (std::uint32_t mode = 0; mode < 4; ++mode) {
            ExpectTheGeneralPathsResults(operation, mode, kCasesPerModeAndOperation, "host defaults");
        }
    }
}

// The native code's entry points take the combined fast path and, where it declines, the product's and
// the sum's own fast paths before the general ones; every FPSCR control setting and all four accumulate
// forms against the general multiply-accumulate, over operands one in sixteen of which is not normal.
TEST(SoftFloatFastPath, TheNativeEntryPointsMatchTheGeneralPath) {
    using Entry = std::uint64_t (*)(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
    struct Form {
        const char* name;
        Entry entry;
        bool negate_accumulator;
        bool negate_product;
    };
    const std::array<Form, 4> forms{
        {{"multiply-accumulate", VfpBinary32MultiplyAccumulate, false, false},
         {"multiply-subtract", VfpBinary32MultiplySubtract, false, true},
         {"negative multiply-accumulate", VfpBinary32NegativeMultiplyAccumulate, true, true},
         {"negative multiply-subtract", VfpBinary32NegativeMultiplySubtract, true, false}}};
    OperandSource source(0x5EEDF00Du);
    int mismatches = 0;
    for (int i = 0; i < kCasesPerModeAndOperation && mismatches < 5; ++i) {
        const std::uint32_t acc = source.Next();
        const std::uint32_t a = source.Next();
        const std::uint32_t b = source.Next();
        const std::uint32_t fpscr = (static_cast<std::uint32_t>(i) & 15u) << 22;
        const Form& form = forms[static_cast<std::size_t>(i >> 4) & 3u];
        const FloatResult reference = general::FloatMultiplyAdd(kBinary32, acc, a, b, form.negate_accumulator,
                                                                form.negate_product, Control::FromFpscr(fpscr));
        const std::uint64_t packed = form.entry(acc, a, b, fpscr);
        if (static_cast<std::uint32_t>(packed) != reference.bits || (packed >> 32) != reference.flags) {
            ++mismatches;
            ADD_FAILURE() << form.name << " case " << i << std::hex << ": acc=0x" << acc << " a=0x" << a << " b=0x" << b
                          << " fpscr=0x" << fpscr << " gives 0x" << static_cast<std::uint32_t>(packed) << "/0x"
                          << (packed >> 32) << ", general path 0x" << reference.bits << "/0x" << reference.flags;
        }
    }
}

template <typename Check>
void ForEachRoundingMode(Check&& check) {
    check(std::integral_constant<RoundingMode, RoundingMode::ToNearest>{});
    check(std::integral_constant<RoundingMode, RoundingMode::TowardsPlusInfinity>{});
    check(std::integral_constant<RoundingMode, RoundingMode::TowardsMinusInfinity>{});
    check(std::integral_constant<RoundingMode, RoundingMode::TowardsZero>{});
}

// The multiply-accumulate that checks its exponent ranges before it starts, alone: wherever it accepts
// the operands it must give the general path's bits and flags, in every rounding mode and accumulate form,
// and it must accept most of them; operands one in sixteen not normal, and at the ends of the range, so
// its range checks are crossed from both sides.
TEST(SoftFloatFastPath, TheRangeCheckedMultiplyAccumulateMatchesTheGeneralPath) {
    ForEachRoundingMode([](auto rounding) {
        constexpr RoundingMode kMode = rounding();
        OperandSource source(0x5EEDACC0u + static_cast<std::uint32_t>(kMode));
        std::mt19937 edge_rng(0x5EEDED6Eu + static_cast<std::uint32_t>(kMode));
        const Control control{kMode, false, false};
        int mismatches = 0;
        int accepted = 0;
        for (int i = 0; i < kCasesPerModeAndOperation / 2 && mismatches < 5; ++i) {
            std::uint32_t acc = source.Next();
            const std::uint32_t a = source.Next();
            const std::uint32_t b = source.Next();
            if (i % 2 == 0) {
                // An accumulator up to 31 fields either side of the product's, to cross the window in which
                // their binary64 sum is exact; its fraction all ones or random, so sums of opposite signs
                // carry through the bits a binary64 sum would have to round.
                const int field = static_cast<int>((a >> 23) & 0xFFu) + static_cast<int>((b >> 23) & 0xFFu) - 127 +
                                  static_cast<int>(edge_rng() % 63) - 31;
                const std::uint32_t fraction = edge_rng() % 2 == 0 ? 0x7FFFFFu : (edge_rng() & 0x7FFFFFu);
                acc = (acc & 0x80000000u) | (static_cast<std::uint32_t>(std::clamp(field, 1, 254)) << 23) | fraction;
            }
            const bool negate_accumulator = (i & 2) != 0;
            const bool negate_product = (i & 4) != 0;
            FloatResult fast;
            if (!binary32_fast::MultiplyAddNear<kMode>(acc, a, b, negate_accumulator, negate_product, fast)) {
                continue;
            }
            ++accepted;
            const FloatResult reference =
                general::FloatMultiplyAdd(kBinary32, acc, a, b, negate_accumulator, negate_product, control);
            if (fast.bits != reference.bits || fast.flags != reference.flags) {
                ++mismatches;
                ADD_FAILURE() << "mode " << static_cast<int>(kMode) << " case " << i << std::hex << ": acc=0x" << acc
                              << " a=0x" << a << " b=0x" << b << " negations " << ((i >> 1) & 3) << " give 0x"
                              << fast.bits << "/0x" << fast.flags << ", general path 0x" << reference.bits << "/0x"
                              << reference.flags;
            }
        }
        // A quarter of the triples have factors and an accumulator normal and near enough.
        EXPECT_GT(accepted, kCasesPerModeAndOperation / 16) << "mode " << static_cast<int>(kMode);
    });
}

// The product's rounding in a vector register against the same steps in general registers, over random
// normal products of both signs, ties and carries into the exponent included, in every mode, negated and not.
TEST(SoftFloatFastPath, TheProductRoundingInAVectorRegisterMatchesThePortableSteps) {
    std::mt19937_64 rng(0x5EED50Du);
    ForEachRoundingMode([&rng](auto rounding) {
        constexpr RoundingMode kMode = rounding();
        int mismatches = 0;
        for (int i = 0; i < 200'000 && mismatches < 5; ++i) {
            std::uint64_t fraction = rng() & 0x000FFFFFFFFFFFFFu;
            switch (i % 4) {
                case 0:  // a tie, or one ulp either side of it
                    fraction = (fraction & ~std::uint64_t{0x1FFFFFFF}) | (0x10000000u + (rng() % 3) - 1);
                    break;
                case 1:  // all ones below the exponent: rounding up carries into it
                    fraction |= 0x000FFFFFF0000000u;
                    break;
                default:
                    break;
            }
            const std::uint64_t exponent = 897 + rng() % 253;
            const auto value = std::bit_cast<double>((rng() & 0x8000000000000000u) | (exponent << 52) | fraction);
            const bool sign = std::signbit(value);
            const bool negate = (i & 1) != 0;
            std::uint64_t lost = 0;
            std::uint64_t portable_lost = 0;
            const auto rounded =
                std::bit_cast<std::uint64_t>(binary32_fast::RoundProduct<kMode>(value, sign, negate, lost));
            const auto portable = std::bit_cast<std::uint64_t>(
                binary32_fast::RoundProductPortable<kMode>(value, sign, negate, portable_lost));
            if (rounded != portable || lost != portable_lost) {
                ++mismatches;
                ADD_FAILURE() << "mode " << static_cast<int>(kMode) << std::hex << ": 0x"
                              << std::bit_cast<std::uint64_t>(value) << " negated " << negate << " gives 0x" << rounded
                              << " lost 0x" << lost << ", the portable steps 0x" << portable << " lost 0x"
                              << portable_lost;
            }
        }
    });
}

// Operands of every class, most of them not normal: zeros of both signs, denormals, infinities, quiet and
// signalling NaNs with random payloads and signs, and normal numbers at the ends of the range and near 1.
std::uint32_t AnyClassOperand(std::mt19937& rng) {
    const std::uint32_t sign = (rng() & 1u) << 31;
    const std::uint32_t fraction = rng() & 0x7FFFFFu;
    switch (rng() % 8) {
        case 0:
            return sign;
        case 1:
            return sign | (fraction | 1u);
        case 2:
            return sign | 0x7F800000u;
        case 3:
            return sign | 0x7FC00000u | fraction;
        case 4:
            return sign | 0x7F800000u | ((fraction & 0x3FFFFFu) | 1u);
        case 5:
            return sign | ((rng() % 2 == 0 ? 1u : 254u) << 23) | fraction;
        default:
            return sign | ((120u + rng() % 16) << 23) | fraction;
    }
}

// The short forms for zero, infinite and NaN operands against the general path, through the forms alone and
// through the public operations and the native entry points that take them after the fast path: every FPSCR
// control setting, NaN payloads and signs, flushed denormals (whose sign is dropped before a subtraction
// flips the subtrahend's), zeros of opposite signs in each rounding mode.
TEST(SoftFloatFastPath, TheShortFormsForSpecialOperandsMatchTheGeneralPath) {
    using Entry = std::uint64_t (*)(std::uint32_t, std::uint32_t, std::uint32_t);
    struct Case {
        const char* name;
        Operation operation;
        Entry entry;
    };
    const std::array<Case, 3> cases{{{"add", Operation::Add, VfpBinary32Add},
                                     {"subtract", Operation::Subtract, VfpBinary32Subtract},
                                     {"multiply", Operation::Multiply, VfpBinary32Multiply}}};
    std::mt19937 rng(0x5EC1A15u);
    int mismatches = 0;
    int accepted = 0;
    const int total = kCasesPerModeAndOperation;
    for (int i = 0; i < total && mismatches < 5; ++i) {
        const std::uint32_t a = AnyClassOperand(rng);
        const std::uint32_t b = AnyClassOperand(rng);
        const std::uint32_t fpscr = (static_cast<std::uint32_t>(i) & 15u) << 22;
        const Control control = Control::FromFpscr(fpscr);
        const Case& c = cases[static_cast<std::size_t>(i >> 4) % cases.size()];
        const FloatResult reference = General(c.operation, a, b, 0, 0, control);
        FloatResult special;
        const bool special_accepted =
            c.operation == Operation::Multiply
                ? binary32_fast::MultiplySpecial(a, b, control, special)
                : binary32_fast::AddSpecial(a, b, c.operation == Operation::Subtract, control, special);
        accepted += special_accepted ? 1 : 0;
        const FloatResult public_result = Public(c.operation, a, b, 0, 0, control);
        const std::uint64_t packed = c.entry(a, b, fpscr);
        const char* wrong = nullptr;
        std::uint64_t wrong_bits = 0;
        std::uint64_t wrong_flags = 0;
        if (special_accepted && (special.bits != reference.bits || special.flags != reference.flags)) {
            wrong = "the short form";
            wrong_bits = special.bits;
            wrong_flags = special.flags;
        } else if (public_result.bits != reference.bits || public_result.flags != reference.flags) {
            wrong = "the public operation";
            wrong_bits = public_result.bits;
            wrong_flags = public_result.flags;
        } else if (static_cast<std::uint32_t>(packed) != reference.bits || (packed >> 32) != reference.flags) {
            wrong = "the native entry point";
            wrong_bits = static_cast<std::uint32_t>(packed);
            wrong_flags = packed >> 32;
        }
        if (wrong != nullptr) {
            ++mismatches;
            ADD_FAILURE() << c.name << " case " << i << std::hex << ": a=0x" << a << " b=0x" << b << " fpscr=0x"
                          << fpscr << ": " << wrong << " gives 0x" << wrong_bits << "/0x" << wrong_flags
                          << ", general path 0x" << reference.bits << "/0x" << reference.flags;
        }
    }
    // Seven in eight operands are not in the middle of the range, so most pairs hold a zero, infinity or NaN.
    EXPECT_GT(accepted, total / 2) << "the short forms took too few of the operands";
}

// The fast path hands its arithmetic to the host's floating-point unit, but only operations whose results
// are exact; so whatever the host's own rounding mode and flush-to-zero settings are (a library may have
// changed them on the thread), the guest's results stay the same.
class HostFloatControls {
public:
    HostFloatControls() { std::fegetenv(&saved_); }
    ~HostFloatControls() { std::fesetenv(&saved_); }
    HostFloatControls(const HostFloatControls&) = delete;
    HostFloatControls& operator=(const HostFloatControls&) = delete;

private:
    std::fenv_t saved_{};
};

TEST(SoftFloatFastPath, GivesTheSameResultsWhateverTheHostsFloatingPointControls) {
    struct HostSetting {
        const char* name;
        int rounding;
        bool flush_denormals;
    };
    const std::vector<HostSetting> settings = {
        {"host rounding upwards", FE_UPWARD, false},
        {"host rounding downwards", FE_DOWNWARD, false},
        {"host rounding towards zero", FE_TOWARDZERO, false},
#if defined(__SSE__)
        {"host flushing denormals", FE_TONEAREST, true},
#endif
    };
    for (const HostSetting& setting : settings) {
        const HostFloatControls restore;
        ASSERT_EQ(std::fesetround(setting.rounding), 0) << setting.name;
#if defined(__SSE__)
        if (setting.flush_denormals) {
            _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush-to-zero and denormals-are-zero
        }
#endif
        for (const OperationCase& operation : kOperations) {
            for (std::uint32_t mode = 0; mode < 4; ++mode) {
                ExpectTheGeneralPathsResults(operation, mode, kCasesPerModeAndOperation / 8, setting.name);
            }
        }
    }
}

}  // namespace
}  // namespace wexor::recomp::a32
