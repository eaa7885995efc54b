// The end of the display effect graph for a copy import: what the copy samples. Every planned scene stage
// must have left its output first. When the plan's output is the display source itself, the target's own
// colour already is the composed scene and is handed over as it stands; otherwise the scanout pass composes the scene
// offscreen into the display graph part's canvas, which the copy then samples.
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopySurface.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureCache.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "frelk/wexor/scanout/PicaScanoutPolicy.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectExecutionOutcome;
using Wexor::DisplayEffectPass;
using Wexor::EffectResource;
using Wexor::EffectResourceBindingKind;
using Wexor::SceneColorEncoding;

// A missing binding counts as not encoded, so callers may pass the lookup result straight in and
// dereference it once this returns true. Only images tagged Linear or Srgb pass; an image tagged
// None, such as the composed canvas bound below, is refused.
bool ColourEncoded(const Wexor::EffectResourceBinding* binding) {
    return binding != nullptr && binding->kind == EffectResourceBindingKind::Image &&
           (binding->encoding == SceneColorEncoding::Linear || binding->encoding == SceneColorEncoding::Srgb);
}

}  // namespace

// Fills call.import with the image the copy will sample, by one of two paths: the target's own
// colour, or the canvas drawn by ComposeNativePicaSceneCanvas. Every failure throws, and the
// import's fields are written only after the checks have passed, so a throw leaves them as they
// were.
void NativePicaDisplayGraph::ComposeNativePicaSceneImport(NativePicaDisplayGraphCall& call) {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    NativePicaRenderTarget* target = call.copyTarget;
    RecordNativePicaSceneStageOutcomes(call, false);
    if (call.preUiComposition) {
        passes_->diagnostics.RecordBeforeUiAntiAliasing(
            call.Result(DisplayEffectPass::SMAA).available || call.Result(DisplayEffectPass::TAA).available,
            !call.earlierAntiAliasingFits);
    }
    // The call is finished before the throw, so this early exit closes it just as the two
    // successful paths do.
    if (!NativePicaSceneStagesResolved(call)) {
        FinishNativePicaDisplayGraphCall(call);
        throw std::runtime_error("native scene boundary did not resolve every declared scene stage");
    }
    // The null test on the target has to stay ahead of everything below, since the extent check,
    // the import and the canvas step all dereference it.
    if (!plan.Enabled(DisplayEffectPass::SceneComposition) || target == nullptr) {
        throw std::runtime_error("native scene boundary has no declared composition pass");
    }
    // The SMAA output is bound before the reads are resolved, so that the composition can find it
    // as its source. A pass that is unavailable or left no output binds nothing and is no error
    // here; only a refused binding throws.
    if (call.Result(DisplayEffectPass::SMAA).available && call.smaaOutput.has_value() &&
        !call.table.BindImage(EffectResource::SmaaColor, call.smaaOutput->image, call.smaaOutput->view,
                              call.smaaOutput->format, call.smaaOutput->width, call.smaaOutput->height,
                              call.frame.frameNumber, call.smaaOutput->encoding)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    const Wexor::EffectResourceReadSet reads = ResolveNativePicaPassReads(call, DisplayEffectPass::SceneComposition);
    const Wexor::EffectResourceBinding* source =
        reads.FindFirstColorRead(plan.Bindings(DisplayEffectPass::SceneComposition));
    // Covers both a source that was not found and one whose encoding is neither Linear nor Srgb.
    // The canvas step copies this encoding into its colour policy, so it must be known by now.
    if (!ColourEncoded(source)) {
        throw std::runtime_error("native scene boundary composition source is incomplete");
    }
    // Vulkan does not allow an image with a zero width or height, and the canvas takes its extent
    // from the target.
    if (target->width == 0 || target->height == 0) {
        throw std::runtime_error("native scene boundary source has no internal extent");
    }
    GpuTextureCopySourceImport& import = *call.import;
    // No pass runs on this path, so the ledger gets Skipped, and sceneEffects follows what the
    // image already reports instead of being set to true. A receiver can recognise the case by
    // comparing import.image with the target's colour image, as the commit before the UI does to
    // avoid copying an image onto itself.
    if (call.ownColourComposition) {
        call.Record(DisplayEffectPass::SceneComposition, DisplayEffectExecutionOutcome::Skipped);
        import.image = target->color.image;
        import.format = VK_FORMAT_R8G8B8A8_UNORM;
        import.width = target->width;
        import.height = target->height;
        import.sourceShaderRead = false;  // not composed: the target's colour returns to a colour attachment
        import.encoding = 2;
        import.sceneEffects = call.image.sceneFullyResolved;
        FinishNativePicaDisplayGraphCall(call);
        return;
    }
    if (!ComposeNativePicaSceneCanvas(call, *source)) {
        throw std::runtime_error("native scene composition pass is unavailable");
    }
    // Executed is recorded only once the canvas step has returned true. The target's extent is
    // also the canvas's, because that step recreates a canvas of any other size.
    call.Record(DisplayEffectPass::SceneComposition, DisplayEffectExecutionOutcome::Executed);
    import.image = sceneCompositionCanvas_.image;
    import.format = VK_FORMAT_R8G8B8A8_UNORM;
    import.width = target->width;
    import.height = target->height;
    import.sourceShaderRead = true;  // the canvas, left for sampling by the composition's plan
    import.encoding = 2;
    import.sceneEffects = true;
    FinishNativePicaDisplayGraphCall(call);
}

// Draws the source into the one canvas this object keeps, reusing it as long as the target's
// extent stays the same. False means that the scanout pass refused its configuration or its
// execution; a canvas, binding or policy that fails throws instead.
bool NativePicaDisplayGraph::ComposeNativePicaSceneCanvas(NativePicaDisplayGraphCall& call,
                                                          const Wexor::EffectResourceBinding& source) {
    const NativePicaRenderTarget& target = *call.copyTarget;
    // A change in either dimension is enough: a canvas of 800x480 and a target of 800x960 lead to
    // a wait, a release and a new canvas. With no canvas yet, the device is not waited for.
    if (sceneCompositionCanvas_.image != VK_NULL_HANDLE && (sceneCompositionCanvasExtent_.width != target.width ||
                                                            sceneCompositionCanvasExtent_.height != target.height)) {
        // Recorded work of earlier frames may still sample the old canvas.
        CheckVk(vkDeviceWaitIdle(releaseQueue_.Device()), "vkDeviceWaitIdle(native scene composition canvas)");
        ReleaseNativePicaSceneCompositionCanvas();
    }
    if (sceneCompositionCanvas_.image == VK_NULL_HANDLE) {
        Wexor::NriOwnedTexture2DDesc desc;
        desc.width = target.width;
        desc.height = target.height;
        desc.format = VK_FORMAT_R8G8B8A8_UNORM;
        desc.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        // Created in a local first, so a failed creation leaves the members empty and the next
        // call tries again.
        Wexor::NriOwnedTexture2D canvas;
        if (!interop_.CreateOwnedTexture2D(desc, canvas) || canvas.image == VK_NULL_HANDLE) {
            throw std::runtime_error("native scene composition canvas is unavailable");
        }
        sceneCompositionCanvas_ = canvas;
        sceneCompositionCanvasExtent_ = {target.width, target.height};
    }
    // Bound on every call, even when the canvas is reused, because the binding carries the frame
    // number.
    if (!call.table.BindImage(
            EffectResource::ComposedScene, reinterpret_cast<std::uint64_t>(sceneCompositionCanvas_.image),
            reinterpret_cast<std::uint64_t>(sceneCompositionCanvas_.shaderResourceView), VK_FORMAT_R8G8B8A8_UNORM,
            target.width, target.height, call.frame.frameNumber, SceneColorEncoding::None)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }

    // Offscreen: upright, unrotated, at the target's extent, never sRGB-encoded by the target format.
    Wexor::PicaScanoutPolicyInput policy;
    policy.outputWidth = target.width;
    policy.outputHeight = target.height;
    policy.effectsSuppressed = true;
    policy.colorEncoding = source.encoding;
    if (!Wexor::ValidatePicaScanoutPolicyInput(policy)) {
        throw std::runtime_error("native scene composition color policy is invalid");
    }
    EmitNativePicaGuideSamplingBarriers(call, DisplayEffectPass::SceneComposition);
    Wexor::NriPicaScanoutDesc desc;
    desc.frameSlot = call.frame.frameSlot;
    desc.frameSerial = call.frame.frameNumber;
    desc.commandBuffer = call.frame.commandBuffer;
    desc.target = sceneCompositionCanvas_.image;
    desc.targetView = sceneCompositionCanvas_.colorAttachmentView;
    desc.targetFormat = VK_FORMAT_R8G8B8A8_UNORM;
    desc.targetWidth = target.width;
    desc.targetHeight = target.height;
    // Every input slot first gets the source colour and its format. The guide override of the last
    // slot must come after the fill, which would otherwise overwrite it.
    desc.inputs.fill(reinterpret_cast<VkImage>(source.image));
    desc.inputFormats.fill(static_cast<VkFormat>(source.format));
    // The outline geometry guide is read as unsigned integers, which the colour is not.
    desc.inputs.back() = passes_->geometryGuideFallback.image;
    desc.inputFormats.back() = VK_FORMAT_R32G32B32A32_UINT;
    desc.pushConstants = Wexor::BuildPicaScanoutPushConstants(policy);
    desc.viewport = {0.0f, 0.0f, static_cast<float>(target.width), static_cast<float>(target.height)};
    desc.scissor = {0, 0, target.width, target.height};
    desc.offscreen = true;
    passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::SceneComposite, desc.commandBuffer);
    // Execute is reached only if the offscreen configuration succeeded. The result is held in a
    // variable so that the profiler scope is closed on failure too.
    const bool composed = passes_->nriScanout.ConfigureOffscreen(VK_FORMAT_R8G8B8A8_UNORM) &&
                          passes_->nriScanout.Execute(desc, call.BarrierPlan(DisplayEffectPass::SceneComposition));
    passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::SceneComposite, desc.commandBuffer);
    if (composed) {
        CountNativePicaPassBarriers(passes_->nriScanout.LastBarrierExecution());
    }
    return composed;
}

// Does not wait for the GPU itself; the resize path above idles the device first. Clearing both
// members makes the next composition create a new canvas, and a call without a canvas destroys
// nothing.
void NativePicaDisplayGraph::ReleaseNativePicaSceneCompositionCanvas() {
    if (sceneCompositionCanvas_.image != VK_NULL_HANDLE) {
        interop_.DestroyOwnedTexture(sceneCompositionCanvas_.image);
    }
    sceneCompositionCanvas_ = {};
    sceneCompositionCanvasExtent_ = {};
}

}  // namespace Frelk
