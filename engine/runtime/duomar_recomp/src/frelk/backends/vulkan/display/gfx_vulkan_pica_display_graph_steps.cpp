// The steps the display effect graph's phases share: the outcome each scene stage records in the execution
// ledger, the check a copy composition makes that every planned stage left its output, a pass's declared
// reads resolved, the guide images moved to sampling before a pass and back to attachment use at the end,
// the target colour moved for a copy composition and back, and the end every phase shares.
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/wexor/nri/PicaGuideBarriers.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectExecutionOutcome;
using Wexor::DisplayEffectPass;
using Outcome = Wexor::DisplayEffectExecutionOutcome;

// An output this call has: made here (1) or taken from earlier in the frame (2); an output it lacks: a
// cached result was taken (2), a run was attempted (5), else not run (4).
Outcome StageOutcome(const NativePicaDisplayGraphCall::PassResult& result) {
    // The order of the tests matters: a pass that takes a frame-cache result sets both available
    // and cached, so it must end here as Reused before the cached test below, which covers a taken
    // result that left no output.
    if (result.available) {
        return result.ranInCall ? Outcome::Executed : Outcome::Reused;
    }
    if (result.cached) {
        return Outcome::Reused;
    }
    // The composite sets attempted once it has called its backend, so a run that yields no image
    // is Failed, while an early return before that point stays Skipped.
    return result.attempted ? Outcome::Failed : Outcome::Skipped;
}

// Fits only stages whose outcome follows from their PassResult alone. Guides and Outline have no
// such result and are judged from call flags instead.
void RecordStage(NativePicaDisplayGraphCall& call, DisplayEffectPass pass) {
    call.Record(pass, StageOutcome(call.Result(pass)));
}

void RecordGuideBarriers(VkCommandBuffer commandBuffer, const Wexor::PicaGuideBarrierPlan& plan) {
    // An empty plan is normal, for example when no guide was moved, and records no command, so its
    // stage masks are not used.
    if (plan.barrierCount == 0) {
        return;
    }
    vkCmdPipelineBarrier(commandBuffer, plan.sourceStageMask, plan.destinationStageMask, 0, 0, nullptr, 0, nullptr,
                         plan.barrierCount, plan.barriers.data());
}

}  // namespace

// Writes one ledger entry per stage from the flags and results the passes left on the call, so it
// has to run after them. Both phases share the first five entries; only a scanout records
// TemporalUpscaler and NIS, and the two phases judge the outline by different rules.
void NativePicaDisplayGraph::RecordNativePicaSceneStageOutcomes(NativePicaDisplayGraphCall& call, bool scanout) {
    const bool target = call.preparedTarget != nullptr;
    const bool guides = call.everyWrittenGuidePresent;
    if (scanout) {
        // A missing guide counts as a failure only when there was a prepared target to draw it
        // into; a scanout without a target had nothing to produce and is Skipped.
        call.Record(DisplayEffectPass::Guides, guides
                                                   ? (call.scanoutAlreadyPresented ? Outcome::Reused : Outcome::Fused)
                                               : target ? Outcome::Failed
                                                        : Outcome::Skipped);
    } else {
        // A copy makes no exception for a missing target: any absent guide is Failed.
        call.Record(DisplayEffectPass::Guides, guides ? Outcome::Fused : Outcome::Failed);
    }
    for (const DisplayEffectPass pass :
         {DisplayEffectPass::WorkingColor, DisplayEffectPass::AmbientOcclusion, DisplayEffectPass::HiZ}) {
        RecordStage(call, pass);
    }
    // Cleared reflections are Skipped whatever their PassResult holds, since the flag is tested
    // first.
    call.Record(DisplayEffectPass::Reflections,
                call.reflectionsCleared ? Outcome::Skipped : StageOutcome(call.Result(DisplayEffectPass::Reflections)));
    // Only a composite run by this call counts; one taken from the frame cache leaves this false.
    const bool compositeRan = call.Result(DisplayEffectPass::Composite).ranInCall;
    if (scanout) {
        const bool smaaFromEarlier =
            call.Result(DisplayEffectPass::SMAA).available && !call.Result(DisplayEffectPass::SMAA).ranInCall;
        // With target and guides present, an SMAA image from earlier in the frame whose source was
        // composed already holds the outline: Reused. Otherwise a composite run here, or an active
        // outline over a colour not yet composed, gives Fused. An active outline whose colour is
        // composed, with neither case true, stays Skipped.
        Outcome outline = Outcome::Skipped;
        if (target && !guides) {
            outline = Outcome::Failed;
        } else if (!target) {
            outline = Outcome::Skipped;
        } else if (smaaFromEarlier && call.SourceComposed()) {
            outline = Outcome::Reused;
        } else if (compositeRan || (call.outlineActive && !call.SourceComposed())) {
            outline = Outcome::Fused;
        }
        call.Record(DisplayEffectPass::Outline, outline);
        for (const DisplayEffectPass pass :
             {DisplayEffectPass::Composite, DisplayEffectPass::Motion, DisplayEffectPass::TAA,
              DisplayEffectPass::TemporalUpscaler, DisplayEffectPass::NIS, DisplayEffectPass::SMAA}) {
            RecordStage(call, pass);
        }
        return;
    }
    RecordStage(call, DisplayEffectPass::Motion);
    // For a copy, an active outline is Fused only through a composite that ran in this call; with
    // guides present and a cached composite it is Skipped.
    call.Record(DisplayEffectPass::Outline, call.outlineActive && !guides        ? Outcome::Failed
                                            : call.outlineActive && compositeRan ? Outcome::Fused
                                                                                 : Outcome::Skipped);
    for (const DisplayEffectPass pass :
         {DisplayEffectPass::Composite, DisplayEffectPass::TAA, DisplayEffectPass::SMAA}) {
        RecordStage(call, pass);
    }
}

// True when each stage tested here is either not enabled in the plan or has left what the copy
// needs. Guides, HiZ, Motion and the upscalers are not tested, so a missing output of theirs does
// not turn the answer false.
bool NativePicaDisplayGraph::NativePicaSceneStagesResolved(const NativePicaDisplayGraphCall& call) const {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    const auto missing = [&](DisplayEffectPass pass) { return plan.Enabled(pass) && !call.Result(pass).available; };
    // Two stages differ from the plain availability test. Reflections that are enabled but
    // unavailable still pass if they were cleared. Composite must have run in this call: the
    // cached path sets available but not ranInCall, so an enabled composite taken from the cache
    // makes this false.
    return !missing(DisplayEffectPass::AmbientOcclusion) &&
           !(plan.Enabled(DisplayEffectPass::Reflections) && !call.Result(DisplayEffectPass::Reflections).available &&
             !call.reflectionsCleared) &&
           !(plan.Enabled(DisplayEffectPass::Outline) && !call.outlineActive) &&
           !missing(DisplayEffectPass::WorkingColor) &&
           !(plan.Enabled(DisplayEffectPass::Composite) && !call.Result(DisplayEffectPass::Composite).ranInCall) &&
           !missing(DisplayEffectPass::TAA) && !missing(DisplayEffectPass::SMAA);
}

// Call this before a pass looks up its inputs: whatever it declares must already be bound in the
// call's table, or it throws. The upscaled-colour binding ignores the returned set and uses the
// call as a check alone.
Wexor::EffectResourceReadSet NativePicaDisplayGraph::ResolveNativePicaPassReads(NativePicaDisplayGraphCall& call,
                                                                                DisplayEffectPass pass) {
    const Wexor::EffectResourceReadSet reads = call.table.ResolveReads(call.plan.Bindings(pass));
    // Recorded before the throw so the failed validation still reaches the diagnostics.
    passes_->diagnostics.RecordDisplayEffectGraphBindings(reads.validation, false);
    if (reads.validation.missingReadCount != 0) {
        throw std::runtime_error("display effect pass has unresolved declared reads: " +
                                 std::string(Wexor::DisplayEffectPassName(pass)));
    }
    return reads;
}

// Each index of effectSurfaces_ remembers the one key its effect last published, which is how a
// changed key is found and retired. The image must be RGBA16F, because that format is both
// published and given to NRI.
void NativePicaDisplayGraph::PublishNativePicaEffectSurface(NativePicaDisplayGraphCall& call, std::size_t index,
                                                            std::uint32_t kind, VkImage image, VkExtent2D extent) {
    constexpr VkFormat kFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
    // The prepared target must exist; its colour address is part of the key.
    const NativePicaRenderTarget& target = *call.preparedTarget;
    const Wexor::SceneSurfaceKey key{call.view.namespaceId, target.key.colorAddress, kind};
    NativePicaEffectSurfacePublication& publication = effectSurfaces_[index];
    // A surface of another key or kind is no longer this effect's: readers must not find it.
    if (publication.published && publication.key && !(*publication.key == key)) {
        // The composite, for instance, publishes kind 14 with an import and 9 without, so
        // switching between them in one slot retires the earlier key. An equal key is simply
        // published again.
        sceneSurfaces_.Retire(*publication.key);
        publication.published = false;
    }
    Wexor::SceneSurface surface;
    surface.key = key;
    surface.image = image;
    surface.width = extent.width;
    surface.height = extent.height;
    surface.format = static_cast<std::uint32_t>(kFormat);
    sceneSurfaces_.Publish(surface);
    publication.key = key;
    publication.published = true;
    // The effect passes of other layers read the surface through NRI; an image it already knows stays as it is.
    if (!interop_.OwnsTexture(image)) {
        interop_.WrapTexture(image, kFormat, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT,
                             extent.width, extent.height, 1, 1, VK_SAMPLE_COUNT_1_BIT);
    }
}

// Run before the pass samples its guides. The moved guides are collected in call.sampledGuides,
// which goes back into the plan builder for later passes and tells the end of the call what to
// return to attachment use.
void NativePicaDisplayGraph::EmitNativePicaGuideSamplingBarriers(NativePicaDisplayGraphCall& call,
                                                                 DisplayEffectPass pass) {
    const Wexor::CompiledEffectPass* compiled = call.plan.FindPass(pass);
    if (compiled == nullptr) {
        return;
    }
    const Wexor::PicaGuideBarrierPlan plan =
        Wexor::BuildPicaGuideSamplingBarriers(compiled, call.table, call.sampledGuides);
    // Checked before the mask changes or a command is recorded, so a throw leaves sampledGuides
    // matching the barriers already in the command buffer.
    if (plan.missingCount != 0 || plan.barrierCount != plan.wantedCount) {
        throw std::runtime_error("display effect graph has unresolved PICA guide barriers");
    }
    call.sampledGuides |= plan.movedMask;
    passes_->diagnostics.RecordEffectGraphGuideImageBarriers(plan.barrierCount);
    RecordGuideBarriers(call.frame.commandBuffer, plan);
}

void NativePicaDisplayGraph::EmitNativePicaGuideAttachmentBarriers(NativePicaDisplayGraphCall& call) {
    if (call.preparedTarget == nullptr) {
        return;
    }
    const Wexor::PicaGuideBarrierPlan plan = Wexor::BuildPicaGuideAttachmentBarriers(call.table, call.sampledGuides);
    if (plan.missingCount != 0 || plan.barrierCount != plan.wantedCount) {
        throw std::runtime_error("display effect graph has unresolved PICA guide barriers");
    }
    // Clearing the mask says that no guide is left in the sampling state; it happens only once the
    // plan is known to be complete.
    call.sampledGuides = 0;
    passes_->diagnostics.RecordEffectGraphGuideImageBarriers(plan.barrierCount);
    RecordGuideBarriers(call.frame.commandBuffer, plan);
}

void NativePicaDisplayGraph::CountNativePicaPassBarriers(const Wexor::EffectPassBarrierExecution& execution) {
    passes_->diagnostics.RecordEffectGraphInternalImageTransitions(
        execution.PlannedGraphTransitionCount(), execution.EmittedGraphTransitionCount(),
        execution.PlannedPrivateTransitionCount(), execution.EmittedPrivateTransitionCount());
}

// targetColourMoved holds the current state, so a repeated request does nothing. After a move to
// shader read, a second one returns early and the final call with false moves it back; if the
// colour never moved, that final call finds false equal to false and records nothing.
void NativePicaDisplayGraph::MoveNativePicaCopyTargetColour(NativePicaDisplayGraphCall& call, bool toShaderRead) {
    NativePicaRenderTarget* target = call.copyTarget;
    if (target == nullptr || target->color.image == VK_NULL_HANDLE || call.targetColourMoved == toShaderRead) {
        return;
    }
    VkImageMemoryBarrier barrier = VkStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    constexpr VkAccessFlags kAttachment = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    // On the way back the source is only a read: there are no writes to make available, and the
    // barrier serves the ordering and the layout change.
    barrier.srcAccessMask = toShaderRead ? VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT : VK_ACCESS_SHADER_READ_BIT;
    barrier.dstAccessMask = toShaderRead ? VK_ACCESS_SHADER_READ_BIT : kAttachment;
    // The old layout is named exactly, not left undefined, because the colour's contents must
    // survive both moves.
    barrier.oldLayout =
        toShaderRead ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.newLayout =
        toShaderRead ? VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = target->color.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // The offscreen composition samples the colour in its fragment stage, the effect passes in compute.
    constexpr VkPipelineStageFlags kSampling =
        VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    vkCmdPipelineBarrier(call.frame.commandBuffer,
                         toShaderRead ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT : kSampling,
                         toShaderRead ? kSampling : VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    call.targetColourMoved = toShaderRead;
}

// Closes a call of either phase. The ledger is optional, but the barriers are issued with or
// without it; both helpers do nothing when nothing was moved, so no caller has to check first.
void NativePicaDisplayGraph::FinishNativePicaDisplayGraphCall(NativePicaDisplayGraphCall& call) {
    if (call.ledger) {
        passes_->diagnostics.RecordDisplayEffectGraphExecution(call.ledger->Summary());
    }
    EmitNativePicaGuideAttachmentBarriers(call);
    MoveNativePicaCopyTargetColour(call, false);
}

}  // namespace Frelk
