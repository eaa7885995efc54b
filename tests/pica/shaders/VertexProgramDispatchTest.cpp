// The switch dispatch of functions whose ranges hold jumps, and the forms that keep every translated
// text compilable and every function returning: a range that holds a jump without having its labels, a
// walk off the end of program memory, constructs continuing backwards or past memory, and recursion the
// analysis cannot see.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "runtime/pica/shaders/ControlFlowAnalyzer.h"
#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/pica/support/VertexProgramSamples.h"
#include "tests/pica/support/VertexProgramText.h"

namespace {

using namespace wexor::test;
using ::testing::HasSubstr;
using ::testing::Not;

// A function body with the dispatch loop: the frame around `cases`, written as at the switch's level.
std::string DispatchBody(std::uint32_t begin, std::string_view cases) {
    std::string body = fmt::format("uint jmp_to = {}u;\nwhile (true) {{\n    switch (jmp_to) {{\n", begin);
    while (!cases.empty()) {
        const auto line_end = cases.find('\n');
        body += "    ";
        body += cases.substr(0, line_end + 1);
        cases.remove_prefix(line_end + 1);
    }
    return body + "    default: return false;\n    }\n}\nreturn false;\n";
}

TEST(VertexProgramDispatch, JumpsDispatchThroughASwitch) {
    VertexProgramAssembler a;
    a.JmpU(2, 3, true);
    a.JmpC(CondX(true), 4);
    a.Nop();
    a.End();
    a.End();
    EXPECT_EQ(FunctionBody(DecompileCompiled(a), "sub_0_4096"),
              "uint jmp_to = 0u;\n"
              "while (true) {\n"
              "    switch (jmp_to) {\n"
              "    case 0u: {\n"
              "        // 0: jmpu\n"
              "        if ((uniforms.b & 4u) == 0u) {\n"
              "            { jmp_to = 3u; break; }\n"
              "        }\n"
              "        // 1: jmpc\n"
              "        if (conditional_code.x) {\n"
              "            { jmp_to = 4u; break; }\n"
              "        }\n"
              "        // 2: nop\n"
              "    }\n"
              "    case 3u: {\n"
              "        // 3: end\n"
              "        return true;\n"
              "    }\n"
              "    case 4u: {\n"
              "        // 4: end\n"
              "        return true;\n"
              "    }\n"
              "    default: return false;\n"
              "    }\n"
              "}\n"
              "return false;\n");
}

// An if/else whose parts span the next label gets an explicit jump to the offset after it, and that
// offset gets a case of its own.
TEST(VertexProgramDispatch, CaseOverrunningTheNextLabelJumpsOn) {
    VertexProgramAssembler a;
    a.JmpU(0, 3);
    a.IfU(1, 4, 2);  // then 2..3, else 4..5, continues at 6
    a.Nop();
    a.Nop();
    a.Nop();
    a.Nop();
    a.End();
    const std::string text = DecompileCompiled(a);
    const char* cases =
        "case 0u: {\n"
        "    // 0: jmpu\n"
        "    if ((uniforms.b & 1u) != 0u) {\n"
        "        { jmp_to = 3u; break; }\n"
        "    }\n"
        "    // 1: ifu\n"
        "    if ((uniforms.b & 2u) != 0u) {\n"
        "        sub_2_4();\n"
        "    } else {\n"
        "        sub_4_6();\n"
        "    }\n"
        "    { jmp_to = 6u; break; }\n"
        "}\n"
        "case 3u: {\n"
        "    // 3: nop\n"
        "    // 4: nop\n"
        "    // 5: nop\n"
        "}\n"
        "case 6u: {\n"
        "    // 6: end\n"
        "    return true;\n"
        "}\n";
    EXPECT_EQ(FunctionBody(text, "sub_0_4096"), DispatchBody(0, cases));
}

// A jump beyond its subroutine's end translates that case up to the end of program memory; the case
// before it still returns at the subroutine's end.
TEST(VertexProgramDispatch, LabelBeyondTheSubroutineEndRunsToTheEndOfMemory) {
    VertexProgramAssembler a;
    a.Call(10, 2);
    a.End();
    a.At(10).JmpU(0, 4094);
    a.Nop();
    a.At(4094).Nop();
    a.End();
    const char* cases =
        "case 10u: {\n"
        "    // 10: jmpu\n"
        "    if ((uniforms.b & 1u) != 0u) {\n"
        "        { jmp_to = 4094u; break; }\n"
        "    }\n"
        "    // 11: nop\n"
        "    return false;\n"
        "}\n"
        "case 4094u: {\n"
        "    // 4094: nop\n"
        "    // 4095: end\n"
        "    return true;\n"
        "}\n";
    EXPECT_EQ(FunctionBody(DecompileCompiled(a), "sub_10_12"), DispatchBody(10, cases));
}

// The subroutine (12, 15) has no labels of its own but still holds the jump: it gets the dispatch with its
// begin as the only case, and the jump reaches "default".
TEST(VertexProgramDispatch, RangeWithoutItsLabelsStillGetsTheDispatch) {
    const VertexProgramAssembler a = SharedRestProgram();
    const std::string text = DecompileCompiled(a);
    const char* cases =
        "case 12u: {\n"
        "    // 12: jmpc\n"
        "    if (conditional_code.x) {\n"
        "        { jmp_to = 14u; break; }\n"
        "    }\n"
        "    // 13: nop\n"
        "    // 14: nop\n"
        "}\n";
    EXPECT_EQ(FunctionBody(text, "sub_12_15"), DispatchBody(12, cases));
    EXPECT_THAT(FunctionBody(text, "sub_10_15"), HasSubstr("case 14u: {"));
}

TEST(VertexProgramDispatch, WalkOffTheEndOfMemoryReturnsFalse) {
    VertexProgramAssembler a;
    a.Call(4094, 2);
    a.End();
    a.At(4094).Nop();
    a.Nop();
    EXPECT_EQ(FunctionBody(DecompileCompiled(a), "sub_4094_4096"), "// 4094: nop\n// 4095: nop\nreturn false;\n");
}

// The then-part of an ifu at the last offset starts past memory: its function has nothing to translate
// and still returns. The code after the construct lies before it, so the caller dispatches back to it.
TEST(VertexProgramDispatch, EmptyRangePastMemoryReturnsAndContinuationGoesBack) {
    VertexProgramAssembler a;
    a.Call(4095, 1);
    a.End();
    a.At(10).End();
    a.End();
    a.At(4095).IfU(0, 10, 1);
    const std::string text = DecompileCompiled(a);
    EXPECT_EQ(FunctionBody(text, "sub_4096_10"), "return false;\n");
    const char* cases =
        "case 11u: {\n"
        "    // 11: end\n"
        "    return true;\n"
        "}\n"
        "case 4095u: {\n"
        "    // 4095: ifu\n"
        "    if ((uniforms.b & 1u) != 0u) {\n"
        "        sub_4096_10();\n"
        "    } else {\n"
        "        sub_10_11();\n"
        "        return true;\n"
        "    }\n"
        "    { jmp_to = 11u; break; }\n"
        "}\n";
    EXPECT_EQ(FunctionBody(text, "sub_4095_4096"), DispatchBody(4095, cases));
}

// An ifu whose destination lies before it continues there: translated as a jump back instead of
// translating the same instructions forever.
TEST(VertexProgramDispatch, IfContinuingBackwardsJumpsBack) {
    VertexProgramAssembler a;
    a.Call(100, 3);
    a.End();
    a.At(100).Nop();
    a.IfU(0, 100, 0);
    a.End();
    const char* cases =
        "case 100u: {\n"
        "    // 100: nop\n"
        "    // 101: ifu\n"
        "    if ((uniforms.b & 1u) != 0u) {\n"
        "        sub_102_100();\n"
        "        return true;\n"
        "    }\n"
        "    { jmp_to = 100u; break; }\n"
        "}\n";
    EXPECT_EQ(FunctionBody(DecompileCompiled(a), "sub_100_103"), DispatchBody(100, cases));
}

// A loop at 10 whose last body instruction is 5 continues at 6, below the case (8) being written: the
// function is written again with a case for 6.
TEST(VertexProgramDispatch, ContinuationBelowTheCurrentCaseAddsACase) {
    VertexProgramAssembler a;
    a.JmpC(CondX(true), 8);
    a.At(10).Loop(0, 5);
    a.IfU(0, 13, 0);
    a.End();
    const std::string body = FunctionBody(DecompileCompiled(a), "sub_0_4096");
    const auto case0 = body.find("case 0u: {");
    const auto case6 = body.find("case 6u: {");
    const auto case8 = body.find("case 8u: {");
    ASSERT_NE(case0, std::string::npos) << body;
    ASSERT_NE(case6, std::string::npos) << body;
    ASSERT_NE(case8, std::string::npos) << body;
    EXPECT_LT(case0, case6);
    EXPECT_LT(case6, case8);
    EXPECT_THAT(body.substr(case8), HasSubstr("{ jmp_to = 6u; break; }"));
    EXPECT_THAT(body.substr(case0, case6 - case0), Not(HasSubstr("// 6:")));
}

// An if/else continuing past the end of memory leaves the function instead of jumping to a case that
// would jump to itself.
TEST(VertexProgramDispatch, ContinuationPastMemoryReturns) {
    VertexProgramAssembler a;
    a.Call(10, 10);
    a.End();
    a.At(10).JmpU(0, 12);
    a.Nop();
    a.IfU(1, 4095, 255);
    a.At(4095).End();
    const char* cases =
        "case 10u: {\n"
        "    // 10: jmpu\n"
        "    if ((uniforms.b & 1u) != 0u) {\n"
        "        { jmp_to = 12u; break; }\n"
        "    }\n"
        "    // 11: nop\n"
        "}\n"
        "case 12u: {\n"
        "    // 12: ifu\n"
        "    if ((uniforms.b & 2u) != 0u) {\n"
        "        sub_13_4095();\n"
        "    } else {\n"
        "        sub_4095_4350();\n"
        "        return true;\n"
        "    }\n"
        "    return false;\n"
        "}\n";
    EXPECT_EQ(FunctionBody(DecompileCompiled(a), "sub_10_20"), DispatchBody(10, cases));
}

// The analysis accepts the program; GLSL has no recursion, so the translator refuses it.
TEST(VertexProgramDispatch, RecursionThroughARestRangeIsRefused) {
    const VertexProgramAssembler a = RecursionThroughRestProgram();
    EXPECT_NO_THROW(Pica::Shader::Generator::GLSL::ControlFlowAnalyzer(a.Program(), 0));
    EXPECT_EQ(DecompileAssembled(a), "");
}

}  // namespace
