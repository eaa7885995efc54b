#pragma once

// Recognisers of the instruction idioms in the game's PICA vertex programs: each looks at the loaded
// program words and operand descriptors of a draw at one instruction index and answers whether the idiom
// is there, with the registers it names. Matching is strict (opcode, register classes, swizzles, masks,
// negation and relative addressing as each recogniser states), and an index past the loaded words, a
// non-arithmetic word where an arithmetic one is needed or a descriptor index past the loaded descriptors
// matches nothing. No word or register value makes a recogniser read outside the loaded program. Pure.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

// The loaded part of a draw's vertex program: its first `program_word_count` words and first
// `swizzle_word_count` descriptors (each clamped to the 4096 held).
struct PicaLoadedVertexProgram {
    std::span<const std::uint32_t> words;
    std::span<const std::uint32_t> descriptors;

    static PicaLoadedVertexProgram Of(const WexorPicaDrawPacket& packet);
    std::uint32_t Size() const { return static_cast<std::uint32_t>(words.size()); }
};

namespace PicaVertexOpcode {
inline constexpr std::uint8_t kDp3 = 0x01;
inline constexpr std::uint8_t kDp4 = 0x02;
inline constexpr std::uint8_t kMul = 0x08;
inline constexpr std::uint8_t kMova = 0x12;
inline constexpr std::uint8_t kMov = 0x13;
inline constexpr std::uint8_t kCall = 0x24;
inline constexpr std::uint8_t kIfu = 0x27;
inline constexpr std::uint8_t kIfc = 0x28;
inline constexpr std::uint8_t kCmp = 0x2E;
}  // namespace PicaVertexOpcode

// Raw register numbers: sources 0x00-0x0F inputs, 0x10-0x1F temporaries, 0x20-0x7F float uniforms;
// destinations 0x00-0x0F outputs, 0x10-0x1F temporaries.
inline constexpr std::uint8_t kPicaTemporaryBase = 0x10;
inline constexpr std::uint8_t kPicaUniformBase = 0x20;

struct ArithmeticInstructionView {
    std::uint8_t opcode = 0;  // multiply-adds reduced to opcode & 0x38, both compares to 0x2E
    std::uint32_t word = 0;
    std::uint32_t descriptor = 0;
    std::uint8_t destination = 0;
    std::uint8_t source1 = 0;
    std::uint8_t source2 = 0;
    bool has_source2 = false;
    std::uint8_t address_index = 0;  // 0: no relative addressing

    bool Negated(int source) const;
    std::uint8_t Selector(int source) const;  // the 8-bit selector; 0x1B is the identity
    std::uint8_t Mask() const;                // bit 3 x, bit 2 y, bit 1 z, bit 0 w
    bool Writes(std::uint8_t component) const;
    std::uint8_t Source(int source) const { return source == 1 ? source1 : source2; }
};

struct CoordinateFeed {
    std::uint8_t temporary = 0;  // 0-15
    std::uint8_t component = 0;  // 0-3
};

struct DotMatrixChain {
    std::uint32_t start = 0;
    std::uint8_t first_row = 0;  // float uniform 0-95
    std::uint8_t address_index = 0;
    std::uint8_t destination = 0;  // raw
    std::uint8_t source = 0;       // raw

    bool SameRegisters(const DotMatrixChain& other) const;
};

struct PicaMatrixFeed {
    std::uint8_t uniform = 0;
    std::uint8_t temporary = 0;  // the temporary read

    bool operator==(const PicaMatrixFeed&) const = default;
};

struct PicaUniformBroadcast {
    std::uint8_t temporary = 0;
    std::uint8_t uniform = 0;
    std::uint8_t component = 0;
};

struct PicaUniformComparison {
    std::uint8_t uniform = 0;
    std::uint8_t x = 0;  // selector of the uniform's x
    std::uint8_t y = 0;
};

struct PicaCoordinateSourceRoute {
    std::uint8_t input_register = 0;
    std::uint8_t scale_uniform = 0;
    std::uint8_t scale_component = 0;
    std::uint8_t boolean_uniform = 0;
    std::uint8_t offset_uniform = 0;
    std::uint8_t offset_component = 0;
};

struct PicaInputMultiplyFeed {
    std::uint8_t input_register = 0;
    std::uint8_t component = 0;  // of the input read by every written component
    std::uint8_t written = 0;    // bit 0 x, 1 y, 2 z, 3 w
};

struct PicaUniformBranch {
    std::uint32_t then_begin = 0, then_end = 0;
    std::uint32_t else_begin = 0, else_end = 0;
    std::uint8_t boolean_uniform = 0;
};

struct PicaScalarUniform {
    std::uint8_t uniform = 0;
    std::uint8_t component = 0;

    bool operator==(const PicaScalarUniform&) const = default;
};

std::optional<ArithmeticInstructionView> DecodeArithmeticInstruction(const PicaLoadedVertexProgram& program,
                                                                     std::uint32_t i);
// The 2-bit selector of `component` (0-3) of source 1 or 2.
std::uint8_t SourceComponent(const ArithmeticInstructionView& view, int source, std::uint8_t component);

std::optional<PicaMatrixFeed> DecodeMatrixFeed(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                               CoordinateFeed feed);
std::optional<PicaUniformBroadcast> DecodeUniformBroadcastMove(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                               std::uint8_t c1, std::uint8_t c2);
std::optional<PicaUniformComparison> DecodeEqualUniformComparison(const PicaLoadedVertexProgram& program,
                                                                  std::uint32_t i, std::uint8_t temporary);
bool IsConditionalBranch(const PicaLoadedVertexProgram& program, std::uint32_t i, bool rx, bool ry);
std::optional<std::uint8_t> FindEnclosingBooleanUniform(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                        std::uint32_t start);
std::optional<PicaCoordinateSourceRoute> DecodeCoordinateSourceRoute(const PicaLoadedVertexProgram& program,
                                                                     std::uint32_t start, std::uint32_t end,
                                                                     std::uint8_t temporary);
std::optional<std::uint8_t> DecodeMovaTemporary(const PicaLoadedVertexProgram& program, std::uint32_t i);
std::optional<PicaInputMultiplyFeed> DecodeInputMultiplyFeed(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                             std::uint8_t temporary);
std::optional<PicaUniformBranch> DecodeUniformBranch(const PicaLoadedVertexProgram& program, std::uint32_t i);
std::optional<DotMatrixChain> DecodeDotMatrixChain(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                   std::uint8_t opcode, std::uint32_t n);
// Every chain that fits and passes `keep` must name the same first row, address register, destination and
// source; the first of them, or nothing when none passes or two disagree.
std::optional<DotMatrixChain> FindConsistentDotMatrixChain(const PicaLoadedVertexProgram& program, std::uint8_t opcode,
                                                           std::uint32_t n,
                                                           const std::function<bool(const DotMatrixChain&)>& keep);
std::optional<PicaScalarUniform> DecodeInputScale(const ArithmeticInstructionView& view, std::uint8_t input);
std::optional<PicaScalarUniform> DecodeScalarUniform(const ArithmeticInstructionView& view, int source);

}  // namespace WexorNativeGame
