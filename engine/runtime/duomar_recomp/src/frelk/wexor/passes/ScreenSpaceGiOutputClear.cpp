/*
 * Zeroes a GI output image with a small compute shader, for frames in which nothing else fills it.
 * Create builds the pipeline and one pool holding a fixed number of descriptor sets for each frame
 * slot. Record then picks a set for the given view, writes it at most once per frame, and
 * dispatches over the requested size. The per-slot view lists are the shared state: a view's
 * position in its list is also the position of its descriptor set, so lists and sets have to stay
 * in step. Record refuses to run until Create has succeeded.
 */
#include "frelk/wexor/passes/ScreenSpaceGiOutputClear.h"

#include <algorithm>
#include <array>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk::Wexor {

namespace {

// The extent is pushed because the dispatch covers whole 8x8 groups and can run past the requested
// size. The early return drops those extra invocations, so no store is made outside the extent.
constexpr const char* kShader = R"(#version 450
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0, rgba16f) uniform writeonly image2D gi_output;

layout(push_constant) uniform ClearPush {
    uvec2 extent;
} clear_push;

void main() {
    uvec2 texel = gl_GlobalInvocationID.xy;
    if (texel.x >= clear_push.extent.x || texel.y >= clear_push.extent.y) {
        return;
    }
    imageStore(gi_output, ivec2(texel), vec4(0.0));
}
)";

constexpr std::uint32_t kSpirvMagic = 0x07230203u;

}  // namespace

const char* ScreenSpaceGiClearShader() {
    return kShader;
}

// Builds in dependency order and carries one flag through it, so the first failure skips the
// remaining steps and a single Destroy at the end cleans up. Calling it again on a live object
// replaces everything.
bool ScreenSpaceGiOutputClear::Create(VkDevice device, std::span<const std::uint32_t> spirv, std::uint32_t frameSlots) {
    Destroy();
    // A SPIR-V header is five words long, so anything of four words or fewer cannot be a module.
    // The magic word also rejects byte-swapped data before the driver sees it.
    if (device == VK_NULL_HANDLE || frameSlots == 0 || spirv.size() <= 4 || spirv[0] != kSpirvMagic) {
        return false;
    }
    // Stored before the first Vulkan object exists, because Destroy skips its releases while
    // device_ is null and a partly built pipeline would otherwise leak.
    device_ = device;
    const VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT,
                                               nullptr};
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setInfo.bindingCount = 1;
    setInfo.pBindings = &binding;
    const VkPushConstantRange range{VK_SHADER_STAGE_COMPUTE_BIT, 0, 2 * sizeof(std::uint32_t)};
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
    VkShaderModule module = VK_NULL_HANDLE;
    if (made) {
        VkShaderModuleCreateInfo moduleInfo{};
        moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        moduleInfo.codeSize = spirv.size_bytes();
        moduleInfo.pCode = spirv.data();
        made = vkCreateShaderModule(device, &moduleInfo, nullptr, &module) == VK_SUCCESS;
    }
    if (made) {
        VkComputePipelineCreateInfo pipelineInfo{};
        pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
        pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
        pipelineInfo.stage.module = module;
        pipelineInfo.stage.pName = "main";
        pipelineInfo.layout = pipelineLayout_;
        made = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline_) == VK_SUCCESS;
        // The module is needed just while the pipeline is being created, so it goes here whether
        // or not that creation succeeded.
        VulkanReleaseQueue::DestroyNow(device, module);
    }
    // Each set holds one storage image, so this number serves both as the pool's set limit and as
    // its descriptor count.
    const std::uint32_t setCount = frameSlots * kSetsPerSlot;
    if (made) {
        const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, setCount};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = setCount;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        made = vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool_) == VK_SUCCESS;
    }
    if (made) {
        const std::vector<VkDescriptorSetLayout> layouts(setCount, setLayout_);
        VkDescriptorSetAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocateInfo.descriptorPool = pool_;
        allocateInfo.descriptorSetCount = setCount;
        allocateInfo.pSetLayouts = layouts.data();
        sets_.assign(setCount, VK_NULL_HANDLE);
        made = vkAllocateDescriptorSets(device, &allocateInfo, sets_.data()) == VK_SUCCESS;
    }
    if (!made) {
        Destroy();
        return false;
    }
    slots_.assign(frameSlots, Slot{});
    return true;
}

// Returns false without recording anything when an argument is unusable or the slot has run out of
// sets for this frame. The view must be in the general layout when the dispatch runs.
bool ScreenSpaceGiOutputClear::Record(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, std::uint64_t frameSerial,
                                      VkImageView view, std::uint32_t width, std::uint32_t height) {
    if (!Valid() || commandBuffer == VK_NULL_HANDLE || view == VK_NULL_HANDLE || width == 0 || height == 0 ||
        frameSlot >= slots_.size()) {
        return false;
    }
    // The used flag is needed besides the serial: a slot that has not been touched yet could
    // otherwise match a first frame whose serial equals the default.
    Slot& slot = slots_[frameSlot];
    if (!slot.used || slot.frameSerial != frameSerial) {
        // A new frame on this slot: its earlier command buffer has completed.
        slot.views.clear();
        slot.frameSerial = frameSerial;
        slot.used = true;
    }
    const auto found = std::find(slot.views.begin(), slot.views.end(), view);
    const bool fresh = found == slot.views.end();
    // A view already listed is accepted even when the slot is full, since it needs no new set.
    if (fresh && slot.views.size() >= kSetsPerSlot) {
        return false;
    }
    // For a fresh view this equals the current list length, which is the place push_back fills
    // next. It is computed first because push_back may invalidate the iterator.
    const auto index = static_cast<std::size_t>(found - slot.views.begin());
    if (fresh) {
        slot.views.push_back(view);
    }
    // Sets are grouped by slot: the second view of slot 1 uses element kSetsPerSlot + 1.
    const VkDescriptorSet set = sets_[frameSlot * kSetsPerSlot + index];
    // A repeated view reuses its set unwritten, as the set may already be bound in the command
    // buffer being recorded.
    if (fresh) {
        const VkDescriptorImageInfo image{VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL};
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.dstBinding = 0;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        write.pImageInfo = &image;
        vkUpdateDescriptorSets(device_, 1, &write, 0, nullptr);
    }
    const std::array<std::uint32_t, 2> extent{width, height};
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout_, 0, 1, &set, 0, nullptr);
    vkCmdPushConstants(commandBuffer, pipelineLayout_, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(extent), extent.data());
    // Rounds up to whole groups: a width of 1920 gives 240 groups, and 1921 gives 241, which cover
    // 1928 texels, the last seven being skipped by the shader.
    vkCmdDispatch(commandBuffer, (width + 7) / 8, (height + 7) / 8, 1);
    return true;
}

void ScreenSpaceGiOutputClear::ForgetViews() {
    // The sets used in this frame stay taken until the slot's next frame: the command buffer being recorded
    // may have bound them, and rewriting a bound set would invalidate it.
    for (Slot& slot : slots_) {
        // The list lengths stay as they are, which is what keeps the sets taken. Record rejects a
        // null view, so these entries cannot match a later lookup.
        std::fill(slot.views.begin(), slot.views.end(), VK_NULL_HANDLE);
    }
}

// Works on a partly built object, as each handle is tested by itself, and on an empty one. It does
// not wait for the GPU, so work that uses the pipeline or sets must have finished.
void ScreenSpaceGiOutputClear::Destroy() {
    if (device_ != VK_NULL_HANDLE) {
        if (pool_ != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_, pool_);  // frees the sets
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
    }
    device_ = VK_NULL_HANDLE;
    pool_ = VK_NULL_HANDLE;
    pipeline_ = VK_NULL_HANDLE;
    pipelineLayout_ = VK_NULL_HANDLE;
    setLayout_ = VK_NULL_HANDLE;
    sets_.clear();
    slots_.clear();
}

}  // namespace Frelk::Wexor
