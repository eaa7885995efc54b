#pragma once

// Helpers for tests of the vertex-program translator: translation of an assembled program with the
// register names the vertex shader generator uses, the body of one generated function, and the
// compile check of a translation inside a vertex shader.

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/pica/support/VertexProgramAssembler.h"

namespace wexor::test {

// "pica_input<n>" and "pica_output<n>".
std::string PicaInputName(std::uint32_t n);
std::string PicaOutputName(std::uint32_t n);

std::string DecompileAssembled(const VertexProgramAssembler& program, std::uint32_t entry = 0,
                               bool sanitize_mul = true);

// The declarations the vertex shader generator makes for a translated program: the uniform block instance
// `uniforms` (f, i, b), "pica_input0..15" and "pica_output0..15".
std::string VertexShaderInterface();

// A translation with every file-scope name the translator may write prefixed, so that several programs
// fit in one shader; any other file-scope name would then collide.
std::string PrefixFileScopeNames(std::string_view program_text, std::string_view prefix);

// A vertex shader around a translated program, declaring what the vertex shader generator declares for
// it: the uniform block instance `uniforms` (f, i, b), "pica_input0..15" and "pica_output0..15".
std::string VertexShaderAround(std::string_view program_text);

// For EXPECT_TRUE: the translation is not empty, and compiles and validates inside VertexShaderAround.
::testing::AssertionResult TranslationCompiles(std::string_view program_text, std::string_view name);

// DecompileAssembled, with a test failure unless the text compiles (see TranslationCompiles).
std::string DecompileCompiled(const VertexProgramAssembler& program, std::uint32_t entry = 0, bool sanitize_mul = true);

// The lines between "bool <name>() {" and its closing brace, without their first level of indentation;
// empty when the function is missing.
std::string FunctionBody(std::string_view text, std::string_view name);

}  // namespace wexor::test
