#pragma once

// Recognition of the game's main model program by content (see WexorPicaModelProgramFacts.h) and where it
// puts its three texture coordinates. Each function has an overload taking the facts to match, through
// which tests stand in a program of their own for the captured one; production uses
// kWexorPicaModelProgram. Pure.

#include <array>
#include <cstdint>
#include <span>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/vertex/WexorPicaModelProgramFacts.h"

namespace WexorNativeGame {

// The source identity of raw program words taken as their little-endian bytes.
Frelk::RendererDuomar::PicaShaderSourceIdentity IdentifyPicaProgramWords(std::span<const std::uint32_t> words);

// True when the draw runs no geometry stage, enters at 0 and has at least the facts' word and descriptor
// counts loaded (at most 4096 each) whose leading words and descriptors have the facts' identities.
bool IsWexorPicaModelProgram(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                             const WexorPicaModelProgramFacts& facts = kWexorPicaModelProgram);

// For the model program, one byte per texture coordinate 0, 1 and 2: 1 when its u and v sit in components
// x and y of output register 2, 3 or 4 and no other semantic maps there. Three zeros for other programs.
std::array<std::uint8_t, 3> DescribeWexorQmdTextureCoordinates(
    const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
    const WexorPicaModelProgramFacts& facts = kWexorPicaModelProgram);

// Fills the temporal program's uniform groups (the facts' groups for the model program, else (255, 0)
// twice) and its three texture-coordinate bytes.
void DescribeWexorPicaModelProgram(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                                   WexorPicaTemporalVertexProgram& temporal,
                                   const WexorPicaModelProgramFacts& facts = kWexorPicaModelProgram);

}  // namespace WexorNativeGame
