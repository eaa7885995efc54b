// The binary32 fast path of the soft float against its general path: seeded random operands, biased
// towards the places where the fast path must hand over or round with care (cancellation, far-apart
// exponents, results at the edges of the normal range, operands that are not normal numbers), in every
// rounding mode with the other FPSCR controls varied. Bits and flags must be identical, both through the
// public operations and from the fast path itself wherever it accepts the operands; it has to accept most
// of them, or the comparison would say nothing about it.

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <random>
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
        const Control control = Control::FromFpscr((mode << 22) | ((static_cast<std::uint32_t>(i) & 3u) << 24));
        const int negation = (i >> 2) & 3;  // the four accumulate forms
        const FloatResult reference = General(operation.operation, a, b, c, negation, control);
        const FloatResult public_result = Public(operation.operation, a, b, c, negation, control);
        FloatResult fast;
        const bool fast_accepted = Fast(operation.operation, a, b, c, negation, control.rounding, fast);
        accepted += fast_accepted ? 1 : 0;
        const bool public_differs = public_result.bits != reference.bits || public_result.flags != reference.flags;
        const bool fast_differs = fast_accepted && (fast.bits != reference.bits || fast.flags != reference.flags);
        if (public_differs || fast_differs) {
            ++mismatches;
            const FloatResult& wrong = public_differs ? public_result : fast;
            ADD_FAILURE() << where << ": " << operation.name << " mode " << mode << " case " << i << std::hex
                          << ": a=0x" << a << " b=0x" << b << " c=0x" << c << " gives 0x" << wrong.bits << "/0x"
                          << wrong.flags << (public_differs ? "" : " on the fast path") << ", general path 0x"
                          << reference.bits << "/0x" << reference.flags;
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
