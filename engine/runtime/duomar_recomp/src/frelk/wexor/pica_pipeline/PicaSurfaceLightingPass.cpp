// The surface lighting atlas pass: its resources, their lifetime, and the per-frame request walk.
#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/pica_pipeline/PicaSurfaceLightingPassImpl.h"

namespace Frelk::RendererDuomar {
namespace {

// Every failed Vulkan call in these helpers throws this one text, so the log line shows that setup
// failed but not at which call.
constexpr const char* kResourceFailure = "native surface lighting Vulkan resource failure";
// Both bits are required, because the atlas is rendered to and then sampled. A format reporting
// 0x80 alone, attachment without sampling, is rejected.
constexpr VkFormatFeatureFlags kAtlasFeatures =
    VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;  // 0x81

// Turns a failed result into an exception, so the helpers below need no cleanup of their own:
// Initialize catches it and calls Shutdown. Anything but VK_SUCCESS counts as failure.
void Check(VkResult result) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(kResourceFailure);
    }
}

// The list is in order of preference: 32-bit floats per channel first, 16-bit floats as the
// fallback. If neither has both features the throw makes Initialize return false.
VkFormat ChooseFormat(const PicaSurfaceLightingPass::FormatFeatureQuery& query) {
    for (const VkFormat format : {VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT}) {
        if ((query(format) & kAtlasFeatures) == kAtlasFeatures) {
            return format;
        }
    }
    throw std::runtime_error("surface floating-point atlas unsupported");
}

// Makes the set layout, the pipeline layout built on it, and the pool for both slots. Each handle
// goes straight into pass, so Shutdown can release it if a later call throws.
void CreateLayouts(PicaSurfaceLightingPass::Impl& pass) {
    std::array<VkDescriptorSetLayoutBinding, 2> bindings{};
    // Each set has two uniform buffers, one per stage. Binding numbers may have gaps, so 0 and 16
    // need only two entries; they must agree with the numbers the shaders declare.
    bindings[0] = {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr};
    bindings[1] = {16, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    auto setInfo = VkStruct<VkDescriptorSetLayoutCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
    setInfo.bindingCount = static_cast<std::uint32_t>(bindings.size());
    setInfo.pBindings = bindings.data();
    Check(vkCreateDescriptorSetLayout(pass.device, &setInfo, nullptr, &pass.setLayout));
    // Without coefficients only the vertex stage sees 16 bytes; with them both stages share 32
    // bytes. Code that pushes constants has to name the same stage flags as the range, so it must
    // follow the same switch.
    VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, 16};
    if (pass.coefficients) {
        range = {VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 32};
    }
    auto layoutInfo = VkStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &pass.setLayout;
    layoutInfo.pushConstantRangeCount = 1;
    layoutInfo.pPushConstantRanges = &range;
    Check(vkCreatePipelineLayout(pass.device, &layoutInfo, nullptr, &pass.pipelineLayout));
    // Two slots times two uniform buffers per set gives the factor 4. If a set gains another
    // buffer, this factor has to grow with it.
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 4 * kPicaSurfaceLightingSetsPerSlot};
    auto poolInfo = VkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
    // Enough sets for both slots, allocated once in CreateSlot. The pool is created without the
    // flag for freeing single sets, so they live until the pool is destroyed.
    poolInfo.maxSets = 2 * kPicaSurfaceLightingSetsPerSlot;
    poolInfo.poolSizeCount = 1;
    poolInfo.pPoolSizes = &size;
    Check(vkCreateDescriptorPool(pass.device, &poolInfo, nullptr, &pass.pool));
}

// Makes a render pass with one colour attachment per atlas layer and the sampler for reading the
// atlas. It needs pass.format and pass.layerCount, so both are set before this runs.
void CreateRenderPassAndSampler(PicaSurfaceLightingPass::Impl& pass) {
    std::array<VkAttachmentDescription, 3> attachments{};
    std::array<VkAttachmentReference, 3> references{};
    // Only the first layerCount entries are filled, and the same count is passed below, so the
    // zeroed rest of the arrays is not read.
    for (std::uint32_t i = 0; i < pass.layerCount; ++i) {
        // Initial and final layout are the same, so the render pass makes no transition. The image
        // must already be in the attachment layout when the pass begins, and needs a barrier
        // afterwards before it is sampled. The clear on load drops the earlier contents.
        attachments[i] = {0,
                          pass.format,
                          VK_SAMPLE_COUNT_1_BIT,
                          VK_ATTACHMENT_LOAD_OP_CLEAR,
                          VK_ATTACHMENT_STORE_OP_STORE,
                          VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                          VK_ATTACHMENT_STORE_OP_DONT_CARE,
                          VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        // Reference i names attachment i, so fragment output location i lands in atlas layer i.
        references[i] = {i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = pass.layerCount;
    subpass.pColorAttachments = references.data();
    auto info = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = pass.layerCount;
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    Check(vkCreateRenderPass(pass.device, &info, nullptr, &pass.renderPass));
    auto samplerInfo = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    // Nearest filtering returns one stored texel without mixing in its neighbours. kAtlasFeatures
    // does not ask for linear filtering, so a linear sampler would need that feature bit checked
    // too.
    samplerInfo.magFilter = VK_FILTER_NEAREST;
    samplerInfo.minFilter = VK_FILTER_NEAREST;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    Check(vkCreateSampler(pass.device, &samplerInfo, nullptr, &pass.sampler));
}

// Makes a colour view of mip level 0 over the given layers. The caller owns the view and must
// store it where Shutdown will find it.
VkImageView CreateView(VkDevice device, VkImage image, VkFormat format, VkImageViewType type, std::uint32_t firstLayer,
                       std::uint32_t layers) {
    auto info = VkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = image;
    info.viewType = type;
    info.format = format;
    info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, firstLayer, layers};
    VkImageView view = VK_NULL_HANDLE;
    Check(vkCreateImageView(device, &info, nullptr, &view));
    return view;
}

// Fills one of the two slots with its descriptor sets, atlas image, memory, views and framebuffer.
// The pool, set layout and render pass must exist already. Handles are written to the slot as they
// are made, so a throw halfway leaves them for Shutdown to release.
void CreateSlot(PicaSurfaceLightingPass::Impl& pass, PicaSurfaceLightingSlot& slot) {
    std::array<VkDescriptorSetLayout, kPicaSurfaceLightingSetsPerSlot> layouts;
    // The allocation takes one layout per set, so the same layout is repeated for all of them.
    layouts.fill(pass.setLayout);
    auto allocation = VkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
    allocation.descriptorPool = pass.pool;
    allocation.descriptorSetCount = kPicaSurfaceLightingSetsPerSlot;
    allocation.pSetLayouts = layouts.data();
    Check(vkAllocateDescriptorSets(pass.device, &allocation, slot.sets.data()));
    VkImageCreateInfo imageInfo =
        Image2DCreateInfo(pass.format, {kPicaSurfaceLightingAtlasWidth, kPicaSurfaceLightingAtlasHeight}, 1,
                          VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    // The atlas layers share one image: three with coefficients, otherwise one.
    imageInfo.arrayLayers = pass.layerCount;
    Check(vkCreateImage(pass.device, &imageInfo, nullptr, &slot.image));
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(pass.device, slot.image, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(pass.physicalDevice, &memory);
    // memoryTypeCount stands for "none found", as valid indices lie below it. The loop stops at
    // the first type that the image allows and that is device-local: with memoryTypeBits 0b110 and
    // only type 2 device-local, the result is 2.
    std::uint32_t type = memory.memoryTypeCount;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount && type == memory.memoryTypeCount; ++i) {
        if ((requirements.memoryTypeBits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) != 0) {
            type = i;
        }
    }
    if (type == memory.memoryTypeCount) {
        throw std::runtime_error("native surface lighting device-local memory unavailable");
    }
    auto memoryInfo = VkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    memoryInfo.allocationSize = requirements.size;
    memoryInfo.memoryTypeIndex = type;
    Check(vkAllocateMemory(pass.device, &memoryInfo, nullptr, &slot.memory));
    // Memory has to be bound before views of the image are made, so this stays ahead of
    // CreateView.
    Check(vkBindImageMemory(pass.device, slot.image, slot.memory, 0));
    // This view spans all layers and is the one View returns for sampling; the single-layer views
    // below serve only as framebuffer attachments.
    slot.arrayView = CreateView(pass.device, slot.image, pass.format, VK_IMAGE_VIEW_TYPE_2D_ARRAY, 0, pass.layerCount);
    for (std::uint32_t i = 0; i < pass.layerCount; ++i) {
        slot.layerViews[i] = CreateView(pass.device, slot.image, pass.format, VK_IMAGE_VIEW_TYPE_2D, i, 1);
    }
    auto framebufferInfo = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    framebufferInfo.renderPass = pass.renderPass;
    framebufferInfo.attachmentCount = pass.layerCount;
    framebufferInfo.pAttachments = slot.layerViews.data();
    framebufferInfo.width = kPicaSurfaceLightingAtlasWidth;
    framebufferInfo.height = kPicaSurfaceLightingAtlasHeight;
    // Each attachment is a view of one layer, so the framebuffer itself has one layer even when
    // the image has three.
    framebufferInfo.layers = 1;
    Check(vkCreateFramebuffer(pass.device, &framebufferInfo, nullptr, &slot.framebuffer));
}

}  // namespace

PicaSurfaceLightingPass::PicaSurfaceLightingPass() : impl_(std::make_unique<Impl>()) {}

PicaSurfaceLightingPass::~PicaSurfaceLightingPass() {
    Shutdown();
}

// The query is read only in Initialize, so it has to be set before that call to matter. Shutdown
// keeps it, and an empty one falls back to asking the physical device.
void PicaSurfaceLightingPass::SetFormatFeatureQuery(FormatFeatureQuery query) {
    impl_->formatQuery = std::move(query);
}

// Builds everything the pass needs, or nothing: on failure it logs, releases what was made and
// returns false. It can be called again, for example to switch coefficients, since it starts with
// Shutdown.
bool PicaSurfaceLightingPass::Initialize(VkPhysicalDevice physicalDevice, VkDevice device,
                                         Renderer::CachedPassShaderCompiler* compiler, bool coefficients,
                                         VkPipelineCache pipelineCache) {
    // This must precede the assignments below: it needs the old device to destroy the old handles,
    // and then resets all of Impl except the query.
    Shutdown();
    Impl& pass = *impl_;
    pass.physicalDevice = physicalDevice;
    // The device is stored before anything is created, because Shutdown destroys handles only when
    // pass.device is set.
    pass.device = device;
    pass.compiler = compiler;
    pass.pipelineCache = pipelineCache;
    pass.coefficients = coefficients;
    pass.layerCount = coefficients ? 3 : 1;
    try {
        if (device == VK_NULL_HANDLE || physicalDevice == VK_NULL_HANDLE || compiler == nullptr) {
            throw std::runtime_error(kResourceFailure);
        }
        FormatFeatureQuery query = pass.formatQuery;
        if (!query) {
            query = [physicalDevice](VkFormat format) {
                VkFormatProperties properties{};
                vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
                return properties.optimalTilingFeatures;
            };
        }
        pass.format = ChooseFormat(query);
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physicalDevice, &properties);
        // The lower bound of 1 keeps the alignment from ever being 0.
        pass.uniformAlignment = std::max<VkDeviceSize>(1, properties.limits.minUniformBufferOffsetAlignment);
        const char* dump = std::getenv("KESTROWE_SURFACE_LIGHTING_DUMP");
        pass.dumpDirectory = dump != nullptr ? std::filesystem::path(dump) : std::filesystem::path();
        // The order matters: slots allocate their sets from the pool made here, and their
        // framebuffers refer to the render pass made next.
        CreateLayouts(pass);
        CreateRenderPassAndSampler(pass);
        for (PicaSurfaceLightingSlot& slot : pass.slots) {
            CreateSlot(pass, slot);
        }
        pass.initialized = true;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Native surface lighting initialization: %s\n", failure.what());
        Shutdown();
        return false;
    }
    return true;
}

// Destroys the objects and returns Impl to its defaults. It does no waiting itself, so the caller
// must make sure the device has finished with them. A second call finds a null device and destroys
// nothing.
void PicaSurfaceLightingPass::Shutdown() {
    Impl& pass = *impl_;
    if (VkDevice device = pass.device; device != VK_NULL_HANDLE) {
        for (const auto& [key, pipeline] : pass.pipelines) {
            // Null entries are pipelines whose creation failed; they stay in the map as a memory
            // of that failure.
            if (pipeline != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, pipeline);
        }
        for (PicaSurfaceLightingSlot& slot : pass.slots) {
            // Users go before what they use: framebuffer, then views, then image, then its memory.
            if (slot.framebuffer != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, slot.framebuffer);
            for (VkImageView view : slot.layerViews) {
                if (view != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, view);
            }
            if (slot.arrayView != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, slot.arrayView);
            if (slot.image != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, slot.image);
            if (slot.memory != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, slot.memory);
        }
        if (pass.sampler != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, pass.sampler);
        if (pass.renderPass != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, pass.renderPass);
        if (pass.pipelineLayout != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, pass.pipelineLayout);
        // The sets go with their pool.
        if (pass.pool != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, pass.pool);
        if (pass.setLayout != VK_NULL_HANDLE) VulkanReleaseQueue::DestroyNow(device, pass.setLayout);
    }
    // The query comes from the caller and not from the device, so it is carried across the reset.
    // The reset also empties the pipeline map, whose handles have just been destroyed.
    FormatFeatureQuery query = std::move(pass.formatQuery);
    pass = Impl{};
    pass.formatQuery = std::move(query);
}

bool PicaSurfaceLightingPass::Initialized() const {
    return impl_->initialized;
}

VkFormat PicaSurfaceLightingPass::Format() const {
    // VK_FORMAT_UNDEFINED until Initialize has chosen a format, and again after Shutdown.
    return impl_->format;
}

std::uint32_t PicaSurfaceLightingPass::LayerCount() const {
    return impl_->layerCount;
}

VkImageView PicaSurfaceLightingPass::View(std::uint32_t frameSlot) const {
    // The low bit picks one of the two slots, so frame 4 reads slot 0 and frame 5 slot 1. The view
    // is null while the pass is not initialized.
    return impl_->slots[frameSlot & 1].arrayView;
}

VkSampler PicaSurfaceLightingPass::Sampler() const {
    return impl_->sampler;
}

}  // namespace Frelk::RendererDuomar
