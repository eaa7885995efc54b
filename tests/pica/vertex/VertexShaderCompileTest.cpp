// Generated vertex shaders through shaderc and spirv-val: every program of the translator's fuzz corpus
// wrapped by the generator, and a shader that holds a program beside its previous-frame copy, as the
// renderer splices them.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>
#include <string>

#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "tests/pica/support/VertexProgramFuzzDriver.h"
#include "tests/pica/vertex/VertexShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

// A draw whose program memory and descriptors are the decoded fuzz input, all 4096 words loaded, with
// every semantic mapped.
WexorPicaDrawPacket CorpusPacket(const VertexProgramFuzzInput& input) {
    VertexShaderDraw draw{VertexProgramAssembler{}};
    draw.Outputs({{0, {0, 1, 2, 3}},
                  {1, {4, 5, 6, 7}},
                  {2, {8, 9, 10, 11}},
                  {3, {12, 13, 14, 15}},
                  {4, {16, 22, 23, kNoSemantic}},
                  {5, {18, 19, 20, kNoSemantic}},
                  {7, {0, 1, 2, 3}}});
    draw.Registers().SetVertexShaderEntry(input.entry);
    WexorPicaDrawPacket packet = draw.Packet();
    packet.vertex_shader.program = WexorPicaSharedWordArray(input.program);
    packet.vertex_shader.swizzles = WexorPicaSharedWordArray(input.descriptors);
    packet.vertex_shader.program_word_count = 4096;
    packet.vertex_shader.swizzle_word_count = 4096;
    return packet;
}

TEST(VertexShaderCompile, EveryCorpusProgramWrapped) {
    const auto corpus = BuildVertexProgramFuzzCorpus(150, 450);
    std::set<std::string> sources;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const VertexProgramFuzzInput input = DecodeVertexProgramFuzzInput(corpus[i].data(), corpus[i].size());
        if (!input.valid || !input.sanitize_mul) {
            continue;  // the generator always translates with sanitize_mul
        }
        const WexorPicaDrawPacket packet = CorpusPacket(input);
        WexorPicaDecodedDrawState decoded;
        ASSERT_TRUE(DecodeWexorPicaDrawState(packet, decoded));
        WexorPicaGeneratedVertexShader shader;
        std::string error;
        if (GenerateWexorPicaVertexShader(packet, decoded, shader, &error)) {
            ASSERT_TRUE(shader.temporal_program->hook_layout.ValidFor(shader.source));
            sources.insert(shader.source);
        } else {
            // Only what the translator refuses, or an entry outside the program memory, is refused.
            ASSERT_TRUE(error == "PICA vertex program could not be decompiled" || input.entry >= 4096) << error;
        }
    }
    EXPECT_GT(sources.size(), 50u) << "the corpus should reach the generator, not only refusals";
    std::size_t n = 0;
    for (const std::string& source : sources) {
        EXPECT_TRUE(
            vulkan::CompilesToValidSpirv(source, vulkan::ShaderStage::Vertex, fmt::format("corpus_{}.vert", n++)));
    }
}

// The previous-frame copy as the renderer uses it: its own uniform block, the copied program after the
// current one and the copied main as a function that main calls first, so that the current frame's
// outputs win.
std::string WithPreviousFrame(const WexorPicaGeneratedVertexShader& shader) {
    const auto& temporal = *shader.temporal_program;
    const auto& layout = temporal.hook_layout;
    const std::string& text = shader.source;
    const std::string_view block_head = "layout(set=0,binding=0,std140) uniform PicaVertexUniforms {";
    const std::string_view block_tail = "} uniforms;\n";
    const std::size_t block_begin = text.find(block_head);
    const std::size_t block_end = text.find(block_tail) + block_tail.size();
    const std::string block =
        "layout(set=0,binding=1,std140) uniform PicaPreviousVertexUniforms {" +
        text.substr(block_begin + block_head.size(), block_end - block_tail.size() - block_begin - block_head.size()) +
        "} uniforms_previous;\n";
    return text.substr(0, layout.declarations_end) + block +
           text.substr(layout.declarations_end, layout.program_end - layout.declarations_end) +
           temporal.previous_program_source + "void previous_main() {" + temporal.previous_main_source + "}\n" +
           text.substr(layout.program_end, layout.main_begin - layout.program_end) + "\n    previous_main();" +
           text.substr(layout.main_begin);
}

TEST(VertexShaderCompile, AProgramBesideItsPreviousFrameCopy) {
    // Subroutines, a loop with the address registers, a conditional and temporaries: every renamed kind.
    VertexProgramAssembler program;
    program.Arith(VertexOp::MOVA, TmpDst(0).Mask("xy"), Uni(4));
    program.Cmp(Uni(5), 0, 3, In(0));
    program.CallC(CondX(true), 8, 2);
    program.Loop(0, 5);
    program.Arith(VertexOp::ADD, TmpDst(3), Uni(6).Relative(3), Tmp(3));
    program.Arith(VertexOp::MUL, Out(0), Uni(7).Relative(1), In(0));
    program.Arith(VertexOp::MOV, Out(1), Tmp(3));
    program.End();
    program.At(8);
    program.Arith(VertexOp::DP4, TmpDst(5).Mask("x"), Uni(8), In(1));
    program.Arith(VertexOp::MOV, Out(2), Tmp(5).Swizzle("xxxx"));
    VertexShaderDraw draw(program);
    draw.LoadedWords(10, program.DescriptorCount());
    draw.Outputs({{0, {0, 1, 2, 3}}, {1, {8, 9, 10, 11}}, {2, {12, 13, 18, 19}}});
    const VertexShaderBuild build = draw.Generate();
    ASSERT_TRUE(build.ok) << build.error;
    ASSERT_NE(build.shader.source.find("bool sub_"), std::string::npos) << "the program should have a subroutine";
    ASSERT_NE(build.shader.source.find("address_registers"), std::string::npos);
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(build.shader.source, vulkan::ShaderStage::Vertex, "current.vert"));
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(WithPreviousFrame(build.shader), vulkan::ShaderStage::Vertex,
                                             "with_previous.vert"));
}

}  // namespace
