// Shadow 2D targets of the legacy rendering API: R32_UINT colour targets of encoded depth with a depth
// attachment, the pass that encodes clip-space occluder triangles into one, and the binding of a target
// for the mode -3 programs that sample it. The encode pass takes the legacy framebuffer, viewport and
// scissor for as long as it is open, so ordinary legacy draws are dropped meanwhile. The render pass and
// the depth-encode pipeline belong to the legacy rendering API (LegacyRenderingApi.h).
#include <array>
#include <stdexcept>
#include <utility>

#include "frelk/backends/vulkan/GraphicsPipelineStates.h"
#include "frelk/backends/vulkan/SpirvShaderModule.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingApi.h"
#include "frelk/backends/vulkan/legacy/LegacyRenderingFront.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderResolution.h"
#include "frelk/backends/vulkan/shadow2d/Shadow2dDepthEncode.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {
namespace {

// The one unit BindWexorShadow2dTexture accepts.
constexpr unsigned int kShadow2dTextureUnit = 6;
constexpr VkFormatFeatureFlags kShadow2dFormatFeatures =
    VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;

// Formats that combine depth and stencil get both aspects in the view, the others depth alone.
VkImageAspectFlags DepthViewAspect(VkFormat format) {
    if (format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT) {
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    return VK_IMAGE_ASPECT_DEPTH_BIT;
}

// Texels hold encoded integers, so blending neighbours would give meaningless values; nearest
// filtering returns them unchanged. Clamping keeps lookups past the border on the edge texels, and
// maxLod 0 fits the single mip level.
VkSamplerCreateInfo NearestClampedSampler() {
    VkSamplerCreateInfo info = VkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = 0.0f;
    return info;
}

// Serves as both the render area and the scissor of the encode pass, so the two always cover the
// same whole target.
VkRect2D TargetArea(const OffscreenFramebufferRecord& record) {
    return {{0, 0}, {record.width, record.height}};
}

}  // namespace

bool LegacyRenderingFront::SupportsWexorShadow2dR32uiPipeline() const {
    return legacy_->SupportsWexorShadow2dR32uiPipeline();
}

bool LegacyRenderingApi::SupportsWexorShadow2dR32uiPipeline() const {
    if (device_.physicalDevice == VK_NULL_HANDLE) {
        return false;
    }
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(device_.physicalDevice, VK_FORMAT_R32_UINT, &properties);
    // Comparing with the full mask demands both features; a plain nonzero test would accept a
    // format that can be sampled but not rendered to.
    return (properties.optimalTilingFeatures & kShadow2dFormatFeatures) == kShadow2dFormatFeatures;
}

// Turns an existing framebuffer entry into a Shadow2D target of the wanted size, or keeps it if it
// already is one. It never adds an entry: an unknown id returns false, as do ids below 1,
// multisampling and a device without the format.
bool LegacyRenderingApi::RefreshWexorShadow2dTarget(const LegacyRenderingFrame& frame, int id, unsigned int width,
                                                    unsigned int height, unsigned int msaa, bool renderTarget,
                                                    bool hasDepth) {
    if (!renderTarget || msaa > 1 || id < 1 || !SupportsWexorShadow2dR32uiPipeline()) {
        return false;
    }
    const auto found = framebuffers2d_.find(id);
    if (found == framebuffers2d_.end()) {
        return false;
    }
    OffscreenFramebufferRecord& record = found->second;
    // Sizes 0 and 1 both become 1, since Vulkan does not allow an image with a zero extent.
    const std::uint32_t w = width < 2 ? 1 : width;
    const std::uint32_t h = height < 2 ? 1 : height;
    // A full match keeps the images along with the depth encoded in them, so calling this
    // repeatedly with the same arguments costs no wait.
    if (record.framebuffer != VK_NULL_HANDLE && record.width == w && record.height == h &&
        record.hasDepth == hasDepth && record.r32uiTarget) {
        return true;
    }
    ++shadow2dTargetRefreshes_;
    // Submitted work may still use the old images, so the GPU has to finish first. A frame
    // awaiting presentation has a fence to wait on; otherwise the whole device is drained.
    if (frame.presentPending) {
        CheckVk(vkWaitForFences(device_.device, 1, &frame.inFlightFence, VK_TRUE, UINT64_MAX),
                "vkWaitForFences(recreate WEXOR Shadow2D framebuffer)");
    } else {
        CheckVk(vkDeviceWaitIdle(device_.device), "vkDeviceWaitIdle(recreate WEXOR Shadow2D framebuffer)");
    }
    DestroyOffscreenFramebuffer(record);
    // The destroy call above resets the whole record, so the flag has to be set after it. With
    // hasDepth false the creation below returns false and leaves a marked record without images,
    // which binding and encoding both refuse.
    record.r32uiTarget = true;
    return CreateWexorShadow2dFramebuffer(record, frame.depthFormat, w, h, hasDepth);
}

// Fills an empty record: the handles are overwritten without being released, so old ones must be
// destroyed beforehand. Colour image, view and sampler come first, then the depth image, and last
// the framebuffer that joins both views.
bool LegacyRenderingApi::CreateWexorShadow2dFramebuffer(OffscreenFramebufferRecord& record, VkFormat depthFormat,
                                                        std::uint32_t width, std::uint32_t height, bool hasDepth) {
    if (!hasDepth || !SupportsWexorShadow2dR32uiPipeline()) {
        return false;
    }
    // The framebuffer below is created against this render pass, so it has to exist by then.
    CreateWexorShadow2dRenderPass(depthFormat);
    LegacyRenderingHost& host = Host();
    const VkExtent2D extent = {width, height};
    // Transfer destination is needed for the initial clear, sampling for the programs that read
    // the target, and colour attachment for the encode pass.
    const VkImageCreateInfo colorInfo = Image2DCreateInfo(
        VK_FORMAT_R32_UINT, extent, 1,
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    record.colorImage = host.CreateDeviceImage(colorInfo, &record.colorMemory, "WEXOR Shadow2D");
    record.colorView = host.CreateImageView(record.colorImage, VK_FORMAT_R32_UINT, VK_IMAGE_ASPECT_COLOR_BIT, 1,
                                            "WEXOR Shadow2D color");
    const VkSamplerCreateInfo samplerInfo = NearestClampedSampler();
    CheckVk(vkCreateSampler(device_.device, &samplerInfo, nullptr, &record.sampler), "vkCreateSampler(WEXOR Shadow2D)");

    // A target no pass has encoded yet reads as farthest depth with full coverage: nothing is shadowed.
    host.TransitionImageLayout(record.colorImage, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // The clear sits between the two transitions because vkCmdClearColorImage needs the image in
    // the transfer layout named in the call.
    const VkCommandBuffer commandBuffer = host.BeginImmediateCommands();
    VkClearColorValue clear{};
    // An unsigned integer format takes its clear value from the uint32 member of the union, not
    // from the float one.
    clear.uint32[0] = Renderer::kShadow2dClearTexel;
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdClearColorImage(commandBuffer, record.colorImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
    host.EndImmediateCommands(commandBuffer);
    // The render pass expects the colour image in the shader-read layout when it begins, so the
    // target must be left in it even before its first encode pass.
    host.TransitionImageLayout(record.colorImage, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);

    // No transition or clear is needed for depth: the render pass takes the image from the
    // undefined layout and clears it on load.
    const VkImageCreateInfo depthInfo =
        Image2DCreateInfo(depthFormat, extent, 1, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    record.depthImage = host.CreateDeviceImage(depthInfo, &record.depthMemory, "WEXOR Shadow2D");
    record.depthView =
        host.CreateImageView(record.depthImage, depthFormat, DepthViewAspect(depthFormat), 1, "WEXOR Shadow2D depth");

    // The order has to match the render pass, where attachment 0 is colour and attachment 1 is
    // depth.
    const std::array<VkImageView, 2> attachments = {record.colorView, record.depthView};
    VkFramebufferCreateInfo info = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    info.renderPass = shadow2dRenderPass_;
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.width = width;
    info.height = height;
    info.layers = 1;
    CheckVk(vkCreateFramebuffer(device_.device, &info, nullptr, &record.framebuffer),
            "vkCreateFramebuffer(WEXOR Shadow2D)");
    // Recorded once the framebuffer exists; the next refresh compares against these values to
    // decide whether it can keep the target.
    record.width = width;
    record.height = height;
    record.r32uiTarget = true;
    record.hasDepth = true;
    return true;
}

// Passes the handles to the release queue with users ahead of what they use: framebuffer, views,
// images, then the memory behind each image. Null handles are skipped, so a record that was only
// partly built can be destroyed too. Without a device the record is just reset.
void LegacyRenderingApi::DestroyOffscreenFramebuffer(OffscreenFramebufferRecord& record) {
    if (device_.device != VK_NULL_HANDLE) {
        VulkanReleaseQueue& releaseQueue = Releases();
        if (record.framebuffer != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.framebuffer);
        }
        if (record.sampler != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.sampler);
        }
        if (record.colorView != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.colorView);
        }
        if (record.colorImage != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.colorImage);
        }
        if (record.colorMemory != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.colorMemory);
        }
        if (record.depthView != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.depthView);
        }
        if (record.depthImage != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.depthImage);
        }
        if (record.depthMemory != VK_NULL_HANDLE) {
            releaseQueue.Destroy(record.depthMemory);
        }
    }
    // Dropping the handles keeps a second call from releasing them again, and clearing the size
    // and flags forces the next refresh to rebuild.
    record = OffscreenFramebufferRecord{};
}

// Created once and then shared by all Shadow2D targets. Later calls return at once whatever format
// they pass, so the depth format of the first call holds until DestroyWexorShadow2dRenderPass.
void LegacyRenderingApi::CreateWexorShadow2dRenderPass(VkFormat depthFormat) {
    if (shadow2dRenderPass_ != VK_NULL_HANDLE) {
        return;
    }
    std::array<VkAttachmentDescription, 2> attachments{};
    // Colour starts and ends in the shader-read layout, so a target can be sampled between passes
    // without a barrier recorded by hand. The clear on load means each pass starts from the clear
    // value, not from older depth.
    attachments[0] = {0,
                      VK_FORMAT_R32_UINT,
                      VK_SAMPLE_COUNT_1_BIT,
                      VK_ATTACHMENT_LOAD_OP_CLEAR,
                      VK_ATTACHMENT_STORE_OP_STORE,
                      VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                      VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // Depth only sorts the occluders within one pass, so its old contents may be discarded at the
    // start and nothing is stored at the end.
    attachments[1] = {0,
                      depthFormat,
                      VK_SAMPLE_COUNT_1_BIT,
                      VK_ATTACHMENT_LOAD_OP_CLEAR,
                      VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                      VK_ATTACHMENT_STORE_OP_DONT_CARE,
                      VK_IMAGE_LAYOUT_UNDEFINED,
                      VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference color = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &color;
    subpass.pDepthStencilAttachment = &depth;
    constexpr VkPipelineStageFlags kFragmentTests =
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    // The first dependency holds the pass back until earlier fragment shader reads of the target
    // and earlier depth writes are done. The second makes the encoded colour visible to fragment
    // shaders that sample it afterwards; without it they could read stale texels.
    const std::array<VkSubpassDependency, 2> dependencies = {{
        {VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | kFragmentTests,
         kFragmentTests | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
         VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
         VK_DEPENDENCY_BY_REGION_BIT},
        {0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_DEPENDENCY_BY_REGION_BIT},
    }};
    VkRenderPassCreateInfo info = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = static_cast<std::uint32_t>(dependencies.size());
    info.pDependencies = dependencies.data();
    CheckVk(vkCreateRenderPass(device_.device, &info, nullptr, &shadow2dRenderPass_),
            "vkCreateRenderPass(WEXOR Shadow2D)");
}

// Builds the pipeline on first use and keeps it. It is compiled against the shared render pass, so
// that is ensured first; the call does nothing if the pass already exists.
void LegacyRenderingApi::CreateWexorShadow2dDepthEncodePipeline(VkFormat depthFormat, VkPipelineLayout layout) {
    if (shadow2dPipeline_ != VK_NULL_HANDLE) {
        return;
    }
    CreateWexorShadow2dRenderPass(depthFormat);
    const VkShaderModule vertex = CreateSpirvShaderModule(
        device_.device,
        shaders_.Compile(Renderer::BuildShadow2dDepthEncodeVertexShader(), true, "wexor_shadow2d_depth_encode.vert"));
    VkShaderModule fragment = VK_NULL_HANDLE;
    try {
        // Nothing else owns the vertex module yet, so if the fragment shader fails to compile it
        // has to be destroyed here before the exception goes on.
        fragment =
            CreateSpirvShaderModule(device_.device, shaders_.Compile(Renderer::BuildShadow2dDepthEncodeFragmentShader(),
                                                                     false, "wexor_shadow2d_depth_encode.frag"));
    } catch (...) {
        VulkanReleaseQueue::DestroyNow(device_.device, vertex);
        throw;
    }
    GraphicsPipelineStates states(vertex, fragment);
    // One vertex is four floats, 16 bytes, read as a single four-component position.
    const VkVertexInputBindingDescription binding = {0, 4 * sizeof(float), VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription position = {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};
    states.vertexInput.vertexBindingDescriptionCount = 1;
    states.vertexInput.pVertexBindingDescriptions = &binding;
    states.vertexInput.vertexAttributeDescriptionCount = 1;
    states.vertexInput.pVertexAttributeDescriptions = &position;
    states.rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    // Without culling, occluders are encoded whichever way their triangles wind.
    states.rasterization.cullMode = VK_CULL_MODE_NONE;
    states.rasterization.lineWidth = 1.0f;
    states.depth.depthTestEnable = VK_TRUE;
    states.depth.depthWriteEnable = VK_TRUE;
    // Together with the depth clear of 1.0 this keeps the nearest occluder for each texel,
    // whatever order the triangles arrive in.
    states.depth.depthCompareOp = VK_COMPARE_OP_LESS;
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT;  // the target has one channel
    states.blend.attachmentCount = 1;
    states.blend.pAttachments = &attachment;
    // Keeping the size out of the pipeline lets one pipeline serve targets of different sizes.
    const std::array<VkDynamicState, 2> dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    states.dynamic.dynamicStateCount = static_cast<std::uint32_t>(dynamicStates.size());
    states.dynamic.pDynamicStates = dynamicStates.data();
    const VkGraphicsPipelineCreateInfo info = states.CreateInfo(layout, shadow2dRenderPass_);
    const VkResult result =
        vkCreateGraphicsPipelines(device_.device, device_.pipelineCache, 1, &info, nullptr, &shadow2dPipeline_);
    // Shader modules are needed only while the pipeline is created. Destroying them before the
    // result is checked covers success and failure alike.
    VulkanReleaseQueue::DestroyNow(device_.device, vertex);
    VulkanReleaseQueue::DestroyNow(device_.device, fragment);
    if (result != VK_SUCCESS) {
        // A null handle lets a later call try again, and it is what the encode pass tests before
        // it begins.
        shadow2dPipeline_ = VK_NULL_HANDLE;
    }
    CheckVk(result, "vkCreateGraphicsPipelines(WEXOR Shadow2D depth encode)");
}

bool LegacyRenderingFront::BindWexorShadow2dTexture(int fb_id, unsigned int unit) {
    return legacy_->BindWexorShadow2dTexture(fb_id, unit);
}

// Stores only the id, not the view or sampler, so a target rebuilt after the binding is still
// found with its new handles. A refused call leaves the earlier binding in place.
bool LegacyRenderingApi::BindWexorShadow2dTexture(int fb_id, unsigned int unit) {
    if (unit != kShadow2dTextureUnit) {
        return false;
    }
    const auto found = framebuffers2d_.find(fb_id);
    if (found == framebuffers2d_.end() || !found->second.r32uiTarget || found->second.colorView == VK_NULL_HANDLE ||
        found->second.sampler == VK_NULL_HANDLE) {
        return false;
    }
    boundShadow2dTarget_ = fb_id;
    return true;
}

bool LegacyRenderingFront::SetWexorShadow2dShaderParameters(unsigned int bias, bool orthographic, bool invert) {
    return legacy_->SetWexorShadow2dShaderParameters(bias, orthographic, invert);
}

// Needs a Shadow2D program to be current, so the program has to be selected before the parameters
// are set; otherwise false is returned and the uniforms stay unchanged.
bool LegacyRenderingApi::SetWexorShadow2dShaderParameters(unsigned int bias, bool orthographic, bool invert) {
    if (currentProgram_ == nullptr || currentProgram_->specialMode != LegacyMode::kShadow2d) {
        return false;
    }
    // The cast keeps the bit pattern, so a bias of 0xFFFFFFFF arrives as -1.
    drawUniforms_.shadowTextureBias = static_cast<std::int32_t>(bias);
    drawUniforms_.shadowOrthographic = orthographic ? 1 : 0;
    drawUniforms_.shadowInvert = invert ? 1 : 0;
    return true;
}

// Looks the bound id up again at each use, because the target may have been rebuilt or removed
// since it was bound. The result refers to one shared record that the next call overwrites, so it
// should not be kept across calls.
const TextureRecord& LegacyRenderingApi::BoundWexorShadow2dTarget() {
    const auto found = framebuffers2d_.find(boundShadow2dTarget_);
    if (found == framebuffers2d_.end() || !found->second.r32uiTarget || found->second.colorView == VK_NULL_HANDLE ||
        found->second.sampler == VK_NULL_HANDLE) {
        throw std::runtime_error("WEXOR Vulkan Shadow2D shader has no bound R32UI shadow target");
    }
    shadow2dSampled_.width = found->second.width;
    shadow2dSampled_.height = found->second.height;
    shadow2dSampled_.view = found->second.colorView;
    shadow2dSampled_.sampler = found->second.sampler;
    return shadow2dSampled_;
}

// Opens the encode pass on a target prepared by RefreshWexorShadow2dTarget. Calls must run in the
// order start, draw, end, all within one active frame; a second start before the end returns
// false. The checks up to the framebuffer lookup fail without touching the command buffer.
bool LegacyRenderingFront::StartWexorShadow2dDepthEncodePass(int fb_id, unsigned int clear_value) {
    if (!State().frameActive || legacy_->shadow2DEncodeActive_ || !SupportsWexorShadow2dR32uiPipeline()) {
        return false;
    }
    const auto found = legacy_->framebuffers2d_.find(fb_id);
    if (found == legacy_->framebuffers2d_.end() || found->second.framebuffer == VK_NULL_HANDLE ||
        !found->second.r32uiTarget || !found->second.hasDepth) {
        return false;
    }
    const VkCommandBuffer commandBuffer = frontHost_->CurrentLegacyDrawFrame().commandBuffer;
    // Only a legacy pass that nothing has drawn into yet may be closed for the encode pass: reopening it
    // later clears the swapchain image again.
    if (State().renderPassOpen) {
        if (State().renderPassUsed) {
            return false;
        }
        // Render passes cannot nest, so the open legacy pass has to end before the encode pass can
        // begin.
        vkCmdEndRenderPass(commandBuffer);
        State().renderPassOpen = false;
    }
    // Made before any legacy state is saved or replaced, so a failure here leaves viewport,
    // scissor and current framebuffer as they were.
    legacy_->CreateWexorShadow2dDepthEncodePipeline(CallFrame().depthFormat,
                                                    frontHost_->CurrentLegacyDrawFrame().pipelineLayout);
    if (legacy_->Shadow2dPipeline() == VK_NULL_HANDLE) {
        return false;
    }
    const OffscreenFramebufferRecord& record = found->second;
    // Saved together with their valid flags, so that EndWexorShadow2dDepthEncodePass also brings
    // back a viewport or scissor that was not set.
    legacy_->shadow2dSavedLegacy_ = {State().viewport, State().viewportValid, State().scissor, State().scissorValid,
                                     legacy_->currentFramebuffer_};
    legacy_->currentFramebuffer_ = fb_id;
    legacy_->shadow2dEncodeTarget_ = fb_id;

    std::array<VkClearValue, 2> clears{};
    // Clear values follow the attachment order. Colour goes through the integer member because of
    // the target's format, and a depth of 1.0 is the farthest value, so anything nearer passes the
    // LESS test.
    clears[0].color.uint32[0] = clear_value;
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = legacy_->Shadow2dRenderPass();
    begin.framebuffer = record.framebuffer;
    begin.renderArea = TargetArea(record);
    begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    legacy_->shadow2DEncodeActive_ = true;

    // The shared state is replaced as well as the command buffer's, because the encoded draws read
    // their viewport and scissor back from it.
    State().viewport = {0.0f, 0.0f, static_cast<float>(record.width), static_cast<float>(record.height), 0.0f, 1.0f};
    State().viewportValid = true;
    State().scissor = TargetArea(record);
    State().scissorValid = true;
    const VkViewport viewport = {0.0f, 0.0f, static_cast<float>(record.width), static_cast<float>(record.height),
                                 0.0f, 1.0f};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &State().scissor);
    return true;
}

// Copies the triangles into the slot's arena and draws them with the encode pipeline. Input whose
// float count does not exactly match the triangle count is refused before anything is copied or
// recorded. Unlike ordinary draws it leaves renderPassUsed alone, so encoding does not stop
// another encode pass from starting later in the frame.
bool LegacyRenderingFront::DrawWexorShadow2dDepthEncodedTriangles(float* buffer, unsigned long buffer_length,
                                                                  unsigned long triangle_count) {
    if (!State().frameActive || triangle_count == 0 ||
        buffer_length != static_cast<std::uint64_t>(triangle_count) * Renderer::kShadow2dFloatsPerTriangle ||
        buffer == nullptr || !legacy_->shadow2DEncodeActive_ || legacy_->Shadow2dPipeline() == VK_NULL_HANDLE) {
        return false;
    }
    // The arena is shared with ordinary legacy draws of the same frame, so encoded triangles use
    // up the same space, and running out throws.
    const VkDeviceSize offset =
        CopyIntoVertexArena(buffer, buffer_length, "WEXOR Vulkan Shadow2D vertex arena exhausted");
    const VkCommandBuffer commandBuffer = frontHost_->CurrentLegacyDrawFrame().commandBuffer;
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, legacy_->Shadow2dPipeline());
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &frontHost_->CurrentLegacyDrawFrame().slot->vertexArena.buffer,
                           &offset);
    // Taken from the shared state at each draw, so a viewport or scissor changed since the pass
    // began applies to the triangles that follow.
    const std::array<float, 6>& v = State().viewport;
    const VkViewport viewport = {v[0], v[1], v[2], v[3], v[4], v[5]};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &State().scissor);
    vkCmdDraw(commandBuffer, static_cast<std::uint32_t>(3 * triangle_count), 1, 0, 0);
    return true;
}

// Closes the pass and restores what the start call saved. It does nothing when no encode pass is
// open, and it has to run while the frame is still active. The legacy pass is not reopened here;
// the next legacy draw does that through BeginRenderPassIfNeeded.
void LegacyRenderingFront::EndWexorShadow2dDepthEncodePass() {
    if (!State().frameActive || !legacy_->shadow2DEncodeActive_) {
        return;
    }
    vkCmdEndRenderPass(frontHost_->CurrentLegacyDrawFrame().commandBuffer);
    legacy_->shadow2DEncodeActive_ = false;
    // No target has the id -1, as refreshed targets start at 1.
    legacy_->shadow2dEncodeTarget_ = -1;
    legacy_->currentFramebuffer_ = legacy_->shadow2dSavedLegacy_.framebuffer;
    // Only the shared state is put back; the command buffer keeps the encode values until the next
    // legacy draw applies its dynamic viewport and scissor.
    State().viewport = legacy_->shadow2dSavedLegacy_.viewport;
    State().viewportValid = legacy_->shadow2dSavedLegacy_.viewportValid;
    State().scissor = legacy_->shadow2dSavedLegacy_.scissor;
    State().scissorValid = legacy_->shadow2dSavedLegacy_.scissorValid;
}

// The null handle makes the next encode pass build the pipeline anew. The render pass stays, since
// the framebuffers of existing targets were made with it.
void LegacyRenderingApi::DestroyWexorShadow2dPipeline() {
    if (device_.device != VK_NULL_HANDLE && shadow2dPipeline_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device_.device, shadow2dPipeline_);
        shadow2dPipeline_ = VK_NULL_HANDLE;
    }
}

void LegacyRenderingApi::DestroyWexorShadow2dRenderPass() {
    if (device_.device != VK_NULL_HANDLE && shadow2dRenderPass_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroyNow(device_.device, shadow2dRenderPass_);
    }
    // Cleared even without a device, so the next create call does not take an old handle for a
    // live render pass.
    shadow2dRenderPass_ = VK_NULL_HANDLE;
}

}  // namespace Frelk
