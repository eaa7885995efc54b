// The fixed objects of native PICA draws and the scanout, and the release of everything the pipelines part
// keeps: the bridge lets go of a pipeline before the pipeline goes, and pipelines go before their layouts.
#include "frelk/backends/vulkan/pipelines/NativePicaPipelines.h"

#include <cstdint>
#include <vector>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"

namespace Frelk {

namespace {

// Builds two parallel sets of objects, one for PICA draws and one for the scanout: a descriptor
// set layout, then a pipeline layout over it with a single push constant range, and for the
// scanout also a sampler. The handles live in members, so teardown finds them by member and skips
// those that are null. Draw pipelines are kept apart in a table of records and can be dropped on
// their own while the layouts stay. Everything destroyed goes through the release queue rather
// than straight to a vkDestroy call.
constexpr std::uint32_t kPicaPushConstantBytes = 32;
// Vulkan guarantees at least 128 bytes of push constants, so this block needs no limit check, but
// a larger one would.
constexpr std::uint32_t kScanoutPushConstantBytes = 128;

VkDescriptorSetLayoutBinding Binding(std::uint32_t binding, VkDescriptorType type, VkShaderStageFlags stage) {
    return {binding, type, 1, stage, nullptr};
}

// The 19 bindings every PICA draw pipeline is built on; 7 to 9, 11, 14, 22 to 25 and 28 do not exist.
// Binding 27 is the point shadow atlas, which every program with surface lighting declares.
std::vector<VkDescriptorSetLayoutBinding> PicaDrawBindings() {
    constexpr VkShaderStageFlags kVertex = VK_SHADER_STAGE_VERTEX_BIT;
    constexpr VkShaderStageFlags kFragment = VK_SHADER_STAGE_FRAGMENT_BIT;
    constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    constexpr VkDescriptorType kSampler = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    std::vector<VkDescriptorSetLayoutBinding> bindings = {
        Binding(0, kUniform, kVertex),
        Binding(4, kUniform, kFragment),
        Binding(5, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, kFragment),
        Binding(6, kUniform, kVertex),
        Binding(10, kSampler, kFragment),
        Binding(12, kUniform, kFragment),
        Binding(13, kSampler, kFragment),
        Binding(26, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kFragment),
    };
    // Eight bindings come from the list above, eight samplers from this loop and three uniform
    // buffers from the next, which makes the 19. Vulkan goes by the binding number, so the order
    // in the vector has no meaning.
    for (const std::uint32_t binding : {1u, 2u, 3u, 18u, 19u, 20u, 21u, 27u}) {
        bindings.push_back(Binding(binding, kSampler, kFragment));
    }
    for (const std::uint32_t binding : {15u, 16u, 17u}) {
        bindings.push_back(Binding(binding, kUniform, kFragment));
    }
    return bindings;
}

}  // namespace

// The order inside each set is fixed: a pipeline layout takes the address of its descriptor set
// layout member, so that member must be filled first. Each create writes over its member without
// looking at the old handle, so the members are expected to be empty on entry.
void NativePicaPipelines::CreateNativePicaLayouts(VkPhysicalDevice physicalDevice) {
    const VkDevice device = releaseQueue_.Device();
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(physicalDevice, &features);
    // This records what the adapter supports; the query itself enables nothing on the logical
    // device.
    nativePicaGeometryShaders_ = features.geometryShader == VK_TRUE;

    // The create info only points into this vector, so it has to live until the create call has
    // returned.
    const std::vector<VkDescriptorSetLayoutBinding> drawBindings = PicaDrawBindings();
    VkDescriptorSetLayoutCreateInfo drawSet =
        VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    drawSet.bindingCount = static_cast<std::uint32_t>(drawBindings.size());
    drawSet.pBindings = drawBindings.data();
    CheckVk(vkCreateDescriptorSetLayout(device, &drawSet, nullptr, &picaDescriptorSetLayout_),
            "vkCreateDescriptorSetLayout(native PICA)");
    // One range serves both stages, so a push into these bytes has to name the vertex and the
    // fragment stage together.
    const VkPushConstantRange drawPush{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                       kPicaPushConstantBytes};
    VkPipelineLayoutCreateInfo drawLayout =
        VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    drawLayout.setLayoutCount = 1;
    drawLayout.pSetLayouts = &picaDescriptorSetLayout_;
    drawLayout.pushConstantRangeCount = 1;
    drawLayout.pPushConstantRanges = &drawPush;
    CheckVk(vkCreatePipelineLayout(device, &drawLayout, nullptr, &picaPipelineLayout_),
            "vkCreatePipelineLayout(native PICA)");

    std::array<VkDescriptorSetLayoutBinding, Wexor::kPicaScanoutInputCount> scanoutBindings{};
    // The binding number is the array index, so the scanout inputs are numbered from 0 without
    // gaps.
    for (std::uint32_t binding = 0; binding < scanoutBindings.size(); ++binding) {
        scanoutBindings[binding] =
            Binding(binding, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT);
    }
    VkDescriptorSetLayoutCreateInfo scanoutSet =
        VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    scanoutSet.bindingCount = static_cast<std::uint32_t>(scanoutBindings.size());
    scanoutSet.pBindings = scanoutBindings.data();
    CheckVk(vkCreateDescriptorSetLayout(device, &scanoutSet, nullptr, &scanoutDescriptorSetLayout_),
            "vkCreateDescriptorSetLayout(native PICA scanout)");
    const VkPushConstantRange scanoutPush{VK_SHADER_STAGE_FRAGMENT_BIT, 0, kScanoutPushConstantBytes};
    // The copy keeps the counts of one set and one range, and only the two pointers are replaced.
    // Any other field set on the draw layout would carry over to the scanout too.
    VkPipelineLayoutCreateInfo scanoutLayout = drawLayout;
    scanoutLayout.pSetLayouts = &scanoutDescriptorSetLayout_;
    scanoutLayout.pPushConstantRanges = &scanoutPush;
    CheckVk(vkCreatePipelineLayout(device, &scanoutLayout, nullptr, &scanoutPipelineLayout_),
            "vkCreatePipelineLayout(native PICA scanout)");

    VkSamplerCreateInfo sampler = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    sampler.magFilter = VK_FILTER_LINEAR;
    sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Clamping keeps linear filtering at the picture's edge from blending in texels of the
    // opposite edge. It also means the border colour below is not sampled.
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.minLod = 0.0f;
    sampler.maxLod = 1000.0f;
    sampler.borderColor = static_cast<VkBorderColor>(0);
    CheckVk(vkCreateSampler(device, &sampler, nullptr, &scanoutSampler_), "vkCreateSampler(native PICA scanout)");
}

// The bridge is told about every record before the first pipeline is queued for destruction.
// DropOwned goes by record id and runs even when the record's own pipeline handle is null; the
// handle calls are skipped then.
void NativePicaPipelines::DestroyNativePicaPipelines() {
    for (const auto& [identity, record] : nativePicaPipelines_) {
        pipelineBridge_.DropOwned(record.id);
        if (record.pipeline != VK_NULL_HANDLE) {
            pipelineBridge_.Drop(record.pipeline);
        }
    }
    for (const auto& [identity, record] : nativePicaPipelines_) {
        if (record.pipeline != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(record.pipeline);
        }
    }
    // Clearing the table ends the life of every record, so a pointer to one must not be used
    // afterwards. The generation is replaced in the same call, so that a holder that compares
    // generations can tell.
    nativePicaPipelines_.clear();
    nativePicaPipelineGeneration_ = NewNativePicaPipelineGeneration();
}

// Each handle is nulled once it is queued, so a second call finds nothing to do. The table of draw
// pipelines is not touched here: DestroyNativePicaPipelines has to run first if those pipelines
// are to go before picaPipelineLayout_.
void NativePicaPipelines::DestroyNativePicaShaderObjects() {
    for (auto* pipelines : {&scanoutPipelines_, &scanoutOverlayPipelines_}) {
        for (VkPipeline& pipeline : *pipelines) {
            if (pipeline != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(pipeline);
                pipeline = VK_NULL_HANDLE;
            }
        }
    }
    if (scanoutSampler_ != VK_NULL_HANDLE) {
        releaseQueue_.Destroy(scanoutSampler_);
        scanoutSampler_ = VK_NULL_HANDLE;
    }
    for (VkPipelineLayout* layout : {&scanoutPipelineLayout_, &picaPipelineLayout_}) {
        if (*layout != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(*layout);
            *layout = VK_NULL_HANDLE;
        }
    }
    for (VkDescriptorSetLayout* layout : {&scanoutDescriptorSetLayout_, &picaDescriptorSetLayout_}) {
        if (*layout != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(*layout);
            *layout = VK_NULL_HANDLE;
        }
    }
}

}  // namespace Frelk
