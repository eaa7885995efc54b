// The native PICA render pass: which attachments the open pass carries, the two classic render pass
// variants (base and guided, with depth resolve under MSAA), the guides a target grows when the effects
// first need them, and opening and closing the one pass draws render inside. The two render passes belong
// to the native PICA targets (NativePicaTargets.h).
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {

namespace {

// Sizes the guided pass: 1 colour plus 6 guides gives 7 colour attachments. The format table below
// has one entry more, which only the dynamic rendering path reaches, when it attaches 8.
constexpr std::uint32_t kGuideCount = 6;

// Colour attachments 1 to 7 in attachment order: the six base guides, then the diffuse albedo guide.
constexpr std::array<VkFormat, kGuideCount + 1> kGuideFormats{
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM,    VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R8G8B8A8_UNORM,
    VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R16G16B16A16_UNORM,
};

// Decides whether a depth reference also names the stencil aspect; a depth-only format such as
// D32_SFLOAT must not name it.
bool HasStencil(VkFormat format) {
    return format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
}

std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// Describes one attachment that keeps its contents across passes. Load and store matter because
// the pass closes and reopens on the same target, for instance around a shadow storage clear, and
// earlier draws must survive that. Initial and final layout are the same, so the pass itself makes
// no layout change and the image must already be in the attachment layout when the pass begins.
VkAttachmentDescription2 Attachment(VkFormat format, VkSampleCountFlagBits samples, bool depth) {
    VkAttachmentDescription2 attachment =
        VkStruct<VkAttachmentDescription2>(VK_STRUCTURE_TYPE_ATTACHMENT_DESCRIPTION_2);
    attachment.format = format;
    attachment.samples = samples;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // A colour image has no stencil, so its stencil operations are ignored; for depth they keep
    // the stencil values from one pass to the next, like the depth values.
    attachment.stencilLoadOp = depth ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = depth ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    const VkImageLayout layout =
        depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.initialLayout = layout;
    attachment.finalLayout = layout;
    return attachment;
}

VkAttachmentReference2 Reference(std::uint32_t index, VkImageLayout layout, VkImageAspectFlags aspect) {
    VkAttachmentReference2 reference = VkStruct<VkAttachmentReference2>(VK_STRUCTURE_TYPE_ATTACHMENT_REFERENCE_2);
    reference.attachment = index;
    reference.layout = layout;
    reference.aspectMask = aspect;
    return reference;
}

}  // namespace

void GfxRenderingAPIVulkan::CheckNativeVk(VkResult result, const char* what) {
    CheckVk(result, what);
}

// Base: one colour attachment; guided: colour and the six guides. Under MSAA every attachment has a
// single-sample resolve copy after depth, and depth resolves into the last one.
void NativePicaTargets::CreateNativePicaRenderPass(VkFormat depthFormat, std::uint32_t sampleCount,
                                                   std::optional<VkResolveModeFlagBits> depthResolveMode) {
    // With both passes built, the arguments are not looked at: a new depth format, sample count or
    // resolve mode takes effect only after DestroyNativePicaRenderPasses. If just one of the two
    // exists, the call goes on and builds the other.
    if (baseRenderPass_ != VK_NULL_HANDLE && guidedRenderPass_ != VK_NULL_HANDLE) {
        return;
    }
    if (depthFormat == VK_FORMAT_UNDEFINED) {
        throw std::runtime_error("native PICA render pass requires a resolved depth format");
    }
    // The version 2 entry point is needed for the depth resolve, which is chained to a
    // VkSubpassDescription2. It is core from Vulkan 1.2 on, and the lookup gives null where the
    // device does not offer it.
    const auto create2 = reinterpret_cast<PFN_vkCreateRenderPass2>(vkGetDeviceProcAddr(device_, "vkCreateRenderPass2"));
    if (create2 == nullptr) {
        throw std::runtime_error("native PICA requires Vulkan vkCreateRenderPass2");
    }
    // The flag values equal the counts, so a plain cast works: 4 samples becomes
    // VK_SAMPLE_COUNT_4_BIT, whose value is 4. The count must be one of these powers of two.
    const auto samples = static_cast<VkSampleCountFlagBits>(sampleCount);
    const bool msaa = sampleCount != 1;
    const VkImageAspectFlags depthAspect =
        HasStencil(depthFormat) ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT : VK_IMAGE_ASPECT_DEPTH_BIT;
    // Builds a pass with n colour attachments. The indexes are 0 to n-1 for colour, n for depth
    // and, under MSAA, n+1 to 2n for the colour resolves and 2n+1 for the depth resolve. With n =
    // 7 that is 0 to 6, 7, 8 to 14 and 15, so 16 in all; without MSAA it stops at 7. Framebuffers
    // must list their views in the same order.
    const auto build = [&](std::uint32_t n, VkRenderPass& out) {
        if (out != VK_NULL_HANDLE) {
            return;
        }
        std::vector<VkAttachmentDescription2> attachments;
        std::vector<VkAttachmentReference2> colors;
        std::vector<VkAttachmentReference2> resolves;
        for (std::uint32_t i = 0; i < n; ++i) {
            attachments.push_back(Attachment(VK_FORMAT_R8G8B8A8_UNORM, samples, false));
            colors.push_back(Reference(i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_COLOR_BIT));
        }
        // Attachment 0 keeps the colour format; the guide table starts at attachment 1, hence the
        // shift by one.
        for (std::uint32_t i = 1; i < n; ++i) {
            attachments[i].format = kGuideFormats[i - 1];
        }
        attachments.push_back(Attachment(depthFormat, samples, true));
        if (msaa) {
            for (std::uint32_t i = 0; i < n; ++i) {
                // A copy, not a reference: the sample count changes only for the resolve side, and
                // the push_back below may move the vector's storage.
                VkAttachmentDescription2 resolve = attachments[i];
                resolve.samples = VK_SAMPLE_COUNT_1_BIT;
                attachments.push_back(resolve);
                resolves.push_back(
                    Reference(n + 1 + i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_ASPECT_COLOR_BIT));
            }
            VkAttachmentDescription2 depthResolve = attachments[n];
            depthResolve.samples = VK_SAMPLE_COUNT_1_BIT;
            attachments.push_back(depthResolve);
        }
        const VkAttachmentReference2 depth =
            Reference(n, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAspect);
        // Without MSAA this index lies past the list (3 with n = 1, where only 0 and 1 exist).
        // That does no harm, as the reference is reached only through resolveInfo, which is
        // chained under MSAA alone.
        const VkAttachmentReference2 depthResolveRef =
            Reference(2 * n + 1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, depthAspect);
        VkSubpassDescriptionDepthStencilResolve resolveInfo = VkStruct<VkSubpassDescriptionDepthStencilResolve>(
            VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_DEPTH_STENCIL_RESOLVE);
        resolveInfo.depthResolveMode = depthResolveMode.value_or(VK_RESOLVE_MODE_NONE);
        // Only depth is resolved; the stencil values stay in the multisampled image.
        resolveInfo.stencilResolveMode = VK_RESOLVE_MODE_NONE;
        resolveInfo.pDepthStencilResolveAttachment = &depthResolveRef;
        VkSubpassDescription2 subpass = VkStruct<VkSubpassDescription2>(VK_STRUCTURE_TYPE_SUBPASS_DESCRIPTION_2);
        subpass.pNext = msaa ? &resolveInfo : nullptr;
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = n;
        subpass.pColorAttachments = colors.data();
        subpass.pResolveAttachments = msaa ? resolves.data() : nullptr;
        subpass.pDepthStencilAttachment = &depth;
        constexpr VkAccessFlags kAttachmentAccess =
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        // The layouts never change here, so these two dependencies carry the ordering alone. The
        // first makes draws wait for whatever was recorded before the pass, and the second makes
        // the results visible to whatever follows, be it a sampling shader, a transfer or another
        // pass.
        std::array<VkSubpassDependency2, 2> dependencies{};
        dependencies[0] = VkStruct<VkSubpassDependency2>(VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2);
        dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[0].dstSubpass = 0;
        dependencies[0].srcStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        dependencies[0].srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        dependencies[0].dstStageMask =
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependencies[0].dstAccessMask = kAttachmentAccess;
        dependencies[1] = VkStruct<VkSubpassDependency2>(VK_STRUCTURE_TYPE_SUBPASS_DEPENDENCY_2);
        dependencies[1].srcSubpass = 0;
        dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
        // Vulkan counts multisample resolves, depth included, as colour attachment output, so this
        // mask covers them as well as the draws' own writes.
        dependencies[1].srcStageMask =
            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        dependencies[1].srcAccessMask =
            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependencies[1].dstStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
        dependencies[1].dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        VkRenderPassCreateInfo2 info = VkStruct<VkRenderPassCreateInfo2>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO_2);
        info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        info.dependencyCount = static_cast<std::uint32_t>(dependencies.size());
        info.pDependencies = dependencies.data();
        CheckVk(create2(device_, &info, nullptr, &out), "vkCreateRenderPass2(native PICA)");
    };
    build(1, baseRenderPass_);
    build(1 + kGuideCount, guidedRenderPass_);
}

// Sets both handles back to null, even without a device, so that the next create call builds them
// again. Vulkan allows this only once no submitted work still uses the passes.
void NativePicaTargets::DestroyNativePicaRenderPasses() {
    for (VkRenderPass* renderPass : {&guidedRenderPass_, &baseRenderPass_}) {
        if (device_ != VK_NULL_HANDLE && *renderPass != VK_NULL_HANDLE) {
            VulkanReleaseQueue::DestroyNow(device_, *renderPass);
        }
        *renderPass = VK_NULL_HANDLE;
    }
}

// Gives the guide bits that choose the shape of the pass. A dependency flush gets 0 and so draws
// into the colour attachment alone, whatever the effects ask for.
std::uint8_t GfxRenderingAPIVulkan::ActivePicaAttachmentRequirements() const {
    if (drawRecorder_.compositionSchedule_.Purpose() == RendererDuomar::PicaCompositionPurpose::DependencyFlush) {
        return 0;
    }
    return frameSettings_.frameEffects_.auxiliaryAttachmentMask;
}

// The backend's side: the frame and the backend's own pass, which the part's opening closes through the host.
void GfxRenderingAPIVulkan::BeginNativePicaRenderPass(NativePicaRenderTarget& target) {
    // Mostly the pass is still open on the target the draw before rendered into: the frame is built only when
    // opening the pass (or preparing its guides) has something to record.
    if (nativePicaTargets_.NativePicaRenderPassReadyOn(target, ActivePicaAttachmentRequirements())) {
        return;
    }
    nativePicaTargets_.BeginNativePicaRenderPass(picaSceneSteps_->PicaTargetFrame(), target);
}

// May be called with no pass open: the targets' side then returns without recording anything.
void GfxRenderingAPIVulkan::EndNativePicaRenderPass() {
    nativePicaTargets_.EndNativePicaRenderPass(picaSceneSteps_->PicaTargetFrame());
}

// Opens the one pass draws render inside, unless it is already open on the target with the same bits.
void NativePicaTargets::BeginNativePicaRenderPass(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target) {
    // Comes before the open check and the begin, because the begin reads the views and images of
    // the guides that the requirements call for.
    PrepareNativePicaTargetAttachments(frame, target);
    const std::uint8_t r = frame.attachmentRequirements;
    if (NativePicaRenderPassOpenOn(target, r)) {
        return;
    }
    // Vulkan does not allow one render pass inside another, so both the native pass, perhaps open
    // on another target or with other bits, and the backend's own pass must end first.
    EndNativePicaRenderPass(frame);
    Passes().host.EndLegacyRenderPassForNativePica();
    RecordNativePicaRenderPassBegin(frame, target);
    // Marked only after the begin was recorded. If that throws, the pass does not count as open
    // and a later end records no end command for it.
    MarkNativePicaRenderPassOpen(target, r);
}

// Records the begin through dynamic rendering when it is available, else through a classic render
// pass. The caller must have closed other passes and marks this one open afterwards.
void NativePicaTargets::RecordNativePicaRenderPassBegin(const NativePicaTargetFrame& frame,
                                                        NativePicaRenderTarget& target) {
    NativePicaTargetPasses& passes = Passes();
    const std::uint8_t r = frame.attachmentRequirements;
    const std::uint32_t slot = frame.frameSlot;
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    // ToonRaster opens inside NativePica; EndNativePicaRenderPass closes them in the reverse
    // order.
    passes.gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::NativePica, commandBuffer);
    passes.gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::ToonRaster, commandBuffer);
    passes.gpuProfiler.MarkNamed(
        slot, "native_pica_pass_" + std::to_string(target.width) + "x" + std::to_string(target.height), commandBuffer);
    if (passes.dynamicRendering.Available()) {
        const bool msaa = frame.sampleCount != 1;
        // Each pair holds the multisampled image and its single-sample partner. The order is the
        // attachment order: it must match kGuideFormats and the indexes that the fill and target
        // clears use.
        const std::array<std::pair<const NativePicaTargetImage*, const NativePicaTargetImage*>, 8> colors{{
            {&target.msaaColor, &target.color},
            {&target.msaaNormalGuide, &target.normalGuide},
            {&target.msaaMaterialGuide, &target.materialGuide},
            {&target.msaaRigidMotionGuide, &target.rigidMotionGuide},
            {&target.msaaAmbientGuide, &target.ambientGuide},
            {&target.msaaFogGuide, &target.fogGuide},
            {&target.msaaOutlineGeometryGuide, &target.outlineGeometryGuide},
            {&target.msaaDiffuseAlbedoGuide, &target.diffuseAlbedoGuide},
        }};
        Wexor::PicaDynamicRenderingTarget rendering;
        // A single guide bit brings in all six base guides, so the clears can address attachments
        // 1 to 6 whenever the mask is not 0. Mask 0 gives 1 attachment, a mask with the diffuse
        // albedo bit gives 8, and other masks give 7.
        rendering.colorAttachmentCount = r == 0 ? 1 : ((r & kNativePicaDiffuseAlbedoGuide) != 0 ? 8 : 7);
        for (std::uint32_t i = 0; i < rendering.colorAttachmentCount; ++i) {
            // Under MSAA draws go to the multisampled image and resolve into the single-sample
            // one; otherwise they go straight to the single-sample one.
            const NativePicaTargetImage& main = msaa ? *colors[i].first : *colors[i].second;
            rendering.colorViews[i] = main.view;
            rendering.colorImages[i] = main.image;
            if (msaa) {
                rendering.colorResolveViews[i] = colors[i].second->view;
                rendering.colorResolveImages[i] = colors[i].second->image;
            }
            rendering.colorFormats[i] = i == 0 ? VK_FORMAT_R8G8B8A8_UNORM : kGuideFormats[i - 1];
        }
        const NativePicaTargetImage& depth = msaa ? target.msaaDepth : target.depth;
        rendering.depthView = depth.view;
        rendering.depthImage = depth.image;
        if (msaa) {
            rendering.depthResolveView = target.depth.view;
            rendering.depthResolveImage = target.depth.image;
        }
        rendering.depthFormat = frame.depthFormat;
        rendering.width = target.width;
        rendering.height = target.height;
        rendering.sampleCount = static_cast<VkSampleCountFlagBits>(frame.sampleCount);
        if (!passes.dynamicRendering.Begin(slot, commandBuffer, rendering)) {
            throw std::runtime_error("native PICA dynamic rendering scope failed");
        }
        passes.diagnostics.RecordNativePicaDynamicRendering(passes.dynamicRendering.ActiveOwnedByNri());
    } else {
        VkRenderPassBeginInfo begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
        // Here the mask only picks between 1 and 7 colour attachments; the diffuse albedo bit adds
        // none. The framebuffer is asked for with the same test on the mask, since it must fit the
        // render pass.
        begin.renderPass = r != 0 ? GuidedRenderPass() : BaseRenderPass();
        begin.framebuffer = NativePicaFramebuffer(target, r == 0, frame.sampleCount);
        begin.renderArea = {{0, 0}, {target.width, target.height}};
        // No clear values are given because the attachments load their contents; clears are
        // recorded later, inside the open pass.
        vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    }
}

// Callers such as the shadow storage clear use this without asking whether a pass is open. They
// need it because an image clear is not allowed inside a render pass.
void NativePicaTargets::EndNativePicaRenderPass(const NativePicaTargetFrame& frame) {
    if (!nativePicaRenderPassOpen_) {
        return;
    }
    NativePicaTargetPasses& passes = Passes();
    const std::uint32_t slot = frame.frameSlot;
    // The end must match the way the pass was begun, so the choice rests on the scope that is
    // active now and not on whether dynamic rendering is available.
    if (passes.dynamicRendering.Active()) {
        passes.dynamicRendering.End(slot, frame.commandBuffer);
        passes.diagnostics.RecordNriPicaGlobalBarriers(passes.dynamicRendering.LastNriGlobalBarrierCount());
    } else {
        vkCmdEndRenderPass(frame.commandBuffer);
    }
    passes.gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::ToonRaster, frame.commandBuffer);
    passes.gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::NativePica, frame.commandBuffer);
    // From here on the next begin opens a pass again, even on the same target, and loads what this
    // one stored.
    MarkNativePicaRenderPassClosed();
}

}  // namespace Frelk
