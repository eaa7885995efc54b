// The packed to-nearest forms the native entry points take first, against the general path alone: a table
// of operands at the edges of their windows (where each must decline or may accept, and the roundings
// with ties and carries inside them), then seeded random operands biased towards those edges, under every
// flush-to-zero and default-NaN setting and under changed host floating-point controls. Wherever a form
// accepts the operands its bits and flags must be the general path's; it has to accept most of the random
// operands, or the comparison would say nothing about it.

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "runtime/guest/cpu/SoftFloat.h"
#include "runtime/guest/cpu/SoftFloatBinary32Packed.h"

namespace wexor::recomp::a32 {
namespace {

enum class PackedOperation { Add, Subtract, Multiply, MultiplyAccumulate };

const char* NameOf(PackedOperation operation) {
    switch (operation) {
        case PackedOperation::Add:
            return "add";
        case PackedOperation::Subtract:
            return "subtract";
        case PackedOperation::Multiply:
            return "multiply";
        case PackedOperation::MultiplyAccumulate:
            return "multiply-accumulate";
    }
    return "";
}

// The form alone; `negation` picks the accumulate form (bit 0 negates the accumulator, bit 1 the product).
bool PackedForm(PackedOperation operation, std::uint32_t acc, std::uint32_t a, std::uint32_t b, int negation,
                std::uint64_t& packed) {
    switch (operation) {
        case PackedOperation::Add:
            return binary32_fast::AddToNearestPacked(a, b, packed);
        case PackedOperation::Subtract:
            return binary32_fast::AddToNearestPacked(a, b ^ binary32_fast::kSignBit, packed);
        case PackedOperation::Multiply:
            return binary32_fast::MultiplyToNearestPacked(a, b, packed);
        case PackedOperation::MultiplyAccumulate:
            return binary32_fast::MultiplyAddToNearestPacked(acc, a, b, (negation & 1) != 0, (negation & 2) != 0,
                                                             packed);
    }
    return false;
}

FloatResult GeneralPath(PackedOperation operation, std::uint32_t acc, std::uint32_t a, std::uint32_t b, int negation,
                        Control control) {
    switch (operation) {
        case PackedOperation::Add:
            return general::FloatAdd(kBinary32, a, b, control);
        case PackedOperation::Subtract:
            return general::FloatSubtract(kBinary32, a, b, control);
        case PackedOperation::Multiply:
            return general::FloatMultiply(kBinary32, a, b, control);
        case PackedOperation::MultiplyAccumulate:
            return general::FloatMultiplyAdd(kBinary32, acc, a, b, (negation & 1) != 0, (negation & 2) != 0, control);
    }
    return {};
}

// Compares one case under all four flush-to-zero and default-NaN settings, which the forms never read;
// returns whether the form accepted it (the same under every setting, as it has no controls).
bool AgreesWithTheGeneralPath(PackedOperation operation, std::uint32_t acc, std::uint32_t a, std::uint32_t b,
                              int negation, const char* where) {
    std::uint64_t packed = 0;
    if (!PackedForm(operation, acc, a, b, negation, packed)) {
        return false;
    }
    for (std::uint32_t controls = 0; controls < 4; ++controls) {
        const Control control = Control::FromFpscr(controls << 24);
        const FloatResult reference = GeneralPath(operation, acc, a, b, negation, control);
        const auto bits = static_cast<std::uint32_t>(packed);
        const auto flags = static_cast<std::uint32_t>(packed >> 32);
        EXPECT_TRUE(bits == reference.bits && flags == reference.flags)
            << where << ": " << NameOf(operation) << std::hex << " acc=0x" << acc << " a=0x" << a << " b=0x" << b
            << " negations " << negation << " fpscr=0x" << (controls << 24) << " gives 0x" << bits << "/0x" << flags
            << ", general path 0x" << reference.bits << "/0x" << reference.flags;
    }
    return true;
}

struct EdgeCase {
    const char* name;
    PackedOperation operation;
    std::uint32_t acc;
    std::uint32_t a;
    std::uint32_t b;
    bool accepted;
};

constexpr PackedOperation kAdd = PackedOperation::Add;
constexpr PackedOperation kMultiply = PackedOperation::Multiply;
constexpr PackedOperation kAccumulate = PackedOperation::MultiplyAccumulate;

// Fields: 1.0 is 127 (0x3F800000); 2^-38 is 89 (0x2C800000); 2^49 is 176 (0x58000000).
constexpr EdgeCase kEdgeCases[] = {
    {"exact sum", kAdd, 0, 0x3F800000u, 0x3FC00000u, true},
    {"a tie rounds to even", kAdd, 0, 0x3F800000u, 0x33800000u, true},
    {"a tie above an odd value rounds up", kAdd, 0, 0x3F800001u, 0x33800000u, true},
    {"rounding up carries into the exponent", kAdd, 0, 0x3FFFFFFFu, 0x33800000u, true},
    {"operands 28 fields apart", kAdd, 0, 0x3F800001u, 0x31800001u, true},
    {"operands 29 fields apart", kAdd, 0, 0x3F800000u, 0x31000001u, false},
    {"operands of field 253 sum into the top binade", kAdd, 0, 0x7EFFFFFFu, 0x7E800001u, true},
    {"a sum at the largest finite value is left to the general path", kAdd, 0, 0x7EFFFFFFu, 0x7EFFFFFFu, false},
    {"an operand of field 254 may overflow", kAdd, 0, 0x7F7FFFFFu, 0x7F7FFFFFu, false},
    {"field 24 cancels to the smallest normal", kAdd, 0, 0x0C000001u, 0x8C000000u, true},
    {"field 23 may cancel below it", kAdd, 0, 0x0B800001u, 0x8B800000u, false},
    {"exact cancellation", kAdd, 0, 0x40490FDBu, 0xC0490FDBu, false},
    {"a zero operand", kAdd, 0, 0x3F800000u, 0x00000000u, false},
    {"a denormal operand", kAdd, 0, 0x3F800000u, 0x00000001u, false},
    {"an infinite operand", kAdd, 0, 0x3F800000u, 0x7F800000u, false},
    {"a NaN operand", kAdd, 0, 0x7FC00001u, 0x3F800000u, false},
    {"exact product", kMultiply, 0, 0x3FC00000u, 0xBFC00000u, true},
    {"inexact product", kMultiply, 0, 0x3F800001u, 0x3F800001u, true},
    {"a product rounding down to a power of two", kMultiply, 0, 0x3FFFFFFFu, 0x3F800001u, true},
    {"the smallest normal product", kMultiply, 0, 0x00800000u, 0x3F800000u, true},
    {"a tiny product", kMultiply, 0, 0x00800000u, 0x3F000000u, false},
    {"the largest finite product is left to the general path", kMultiply, 0, 0x7F7FFFFFu, 0x3F800000u, false},
    {"an overflowing product", kMultiply, 0, 0x7F000000u, 0x40000000u, false},
    {"a denormal factor", kMultiply, 0, 0x00400000u, 0x7F000000u, false},
    {"an infinite factor", kMultiply, 0, 0x7F800000u, 0x3F800000u, false},
    {"exact multiply-accumulate", kAccumulate, 0x3F800000u, 0x3FC00000u, 0x3FC00000u, true},
    {"the sum ties to even", kAccumulate, 0x3F800000u, 0x3F800000u, 0x33800000u, true},
    {"both steps inexact", kAccumulate, 0x3F800003u, 0x3F800001u, 0x3F800001u, true},
    {"only the product inexact", kAccumulate, 0x3F800000u, 0x3F800001u, 0x3F800001u, true},
    {"only the sum inexact", kAccumulate, 0x3F800000u, 0x3FC00000u, 0x33800000u, true},
    {"product field 51", kAccumulate, 0x19800001u, 0x2C800001u, 0x2C800003u, true},
    {"product field 50", kAccumulate, 0x19000001u, 0x2C000001u, 0x2C800003u, false},
    {"product field 226", kAccumulate, 0x71000001u, 0x58000001u, 0x58800001u, true},
    {"product field 227", kAccumulate, 0x71800001u, 0x58800001u, 0x58800001u, false},
    {"accumulator 27 fields above the product", kAccumulate, 0x4D000000u, 0x3F800001u, 0x3F800001u, true},
    {"accumulator 28 fields above the product", kAccumulate, 0x4D800000u, 0x3F800001u, 0x3F800001u, false},
    {"accumulator 27 fields below the product", kAccumulate, 0x32000001u, 0x3F800001u, 0x3F800001u, true},
    {"accumulator 28 fields below the product", kAccumulate, 0x31800001u, 0x3F800001u, 0x3F800001u, false},
    {"factors 155 fields apart", kAccumulate, 0x3F800001u, 0x66800001u, 0x19000001u, true},
    {"factors 156 fields apart", kAccumulate, 0x40000001u, 0x67000001u, 0x19000001u, false},
    {"an infinite factor beside a small one", kAccumulate, 0x59000000u, 0x7F800000u, 0x19000000u, false},
    {"a NaN factor beside a small one", kAccumulate, 0x59000000u, 0x19000000u, 0x7FC00000u, false},
    {"a zero factor beside a large one", kAccumulate, 0x3F800000u, 0x00000000u, 0x7F000000u, false},
    {"a denormal factor beside a large one", kAccumulate, 0x3F800000u, 0x7F000000u, 0x00000010u, false},
    {"a zero accumulator", kAccumulate, 0x00000000u, 0x3F800001u, 0x3F800001u, false},
    {"the sum cancels exactly", kAccumulate, 0xC0100000u, 0x3FC00000u, 0x3FC00000u, false},
};

TEST(SoftFloatBinary32Packed, MatchesTheGeneralPathAtTheEdgesOfItsWindows) {
    for (const EdgeCase& edge : kEdgeCases) {
        if (edge.operation == kAdd) {
            // The same operands subtracted, with the second one's sign flipped.
            const bool subtract_accepted =
                AgreesWithTheGeneralPath(PackedOperation::Subtract, 0, edge.a, edge.b ^ 0x80000000u, 0, edge.name);
            EXPECT_EQ(subtract_accepted, edge.accepted) << edge.name << ", subtracted";
        }
        // Every accumulate form flips signs only, so each stays in or out of the window with the case.
        const int forms = edge.operation == kAccumulate ? 4 : 1;
        for (int negation = 0; negation < forms; ++negation) {
            const std::uint32_t acc = edge.acc ^ ((negation & 1) != 0 ? 0x80000000u : 0u);
            const std::uint32_t b = edge.b ^ ((negation & 2) != 0 ? 0x80000000u : 0u);
            EXPECT_EQ(AgreesWithTheGeneralPath(edge.operation, acc, edge.a, b, negation, edge.name), edge.accepted)
                << edge.name << ", negations " << negation;
        }
    }
}

// Operands biased towards the windows' edges: fields near the ends of the range and near the product's
// window, fractions with few bits set (exact results and ties) or all ones (carries), values close to the
// previous one (cancellation), and one in sixteen a zero, denormal, infinity or NaN.
class EdgeBiasedOperands {
public:
    explicit EdgeBiasedOperands(std::uint32_t seed) : rng_(seed) {}

    std::uint32_t Next() {
        const std::uint32_t sign = (rng_() & 1u) << 31;
        const std::uint32_t fraction = Fraction();
        switch (rng_() % 16) {
            case 0:
                return sign | (rng_() % 2 == 0 ? 0u : 0x7F800000u) | (rng_() % 3 == 0 ? 0u : fraction);
            case 1:
                return sign | ((1u + rng_() % 60) << 23) | fraction;
            case 2:
                return sign | ((170u + rng_() % 85) << 23) | fraction;
            case 3:
                return (previous_ ^ (rng_() % 2 == 0 ? 0u : 0x80000000u)) + (rng_() % 5) - 2;
            default:
                return previous_ = sign | ((96u + rng_() % 64) << 23) | fraction;
        }
    }

    // An accumulator whose field is within 31 of the product's, so the accumulate window is crossed.
    std::uint32_t NearProduct(std::uint32_t a, std::uint32_t b) {
        const int field = static_cast<int>((a >> 23) & 0xFFu) + static_cast<int>((b >> 23) & 0xFFu) - 127 +
                          static_cast<int>(rng_() % 63) - 31;
        const int clamped = field < 1 ? 1 : (field > 254 ? 254 : field);
        return ((rng_() & 1u) << 31) | (static_cast<std::uint32_t>(clamped) << 23) | Fraction();
    }

private:
    std::uint32_t Fraction() {
        switch (rng_() % 4) {
            case 0:
                return (rng_() & 0x7u) << (rng_() % 21);
            case 1:
                return 0x7FFFFFu ^ (rng_() & 0xFu);
            default:
                return rng_() & 0x7FFFFFu;
        }
    }

    std::mt19937 rng_;
    std::uint32_t previous_ = 0x3F800000u;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr int kRandomCases = 100'000;
#else
constexpr int kRandomCases = 400'000;
#endif

void SweepRandomOperands(int cases, const char* where) {
    constexpr std::array<PackedOperation, 4> kSweptOperations{PackedOperation::Add, PackedOperation::Subtract,
                                                              PackedOperation::Multiply,
                                                              PackedOperation::MultiplyAccumulate};
    for (const PackedOperation operation : kSweptOperations) {
        EdgeBiasedOperands source(0x5EED3200u + static_cast<std::uint32_t>(operation));
        int accepted = 0;
        for (int i = 0; i < cases && !::testing::Test::HasFailure(); ++i) {
            const std::uint32_t a = source.Next();
            const std::uint32_t b = source.Next();
            const std::uint32_t acc = i % 2 == 0 ? source.NearProduct(a, b) : source.Next();
            accepted += AgreesWithTheGeneralPath(operation, acc, a, b, (i >> 1) & 3, where) ? 1 : 0;
        }
        // Three in four operands are normal and most pairs near; the accumulate window takes about a quarter.
        EXPECT_GT(accepted, cases / (operation == PackedOperation::MultiplyAccumulate ? 8 : 3))
            << where << ": " << NameOf(operation) << ": the form took too few of the operands";
    }
}

TEST(SoftFloatBinary32Packed, MatchesTheGeneralPathOnSeededRandomOperands) {
    SweepRandomOperands(kRandomCases, "host defaults");
}

// The forms leave their arithmetic to the host only where it is exact, and convert to binary32 only
// values binary32 holds, so the host's rounding mode and flush-to-zero settings change nothing.
TEST(SoftFloatBinary32Packed, GivesTheSameResultsWhateverTheHostsFloatingPointControls) {
    struct HostSetting {
        const char* name;
        int rounding;
        bool flush_denormals;
    };
    const std::vector<HostSetting> settings = {
        {"host rounding upwards", FE_UPWARD, false},
        {"host rounding towards zero", FE_TOWARDZERO, false},
#if defined(__SSE__)
        {"host flushing denormals", FE_DOWNWARD, true},
#endif
    };
    for (const HostSetting& setting : settings) {
        std::fenv_t saved{};
        std::fegetenv(&saved);
        ASSERT_EQ(std::fesetround(setting.rounding), 0) << setting.name;
#if defined(__SSE__)
        if (setting.flush_denormals) {
            _mm_setcsr(_mm_getcsr() | 0x8040u);  // flush-to-zero and denormals-are-zero
        }
#endif
        SweepRandomOperands(kRandomCases / 4, setting.name);
        std::fesetenv(&saved);
    }
}

}  // namespace
}  // namespace wexor::recomp::a32
