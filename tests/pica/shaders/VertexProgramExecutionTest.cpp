// Translated vertex programs executed on lavapipe: a fragment shader runs exec_shader() once per pixel,
// each pixel with its own inputs, uniforms and initial outputs from the storage buffer, and writes the
// outputs back. Expectations are worked out by hand from the instruction semantics.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/pica/support/VertexProgramText.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace wexor::test;
using namespace wexor::test::vulkan;
using Op = VertexOp;
using Vec4 = std::array<float, 4>;

// Checks translated vertex programs by the numbers they compute on a Vulkan driver rather than by
// their text. Each test assembles a program, builds one ExecCase per input set with Case(), and
// passes both to Execute(), which translates the program, wraps it in a shader, draws one pixel
// column per case and copies the storage buffer back over the cases. ExpectVec() then compares
// output registers with the expected values. ExecCase and the GLSL struct in
// FragmentShaderAround() describe the same bytes, so they must change together.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Starting value of the output registers. A component still at -1 after the run was not written,
// which is how masked and skipped writes are told apart from a written 0.
constexpr Vec4 kUntouched = {-1, -1, -1, -1};

// One invocation as the shader reads and writes it (std430).
struct ExecCase {
    std::array<Vec4, 16> inputs{};
    std::array<Vec4, 96> f{};
    // Unsigned to match uvec4. The translated loop casts the start and step to int, so a negative
    // step is stored as its two's complement, such as 0xFFFFFFFE for -2.
    std::array<std::array<std::uint32_t, 4>, 4> i{};
    std::uint32_t b = 0;
    // PicaUniforms holds vec4 members, so std430 rounds its size up to a multiple of 16. These
    // three words stand for that rounding, which GLSL applies implicitly; without them outputs
    // would start at 1860 instead of 1872.
    std::uint32_t pad0[3] = {};
    std::array<Vec4, 16> outputs{};
    std::uint32_t ended = 0;
    std::uint32_t pad1[3] = {};
};
// The offsets add up as 16 * 16 = 256 for the inputs, + 96 * 16 = 1792, + 4 * 16 = 1856, + 16 for
// b with its padding = 1872, + 256 = 2128, + 16 = 2144.
static_assert(offsetof(ExecCase, f) == 256 && offsetof(ExecCase, i) == 1792 && offsetof(ExecCase, b) == 1856);
static_assert(offsetof(ExecCase, outputs) == 1872 && offsetof(ExecCase, ended) == 2128 && sizeof(ExecCase) == 2144);

// Float uniform k is (k, 2k, 0, 0); outputs start as kUntouched.
ExecCase Case(std::vector<std::pair<int, Vec4>> inputs = {}) {
    ExecCase c;
    for (int k = 0; k < 96; ++k) {
        // Distinct values let a result show which uniform was read: (12, 24, 0, 0) can only be
        // uniform 12. Sums of them stay exact in float, so they can be compared without a
        // tolerance.
        c.f[k] = {float(k), float(2 * k), 0, 0};
    }
    c.outputs.fill(kUntouched);
    for (const auto& [n, value] : inputs) {
        // The register number indexes the array directly and must be 0 to 15. Registers not listed
        // stay zero, and a repeated number keeps its last value.
        c.inputs[n] = value;
    }
    return c;
}

// Builds the shader in the order GLSL needs: the globals that the program text refers to, then the
// text itself, then a main() that calls its exec_shader(). Registers and uniforms are plain
// globals, filled from the buffer before the call and stored after it.
std::string FragmentShaderAround(const std::string& program_text) {
    std::string source =
        "#version 450\n"
        "struct PicaUniforms { vec4 f[96]; uvec4 i[4]; uint b; };\n"
        "struct ExecCase { vec4 inputs[16]; PicaUniforms uniforms; vec4 outputs[16]; uint ended; };\n"
        "layout(std430, binding = 1) buffer Cases { ExecCase cases[]; };\n"
        "layout(location = 0) out vec4 color;\n"
        "PicaUniforms uniforms;\n";
    std::string load;
    std::string store;
    for (int n = 0; n < 16; ++n) {
        source += fmt::format("vec4 pica_input{0};\nvec4 pica_output{0};\n", n);
        // The outputs are loaded as well as the inputs, so a component the program leaves alone is
        // written back with its starting value.
        load +=
            fmt::format("    pica_input{0} = cases[c].inputs[{0}];\n    pica_output{0} = cases[c].outputs[{0}];\n", n);
        store += fmt::format("    cases[c].outputs[{0}] = pica_output{0};\n", n);
    }
    // gl_FragCoord.x lies at the pixel centre, so 0.5 truncates to case 0, 1.5 to case 1 and so
    // on.
    return source + program_text + "void main() {\n    uint c = uint(gl_FragCoord.x);\n" +
           "    uniforms = cases[c].uniforms;\n" + load + "    cases[c].ended = exec_shader() ? 1u : 0u;\n" + store +
           "    color = vec4(0.0);\n}\n";
}

class VertexProgramLavapipe : public ::testing::Test {
public:
    // One runner for the suite: bringing up the instance with its validation layers is the slow part.
    static OffscreenVulkanRunner* Runner() {
        // After a failed creation runner_ is still null, so the next call tries again and reports
        // its own error.
        if (runner_ == nullptr) {
            std::string error;
            runner_ = OffscreenVulkanRunner::Create(&error);
            EXPECT_NE(runner_, nullptr) << error;
        }
        return runner_.get();
    }
    // Destroys the runner when the suite finishes instead of leaving it to the destruction of
    // static objects at exit.
    static void TearDownTestSuite() { runner_.reset(); }

private:
    static inline std::unique_ptr<OffscreenVulkanRunner> runner_;
};

// Runs the program once per case and returns the cases as the GPU left them.
std::vector<ExecCase> Execute(const VertexProgramAssembler& program, std::vector<ExecCase> cases,
                              bool sanitize_mul = true) {
    const std::string text = DecompileAssembled(program, 0, sanitize_mul);
    OffscreenDraw draw;
    EXPECT_TRUE(CompilesToValidSpirv(FragmentShaderAround(text), ShaderStage::Fragment, "vertex_program_exec.frag",
                                     &draw.fragment_spirv));
    // The expectation above records a failure but does not stop the function. Returning the cases
    // unchanged keeps the vector at its full size, so callers can still index it; their outputs
    // are still kUntouched and ended is 0.
    if (draw.fragment_spirv.empty()) {
        return cases;
    }
    // One pixel column per case, so that the column number computed in the shader covers every
    // index of the buffer.
    draw.width = static_cast<std::uint32_t>(cases.size());
    draw.storage_data.resize(cases.size() * sizeof(ExecCase));
    std::memcpy(draw.storage_data.data(), cases.data(), draw.storage_data.size());
    OffscreenVulkanRunner* runner = VertexProgramLavapipe::Runner();
    std::string error;
    OffscreenImage image;
    if (runner == nullptr || !runner->Draw(draw, image, &error)) {
        ADD_FAILURE() << error;
        return cases;
    }
    std::memcpy(cases.data(), image.storage_data.data(), cases.size() * sizeof(ExecCase));
    return cases;
}

// NaN expects NaN; `tolerance` is relative.
void ExpectVec(const Vec4& actual, const Vec4& expected, const std::string& what, float tolerance = 0) {
    for (int c = 0; c < 4; ++c) {
        // NaN compares unequal to everything, itself included, so it needs its own check.
        if (std::isnan(expected[c])) {
            // Infinity takes the exact comparison even with a tolerance, because a tolerance
            // scaled by infinity is infinite and the difference of two equal infinities is NaN.
            EXPECT_TRUE(std::isnan(actual[c])) << what << " component " << c << " is " << actual[c];
        } else if (tolerance == 0 || std::isinf(expected[c])) {
            EXPECT_EQ(actual[c], expected[c]) << what << " component " << c;
        } else {
            EXPECT_NEAR(actual[c], expected[c], std::abs(expected[c]) * tolerance) << what << " component " << c;
        }
    }
}

TEST_F(VertexProgramLavapipe, DotProductsAndMultiplyAdd) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe");
    VertexProgramAssembler a;
    a.Arith(Op::DP3, Out(0).Mask("x"), In(0), In(1));
    a.Arith(Op::DP4, Out(0).Mask("y"), In(0), In(1));
    // DPH takes the first operand's w as 1: 5 + 12 + 21 + 1 * 8 = 46, where DP4 adds 4 * 8 and
    // gives 70. The w component has no writer and stays -1.
    a.Arith(Op::DPH, Out(0).Mask("z"), In(0), In(1));
    a.Mad(Out(1), In(0), In(1), In(2));
    // The reversed, negated input is (-4, -3, -2, -1) and uniform 3 is (3, 6, 0, 0). With 0.5
    // added to each product, x is -12 + 0.5 = -11.5 and y is -18 + 0.5 = -17.5.
    a.Mad(Out(2), In(0).Swizzle("wzyx").Neg(), Uni(3), In(2).Swizzle("x"));
    a.End();
    const auto result = Execute(a, {Case({{0, {1, 2, 3, 4}}, {1, {5, 6, 7, 8}}, {2, {0.5f, 1, 1, 1}}})});
    ExpectVec(result[0].outputs[0], {38, 70, 46, -1}, "dp3, dp4, dph");
    ExpectVec(result[0].outputs[1], {5.5f, 13, 22, 33}, "mad");
    ExpectVec(result[0].outputs[2], {-11.5f, -17.5f, 0.5f, 0.5f}, "mad with negated swizzle and a uniform");
    EXPECT_EQ(result[0].ended, 1u);
}

TEST_F(VertexProgramLavapipe, SanitizedProductsTakeZeroTimesInfinityAsZero) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe");
    VertexProgramAssembler a;
    a.Arith(Op::MUL, Out(0), In(0), In(1));
    a.Mad(Out(1), In(0), In(1), In(2));
    a.Arith(Op::DP4, Out(2), In(0), In(1));
    // Input 3 has no NaN, so both products of zero and infinity drop out: 0 + 0 + 2 * 1 + 3 * 3 =
    // 11.
    a.Arith(Op::DP4, Out(3), In(3), In(1));
    a.End();
    const std::vector<ExecCase> cases = {
        Case({{0, {0, kInf, kNaN, 2}}, {1, {kInf, 0, 1, 3}}, {2, {1, 1, 1, 1}}, {3, {0, 1, 2, 3}}})};
    const auto sanitized = Execute(a, cases);
    ExpectVec(sanitized[0].outputs[0], {0, 0, kNaN, 6}, "mul");
    ExpectVec(sanitized[0].outputs[1], {1, 1, kNaN, 7}, "mad");
    ExpectVec(sanitized[0].outputs[2], {kNaN, kNaN, kNaN, kNaN}, "dp4 with a NaN operand");
    ExpectVec(sanitized[0].outputs[3], {11, 11, 11, 11}, "dp4 with zero times infinity");

    // Without sanitizing, zero times infinity keeps the IEEE result NaN. Only w, 2 * 3, is the
    // same in both modes.
    const auto plain = Execute(a, cases, false);
    ExpectVec(plain[0].outputs[0], {kNaN, kNaN, kNaN, 6}, "plain mul");
}

TEST_F(VertexProgramLavapipe, MaxAndMinTakeTheSecondOperandUnlessTheComparisonHolds) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe");
    VertexProgramAssembler a;
    a.Arith(Op::MAX, Out(0), In(0), In(1));
    a.Arith(Op::MIN, Out(1), In(0), In(1));
    a.End();
    // A comparison with NaN is false, so the second operand is taken: x gives 1 and y gives NaN,
    // for max and min alike. Swapping the operands would change both results.
    const auto result = Execute(a, {Case({{0, {kNaN, 1, 2, kNaN}}, {1, {1, kNaN, 3, kNaN}}})});
    ExpectVec(result[0].outputs[0], {1, kNaN, 3, kNaN}, "max");
    ExpectVec(result[0].outputs[1], {1, kNaN, 2, kNaN}, "min");
}

TEST_F(VertexProgramLavapipe, ReciprocalsGuardedOnlyWithoutSanitizedProducts) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe");
    VertexProgramAssembler a;
    a.Arith(Op::RCP, Out(0).Mask("x"), In(0));
    // These instructions read only the first component after the swizzle, so yyyy feeds them the
    // input's y, here 16.
    a.Arith(Op::RSQ, Out(0).Mask("y"), In(0).Swizzle("yyyy"));
    a.Arith(Op::RCP, Out(1), In(1));
    a.Arith(Op::RSQ, Out(2), In(1).Swizzle("yyyy"));
    a.End();
    const std::vector<ExecCase> cases = {Case({{0, {4, 16, 0, 0}}, {1, {0, -1, 0, 0}}})};
    const auto sanitized = Execute(a, cases);
    // Reciprocal and inverse square root need not be correctly rounded on a GPU, hence the
    // tolerance. z and w are outside both masks.
    ExpectVec(sanitized[0].outputs[0], {0.25f, 0.25f, -1, -1}, "rcp and rsq", 1e-6f);
    ExpectVec(sanitized[0].outputs[1], {kInf, kInf, kInf, kInf}, "rcp of 0");
    ExpectVec(sanitized[0].outputs[2], {kNaN, kNaN, kNaN, kNaN}, "rsq of -1");

    const auto plain = Execute(a, cases, false);
    ExpectVec(plain[0].outputs[0], {0.25f, 0.25f, -1, -1}, "guarded rcp and rsq", 1e-6f);
    // The guard skips the whole assignment for an operand of 0, or a negative one for RSQ, so the
    // register keeps its earlier value.
    ExpectVec(plain[0].outputs[1], kUntouched, "guarded rcp of 0");
    ExpectVec(plain[0].outputs[2], kUntouched, "guarded rsq of -1");
}

// The loop runs x + 1 times; its counter starts at y and grows by z after each pass. The body reads
// uniform 10 + counter; reads past uniform 95 give 1.0.
TEST_F(VertexProgramLavapipe, LoopsFromTheIntegerUniform) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe_loops");
    VertexProgramAssembler a;
    // Uniform 0 is all zero. Temporaries start as (0, 0, 0, 1), so without these two moves the
    // sums would carry an extra 1 in w.
    a.Arith(Op::MOV, TmpDst(0), Uni(0));
    a.Arith(Op::MOV, TmpDst(1), Uni(0));
    // The second argument is the offset of the last instruction in the body. The loop sits at
    // offset 2, so its body is the two ADDs at 3 and 4.
    a.Loop(1, 4);
    a.Arith(Op::ADD, TmpDst(0), Uni(1), Tmp(0));
    a.Arith(Op::ADD, TmpDst(1), Uni(10).Relative(3), Tmp(1));
    a.Arith(Op::MOV, Out(0), Tmp(0));
    a.Arith(Op::MOV, Out(1), Tmp(1));
    a.End();
    std::vector<ExecCase> cases(3, Case());
    cases[0].i[1] = {3, 2, 3, 0};            // counters 2, 5, 8, 11
    cases[1].i[1] = {0, 0, 0, 0};            // one pass at 0
    cases[2].i[1] = {2, 90, 0xFFFFFFFE, 0};  // counters 90, 88, 86: uniforms 100, 98, 96
    const auto result = Execute(a, cases);
    ExpectVec(result[0].outputs[0], {4, 8, 0, 0}, "four passes");
    ExpectVec(result[0].outputs[1], {66, 132, 0, 0}, "uniforms 12, 15, 18, 21");
    ExpectVec(result[1].outputs[0], {1, 2, 0, 0}, "one pass");
    ExpectVec(result[1].outputs[1], {10, 20, 0, 0}, "uniform 10");
    ExpectVec(result[2].outputs[0], {3, 6, 0, 0}, "three passes");
    ExpectVec(result[2].outputs[1], {3, 3, 3, 3}, "reads past 95");
}

TEST_F(VertexProgramLavapipe, RelativeAddressing) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe_relative_addressing");
    VertexProgramAssembler a;
    a.Arith(Op::MOVA, Out(0).Mask("xy"), In(0));
    // Relative(1) adds the address register's x and Relative(2) its y, both set by the MOVA above.
    // The sum wraps at 128 before the check against 96, so 5 + 127 = 132 becomes 4.
    a.Arith(Op::MOV, Out(0), Uni(90).Relative(1));
    a.Arith(Op::MOV, Out(1), Uni(5).Relative(2));
    a.End();
    const auto result = Execute(a, {Case({{0, {10, -3, 0, 0}}}), Case({{0, {200, -130, 0, 0}}}),
                                    Case({{0, {-1, 127, 0, 0}}}), Case({{0, {5.9f, -0.5f, 0, 0}}})});
    ExpectVec(result[0].outputs[0], {1, 1, 1, 1}, "90 + 10 is past 95");
    ExpectVec(result[0].outputs[1], {2, 4, 0, 0}, "5 - 3");
    ExpectVec(result[1].outputs[0], {90, 180, 0, 0}, "an offset of 200 counts as 0");
    ExpectVec(result[1].outputs[1], {5, 10, 0, 0}, "an offset of -130 counts as 0");
    ExpectVec(result[2].outputs[0], {89, 178, 0, 0}, "90 - 1");
    ExpectVec(result[2].outputs[1], {4, 8, 0, 0}, "5 + 127 wraps to 4");
    ExpectVec(result[3].outputs[0], {95, 190, 0, 0}, "offsets truncate toward zero");
    ExpectVec(result[3].outputs[1], {5, 10, 0, 0}, "-0.5 truncates to 0");
}

TEST_F(VertexProgramLavapipe, CallsIfsAndJumps) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe");
    VertexProgramAssembler a;
    a.Cmp(In(0), 2, 2, In(1));
    // The true part is the instruction at offset 2 and the else part the one at 3; both paths
    // continue at 4.
    a.IfC(CondX(true), 3, 1);
    a.Arith(Op::MOV, Out(0), Uni(1));
    a.Arith(Op::MOV, Out(0), Uni(2));
    a.CallU(0, 20, 1);
    // With true as the last argument the jump is taken when the bit is clear. Case a, with b = 0,
    // skips the write of output 2, and case b performs it.
    a.JmpU(1, 7, true);
    a.Arith(Op::MOV, Out(2), Uni(4));
    a.JmpC(CondY(true), 9);
    a.Arith(Op::MOV, Out(3), Uni(5));
    a.Call(30, 3);
    a.Arith(Op::MOV, Out(4), Uni(6));
    a.End();
    a.At(20).Arith(Op::MOV, Out(1), Uni(3));
    // With bit 2 set, the END at offset 31 ends the whole program from inside the call, so case b
    // reaches neither output 5 nor output 4. Case a skips to 32, writes output 5, returns and
    // writes output 4.
    a.At(30).IfU(2, 32, 0);
    a.End();
    a.Arith(Op::MOV, Out(5), Uni(7));

    std::vector<ExecCase> cases = {Case({{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}}),
                                   Case({{0, {2, 2, 0, 0}}, {1, {1, 1, 1, 1}}})};
    cases[1].b = 0b111;
    const auto result = Execute(a, cases);
    const Vec4 expected_a[] = {{1, 2, 0, 0}, kUntouched, kUntouched, kUntouched, {6, 12, 0, 0}, {7, 14, 0, 0}};
    const Vec4 expected_b[] = {{2, 4, 0, 0}, {3, 6, 0, 0}, {4, 8, 0, 0}, {5, 10, 0, 0}, kUntouched, kUntouched};
    for (int n = 0; n < 6; ++n) {
        ExpectVec(result[0].outputs[n], expected_a[n], fmt::format("case a, output {}", n));
        ExpectVec(result[1].outputs[n], expected_b[n], fmt::format("case b, output {}", n));
    }
    EXPECT_EQ(result[0].ended, 1u);
    EXPECT_EQ(result[1].ended, 1u);
}

// A jump back to an earlier offset loops through the dispatcher until the comparison fails.
TEST_F(VertexProgramLavapipe, BackwardJumpLoops) {
    WEXOR_REQUIRE_LAVAPIPE("pica_vertex_program_lavapipe");
    VertexProgramAssembler a;
    a.Arith(Op::MOV, TmpDst(0), Uni(0));
    a.Arith(Op::ADD, TmpDst(0), Uni(1), Tmp(0));
    // Comparison 4 is "greater than". The temporary's x reads 1, 2, 3 on successive passes, and 3
    // > 3 fails, so the program leaves after the third with (3, 6).
    a.Cmp(Uni(3), 4, 4, Tmp(0));
    a.JmpC(CondX(true), 1);
    a.Arith(Op::MOV, Out(0), Tmp(0));
    a.End();
    const auto result = Execute(a, {Case()});
    ExpectVec(result[0].outputs[0], {3, 6, 0, 0}, "three passes");
}

}  // namespace
