#pragma once

// Test harness, compile half: every GLSL text a test produces is compiled the way the renderer compiles
// it (libshaderc, GLSL 450, Vulkan 1.1 target by default, optimisation level "performance", entry point
// "main") and the SPIR-V is then checked by the spirv-val tool for the same target environment. A
// failure carries the compiler's or the validator's log followed by the source with line numbers, so a
// failing test shows what was wrong where.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/vulkan/ShadercCompile.h"

namespace wexor::test::vulkan {

struct SpirvCompilation {
    bool ok = false;
    std::vector<std::uint32_t> words;  // empty unless ok
    std::string log;                   // compiler or validator messages (with the numbered source on failure)
};

// Texts of this size and larger compile in the harness's compile tool (GlslCompileTool.cpp), a process
// without the sanitizers: in a sanitized test process the optimiser's allocations make a large program
// (the uber and PBR texts, about 100 KB) cost almost twice its CPU time, which the tool's start (about a
// tenth of a second for glslang's tables) repays many times over. Smaller texts compile in the process.
inline constexpr std::size_t kCompileToolSourceBytes = 16 * 1024;

// Compiles `source` as a shader of `stage`, named `name` in messages, then validates it with spirv-val.
SpirvCompilation CompileGlsl(std::string_view source, ShaderStage stage, std::string_view name,
                             TargetEnvironment target = TargetEnvironment::Vulkan1_1);

// For EXPECT_TRUE/ASSERT_TRUE: success when the source compiles and validates; stores the words when
// `words` is given.
::testing::AssertionResult CompilesToValidSpirv(std::string_view source, ShaderStage stage, std::string_view name,
                                                std::vector<std::uint32_t>* words = nullptr,
                                                TargetEnvironment target = TargetEnvironment::Vulkan1_1);

// The locations of the module's `Input` variables with a Location decoration, in declaration order: the
// stage inputs that survived compilation, which the stage before must feed exactly.
std::vector<std::uint32_t> SpirvInputLocations(const std::vector<std::uint32_t>& words);

// spirv-val alone, for SPIR-V that did not come from CompileGlsl. Returns the validator's output in `log`.
bool ValidateSpirv(const std::vector<std::uint32_t>& words, TargetEnvironment target, std::string& log);

}  // namespace wexor::test::vulkan
