#pragma once

// The procedural texture (texture unit 3) of a draw. It samples no memory: a colour is computed from a
// texture coordinate through optional noise, a shift and clamp per axis, a combiner of the two axes and
// look-up tables with level-of-detail selection.
//
// Two GLSL forms compute it. The specialised sampler bakes one draw's registers and tables into the text
// as constants; the parametric library evaluates any draw from its registers and tables as uniform data
// (the raw program below, member "proctex_program" of the fragment uniform block), so one shader serves
// many draws. Both read table values that are equal bit for bit (correctly rounded divisions by 4095 and
// 255) and take the same steps, so they agree up to how a compiler folds constants.
//
// Configurations whose clamp mode is above 4, whose combiner (the alpha one only with separate alpha) is
// above 9, whose shift mode is above 2, whose filter is above 5 or whose colour table width is 0 are
// refused. No register state makes either text read outside a GLSL array: every table index is kept to
// its table, and levels to 0..7. Everything here is pure over the packet it is given.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

// The procedural-texture registers and tables of a draw; same layout as the GLSL struct
// "PicaProcTexProgram" (uvec4 registers[2]; uvec4 lut[224]).
struct WexorPicaProcTexProgram {
    // Registers 0x080 and 0x0A8..0x0AD, then a zero word.
    std::array<std::uint32_t, 8> registers{};
    // noise, colour map, alpha map (128 words each), colour and colour difference (256 words each); all
    // zero while register 0x080 bit 10 (the unit's enable) is clear.
    std::array<std::uint32_t, 896> lut{};
};
static_assert(sizeof(WexorPicaProcTexProgram) == 904 * sizeof(std::uint32_t));

WexorPicaProcTexProgram BuildWexorPicaProcTexProgram(const WexorPicaDrawPacket& packet);

// True when any of the 36 colour and alpha source selectors of the six combiner stages is 6 (the
// procedural texture), whether or not the stage's operands and combiner use it and whether or not the
// unit is enabled.
bool WexorPicaReferencesProceduralTexture(const WexorPicaDrawPacket& packet);

// True when the configuration is disabled or can be translated (see the refusals above).
bool WexorPicaProceduralTextureConfigurationSupported(const WexorPicaDrawPacket& packet);

// The specialised sampler: GLSL 450 text declaring its tables and helpers and `vec4 pica_sample_proctex()`.
// The enclosing shader provides the vec2 fragment inputs "pica_texcoord0", "pica_texcoord1" and
// "pica_texcoord2". A disabled unit gives an empty text and true. A refused configuration gives false and
// "PICA procedural texture configuration is invalid: clamp=..." in `error` when it is given; `source` is
// cleared first in every case.
bool GenerateWexorPicaProceduralTextureSampler(const WexorPicaDrawPacket& packet, std::string& source,
                                               std::string* error);

// The parametric library: GLSL that reads "fragment_uniforms.proctex_program" (a "PicaProcTexProgram",
// declared by the enclosing shader, like the three texture coordinate inputs) and defines
// `vec4 pica_proctex_evaluate(vec2 coordinates, vec2 duv)` and `vec4 pica_sample_proctex()` with their
// "pt_" helpers. pica_sample_proctex returns zero while the unit is disabled. A constant text; it starts
// with a newline.
std::string_view WexorPicaProcTexLibraryGlsl();

}  // namespace WexorNativeGame
