// Randomised comparison of the VFP executors with qemu-arm (arm1176) over operands rich in zeros,
// denormals, infinities and NaNs, under every rounding mode with flush-to-zero and default NaN on and off.
// The classes where the console's rules intentionally differ from that reference are relaxed here and
// pinned by VfpEdgeTest.cpp instead: the sign of flushed zeros (inputs and outputs), UFC when a tiny
// result rounds up to the smallest normal, and comparisons of denormals under flush-to-zero.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/guest/support/QemuA32.h"
#include "runtime/guest/cpu/SoftFloat.h"
#include "runtime/guest/cpu/VfpExecutor.h"

namespace wexor::recomp::a32 {
namespace {

using test::QemuA32Case;
using test::QemuA32Outcome;
using test::QemuA32State;

// MakeCase draws an operation, registers and a full guest state from one Generator, and Snippet
// turns the choice into assembly text for qemu. RunQemuA32 returns the assembled word with the
// final state; Compare feeds that same word to ExecuteVfpScalar and lists the differences. The
// shape ties these steps together: it decides register widths, how the bank is filled, how
// operands are printed and which relaxations can apply. A new shape therefore has to be handled in
// DoubleOperands, DoubleResult, IsCompare and Snippet before an operation uses it.
enum class Shape {
    Single3,        // sD, sN, sM
    Single2,        // sD, sM
    SingleCompare,  // sD, sM (flags only)
    SingleFromInt,  // sD, sM holding an integer
    SingleToInt,    // sD, sM
    Double3,        // dD, dN, dM
    Double2,        // dD, dM
    DoubleCompare,  // dD, dM
    DoubleCompareZero,
    DoubleFromSingle,  // dD, sM
    DoubleFromInt,     // dD, sM holding an integer
    SingleFromDouble,  // sD, dM
    IntFromDouble,     // sD, dM
};

// Multiply marks operations that round twice, first the product and then the sum. Both steps
// contribute flags, so Compare has to look at the product as well as the final result.
enum class Step { None, Multiply };  // an inner rounding step whose flags matter for relaxations

struct Operation {
    const char* mnemonic;
    Shape shape;
    Step inner = Step::None;
};

// Holds operations that ExecuteVfpScalar is expected to run itself. vabs.f64, vnmul.f64,
// vnmla.f64, vnmls.f64 and the vcvtr forms are absent because VfpEdgeTest.cpp pins them to the
// fallback, and a fallback here would fail the result kind check in Compare.
const std::vector<Operation>& Operations() {
    static const std::vector<Operation> operations = {
        {"vadd.f32", Shape::Single3},
        {"vsub.f32", Shape::Single3},
        {"vmul.f32", Shape::Single3},
        {"vnmul.f32", Shape::Single3},
        {"vdiv.f32", Shape::Single3},
        {"vmla.f32", Shape::Single3, Step::Multiply},
        {"vmls.f32", Shape::Single3, Step::Multiply},
        {"vnmla.f32", Shape::Single3, Step::Multiply},
        {"vnmls.f32", Shape::Single3, Step::Multiply},
        {"vabs.f32", Shape::Single2},
        {"vneg.f32", Shape::Single2},
        {"vsqrt.f32", Shape::Single2},
        {"vcmp.f32", Shape::SingleCompare},
        {"vcmpe.f32", Shape::SingleCompare},
        {"vcvt.f32.u32", Shape::SingleFromInt},
        {"vcvt.f32.s32", Shape::SingleFromInt},
        {"vcvt.u32.f32", Shape::SingleToInt},
        {"vcvt.s32.f32", Shape::SingleToInt},
        {"vadd.f64", Shape::Double3},
        {"vsub.f64", Shape::Double3},
        {"vmul.f64", Shape::Double3},
        {"vdiv.f64", Shape::Double3},
        {"vmla.f64", Shape::Double3, Step::Multiply},
        {"vmls.f64", Shape::Double3, Step::Multiply},
        {"vneg.f64", Shape::Double2},
        {"vsqrt.f64", Shape::Double2},
        {"vcmp.f64", Shape::DoubleCompare},
        {"vcmpe.f64", Shape::DoubleCompare},
        {"vcmp.f64", Shape::DoubleCompareZero},
        {"vcmpe.f64", Shape::DoubleCompareZero},
        {"vcvt.f64.f32", Shape::DoubleFromSingle},
        {"vcvt.f64.u32", Shape::DoubleFromInt},
        {"vcvt.f64.s32", Shape::DoubleFromInt},
        {"vcvt.f32.f64", Shape::SingleFromDouble},
        {"vcvt.u32.f64", Shape::IntFromDouble},
        {"vcvt.s32.f64", Shape::IntFromDouble},
    };
    return operations;
}

// True when the source registers are doubles, whatever the result is: vcvt.f32.f64 gives true and
// vcvt.f64.f32 false. Shapes not listed fall to false and are handled as singles.
bool DoubleOperands(Shape shape) {
    switch (shape) {
        case Shape::Double3:
        case Shape::Double2:
        case Shape::DoubleCompare:
        case Shape::DoubleCompareZero:
        case Shape::SingleFromDouble:
        case Shape::IntFromDouble:
            return true;
        default:
            return false;
    }
}

bool IntegerOperands(Shape shape) {
    return shape == Shape::SingleFromInt || shape == Shape::DoubleFromInt;
}

// True when the instruction writes a double register. Double comparisons give false since they
// write flags and no register, so Snippet and MakeCase add them by hand when they need the width
// of the first operand.
bool DoubleResult(Shape shape) {
    switch (shape) {
        case Shape::Double3:
        case Shape::Double2:
        case Shape::DoubleFromSingle:
        case Shape::DoubleFromInt:
            return true;
        default:
            return false;
    }
}

bool IsCompare(Shape shape) {
    return shape == Shape::SingleCompare || shape == Shape::DoubleCompare || shape == Shape::DoubleCompareZero;
}

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t Bits() { return rng_(); }
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    bool Chance(std::uint32_t one_in) { return Below(one_in) == 0; }

    // Biased towards the values where floating point goes wrong.
    std::uint64_t Float(const FloatFormat& f) {
        const int fraction_bits = f.precision - 1;
        const std::uint64_t sign = Chance(2) ? f.sign_mask : 0;
        const std::uint64_t fraction = Bits() & f.fraction_mask;
        const std::uint64_t quiet = std::uint64_t{1} << (fraction_bits - 1);
        // The exponent is not masked, so callers must keep it inside its field; the fraction is
        // masked and cannot spill into it.
        const auto with_exponent = [&](std::int64_t biased, std::uint64_t frac) {
            return sign | (static_cast<std::uint64_t>(biased) << fraction_bits) | (frac & f.fraction_mask);
        };
        switch (Below(16)) {
            case 0:
                return sign;
            case 1:
                return sign | f.infinity;
            case 2:
                return sign | f.infinity | quiet | (fraction & (quiet - 1));
            case 3:
                // Setting the lowest bit keeps the fraction nonzero; with a zero fraction the
                // pattern would be an infinity instead of a signalling NaN.
                return sign | f.infinity | ((fraction & (quiet - 1)) | 1);
            case 4:
                return sign | (Chance(3) ? 1 : (Chance(2) ? f.fraction_mask : fraction));
            case 5:
                return sign | (fraction >> Below(static_cast<std::uint32_t>(fraction_bits)));
            case 6:
                return with_exponent(1, Chance(2) ? 0 : (fraction >> Below(static_cast<std::uint32_t>(fraction_bits))));
            case 7:
                return sign | (f.largest - Below(4));
            case 8: {  // integers, around the 32-bit limits too
                const int exponent = static_cast<int>(Below(34));
                return with_exponent(f.bias + exponent, fraction);
            }
            case 9:
                // Keeps the top three fraction bits at exponents -1 to 1, which makes exact halves
                // common. Exponent 1 with fraction bits 010 is 2 x 1.25 = 2.5.
                return with_exponent(f.bias + static_cast<int>(Below(3)) - 1, fraction & ~(f.fraction_mask >> 3));
            case 10:
                // Exponents 30 to 32, to reach both sides of the signed limit 2^31 and the
                // unsigned limit 2^32.
                return with_exponent(f.bias + 31 + static_cast<int>(Below(3)) - 1,
                                     Chance(2) ? 0 : (fraction & ~(f.fraction_mask >> 8)));
            default: {
                // For binary32 the bias is 127, so 1 + 0..253 covers the biased exponents 1 to 254
                // and leaves out denormals, infinities and NaNs.
                const std::int64_t top = 2 * f.bias;  // largest biased exponent of a finite value
                return with_exponent(1 + static_cast<std::int64_t>(Bits() % static_cast<std::uint64_t>(top)), fraction);
            }
        }
    }

    std::uint32_t Integer() {
        switch (Below(8)) {
            case 0:
                return static_cast<std::uint32_t>(Below(4)) - 1u;
            case 1:
                return 0x80000000u + Below(3) - 1u;
            case 2:
                // A power of two or a neighbour of it. With a shift of 24 the upper neighbour is
                // 0x01000001, which needs 25 significant bits and has to be rounded in a single.
                return (1u << Below(32)) + Below(3) - 1u;
            case 3:
                return 0u - (1u << Below(32));
            default:
                return static_cast<std::uint32_t>(Bits() >> Below(32));
        }
    }

private:
    std::mt19937_64 rng_;
};

struct GeneratedCase {
    Operation op;
    std::uint32_t d = 0, n = 0, m = 0;  // register numbers in the operation's own width
};

std::string Register(bool is_double, std::uint32_t number) {
    return (is_double ? "d" : "s") + std::to_string(number);
}

std::string Snippet(const GeneratedCase& c) {
    const Shape shape = c.op.shape;
    std::ostringstream text;
    text << "    " << c.op.mnemonic << " ";
    const bool dd = DoubleResult(shape) || shape == Shape::DoubleCompare || shape == Shape::DoubleCompareZero;
    const bool dm = DoubleOperands(shape);
    switch (shape) {
        case Shape::Single3:
        case Shape::Double3:
            text << Register(dd, c.d) << ", " << Register(dm, c.n) << ", " << Register(dm, c.m);
            break;
        case Shape::DoubleCompareZero:
            text << Register(true, c.d) << ", #0";
            break;
        default:
            text << Register(dd, c.d) << ", " << Register(dm, c.m);
            break;
    }
    return text.str();
}

// Bits outside these groups stay clear. That matters for vector length, stride and the trap
// enables, because ExecuteVfpScalar falls back when they are set, as VfpEdgeTest.cpp shows.
std::uint32_t RandomFpscr(Generator& gen) {
    std::uint32_t fpscr = gen.Below(4) << 22;  // rounding mode
    fpscr |= gen.Chance(3) ? (1u << 24) : 0u;  // flush-to-zero
    fpscr |= gen.Chance(3) ? (1u << 25) : 0u;  // default NaN
    fpscr |= gen.Below(16) << 28;              // stale NZCV
    if (gen.Chance(4)) {
        fpscr |= static_cast<std::uint32_t>(gen.Bits()) & kFloatCumulativeMask;  // stale cumulative flags
    }
    return fpscr;
}

// Double register n overlays the single registers 2n (low word) and 2n + 1 (high word), so d1 is
// s2 and s3.
void SetOperand(QemuA32State& in, bool is_double, std::uint32_t reg, std::uint64_t value) {
    if (is_double) {
        in.s[2 * reg] = static_cast<std::uint32_t>(value);
        in.s[2 * reg + 1] = static_cast<std::uint32_t>(value >> 32);
    } else {
        in.s[reg] = static_cast<std::uint32_t>(value);
    }
}

QemuA32Case MakeCase(Generator& gen, GeneratedCase* generated) {
    const auto& operations = Operations();
    GeneratedCase c;
    c.op = operations[gen.Below(static_cast<std::uint32_t>(operations.size()))];
    const bool dm = DoubleOperands(c.op.shape);
    const bool dd =
        DoubleResult(c.op.shape) || c.op.shape == Shape::DoubleCompare || c.op.shape == Shape::DoubleCompareZero;
    // Double numbers stop at 15 because the 32 words hold sixteen doubles. The three numbers are
    // drawn independently, so an operand may also be the destination or be used twice.
    c.d = gen.Below(dd ? 16 : 32);
    c.n = gen.Below(dm ? 16 : 32);
    c.m = gen.Below(dm ? 16 : 32);
    QemuA32Case qemu_case;
    QemuA32State& in = qemu_case.initial;
    // The whole bank is filled, not just the chosen registers, so the accumulator in d has a
    // useful value and an access to a wrong register is likely to show as a mismatch.
    for (std::uint32_t i = 0; i < 16; ++i) {
        if (dm) {
            const std::uint64_t value = gen.Float(kBinary64);
            in.s[2 * i] = static_cast<std::uint32_t>(value);
            in.s[2 * i + 1] = static_cast<std::uint32_t>(value >> 32);
        } else {
            for (std::uint32_t half = 0; half < 2; ++half) {
                in.s[2 * i + half] =
                    IntegerOperands(c.op.shape) ? gen.Integer() : static_cast<std::uint32_t>(gen.Float(kBinary32));
            }
        }
    }
    // Near-cancellation and equal operands for sums and comparisons.
    if (!IntegerOperands(c.op.shape) && gen.Chance(4)) {
        if (dm) {
            const std::uint64_t tweak = gen.Below(3);
            in.s[2 * c.m] = in.s[2 * c.n] + static_cast<std::uint32_t>(tweak);
            in.s[2 * c.m + 1] = in.s[2 * c.n + 1] ^ (gen.Chance(2) ? 0x80000000u : 0u);
        } else {
            // With a tweak of 1 and the sign flipped, n = 0x3F800000 gives m = 0xBF800001. Their
            // sum is -2^-23, what is left after the leading bits cancel.
            in.s[c.m] = (in.s[c.n] + gen.Below(3)) ^ (gen.Chance(2) ? 0x80000000u : 0u);
        }
    }
    // Products and quotients that land right at the smallest normal number, where tiny results round.
    if ((c.op.shape == Shape::Single3 || c.op.shape == Shape::Double3) && gen.Chance(5)) {
        // In binary32 smallest is 0x00800000 and one is 0x3F800000. The product 0x00800000 x
        // 0x3F7FFFFF lies just under the smallest normal and rounds back up to it in round to
        // nearest, the case that RoundedUpToSmallestNormal looks for.
        const FloatFormat& f = dm ? kBinary64 : kBinary32;
        const std::uint64_t smallest = std::uint64_t{1} << (f.precision - 1);
        const std::uint64_t one = static_cast<std::uint64_t>(f.bias) << (f.precision - 1);
        const std::uint64_t near_smallest = (smallest + gen.Below(8)) | (gen.Chance(2) ? f.sign_mask : 0);
        const std::uint64_t near_one = gen.Chance(2) ? one - gen.Below(8) : one + gen.Below(8);
        // These writes come after the cancellation tweak and replace its operands. When n and m
        // are the same register, the second write wins.
        SetOperand(in, dm, c.n, near_smallest);
        SetOperand(in, dm, c.m, near_one);
    }
    for (std::uint32_t i = 0; i < 15; ++i) {
        in.r[i] = static_cast<std::uint32_t>(gen.Bits());
    }
    in.cpsr = static_cast<std::uint32_t>(gen.Bits()) & 0xF8000000u;
    in.fpscr = RandomFpscr(gen);
    qemu_case.snippet = Snippet(c);
    *generated = c;
    return qemu_case;
}

// The flags of an inner rounding step, for the relaxations.
std::uint32_t InnerStepFlags(const GeneratedCase& c, const QemuA32State& in, std::uint64_t* bits) {
    const Control control = Control::FromFpscr(in.fpscr);
    FloatResult product;
    if (DoubleOperands(c.op.shape)) {
        const auto value = [&in](std::uint32_t r) { return (std::uint64_t{in.s[2 * r + 1]} << 32) | in.s[2 * r]; };
        product = FloatMultiply(kBinary64, value(c.n), value(c.m), control);
    } else {
        product = FloatMultiply(kBinary32, in.s[c.n], in.s[c.m], control);
    }
    *bits = product.bits;
    return product.flags;
}

// A result that is exactly the smallest normal magnitude and inexact may have come from a tiny value,
// where the reference raises UFC and the console does not.
bool RoundedUpToSmallestNormal(const FloatFormat& f, std::uint64_t bits, std::uint32_t flags) {
    // The test cannot prove that the value was tiny: 0x00800001 x 0x3F7FFFFF is slightly above the
    // smallest normal, rounds down to 0x00800000 and matches too. For that reason Compare makes
    // UFC optional and does not demand it.
    const std::uint64_t smallest = std::uint64_t{1} << (f.precision - 1);
    return (bits & ~f.sign_mask) == smallest && (flags & kFloatInexact) != 0 && (flags & kFloatUnderflow) == 0;
}

// Looks at d and m, where a comparison of two registers has its operands. Zero is not counted
// because flushing leaves its value alone. 0x00000001 against 0x00000002 shows why such cases are
// skipped: by value the first is less, while after flushing both are equal.
bool HasDenormalOperand(const GeneratedCase& c, const QemuA32State& in) {
    if (DoubleOperands(c.op.shape)) {
        for (std::uint32_t r : {c.d, c.m}) {
            const std::uint64_t value = (std::uint64_t{in.s[2 * r + 1]} << 32) | in.s[2 * r];
            if ((value & 0x7FF0000000000000ull) == 0 && (value & kBinary64.fraction_mask) != 0) {
                return true;
            }
        }
        return false;
    }
    for (std::uint32_t r : {c.d, c.m}) {
        if ((in.s[r] & 0x7F800000u) == 0 && (in.s[r] & 0x007FFFFFu) != 0) {
            return true;
        }
    }
    return false;
}

std::string Hex(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

// Compares one case; returns an empty string when it matches (within the relaxations).
std::string Compare(const GeneratedCase& c, const QemuA32Case& qemu_case, const QemuA32Outcome& outcome,
                    bool* skipped) {
    const QemuA32State& in = qemu_case.initial;
    const bool flush = (in.fpscr & (1u << 24)) != 0;
    if (flush && IsCompare(c.op.shape) && HasDenormalOperand(c, in)) {
        *skipped = true;  // the reference flushes compared denormals; the console compares their values
        return {};
    }
    if (outcome.code.size() != 1) {
        return "expected one instruction word, got " + std::to_string(outcome.code.size());
    }
    GuestState state{};
    for (std::uint32_t i = 0; i < 15; ++i) {
        state.r[i] = in.r[i];
    }
    state.cpsr = in.cpsr;
    state.fpscr = in.fpscr;
    for (std::uint32_t i = 0; i < 32; ++i) {
        state.vfp[i] = in.s[i];
    }
    const std::uint32_t word = outcome.code[0];
    const ExecutionResult result = ExecuteVfpScalar(word, outcome.snippet_address, state);
    std::ostringstream problems;
    // The returned pc must be the next instruction and the stored r15 must equal qemu's. A kind
    // other than Continue, such as Fallback, is a mismatch.
    if (result.kind != ExecutionResultKind::Continue || result.pc != outcome.snippet_address + 4 ||
        state.r[15] != outcome.final.r[15]) {
        problems << " result kind " << int(result.kind) << " pc " << Hex(result.pc);
    }
    for (std::uint32_t i = 0; i < 15; ++i) {
        if (state.r[i] != outcome.final.r[i]) {
            problems << " r" << i;
        }
    }
    if ((state.cpsr & 0xF8000000u) != (outcome.final.cpsr & 0xF8000000u)) {
        problems << " cpsr";
    }
    // Relaxations.
    const FloatFormat& result_format = DoubleResult(c.op.shape) ? kBinary64 : kBinary32;
    // The flags this operation raised, apart from the stale ones the case started with.
    GuestState fresh{};
    // The cumulative flags are sticky, so a stale IXC in state.fpscr hides whether this operation
    // was inexact. A second run from the same registers with those bits cleared tells them apart;
    // the rounding and flush settings are kept so that it computes the same result.
    fresh.fpscr = in.fpscr & ~kFloatCumulativeMask;
    for (std::uint32_t i = 0; i < 32; ++i) {
        fresh.vfp[i] = in.s[i];
    }
    ExecuteVfpScalar(word, outcome.snippet_address, fresh);
    const std::uint32_t our_new_flags = fresh.fpscr & kFloatCumulativeMask;
    std::uint64_t our_result = state.vfp[DoubleResult(c.op.shape) ? 2 * c.d : c.d];
    if (DoubleResult(c.op.shape)) {
        our_result |= std::uint64_t{state.vfp[2 * c.d + 1]} << 32;
    }
    const bool result_is_float =
        !IsCompare(c.op.shape) && c.op.shape != Shape::SingleToInt && c.op.shape != Shape::IntFromDouble;
    bool ufc_optional = result_is_float && RoundedUpToSmallestNormal(result_format, our_result, our_new_flags);
    // A product that rounded up to the smallest normal vanishes in the sum, for example when 1.0
    // is added, but the UFC that the reference raised for it stays in FPSCR.
    if (c.op.inner == Step::Multiply) {
        std::uint64_t product = 0;
        const std::uint32_t product_flags = InnerStepFlags(c, in, &product);
        ufc_optional = ufc_optional || RoundedUpToSmallestNormal(result_format, product, product_flags);
    }
    // IDC or UFC under flush-to-zero shows that a value was flushed. The lost sign can also reach
    // a result that is not zero: 1 / 0x80000001 gives +infinity here, and -infinity when the
    // flushed zero keeps its sign.
    const bool sign_free = flush && result_is_float && (our_new_flags & (kFloatInputDenormal | kFloatUnderflow)) != 0;
    std::uint32_t expected_fpscr = outcome.final.fpscr;
    // The reference may differ by one extra UFC and nothing else; otherwise expected_fpscr stays
    // as qemu reported it. A UFC that was set at the start is present on both sides and needs no
    // relaxation.
    if (ufc_optional && (in.fpscr & kFloatUnderflow) == 0 && expected_fpscr == (state.fpscr | kFloatUnderflow)) {
        expected_fpscr = state.fpscr;
    }
    if (state.fpscr != expected_fpscr) {
        problems << " fpscr ours " << Hex(state.fpscr) << " qemu " << Hex(outcome.final.fpscr);
    }
    for (std::uint32_t i = 0; i < 32; ++i) {
        std::uint32_t ours = state.vfp[i];
        std::uint32_t theirs = outcome.final.s[i];
        // A double's sign sits in its high word, 2d + 1. Words other than this one have to match
        // bit for bit, and so does this one when the result is a NaN.
        const std::uint32_t sign_word = DoubleResult(c.op.shape) ? 2 * c.d + 1 : c.d;
        const std::uint64_t exponent_all_ones = result_format.infinity;
        const bool is_nan =
            (our_result & exponent_all_ones) == exponent_all_ones && (our_result & result_format.fraction_mask) != 0;
        if (sign_free && i == sign_word && !is_nan) {
            ours &= 0x7FFFFFFFu;
            theirs &= 0x7FFFFFFFu;
        }
        if (ours != theirs) {
            problems << " s" << i << " ours " << Hex(state.vfp[i]) << " qemu " << Hex(outcome.final.s[i]);
        }
    }
    if (problems.str().empty()) {
        return {};
    }
    std::ostringstream report;
    report << qemu_case.snippet << " (word " << Hex(word) << ") fpscr " << Hex(in.fpscr) << " operands:";
    for (std::uint32_t r : {c.d, c.n, c.m}) {
        if (DoubleOperands(c.op.shape)) {
            report << " d" << r << "=" << Hex(in.s[2 * r + 1]) << "_" << Hex(in.s[2 * r]);
        } else {
            report << " s" << r << "=" << Hex(in.s[r]);
        }
    }
    report << " ->" << problems.str();
    return report.str();
}

// Zero, a negative number or text without a leading number gives the default, since strtol returns
// 0 when it finds no digits.
std::uint32_t CaseCount() {
    if (const char* text = std::getenv("WEXOR_VFP_DIFFERENTIAL_CASES")) {
        const long value = std::strtol(text, nullptr, 10);
        if (value > 0) {
            return static_cast<std::uint32_t>(value);
        }
    }
    return 4000;
}

TEST(VfpDifferential, RandomisedArithmeticMatchesQemu) {
    std::string missing;
    // Missing tools fail the test and do not skip it, so a run without the reference cannot pass
    // unnoticed.
    ASSERT_TRUE(test::QemuA32ToolsAvailable(&missing))
        << "the VFP reference needs " << missing << " (scripts/install-deps installs them)";
    // The fixed seed lets a rerun of the same build draw the same cases, and a smaller count runs
    // a prefix of a larger one, so a reported case number can be reached again.
    Generator gen(0x5EEDF00DCAFEull);
    const std::uint32_t total = CaseCount();
    constexpr std::uint32_t kBatch = 2000;
    std::uint32_t failures = 0;
    std::uint32_t skipped_count = 0;
    for (std::uint32_t first = 0; first < total; first += kBatch) {
        const std::uint32_t count = std::min(kBatch, total - first);
        std::vector<QemuA32Case> cases;
        std::vector<GeneratedCase> generated(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            cases.push_back(MakeCase(gen, &generated[i]));
        }
        std::vector<QemuA32Outcome> outcomes;
        std::string error;
        ASSERT_TRUE(test::RunQemuA32(cases, {}, &outcomes, &error)) << error;
        ASSERT_EQ(outcomes.size(), cases.size());
        for (std::uint32_t i = 0; i < count; ++i) {
            bool skipped = false;
            const std::string problem = Compare(generated[i], cases[i], outcomes[i], &skipped);
            // Comparisons are 6 of the 36 operations and about a third of the cases flush, so
            // roughly 1 in 18 can be skipped at most, below the limit of one tenth checked at the
            // end.
            skipped_count += skipped ? 1 : 0;
            if (!problem.empty()) {
                ++failures;
                // Reports stop after 30 failures while the count goes on, which keeps the log
                // short and the total exact.
                if (failures <= 30) {
                    ADD_FAILURE() << "case " << first + i << ": " << problem;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << total << " cases";
    // The relaxed class must stay a small part of the run.
    EXPECT_LT(skipped_count, total / 10);
}

}  // namespace
}  // namespace wexor::recomp::a32
