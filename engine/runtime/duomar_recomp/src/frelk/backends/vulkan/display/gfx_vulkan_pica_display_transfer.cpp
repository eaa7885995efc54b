// Display transfers of the native PICA path. On the console a game shows a frame by copying (and perhaps
// halving) its colour buffer into a display buffer; here the colour lives in a native render target, so a
// copy request copies the target's colour image into the display image of the output address on the GPU,
// after the work the schedule placed at the target's end (shadow maps, grass). A presentation request
// later runs the display effect graph on that image. Texture copies go to the texture copy submission.
//
// Guest states the path cannot carry out are skipped and counted, never fatal: the console would only show
// them oddly. No open frame and completion id 0 stay failures: those are the caller's mistakes.
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/display/VulkanDisplayGraphHost.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/wexor/nri/PicaDisplayTransferPlan.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "vuri/window/gui/FrontendScreenProbe.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

using RendererDuomar::PicaDisplayTransferView;

// This text is used in two ways: as a plain runtime error for the caller's mistakes and as a guest
// state refusal for a zero extent. The exception type, not the text, decides whether the transfer
// fails or is skipped.
constexpr const char* kIncomplete = "native PICA display transfer is incomplete";
constexpr const char* kUnsupported = "native PICA display transfer mode is unsupported";
constexpr const char* kNoSnapshot = "native PICA display transfer output has no GPU snapshot";
constexpr const char* kExceedsTarget = "native PICA display transfer exceeds its Vulkan render target";
// The planner's own message is appended to this prefix, so plans refused for different causes
// carry different reason texts.
constexpr const char* kPlanFailed = "native PICA display transfer plan failed: ";
// The Part's silent true: a presentation of an input that never had a target shows nothing.
constexpr const char* kShowsNothing = "native PICA display transfer presentation has no render target to show";
// The mask covers bits 3 and 16, together 0x10008, and one of them is enough for a refusal. The
// two-bit field at bits 24 and 25 is tested separately.
constexpr std::uint32_t kUnsupportedModeBits = 0x8u | 0x10000u;
constexpr std::uint32_t kTransferLinesShown = 8;

// The match is exact and uses the size in the key, not that of the Vulkan image. A key of 240 by
// 400 does not count.
bool IsHiResTopScreen(const NativePicaRenderTargetKey& key) {
    return key.width == 480 && key.height == 400;
}

// The height the top screen is shown at: the swapchain's, or the probe's game screen when it is requested.
std::uint32_t TopScreenHeight(VkExtent2D swapchain) {
    // Without the probe the swapchain's height is used as it is, with no rounding and no lower
    // limit.
    if (!SolvaneFrontend::ScreenProbeRequested()) {
        return swapchain.height;
    }
    const float height =
        SolvaneFrontend::ScreenProbeLayout(static_cast<float>(swapchain.width), static_cast<float>(swapchain.height))
            .gameScreen.height;
    // Rounding goes to the nearest whole pixel, and the result is at least 1. A layout height of
    // 479.6 becomes 480 and so reaches the limit that the transfer plan tests, 479.4 becomes 479
    // and does not, and 0.2 becomes 1.
    const float rounded = std::round(height);
    return rounded < 1.0f ? 1u : static_cast<std::uint32_t>(rounded);
}

// The values are matched to the fields by position, so their order has to follow the declaration
// of the reference type. Swapping the two addresses, for example, would still compile.
RendererDuomar::PicaCompositionTargetReference TargetReference(const NativePicaRenderTargetKey& key) {
    return {key.namespaceId, key.colorAddress, key.depthAddress, key.width,
            key.height,      key.colorFormat,  key.depthFormat};
}

// Both the display copy and the copy of the scene before the UI build their description here, so
// one plan gives them the same sizes and sample counts. The last argument must tell whether the
// destination already holds an earlier copy, so it has to be read before hasContent is updated.
Wexor::NriPicaDisplayCopyDesc CopyDesc(std::uint32_t slot, std::uint64_t serial, VkImage source, VkImage destination,
                                       const Wexor::PicaDisplayTransferPlan& plan, bool destinationInitialized) {
    Wexor::NriPicaDisplayCopyDesc desc;
    desc.frameSlot = slot;
    desc.frameSerial = serial;
    desc.source = source;
    desc.destination = destination;
    desc.format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.sourceWidth = plan.sourceWidth;
    desc.sourceHeight = plan.sourceHeight;
    desc.destinationWidth = plan.destinationWidth;
    desc.destinationHeight = plan.destinationHeight;
    desc.sampleCountX = plan.sampleCountX;
    desc.sampleCountY = plan.sampleCountY;
    desc.destinationInitialized = destinationInitialized;
    return desc;
}

Wexor::PicaDisplayTransferPlan PlanNativePicaDisplayTransfer(const PicaDisplayTransferView& view,
                                                             const NativePicaRenderTarget& target,
                                                             VkExtent2D swapchain) {
    // The planner gets two sets of sizes: the guest's input and output extents from the request
    // and the actual size of the target's image, which need not be equal.
    Wexor::PicaDisplayTransferPlanInput input;
    input.nativeSourceWidth = view.inputWidth;
    input.nativeSourceHeight = view.inputHeight;
    input.nativeOutputWidth = view.outputWidth;
    input.nativeOutputHeight = view.outputHeight;
    input.sourceWidth = target.width;
    input.sourceHeight = target.height;
    input.flags = view.flags;
    // A top screen shown at 480 pixels or more keeps the full source resolution on a halved axis.
    input.keepResolution = IsHiResTopScreen(target.key) && TopScreenHeight(swapchain) >= 480 ? 1 : 0;
    std::string message;
    const std::optional<Wexor::PicaDisplayTransferPlan> plan = Wexor::BuildPicaDisplayTransferPlan(input, &message);
    if (!plan) {
        // Thrown as a guest state refusal, so a plan the planner rejects is skipped and counted by
        // SubmitPicaDisplayTransfer instead of failing the transfer.
        throw PicaGuestStateRefusal(kPlanFailed + message);
    }
    return *plan;
}

}  // namespace

// A texture copy goes to SubmitNativePicaTextureCopy; a copy request runs the target's end-of-target work
// and copies its colour into the display image of the output address (NRI display copy pass, else a blit).
// The guest states skipped and counted: a zero extent, an unsupported mode, a source larger than its target,
// a plan the planner refuses, an output never copied. A transfer without a target is remembered so that
// presenting its input later answers true too.
bool GfxRenderingAPIVulkan::SubmitPicaDisplayTransfer(const PicaDisplayTransferView& view, std::string* error) {
    RendererDuomar::SlowStepTrace trace("display_transfer");
    const RendererDuomar::SlowStepTotalMark total(trace);
    // The mark needs the command buffer of an open frame. A transfer outside a frame skips it here
    // and is rejected later in RunNativePicaDisplayTransfer.
    if (frameState_.frameActive) {
        gpuProfiler_.Mark(frameState_.frameSlot, "display_transfer_submit",
                          frameSync_.frameCommandBuffers_[frameState_.frameSlot]);
    }
    // A non-zero byte count is what marks a texture copy. It leaves before the try block, so the
    // handling of refusals below does not apply to it.
    if (view.textureCopyBytes != 0) {
        return gpuCopies_.SubmitNativePicaTextureCopy(view, gpuCopies_.CurrentFrame(), error);
    }
    const NativePicaDisplayFrame frame = picaSceneSteps_->CurrentNativePicaDisplayFrame();
    try {
        // Two kinds of exception come out of this call and get opposite answers. A guest state
        // refusal is counted and answered with true, so the caller carries on. Any other standard
        // exception becomes false with its text in error. The refusal handler has to stay first so
        // that the general one does not take over its cases.
        return displayGraph_.RunNativePicaDisplayTransfer(frame, view, error);
    } catch (const PicaGuestStateRefusal& refusal) {
        // Count answers whether this reason should be logged, which limits the warning to the
        // first transfer skipped for it.
        if (displayGraph_.skippedPicaTransfers_.Count(refusal.what())) {
            spdlog::warn(
                "native PICA display transfer skipped: {} (later transfers skipped for this reason are counted, not "
                "logged)",
                refusal.what());
        }
        return true;
    } catch (const std::exception& failure) {
        // The error pointer is optional; without it the caller learns of the failure from the
        // return value alone.
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

// Runs the checks from the caller's duties to the guest's state, then splits the work. A
// presentation leaves early, because it needs the display image and not the colour target. A copy
// finds its target, makes the plan, closes the open passes, records the copies and marks the
// display image as filled.
bool NativePicaDisplayGraph::RunNativePicaDisplayTransfer(const NativePicaDisplayFrame& frame,
                                                          const PicaDisplayTransferView& view, std::string* error) {
    if (!frame.frameActive || view.completionId == 0) {
        throw std::runtime_error(kIncomplete);
    }
    if (view.inputWidth == 0 || view.inputHeight == 0 || view.outputWidth == 0 || view.outputHeight == 0) {
        throw PicaGuestStateRefusal(kIncomplete);
    }
    // Shifting by 24 and masking with 3 yields a value from 0 to 3, of which 3 is refused. Flags
    // of 0x03000000 give 3 and are skipped, while 0x02000000 gives 2 and passes.
    if ((view.flags & kUnsupportedModeBits) != 0 || ((view.flags >> 24) & 3u) == 3u) {
        throw PicaGuestStateRefusal(kUnsupported);
    }
    if (view.present) {
        return PresentNativePicaDisplayTransfer(view, error);
    }
    NativePicaRenderTarget* source = passes_->targets.FindNativePicaTargetByColour(view.namespaceId, view.inputAddress);
    if (source == nullptr) {
        // The transfer is remembered by its input address and answered with true, although no
        // image is copied or created.
        RecordNativePicaTransferWithoutTarget(view, frame.frameNumber);
        return true;
    }
    NativePicaRenderTarget& target = *source;
    // The requested input is compared with the size in the target's key. A smaller input is
    // accepted; a larger one would read beyond the target and is refused.
    if (target.key.width < view.inputWidth || target.key.height < view.inputHeight) {
        throw PicaGuestStateRefusal(kExceedsTarget);
    }
    // The plan is made before any pass is ended, so a refusal thrown here leaves the frame's open
    // passes and the display images as they were.
    const Wexor::PicaDisplayTransferPlan plan = PlanNativePicaDisplayTransfer(view, target, frame.presentationExtent);
    if (IsHiResTopScreen(target.key)) {
        // The display image holds the console's portrait orientation: its height is the scene's width.
        frame.settingsRuntime->PublishSceneExtent(plan.destinationHeight, plan.destinationWidth);
    }
    // The open render passes must be closed first, because a blit cannot be recorded inside one.
    // The target's end work also has to be in the colour image before that image is copied.
    passes_->host.EndNativePicaPassesForDisplay(&target, true);

    NativePicaDisplayImage& image = GetOrCreateNativePicaDisplayImage(
        nativePicaDisplayImages_, {view.namespaceId, view.outputAddress},
        {plan.destinationWidth, plan.destinationHeight}, frame.frameActive, frame.frameSlot);
    image.guestOutputExtent = {view.outputWidth, view.outputHeight};
    // This has to precede the copies, because CopyNativePicaSceneBeforeUi reads the
    // sceneFullyResolved flag that is set here.
    ResolveNativePicaDisplayComposition(image, target, view);
    // The second copy follows only when the NRI pass made the first. After a blit it is left out,
    // and sceneBeforeUiCopied stays false because the copy method has reset it.
    if (CopyNativePicaDisplayTransfer(frame, target, image, plan)) {
        CopyNativePicaSceneBeforeUi(frame, target, image, view, plan);
    }
    // Set after the copies, because they use the old value to tell a fresh image, whose layout is
    // undefined, from one that already rests in the shader read layout.
    image.hasContent = true;
    passes_->diagnostics.RecordDisplayTransfer(false, 0, 1);
    return true;
}

// The display image is looked up by the output address, but the record of transfers without a
// target is looked up by the input address. The image is tried first, so an output that was filled
// is shown even if its input once had no target.
bool NativePicaDisplayGraph::PresentNativePicaDisplayTransfer(const PicaDisplayTransferView& view, std::string* error) {
    const auto found = nativePicaDisplayImages_.find({view.namespaceId, view.outputAddress});
    if (found != nativePicaDisplayImages_.end() && found->second.hasContent) {
        return ExecuteNativePicaDisplayGraph(view, found->second, nullptr, nullptr, error, false);
    }
    if (transfersWithoutTarget_.contains({view.namespaceId, view.inputAddress})) {
        // Nothing can be shown; the frame end re-presents the last scanout.
        skippedPicaTransfers_.Count(kShowsNothing);
        return true;
    }
    // Neither an image nor a remembered transfer exists for this request, so it is refused as
    // guest state and the caller skips and counts it.
    throw PicaGuestStateRefusal(kNoSnapshot);
}

void NativePicaDisplayGraph::RecordNativePicaTransferWithoutTarget(const PicaDisplayTransferView& view,
                                                                   std::uint64_t frameNumber) {
    // The set keeps one entry per namespace and input address however often the transfer repeats,
    // while the counter below rises with every call.
    transfersWithoutTarget_.insert({view.namespaceId, view.inputAddress});
    ++transfersWithoutTargetCount_;
    // The counter is raised before the test, so transfers 1 to 8 print a line and the ninth is the
    // first to be counted without one.
    if (transfersWithoutTargetCount_ <= kTransferLinesShown) {
        std::fprintf(stderr,
                     "KESTROWE_PICA_TRANSFER_WITHOUT_TARGET count=%llu namespace=%llu input=0x%08X output=0x%08X "
                     "frame=%llu\n",
                     static_cast<unsigned long long>(transfersWithoutTargetCount_),
                     static_cast<unsigned long long>(view.namespaceId), view.inputAddress, view.outputAddress,
                     static_cast<unsigned long long>(frameNumber));
    }
}

// Publishes the perspective sampled from the target, then runs the target's end work, then ends
// the native and the legacy render pass. The end work has to come before the passes are closed and
// before the colour is copied. With a null target or targetEndWork false that step is left out,
// and the rest still happens.
void GfxRenderingAPIVulkan::DisplayGraphHost::EndNativePicaPassesForDisplay(NativePicaRenderTarget* target,
                                                                            bool targetEndWork) {
    backend_.sceneState_.mainSceneView_.Publish(backend_.frameState_.frameNumber, backend_.sceneState_.mainSceneFrame_,
                                                backend_.SamplePerspective(target));
    if (targetEndWork && target != nullptr) {
        backend_.drawAnchors_.RunNativePicaTargetEndWork(*target);
    }
    backend_.EndNativePicaRenderPass();
    backend_.picaSceneSteps_->EndLegacyRenderPassForNativePica();
}

// Records on the display image which scene it shows and whether that scene is complete, and keeps
// the map from output address to source target in step with it.
void NativePicaDisplayGraph::ResolveNativePicaDisplayComposition(NativePicaDisplayImage& image,
                                                                 const NativePicaRenderTarget& target,
                                                                 const PicaDisplayTransferView& view) {
    const RendererDuomar::PicaDisplayComposition composition =
        RendererDuomar::ResolvePicaDisplayComposition(passes_->compositionSchedule, TargetReference(target.key));
    image.compositionSequenceId = composition.sequenceId;
    image.compositionDomain = static_cast<std::uint8_t>(composition.domain);
    image.compositionSceneResolved = composition.sceneResolved;
    // This asks about the colour address, independently of the composition schedule above. Either
    // answer alone is enough for the source entry below.
    image.sceneFullyResolved =
        passes_->targets.NativePicaSceneFullyResolvedForTarget(view.namespaceId, target.key.colorAddress);
    passes_->diagnostics.RecordPicaDisplayComposition(composition.domain, composition.sceneResolved);
    // The effect graph finds the depth and guides of the scene an output shows only through a resolved one.
    const NativePicaDisplayImageKey output{view.namespaceId, view.outputAddress};
    if (target.depth.view != VK_NULL_HANDLE && (image.compositionSceneResolved || image.sceneFullyResolved)) {
        displayImageSources_[output] = target.key;
    } else {
        // An output address can be reused for another picture. Erasing the entry keeps the effect
        // graph from pairing the new picture with the depth and guides of an earlier target.
        displayImageSources_.erase(output);
    }
}

bool NativePicaDisplayGraph::CopyNativePicaDisplayTransfer(const NativePicaDisplayFrame& frame,
                                                           const NativePicaRenderTarget& target,
                                                           NativePicaDisplayImage& image,
                                                           const Wexor::PicaDisplayTransferPlan& plan) {
    const Wexor::NriPicaDisplayCopyDesc desc =
        CopyDesc(frame.frameSlot, frame.frameNumber, target.color.image, image.image.image, plan, image.hasContent);
    // The display image outlives the transfer, so the flag of an earlier one has to be cleared
    // here. The later copy sets it again if it takes place.
    image.sceneBeforeUiCopied = false;
    const std::uint32_t slot = frame.frameSlot;
    passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::DisplayTransfer, frame.commandBuffer);
    // The NRI pass is tried first and the plain Vulkan blit takes over when it reports failure, so
    // the image is written on either path. The returned value tells the caller which one it was.
    const bool nri = displayCopies_.Execute(desc);
    if (nri) {
        passes_->diagnostics.RecordNriPicaDisplayCopy(true, displayCopies_.LastBarrierCount());
    } else {
        BlitNativePicaDisplayTransfer(frame, target, image, plan);
    }
    passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::DisplayTransfer, frame.commandBuffer);
    return nri;
}

void NativePicaDisplayGraph::BlitNativePicaDisplayTransfer(const NativePicaDisplayFrame& frame,
                                                           const NativePicaRenderTarget& target,
                                                           const NativePicaDisplayImage& image,
                                                           const Wexor::PicaDisplayTransferPlan& plan) {
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    constexpr VkAccessFlags kAttachment = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    const VkImage display = image.image.image;
    // The target leaves the attachment layout to be read. A display image without content starts
    // from the undefined layout with no earlier access to wait for; its old contents may be
    // discarded because the blit covers the whole destination.
    const VkImageMemoryBarrier before[] = {
        LevelBarrier(target.color.image, 0, 1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                     VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                     VK_ACCESS_TRANSFER_READ_BIT),
        LevelBarrier(display, 0, 1,
                     image.hasContent ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, image.hasContent ? VK_ACCESS_SHADER_READ_BIT : 0,
                     VK_ACCESS_TRANSFER_WRITE_BIT)};
    vkCmdPipelineBarrier(commandBuffer,
                         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 2, before);
    // The product is formed in 64 bits so that it cannot wrap, then limited to the source's edge.
    // An output of 240 with a factor of 2 and a source of 480 gives 480; with a source of 479 it
    // gives 479, so the blit does not reach outside the image.
    const auto sourceEnd = [](std::uint32_t output, std::uint32_t factor, std::uint32_t source) {
        const std::uint64_t sampled = std::uint64_t{output} * factor;
        return static_cast<std::int32_t>(sampled < source ? sampled : source);
    };
    VkImageBlit region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // The first offsets remain zero from the initialisation of the region, so both rectangles
    // start at the corner and only their ends are set.
    region.srcOffsets[1] = {sourceEnd(plan.destinationWidth, plan.sampleCountX, plan.sourceWidth),
                            sourceEnd(plan.destinationHeight, plan.sampleCountY, plan.sourceHeight), 1};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstOffsets[1] = {static_cast<std::int32_t>(plan.destinationWidth),
                            static_cast<std::int32_t>(plan.destinationHeight), 1};
    // When an axis is halved, the linear filter samples midway between two texels and so averages
    // them. With one sample per pixel on both axes, nearest filtering takes the texels over
    // unchanged.
    const bool averaged = plan.sampleCountX != 1 || plan.sampleCountY != 1;
    vkCmdBlitImage(commandBuffer, target.color.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, display,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, averaged ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
    // The target goes back to the attachment layout so that drawing on it can continue. The
    // display image ends in the shader read layout, which is exactly what the first barrier
    // expects at the next transfer once hasContent is set.
    const VkImageMemoryBarrier after[] = {
        LevelBarrier(target.color.image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                     VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, kAttachment),
        LevelBarrier(display, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT)};
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, 2, after);
}

void NativePicaDisplayGraph::CopyNativePicaSceneBeforeUi(const NativePicaDisplayFrame& frame,
                                                         const NativePicaRenderTarget& target,
                                                         NativePicaDisplayImage& image,
                                                         const PicaDisplayTransferView& view,
                                                         const Wexor::PicaDisplayTransferPlan& plan) {
    // The snapshot must belong to the target's present content. Equal serials show that; if the
    // content serial was 7 at the snapshot and is 8 now, the copy is left out. A snapshot serial
    // of 0 is rejected even if both are 0.
    if (!frame.beforeUiSnapshotWanted || !image.sceneFullyResolved || target.beforeUiSnapshotSerial == 0 ||
        target.beforeUiSnapshotSerial != target.contentSerial) {
        return;
    }
    const auto snapshot = sceneBeforeUiSnapshots_.find({view.namespaceId, target.key.colorAddress});
    // The plan was made for the target's size, so a snapshot of another size cannot be copied with
    // it.
    if (snapshot == sceneBeforeUiSnapshots_.end() || !snapshot->second.hasContent ||
        snapshot->second.extent.width != target.width || snapshot->second.extent.height != target.height) {
        return;
    }
    // The copy has its own map but the same output key and destination size, so it lines up pixel
    // for pixel with the display image it accompanies.
    NativePicaDisplayImage& copy = GetOrCreateNativePicaDisplayImage(
        sceneBeforeUiDisplayImages_, {view.namespaceId, view.outputAddress},
        {plan.destinationWidth, plan.destinationHeight}, frame.frameActive, frame.frameSlot);
    Wexor::NriPicaDisplayCopyDesc desc = CopyDesc(frame.frameSlot, frame.frameNumber, snapshot->second.image.image,
                                                  copy.image.image, plan, copy.hasContent);
    desc.sourceShaderRead = true;  // a snapshot rests where its copy left it
    // There is no blit to fall back on here. A failed copy leaves the flag false, and the display
    // image itself, already written, stays usable without it.
    image.sceneBeforeUiCopied = displayCopies_.Execute(desc);
    if (image.sceneBeforeUiCopied) {
        copy.hasContent = true;
    }
    passes_->diagnostics.RecordSceneBeforeUi(false, image.sceneBeforeUiCopied);
}

}  // namespace Frelk
