// Vertex-processor instruction views and the opcode table.

#include "runtime/pica/shaders/VertexProgramInstruction.h"

#include <array>

namespace nihstro {
namespace {

using Type = OpCode::Type;

constexpr OpCode::Info kUnknown{Type::Unknown, 0, "UNK"};

// The single table of opcodes, one row per 6-bit value.
constexpr std::array<OpCode::Info, 64> kOpCodeTable = {{
    {Type::Arithmetic, 0x1F, "add"},            // 0x00
    {Type::Arithmetic, 0x1F, "dp3"},            // 0x01
    {Type::Arithmetic, 0x1F, "dp4"},            // 0x02
    {Type::Arithmetic, 0x1F, "dph"},            // 0x03
    {Type::Arithmetic, 0x1F, "dst"},            // 0x04
    {Type::Arithmetic, 0x1B, "exp"},            // 0x05
    {Type::Arithmetic, 0x1B, "log"},            // 0x06
    {Type::Arithmetic, 0x1B, "lit"},            // 0x07
    {Type::Arithmetic, 0x1F, "mul"},            // 0x08
    {Type::Arithmetic, 0x1F, "sge"},            // 0x09
    {Type::Arithmetic, 0x1F, "slt"},            // 0x0A
    {Type::Arithmetic, 0x1B, "flr"},            // 0x0B
    {Type::Arithmetic, 0x1F, "max"},            // 0x0C
    {Type::Arithmetic, 0x1F, "min"},            // 0x0D
    {Type::Arithmetic, 0x1B, "rcp"},            // 0x0E
    {Type::Arithmetic, 0x1B, "rsq"},            // 0x0F
    kUnknown,                                   // 0x10
    kUnknown,                                   // 0x11
    {Type::Arithmetic, 0x8B, "mova"},           // 0x12
    {Type::Arithmetic, 0x1B, "mov"},            // 0x13
    kUnknown,                                   // 0x14
    kUnknown,                                   // 0x15
    kUnknown,                                   // 0x16
    kUnknown,                                   // 0x17
    {Type::Arithmetic, 0x3F, "dphi"},           // 0x18
    {Type::Arithmetic, 0x3F, "dsti"},           // 0x19
    {Type::Arithmetic, 0x3F, "sgei"},           // 0x1A
    {Type::Arithmetic, 0x3F, "slti"},           // 0x1B
    kUnknown,                                   // 0x1C
    kUnknown,                                   // 0x1D
    kUnknown,                                   // 0x1E
    kUnknown,                                   // 0x1F
    {Type::Trivial, 0, "break"},                // 0x20
    {Type::Trivial, 0, "nop"},                  // 0x21
    {Type::Trivial, 0, "end"},                  // 0x22
    {Type::Conditional, 0x02, "breakc"},        // 0x23
    {Type::Conditional, 0x0C, "call"},          // 0x24
    {Type::Conditional, 0x0E, "callc"},         // 0x25
    {Type::UniformFlowControl, 0x0D, "callu"},  // 0x26
    {Type::UniformFlowControl, 0x1D, "ifu"},    // 0x27
    {Type::Conditional, 0x1E, "ifc"},           // 0x28
    {Type::UniformFlowControl, 0x20, "loop"},   // 0x29
    {Type::Trivial, 0, "emit"},                 // 0x2A
    {Type::SetEmitter, 0, "setemit"},           // 0x2B
    {Type::Conditional, 0x06, "jmpc"},          // 0x2C
    {Type::Conditional, 0x05, "jmpu"},          // 0x2D
    {Type::Arithmetic, 0x4F, "cmp"},            // 0x2E
    {Type::Arithmetic, 0x4F, "cmp"},            // 0x2F
    {Type::MultiplyAdd, 0x20, "madi"},
    {Type::MultiplyAdd, 0x20, "madi"},  // 0x30, 0x31
    {Type::MultiplyAdd, 0x20, "madi"},
    {Type::MultiplyAdd, 0x20, "madi"},  // 0x32, 0x33
    {Type::MultiplyAdd, 0x20, "madi"},
    {Type::MultiplyAdd, 0x20, "madi"},  // 0x34, 0x35
    {Type::MultiplyAdd, 0x20, "madi"},
    {Type::MultiplyAdd, 0x20, "madi"},  // 0x36, 0x37
    {Type::MultiplyAdd, 0, "mad"},
    {Type::MultiplyAdd, 0, "mad"},  // 0x38, 0x39
    {Type::MultiplyAdd, 0, "mad"},
    {Type::MultiplyAdd, 0, "mad"},  // 0x3A, 0x3B
    {Type::MultiplyAdd, 0, "mad"},
    {Type::MultiplyAdd, 0, "mad"},  // 0x3C, 0x3D
    {Type::MultiplyAdd, 0, "mad"},
    {Type::MultiplyAdd, 0, "mad"},  // 0x3E, 0x3F
}};

}  // namespace

const OpCode::Info& OpCode::GetInfo() const {
    return kOpCodeTable[value & 0x3F];
}

OpCode::Id OpCode::EffectiveOpCode() const {
    const std::uint32_t op = value & 0x3F;
    if (op == 0x2F) {
        return Id::CMP;
    }
    if (op >= 0x30) {
        return op < 0x38 ? Id::MADI : Id::MAD;
    }
    return static_cast<Id>(op);
}

}  // namespace nihstro
