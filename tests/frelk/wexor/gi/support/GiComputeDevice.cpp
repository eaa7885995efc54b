/*
 * Creates and keeps the Vulkan layouts and compute pipelines that runners on one device share. A
 * request for a pipeline goes through LayoutOf first, which finds or makes the entry in layouts_
 * for that list of descriptor types; the pipeline is then looked up or built inside the same
 * entry. Callers receive bare handles that stay owned by this object, so they must not destroy
 * them. The destructor releases them after waiting for the device to go idle.
 */
#include "tests/frelk/wexor/gi/support/GiComputeDevice.h"

#include <gtest/gtest.h>

#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::gi {

GiComputeDevice::GiComputeDevice()
    : librariesBefore_(vulkan::LoadedLibraries()), device_({.synchronizationValidation = true}) {
    // librariesBefore_ is declared before device_ and so is initialised first; swapping the two
    // members would put the libraries loaded by device creation into the "before" set.
    vulkan::PinLibrariesLoadedSince(librariesBefore_);
}

// The runners using the device are gone by now; what they ran has finished.
GiComputeDevice::~GiComputeDevice() {
    const VkDevice device = device_.Device();
    if (device == VK_NULL_HANDLE) {
        return;
    }
    vkDeviceWaitIdle(device);
    for (const auto& [types, layouts] : layouts_) {
        for (const auto& [words, pipeline] : layouts.pipelines) {
            vkDestroyPipeline(device, pipeline, nullptr);
        }
        // This handle may be null when its creation failed; Vulkan ignores null in destroy calls,
        // and the set layout beside it still has to go.
        vkDestroyPipelineLayout(device, layouts.layout.pipeline, nullptr);
        vkDestroyDescriptorSetLayout(device, layouts.layout.set, nullptr);
    }
}

GiComputeDevice::Layout GiComputeDevice::LayoutOf(const std::vector<VkDescriptorType>& types) {
    // The key is the whole ordered list: {uniform, storage} and {storage, uniform} are two
    // entries, because a type's position is its binding number.
    const auto found = layouts_.find(types);
    if (found != layouts_.end()) {
        return found->second.layout;
    }
    const VkDevice device = device_.Device();
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (std::uint32_t i = 0; i < types.size(); ++i) {
        bindings.push_back({i, types[i], 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
    }
    Layout layout;
    VkDescriptorSetLayoutCreateInfo set{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set.bindingCount = static_cast<std::uint32_t>(bindings.size());
    set.pBindings = bindings.data();
    VkResult result = vkCreateDescriptorSetLayout(device, &set, nullptr, &layout.set);
    EXPECT_EQ(result, VK_SUCCESS) << "vkCreateDescriptorSetLayout";
    if (result != VK_SUCCESS) {
        return {};
    }
    VkPipelineLayoutCreateInfo pipeline{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    pipeline.setLayoutCount = 1;
    pipeline.pSetLayouts = &layout.set;
    result = vkCreatePipelineLayout(device, &pipeline, nullptr, &layout.pipeline);
    EXPECT_EQ(result, VK_SUCCESS) << "vkCreatePipelineLayout";
    // Kept even when the pipeline layout failed, so that the set layout is destroyed with the device.
    layouts_[types].layout = layout;
    return layout.pipeline != VK_NULL_HANDLE ? layout : Layout{};
}

VkPipeline GiComputeDevice::PipelineOf(const std::vector<VkDescriptorType>& types,
                                       const std::vector<std::uint32_t>& words) {
    const Layout layout = LayoutOf(types);
    if (layout.pipeline == VK_NULL_HANDLE) {
        return VK_NULL_HANDLE;
    }
    // LayoutOf has succeeded, so the entry exists and this lookup inserts nothing.
    std::map<std::vector<std::uint32_t>, VkPipeline>& pipelines = layouts_[types].pipelines;
    const auto found = pipelines.find(words);
    if (found != pipelines.end()) {
        return found->second;
    }
    const VkDevice device = device_.Device();
    VkShaderModuleCreateInfo module{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes, not words: 300 words give 1200.
    module.codeSize = words.size() * sizeof(std::uint32_t);
    module.pCode = words.data();
    VkShaderModule shader = VK_NULL_HANDLE;
    VkResult result = vkCreateShaderModule(device, &module, nullptr, &shader);
    EXPECT_EQ(result, VK_SUCCESS) << "vkCreateShaderModule";
    if (result != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    VkComputePipelineCreateInfo pipeline{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
    pipeline.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
    pipeline.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline.stage.module = shader;
    pipeline.stage.pName = "main";
    pipeline.layout = layout.pipeline;
    VkPipeline created = VK_NULL_HANDLE;
    result = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipeline, nullptr, &created);
    EXPECT_EQ(result, VK_SUCCESS) << "vkCreateComputePipelines";
    // The pipeline holds what it needs of the module.
    vkDestroyShaderModule(device, shader, nullptr);
    if (result == VK_SUCCESS) {
        pipelines.emplace(words, created);
    }
    // Vulkan sets the handle to null on failure, and since nothing was stored, the next request
    // tries again.
    return created;
}

}  // namespace wexor::test::gi
