// The ambient-occlusion composite and debug GLSL libraries run on lavapipe over a grid of occlusion and
// guide values (inside and outside [0, 1]) and compared with the CPU forms of the same formulas, so the
// shaders and the CPU agree wherever the values are numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/effects/AmbientOcclusionCompositeShaderLibrary.h"
#include "frelk/wexor/effects/AmbientOcclusionDebugShaderLibrary.h"
#include "frelk/wexor/effects/AmbientOcclusionVisibility.h"
#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::NriInteropAccess;

// Nine samples give eight steps of 0.1875. The kernel writes the divisor out as 8.0, so a change
// here must be made there as well.
constexpr std::uint32_t kSize = 9;

// The inputs of texel (x, y): occlusion and alpha from -0.25 to 1.25; the ambient guide's alpha selects the
// per-channel response on odd rows.
float Ao(std::uint32_t x) {
    // For x = 3 this is 3 / 8 * 1.5 - 0.25 = 0.3125. The grid values are exact in binary, so the
    // CPU and the shader start from identical inputs.
    return static_cast<float>(x) / (kSize - 1) * 1.5f - 0.25f;
}
float Alpha(std::uint32_t y) {
    return static_cast<float>(y) / (kSize - 1) * 1.5f - 0.25f;
}
std::array<float, 4> AmbientGuide(std::uint32_t y) {
    // The colours cover a value inside the range, one above 1 and one below 0. The alphas 0.49 and
    // 0.5 lie close together, so a slight shift of the selecting threshold would change some rows.
    return {0.25f, 2.0f, -1.0f, y % 2 == 1 ? 0.5f : 0.49f};
}

// Builds one compute shader from the two libraries and a `main` that recomputes the grid inputs.
// It packs eight results per texel into two images, and the channel order here is the one the test
// reads back. Texel (0, 0) is written a second time so that the y and z of the unpacked normal are
// checked too, combined in one channel.
std::string Kernel() {
    return "#version 450\nlayout(local_size_x = 1, local_size_y = 1) in;\n"
           "layout(set = 0, binding = 0, rgba32f) uniform writeonly image2D scalar_out;\n"
           "layout(set = 0, binding = 1, rgba32f) uniform writeonly image2D rgb_out;\n" +
           Frelk::Wexor::AmbientOcclusionCompositeShaderLibrary() + Frelk::Wexor::AmbientOcclusionDebugShaderLibrary() +
           R"glsl(
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    float ao = float(p.x) / 8.0 * 1.5 - 0.25;
    float alpha = float(p.y) / 8.0 * 1.5 - 0.25;
    vec4 guide = vec4(0.25, 2.0, -1.0, (p.y % 2) == 1 ? 0.5 : 0.49);
    vec3 rgb = wexor_ambient_occlusion_visibility_rgb(ao, alpha, guide);
    imageStore(scalar_out, p, vec4(wexor_ambient_occlusion_visibility(ao, alpha),
                                   wexor_scene_ambient_occlusion_visibility(ao, alpha),
                                   wexor_ambient_occlusion_response(alpha), rgb.x));
    vec3 unpacked = wexor_ambient_occlusion_debug_color(3u + uint(p.y % 3), mxao_debug_pack_normal(vec3(ao, alpha, -ao)));
    imageStore(rgb_out, p, vec4(rgb.y, rgb.z, unpacked.x, wexor_ambient_occlusion_debug_color(7u, ao).x));
    if (p.x == 0 && p.y == 0) {
        imageStore(rgb_out, p, vec4(rgb.y, rgb.z, unpacked.y * 1000.0 + unpacked.z, 0.0));
    }
}
)glsl";
}

// Adds nothing but a suite name of its own.
class PassLavapipeAmbientOcclusionLibraries : public PassLavapipeTest {};

TEST_F(PassLavapipeAmbientOcclusionLibraries, TheShadersAgreeWithTheCpuFormulas) {
    const std::string source = Kernel();
    std::vector<std::uint32_t> spirv;
    // Compiled at run time because the source is assembled from library strings.
    ASSERT_TRUE(vulkan::CompilesToValidSpirv(source, vulkan::ShaderStage::Compute, "ao_libraries.comp", &spirv,
                                             vulkan::TargetEnvironment::Vulkan1_2));
    const ::nri::CoreInterface& core = *NriInteropAccess::Core(context);
    ::nri::Device& device = *NriInteropAccess::Device(context);
    ::nri::PipelineLayout* layout = Frelk::Wexor::CreateNriComputePipelineLayout(core, device, 0, 2, 16);
    ASSERT_NE(layout, nullptr);
    ::nri::ComputePipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout;
    pipelineDesc.shader.bytecode = spirv.data();
    // Size in bytes; a SPIR-V word has four.
    pipelineDesc.shader.size = spirv.size() * 4;
    ::nri::Pipeline* pipeline = nullptr;
    ASSERT_EQ(core.CreateComputePipeline(device, pipelineDesc, pipeline), ::nri::Result::SUCCESS);
    const auto scalar = Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT);
    const auto rgb = Image(kSize, kSize, VK_FORMAT_R32G32B32A32_SFLOAT);
    ::nri::DescriptorPoolDesc poolDesc;
    // Holds exactly the one set used here: two storage images and the sampler.
    poolDesc.descriptorSetMaxNum = 1;
    poolDesc.storageTextureMaxNum = 2;
    poolDesc.samplerMaxNum = 1;
    ::nri::DescriptorPool* pool = nullptr;
    ::nri::DescriptorSet* set = nullptr;
    ASSERT_EQ(core.CreateDescriptorPool(device, poolDesc, pool), ::nri::Result::SUCCESS);
    ASSERT_EQ(core.AllocateDescriptorSets(*pool, *layout, 0, &set, 1), ::nri::Result::SUCCESS);
    // The shared layout ends with a sampler the kernel does not read; lavapipe binds every range, so it is
    // written too.
    ::nri::Descriptor* sampler = nullptr;
    ASSERT_EQ(core.CreateSampler(device, ::nri::SamplerDesc{}, sampler), ::nri::Result::SUCCESS);
    // Follows the range order of the layout: bindings 0 and 1 are the images, then comes the
    // sampler. Each update below fills the range at its own index.
    const ::nri::Descriptor* views[] = {NriInteropAccess::TextureView(context, scalar.image, true),
                                        NriInteropAccess::TextureView(context, rgb.image, true), sampler};
    const ::nri::DescriptorRangeUpdateDesc updates[] = {{&views[0], 1, 0}, {&views[1], 1, 0}, {&views[2], 1, 0}};
    core.UpdateDescriptorRanges(*set, 0, 3, updates);
    for (VkImage image : {scalar.image, rgb.image}) {
        // Starting from `Undefined` gives up any old contents, which is fine because the dispatch
        // writes every texel.
        ASSERT_TRUE(Barrier(image, ResourceAccess::Undefined, ResourceAccess::ComputeStorage));
    }
    ::nri::CommandBuffer& commandBuffer = *NriInteropAccess::CommandBuffer(context, 0);
    core.CmdSetDescriptorPool(commandBuffer, *pool);
    core.CmdSetPipelineLayout(commandBuffer, ::nri::BindPoint::COMPUTE, *layout);
    core.CmdSetPipeline(commandBuffer, *pipeline);
    core.CmdSetDescriptorSet(commandBuffer, 0, *set);
    // The kernel's group size is 1 x 1, so this runs one invocation per texel and needs no bounds
    // check in the shader.
    core.CmdDispatch(commandBuffer, {kSize, kSize, 1});
    for (VkImage image : {scalar.image, rgb.image}) {
        // Matches the state given to the readbacks below.
        ASSERT_TRUE(Barrier(image, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead));
    }
    const std::vector<float> scalars = Floats(Read(scalar.image, ResourceAccess::ShaderRead, kSize, kSize, 16));
    const std::vector<float> colours = Floats(Read(rgb.image, ResourceAccess::ShaderRead, kSize, kSize, 16));
    Submit();
    for (std::uint32_t y = 0; y < kSize; ++y) {
        for (std::uint32_t x = 0; x < kSize; ++x) {
            SCOPED_TRACE(testing::Message() << "ao " << Ao(x) << " alpha " << Alpha(y));
            // Four floats per texel in row order: texel (2, 1) starts at (1 * 9 + 2) * 4 = 44.
            const float* s = &scalars[(y * kSize + x) * 4];
            const float* c = &colours[(y * kSize + x) * 4];
            const auto expectedRgb =
                Frelk::Wexor::ResolveAmbientOcclusionVisibilityRgb(Ao(x), Alpha(y), AmbientGuide(y));
            EXPECT_NEAR(s[0], Frelk::Wexor::ResolveAmbientOcclusionVisibility(Ao(x), Alpha(y)), 1e-6f);
            EXPECT_NEAR(s[1], Frelk::Wexor::ResolveSceneAmbientOcclusionVisibility(Ao(x), Alpha(y)), 1e-6f);
            EXPECT_NEAR(s[2], Frelk::Wexor::DecodeAmbientOcclusionResponse(Alpha(y)), 1e-6f);
            EXPECT_NEAR(s[3], expectedRgb[0], 1e-6f);
            EXPECT_NEAR(c[0], expectedRgb[1], 1e-6f);
            EXPECT_NEAR(c[1], expectedRgb[2], 1e-6f);
            // The first two channels were checked above, as the second write repeats them. The
            // third holds y * 1000 + z, about 376.471 + 0.622 = 377.093; the factor also magnifies
            // rounding, hence the wider tolerance. The last is a constant 0, so the grey check is
            // skipped.
            if (x == 0 && y == 0) {
                // (-0.25, -0.25, 0.25) packs to (96, 96, 79) of (255, 255, 127).
                EXPECT_NEAR(c[2], 96.0f / 255.0f * 1000.0f + 79.0f / 127.0f, 1e-3f);
                continue;
            }
            // Mirrors the 8-bit packing of x: an occlusion of 0.125 maps to 0.5625, then 143.4375,
            // and is stored as 143 / 255. Values above 1 clamp, so 1.25 gives 1. The row does not
            // enter, as views 3, 4 and 5 must all unpack the same x.
            const float packedX = std::round(std::clamp(Ao(x) * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f) / 255.0f;
            EXPECT_NEAR(c[2], packedX, 1e-6f) << "debug view " << 3 + y % 3;
            EXPECT_NEAR(c[3], std::clamp(Ao(x), 0.0f, 1.0f), 1e-6f) << "grey view";
        }
    }
    // Runs after `Submit`, when the recorded commands no longer need these objects. The descriptor
    // set has no call of its own because it goes with its pool.
    core.DestroyDescriptorPool(pool);
    core.DestroyDescriptor(sampler);
    core.DestroyPipeline(pipeline);
    core.DestroyPipelineLayout(layout);
    context.DestroyOwnedTexture(scalar.image);
    context.DestroyOwnedTexture(rgb.image);
}

}  // namespace
}  // namespace wexor::test
