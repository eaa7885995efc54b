#pragma once

// Helpers for tests of the vertex-program translator: translation of an assembled program with the
// register names the vertex shader generator uses, and the body of one generated function.

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test {

// "pica_input<n>" and "pica_output<n>".
std::string PicaInputName(std::uint32_t n);
std::string PicaOutputName(std::uint32_t n);

std::string DecompileAssembled(const VertexProgramAssembler& program, std::uint32_t entry = 0,
                               bool sanitize_mul = true);

// The lines between "bool <name>() {" and its closing brace, without their first level of indentation;
// empty when the function is missing.
std::string FunctionBody(std::string_view text, std::string_view name);

}  // namespace wexor::test
