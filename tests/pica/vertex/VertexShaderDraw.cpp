// The vertex-shader draw of the generator tests.

#include "tests/pica/vertex/VertexShaderDraw.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace wexor::test {

// Turns an assembled program and register settings into the inputs of the vertex shader generator.
// The setters change the stored counts or registers and return the draw for chaining. Nothing is
// cached: Packet builds a new packet from the current state, Decoded decodes such a packet, and
// Generate uses both, so a setter has to run before the call it should affect.
VertexShaderDraw::VertexShaderDraw(const VertexProgramAssembler& program)
    : program_(program), program_words_(program.Extent()), descriptor_words_(program.DescriptorCount()) {
    registers_.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
}

VertexShaderDraw& VertexShaderDraw::Outputs(std::vector<OutputSemantics> outputs) {
    // The position after sorting is the map number. Registers 9 and 6 come out as 6 and 9, which
    // gives mask 0x240, map 0 for register 6 and map 1 for register 9.
    std::sort(outputs.begin(), outputs.end());
    unsigned mask = 0;
    for (std::size_t n = 0; n < outputs.size(); ++n) {
        mask |= 1u << outputs[n].first;
        // An eighth register still gets its mask bit but no map, and the total below stops at 7 as
        // well.
        if (n < 7) {
            registers_.SetOutputMap(static_cast<unsigned>(n), outputs[n].second);
        }
    }
    registers_.SetVertexShaderOutputMask(mask).SetOutputMapTotal(
        static_cast<unsigned>(std::min<std::size_t>(outputs.size(), 7)));
    return *this;
}

VertexShaderDraw& VertexShaderDraw::LoadedWords(std::uint64_t program_words, std::uint64_t descriptor_words) {
    program_words_ = program_words;
    descriptor_words_ = descriptor_words;
    return *this;
}

VertexShaderDraw& VertexShaderDraw::Entry(unsigned offset) {
    registers_.SetVertexShaderEntry(offset);
    return *this;
}

WexorNativeGame::WexorPicaDrawPacket VertexShaderDraw::Packet() const {
    WexorNativeGame::WexorPicaDrawPacket packet = registers_.Packet();
    packet.vertex_shader.program = WexorNativeGame::WexorPicaSharedWordArray(program_.Program());
    packet.vertex_shader.swizzles = WexorNativeGame::WexorPicaSharedWordArray(program_.Descriptors());
    // The counts may differ from what was assembled; tests use that to load too few or too many
    // words.
    packet.vertex_shader.program_word_count = program_words_;
    packet.vertex_shader.swizzle_word_count = descriptor_words_;
    return packet;
}

WexorNativeGame::WexorPicaDecodedDrawState VertexShaderDraw::Decoded() const {
    WexorNativeGame::WexorPicaDecodedDrawState decoded;
    std::string error;
    // ASSERT cannot be used in a function that returns a value. After a failed expectation the
    // state is still returned, and the test is marked failed.
    EXPECT_TRUE(WexorNativeGame::DecodeWexorPicaDrawState(Packet(), decoded, &error)) << error;
    return decoded;
}

VertexShaderBuild VertexShaderDraw::Generate() const {
    VertexShaderBuild build;
    build.ok = WexorNativeGame::GenerateWexorPicaVertexShader(Packet(), Decoded(), build.shader, &build.error);
    return build;
}

VertexProgramAssembler PassThroughProgram() {
    VertexProgramAssembler program;
    program.Arith(VertexOp::MOV, Out(0), In(0));
    program.Arith(VertexOp::MOV, Out(1), In(1));
    program.Arith(VertexOp::MOV, Out(2), In(2));
    program.End();
    return program;
}

VertexShaderDraw PassThroughDraw() {
    VertexShaderDraw draw(PassThroughProgram());
    draw.Outputs({{0, {0, 1, 2, 3}}, {1, {8, 9, 10, 11}}, {2, {12, 13, kNoSemantic, kNoSemantic}}});
    return draw;
}

}  // namespace wexor::test
