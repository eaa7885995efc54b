// The native PICA render targets: one per PICA colour buffer that draws reach, per presentation namespace
// and render scale, made on the first draw that names it (with the images of the NRI render-target owner,
// else with Vulkan calls), initialised by the NRI init pass or by immediate clears, published as scene
// surfaces, and destroyed only together with all others.
#include <array>
#include <cstdint>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/SamplePerspective.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "vuri/window/gui/FrontendScreenProbe.h"

namespace Frelk {

namespace {

using Target = NativePicaRenderTarget;
using Images = Wexor::NriPicaRenderTargetImages;

// The seventeen main images in the order of the NRI render-target owner's image set.
struct MainImage {
    // Pointer to member, so that one table serves every target: `target.*(entry.member)` picks the
    // image of a slot out of any record.
    NativePicaTargetImage Target::*member;
    const char* viewLabel;
    // Third part of the scene surface key. DestroyNativePicaRenderTarget retires surfaces by a
    // hand-written list of these numbers, so a kind added here must be added there too, or its
    // surface would outlive the image.
    int surfaceKind;  // -1: not published
    // Read only by the immediate clears. The descriptor for the NRI init pass is filled without
    // these values, so a change here does not reach that pass. The depth entries leave it empty
    // because depth is cleared by its own command.
    VkClearColorValue clear;
};

// VkClearColorValue is a union and an initialiser sets one member of it, so an entry cleared
// through `uint32` has to give its 1.0 as raw bits.
constexpr std::uint32_t kOutlineClearW = 0x3F800000u;  // the bit pattern of the float 1

// The index into this table is the slot number shared with the NRI owner and init pass, and
// CreateNativePicaFramebuffer does arithmetic on it: colour, then its guides without a gap, with
// the multisampled half in the same order. Reordering entries would pair images with the wrong
// formats and attachments. Shadow storage has no multisampled counterpart.
const std::array<MainImage, Images::kSlotCount>& MainImages() {
    static const std::array<MainImage, Images::kSlotCount> images{{
        {&Target::color, "native PICA color", 0, {.float32 = {0, 0, 0, 0}}},
        {&Target::normalGuide, "native PICA normal guide", 2, {.float32 = {0.5f, 0.5f, 1, 0}}},
        {&Target::materialGuide, "native PICA material guide", 3, {.float32 = {0, 0, 0, 0}}},
        {&Target::rigidMotionGuide, "native PICA rigid motion guide", 4, {.float32 = {0, 0, 0, 0}}},
        {&Target::ambientGuide, "native PICA ambient guide", 5, {.float32 = {1, 1, 1, 0}}},
        {&Target::fogGuide, "native PICA fog guide", 11, {.float32 = {0, 0, 0, 1}}},
        {&Target::outlineGeometryGuide,
         "native PICA outline geometry guide",
         12,
         {.uint32 = {0, 0, 0, kOutlineClearW}}},
        {&Target::shadowStorage, "native PICA shadow storage", -1, {.uint32 = {~0u, ~0u, ~0u, ~0u}}},
        {&Target::depth, "native PICA depth", 1, {}},
        {&Target::msaaColor, "native PICA MSAA color", -1, {.float32 = {0, 0, 0, 0}}},
        {&Target::msaaNormalGuide, "native PICA MSAA normal guide", -1, {.float32 = {0.5f, 0.5f, 1, 0}}},
        {&Target::msaaMaterialGuide, "native PICA MSAA material guide", -1, {.float32 = {0, 0, 0, 0}}},
        {&Target::msaaRigidMotionGuide, "native PICA MSAA rigid motion guide", -1, {.float32 = {0, 0, 0, 0}}},
        {&Target::msaaAmbientGuide, "native PICA MSAA ambient guide", -1, {.float32 = {1, 1, 1, 0}}},
        {&Target::msaaFogGuide, "native PICA MSAA fog guide", -1, {.float32 = {0, 0, 0, 1}}},
        {&Target::msaaOutlineGeometryGuide,
         "native PICA MSAA outline geometry guide",
         -1,
         {.uint32 = {0, 0, 0, kOutlineClearW}}},
        {&Target::msaaDepth, "native PICA MSAA depth", -1, {}},
    }};
    return images;
}

// Depth slots need their own aspect mask, clear command and resting layout, so the loops below
// branch on this test.
bool IsDepthSlot(std::uint32_t slot) {
    return slot == Images::kDepth || slot == Images::kMultisampledDepth;
}
// Holds only as long as all multisampled slots come after all single-sample ones; a new
// single-sample image has to be placed before kMultisampledColor.
bool IsMultisampledSlot(std::uint32_t slot) {
    return slot >= Images::kMultisampledColor;
}

// A layout transition of a combined format has to name both aspects, so D24S8 and D32S8 return
// depth and stencil; a format such as D32_SFLOAT has no stencil and returns depth alone.
VkImageAspectFlags DepthAspects(VkFormat format) {
    const bool stencil = format == VK_FORMAT_D24_UNORM_S8_UINT || format == VK_FORMAT_D32_SFLOAT_S8_UINT;
    return stencil ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT : VK_IMAGE_ASPECT_DEPTH_BIT;
}

// The resource state tracker knows an image by this number. Commit and Forget must both go through
// here, or an entry would never be found again.
std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// Gathers the handles in slot order for the NRI init pass and for the owner's Destroy. Slots the
// target lacks are handed on as null handles, and the two diffuse albedo guides are not part of
// the set.
Images CollectMainImages(const Target& target) {
    Images images;
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        images[slot] = (target.*(MainImages()[slot].member)).image;
    }
    return images;
}

// Where each single-sample image rests after initialisation, and the access it is prepared for there.
struct RestingState {
    // The three fields describe one state in two vocabularies: layout and access go into the
    // closing barrier of the clears, `tracked` into the state tracker on publication. If they
    // disagreed, later barriers would start from a layout the image is not in.
    VkImageLayout layout;
    VkAccessFlags access;
    Wexor::ResourceAccess tracked;
};
RestingState RestingStateOf(std::uint32_t slot) {
    if (IsDepthSlot(slot)) {
        return {VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                Wexor::ResourceAccess::DepthStencilAttachment};
    }
    // Shadow storage is read and written as a storage image, which needs the general layout; the
    // attachment layouts of the other slots do not allow that.
    if (slot == Images::kShadow) {
        return {VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                Wexor::ResourceAccess::ShaderStorage};
    }
    return {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
            Wexor::ResourceAccess::ColorAttachment};
}

}  // namespace

// The area the game picture fills: the whole swapchain, or just the game rectangle of the probe
// layout when a screen probe is requested. Target extents are derived from it, so it decides the
// resolution of new targets.
VkExtent2D GfxRenderingAPIVulkan::PicaSceneSteps::NativePicaScreenExtent() const {
    VkExtent2D screen = backend_.swapchain_.Extent();
    if (SolvaneFrontend::ScreenProbeRequested()) {
        const SolvaneFrontend::ScreenProbeRect game =
            SolvaneFrontend::ScreenProbeLayout(static_cast<float>(screen.width), static_cast<float>(screen.height))
                .gameScreen;
        // Rounds to whole pixels but never below 1, since Vulkan rejects images of zero width or
        // height: 799.6 becomes 800, while 0.4 rounds to 0 and is raised to 1.
        const auto rounded = [](float value) {
            const float r = std::round(value);
            return r < 1.0f ? 1u : static_cast<std::uint32_t>(r);
        };
        screen = {rounded(game.width), rounded(game.height)};
    }
    return screen;
}

// The backend's side: the key and extent come from its resolution scale and swapchain, the rest is the
// part's over the frame.
NativePicaTargetFrame GfxRenderingAPIVulkan::PicaSceneSteps::PicaTargetFrame() const {
    // A copy of the backend's values at the time of the call. The command buffer belongs to the
    // current frame slot, so a frame kept past the end of its slot would name the wrong one.
    NativePicaTargetFrame frame;
    frame.commandBuffer = backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot];
    frame.frameSlot = backend_.frameState_.frameSlot;
    frame.frameActive = backend_.frameState_.frameActive;
    frame.attachmentRequirements = backend_.ActivePicaAttachmentRequirements();
    frame.sampleCount = backend_.frameSettings_.sampleCount_;
    frame.depthFormat = backend_.swapchain_.DepthFormat();
    frame.resolutionScale = backend_.frameSettings_.appliedResolutionScale_;
    frame.swapchainExtent = backend_.swapchain_.Extent();
    return frame;
}

// Joins the backend to the target store: the key is built from the view and the applied scale, and
// the extent is handed over as a callback.
NativePicaRenderTarget& GfxRenderingAPIVulkan::GetOrCreateNativePicaRenderTarget(
    const RendererDuomar::PicaDrawView& view, std::uint32_t width, std::uint32_t height) {
    const NativePicaRenderTargetKey key = MakeNativePicaRenderTargetKey(view, frameSettings_.appliedResolutionScale_,
                                                                        nativePicaTargets_.renderScalePermilles_);
    // The screen's extent is derived only for a target that is still to be made.
    return nativePicaTargets_.GetOrCreateNativePicaRenderTargetLazily(picaSceneSteps_->PicaTargetFrame(), key, [&] {
        // The caller's size counts only if both sides are given; 400 x 0 is treated like 0 x 0 and
        // the extent is derived from the key and the screen.
        if (width != 0 && height != 0) {
            return VkExtent2D{width, height};
        }
        return DeriveNativePicaTargetExtent(key.width, key.height, picaSceneSteps_->NativePicaScreenExtent(),
                                            frameSettings_.appliedResolutionScale_);
    });
}

// The passes are attached after construction, so each use goes through this check and fails with a
// clear message instead of following a null pointer.
NativePicaTargetPasses& NativePicaTargets::Passes() {
    if (!passes_) {
        throw std::runtime_error("native PICA targets used before their passes were attached");
    }
    return *passes_;
}

// A known key returns the stored target and ignores `extent`. Otherwise a local record is filled
// in a fixed order (images, framebuffer, contents), and only a finished record enters the map and
// is published, so lookups never meet a half-made target.
NativePicaRenderTarget& NativePicaTargets::GetOrCreateNativePicaRenderTarget(const NativePicaTargetFrame& frame,
                                                                             const NativePicaRenderTargetKey& key,
                                                                             VkExtent2D extent) {
    NativePicaTargetPasses& passes = Passes();
    if (const auto found = nativePicaRenderTargets_.find(key); found != nativePicaRenderTargets_.end()) {
        return ReuseNativePicaRenderTarget(frame, found->second);
    }
    passes.diagnostics.RecordRenderResolution(frame.resolutionScale, frame.swapchainExtent.width,
                                              frame.swapchainExtent.height, extent.width, extent.height);

    NativePicaRenderTarget record;
    record.key = key;
    record.width = extent.width;
    record.height = extent.height;
    // The mask drops requirement bits outside the base guides. The result decides which slots get
    // images and, through HasBaseGuides, which framebuffer is made.
    record.attachmentSet = frame.attachmentRequirements & kNativePicaBaseGuides;
    VkFormatProperties r32{};
    vkGetPhysicalDeviceFormatProperties(physicalDevice_, VK_FORMAT_R32_UINT, &r32);
    // Tested before any object of the target exists, so this throw needs no cleanup and can stand
    // outside the try block.
    if ((r32.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_ATOMIC_BIT) == 0) {
        throw std::runtime_error("VK_FORMAT_R32_UINT storage image atomics are unavailable");
    }
    try {
        CreateNativePicaTargetImages(frame, record);
        // Exactly one of the two framebuffers is made: the guided one when the target has its base
        // guides, the base one otherwise. The other stays null.
        record.guidedFramebuffer =
            record.HasBaseGuides()
                ? CreateNativePicaFramebuffer(record, false, frame.sampleCount, "vkCreateFramebuffer(native PICA)")
                : VK_NULL_HANDLE;
        record.baseFramebuffer =
            record.HasBaseGuides()
                ? VK_NULL_HANDLE
                : CreateNativePicaFramebuffer(record, true, frame.sampleCount, "vkCreateFramebuffer(native PICA)");
        InitializeNativePicaTargetContents(frame, record);
    } catch (...) {
        // The record is not in the map yet, so nobody else would free it. Destruction skips null
        // handles and therefore copes with a target that failed at any step, for example with
        // images but no framebuffer.
        DestroyNativePicaRenderTarget(record);
        throw;
    }
    // Publication works on the stored element and not on the local record, because it writes the
    // surface generations into the target it is given.
    NativePicaRenderTarget& target = nativePicaRenderTargets_.emplace(key, std::move(record)).first->second;
    PublishNativePicaTargetImages(target, frame.depthFormat);
    return target;
}

NativePicaRenderTarget& NativePicaTargets::ReuseNativePicaRenderTarget(const NativePicaTargetFrame& frame,
                                                                       NativePicaRenderTarget& target) {
    // An existing target keeps the extent it was made with, whatever the swapchain has become since.
    Passes().diagnostics.RecordRenderResolution(frame.resolutionScale, frame.swapchainExtent.width,
                                                frame.swapchainExtent.height, target.width, target.height);
    PrepareNativePicaTargetAttachments(frame, target);
    return target;
}

// Fills the slots this target needs, with images either all from the NRI owner or all from Vulkan.
// The views are created here in both cases and stay this class's to destroy.
void NativePicaTargets::CreateNativePicaTargetImages(const NativePicaTargetFrame& frame,
                                                     NativePicaRenderTarget& target) {
    const std::uint32_t sampleCount = frame.sampleCount;
    const VkFormat depthFormat = frame.depthFormat;
    const RendererDuomar::PicaAttachmentRequirements attachments{target.attachmentSet};
    Wexor::NriPicaRenderTargetDesc desc{target.width, target.height, depthFormat, sampleCount, attachments};
    Images owned;
    // If the owner is unavailable or refuses, every image is made with Vulkan below. The two
    // sources are not mixed, because the single `nriOwned` flag later decides how all main images
    // are freed.
    if (renderTargetOwner_.Available() && renderTargetOwner_.Create(desc, owned)) {
        target.nriOwned = true;
    }
    std::uint32_t images = 0;
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        // A slot that is not present keeps its null handles, which is how the later loops
        // recognise and skip it.
        if (!Wexor::NriPicaRenderTargetSlotPresent(slot, sampleCount, attachments)) {
            continue;
        }
        ++images;
        const MainImage& entry = MainImages()[slot];
        const Wexor::NriPicaRenderTargetSlotDesc slotDesc =
            Wexor::DescribeNriPicaRenderTargetSlot(slot, depthFormat, sampleCount);
        NativePicaTargetImage& image = target.*(entry.member);
        if (target.nriOwned) {
            // `memory` stays null here: the NRI owner keeps the allocation, and destruction must
            // not free it.
            image.image = owned[slot];
        } else {
            VkImageCreateInfo info =
                Image2DCreateInfo(slotDesc.format, {target.width, target.height}, 1, slotDesc.usage);
            // The cast works because each Vulkan sample count flag has the value of its count: 4
            // samples is VK_SAMPLE_COUNT_4_BIT, which is 4.
            info.samples = static_cast<VkSampleCountFlagBits>(slotDesc.sampleCount);
            image.image = Passes().host.CreateDeviceImage(info, &image.memory, "native PICA target");
        }
        const VkImageAspectFlags aspect = IsDepthSlot(slot) ? DepthAspects(slotDesc.format) : VK_IMAGE_ASPECT_COLOR_BIT;
        image.view = Passes().host.CreateImageView(image.image, slotDesc.format, aspect, 1, entry.viewLabel);
    }
    Passes().diagnostics.RecordNriPicaRenderTarget(target.nriOwned, target.nriOwned ? images : 0);
}

// The order of the views must match the attachment order of the render pass. A base framebuffer
// has 2 views at one sample (colour, depth) and 4 when multisampled (multisampled colour and
// depth, then single-sample colour and depth). A guided one adds the guides between colour and
// depth in each half.
VkFramebuffer NativePicaTargets::CreateNativePicaFramebuffer(NativePicaRenderTarget& target, bool base,
                                                             std::uint32_t sampleCount, const char* what) {
    const VkRenderPass renderPass = base ? BaseRenderPass() : GuidedRenderPass();
    if (renderPass == VK_NULL_HANDLE) {
        throw std::runtime_error(std::string(what) + " without its native PICA render pass");
    }
    // Multisampled: the multisampled views first, the single-sample ones after them as resolve targets.
    std::vector<VkImageView> views;
    const auto append = [&](bool multisampled) {
        const std::uint32_t first = multisampled ? Images::kMultisampledColor : Images::kColor;
        views.push_back((target.*(MainImages()[first].member)).view);
        for (std::uint32_t guide = 0; !base && guide < Images::kGuideCount; ++guide) {
            // Guides directly follow their colour slot, so guide 0 of the single-sample half is
            // slot 1, the normal guide. Depth is named by its constant instead, because shadow
            // storage sits between the single-sample guides and depth and is no attachment.
            views.push_back((target.*(MainImages()[first + 1 + guide].member)).view);
        }
        views.push_back(
            (target.*(MainImages()[multisampled ? Images::kMultisampledDepth : Images::kDepth].member)).view);
    };
    if (sampleCount != 1) {
        append(true);
    }
    append(false);
    VkFramebufferCreateInfo info = VkStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    info.renderPass = renderPass;
    info.attachmentCount = static_cast<std::uint32_t>(views.size());
    info.pAttachments = views.data();
    info.width = target.width;
    info.height = target.height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    CheckVk(vkCreateFramebuffer(device_, &info, nullptr, &framebuffer), what);
    return framebuffer;
}

// Closes the backend's own render pass if one is open, otherwise does nothing, so callers need not
// ask first. Both flags are cleared so that later code does not draw into, or end, a pass that is
// already over.
void GfxRenderingAPIVulkan::PicaSceneSteps::EndLegacyRenderPassForNativePica() {
    if (backend_.frameState_.renderPassOpen) {
        vkCmdEndRenderPass(backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot]);
        backend_.frameState_.renderPassOpen = false;
        backend_.overlayPassOpen_ = false;
    }
}

// Gives a new target defined contents and brings its images to their resting layouts. The NRI init
// pass is preferred; the immediate clears take over when it is unavailable, no frame is active or
// it reports failure.
void NativePicaTargets::InitializeNativePicaTargetContents(const NativePicaTargetFrame& frame,
                                                           NativePicaRenderTarget& target) {
    Wexor::NriPicaRenderTargetInitPass& renderTargetInit = Passes().renderTargetInit;
    if (renderTargetInit.Available()) {
        // Vulkan forbids image clears inside a render pass, so both the native and the legacy pass
        // are ended before the init pass runs.
        EndNativePicaRenderPass(frame);
        Passes().host.EndLegacyRenderPassForNativePica();
        if (frame.frameActive) {
            Wexor::NriPicaRenderTargetInitDesc desc;
            desc.frameSlot = frame.frameSlot;
            desc.width = target.width;
            desc.height = target.height;
            desc.depthFormat = frame.depthFormat;
            desc.sampleCount = frame.sampleCount;
            desc.attachments = RendererDuomar::PicaAttachmentRequirements{target.attachmentSet};
            desc.images = CollectMainImages(target);
            // On success the clears below must be skipped. On failure they still work whatever
            // layout the images are in, since their first barrier starts from the undefined
            // layout.
            if (renderTargetInit.Execute(desc)) {
                Passes().diagnostics.RecordNriPicaRenderTargetInitialization(
                    true, renderTargetInit.LastClearedImageCount(), renderTargetInit.LastBarrierCount());
                return;
            }
        }
    }
    ClearNativePicaTargetImages(frame, target, false);
    // At one sample the target has no multisampled images, so the second round would have nothing
    // to clear.
    if (frame.sampleCount != 1) {
        ClearNativePicaTargetImages(frame, target, true);
    }
}

// On an immediate command buffer.
void NativePicaTargets::ClearNativePicaTargetImages(const NativePicaTargetFrame& frame, NativePicaRenderTarget& target,
                                                    bool multisampled) {
    const VkCommandBuffer commandBuffer = Passes().host.BeginImmediateCommands();
    ClearNativePicaTargetImages(commandBuffer, target, multisampled, frame.depthFormat);
    Passes().host.EndImmediateCommands(commandBuffer);
}

// Records the clears for one half of the slots in three steps: one barrier batch to the transfer
// layout, one clear per image, one barrier batch to the resting states. The three vectors run in
// parallel, so index i means the same image in each.
void NativePicaTargets::ClearNativePicaTargetImages(VkCommandBuffer commandBuffer, NativePicaRenderTarget& target,
                                                    bool multisampled, VkFormat depthFormat) {
    std::vector<VkImageMemoryBarrier> toTransfer;
    std::vector<VkImageMemoryBarrier> toRest;
    std::vector<std::uint32_t> slots;
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        const VkImage image = (target.*(MainImages()[slot].member)).image;
        if (image == VK_NULL_HANDLE || IsMultisampledSlot(slot) != multisampled) {
            continue;
        }
        const RestingState rest = RestingStateOf(slot);
        // Starting from the undefined layout lets the driver discard old contents. That costs
        // nothing here, as the whole image is cleared next, and it needs no knowledge of the
        // earlier layout.
        VkImageMemoryBarrier barrier =
            LevelBarrier(image, 0, 1, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                         VK_ACCESS_TRANSFER_WRITE_BIT);
        if (IsDepthSlot(slot)) {
            // Replaces the aspect set by LevelBarrier; the clear below takes its range from this
            // barrier, so the mask decides whether stencil is cleared as well.
            barrier.subresourceRange.aspectMask = DepthAspects(depthFormat);
        }
        toTransfer.push_back(barrier);
        // The same barrier is reused for the way back: image and range stay, and it begins in the
        // layout and access where the first one ended.
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = rest.layout;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = rest.access;
        toRest.push_back(barrier);
        slots.push_back(slot);
    }
    VkPipelineStageFlags after =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    // Shadow storage rests with shader access, which is valid only if the barrier names a shader
    // stage. The multisampled half holds attachments alone, so the attachment stages are enough
    // for it.
    if (!multisampled) {
        after |= VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    }
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, static_cast<std::uint32_t>(toTransfer.size()), toTransfer.data());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const VkImageSubresourceRange& range = toTransfer[i].subresourceRange;
        if (IsDepthSlot(slots[i])) {
            // Depth starts at 1.0 and stencil at 0; the table holds no clear value for the depth
            // slots.
            const VkClearDepthStencilValue clear{1.0f, 0};
            vkCmdClearDepthStencilImage(commandBuffer, toTransfer[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                        &clear, 1, &range);
        } else {
            vkCmdClearColorImage(commandBuffer, toTransfer[i].image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                 &MainImages()[slots[i]].clear, 1, &range);
        }
    }
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, after, 0, 0, nullptr, 0, nullptr,
                         static_cast<std::uint32_t>(toRest.size()), toRest.data());
}

// Publishes the single-sample colour, depth and guides as scene surfaces, records their states and wraps
// them for NRI.
void NativePicaTargets::PublishNativePicaTargetImages(NativePicaRenderTarget& target, VkFormat depthFormat) {
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        const MainImage& entry = MainImages()[slot];
        const VkImage image = (target.*(entry.member)).image;
        // Multisampled images stop here: they are neither tracked, published nor wrapped by this
        // method.
        if (image == VK_NULL_HANDLE || IsMultisampledSlot(slot)) {
            continue;
        }
        // Asks for one sample whatever the frame uses, because only single-sample slots get this
        // far.
        const Wexor::NriPicaRenderTargetSlotDesc desc = Wexor::DescribeNriPicaRenderTargetSlot(slot, depthFormat, 1);
        // Comes before the surface kind test, since shadow storage has no surface but still needs
        // its state recorded.
        resourceStates_.Commit({Id(image), {}, {RestingStateOf(slot).tracked, 0}});
        if (entry.surfaceKind < 0) {
            continue;
        }
        Wexor::SceneSurface surface;
        // Depth is keyed by the depth buffer's address, all other kinds by the colour buffer's.
        // Destruction has to build the same keys to retire them.
        surface.key = {target.key.namespaceId,
                       slot == Images::kDepth ? target.key.depthAddress : target.key.colorAddress,
                       static_cast<std::uint32_t>(entry.surfaceKind)};
        surface.image = image;
        surface.width = target.width;
        surface.height = target.height;
        surface.format = static_cast<std::uint32_t>(desc.format);
        surface.flags0 = 1;
        surface.flags1 = 0;
        const std::uint64_t generation = sceneSurfaces_.Publish(surface).generation;
        // Only the colour and depth generations are kept in the target; those of the guides are
        // dropped.
        if (slot == Images::kColor) {
            target.colorSurfaceGeneration = generation;
        } else if (slot == Images::kDepth) {
            target.depthSurfaceGeneration = generation;
        }
        interop_.WrapTexture(image, desc.format, VK_IMAGE_TYPE_2D, desc.usage, target.width, target.height, 1, 1,
                             VK_SAMPLE_COUNT_1_BIT);
    }
}

// Refines the latest scene perspective with what the given target has accumulated for the current
// frame. Without a target or a perspective, the latest value is returned unchanged, which may be
// empty.
std::optional<Wexor::PicaPerspectiveCameraState> GfxRenderingAPIVulkan::SamplePerspective(
    const NativePicaRenderTarget* target) const {
    std::optional<Wexor::PicaPerspectiveCameraState> perspective =
        Wexor::SceneViewRuntime::Instance().LatestPerspective();
    if (target == nullptr || !perspective) {
        return perspective;
    }
    const std::uint64_t serial = frameState_.frameNumber;
    if (const auto projection = target->projectionAccumulator.Resolve(serial)) {
        perspective = Wexor::ApplySampleProjection(*perspective, *projection);
    }
    // The view is resolved on top of the perspective that already carries the sample projection,
    // so the two steps cannot be swapped. Either one is skipped when its accumulator has nothing
    // for this frame.
    if (const auto view = target->viewAccumulator.Resolve(serial)) {
        return Wexor::ResolveSamplePerspective(*perspective, *view);
    }
    return perspective;
}

// Takes a target apart from the outside in: first the caches and surfaces that know its images,
// then framebuffers, views, images and memory. It also accepts a partly built record.
void NativePicaTargets::DestroyNativePicaRenderTarget(NativePicaRenderTarget& target) {
    // Two places more than the table, for the diffuse albedo guides, which are no main images and
    // would be missed by a loop over the slots.
    std::array<NativePicaTargetImage*, Images::kSlotCount + 2> all{};
    for (std::uint32_t slot = 0; slot < Images::kSlotCount; ++slot) {
        all[slot] = &(target.*(MainImages()[slot].member));
    }
    all[Images::kSlotCount] = &target.diffuseAlbedoGuide;
    all[Images::kSlotCount + 1] = &target.msaaDiffuseAlbedoGuide;
    for (NativePicaTargetImage* image : all) {
        if (image->image != VK_NULL_HANDLE) {
            // The caches are told while the handle still names this image. Vulkan may give the
            // same handle value to a later image, which a leftover entry would then wrongly match.
            displayCopies_.DropTexture(image->image);
            resourceStates_.Forget(Id(image->image));
            if (!target.nriOwned) {
                interop_.ForgetTexture(image->image);
            }
        }
    }
    const NativePicaRenderTargetKey& key = target.key;
    sceneSurfaces_.Retire({key.namespaceId, key.colorAddress, 0});
    sceneSurfaces_.Retire({key.namespaceId, key.depthAddress, 1});
    // The colour-keyed kinds of the table, and kind 13 as well, which the table does not publish.
    for (const std::uint32_t kind : {2u, 3u, 4u, 5u, 11u, 12u, 13u}) {
        sceneSurfaces_.Retire({key.namespaceId, key.colorAddress, kind});
    }
    // Everything below is destroyed at once: the caller waited until the GPU no longer uses the target.
    for (VkFramebuffer framebuffer : {target.guidedFramebuffer, target.baseFramebuffer}) {
        if (framebuffer != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(framebuffer);
        }
    }
    for (NativePicaTargetImage* image : all) {
        if (image->view != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(image->view);
        }
    }
    for (NativePicaTargetImage* image : all) {
        const bool albedo = image == &target.diffuseAlbedoGuide || image == &target.msaaDiffuseAlbedoGuide;
        // In an NRI-owned target the albedo guides are destroyed one by one through the interop,
        // while the main images go back to their owner together below. In a Vulkan target each
        // image is destroyed before its memory.
        if (target.nriOwned && albedo && image->image != VK_NULL_HANDLE) {
            interop_.DestroyOwnedTexture(image->image);
        } else if (!target.nriOwned) {
            if (image->image != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(image->image);
            }
            if (image->memory != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(image->memory);
            }
        }
    }
    if (target.nriOwned) {
        // Must run before the reset below, because the handles are read from the record.
        renderTargetOwner_.Destroy(CollectMainImages(target));
    }
    target = NativePicaRenderTarget{};
}

// The GPU must be done with all targets before this is called.
void NativePicaTargets::DestroyNativePicaRenderTargets() {
    for (auto& [key, target] : nativePicaRenderTargets_) {
        DestroyNativePicaRenderTarget(target);
    }
    nativePicaRenderTargets_.clear();
    // The remembered pointer refers to an element of the map just cleared and would dangle.
    lastLookedUpTarget_ = nullptr;
}

// A pure lookup: it neither creates a target nor prepares attachments, and returns null for an
// unknown key.
NativePicaRenderTarget* NativePicaTargets::FindNativePicaRenderTarget(const NativePicaRenderTargetKey& key) {
    const auto found = nativePicaRenderTargets_.find(key);
    return found == nativePicaRenderTargets_.end() ? nullptr : &found->second;
}

NativePicaRenderTarget* NativePicaTargets::FindNativePicaTargetByColour(std::uint64_t namespaceId,
                                                                        std::uint32_t colorAddress) {
    // Goes through the const overload so that the search exists once. Removing const from the
    // result is allowed because this object itself is not const.
    const NativePicaTargets& self = *this;
    return const_cast<NativePicaRenderTarget*>(self.FindNativePicaTargetByColour(namespaceId, colorAddress));
}

const NativePicaRenderTarget* NativePicaTargets::FindNativePicaTargetByColour(std::uint64_t namespaceId,
                                                                              std::uint32_t colorAddress) const {
    // Compares only part of the key, so targets that differ in depth address or size can both
    // match; the first one in the map's order wins.
    for (const auto& [key, target] : nativePicaRenderTargets_) {
        if (key.namespaceId == namespaceId && key.colorAddress == colorAddress) {
            return &target;
        }
    }
    return nullptr;
}

bool NativePicaTargets::NativePicaSceneFullyResolvedForTarget(std::uint64_t namespaceId,
                                                              std::uint32_t colorAddress) const {
    // Address 0 stands for no colour buffer, so no search is made.
    if (colorAddress == 0) {
        return false;
    }
    const NativePicaRenderTarget* target = FindNativePicaTargetByColour(namespaceId, colorAddress);
    // Resolved means that the last committed scene is also the latest content: serials 7 and 7
    // give true, 7 and 8 false. The test against 0 keeps a target with both serials at 0 from
    // counting as resolved.
    return target != nullptr && target->committedSceneSerial != 0 &&
           target->committedSceneSerial == target->contentSerial;
}

}  // namespace Frelk
