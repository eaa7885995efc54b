#pragma once

// Entry of the vertex-program translator: turns a PICA vertex program into GLSL that declares its helpers,
// registers and subroutine functions and defines `bool exec_shader()`. The caller declares the uniform
// block instance `uniforms` (f: 96 vec4 float uniforms, i: 4 uvec4 integer uniforms, b: uint booleans)
// and the variables the register callables name, and calls exec_shader() from its main.
//
// The same inputs always give byte-identical text. A program the translator refuses (it does not always
// end, it recurses, or it reaches an instruction without a translation) gives an empty text; nothing else
// is caught, so an empty callable or an allocation failure reaches the caller.

#include <cstdint>
#include <string>

#include "runtime/pica/shaders/GLSLGenerator.h"
#include "runtime/pica/shaders/VertexProgramInstruction.h"

namespace Pica::Shader::Generator::GLSL {

// `input_register_name` is called with 0..15 for every source naming an input register,
// `output_register_name` with the destination field of every arithmetic and multiply-add instruction
// writing below 16; an empty output name drops that write. Both must be free of side effects.
std::string DecompileProgram(nihstro::ProgramWords program_words, nihstro::ProgramWords operand_descriptors,
                             std::uint32_t main_offset, const RegisterNameCallable& input_register_name,
                             const RegisterNameCallable& output_register_name, bool sanitize_mul);

}  // namespace Pica::Shader::Generator::GLSL
