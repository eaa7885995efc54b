#pragma once

// The one place that says how the test harness calls libshaderc: GLSL 450, the target environment's Vulkan
// version, optimisation level "performance", entry point "main", as the renderer compiles. Both the
// sanitized test processes and the unsanitized compile tool (GlslCompileTool.cpp) go through it, so the
// two paths cannot drift apart.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wexor::test::vulkan {

enum class ShaderStage { Vertex = 1, Fragment = 2, Compute = 3 };

// The renderer compiles generated shaders for Vulkan 1.1 and effect-pass shaders for Vulkan 1.2.
enum class TargetEnvironment { Vulkan1_1, Vulkan1_2 };

struct ShadercOutput {
    bool ok = false;
    std::vector<std::uint32_t> words;  // empty unless ok
    std::string messages;              // the compiler's errors, or its warnings on success
};

ShadercOutput CompileWithShaderc(std::string_view source, ShaderStage stage, TargetEnvironment target,
                                 const std::string& name);

}  // namespace wexor::test::vulkan
