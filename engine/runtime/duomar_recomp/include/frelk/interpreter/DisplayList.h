#pragma once
// The records display-list commands point at (matrices, vertices, lights, viewports) and the signature
// every command handler shares. Plain types, so the command tables, the execution stack and the
// texture side agree on them without including the interpreter.

#include <cstdint>

#include "frelk/interpreter/DisplayListCommand.h"

namespace Frelk {

class Interpreter;

// A matrix as commands carry it: sixteen signed integer parts, then sixteen unsigned fractions, row by
// row; element = (integer * 65536 + fraction) / 65536.
struct MtxS {
    std::int16_t integer[4][4];
    std::uint16_t fraction[4][4];
};

struct MtxF {
    float mf[4][4];
};

// A vertex as vertex commands load it: object position, texture coordinate (10.5 fixed point, scaled
// by the texture scale), and colour or, under lighting, a normal in the first three signed bytes.
struct Vtx {
    std::int16_t ob[3];
    std::uint16_t flag;
    std::int16_t tc[2];
    std::uint8_t cn[4];
};

// A light or look-at record as move memory reads it (16 bytes): colour, copied colour and direction
// (signed bytes, 127 = 1.0). A non-zero constant attenuation marks a point light, whose position
// replaces the direction and whose linear and quadratic factors follow the copied colour and position.
struct LightRaw {
    std::uint8_t col[3];
    std::uint8_t constant_attenuation;
    std::uint8_t colc[3];
    std::uint8_t linear_attenuation;
    union {
        std::int8_t dir[3];
        std::int16_t pos[3];
    };
    std::uint8_t quadratic_attenuation;
    std::uint8_t pad;
};
static_assert(sizeof(LightRaw) == 16);

// A viewport record: scale and translation in quarter pixels (x, y, z, pad).
struct Vp {
    std::int16_t vscale[4];
    std::int16_t vtrans[4];
};

// A command handler gets the interpreter and the address of the current command pointer; it returns
// true when it has moved that pointer itself, so the loop does not advance it.
using GfxCommandHandler = bool (*)(Interpreter& gfx, Gfx** cmd);

inline std::uint32_t GfxOpcode(const Gfx& command) {
    return static_cast<std::uint32_t>((command.w0 >> 24) & 0xFF);
}

}  // namespace Frelk
