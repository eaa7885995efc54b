#pragma once

// Test-only assembler of PICA vertex programs: places instruction words at chosen offsets of a 4096-word
// program memory and allocates operand descriptors (shared when equal) from the operands' swizzles,
// negations and the destination mask. Covers the arithmetic layout with its inverted forms, mad/madi,
// cmp and every flow-control form; Word() places any raw word. Operands that do not fit their field (an
// uniform or an address register on a 5-bit source, a descriptor index past the layout's reach) throw
// std::invalid_argument, so a test never assembles something other than it says.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/pica/shaders/VertexProgramInstruction.h"

namespace wexor::test {

using VertexOp = nihstro::OpCode::Id;

struct VertexOperand {
    std::uint32_t index = 0;  // 7-bit source index: 0x00 inputs, 0x10 temporaries, 0x20 uniforms
    std::string swizzle = "xyzw";
    bool negate = false;
    std::uint32_t address = 0;  // 0 none, 1 address register x, 2 address register y, 3 loop counter

    VertexOperand Swizzle(std::string letters) const;
    VertexOperand Neg() const;
    VertexOperand Relative(std::uint32_t address_register) const;
};

struct VertexDestination {
    std::uint32_t field = 0;  // 0-15 outputs, 16-31 temporaries
    std::string mask = "xyzw";

    VertexDestination Mask(std::string letters) const;
};

VertexOperand In(std::uint32_t n);
VertexOperand Tmp(std::uint32_t n);
VertexOperand Uni(std::uint32_t n);
VertexDestination Out(std::uint32_t n);
VertexDestination TmpDst(std::uint32_t n);

// Condition of the conditional flow-control forms: how the flags combine and their reference values.
struct VertexCondition {
    std::uint32_t combine = 0;  // 0 either flag, 1 both, 2 x only, 3 y only
    bool refx = true;
    bool refy = true;
};
VertexCondition CondX(bool refx);
VertexCondition CondY(bool refy);
VertexCondition CondAny(bool refx, bool refy);
VertexCondition CondAll(bool refx, bool refy);

class VertexProgramAssembler {
public:
    using Words = std::array<std::uint32_t, nihstro::kProgramMemoryWords>;

    // Next instructions go to `offset`.
    VertexProgramAssembler& At(std::uint32_t offset);
    std::uint32_t Here() const { return offset_; }

    // Each instruction returns the offset it was placed at.
    std::uint32_t Arith(VertexOp op, VertexDestination dest, VertexOperand src1, VertexOperand src2 = In(0));
    std::uint32_t Cmp(VertexOperand src1, std::uint32_t op_x, std::uint32_t op_y, VertexOperand src2);
    std::uint32_t Mad(VertexDestination dest, VertexOperand src1, VertexOperand src2, VertexOperand src3);
    std::uint32_t Madi(VertexDestination dest, VertexOperand src1, VertexOperand src2, VertexOperand src3);

    std::uint32_t Nop() { return Flow(VertexOp::NOP, 0, 0); }
    std::uint32_t End() { return Flow(VertexOp::END, 0, 0); }
    std::uint32_t Emit() { return Flow(VertexOp::EMIT, 0, 0); }
    std::uint32_t Break() { return Flow(VertexOp::BREAK, 0, 0); }
    std::uint32_t SetEmit(std::uint32_t vertex_id) { return Flow(VertexOp::SETEMIT, 0, 0, (vertex_id & 3) << 22); }
    std::uint32_t BreakC(VertexCondition condition) { return Flow(VertexOp::BREAKC, 0, 0, ConditionBits(condition)); }
    std::uint32_t Call(std::uint32_t dest, std::uint32_t count) { return Flow(VertexOp::CALL, dest, count); }
    std::uint32_t CallC(VertexCondition condition, std::uint32_t dest, std::uint32_t count) {
        return Flow(VertexOp::CALLC, dest, count, ConditionBits(condition));
    }
    std::uint32_t CallU(std::uint32_t boolean, std::uint32_t dest, std::uint32_t count) {
        return Flow(VertexOp::CALLU, dest, count, BooleanBits(boolean));
    }
    std::uint32_t IfC(VertexCondition condition, std::uint32_t dest, std::uint32_t count) {
        return Flow(VertexOp::IFC, dest, count, ConditionBits(condition));
    }
    std::uint32_t IfU(std::uint32_t boolean, std::uint32_t dest, std::uint32_t count) {
        return Flow(VertexOp::IFU, dest, count, BooleanBits(boolean));
    }
    // The body runs from the next offset through `last`.
    std::uint32_t Loop(std::uint32_t integer, std::uint32_t last);
    std::uint32_t JmpC(VertexCondition condition, std::uint32_t dest) {
        return Flow(VertexOp::JMPC, dest, 0, ConditionBits(condition));
    }
    // With `if_false` the jump is taken when the boolean is false.
    std::uint32_t JmpU(std::uint32_t boolean, std::uint32_t dest, bool if_false = false) {
        return Flow(VertexOp::JMPU, dest, if_false ? 1 : 0, BooleanBits(boolean));
    }
    std::uint32_t Word(std::uint32_t word);

    // A raw operand descriptor; returns its index.
    std::uint32_t Descriptor(std::uint32_t word);

    const Words& Program() const { return program_; }
    const Words& Descriptors() const { return descriptors_; }
    // One past the highest offset written so far, and the number of descriptors allocated.
    std::uint32_t Extent() const { return extent_; }
    std::uint32_t DescriptorCount() const { return static_cast<std::uint32_t>(used_descriptors_.size()); }

private:
    std::uint32_t Flow(VertexOp op, std::uint32_t dest, std::uint32_t count, std::uint32_t extra = 0);
    static std::uint32_t ConditionBits(VertexCondition condition);
    static std::uint32_t BooleanBits(std::uint32_t boolean);
    std::uint32_t DescriptorFor(const VertexDestination* dest, const VertexOperand* src1, const VertexOperand* src2,
                                const VertexOperand* src3, std::uint32_t reach);
    std::uint32_t MultiplyAdd(bool inverted, VertexDestination dest, VertexOperand src1, VertexOperand src2,
                              VertexOperand src3);

    Words program_{};
    Words descriptors_{};
    std::vector<std::uint32_t> used_descriptors_;
    std::uint32_t offset_ = 0;
    std::uint32_t extent_ = 0;
};

}  // namespace wexor::test
