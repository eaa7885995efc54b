// Text of translated vertex programs: instruction forms, flow-control constructs and the dispatch loop,
// checked line by line against what each construct must write.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "runtime/pica/shaders/VertexProgramDecompiler.h"
#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/pica/support/VertexProgramText.h"

namespace {

using namespace wexor::test;
using Op = VertexOp;

// Pins down the exact GLSL written for each instruction form and control-flow construct. Most
// table entries pair a small assembled program with the body expected for its main routine, and
// ExpectMainBodies() translates, compares and compiles them in turn. Separate tests cover a
// complete translation, the callables that name registers, the condition expressions, programs
// that must give no text, and repeatability. A change in the generated wording or spacing
// therefore has to be matched here, even if the shader still means the same.
struct TextCase {
    const char* name;
    std::function<void(VertexProgramAssembler&)> build;
    std::string main_body;  // body of sub_0_4096
    bool sanitize_mul = true;
};

// Bodies are written without the function's own indent, so "// 0: mul" here stands for the
// indented line in the whole text. Comparing one body keeps the shared preamble out of every
// entry.
void ExpectMainBodies(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        VertexProgramAssembler a;
        c.build(a);
        const std::string text = DecompileAssembled(a, 0, c.sanitize_mul);
        // A mismatch is recorded without stopping, so the remaining cases still run and the
        // failure prints the full translation.
        EXPECT_EQ(FunctionBody(text, "sub_0_4096"), c.main_body) << c.name << "\n" << text;
        EXPECT_TRUE(TranslationCompiles(text, c.name));
    }
}

// The one place that fixes the preamble, the declarations and the order of the functions. All
// sixteen temporaries and both helpers are written even though this program uses one temporary and
// no relative read.
TEST(VertexProgramGlsl, WholeTextOfASmallProgram) {
    VertexProgramAssembler a;
    a.Arith(Op::MUL, Out(0), Uni(4), In(0));
    // Offset 10 with a count of 1 becomes sub_10_11, named by its first offset and the offset
    // after its last. It runs off its end without an END and so returns false, which is why the
    // call site does not test the result.
    a.Call(10, 1);
    a.End();
    a.At(10).Arith(Op::ADD, TmpDst(3), Tmp(3), In(1).Neg());
    EXPECT_EQ(DecompileCompiled(a),
              "vec4 sanitize_mul(vec4 lhs, vec4 rhs) {\n"
              "    return mix(lhs * rhs, vec4(0.0), notEqual(isnan(lhs * rhs), "
              "bvec4(vec4(isnan(lhs)) + vec4(isnan(rhs)))));\n"
              "}\n"
              "\n"
              "vec4 get_offset_register(int base_index, int offset) {\n"
              "    offset = (offset < -128 || offset > 127) ? 0 : offset;\n"
              "    base_index = (base_index + offset) & 0x7F;\n"
              "    return base_index < 96 ? uniforms.f[base_index] : vec4(1.0);\n"
              "}\n"
              "\n"
              "bvec2 conditional_code = bvec2(false);\n"
              "ivec3 address_registers = ivec3(0);\n"
              "vec4 reg_tmp0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp1 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp2 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp3 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp4 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp5 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp6 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp7 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp8 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp9 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp10 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp11 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp12 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp13 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp14 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "vec4 reg_tmp15 = vec4(0.0, 0.0, 0.0, 1.0);\n"
              "\n"
              "bool sub_0_4096();\n"
              "bool sub_10_11();\n"
              "\n"
              "bool exec_shader() {\n"
              "    sub_0_4096();\n"
              "    return true;\n"
              "}\n"
              "\n"
              "bool sub_0_4096() {\n"
              "    // 0: mul\n"
              "    pica_output0.xyzw = sanitize_mul(uniforms.f[4].xyzw, pica_input0.xyzw);\n"
              "    // 1: call\n"
              "    {\n"
              "        sub_10_11();\n"
              "    }\n"
              "    // 2: end\n"
              "    return true;\n"
              "}\n"
              "\n"
              "bool sub_10_11() {\n"
              "    // 10: add\n"
              "    reg_tmp3.xyzw = reg_tmp3.xyzw + -pica_input1.xyzw;\n"
              "    return false;\n"
              "}\n"
              "\n");
}

TEST(VertexProgramGlsl, ArithmeticForms) {
    // Appends the END that each single-instruction program needs. The inner lambda captures emit
    // by value because it is stored in the table after this call has returned.
    const auto one = [](auto emit) {
        return [emit](VertexProgramAssembler& a) {
            emit(a);
            a.End();
        };
    };
    // The mask decides the form of the right-hand side. A vector result is assigned directly for
    // xyzw and gets the mask as a suffix otherwise, as in (a + b).xw. A scalar result is widened
    // to the number of written components, so a dot product to xz becomes vec2(dot(...)), and is
    // left as it is for a single component.
    std::vector<TextCase> cases = {
        {"write mask 0 writes only the comment",
         one([](auto& a) { a.Arith(Op::ADD, TmpDst(0).Mask(""), In(0), In(1)); }),
         "// 0: add\n// 1: end\nreturn true;\n"},
        {"dp3 to x and z", one([](auto& a) { a.Arith(Op::DP3, TmpDst(0).Mask("xz"), In(0), Tmp(1)); }),
         "// 0: dp3\nreg_tmp0.xz = vec2(dot(vec3(sanitize_mul(pica_input0.xyzw, reg_tmp1.xyzw)), vec3(1.0)));\n"
         "// 1: end\nreturn true;\n"},
        {"add to x and w", one([](auto& a) { a.Arith(Op::ADD, Out(2).Mask("xw"), In(0), Tmp(1)); }),
         "// 0: add\npica_output2.xw = (pica_input0.xyzw + reg_tmp1.xyzw).xw;\n// 1: end\nreturn true;\n"},
        {"mova to x", one([](auto& a) { a.Arith(Op::MOVA, Out(0).Mask("x"), In(1)); }),
         "// 0: mova\naddress_registers.x = (ivec2(pica_input1.xyzw)).x;\n// 1: end\nreturn true;\n"},
        {"mova ignores z and w", one([](auto& a) { a.Arith(Op::MOVA, Out(0), Tmp(2).Swizzle("yxzw")); }),
         "// 0: mova\naddress_registers.xy = ivec2(reg_tmp2.yxzw);\n// 1: end\nreturn true;\n"},
        {"single component takes the scalar as is",
         one([](auto& a) { a.Arith(Op::DP4, Out(1).Mask("y"), In(0), In(1)); }),
         "// 0: dp4\npica_output1.y = dot(sanitize_mul(pica_input0.xyzw, pica_input1.xyzw), vec4(1.0));\n"
         "// 1: end\nreturn true;\n"},
        {"dph extends the first source",
         one([](auto& a) { a.Arith(Op::DPH, TmpDst(0), Uni(7).Neg(), In(0).Swizzle("xxyy")); }),
         "// 0: dph\nreg_tmp0.xyzw = vec4(dot(sanitize_mul(vec4(-uniforms.f[7].xyzw.xyz, 1.0), pica_input0.xxyy), "
         "vec4(1.0)));\n// 1: end\nreturn true;\n"},
        {"dphi takes the uniform in the second source, offset by the address register",
         one([](auto& a) { a.Arith(Op::DPHI, TmpDst(0).Mask("w"), Tmp(5), Uni(20).Relative(2)); }),
         "// 0: dphi\nreg_tmp0.w = dot(sanitize_mul(vec4(reg_tmp5.xyzw.xyz, 1.0), get_offset_register(20, "
         "address_registers.y).xyzw), vec4(1.0));\n// 1: end\nreturn true;\n"},
        {"relative read through the loop counter",
         one([](auto& a) { a.Arith(Op::MOV, TmpDst(1), Uni(90).Relative(3).Swizzle("wzyx")); }),
         "// 0: mov\nreg_tmp1.xyzw = get_offset_register(90, address_registers.z).wzyx;\n// 1: end\nreturn true;\n"},
        {"max and min keep the second operand where the comparison fails", one([](auto& a) {
             // mix() with a boolean selector picks its second argument where the selector is true,
             // so the first operand wins only if the strict comparison holds. The built-in max()
             // and min() do not promise this choice for NaN.
             a.Arith(Op::MAX, TmpDst(0), In(0), In(1));
             a.Arith(Op::MIN, TmpDst(1), In(0), In(1));
         }),
         "// 0: max\nreg_tmp0.xyzw = mix(pica_input1.xyzw, pica_input0.xyzw, greaterThan(pica_input0.xyzw, "
         "pica_input1.xyzw));\n// 1: min\nreg_tmp1.xyzw = mix(pica_input1.xyzw, pica_input0.xyzw, "
         "lessThan(pica_input0.xyzw, pica_input1.xyzw));\n// 2: end\nreturn true;\n"},
        {"rcp, rsq, exp, log, flr, sge, slt, sgei, slti with sanitize_mul", one([](auto& a) {
             // Scalar instructions take .x after the swizzle, and the result is then spread over
             // the mask: four components here, two for the RSQ below.
             a.Arith(Op::RCP, TmpDst(0), In(0));
             a.Arith(Op::RSQ, TmpDst(0).Mask("xy"), In(0));
             a.Arith(Op::EXP, TmpDst(0), In(0));
             a.Arith(Op::LOG, TmpDst(0), In(0));
             a.Arith(Op::FLR, TmpDst(0), In(0));
             a.Arith(Op::SGE, TmpDst(0), In(0), In(1));
             a.Arith(Op::SLT, TmpDst(0), In(0), In(1));
             a.Arith(Op::SGEI, TmpDst(0), In(1), Uni(0));
             a.Arith(Op::SLTI, TmpDst(0), In(1), Uni(0));
         }),
         "// 0: rcp\nreg_tmp0.xyzw = vec4((1.0 / pica_input0.xyzw.x));\n"
         "// 1: rsq\nreg_tmp0.xy = vec2(inversesqrt(pica_input0.xyzw.x));\n"
         "// 2: exp\nreg_tmp0.xyzw = vec4(exp2(pica_input0.xyzw.x));\n"
         "// 3: log\nreg_tmp0.xyzw = vec4(log2(pica_input0.xyzw.x));\n"
         "// 4: flr\nreg_tmp0.xyzw = floor(pica_input0.xyzw);\n"
         "// 5: sge\nreg_tmp0.xyzw = vec4(greaterThanEqual(pica_input0.xyzw, pica_input1.xyzw));\n"
         "// 6: slt\nreg_tmp0.xyzw = vec4(lessThan(pica_input0.xyzw, pica_input1.xyzw));\n"
         "// 7: sgei\nreg_tmp0.xyzw = vec4(greaterThanEqual(pica_input1.xyzw, uniforms.f[0].xyzw));\n"
         "// 8: slti\nreg_tmp0.xyzw = vec4(lessThan(pica_input1.xyzw, uniforms.f[0].xyzw));\n"
         "// 9: end\nreturn true;\n"},
        {"without sanitize_mul: plain products, max/min and guarded rcp/rsq", one([](auto& a) {
             // With the flag off, products are written as plain multiplications, DP3 narrows its
             // operands before dot(), and max becomes the built-in. The last member of this entry,
             // false, selects this mode.
             a.Arith(Op::MUL, TmpDst(0), In(0), In(1));
             a.Arith(Op::DP3, TmpDst(0), In(0), In(1));
             a.Arith(Op::MAX, TmpDst(0), In(0), In(1));
             // The guard tests the operand as the instruction sees it, sign included. RCP needs it
             // to be nonzero, while RSQ needs it to be greater than zero.
             a.Arith(Op::RCP, TmpDst(0), In(0).Neg());
             a.Arith(Op::RSQ, TmpDst(0), In(0));
             // With an empty mask the guard has to go together with the assignment. It is an if
             // without braces, so left alone it would govern the MAD that follows.
             a.Arith(Op::RCP, TmpDst(0).Mask(""), In(0));
             a.Mad(TmpDst(0), In(0), In(1), In(2));
         }),
         "// 0: mul\nreg_tmp0.xyzw = pica_input0.xyzw * pica_input1.xyzw;\n"
         "// 1: dp3\nreg_tmp0.xyzw = vec4(dot(vec3(pica_input0.xyzw), vec3(pica_input1.xyzw)));\n"
         "// 2: max\nreg_tmp0.xyzw = max(pica_input0.xyzw, pica_input1.xyzw);\n"
         "// 3: rcp\nif (-pica_input0.xyzw.x != 0.0)\nreg_tmp0.xyzw = vec4((1.0 / -pica_input0.xyzw.x));\n"
         "// 4: rsq\nif (pica_input0.xyzw.x > 0.0)\nreg_tmp0.xyzw = vec4(inversesqrt(pica_input0.xyzw.x));\n"
         "// 5: rcp\n"
         "// 6: mad\nreg_tmp0.xyzw = pica_input0.xyzw * pica_input1.xyzw + pica_input2.xyzw;\n"
         "// 7: end\nreturn true;\n",
         false},
        {"mad offsets its second source, madi its third", one([](auto& a) {
             // The two forms differ in which source may be a relative uniform. In both, the
             // swizzle is applied to the result of get_offset_register(), and a minus sign goes in
             // front of the call.
             a.Mad(Out(3).Mask("xyz"), Tmp(0).Neg(), Uni(10).Relative(1), In(2).Swizzle("x"));
             a.Madi(TmpDst(15), In(4), Tmp(1).Neg(), Uni(95).Relative(2).Neg());
         }),
         "// 0: mad\npica_output3.xyz = (sanitize_mul(-reg_tmp0.xyzw, get_offset_register(10, "
         "address_registers.x).xyzw) + pica_input2.xxxx).xyz;\n"
         "// 1: madi\nreg_tmp15.xyzw = sanitize_mul(pica_input4.xyzw, -reg_tmp1.xyzw) + "
         "-get_offset_register(95, address_registers.y).xyzw;\n"
         "// 2: end\nreturn true;\n"},
        {"cmp: equal comparisons write one vector statement, different ones two", one([](auto& a) {
             // The comparison numbers are 0 for ==, 1 for !=, 2 for <, 3 for <=, 4 for > and 5 for
             // >=; the first applies to x and the second to y. GLSL's vector comparisons apply one
             // operator to all components, so only equal numbers can share a statement.
             a.Cmp(Uni(1), 2, 2, Tmp(0));
             a.Cmp(In(0).Swizzle("yxzw"), 0, 5, In(1).Neg());
             a.Cmp(In(0), 1, 4, In(1));
             a.Cmp(In(0), 3, 3, In(1));
         }),
         "// 0: cmp\nconditional_code = lessThan(vec2(uniforms.f[1].xyzw), vec2(reg_tmp0.xyzw));\n"
         "// 1: cmp\nconditional_code.x = pica_input0.yxzw.x == -pica_input1.xyzw.x;\n"
         "conditional_code.y = pica_input0.yxzw.y >= -pica_input1.xyzw.y;\n"
         "// 2: cmp\nconditional_code.x = pica_input0.xyzw.x != pica_input1.xyzw.x;\n"
         "conditional_code.y = pica_input0.xyzw.y > pica_input1.xyzw.y;\n"
         "// 3: cmp\nconditional_code = lessThanEqual(vec2(pica_input0.xyzw), vec2(pica_input1.xyzw));\n"
         "// 4: end\nreturn true;\n"},
        {"cmp with 6 or 7 in either field writes nothing", one([](auto& a) {
             // One number outside 0 to 5 drops the whole instruction, including the half whose
             // comparison is valid, so both condition bits keep their earlier values.
             a.Cmp(In(0), 6, 0, In(1));
             a.Cmp(In(0), 0, 7, In(1));
             a.Cmp(In(0), 7, 6, In(1));
         }),
         "// 0: cmp\n// 1: cmp\n// 2: cmp\n// 3: end\nreturn true;\n"},
    };
    ExpectMainBodies(cases);
}

TEST(VertexProgramGlsl, EmptyOutputNameDropsTheWrite) {
    VertexProgramAssembler a;
    a.Arith(Op::MOV, Out(5), In(0));
    a.Arith(Op::MOV, Out(6), In(0));
    a.End();
    // An empty name marks an output that has no variable to write to. Only the instruction's
    // comment remains for register 5, and the translation goes on with register 6.
    const auto outputs = [](std::uint32_t n) { return n == 5 ? std::string() : PicaOutputName(n); };
    const std::string text =
        Pica::Shader::Generator::GLSL::DecompileProgram(a.Program(), a.Descriptors(), 0, PicaInputName, outputs, true);
    EXPECT_EQ(FunctionBody(text, "sub_0_4096"),
              "// 0: mov\n// 1: mov\npica_output6.xyzw = pica_input0.xyzw;\n// 2: end\nreturn true;\n");
}

// The register callables see every input a source names, the ignored second source of one-source
// instructions included, and every destination below 16, cmp's comparison bits included.
TEST(VertexProgramGlsl, RegisterCallablesSeeEveryOperand) {
    VertexProgramAssembler a;
    // MOV uses only its first source, yet input 9 is reported too. A caller that declares
    // variables from these callbacks may thus see registers that never appear in an expression.
    a.Arith(Op::MOV, Out(1), In(2), In(9));
    a.Arith(Op::RCP, TmpDst(0), Tmp(0), In(11));
    // Both destination values are 8 times the first comparison plus the second: 2 * 8 + 4 = 20
    // here and 0 * 8 + 1 = 1 below. CMP writes no output register, but a value below 16 is still
    // reported as one.
    a.Cmp(In(3), 2, 4, In(4));  // destination field 0b10100 = 20: a temporary, no output call
    a.Cmp(In(5), 0, 1, In(6));  // destination field 0b00001 = 1
    a.Madi(Out(7), In(12), In(13), In(14));
    a.End();
    // Sets make the check independent of how often and in which order the callables run.
    std::set<std::uint32_t> inputs;
    std::set<std::uint32_t> outputs;
    Pica::Shader::Generator::GLSL::DecompileProgram(
        a.Program(), a.Descriptors(), 0,
        [&](std::uint32_t n) {
            inputs.insert(n);
            return PicaInputName(n);
        },
        [&](std::uint32_t n) {
            outputs.insert(n);
            return PicaOutputName(n);
        },
        true);
    EXPECT_EQ(inputs, (std::set<std::uint32_t>{2, 3, 4, 5, 6, 9, 11, 12, 13, 14}));
    EXPECT_EQ(outputs, (std::set<std::uint32_t>{1, 7}));
}

TEST(VertexProgramGlsl, FlowControlForms) {
    std::vector<TextCase> cases = {
        {"call, callc and callu",
         [](auto& a) {
             // The three calls share one routine and differ only in their condition. The plain
             // call keeps its braces, and CALLU tests bit 3 of the boolean uniforms, 1 << 3 = 8.
             a.Call(20, 1);
             a.CallC(CondX(true), 20, 1);
             a.CallU(3, 20, 1);
             a.End();
             a.At(20).Nop();
         },
         "// 0: call\n{\n    sub_20_21();\n}\n"
         "// 1: callc\nif (conditional_code.x) {\n    sub_20_21();\n}\n"
         "// 2: callu\nif ((uniforms.b & 8u) != 0u) {\n    sub_20_21();\n}\n"
         "// 3: end\nreturn true;\n"},
        {"a call of an ending routine stops translation; EndsSometimes is tested",
         [](auto& a) {
             // This routine reaches its END only if bit 0 is set, so the caller must test the
             // returned value and pass the end on. The routine at 20 always ends; its call is
             // followed by an unconditional return, and the NOP at offset 2 is not translated.
             a.CallC(CondY(false), 30, 2);
             a.Call(20, 1);
             a.Nop();
             a.At(20).End();
             a.At(30).IfU(0, 32, 0);
             a.End();
         },
         "// 0: callc\nif (!conditional_code.y) {\n    if (sub_30_32()) { return true; }\n}\n"
         "// 1: call\n{\n    sub_20_21();\n    return true;\n}\n"},
        {"ifu without else continues at its destination",
         [](auto& a) {
             // The destination is the first offset after the body, so offsets 1 and 2 become
             // sub_1_3. Bit 15 gives the mask 1 << 15 = 32768.
             a.IfU(15, 3, 0);
             a.Nop();
             a.Nop();
             a.End();
         },
         "// 0: ifu\nif ((uniforms.b & 32768u) != 0u) {\n    sub_1_3();\n}\n// 3: end\nreturn true;\n"},
        {"ifc with else continues after the else part",
         [](auto& a) {
             // With an else part, the destination is where that part starts and the last argument
             // is its length: 2 + 2 = 4 is the offset at which both paths meet again.
             a.IfC(CondAll(true, false), 2, 2);
             a.Nop();
             a.Nop();
             a.Nop();
             a.End();
         },
         "// 0: ifc\nif (all(bvec2(conditional_code.x, !conditional_code.y))) {\n    sub_1_2();\n} else {\n"
         "    sub_2_4();\n}\n// 4: end\nreturn true;\n"},
        {"ifc whose parts both end stops translation",
         [](auto& a) {
             // Each branch returns by itself, so control cannot get past the construct. No text
             // follows it, and no END is needed at offset 3.
             a.IfC(CondAny(false, false), 2, 1);
             a.End();
             a.End();
         },
         "// 0: ifc\nif (any(not(conditional_code))) {\n    sub_1_2();\n    return true;\n} else {\n"
         "    sub_2_3();\n    return true;\n}\n"},
        {"loop: counter from the integer uniform, continues after the body",
         [](auto& a) {
             // Unlike an IF, a loop names the last instruction of its body, so destination 2 gives
             // sub_1_3 and translation continues at 3. The <= test makes an x of 0 run one pass,
             // and the counter's step sits in the for header, so it is applied after each pass.
             a.Loop(2, 2);
             a.Nop();
             a.Nop();
             a.End();
         },
         "// 0: loop\naddress_registers.z = int(uniforms.i[2].y);\n"
         "for (uint loop0 = 0u; loop0 <= uniforms.i[2].x; address_registers.z += int(uniforms.i[2].z), "
         "++loop0) {\n    sub_1_3();\n}\n// 3: end\nreturn true;\n"},
        {"nop, emit and setemit write only their comment",
         [](auto& a) {
             a.Nop();
             a.Emit();
             a.SetEmit(2);
             a.End();
         },
         "// 0: nop\n// 1: emit\n// 2: setemit\n// 3: end\nreturn true;\n"},
    };
    ExpectMainBodies(cases);
}

TEST(VertexProgramGlsl, ConditionsOfEveryCombination) {
    // Each entry pairs a condition with its exact GLSL. When both components are wanted with the
    // same sense, the vector is used whole or inside not(); mixed senses need a bvec2 built from
    // the components.
    struct Case {
        VertexCondition condition;
        const char* text;
    };
    const Case cases[] = {
        {CondX(true), "conditional_code.x"},
        {CondX(false), "!conditional_code.x"},
        {CondY(true), "conditional_code.y"},
        {CondY(false), "!conditional_code.y"},
        {CondAny(true, true), "any(conditional_code)"},
        {CondAll(true, true), "all(conditional_code)"},
        {CondAny(false, false), "any(not(conditional_code))"},
        {CondAll(false, false), "all(not(conditional_code))"},
        {CondAny(true, false), "any(bvec2(conditional_code.x, !conditional_code.y))"},
        {CondAll(false, true), "all(bvec2(!conditional_code.x, conditional_code.y))"},
    };
    for (const Case& c : cases) {
        VertexProgramAssembler a;
        // A conditional call is just a carrier for the condition, which appears once in the body.
        a.CallC(c.condition, 10, 1);
        a.End();
        const std::string text = DecompileCompiled(a);
        // The surrounding "if (" and ") {" anchor the match. Without them, the text for x being
        // true would also be found inside the negated form.
        EXPECT_THAT(FunctionBody(text, "sub_0_4096"), ::testing::HasSubstr(std::string("if (") + c.text + ") {"))
            << c.text;
    }
}

TEST(VertexProgramGlsl, RefusedProgramsGiveNoText) {
    // Refusal covers the whole program: one construct that cannot be translated gives an empty
    // string, not partial text.
    const std::vector<std::pair<const char*, std::function<void(VertexProgramAssembler&)>>> cases = {
        {"no end", [](auto& a) { a.Nop(); }},
        {"recursion",
         [](auto& a) {
             a.Call(10, 1);
             a.End();
             // The routine at offset 10 calls itself. GLSL does not allow recursion, so such a
             // call cannot be written as a function.
             a.At(10).Call(10, 1);
         }},
        {"dst",
         [](auto& a) {
             a.Arith(Op::DST, TmpDst(0), In(0), In(1));
             a.End();
         }},
        {"dsti",
         [](auto& a) {
             a.Arith(Op::DSTI, TmpDst(0), In(0), In(1));
             a.End();
         }},
        {"lit",
         [](auto& a) {
             a.Arith(Op::LIT, TmpDst(0), In(0));
             a.End();
         }},
        {"break",
         [](auto& a) {
             a.Break();
             a.End();
         }},
        {"breakc",
         [](auto& a) {
             a.BreakC(CondX(true));
             a.End();
         }},
        {"unassigned opcode 0x10",
         [](auto& a) {
             // The opcode occupies the top six bits of the word, which is why the raw value is
             // shifted by 26.
             a.Word(0x10u << 26);
             a.End();
         }},
        {"unassigned opcode 0x1F",
         [](auto& a) {
             a.Word(0x1Fu << 26);
             a.End();
         }},
        {"unhandled instruction inside a called routine",
         [](auto& a) {
             // The call depends on a boolean uniform whose value is not known during translation,
             // so the routine has to be translatable whether or not it is ever called.
             a.CallU(0, 10, 1);
             a.End();
             a.At(10).Word(0x14u << 26);
         }},
    };
    for (const auto& [name, build] : cases) {
        VertexProgramAssembler a;
        build(a);
        EXPECT_EQ(DecompileAssembled(a), "") << name;
    }
}

TEST(VertexProgramGlsl, SameProgramGivesTheSameText) {
    VertexProgramAssembler a;
    // The body covers offsets 1 to 3, with a conditional jump inside it to offset 3. Loop,
    // subroutine and jump target together exercise the parts of the output where names and order
    // could vary between runs.
    a.Loop(0, 3);
    a.Cmp(Uni(3), 2, 2, In(0));
    a.JmpC(CondX(true), 3);
    a.Arith(Op::ADD, TmpDst(0), Uni(1), Tmp(0));
    a.End();
    const std::string first = DecompileCompiled(a);
    // Two refusals would compare equal as empty strings, so the first text must be non-empty for
    // the comparison to mean anything.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(DecompileAssembled(a), first);
}

}  // namespace
