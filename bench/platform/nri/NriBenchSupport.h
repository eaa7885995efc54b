#pragma once
// What the render interface benchmarks share: ending the run with a message, and GLSL compiled to SPIR-V
// with shaderc (a compile error ends the run).
#include <shaderc/shaderc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nri_bench {

[[noreturn]] void Fail(const std::string& what);

std::vector<std::uint32_t> CompileGlsl(const char* source, shaderc_shader_kind kind, const char* name,
                                       shaderc_env_version environment);

}  // namespace nri_bench
