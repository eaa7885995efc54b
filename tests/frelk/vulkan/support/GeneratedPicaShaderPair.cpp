// The generated PICA shader pair of the owned-draw fixture, from the PICA tests' register-state builder
// and vertex-program assembler through the renderer's generators and NRI rewrite.

#include "tests/frelk/vulkan/support/GeneratedPicaShaderPair.h"

#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test::vulkan {
namespace {

// Output semantics of the vertex program's registers (PICA output codes; 0x1F is none).
constexpr std::array<unsigned, 4> kPosition = {0, 1, 2, 3};
// Entry n belongs to component n, so the register's x carries code 8 and its w code 11.
constexpr std::array<unsigned, 4> kPrimaryColor = {8, 9, 10, 11};
// A texture coordinate has two components here, so z and w are marked as none and feed no output.
constexpr std::array<unsigned, 4> kTexcoord0 = {12, 13, 0x1F, 0x1F};

// Builds the register state that both generators read. The output mask, the three output maps and
// the map total have to agree with the registers the program in MakeGeneratedPicaShaderPair
// writes.
PicaRegisterStateBuilder Registers() {
    PicaRegisterStateBuilder registers;
    registers.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
    // Mask 0x7 sets bits 0 to 2, one for each of the registers 0, 1 and 2 mapped below. Entry 0 is
    // the first instruction of the assembled program.
    registers.SetVertexShaderEntry(0)
        .SetVertexShaderOutputMask(0x7)
        .SetOutputMap(0, kPosition)
        .SetOutputMap(1, kPrimaryColor)
        .SetOutputMap(2, kTexcoord0)
        .SetOutputMapTotal(3);
    registers.SetTexture(0, 8, 8, 0x20200000, 0).SetTextureSampling(0, 0, 2, 2, false, false, false);
    registers.SetColorWriteMask(0xF).SetWritesAllowed(true, true);
    // Stage 0: primary colour times texture 0 at scale 1; stages 1-5 pass the previous stage on.
    registers.Set(0xC0, 0x00300030).Set(0xC1, 0).Set(0xC2, 0x00010001).Set(0xC3, 0).Set(0xC4, 0);
    // The stage bases are listed because they are not evenly spaced: they step by 8 up to 0xD8,
    // then jump to 0xF0. Offset 3 of these stages is not written here, unlike 0xC3 of stage 0.
    for (const std::uint16_t base : {0xC8, 0xD0, 0xD8, 0xF0, 0xF8}) {
        registers.Set(base, 0x000F000F).Set(base + 1, 0).Set(base + 2, 0).Set(base + 4, 0);
    }
    return registers;
}

// "PicaVertexUniforms" in std140: b, flip_viewport, then i at 16 and f at 80.
std::vector<std::uint8_t> PackVertexUniforms(const WexorNativeGame::WexorPicaVertexUniformState& uniforms) {
    // The vector starts zeroed, so whatever is not copied below, bytes 4 to 15 with flip_viewport
    // among them, stays 0. With the 1616 bytes the header gives, f takes 1616 - 80 = 1536 bytes.
    std::vector<std::uint8_t> block(80 + sizeof(uniforms.f));
    std::memcpy(block.data(), &uniforms.b, 4);
    std::memcpy(block.data() + 16, uniforms.i.data(), sizeof(uniforms.i));
    std::memcpy(block.data() + 80, uniforms.f.data(), sizeof(uniforms.f));
    return block;
}

}  // namespace

// Assembles the program, puts it into a packet made from the register state, decodes that packet
// and runs both generators on the same decoded state. ADD_FAILURE does not leave the function, so
// each failed step returns by itself.
GeneratedPicaShaderPair MakeGeneratedPicaShaderPair() {
    VertexProgramAssembler program;
    program.Arith(VertexOp::MOV, Out(0), In(0));
    program.Arith(VertexOp::MOV, Out(1), In(1));
    program.Arith(VertexOp::MOV, Out(2), In(2));
    program.End();
    WexorNativeGame::WexorPicaDrawPacket packet = Registers().Packet();
    // The packet carries the code and the swizzle descriptors with separate word counts, so all
    // four fields must come from the same assembler, after End().
    packet.vertex_shader.program = WexorNativeGame::WexorPicaSharedWordArray(program.Program());
    packet.vertex_shader.swizzles = WexorNativeGame::WexorPicaSharedWordArray(program.Descriptors());
    packet.vertex_shader.program_word_count = program.Extent();
    packet.vertex_shader.swizzle_word_count = program.DescriptorCount();

    GeneratedPicaShaderPair pair;
    WexorNativeGame::WexorPicaDecodedDrawState decoded;
    std::string error;
    if (!WexorNativeGame::DecodeWexorPicaDrawState(packet, decoded, &error)) {
        ADD_FAILURE() << "the draw does not decode: " << error;
        return pair;
    }
    WexorNativeGame::WexorPicaGeneratedVertexShader vertex;
    if (!WexorNativeGame::GenerateWexorPicaVertexShader(packet, decoded, vertex, &error)) {
        ADD_FAILURE() << "vertex generator: " << error;
        return pair;
    }
    WexorNativeGame::WexorPicaGeneratedFragmentShader fragment;
    if (!WexorNativeGame::GenerateWexorPicaFragmentShader(packet, decoded, fragment, &error,
                                                          WexorNativeGame::WexorPicaShaderBuildPurpose::Draw,
                                                          WexorNativeGame::WexorPicaTevMode::Specialized)) {
        ADD_FAILURE() << "fragment generator: " << error;
        return pair;
    }
    const Frelk::RendererDuomar::PicaNriFragmentShaderVariant variant =
        Frelk::RendererDuomar::BuildPicaNriFragmentShaderVariant(fragment.source,
                                                                 Frelk::RendererDuomar::kPicaNriDrawExtensions);
    if (!variant.success) {
        ADD_FAILURE() << "NRI rewrite: " << variant.error;
        return pair;
    }
    // The pair is filled only once every step has succeeded, so a caller sees either all four
    // members set or all of them empty.
    pair.vertex = vertex.source;
    pair.nriFragment = variant.source;
    pair.vertexUniforms = PackVertexUniforms(vertex.uniforms);
    // The fragment uniforms are copied as one block of raw bytes, with no repacking such as the
    // vertex uniforms get.
    pair.fragmentUniforms.resize(sizeof(WexorNativeGame::WexorPicaFragmentUniformState));
    std::memcpy(pair.fragmentUniforms.data(), &fragment.uniforms.Get(),
                sizeof(WexorNativeGame::WexorPicaFragmentUniformState));
    return pair;
}

}  // namespace wexor::test::vulkan
