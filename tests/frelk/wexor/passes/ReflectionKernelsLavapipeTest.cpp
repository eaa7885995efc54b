// The reflection kernels on lavapipe against their CPU forms: the split-sum BRDF table texel by texel
// against IntegrateReflectionBrdf, and the reflection debug colour library through a probe kernel against
// ResolveReflectionDebugColor, for every debug mode and one beyond.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/ReflectionDebugShaderLibrary.h"
#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriInteropAccess;

// Runs a single kernel directly through NRI, without a pass around it. The objects Run creates are
// kept as members, so TearDown can free them even when an ASSERT leaves Run halfway. There is room
// for one set of them, so a test calls Run once.
class PassLavapipeReflectionKernels : public PassLavapipeTest {
protected:
    // Runs `source` once over `groups` with one storage image (`image`) at binding 0 and `constants` as root
    // constants, leaving the image in shader read.
    void Run(const std::string& source, const char* name, VkImage image, std::array<std::uint32_t, 3> groups,
             const void* constants, std::uint32_t constantBytes) {
        std::vector<std::uint32_t> spirv;
        // An ASSERT in here ends Run but not the test that called it.
        ASSERT_TRUE(vulkan::CompilesToValidSpirv(source, vulkan::ShaderStage::Compute, name, &spirv,
                                                 vulkan::TargetEnvironment::Vulkan1_2));
        const ::nri::CoreInterface& core = *NriInteropAccess::Core(context);
        ::nri::Device& device = *NriInteropAccess::Device(context);
        layout = Frelk::Wexor::CreateNriComputePipelineLayout(core, device, 0, 1, constantBytes);
        ASSERT_NE(layout, nullptr);
        ::nri::ComputePipelineDesc pipelineDesc;
        pipelineDesc.pipelineLayout = layout;
        pipelineDesc.shader.bytecode = spirv.data();
        // The size is in bytes and SPIR-V words have four.
        pipelineDesc.shader.size = spirv.size() * 4;
        ASSERT_EQ(core.CreateComputePipeline(device, pipelineDesc, pipeline), ::nri::Result::SUCCESS);
        ::nri::DescriptorPoolDesc poolDesc;
        // Sized for exactly what is allocated below: one set with one storage image and one
        // sampler.
        poolDesc.descriptorSetMaxNum = 1;
        poolDesc.storageTextureMaxNum = 1;
        poolDesc.samplerMaxNum = 1;
        ASSERT_EQ(core.CreateDescriptorPool(device, poolDesc, pool), ::nri::Result::SUCCESS);
        ::nri::DescriptorSet* set = nullptr;
        ASSERT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, &set, 1), ::nri::Result::SUCCESS);
        // The shared layout ends with a sampler the kernels do not read; lavapipe binds every range.
        ASSERT_EQ(core.CreateSampler(device, ::nri::SamplerDesc{}, sampler), ::nri::Result::SUCCESS);
        // The order follows the ranges of the set: the storage image first, then the sampler. Each
        // update below points at one entry of this array, so the array has to live until the
        // ranges are updated.
        const ::nri::Descriptor* views[] = {NriInteropAccess::TextureView(context, image, true), sampler};
        const ::nri::DescriptorRangeUpdateDesc updates[] = {{&views[0], 1, 0}, {&views[1], 1, 0}};
        core.UpdateDescriptorRanges(*set, 0, 2, updates);
        // Starting from undefined lets the old content be discarded. That is fine because both
        // kernels write the whole image, and the barrier has to come before the dispatch that
        // stores into it.
        ASSERT_TRUE(Barrier(image, ResourceAccess::Undefined, ResourceAccess::ComputeStorage));
        ::nri::CommandBuffer& commandBuffer = *NriInteropAccess::CommandBuffer(context, 0);
        core.CmdSetDescriptorPool(commandBuffer, *pool);
        // The layout is bound before the set and the root constants, because both are laid out by
        // it.
        core.CmdSetPipelineLayout(commandBuffer, ::nri::BindPoint::COMPUTE, *layout);
        core.CmdSetPipeline(commandBuffer, *pipeline);
        core.CmdSetDescriptorSet(commandBuffer, 0, *set);
        core.CmdSetRootConstants(commandBuffer, 0, constants, constantBytes);
        core.CmdDispatch(commandBuffer, {groups[0], groups[1], groups[2]});
        // Makes the kernel's writes visible and leaves the image in the state that the tests name
        // when they read it back.
        ASSERT_TRUE(Barrier(image, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead));
    }

    void TearDown() override {
        if (nri != nullptr) {
            // The dispatch may still be running if a test stopped early, and none of these objects
            // may be destroyed while in use.
            vkDeviceWaitIdle(nri->VulkanDevice());
            const ::nri::CoreInterface& core = *NriInteropAccess::Core(context);
            // The pool goes first and takes its descriptor set with it; the layout goes last,
            // after the pipeline built from it. The null checks cover a Run that ended before
            // creating everything.
            if (pool != nullptr) core.DestroyDescriptorPool(pool);
            if (sampler != nullptr) core.DestroyDescriptor(sampler);
            if (pipeline != nullptr) core.DestroyPipeline(pipeline);
            if (layout != nullptr) core.DestroyPipelineLayout(layout);
        }
        PassLavapipeTest::TearDown();
    }

    ::nri::PipelineLayout* layout = nullptr;
    ::nri::Pipeline* pipeline = nullptr;
    ::nri::DescriptorPool* pool = nullptr;
    ::nri::Descriptor* sampler = nullptr;
};

TEST_F(PassLavapipeReflectionKernels, BrdfTableEqualsTheCpuIntegralPerTexel) {
    constexpr std::uint32_t kExtent = 64;
    const auto table = Keep(Image(kExtent, kExtent, VK_FORMAT_R16G16_SFLOAT));
    const Frelk::Wexor::ReflectionBrdfState state;
    // 8 x 8 groups have to cover 64 x 64 texels, so each group handles 8 x 8 of them. A
    // default-constructed state supplies the root constants.
    Run(Frelk::Wexor::BuildReflectionBrdfComputeShader(), Frelk::Wexor::kReflectionBrdfShaderName, table.image,
        {8, 8, 1}, &state, sizeof(state));
    // RG16F takes 4 bytes a texel, which gives two floats each: scale, then bias.
    const std::vector<float> texels = Halves(Read(table.image, ResourceAccess::ShaderRead, kExtent, kExtent, 4));
    Submit();
    ASSERT_EQ(texels.size(), std::size_t{kExtent} * kExtent * 2);
    for (std::uint32_t y = 0; y < kExtent; ++y) {
        for (std::uint32_t x = 0; x < kExtent; ++x) {
            // Texel centres keep both parameters off 0 and 1: column 0 is a cosine of 0.0078125
            // and row 0 a roughness of 0.9921875.
            const float nDotV = (static_cast<float>(x) + 0.5f) / kExtent;
            const float roughness = 1.0f - (static_cast<float>(y) + 0.5f) / kExtent;
            // The CPU side uses 256 samples, as the kernel does; another count would give a
            // slightly different sum.
            const auto [scale, bias] = Frelk::Wexor::IntegrateReflectionBrdf(nDotV, roughness, 256);
            SCOPED_TRACE(testing::Message() << "texel " << x << ", " << y);
            // RG16F keeps 11 significant bits: half an ulp of values up to 1 is 2^-12, plus the GPU's float
            // arithmetic over 256 samples.
            const float* texel = &texels[(std::size_t{y} * kExtent + x) * 2];
            EXPECT_NEAR(texel[0], scale, 1e-3f);
            EXPECT_NEAR(texel[1], bias, 1e-3f);
        }
    }
}

TEST_F(PassLavapipeReflectionKernels, DebugColoursMatchTheCpuForEveryMode) {
    // Column x is mode x (0 to 5); row y one pair of material and reflection values.
    const std::array<std::array<float, 4>, 3> materials = {
        {{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.125f, 0.5f}, {0.0f, 1.0f, 127.0f / 255.0f, 0.0f}}};
    // The second row goes above 1. The target image holds 32-bit floats and does not clamp, so the
    // shader and the CPU form have to treat such values alike.
    const std::array<std::array<float, 4>, 3> reflections = {
        {{0.1f, 0.2f, 0.3f, 0.4f}, {2.0f, 0.0f, 1.5f, 1.0f}, {0.0f, 0.5f, 0.0f, 0.0f}}};
    // The library text comes before main, because GLSL needs a function declared before it is
    // called. The rgba32f qualifier matches the format of the image created below.
    std::string source =
        "#version 450\nlayout(local_size_x = 1, local_size_y = 1) in;\n"
        "layout(set = 0, binding = 0, rgba32f) uniform writeonly image2D debug_out;\n" +
        Frelk::Wexor::ReflectionDebugShaderLibrary() + "const vec4 materials[3] = vec4[3](";
    // std::to_string writes a plain decimal such as 1.000000, which GLSL reads as a float; a bare
    // 1 would be an integer.
    const auto vec4Text = [](const std::array<float, 4>& v) {
        return "vec4(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ", " +
               std::to_string(v[3]) + ")";
    };
    for (std::size_t i = 0; i < materials.size(); ++i) {
        // Puts a comma between elements and closes the array after the last one, as GLSL allows no
        // trailing comma here.
        source += vec4Text(materials[i]) + (i + 1 < materials.size() ? ", " : ");\n");
    }
    source += "const vec4 reflections[3] = vec4[3](";
    for (std::size_t i = 0; i < reflections.size(); ++i) {
        source += vec4Text(reflections[i]) + (i + 1 < reflections.size() ? ", " : ");\n");
    }
    source += R"glsl(
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(debug_out, p, vec4(wexor_reflection_debug_color(uint(p.x), materials[p.y], reflections[p.y]), 1.0));
}
)glsl";
    // One invocation per group means that 6 x 3 groups fill the 6 x 3 image, with the column as
    // the mode and the row as the index into both arrays.
    const auto image = Keep(Image(6, 3, VK_FORMAT_R32G32B32A32_SFLOAT));
    // The shared layout needs a push block; the probe declares none.
    const std::array<std::uint32_t, 4> unused{};
    // The constants are 16 zero bytes that only satisfy the layout; the kernel never reads them.
    Run(source, "reflection_debug_probe.comp", image.image, {6, 3, 1}, unused.data(), sizeof(unused));
    const std::vector<float> texels = Floats(Read(image.image, ResourceAccess::ShaderRead, 6, 3, 16));
    Submit();
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t mode = 0; mode < 6; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " row " << y);
            // std::to_string keeps six decimals: the shader's constants differ from the floats by less.
            const auto expected = Frelk::Wexor::ResolveReflectionDebugColor(mode, materials[y], reflections[y]);
            // Each texel has four floats; the fourth is the constant 1.0 written by the probe, so
            // only the first three are compared.
            const float* texel = &texels[(std::size_t{y} * 6 + mode) * 4];
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(texel[c], expected[c], 1e-6f) << "channel " << c;
            }
        }
    }
    // The CPU form itself: mode 1 shows reflectivity and encoded weight, 2 roughness, 3 the reflection, 4
    // its weight, anything else black.
    EXPECT_EQ(Frelk::Wexor::ResolveReflectionDebugColor(1, materials[0], reflections[0]),
              (std::array<float, 3>{0.25f, 0.75f, 0.0f}));
    // The expected colours here are written out by hand, so an error shared by the shader and the
    // CPU form would still be noticed. Mode 2 repeats the material's second value, 0.5, in all
    // three channels.
    EXPECT_EQ(Frelk::Wexor::ResolveReflectionDebugColor(2, materials[0], reflections[0]),
              (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Frelk::Wexor::ResolveReflectionDebugColor(3, materials[0], reflections[0]),
              (std::array<float, 3>{0.1f, 0.2f, 0.3f}));
    // The weight is the fourth value of the reflection, 0.4, shown as grey.
    EXPECT_EQ(Frelk::Wexor::ResolveReflectionDebugColor(4, materials[0], reflections[0]),
              (std::array<float, 3>{0.4f, 0.4f, 0.4f}));
    // Mode 5 lies one past the last defined mode and falls through to black.
    EXPECT_EQ(Frelk::Wexor::ResolveReflectionDebugColor(5, materials[0], reflections[0]),
              (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace wexor::test
