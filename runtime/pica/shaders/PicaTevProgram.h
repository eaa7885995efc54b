#pragma once

// The six texture-combiner (TEV) stages of a draw as plain data, for the code that needs the combiners
// outside generated per-draw expressions: the CPU evaluation (surface emission estimates), the
// parametric fragment shader (which evaluates the same program from uniforms with the GLSL library
// below) and the question which texture units supply a surface's colour.
//
// Decoding refuses every combiner setting the shaders cannot express (source selectors 7-12, colour
// operand modifiers 6, 10 and 14, colour combiners above 9, alpha combiners 6, 7 and above 9 unless the
// colour combiner is dot3 RGBA) and then leaves an all-zero program. Evaluation and the material mask
// accept any program: unsupported values read as zero sources or zero results. Everything here is pure.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Frelk::RendererDuomar {

using PicaTevColor = std::array<float, 4>;  // red, green, blue, alpha

// Same layout as the GLSL struct "PicaTevProgram" (uvec4 stages[6]; uvec4 control).
struct PicaTevProgram {
    // Per stage the source, operand, combiner and scale words as the registers hold them.
    std::array<std::array<std::uint32_t, 4>, 6> stages{};
    // x: register 0x0E0 AND 0xFF00 (combiner-buffer update bits in place); y: texture-use mask (bit t when
    // texture unit t feeds a used operand); z and w: zero.
    std::array<std::uint32_t, 4> control{};

    bool operator==(const PicaTevProgram&) const = default;
};
static_assert(sizeof(PicaTevProgram) == 28 * sizeof(std::uint32_t));

// Same layout as the GLSL struct "PicaTevInputs".
struct PicaTevInputs {
    PicaTevColor primary{};
    PicaTevColor primary_fragment{};
    PicaTevColor secondary_fragment{};
    std::array<PicaTevColor, 4> textures{};   // 3 is the procedural texture
    std::array<PicaTevColor, 6> constants{};  // one per stage
    PicaTevColor buffer_color{};              // the combiner buffer's initial colour
};
static_assert(sizeof(PicaTevInputs) == 14 * 4 * sizeof(float));

// Results of DecodePicaTevProgram, in the order the checks run within a stage.
enum PicaTevDecodeStatus : std::uint32_t {
    kPicaTevDecodeOk = 0,
    kPicaTevDecodeShortRegisterFile = 1,    // fewer than 253 registers
    kPicaTevDecodeUnsupportedSource = 2,    // a source selector 7-12
    kPicaTevDecodeUnsupportedModifier = 3,  // a colour operand modifier 6, 10 or 14 (or 7, 11, 15)
    kPicaTevDecodeUnsupportedColorOp = 4,   // a colour combiner above 9
    kPicaTevDecodeUnsupportedAlphaOp = 5,   // an alpha combiner 6, 7 or above 9 (colour combiner not 7)
};

// `registers` is the register file indexed by register number. Returns the status of the first fault
// found, stages 0-5 in turn; `program` is zeroed first and filled only on success.
std::uint32_t DecodePicaTevProgram(std::span<const std::uint32_t> registers, PicaTevProgram& program);

// The last stage's output. The inputs are used unchanged (the primary colour is not rounded).
PicaTevColor EvaluatePicaTevProgram(const PicaTevProgram& program, const PicaTevInputs& inputs);

// Bit t set when the red, green and blue of texture unit t reach the last stage's colour through colour
// operands that take a source's own colour (possibly inverted); single-channel picks do not count.
std::uint8_t PicaTevMaterialTextureMask(const PicaTevProgram& program);

// GLSL declarations of "PicaTevProgram", "PicaTevInputs" and the functions that evaluate a program
// exactly as EvaluatePicaTevProgram does: pica_evaluate_tev (rounds the primary colour first) and
// pica_evaluate_tev_resolved (inputs as given). A constant text; it starts with a newline.
std::string_view PicaTevProgramGlsl();

}  // namespace Frelk::RendererDuomar
