/*
 * Builds the compute pipeline that turns a scene's guide images into the input buffers of the
 * diffuse GI pass, and records one dispatch of it. Create makes the set layout, pipeline layout
 * and pipeline from ready SPIR-V, and Destroy releases them. RecordDiffuseGiAdapter then points
 * the caller's descriptor set at the guide views and the pass's buffers, orders the dispatch after
 * earlier compute work and issues it. The binding numbers are shared by the set layout, the
 * descriptor writes and the shader text, so they have to change together.
 */
#include "frelk/wexor/passes/DiffuseGiAdapterKernel.h"

#include <array>
#include <chrono>
#include <utility>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk::Wexor {

namespace {

constexpr std::uint32_t kSpirvMagic = 0x07230203u;
// Id of the pass buffer that is bound wherever a buffer the shader declares does not exist in the
// pass.
constexpr std::uint32_t kStandInBuffer = 26;
// Bindings 4-9, 11 and 12 and the GI pass buffers they write.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> kBufferBindings = {
    {{4, 0}, {5, 1}, {6, 2}, {7, 3}, {8, 4}, {9, 7}, {11, 8}, {12, 9}}};

// Has to agree with kBufferBindings: the layout takes its descriptor types from here while the
// writes take theirs from the table, and Vulkan requires the two to match. The remaining bindings,
// 0 to 3 and 10, are sampled images.
bool IsBufferBinding(std::uint32_t binding) {
    return (binding >= 4 && binding <= 9) || binding == 11 || binding == 12;
}

}  // namespace

// Replaces whatever an earlier call built, so it can be called again with new SPIR-V. On failure
// it returns false with the partly made objects released and the handles null.
bool DiffuseGiAdapterKernel::Create(VkDevice device, std::span<const std::uint32_t> spirv) {
    Destroy();
    device_ = device;
    // A SPIR-V header is five words long, so shorter input is refused, and the size test runs
    // before the first word is read.
    if (device == VK_NULL_HANDLE || spirv.size() <= 4 || spirv[0] != kSpirvMagic) {
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    std::array<VkDescriptorSetLayoutBinding, kBindingCount> bindings{};
    for (std::uint32_t i = 0; i < kBindingCount; ++i) {
        bindings[i] = {i, IsBufferBinding(i) ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1,
                       VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = kBindingCount;
    setInfo.pBindings = bindings.data();
    const VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(DiffuseGiAdapterParams)};
    VkShaderModule module = VK_NULL_HANDLE;
    VkShaderModuleCreateInfo moduleInfo{};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    moduleInfo.codeSize = spirv.size_bytes();
    moduleInfo.pCode = spirv.data();
    // Each step runs only if the one before it succeeded, because the pipeline layout needs the
    // set layout and the pipeline needs both the pipeline layout and the module.
    bool made = vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout_) == VK_SUCCESS;
    if (made) {
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &setLayout_;
        layoutInfo.pushConstantRangeCount = 1;
        layoutInfo.pPushConstantRanges = &range;
        made = vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipelineLayout_) == VK_SUCCESS;
    }
    made = made && vkCreateShaderModule(device, &moduleInfo, nullptr, &module) == VK_SUCCESS;
    if (made) {
        VkComputePipelineCreateInfo pipelineInfo{};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipelineInfo.stage = {};
        pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = pipelineLayout_;
        made = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline_) == VK_SUCCESS;
    }
    // The module is needed only while the pipeline is being created, so it goes on success and on
    // failure alike.
    if (module != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device, module);
    }
    if (!made) {
        Destroy();
        return false;
    }
    creationMilliseconds_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return true;
}

// Clearing the handles makes a second call harmless. device_ is kept, and the early return covers
// a kernel that was never given a device.
void DiffuseGiAdapterKernel::Destroy() {
    if (device_ == VK_NULL_HANDLE) {
        return;
    }
    if (pipeline_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device_, pipeline_);
    }
    if (pipelineLayout_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device_, pipelineLayout_);
    }
    if (setLayout_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device_, setLayout_);
    }
    pipeline_ = VK_NULL_HANDLE;
    pipelineLayout_ = VK_NULL_HANDLE;
    setLayout_ = VK_NULL_HANDLE;
}

// Every false return comes before the descriptor update and the first command, so a refused call
// leaves the set and the command buffer untouched. The guide images must be in
// SHADER_READ_ONLY_OPTIMAL when the dispatch runs.
bool RecordDiffuseGiAdapter(VkDevice device, VkCommandBuffer commandBuffer, const DiffuseGiAdapterKernel& kernel,
                            VkDescriptorSet set, const DiffuseGiGuideViews& views,
                            const Renderer::DiffuseGi::DiffuseGiPass& pass, const DiffuseGiAdapterParams& params) {
    // A normal guide is required only when the shading outputs are asked for.
    const bool shading = (params.scale[3] & kDiffuseGiShadingOutputs) != 0;
    if (set == VK_NULL_HANDLE || kernel.Pipeline() == VK_NULL_HANDLE || views.depth == VK_NULL_HANDLE ||
        views.geometry == VK_NULL_HANDLE || views.surface == VK_NULL_HANDLE || views.motion == VK_NULL_HANDLE ||
        (shading && views.normal == VK_NULL_HANDLE)) {
        return false;
    }
    using Renderer::DiffuseGi::PassResourceId;
    const Renderer::DiffuseGi::DiffuseGiBuffer standIn = pass.Buffer(static_cast<PassResourceId>(kStandInBuffer));
    std::array<VkDescriptorBufferInfo, kBufferBindings.size()> buffers{};
    for (std::size_t i = 0; i < kBufferBindings.size(); ++i) {
        Renderer::DiffuseGi::DiffuseGiBuffer buffer =
            pass.Buffer(static_cast<PassResourceId>(kBufferBindings[i].second));
        if (buffer.buffer == VK_NULL_HANDLE) {
            buffer = standIn;
        }
        if (buffer.buffer == VK_NULL_HANDLE) {
            return false;
        }
        buffers[i] = {buffer.buffer, 0, VK_WHOLE_SIZE};
    }
    // Without shading outputs the normal view may be null, so the surface view fills binding 10 to
    // keep the descriptor valid.
    const VkImageView normal = views.normal != VK_NULL_HANDLE ? views.normal : views.surface;
    const std::array<std::pair<std::uint32_t, VkImageView>, 5> imageBindings = {
        {{0, views.depth}, {1, views.geometry}, {2, views.surface}, {3, views.motion}, {10, normal}}};
    std::array<VkDescriptorImageInfo, imageBindings.size()> images{};
    // The five image writes come first and the eight buffer writes follow. The whole array is
    // submitted, so together they must fill kBindingCount entries.
    std::array<VkWriteDescriptorSet, DiffuseGiAdapterKernel::kBindingCount> writes{};
    for (std::size_t i = 0; i < imageBindings.size(); ++i) {
        images[i] = {VK_NULL_HANDLE, imageBindings[i].second, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i] = {};
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = set;
        writes[i].dstBinding = imageBindings[i].first;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        writes[i].pImageInfo = &images[i];
    }
    for (std::size_t i = 0; i < kBufferBindings.size(); ++i) {
        VkWriteDescriptorSet& write = writes[imageBindings.size() + i];
        write = {};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = kBufferBindings[i].first;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = &buffers[i];
    }
    // Unless the layout allows updates after binding, Vulkan forbids this while a pending command
    // buffer still uses the set, so the caller needs a set that the GPU has finished with.
    vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);

    VkMemoryBarrier barrier{};

    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    // Earlier compute reads and writes of these buffers finish before the adapter overwrites them.
    // Nothing is recorded after the dispatch, so ordering the readers of the outputs is up to the
    // caller.
    barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0,
                         1, &barrier, 0, nullptr, 0, nullptr);
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, kernel.Pipeline());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, kernel.PipelineLayout(), 0, 1, &set, 0,
                            nullptr);
    vkCmdPushConstants(commandBuffer, kernel.PipelineLayout(), VK_SHADER_STAGE_COMPUTE_BIT, 0,
                       sizeof(DiffuseGiAdapterParams), &params);
    // Rounds up to whole 8x8 groups: a width of 1920 gives 240 groups and 1921 gives 241. The
    // shader returns early for the texels beyond the extent.
    vkCmdDispatch(commandBuffer, (params.extent[0] + 7) / 8, (params.extent[1] + 7) / 8, 1);
    return true;
}

}  // namespace Frelk::Wexor
