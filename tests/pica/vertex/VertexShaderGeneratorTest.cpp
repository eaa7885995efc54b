// The vertex shader generator over small assembled programs: how output maps become the outputs of main,
// the three refusals, the hook offsets and the temporal program, and the previous-frame renaming.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "runtime/pica/vertex/WexorPicaVertexShaderStateKey.h"
#include "tests/pica/support/VertexProgramText.h"
#include "tests/pica/vertex/VertexShaderDraw.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
namespace Hooks = Frelk::RendererDuomar;

// Assembles small programs, runs the generator over them and checks the text and the record it
// returns. The output-map and range tests are tables of draws, each built afresh through
// VertexShaderDraw and compared by whole lines of main or by the exact error. The hook test cuts
// the source at the offsets of the layout and checks the text at each cut, because a
// previous-frame copy is spliced in at such places. The last test gives the renaming function
// short pieces of text and needs no generator.
constexpr unsigned N = kNoSemantic;

// Writes output registers 0..7 from inputs 0..7.
VertexProgramAssembler EightOutputs() {
    VertexProgramAssembler program;
    // The program writes all eight registers whatever the maps say, so the rows below can vary the
    // maps alone.
    for (std::uint32_t r = 0; r < 8; ++r) {
        program.Arith(VertexOp::MOV, Out(r), In(r));
    }
    program.End();
    return program;
}

// The slice begins behind the opening brace of main and ends before the closing one. It leaves out
// the program text, which names the output registers even when they are not mapped and would spoil
// the checks for absent names. It needs a successful generation, as temporal_program is null
// otherwise.
std::string MainOf(const WexorPicaGeneratedVertexShader& shader) {
    const auto& layout = shader.temporal_program->hook_layout;
    return shader.source.substr(layout.main_begin, layout.main_end - layout.main_begin);
}

struct SemanticsRow {
    const char* name;
    std::vector<OutputSemantics> outputs;
    std::vector<std::string> main_lines;  // each appears in main as a whole line
    std::vector<std::string> absent;      // none appears in main
    // Set where the draw maps all three view components, codes 18, 19 and 20.
    bool view_flag = false;
};

// The codes as the rows use them: 0 to 3 are the position, 4 to 7 the normquat, 8 to 11 the
// primary colour, 12 and 13 texture coordinate 0, 14 and 15 texture coordinate 1, 16 the w of
// coordinate 0, 18 to 20 the view vector, 22 and 23 texture coordinate 2. A component without a
// mapping becomes 1.0, not 0.
TEST(VertexShaderGenerator, OutputMapsBecomeTheOutputsOfMain) {
    // Maps are applied in order and a later one overwrites an earlier one. With registers 3 and 1
    // both carrying 12 and 13, sorting gives register 1 map 0 and register 3 map 1, so
    // pica_output3 wins. Inside one register the same holds for components: codes 12, 12, 13 take
    // u from y, the second 12, and v from z. With registers 6 and 9 enabled, map 0 describes
    // register 6 and map 1 register 9.
    const std::vector<SemanticsRow> rows = {
        {"nothing mapped gives 1.0 everywhere",
         {},
         {"    vec4 pica_position = vec4(1.0, 1.0, 1.0, 1.0);", "    pica_normquat = vec4(1.0, 1.0, 1.0, 1.0);",
          "    vec4 pica_raw_primary_color = vec4(1.0, 1.0, 1.0, 1.0);", "    pica_texcoord0 = vec2(1.0, 1.0);",
          "    pica_texcoord1 = vec2(1.0, 1.0);", "    pica_texcoord0_w = 1.0;", "    pica_view = vec3(1.0, 1.0, 1.0);",
          "    pica_texcoord2 = vec2(1.0, 1.0);"},
         {"pica_output"}},
        {"every semantic once",
         {{0, {0, 1, 2, 3}},
          {1, {4, 5, 6, 7}},
          {2, {8, 9, 10, 11}},
          {3, {12, 13, 14, 15}},
          {4, {16, 22, 23, N}},
          {5, {18, 19, 20, N}}},
         {"    vec4 pica_position = vec4(pica_output0.x, pica_output0.y, pica_output0.z, pica_output0.w);",
          "    pica_normquat = vec4(pica_output1.x, pica_output1.y, pica_output1.z, pica_output1.w);",
          "    vec4 pica_raw_primary_color = vec4(pica_output2.x, pica_output2.y, pica_output2.z, pica_output2.w);",
          "    pica_texcoord0 = vec2(pica_output3.x, pica_output3.y);",
          "    pica_texcoord1 = vec2(pica_output3.z, pica_output3.w);", "    pica_texcoord0_w = pica_output4.x;",
          "    pica_view = vec3(pica_output5.x, pica_output5.y, pica_output5.z);",
          "    pica_texcoord2 = vec2(pica_output4.y, pica_output4.z);"},
         {},
         true},
        {"a semantic in two registers takes the later one",
         {{3, {12, 13, N, N}}, {1, {12, 13, N, N}}},
         {"    pica_texcoord0 = vec2(pica_output3.x, pica_output3.y);"},
         {"pica_output1"}},
        {"within one register the later component wins",
         {{2, {12, 12, 13, N}}},
         {"    pica_texcoord0 = vec2(pica_output2.y, pica_output2.z);"}},
        {"maps follow the enabled registers, not the register numbers",
         {{6, {8, 9, 10, 11}}, {9, {0, 1, 2, 3}}},
         {"    vec4 pica_position = vec4(pica_output9.x, pica_output9.y, pica_output9.z, pica_output9.w);",
          "    vec4 pica_raw_primary_color = vec4(pica_output6.x, pica_output6.y, pica_output6.z, pica_output6.w);"}},
        {"the eighth enabled register gets no map",
         {{0, {N, N, N, N}},
          {1, {N, N, N, N}},
          {2, {N, N, N, N}},
          {3, {N, N, N, N}},
          {4, {N, N, N, N}},
          {5, {N, N, N, N}},
          {6, {0, 1, 2, 3}},
          {7, {8, 9, 10, 11}}},
         {"    vec4 pica_position = vec4(pica_output6.x, pica_output6.y, pica_output6.z, pica_output6.w);",
          "    vec4 pica_raw_primary_color = vec4(1.0, 1.0, 1.0, 1.0);"},
         {"pica_output7"}},
        {"codes 17, 21 and 24 and above map nothing",
         {{0, {17, 21, 24, 31}}},
         {"    vec4 pica_position = vec4(1.0, 1.0, 1.0, 1.0);", "    pica_view = vec3(1.0, 1.0, 1.0);"},
         {"pica_output0"}},
        {"two view components are not the view vector",
         {{0, {18, 19, N, N}}},
         {"    pica_view = vec3(pica_output0.x, pica_output0.y, 1.0);"}},
    };
    for (const SemanticsRow& row : rows) {
        VertexShaderDraw draw(EightOutputs());
        draw.Outputs(row.outputs);
        // Outputs fills maps 0 to 6 at most, so the eighth has to be written by hand. The row
        // expects its colour codes to have no effect: the primary colour stays 1.0 in all
        // components.
        if (row.outputs.size() == 8) {
            // O7 is no output map: a code written where it would be is never read.
            draw.Registers().SetOutputMap(7, {8, 9, 10, 11});
        }
        const VertexShaderBuild build = draw.Generate();
        ASSERT_TRUE(build.ok) << row.name << ": " << build.error;
        const std::string main = MainOf(build.shader);
        for (const std::string& line : row.main_lines) {
            // The newlines on both sides make this a whole-line match, so a longer line that
            // merely contains the expected text does not count.
            EXPECT_NE(main.find("\n" + line + "\n"), std::string::npos) << row.name << ": " << line << "\n" << main;
        }
        for (const std::string& text : row.absent) {
            EXPECT_EQ(main.find(text), std::string::npos) << row.name << ": " << text << "\n" << main;
        }
        // With just 18 and 19 mapped the shader still gets a pica_view, its third component being
        // 1.0, but the flag must stay clear.
        EXPECT_EQ((build.shader.temporal_program->hook_layout.flags & Hooks::kPicaVertexHookViewVector) != 0,
                  row.view_flag)
            << row.name;
        // Every output register is declared and the program writes all eight, mapped or not.
        EXPECT_NE(build.shader.source.find("vec4 pica_output15 = vec4(0.0);\n"), std::string::npos) << row.name;
        EXPECT_NE(build.shader.source.find("pica_output7"), std::string::npos) << row.name;
    }
}

// The program is the same in each row; the rows vary how much of it is declared as loaded and
// where it is entered.
struct RangeRow {
    const char* name;
    std::uint64_t program_words;
    std::uint64_t descriptor_words;
    unsigned entry;
    const char* error;  // empty when generation succeeds
};

TEST(VertexShaderGenerator, RefusesProgramsOutsideTheProgramMemory) {
    // `end` at 3: an entry there runs nothing but is a valid program.
    const std::vector<RangeRow> rows = {
        {"loaded program", 4, 1, 0, ""},
        {"entry on the last word", 4, 1, 3, ""},
        {"entry equal to the word count", 4, 1, 4, "PICA vertex program or entrypoint is invalid"},
        {"no words", 0, 1, 0, "PICA vertex program or entrypoint is invalid"},
        {"the whole program memory", 4096, 4096, 0, ""},
        {"one word more than the memory", 4097, 1, 0, "PICA vertex program or entrypoint is invalid"},
        {"one descriptor more than the memory", 4, 4097, 0, "PICA vertex program or entrypoint is invalid"},
        {"no descriptors", 4, 0, 3, ""},
    };
    // Four words: the move at 0, two no-ops and the end at 3. Entry 3 is thus the last valid
    // offset for a count of 4, and entry 4 the first one refused. The row without descriptors
    // enters at 3, so execution never reaches the move, which needs one.
    VertexProgramAssembler program;
    program.Arith(VertexOp::MOV, Out(0), In(0));
    program.Nop();
    program.Nop();
    program.End();
    for (const RangeRow& row : rows) {
        VertexShaderDraw draw(program);
        // These calls replace the counts the constructor took from the assembler, so 4097 words
        // can be declared without a program of that size.
        draw.LoadedWords(row.program_words, row.descriptor_words).Entry(row.entry);
        draw.Outputs({{0, {0, 1, 2, 3}}});
        const VertexShaderBuild build = draw.Generate();
        // The error text doubles as the expected outcome: empty means success, and a successful
        // call must leave the text empty as well.
        EXPECT_EQ(build.ok, std::string(row.error).empty()) << row.name;
        EXPECT_EQ(build.error, row.error) << row.name;
        EXPECT_EQ(build.shader.temporal_program != nullptr, build.ok) << row.name;
    }
}

TEST(VertexShaderGenerator, AFailureLeavesTheRecordReset) {
    // The record is first filled by a successful run. Starting from an empty one, the checks below
    // would pass even if the failure path cleared nothing.
    VertexShaderBuild build = PassThroughDraw().Generate();
    ASSERT_TRUE(build.ok) << build.error;

    // A subroutine calling itself: the translator refuses it.
    VertexProgramAssembler recursive;
    // Word 0 calls the two words at 2, and the first of those calls the same two words again, so
    // the recursion has no end. Word count and entry are in range, which makes this the
    // translator's refusal and not that of the range check.
    recursive.Call(2, 2);
    recursive.End();
    recursive.Call(2, 2);
    recursive.End();
    const VertexShaderDraw refused(recursive);
    // The start value is not empty, so the comparison proves that the failure writes its own text.
    std::string error = "untouched";
    EXPECT_FALSE(GenerateWexorPicaVertexShader(refused.Packet(), refused.Decoded(), build.shader, &error));
    EXPECT_EQ(error, "PICA vertex program could not be decompiled");
    // Key, source, identity, temporal program and uniforms must all be back at their defaults, so
    // that a refused draw cannot be taken for the earlier shader.
    EXPECT_EQ(build.shader.key, 0u);
    EXPECT_TRUE(build.shader.source.empty());
    EXPECT_EQ(build.shader.source_identity, Hooks::PicaShaderSourceIdentity{});
    EXPECT_EQ(build.shader.temporal_program, nullptr);
    EXPECT_EQ(build.shader.uniforms.Get(), WexorPicaVertexUniformState{});
    // Without an error text the failure is only the answer.
    EXPECT_FALSE(GenerateWexorPicaVertexShader(refused.Packet(), refused.Decoded(), build.shader, nullptr));
}

TEST(VertexShaderGenerator, HookOffsetsAndTemporalProgram) {
    VertexShaderDraw draw = PassThroughDraw();
    // The uniforms are set in this copy of the packet, which also serves for the key check further
    // down. Decoded works on a packet of its own, without these values.
    WexorPicaDrawPacket packet = draw.Packet();
    packet.vertex_shader.float_uniforms[7] = {1.0f, 2.0f, 3.0f, 4.0f};
    packet.vertex_shader.boolean_uniforms[2] = true;
    WexorPicaGeneratedVertexShader shader;
    std::string error;
    ASSERT_TRUE(GenerateWexorPicaVertexShader(packet, draw.Decoded(), shader, &error)) << error;

    const std::string& text = shader.source;
    ASSERT_NE(shader.temporal_program, nullptr);
    const WexorPicaTemporalVertexProgram& temporal = *shader.temporal_program;
    const Hooks::PicaVertexShaderHookLayout& layout = temporal.hook_layout;
    EXPECT_TRUE(layout.ValidFor(text));
    EXPECT_EQ(layout.tag, 10u);
    EXPECT_EQ(layout.flags, 0x07u);
    EXPECT_EQ(layout.source_size, text.size());
    // declarations_end lies directly behind the uniform block, and program_begin is the same
    // offset. A second uniform block inserted there stands before the first declaration of the
    // program.
    EXPECT_TRUE(text.substr(0, layout.declarations_end).ends_with("    vec4 f[96];\n} uniforms;\n"));
    EXPECT_EQ(layout.program_begin, layout.declarations_end);
    EXPECT_TRUE(text.substr(layout.program_begin).starts_with("vec4 pica_output0 = vec4(0.0);\n"));
    EXPECT_TRUE(text.substr(0, layout.program_end).ends_with(DecompileAssembled(PassThroughProgram()) + "\n"))
        << "the program and one newline";
    // main_begin lies just behind the opening brace and main_end just before the closing one. A
    // call inserted at main_begin therefore runs before exec_shader and before main writes its
    // outputs.
    EXPECT_TRUE(text.substr(0, layout.main_begin).ends_with("\nvoid main() {"));
    EXPECT_TRUE(text.substr(layout.main_begin).starts_with("\n    exec_shader();\n"));
    EXPECT_EQ(text.substr(layout.main_end), "}\n");

    // The recognisers found nothing in this program.
    const Hooks::PicaVertexShaderHookLayout not_found;
    EXPECT_EQ(layout.texture_coordinates, not_found.texture_coordinates);
    EXPECT_EQ(layout.transform, not_found.transform);
    EXPECT_EQ(layout.skeleton, not_found.skeleton);
    EXPECT_EQ(layout.surface, not_found.surface);
    // The generator works with the production model facts, which do not match this program, so
    // both groups keep {255, 0}.
    EXPECT_EQ(temporal.uniform_groups[0], (WexorPicaVertexUniformGroup{255, 0}));
    EXPECT_EQ(temporal.uniform_groups[1], (WexorPicaVertexUniformGroup{255, 0}));
    EXPECT_EQ(temporal.qmd_texture_coordinates, (std::array<std::uint8_t, 3>{0, 0, 0}));

    // The copied range starts behind the uniform block, so the copy refers to uniforms_previous
    // without declaring it; whoever splices it in has to provide that block.
    EXPECT_EQ(temporal.previous_program_source,
              PreviousScopedSource(text.substr(layout.declarations_end, layout.program_end - layout.declarations_end)));
    // Just the body of main is copied, without signature or braces, so that it can be put into a
    // function of another name.
    EXPECT_EQ(temporal.previous_main_source,
              PreviousScopedSource(text.substr(layout.main_begin, layout.main_end - layout.main_begin)));
    EXPECT_TRUE(temporal.previous_program_source.starts_with("vec4 pica_output0_previous = vec4(0.0);\n"));
    EXPECT_NE(temporal.previous_main_source.find("    exec_shader_previous();\n"), std::string::npos);
    EXPECT_NE(temporal.previous_main_source.find("uniforms_previous.flip_viewport"), std::string::npos);
    const Hooks::PicaTemporalVertexProgramView view = temporal.View();
    EXPECT_EQ(view.hook_layout, layout);
    EXPECT_EQ(view.previous_main_source, temporal.previous_main_source);

    EXPECT_EQ(shader.key, ComputeWexorPicaVertexShaderStateKey(packet));
    // The hash takes unsigned bytes, so the characters are viewed as such without a copy. Id and
    // size must both describe the final text.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(shader.source_identity.source_id, HashWexorPicaCanonicalBytes(bytes));
    EXPECT_EQ(shader.source_identity.source_size, text.size());
    // Boolean uniform 2 sets bit 2 of b: 1 shifted left by 2 is 0x4.
    EXPECT_EQ(shader.uniforms->b, 0x4u);
    EXPECT_EQ(shader.uniforms->f[7], (WexorPicaVec4{1.0f, 2.0f, 3.0f, 4.0f}));

    // A second run over the same input must give the same text, since the identity is derived from
    // it. The null pointer shows that the error text is optional on success too.
    WexorPicaGeneratedVertexShader again;
    ASSERT_TRUE(GenerateWexorPicaVertexShader(packet, draw.Decoded(), again, nullptr));
    EXPECT_EQ(again.source, text);
    EXPECT_EQ(again.source_identity, shader.source_identity);
}

TEST(VertexShaderGenerator, PreviousScopedSourceRenamesFileScopeNamesOnly) {
    // The copy stands beside the original in one shader, so its globals need names of their own,
    // while the vertex inputs are shared: pica_output4 is renamed and pica_input4 is not. Some
    // names match by prefix, so reg_tmp3, sub_12_40 and even a bare reg_tmp get the suffix. Others
    // must match whole, so uniforms changes but uniforms2 and uniforms_ do not. In uniforms.f[2]
    // the suffix goes before the dot and the member keeps its name.
    const std::pair<const char*, const char*> rows[] = {
        {"reg_tmp3 = reg_tmp12;", "reg_tmp3_previous = reg_tmp12_previous;"},
        {"uniforms.f[2] + uniforms.b", "uniforms_previous.f[2] + uniforms_previous.b"},
        {"pica_output4.xy = pica_input4.xy;", "pica_output4_previous.xy = pica_input4.xy;"},
        {"sub_12_40() && subtotal && sub", "sub_12_40_previous() && subtotal && sub"},
        {"exec_shader(); sanitize_mul(a, b);", "exec_shader_previous(); sanitize_mul_previous(a, b);"},
        {"conditional_code address_registers get_offset_register(0)",
         "conditional_code_previous address_registers_previous get_offset_register_previous(0)"},
        {"pica_position.z / pica_ndc_z * pica_raw_primary_color",
         "pica_position_previous.z / pica_ndc_z_previous * pica_raw_primary_color_previous"},
        // Whole identifiers only: a listed name inside a longer one stays.
        {"my_uniforms xuniforms uniforms2 uniforms_", "my_uniforms xuniforms uniforms2 uniforms_"},
        {"pica_primary_color = pica_texcoord0_w;", "pica_primary_color = pica_texcoord0_w;"},
        {"reg_tmp", "reg_tmp_previous"},
        {"", ""},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(PreviousScopedSource(text), expected) << text;
    }
}

}  // namespace
