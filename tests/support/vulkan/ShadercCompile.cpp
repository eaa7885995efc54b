// libshaderc with the renderer's options, shared by the harness and its compile tool.

#include "tests/support/vulkan/ShadercCompile.h"

#include <shaderc/shaderc.hpp>

namespace wexor::test::vulkan {
namespace {

shaderc_shader_kind ShaderKind(ShaderStage stage) {
    switch (stage) {
        case ShaderStage::Vertex:
            return shaderc_glsl_vertex_shader;
        case ShaderStage::Fragment:
            return shaderc_glsl_fragment_shader;
        case ShaderStage::Compute:
            return shaderc_glsl_compute_shader;
    }
    return shaderc_glsl_vertex_shader;
}

}  // namespace

ShadercOutput CompileWithShaderc(std::string_view source, ShaderStage stage, TargetEnvironment target,
                                 const std::string& name) {
    // One compiler for the whole process: glslang builds its tables of built-ins once per process while a
    // compiler lives, which costs far more than compiling a shader. Compiling is safe from several threads.
    static const shaderc::Compiler compiler;
    shaderc::CompileOptions options;
    options.SetTargetEnvironment(shaderc_target_env_vulkan, target == TargetEnvironment::Vulkan1_2
                                                                ? shaderc_env_version_vulkan_1_2
                                                                : shaderc_env_version_vulkan_1_1);
    options.SetOptimizationLevel(shaderc_optimization_level_performance);
    const shaderc::SpvCompilationResult compiled =
        compiler.CompileGlslToSpv(source.data(), source.size(), ShaderKind(stage), name.c_str(), "main", options);
    ShadercOutput output;
    output.messages = compiled.GetErrorMessage();
    if (compiled.GetCompilationStatus() != shaderc_compilation_status_success) return output;
    output.ok = true;
    output.words.assign(compiled.cbegin(), compiled.cend());
    return output;
}

}  // namespace wexor::test::vulkan
