#pragma once
// The display-list command word pair, the fixed-point and float matrices commands point at, and the
// signature every command handler shares. Plain types, so the command tables, the execution stack and
// the texture side can agree on them without including the interpreter.

#include <cstdint>

namespace Frelk {

class Interpreter;

// One command slot: two pointer-sized words. The opcode is bits 24-31 of w0.
struct Gfx {
    std::uintptr_t w0 = 0;
    std::uintptr_t w1 = 0;
};

// A matrix as commands carry it: sixteen signed integer parts, then sixteen unsigned fractions, row by
// row; element = (integer * 65536 + fraction) / 65536.
struct MtxS {
    std::int16_t integer[4][4];
    std::uint16_t fraction[4][4];
};

struct MtxF {
    float mf[4][4];
};

// A command handler gets the interpreter and the address of the current command pointer; it returns
// true when it has moved that pointer itself, so the loop does not advance it.
using GfxCommandHandler = bool (*)(Interpreter& gfx, Gfx** cmd);

inline std::uint32_t GfxOpcode(const Gfx& command) {
    return static_cast<std::uint32_t>((command.w0 >> 24) & 0xFF);
}

}  // namespace Frelk
