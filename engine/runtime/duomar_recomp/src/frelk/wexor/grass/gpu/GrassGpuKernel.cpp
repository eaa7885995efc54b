/*
 * Builds and tears down the Vulkan objects of compute kernels whose bindings are all storage
 * buffers. The set layout comes first because both the pipeline layout and the pair of descriptor
 * sets are made from it, and the pipeline layout is in turn needed for each pipeline. No state is
 * kept here between calls: the handles belong to the caller, who later passes them to
 * DestroyGrassKernel. A failed creation or allocation throws std::runtime_error with the text that
 * the caller's message table holds for that step.
 */
#include "frelk/wexor/grass/gpu/GrassGpuKernel.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk::Wexor {

// Both handles are written through references as soon as they exist. If the pipeline layout fails,
// setLayout still holds a live handle that the caller has to destroy. With 8 bindings and 64 push
// bytes, the set has bindings 0 to 7 and the push range covers bytes 0 to 63.
void CreateGrassStorageLayouts(VkDevice device, std::uint32_t bindings, std::uint32_t pushBytes,
                               const GrassGpuKernelMessages& messages, VkDescriptorSetLayout& setLayout,
                               VkPipelineLayout& pipelineLayout) {
    std::vector<VkDescriptorSetLayoutBinding> entries(bindings);
    for (std::uint32_t i = 0; i < bindings; ++i) {
        entries[i] = {i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo setInfo =
        VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setInfo.bindingCount = bindings;
    setInfo.pBindings = entries.data();
    if (vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout) != VK_SUCCESS) {
        // The reference may be a member that is destroyed later, so it must not keep an undefined
        // value from the failed call.
        setLayout = VK_NULL_HANDLE;
        throw std::runtime_error(messages.setLayout);
    }
    const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes};
    VkPipelineLayoutCreateInfo layoutInfo =
        VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &push;
    if (vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout) != VK_SUCCESS) {
        pipelineLayout = VK_NULL_HANDLE;
        throw std::runtime_error(messages.pipelineLayout);
    }
}

VkDescriptorPool CreateGrassSetPairPool(VkDevice device, std::uint32_t bindings,
                                        const GrassGpuKernelMessages& messages) {
    // Descriptors are counted over the whole pool, not per set, so two sets of 8 bindings need 16.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2 * bindings};
    VkDescriptorPoolCreateInfo info =
        VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    info.maxSets = 2;
    info.poolSizeCount = 1;
    info.pPoolSizes = &size;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (vkCreateDescriptorPool(device, &info, nullptr, &pool) != VK_SUCCESS) {
        throw std::runtime_error(messages.pool);
    }
    return pool;
}

// The sets are not freed one by one; they go away when DestroyGrassKernel destroys their pool.
std::array<VkDescriptorSet, 2> AllocateGrassSetPair(VkDevice device, VkDescriptorPool pool,
                                                    VkDescriptorSetLayout setLayout,
                                                    const GrassGpuKernelMessages& messages) {
    // Vulkan reads one layout per requested set, so the same layout is listed twice.
    const std::array<VkDescriptorSetLayout, 2> layouts{setLayout, setLayout};
    std::array<VkDescriptorSet, 2> sets{};
    VkDescriptorSetAllocateInfo info =
        VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    info.descriptorPool = pool;
    info.descriptorSetCount = 2;
    info.pSetLayouts = layouts.data();
    if (vkAllocateDescriptorSets(device, &info, sets.data()) != VK_SUCCESS) {
        throw std::runtime_error(messages.sets);
    }
    return sets;
}

// Position in the span is the binding number: buffers[3] goes to binding 3, over its whole size.
// At most 16 buffers are written. Vulkan forbids updating a set like this while pending GPU work
// uses it, so the caller must know that the last use has finished.
void WriteGrassStorageSet(VkDevice device, VkDescriptorSet set, std::span<const VkBuffer> buffers) {
    constexpr std::size_t kMost = 16;
    std::array<VkDescriptorBufferInfo, kMost> infos{};
    std::array<VkWriteDescriptorSet, kMost> writes{};
    const auto count = static_cast<std::uint32_t>(std::min(buffers.size(), kMost));
    for (std::uint32_t i = 0; i < count; ++i) {
        infos[i] = {buffers[i], 0, VK_WHOLE_SIZE};
        writes[i] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        // Points into the fixed local array, which has to stay in place until
        // vkUpdateDescriptorSets has read it.
        writes[i].pBufferInfo = &infos[i];
    }
    vkUpdateDescriptorSets(device, count, writes.data(), 0, nullptr);
}

// Destroys at once, so the GPU must be done with these objects; the selector waits for the device
// to go idle first. Handles are swapped for null and the pool list is emptied, so a repeated call
// finds no old handle to destroy twice.
void DestroyGrassKernel(VkDevice device, std::span<VkPipeline> pipelines, VkPipelineLayout& pipelineLayout,
                        std::vector<VkDescriptorPool>& pools, VkDescriptorSetLayout& setLayout) {
    for (VkPipeline& pipeline : pipelines) {
        VulkanReleaseQueue::DestroyNow(device, std::exchange(pipeline, VK_NULL_HANDLE));
    }
    VulkanReleaseQueue::DestroyNow(device, std::exchange(pipelineLayout, VK_NULL_HANDLE));
    for (const VkDescriptorPool pool : pools) {
        VulkanReleaseQueue::DestroyNow(device, pool);
    }
    pools.clear();
    VulkanReleaseQueue::DestroyNow(device, std::exchange(setLayout, VK_NULL_HANDLE));
}

VkPipeline CreateGrassComputePipeline(VkDevice device, const std::vector<std::uint32_t>& words, VkPipelineLayout layout,
                                      VkPipelineCache pipelineCache, const GrassGpuKernelMessages& messages) {
    VkShaderModuleCreateInfo moduleInfo =
        VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    // Vulkan wants the code size in bytes: 100 words give 400.
    moduleInfo.codeSize = words.size() * sizeof(std::uint32_t);
    moduleInfo.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    // Empty code is rejected before the Vulkan call, because a code size of zero is not valid
    // there.
    if (words.empty() || vkCreateShaderModule(device, &moduleInfo, nullptr, &module) != VK_SUCCESS) {
        throw std::runtime_error(messages.shader);
    }
    VkComputePipelineCreateInfo info =
        VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage = VkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult created = vkCreateComputePipelines(device, pipelineCache, 1, &info, nullptr, &pipeline);
    // The module is needed only while the pipeline is being created. Destroying it before the
    // result is checked covers the failure path too.
    VulkanReleaseQueue::DestroyNow(device, module);
    if (created != VK_SUCCESS) {
        throw std::runtime_error(messages.pipeline);
    }
    return pipeline;
}

}  // namespace Frelk::Wexor
