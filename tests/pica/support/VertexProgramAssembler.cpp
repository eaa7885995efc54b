// The test assembler of vertex programs: instruction words and shared operand descriptors.

#include "tests/pica/support/VertexProgramAssembler.h"

#include <algorithm>
#include <stdexcept>

namespace wexor::test {
namespace {

// Packs operands, destinations and conditions into 32-bit instruction words of a program held in
// memory. The small builders make plain values whose fit is mostly checked when an instruction
// encodes them. The instruction methods shift those values into their fields and end in Word(),
// which stores at the current offset and moves on. Swizzles, negations and masks go into a
// separate descriptor table, where equal words share an index. A value that fails a range check
// throws before the instruction word is stored, though a descriptor allocated on the way keeps its
// slot.
std::uint32_t Component(char letter) {
    switch (letter) {
        case 'x':
            return 0;
        case 'y':
            return 1;
        case 'z':
            return 2;
        case 'w':
            return 3;
        default:
            throw std::invalid_argument(std::string("component letter ") + letter);
    }
}

// Negate bit and four selectors of one source, its field starting at `selectors`.
std::uint32_t SourceBits(const VertexOperand& operand, unsigned negate_bit, unsigned selectors) {
    // A single letter is broadcast to all four components: "x" becomes "xxxx". Other lengths than
    // one or four are refused below.
    std::string swizzle = operand.swizzle;
    if (swizzle.size() == 1) {
        swizzle.assign(4, swizzle[0]);
    }
    if (swizzle.size() != 4) {
        throw std::invalid_argument("swizzle " + operand.swizzle);
    }
    std::uint32_t bits = operand.negate ? 1u << negate_bit : 0;
    for (unsigned i = 0; i < 4; ++i) {
        // The first letter takes the highest pair of bits. With `selectors` at 5, "xyzw" gives 0
        // << 11 | 1 << 9 | 2 << 7 | 3 << 5 = 0x360.
        bits |= Component(swizzle[i]) << (selectors + 2 * (3 - i));
    }
    return bits;
}

// An address register is refused because the word has a single address field, which belongs to the
// 7-bit source.
std::uint32_t Short(const VertexOperand& operand) {
    if (operand.index >= 0x20 || operand.address != 0) {
        throw std::invalid_argument("a 5-bit source reaches only inputs and temporaries, without address register");
    }
    return operand.index;
}

// Checks the address register but returns the index alone; the caller must add `address` at the
// position its layout uses.
std::uint32_t Long(const VertexOperand& operand) {
    if (operand.index >= 0x80 || operand.address > 3) {
        throw std::invalid_argument("source index or address register out of range");
    }
    return operand.index;
}

std::uint32_t DestField(const VertexDestination& dest) {
    if (dest.field >= 32) {
        throw std::invalid_argument("destination out of range");
    }
    return dest.field;
}

}  // namespace

VertexOperand VertexOperand::Swizzle(std::string letters) const {
    VertexOperand copy = *this;
    copy.swizzle = std::move(letters);
    return copy;
}

// Toggles rather than sets, so negating twice gives back the plain operand.
VertexOperand VertexOperand::Neg() const {
    VertexOperand copy = *this;
    copy.negate = !negate;
    return copy;
}

VertexOperand VertexOperand::Relative(std::uint32_t address_register) const {
    VertexOperand copy = *this;
    copy.address = address_register;
    return copy;
}

// The letters are parsed in DescriptorFor, where their order and repeats don't matter. An empty
// mask enables no component.
VertexDestination VertexDestination::Mask(std::string letters) const {
    VertexDestination copy = *this;
    copy.mask = std::move(letters);
    return copy;
}

// The number wraps at 16, so In(17) is In(1); uniforms throw instead.
VertexOperand In(std::uint32_t n) {
    return {n & 0xF};
}
VertexOperand Tmp(std::uint32_t n) {
    return {0x10 + (n & 0xF)};
}
// 96 uniforms from 0x20 on fill the 7-bit index exactly: Uni(95) is 0x7F.
VertexOperand Uni(std::uint32_t n) {
    if (n >= 96) {
        throw std::invalid_argument("float uniform out of range");
    }
    return {0x20 + n};
}
VertexDestination Out(std::uint32_t n) {
    return {n & 0xF};
}
VertexDestination TmpDst(std::uint32_t n) {
    return {16 + (n & 0xF)};
}

VertexCondition CondX(bool refx) {
    return {2, refx, false};
}
VertexCondition CondY(bool refy) {
    return {3, false, refy};
}
VertexCondition CondAny(bool refx, bool refy) {
    return {0, refx, refy};
}
VertexCondition CondAll(bool refx, bool refy) {
    return {1, refx, refy};
}

// Moving does not touch the extent, and words skipped over stay zero until something is placed
// there.
VertexProgramAssembler& VertexProgramAssembler::At(std::uint32_t offset) {
    if (offset >= nihstro::kProgramMemoryWords) {
        throw std::invalid_argument("offset past program memory");
    }
    offset_ = offset;
    return *this;
}

// The offset may stand one past the last word after the memory's end was written; the next call
// then throws. Writing to an earlier offset again replaces the word and leaves the extent as it
// was.
std::uint32_t VertexProgramAssembler::Word(std::uint32_t word) {
    if (offset_ >= nihstro::kProgramMemoryWords) {
        throw std::invalid_argument("program memory is full");
    }
    program_[offset_] = word;
    extent_ = std::max(extent_, offset_ + 1);
    return offset_++;
}

// Indices follow the order of first use and stay fixed, so words already assembled remain correct
// as the table grows.
std::uint32_t VertexProgramAssembler::Descriptor(std::uint32_t word) {
    const auto found = std::find(used_descriptors_.begin(), used_descriptors_.end(), word);
    if (found != used_descriptors_.end()) {
        return static_cast<std::uint32_t>(found - used_descriptors_.begin());
    }
    used_descriptors_.push_back(word);
    const auto index = static_cast<std::uint32_t>(used_descriptors_.size() - 1);
    descriptors_[index] = word;
    return index;
}

// A null operand leaves its bits zero. The mask runs from x in bit 3 to w in bit 0, so "xy" gives
// 0b1100.
std::uint32_t VertexProgramAssembler::DescriptorFor(const VertexDestination* dest, const VertexOperand* src1,
                                                    const VertexOperand* src2, const VertexOperand* src3,
                                                    std::uint32_t reach) {
    std::uint32_t word = 0;
    if (dest != nullptr) {
        for (char letter : dest->mask) {
            word |= 1u << (3 - Component(letter));
        }
    }
    if (src1 != nullptr) {
        word |= SourceBits(*src1, 4, 5);
    }
    if (src2 != nullptr) {
        word |= SourceBits(*src2, 13, 14);
    }
    if (src3 != nullptr) {
        word |= SourceBits(*src3, 22, 23);
    }
    // The reach is checked after the lookup: a descriptor equal to an early one still fits a short
    // layout when the table has grown past it.
    const std::uint32_t index = Descriptor(word);
    if (index >= reach) {
        throw std::invalid_argument("operand descriptor index past the layout's reach");
    }
    return index;
}

std::uint32_t VertexProgramAssembler::Arith(VertexOp op, VertexDestination dest, VertexOperand src1,
                                            VertexOperand src2) {
    const nihstro::OpCode opcode{static_cast<std::uint32_t>(op)};
    if (opcode.GetInfo().type != nihstro::OpCode::Type::Arithmetic) {
        throw std::invalid_argument("not an arithmetic opcode");
    }
    const bool inverted = (opcode.GetInfo().flags & nihstro::OpCode::kSrcInversed) != 0;
    // The fields are opcode from bit 26, destination from 21, address register from 19 and
    // descriptor from 0. As the 7-bit source, Uni(10).Relative(3) adds 0x2A << 12 | 3 << 19 =
    // 0x1AA000.
    std::uint32_t word =
        static_cast<std::uint32_t>(op) << 26 | DestField(dest) << 21 | DescriptorFor(&dest, &src1, &src2, nullptr, 128);
    // Both forms share bits 7 to 18. The inverted one gives src2 the 7 bits and moves src1 to the
    // 5 bits from 14, so uniforms and relative reads are possible on src2 instead of src1.
    if (inverted) {
        word |= Short(src1) << 14 | Long(src2) << 7 | src2.address << 19;
    } else {
        word |= Long(src1) << 12 | Short(src2) << 7 | src1.address << 19;
    }
    return Word(word);
}

// There is no destination, so the descriptor's mask bits are zero.
std::uint32_t VertexProgramAssembler::Cmp(VertexOperand src1, std::uint32_t op_x, std::uint32_t op_y,
                                          VertexOperand src2) {
    if (op_x > 7 || op_y > 7) {
        throw std::invalid_argument("comparison out of range");
    }
    // The x comparison's top bit is the opcode's low bit: cmp fills opcodes 0x2E and 0x2F.
    const std::uint32_t word = static_cast<std::uint32_t>(VertexOp::CMP) << 26 | op_x << 24 | op_y << 21 |
                               Long(src1) << 12 | Short(src2) << 7 | src1.address << 19 |
                               DescriptorFor(nullptr, &src1, &src2, nullptr, 128);
    return Word(word);
}

std::uint32_t VertexProgramAssembler::Mad(VertexDestination dest, VertexOperand src1, VertexOperand src2,
                                          VertexOperand src3) {
    return MultiplyAdd(false, std::move(dest), std::move(src1), std::move(src2), std::move(src3));
}

std::uint32_t VertexProgramAssembler::Madi(VertexDestination dest, VertexOperand src1, VertexOperand src2,
                                           VertexOperand src3) {
    return MultiplyAdd(true, std::move(dest), std::move(src1), std::move(src2), std::move(src3));
}

// The opcode takes just the top three bits, which makes room for a third source but leaves 5 bits
// for the descriptor, hence the reach of 32. The 7-bit source is src2 in the plain form and src3
// in the inverted one.
std::uint32_t VertexProgramAssembler::MultiplyAdd(bool inverted, VertexDestination dest, VertexOperand src1,
                                                  VertexOperand src2, VertexOperand src3) {
    std::uint32_t word = (inverted ? 0b110u : 0b111u) << 29 | DestField(dest) << 24 | Short(src1) << 17 |
                         DescriptorFor(&dest, &src1, &src2, &src3, 32);
    if (inverted) {
        word |= Short(src2) << 12 | Long(src3) << 5 | src3.address << 22;
    } else {
        word |= Long(src2) << 10 | Short(src3) << 5 | src2.address << 22;
    }
    return Word(word);
}

// `last` travels in the destination field, and the integer register number wraps at 4.
std::uint32_t VertexProgramAssembler::Loop(std::uint32_t integer, std::uint32_t last) {
    return Flow(VertexOp::LOOP, last, 0, (integer & 3) << 22);
}

// The count fills bits 0 to 7 and the destination bits 10 to 21. `extra` is merged unchecked, so
// callers must keep it within bits 22 to 25, below the opcode.
std::uint32_t VertexProgramAssembler::Flow(VertexOp op, std::uint32_t dest, std::uint32_t count, std::uint32_t extra) {
    if (dest >= nihstro::kProgramMemoryWords || count > 0xFF) {
        throw std::invalid_argument("flow-control destination or count out of range");
    }
    return Word(static_cast<std::uint32_t>(op) << 26 | dest << 10 | count | extra);
}

// CondX(true) gives 2 << 22 | 1 << 25 = 0x2800000.
std::uint32_t VertexProgramAssembler::ConditionBits(VertexCondition condition) {
    return (condition.combine & 3) << 22 | (condition.refy ? 1u : 0u) << 24 | (condition.refx ? 1u : 0u) << 25;
}

// Occupies the same bits 22 to 25 as a condition, so an instruction carries one or the other.
std::uint32_t VertexProgramAssembler::BooleanBits(std::uint32_t boolean) {
    if (boolean > 15) {
        throw std::invalid_argument("boolean uniform out of range");
    }
    return boolean << 22;
}

}  // namespace wexor::test
