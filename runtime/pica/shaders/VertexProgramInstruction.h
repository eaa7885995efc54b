#pragma once

// Views of the PICA200 vertex processor's words as the vertex-program translator reads them: the 6-bit
// opcode with its row of the opcode table, the four instruction layouts (arithmetic with its inverted form,
// multiply-add, flow control), source-register indexes and the operand descriptor. The views only pick bit
// fields out of a word; they accept every word and never validate, so unassigned opcodes and out-of-range
// fields reach the translator, which decides what to refuse.

#include <cstdint>
#include <span>
#include <string_view>

namespace nihstro {

// Program memory: 4096 instruction words and 4096 operand-descriptor words; offset 4096 stands for the end.
inline constexpr std::uint32_t kProgramMemoryWords = 4096;
using ProgramWords = std::span<const std::uint32_t, kProgramMemoryWords>;

constexpr std::uint32_t Bits(std::uint32_t word, unsigned first, unsigned count) {
    return (word >> first) & ((1u << count) - 1u);
}

struct OpCode {
    // Opcodes by number; `cmp`, `madi` and `mad` fill several numbers and are named by their first.
    enum class Id : std::uint32_t {
        ADD = 0x00,
        DP3 = 0x01,
        DP4 = 0x02,
        DPH = 0x03,
        DST = 0x04,
        EXP = 0x05,
        LOG = 0x06,
        LIT = 0x07,
        MUL = 0x08,
        SGE = 0x09,
        SLT = 0x0A,
        FLR = 0x0B,
        MAX = 0x0C,
        MIN = 0x0D,
        RCP = 0x0E,
        RSQ = 0x0F,
        MOVA = 0x12,
        MOV = 0x13,
        DPHI = 0x18,
        DSTI = 0x19,
        SGEI = 0x1A,
        SLTI = 0x1B,
        BREAK = 0x20,
        NOP = 0x21,
        END = 0x22,
        BREAKC = 0x23,
        CALL = 0x24,
        CALLC = 0x25,
        CALLU = 0x26,
        IFU = 0x27,
        IFC = 0x28,
        LOOP = 0x29,
        EMIT = 0x2A,
        SETEMIT = 0x2B,
        JMPC = 0x2C,
        JMPU = 0x2D,
        CMP = 0x2E,
        MADI = 0x30,
        MAD = 0x38,
    };

    enum class Type : std::uint32_t {
        Trivial = 0,
        Arithmetic = 1,
        Conditional = 2,
        UniformFlowControl = 3,
        SetEmitter = 4,
        MultiplyAdd = 5,
        Unknown = 6,
    };

    // Operand flag of the inverted arithmetic forms (`dphi`, `dsti`, `sgei`, `slti`): the first source is
    // the 5-bit one. The table carries the other flags as the hardware documentation lists them.
    static constexpr std::uint32_t kSrcInversed = 0x20;

    struct Info {
        Type type;
        std::uint32_t flags;
        std::string_view name;
    };

    std::uint32_t value = 0;  // 6 bits

    // The opcode's row of the 64-row table.
    const Info& GetInfo() const;
    // The opcode number that names this opcode's row group (0x2F gives CMP, 0x3A gives MAD).
    Id EffectiveOpCode() const;
};

// A 7-bit source-register index: 0x00-0x0F inputs, 0x10-0x1F temporaries, 0x20-0x7F float uniforms 0-95.
struct SourceRegister {
    enum class Type { Input, Temporary, FloatUniform };

    std::uint32_t value = 0;

    Type GetRegisterType() const {
        return value < 0x10 ? Type::Input : value < 0x20 ? Type::Temporary : Type::FloatUniform;
    }
    std::uint32_t GetIndex() const { return value < 0x20 ? value & 0xF : value - 0x20; }
};

// The operand descriptor: destination write mask, and per source a negate bit and four component selectors.
struct SwizzlePattern {
    enum class Selector : std::uint32_t { x = 0, y = 1, z = 2, w = 3 };

    std::uint32_t hex = 0;

    std::uint32_t DestMask() const { return Bits(hex, 0, 4); }
    // Component 0 (x) is mask bit 3, component 3 (w) mask bit 0.
    bool DestComponentEnabled(unsigned component) const { return Bits(hex, 3 - component, 1) != 0; }
    bool negate_src1() const { return Bits(hex, 4, 1) != 0; }
    bool negate_src2() const { return Bits(hex, 13, 1) != 0; }
    bool negate_src3() const { return Bits(hex, 22, 1) != 0; }
    // Selector of `component` (0 x .. 3 w): the x selector sits in the highest two bits of the source's field.
    Selector GetSelectorSrc1(unsigned component) const { return Select(5, component); }
    Selector GetSelectorSrc2(unsigned component) const { return Select(14, component); }
    Selector GetSelectorSrc3(unsigned component) const { return Select(23, component); }

private:
    Selector Select(unsigned field, unsigned component) const {
        return static_cast<Selector>(Bits(hex, field + 2 * (3 - component), 2));
    }
};

struct Instruction {
    // Arithmetic layout (type 1). Which source has 7 bits depends on the inverted flag of the opcode.
    struct Common {
        // Comparison of one `cmp` component: 0-5 name an operator, 6 and 7 are not comparisons.
        struct CompareOpType {
            enum Op : std::uint32_t {
                Equal = 0,
                NotEqual = 1,
                LessThan = 2,
                LessEqual = 3,
                GreaterThan = 4,
                GreaterEqual = 5,
            };
        };

        std::uint32_t hex = 0;

        std::uint32_t operand_desc_id() const { return Bits(hex, 0, 7); }
        SourceRegister src1(bool inverted) const { return {inverted ? Bits(hex, 14, 5) : Bits(hex, 12, 7)}; }
        SourceRegister src2(bool inverted) const { return {inverted ? Bits(hex, 7, 7) : Bits(hex, 7, 5)}; }
        // 0 none, 1 address register x, 2 address register y, 3 loop counter; applies to the 7-bit source.
        std::uint32_t address_register_index() const { return Bits(hex, 19, 2); }
        // 0-15 output registers, 16-31 temporaries 0-15.
        std::uint32_t dest() const { return Bits(hex, 21, 5); }
        std::uint32_t compare_op_x() const { return Bits(hex, 24, 3); }
        std::uint32_t compare_op_y() const { return Bits(hex, 21, 3); }
    };

    // Multiply-add layout (type 5): `mad` has the 7-bit second source, `madi` the 7-bit third source.
    struct MadType {
        std::uint32_t hex = 0;

        bool inverted() const { return Bits(hex, 29, 3) == 0b110; }
        std::uint32_t operand_desc_id() const { return Bits(hex, 0, 5); }
        SourceRegister src1() const { return {Bits(hex, 17, 5)}; }
        SourceRegister src2() const { return {inverted() ? Bits(hex, 12, 5) : Bits(hex, 10, 7)}; }
        SourceRegister src3() const { return {inverted() ? Bits(hex, 5, 7) : Bits(hex, 5, 5)}; }
        std::uint32_t address_register_index() const { return Bits(hex, 22, 2); }
        std::uint32_t dest() const { return Bits(hex, 24, 5); }
    };

    // Flow-control layout (types 0, 2, 3 and 4).
    struct FlowControlType {
        // How the two condition flags combine.
        enum Op : std::uint32_t { Or = 0, And = 1, JustX = 2, JustY = 3 };

        std::uint32_t hex = 0;

        std::uint32_t num_instructions() const { return Bits(hex, 0, 8); }
        std::uint32_t dest_offset() const { return Bits(hex, 10, 12); }
        Op op() const { return static_cast<Op>(Bits(hex, 22, 2)); }
        bool refy() const { return Bits(hex, 24, 1) != 0; }
        bool refx() const { return Bits(hex, 25, 1) != 0; }
        std::uint32_t bool_uniform_id() const { return Bits(hex, 22, 4); }
        std::uint32_t int_uniform_id() const { return Bits(hex, 22, 2); }
        // `jmpu` only: the jump is taken when the boolean uniform is false.
        bool jump_if_false() const { return Bits(hex, 0, 1) != 0; }
    };

    std::uint32_t hex = 0;

    OpCode opcode() const { return {Bits(hex, 26, 6)}; }
    Common common() const { return {hex}; }
    MadType mad() const { return {hex}; }
    FlowControlType flow_control() const { return {hex}; }
};

}  // namespace nihstro
