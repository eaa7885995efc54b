// The reflection kernels' push blocks: each C++ record against glslangValidator's reflection of the block
// its kernel declares, and each kernel through shaderc and spirv-val.
#include <cstddef>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "frelk/wexor/passes/ReflectionMaterialResolvePass.h"
#include "tests/frelk/wexor/passes/support/GlslBlockReflection.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::Wexor::ReflectionBrdfState;
using Frelk::Wexor::ReflectionEnvironmentState;
using Frelk::Wexor::ResolveState;

TEST(ReflectionPassShaders, PushRecordsMatchTheBlocksTheKernelsDeclare) {
    struct Case {
        std::string source;
        const char* block;
        std::map<std::string, int> layout;
    };
    const Case cases[] = {
        {Frelk::Wexor::BuildReflectionEnvironmentComputeShader(),
         "EnvironmentState",
         {{"sky", offsetof(ReflectionEnvironmentState, sky)},
          {"horizon", offsetof(ReflectionEnvironmentState, horizon)},
          {"ground", offsetof(ReflectionEnvironmentState, ground)},
          {"extent", offsetof(ReflectionEnvironmentState, extent)},
          {"mip_level", offsetof(ReflectionEnvironmentState, mip_level)},
          {"mip_count", offsetof(ReflectionEnvironmentState, mip_count)},
          {"sample_count", offsetof(ReflectionEnvironmentState, sample_count)}}},
        {Frelk::Wexor::BuildReflectionBrdfComputeShader(),
         "BrdfState",
         {{"extent", offsetof(ReflectionBrdfState, extent)},
          {"sample_count", offsetof(ReflectionBrdfState, sample_count)},
          {"reserved", offsetof(ReflectionBrdfState, reserved)}}},
        {Frelk::Wexor::BuildReflectionMaterialResolveComputeShader(),
         "ResolveState",
         {{"inverse_projection", offsetof(ResolveState, inverse_projection)},
          {"extent", offsetof(ResolveState, extent)},
          {"roughness_bias", offsetof(ResolveState, roughness_bias)},
          {"surface_orientation", offsetof(ResolveState, surface_orientation)},
          {"fill_screen_space_misses", offsetof(ResolveState, fill_screen_space_misses)},
          {"fallback_scale", offsetof(ResolveState, fallback_scale)},
          {"output_srgb", offsetof(ResolveState, output_srgb)},
          {"reserved", offsetof(ResolveState, reserved)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        EXPECT_EQ(wexor::test::ReflectBlockOffsets(c.source, c.block, "reflection"), c.layout);
    }
}

TEST(ReflectionPassShaders, KernelsCompileToValidSpirv) {
    namespace vk = wexor::test::vulkan;
    const std::pair<std::string, const char*> kernels[] = {
        {Frelk::Wexor::BuildReflectionEnvironmentComputeShader(), Frelk::Wexor::kReflectionEnvironmentShaderName},
        {Frelk::Wexor::BuildReflectionBrdfComputeShader(), Frelk::Wexor::kReflectionBrdfShaderName},
        {Frelk::Wexor::BuildReflectionMaterialResolveComputeShader(),
         Frelk::Wexor::kReflectionMaterialResolveShaderName},
    };
    for (const auto& [source, name] : kernels) {
        EXPECT_TRUE(
            vk::CompilesToValidSpirv(source, vk::ShaderStage::Compute, name, nullptr, vk::TargetEnvironment::Vulkan1_2))
            << name;
    }
}

}  // namespace
