// The vertex shader state key against a byte-by-byte FNV-1a over the words it names, what changes it and
// what does not, and the uniform record behind the shader's block.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pica/vertex/WexorPicaVertexShaderStateKey.h"
#include "runtime/pica/vertex/WexorPicaVertexUniformState.h"
#include "tests/pica/vertex/VertexShaderDraw.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

// Checks the vertex shader state key in two ways: against a plain hash computed here from the same
// draw packet, and by changing one part of a packet at a time to see whether the key moves. It
// also checks how the packet's uniforms are packed into the record the shader's block is filled
// from. The tests start from the packet KeyedDraw builds and change it or copies of it. This list
// is ordered: the hash depends on the sequence of its words, so 0x229 must stay last, after 0x2BD.
constexpr std::uint16_t kKeyRegisters[] = {0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x2BA, 0x2BD, 0x229};

// FNV-1a 64 from the canonical basis, one byte at a time, with no rule for 0 or 1.
std::uint64_t ByteWiseKey(const std::vector<std::uint32_t>& words) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint32_t word : words) {
        // Bytes go in from the least significant up, so the word 0x00000102 is hashed as 02, 01,
        // 00, 00 whatever the byte order of the host.
        for (int shift = 0; shift < 32; shift += 8) {
            // A zero byte leaves the XOR unchanged but still multiplies, so words of zero count
            // towards the result.
            hash = (hash ^ ((word >> shift) & 0xFFu)) * 0x100000001b3ull;
        }
    }
    return hash;
}

// The negated input and the reversed swizzle give the program operand descriptors beyond plain
// ones, so the swizzle table has content for the tests to hash and to alter.
VertexShaderDraw KeyedDraw() {
    VertexProgramAssembler program;
    program.Arith(VertexOp::MUL, Out(0), Uni(3), In(0));
    program.Arith(VertexOp::ADD, Out(1), In(1).Neg(), Tmp(2).Swizzle("wzyx"));
    program.End();
    VertexShaderDraw draw(program);
    draw.Outputs({{0, {0, 1, 2, 3}}, {1, {8, 9, 10, 11}}}).Entry(0);
    draw.Registers().SetGeometryStage(0);
    return draw;
}

TEST(VertexShaderStateKey, IsFnvOverTheLoadedWordsTheElevenRegistersAndOne) {
    VertexShaderDraw draw = KeyedDraw();
    draw.Registers().Set(0x229, 0xA0000000u).Set(0x2BA, 0x7FFF0000u);  // unused bits count too
    const WexorPicaDrawPacket packet = draw.Packet();
    // The words are collected in the order the key takes them: program, descriptors, registers,
    // then the closing 1. Swapping two groups would give another hash from the same data.
    std::vector<std::uint32_t> words;
    // The loaded count bounds the loop, not the size of the array, so whatever lies behind the
    // loaded words stays out of the hash.
    for (std::uint64_t k = 0; k < packet.vertex_shader.program_word_count; ++k) {
        words.push_back(packet.vertex_shader.program[k]);
    }
    for (std::uint64_t k = 0; k < packet.vertex_shader.swizzle_word_count; ++k) {
        words.push_back(packet.vertex_shader.swizzles[k]);
    }
    for (const std::uint16_t id : kKeyRegisters) {
        words.push_back(packet.registers[id]);
    }
    // The final constant is a whole 32-bit word, hashed as 01, 00, 00, 00.
    words.push_back(1);
    EXPECT_EQ(ComputeWexorPicaVertexShaderStateKey(packet), ByteWiseKey(words));
}

TEST(VertexShaderStateKey, ChangesWithWhatShapesTheTextOnly) {
    const WexorPicaDrawPacket base = KeyedDraw().Packet();
    const std::uint64_t key = ComputeWexorPicaVertexShaderStateKey(base);

    // A fresh copy for each register keeps the changes from adding up, so a failure points at the
    // one register named in the message.
    for (const std::uint16_t id : kKeyRegisters) {
        WexorPicaDrawPacket changed = base;
        // Flipping a bit, unlike storing a fixed value, changes the register whatever it held
        // before.
        changed.registers[id] ^= 0x00000100u;
        EXPECT_NE(ComputeWexorPicaVertexShaderStateKey(changed), key) << "register 0x" << std::hex << id;
    }

    // The lambdas in the table capture nothing, so they convert to this plain function pointer.
    struct Row {
        const char* name;
        void (*change)(WexorPicaDrawPacket&);
        bool changes_key;
    };
    const Row rows[] = {
        {"a float uniform", [](WexorPicaDrawPacket& p) { p.vertex_shader.float_uniforms[5][2] = 7.0f; }, false},
        {"an integer uniform", [](WexorPicaDrawPacket& p) { p.vertex_shader.integer_uniforms[1] = 0x01020304u; },
         false},
        {"a boolean uniform", [](WexorPicaDrawPacket& p) { p.vertex_shader.boolean_uniforms[3] = true; }, false},
        {"a register outside the eleven", [](WexorPicaDrawPacket& p) { p.registers[0x2BB] = 0x12345678u; }, false},
        {"a program word past the count",
         [](WexorPicaDrawPacket& p) { p.vertex_shader.program[p.vertex_shader.program_word_count] = 0xDEADBEEFu; },
         false},
        {"a descriptor past the count",
         [](WexorPicaDrawPacket& p) { p.vertex_shader.swizzles[p.vertex_shader.swizzle_word_count] = 0xDEADBEEFu; },
         false},
        {"the last loaded program word",
         [](WexorPicaDrawPacket& p) { p.vertex_shader.program[p.vertex_shader.program_word_count - 1] ^= 1u; }, true},
        {"the last loaded descriptor",
         [](WexorPicaDrawPacket& p) { p.vertex_shader.swizzles[p.vertex_shader.swizzle_word_count - 1] ^= 1u; }, true},
        // A zero word loaded in addition is still a word of the program.
        {"one more loaded word", [](WexorPicaDrawPacket& p) { ++p.vertex_shader.program_word_count; }, true},
        {"one more loaded descriptor", [](WexorPicaDrawPacket& p) { ++p.vertex_shader.swizzle_word_count; }, true},
    };
    for (const Row& row : rows) {
        WexorPicaDrawPacket changed = base;
        row.change(changed);
        // The comparison yields whether the key moved, so one line serves both the rows that must
        // change it and those that must not.
        EXPECT_EQ(ComputeWexorPicaVertexShaderStateKey(changed) != key, row.changes_key) << row.name;
    }
}

// Each uniform kind is set at its first and at a later index, so a wrong bit order, byte order or
// array stride shows in the record.
TEST(VertexShaderUniformState, PacksBooleansIntegersAndFloats) {
    WexorPicaDrawPacket packet = KeyedDraw().Packet();
    packet.vertex_shader.boolean_uniforms[0] = true;
    packet.vertex_shader.boolean_uniforms[15] = true;
    packet.vertex_shader.integer_uniforms[0] = 0x04030201u;
    packet.vertex_shader.integer_uniforms[3] = 0xFF00807Fu;
    packet.vertex_shader.float_uniforms[0] = {1.0f, -2.0f, 0.5f, 0.0f};
    packet.vertex_shader.float_uniforms[95] = {-0.0f, 1e30f, 3.0f, 4.0f};

    const WexorPicaVertexUniformState state = BuildWexorPicaVertexUniformState(packet);
    // Boolean k becomes bit k: 0 and 15 give 0x0001 | 0x8000 = 0x8001.
    EXPECT_EQ(state.b, 0x8001u);
    // The lowest byte of the packed word is the first component, so 0x04030201 unpacks to 1, 2, 3,
    // 4.
    EXPECT_EQ(state.i[0], (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(state.i[1], (std::array<std::uint32_t, 4>{0, 0, 0, 0}));
    // Bytes widen without a sign: 0x80 and 0xFF must stay 128 and 255 and not turn into negative
    // numbers.
    EXPECT_EQ(state.i[3], (std::array<std::uint32_t, 4>{0x7F, 0x80, 0x00, 0xFF}));
    EXPECT_EQ(state.f, packet.vertex_shader.float_uniforms);
    // -0.0f compares equal to 0.0f, so the equality above would accept a lost sign; only the sign
    // bit tells them apart.
    EXPECT_TRUE(std::signbit(state.f[95][0]));
}

}  // namespace
