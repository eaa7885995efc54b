// Recording cost of a typical compute pass (layout, descriptor set, 32 bytes of root constants, pipeline,
// dispatch, a barrier batch over 8 textures) through the render interface stand-in, against the same
// Vulkan calls made directly, in the same run on lavapipe. The stand-in should stay within 1.5 times the
// direct cost. Run with VK_ICD_FILENAMES naming lavapipe when the machine has another driver.
#include <vulkan/vulkan.h>

#include <benchmark/benchmark.h>
#include <shaderc/shaderc.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "NriBenchSupport.h"
#include "platform/nri/NriObjects.h"

namespace {

// Records the same compute pass in two ways, through the nri interface table and with plain Vulkan
// calls, and times each loop. Both benchmarks take the one Rig from TheRig, whose base opens the
// command buffer and whose constructor then makes the textures, layout, set and pipeline. The
// direct variant reads the Vulkan handles out of those nri objects, so both sides use the same
// objects and the same buffer. Each iteration ends in Recorded, so the occasional restart weighs
// on both timings alike.
constexpr std::uint32_t kTextures = 8;

// The eight uints take 32 bytes of push constants, which is also the size of the root constant
// range and of kConstants. The r32ui image format goes with the R32_UINT textures.
const char* kShader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, r32ui) uniform writeonly uimage2D target;
layout(push_constant) uniform Constants { uint values[8]; } constants;
void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), uvec4(constants.values[0])); }
)";

using nri_bench::Fail;

// The recording device, the 8 storage textures, the stand-in's device and the pass objects made through it.
struct Rig : nri_bench::RecordingDevice {
    PFN_vkCmdPipelineBarrier2KHR barrier2 = nullptr;
    nri::Device* nriDevice = nullptr;
    nri::CoreInterface core{};
    nri::WrapperVKInterface wrapper{};
    nri::CommandBuffer* nriCommandBuffer = nullptr;
    std::array<nri::Texture*, kTextures> textures{};
    nri::Descriptor* view = nullptr;
    nri::PipelineLayout* layout = nullptr;
    nri::DescriptorPool* descriptorPool = nullptr;
    nri::DescriptorSet* set = nullptr;
    nri::Pipeline* pipeline = nullptr;

    Rig() : RecordingDevice("nri_bench") {
        // An extension command has to be fetched from the device; the direct benchmark calls it
        // through this pointer.
        barrier2 =
            reinterpret_cast<PFN_vkCmdPipelineBarrier2KHR>(vkGetDeviceProcAddr(device, "vkCmdPipelineBarrier2KHR"));
        CreateNriObjects();
    }

    void CreateNriObjects() {
        const nri::QueueFamilyVKDesc family{1, nri::QueueType::GRAPHICS, 0};
        const char* extension = "VK_KHR_synchronization2";
        nri::DeviceCreationVKDesc desc;
        desc.vkInstance = instance;
        desc.vkPhysicalDevice = physicalDevice;
        desc.vkDevice = device;
        desc.queueFamilies = &family;
        desc.queueFamilyNum = 1;
        desc.enabledExtensions = &extension;
        desc.enabledExtensionNum = 1;
        // The core and wrapper tables are empty until these calls fill them, so nothing may be
        // called through them before this check has passed.
        if (nriCreateDeviceFromVKDevice(desc, nriDevice) != nri::Result::SUCCESS ||
            nriGetInterface(*nriDevice, "CoreInterface", sizeof(core), &core) != nri::Result::SUCCESS ||
            nriGetInterface(*nriDevice, "WrapperVKInterface", sizeof(wrapper), &wrapper) != nri::Result::SUCCESS) {
            Fail("the stand-in refused the device");
        }
        // Wraps the command buffer that the base class has already begun instead of making a new
        // one, so both benchmarks append to the same recording.
        wrapper.CreateCommandBufferVK(*nriDevice, {commandBuffer, nri::QueueType::GRAPHICS}, nriCommandBuffer);
        for (nri::Texture*& texture : textures) {
            core.CreateCommittedTexture(*nriDevice, nri::MemoryLocation::DEVICE,
                                        {nri::TextureType::TEXTURE_2D, nri::TextureUsage::SHADER_RESOURCE_STORAGE,
                                         nri::Format::R32_UINT, 64, 64},
                                        texture);
        }
        // Just the first texture gets a view, since the shader writes one image; the other seven
        // take part in the barriers alone.
        core.CreateTexture2DView({textures[0], nri::Texture2DViewType::SHADER_RESOURCE_STORAGE_2D}, view);
        // One storage texture at binding 0 of set 0, matching the shader's declaration; the pool
        // below is sized for exactly this one set and one descriptor.
        const nri::DescriptorRangeDesc range{0, 1, nri::DescriptorType::STORAGE_TEXTURE, nri::Stage::COMPUTE_SHADER};
        const nri::DescriptorSetDesc setDesc{0, &range, 1};
        const nri::RootConstantDesc constants{0, 32, nri::Stage::COMPUTE_SHADER};
        core.CreatePipelineLayout(*nriDevice, {&constants, 1, &setDesc, 1}, layout);
        core.CreateDescriptorPool(*nriDevice, {.descriptorSetMaxNum = 1, .storageTextureMaxNum = 1}, descriptorPool);
        core.AllocateDescriptorSets(*descriptorPool, *layout, 0, &set, 1);
        const nri::Descriptor* descriptors[] = {view};
        const nri::DescriptorRangeUpdateDesc update{descriptors, 1, 0};
        core.UpdateDescriptorRanges(*set, 0, 1, &update);
        const std::vector<std::uint32_t> spirv =
            nri_bench::CompileGlsl(kShader, shaderc_compute_shader, "pass.comp", shaderc_env_version_vulkan_1_2);
        nri::ComputePipelineDesc pipelineDesc;
        pipelineDesc.pipelineLayout = layout;
        // The size is in bytes, four per SPIR-V word, and spirv has to stay alive until the
        // pipeline has been created.
        pipelineDesc.shader = {nri::Stage::COMPUTE_SHADER, spirv.data(), spirv.size() * 4, "main"};
        if (core.CreateComputePipeline(*nriDevice, pipelineDesc, pipeline) != nri::Result::SUCCESS) {
            Fail("the compute pipeline failed");
        }
    }

    // This body runs before the base destructor, so the nri objects go while the VkDevice still
    // exists. The nri device is destroyed last because the others were made from it. The
    // descriptor set has no call of its own since it came from the pool.
    ~Rig() {
        core.DestroyPipeline(pipeline);
        core.DestroyDescriptorPool(descriptorPool);
        core.DestroyPipelineLayout(layout);
        core.DestroyDescriptor(view);
        for (nri::Texture* texture : textures) {
            core.DestroyTexture(texture);
        }
        core.DestroyCommandBuffer(nriCommandBuffer);
        nriDestroyDevice(nriDevice);
    }
};

// Built on the first call and then kept until exit, so device creation and shader compilation
// happen once and stay outside the timed loops.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

const std::uint32_t kConstants[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void BM_ComputePassThroughStandIn(benchmark::State& state) {
    Rig& rig = TheRig();
    const nri::CoreInterface& core = rig.core;
    nri::CommandBuffer& commandBuffer = *rig.nriCommandBuffer;
    const nri::AccessLayoutStage storage{nri::Access::SHADER_RESOURCE_STORAGE, nri::Layout::SHADER_RESOURCE_STORAGE,
                                         nri::Stage::COMPUTE_SHADER};
    const nri::AccessLayoutStage read{nri::Access::SHADER_RESOURCE, nri::Layout::SHADER_RESOURCE,
                                      nri::Stage::COMPUTE_SHADER};
    for (auto _ : state) {
        // The layout comes first because the set and root constant calls name no layout of their
        // own; their index 0 refers to this one.
        core.CmdSetPipelineLayout(commandBuffer, nri::BindPoint::COMPUTE, *rig.layout);
        core.CmdSetDescriptorSet(commandBuffer, 0, *rig.set);
        core.CmdSetRootConstants(commandBuffer, 0, kConstants, sizeof(kConstants));
        core.CmdSetPipeline(commandBuffer, *rig.pipeline);
        // 8 x 8 groups of 8 x 8 invocations cover the 64 x 64 texture exactly.
        core.CmdDispatch(commandBuffer, {8, 8, 1});
        // Filling the eight descriptions is part of the timed work here, as it is in the direct
        // loop.
        std::array<nri::TextureBarrierDesc, kTextures> barriers{};
        for (std::uint32_t i = 0; i < kTextures; ++i) {
            barriers[i].texture = rig.textures[i];
            barriers[i].before = storage;
            barriers[i].after = read;
        }
        core.CmdBarrier(commandBuffer, {nullptr, 0, barriers.data(), kTextures});
        rig.Recorded();
    }
}
BENCHMARK(BM_ComputePassThroughStandIn);

void BM_ComputePassDirectVulkan(benchmark::State& state) {
    Rig& rig = TheRig();
    VkCommandBuffer commandBuffer = rig.commandBuffer;
    // The very Vulkan objects the stand-in made, read from behind its opaque types.
    const VkPipelineLayout vkLayout = rig.layout->layout;
    const VkDescriptorSet vkSet = rig.set->set;
    const VkPipeline vkPipeline = rig.pipeline->pipeline;
    std::array<VkImage, kTextures> images{};
    for (std::uint32_t i = 0; i < kTextures; ++i) {
        // Fetched before the loop so that the lookup through the interface does not count as
        // direct Vulkan cost.
        images[i] = reinterpret_cast<VkImage>(rig.core.GetTextureNativeObject(rig.textures[i]));
    }
    for (auto _ : state) {
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, vkLayout, 0, 1, &vkSet, 0, nullptr);
        vkCmdPushConstants(commandBuffer, vkLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(kConstants), kConstants);
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, vkPipeline);
        vkCmdDispatch(commandBuffer, 8, 8, 1);
        std::array<VkImageMemoryBarrier2, kTextures> barriers{};
        for (std::uint32_t i = 0; i < kTextures; ++i) {
            VkImageMemoryBarrier2& barrier = barriers[i];
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
            // The masks and layouts spell out by hand the storage and read states of the other
            // benchmark. Change both together, or the two loops no longer record equal work.
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
            barrier.srcAccessMask = VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = images[i];
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0,
                                        VK_REMAINING_ARRAY_LAYERS};
        }
        VkDependencyInfo dependency{};
        dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
        dependency.imageMemoryBarrierCount = kTextures;
        dependency.pImageMemoryBarriers = barriers.data();
        rig.barrier2(commandBuffer, &dependency);
        rig.Recorded();
    }
}
BENCHMARK(BM_ComputePassDirectVulkan);

}  // namespace
