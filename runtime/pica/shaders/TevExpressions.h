#pragma once

// GLSL expressions of the texture-combiner (TEV) settings for fragment shaders that bake a draw's
// combiners into straight-line code: source selectors, texture samples, operand modifiers, combine
// operations and alpha-test conditions. Each builder is a pure function from register fields to text and
// never fails outright: a value it cannot express clears the caller's `ok` flag (never sets it) and
// yields a neutral placeholder of the right GLSL type, so the caller can finish the stage and then report
// the draw with DescribeUnsupportedTev.
//
// The expressions use the names the fragment shader's preamble declares: "rounded_primary_color",
// "primary_fragment_color", "secondary_fragment_color", "combiner_buffer", "next_combiner_buffer",
// "combiner_output", "pica_sample_texture0".."2", "pica_sample_shadow2d", "pica_sample_proctex",
// "pica_texture0", "pica_texcoord0".."2", "pica_texcoord0_w", "alpha_byte" and the uniform members
// "fragment_uniforms.tev_constants" and "fragment_uniforms.alpha_reference".

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"

namespace WexorNativeGame {

// A vec4 expression for source selector 0..15 of stage `stage`. Selectors 7-12 clear `ok`.
std::string SourceExpression(std::uint32_t selector, std::uint32_t stage, const WexorPicaDecodedDrawState& decoded,
                             bool procedural_texture_enabled, bool& ok);

// A vec4 sample of texture unit 0..2. A disabled unit reads zero and keeps `ok`; a unit above 2 and the
// texture-0 types 1, 4, 6 and 7 clear it.
std::string TextureSampleExpression(std::uint32_t unit, const WexorPicaDecodedDrawState& decoded, bool& ok);

namespace TevExpressions {

// vec3 expression of a 4-bit colour operand modifier applied to vec4 `source`; 6, 7, 10, 11, 14 and 15
// clear `ok`.
std::string ColorModifier(std::string_view source, std::uint32_t modifier, bool& ok);

// float expression of a 3-bit alpha operand modifier applied to vec4 `source`.
std::string AlphaModifier(std::string_view source, std::uint32_t modifier, bool& ok);

// vec3 expression of colour combine operation 0..9 over three vec3 arguments; 10-15 clear `ok`. No
// parentheses enclose the whole expression: callers use it as the first argument of a clamp.
std::string ColorOperation(std::uint32_t operation, std::string_view a0, std::string_view a1, std::string_view a2,
                           bool& ok);

// float expression of alpha combine operation 0..5, 8 or 9 over three float arguments; the dot products
// 6 and 7 and 10-15 clear `ok`.
std::string AlphaOperation(std::uint32_t operation, std::string_view a0, std::string_view a1, std::string_view a2,
                           bool& ok);

// How many of the arguments a0, a1, a2 an operation reads: 1, 2 or 3, and 0 for the unsupported
// operations 10-15. Tells which textures and colours a stage really uses.
int OperationArgumentCount(std::uint32_t operation);

}  // namespace TevExpressions

// GLSL boolean, true when the alpha test with compare function 0..7 discards the fragment (compares the
// local "alpha_byte" with the reference). Other values never discard.
std::string AlphaDiscardCondition(std::uint32_t function);

}  // namespace WexorNativeGame
