/*
 * Assembles one fixed draw in three steps: a register state, a packet built from it, and the
 * decoded state of that packet. A caller can alter the registers before the packet step, which
 * keeps them and adds what it fills in itself: program words, uniforms and the fog table. No state
 * is kept between calls.
 */
#include "tests/pica/support/PicaSceneDraw.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace wexor::test {

PicaRegisterStateBuilder SceneDrawRegisters() {
    PicaRegisterStateBuilder b;
    b.SetAttributeBase(0x20100000)
        .SetAttributeCount(3)
        .SetAttribute(0, 3, 3, false)
        .SetAttribute(1, 3, 2, false)
        .SetAttribute(2, 1, 4, false)
        .SetLoader(0, 0x100, 36, {0, 1, 2})
        .SetIndexArray(0x20000, true)
        .SetVertexCount(36)
        .SetTexture(0, 256, 128, 0x20200000, 12)
        .SetTextureSampling(0, 0, 2, 3, true, true, true)
        .SetTextureLod(0, -32, 0, 5)
        .SetColorBuffer(0x18000000, 0)
        .SetDepthBuffer(0x18060000, 3)
        .SetFramebufferSize(400, 240, true)
        .SetWritesAllowed(true, true)
        .SetViewport(200.0f, 120.0f, 0, 0)
        .SetDepthMapping(-1.0f, 0.0f, true)
        .SetCullMode(2)
        .SetDepthTest(true, 5, true)
        .SetColorWriteMask(0xF)
        .SetBlend(true, 0, 0, 6, 7, 1, 0)
        .SetTopology(0);
    // Stage 0: primary colour times texture 0, scale 2x; stages 1-5 replace with the previous stage.
    b.Set(0xC0, 0x00300030).Set(0xC1, 0).Set(0xC2, 0x00010001).Set(0xC3, 0xFF8040C0).Set(0xC4, 1);
    // The bases are listed because their spacing is uneven: 0xF0 follows 0xD8, and 0xE0 and 0xE1
    // in the gap are set separately below. Offset 3 is left out, so in these stages it stays 0 and
    // a command list gets no write for it.
    for (const std::uint16_t base : {0xC8, 0xD0, 0xD8, 0xF0, 0xF8}) {
        b.Set(base, 0x000F000F).Set(base + 1, 0).Set(base + 2, 0).Set(base + 4, 0);
    }
    b.Set(0xE0, 0x5).Set(0xE1, 0x00A0B0C0).Set(0xFD, 0x11223344).Set(0x104, 0x00008051);
    // Vertex shader: four inputs to main at 0, five outputs.
    b.Set(0x2B9, 0xA0000003).Set(0x2BA, 0x7FFF0000).Set(0x2BB, 0x00003210).Set(0x2BD, 0x1F);
    b.Set(0x4F, 5).Set(0x50, 0x03020100).Set(0x51, 0x0B0A0908).Set(0x52, 0x13121110);
    return b;
}

WexorNativeGame::WexorPicaDrawPacket SceneDrawPacket(const PicaRegisterStateBuilder& registers) {
    WexorNativeGame::WexorPicaDrawPacket packet = registers.Packet(true);
    auto& shader = packet.vertex_shader;
    for (std::uint32_t i = 0; i < 96; ++i) {
        // Filler words that all differ: 0x4E000000, 0x4F010101 and so on.
        // SyntheticSubmissionBuilder replaces them with an assembled program.
        shader.program[i] = 0x4E000000u + i * 0x01010101u;
    }
    shader.program_word_count = 96;
    for (std::uint32_t i = 0; i < 16; ++i) {
        shader.swizzles[i] = 0x1B00000Fu + (i << 5);
    }
    shader.swizzle_word_count = 16;
    // A projection and a model-view matrix, and the constants programs keep beside them.
    for (std::size_t row = 0; row < 8; ++row) {
        shader.float_uniforms[row] = {row % 4 == 0 ? 1.0f : 0.0f, 0.5f * static_cast<float>(row), -2.0f, 1.0f};
    }
    shader.float_uniforms[95] = {0.0f, 1.0f, 0.5f, 2.0f};
    shader.boolean_uniforms[0] = true;
    shader.integer_uniforms[0] = 0x00010100;
    for (std::uint32_t e = 0; e < 128; ++e) {
        // The upper field falls by 16 per entry, from 2047 at e = 0 to 15 at e = 127, so it never
        // goes below zero. The low 13 bits hold 0x1FF0, which is -16 in two's complement and
        // equals that step.
        packet.fog_lut[e] = ((2047 - 16 * e) & 0x7FF) << 13 | 0x1FF0;
    }
    packet.default_attributes[3] = {1.0f, 1.0f, 1.0f, 1.0f};
    return packet;
}

WexorNativeGame::WexorPicaDecodedDrawState DecodeSceneDraw(const WexorNativeGame::WexorPicaDrawPacket& packet) {
    WexorNativeGame::WexorPicaDecodedDrawState decoded;
    std::string error;
    if (!WexorNativeGame::DecodeWexorPicaDrawState(packet, decoded, &error)) {
        std::fprintf(stderr, "scene draw fixture does not decode: %s\n", error.c_str());
        std::abort();
    }
    return decoded;
}

}  // namespace wexor::test
