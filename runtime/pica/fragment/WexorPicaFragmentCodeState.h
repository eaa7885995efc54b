#pragma once

// The parts of a draw's register state that select fragment shader code, as both the fragment shader
// key and the canonical fragment program id take them.

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

#include <cstdint>

namespace WexorNativeGame {

// Register 0x104: the alpha test's enable and compare function, without the reference in bits 8-15.
inline constexpr std::uint32_t kWexorPicaAlphaTestFunctionBits = 0x71;
// Register 0x100: the fragment operation mode.
inline constexpr std::uint32_t kWexorPicaFragmentModeBits = 3;
// Appended when the fragment depth equals the rasterizer's depth, so the shader writes none ("SARZ").
inline constexpr std::uint8_t kWexorPicaRasterDepthTag[] = {0x53, 0x41, 0x52, 0x5A};

// Whether the fragment stage can sample the procedural texture (unit 3): the unit is enabled (register
// 0x080 bit 10) and either a combiner source selects it or fragment lighting takes its shadow factor from
// unit 3. Only then do the procedural registers and tables shape generated code and identities.
bool WexorPicaProceduralTextureSampled(const WexorPicaDrawPacket& packet);

// The six combiner stages' source, operand, combiner and scale words; the constant colours are left out
// (they travel as uniforms). `Stream` is a CanonicalHashBuilder or a recorder with the same appends.
template <typename Stream>
void AppendWexorPicaTevCodeWords(Stream& builder, const WexorPicaDrawPacket& packet) {
    using namespace WexorPicaRegister;
    for (const std::uint16_t base : kTevStageBase) {
        builder.Append32(packet.registers[base + kTevSource]);
        builder.Append32(packet.registers[base + kTevOperand]);
        builder.Append32(packet.registers[base + kTevCombiner]);
        builder.Append32(packet.registers[base + kTevScale]);
    }
}

}  // namespace WexorNativeGame
