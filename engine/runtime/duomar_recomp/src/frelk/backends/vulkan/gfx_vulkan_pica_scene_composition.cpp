// The end of the display effect graph for a copy import: what the copy samples. Every planned scene stage
// must have left its output first. When the plan's output is the display source itself, the target's own
// colour already is the composed scene and is handed over as it stands; otherwise the scanout pass composes the scene
// offscreen into the backend's canvas, which the copy then samples.
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/scanout/PicaScanoutPolicy.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectExecutionOutcome;
using Wexor::DisplayEffectPass;
using Wexor::EffectResource;
using Wexor::EffectResourceBindingKind;
using Wexor::SceneColorEncoding;

// Settles which image a copy import reads and fills in the import's description.
// ComposeNativePicaSceneImport records the stage outcomes, checks that the stages are resolved,
// binds the SMAA output and finds the composition's colour source, which must be an image with
// linear or sRGB encoding. It then either hands over the target's own colour or has
// ComposeNativePicaSceneCanvas draw the source into one canvas shared through displayGraph_. That
// canvas is kept between calls and replaced only when the target's extent changes. Broken
// preconditions end in exceptions, so the import is filled only on the two successful paths.
bool ColourEncoded(const Wexor::EffectResourceBinding* binding) {
    return binding != nullptr && binding->kind == EffectResourceBindingKind::Image &&
           (binding->encoding == SceneColorEncoding::Linear || binding->encoding == SceneColorEncoding::Srgb);
}

}  // namespace

void GfxRenderingAPIVulkan::ComposeNativePicaSceneImport(NativePicaDisplayGraphCall& call) {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    NativePicaRenderTarget* target = call.copyTarget;
    // The outcomes have to be recorded first, because the resolved check further down judges the
    // stages of this same call.
    displayGraph_.RecordNativePicaSceneStageOutcomes(call, false);
    if (call.preUiComposition) {
        // Either method counts as anti-aliasing before the UI: an available SMAA or TAA result is
        // enough for the first argument.
        diagnostics_.RecordBeforeUiAntiAliasing(
            call.Result(DisplayEffectPass::SMAA).available || call.Result(DisplayEffectPass::TAA).available,
            !call.earlierAntiAliasingFits);
    }
    // The graph call is finished before the throw, so this failing path closes it as the
    // successful ones do.
    if (!displayGraph_.NativePicaSceneStagesResolved(call)) {
        displayGraph_.FinishNativePicaDisplayGraphCall(call);
        throw std::runtime_error("native scene boundary did not resolve every declared scene stage");
    }
    // Past this point target is known to be non-null, which ComposeNativePicaSceneCanvas relies on
    // when it dereferences call.copyTarget without a test.
    if (!plan.Enabled(DisplayEffectPass::SceneComposition) || target == nullptr) {
        throw std::runtime_error("native scene boundary has no declared composition pass");
    }
    // The SMAA image must be in the table before the composition's reads are resolved below.
    // Without an available result or an output the condition stops early and no binding is
    // attempted.
    if (call.Result(DisplayEffectPass::SMAA).available && call.smaaOutput.has_value() &&
        !call.table.BindImage(EffectResource::SmaaColor, call.smaaOutput->image, call.smaaOutput->view,
                              call.smaaOutput->format, call.smaaOutput->width, call.smaaOutput->height,
                              frameState_.frameNumber, call.smaaOutput->encoding)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    const Wexor::EffectResourceReadSet reads =
        displayGraph_.ResolveNativePicaPassReads(call, DisplayEffectPass::SceneComposition);
    // The source is the first colour read among the bindings the plan declares for this pass; a
    // null result is caught by ColourEncoded.
    const Wexor::EffectResourceBinding* source =
        reads.FindFirstColorRead(plan.Bindings(DisplayEffectPass::SceneComposition));
    if (!ColourEncoded(source)) {
        throw std::runtime_error("native scene boundary composition source is incomplete");
    }
    if (target->width == 0 || target->height == 0) {
        throw std::runtime_error("native scene boundary source has no internal extent");
    }
    GpuTextureCopySourceImport& import = *call.import;
    // No draw is needed here, so the pass is recorded as skipped rather than executed, and
    // sceneEffects follows whether the scene was fully resolved instead of being set to true.
    if (call.ownColourComposition) {
        call.Record(DisplayEffectPass::SceneComposition, DisplayEffectExecutionOutcome::Skipped);
        import.image = target->color.image;
        import.format = VK_FORMAT_R8G8B8A8_UNORM;
        import.width = target->width;
        import.height = target->height;
        import.sourceShaderRead = false;  // not composed: the target's colour returns to a colour attachment
        import.encoding = 2;
        import.sceneEffects = call.image.sceneFullyResolved;
        displayGraph_.FinishNativePicaDisplayGraphCall(call);
        return;
    }
    // A false return means the offscreen pass could not be configured or executed; the canvas then
    // holds no composed scene to import, so the call must not go on.
    if (!ComposeNativePicaSceneCanvas(call, *source)) {
        throw std::runtime_error("native scene composition pass is unavailable");
    }
    call.Record(DisplayEffectPass::SceneComposition, DisplayEffectExecutionOutcome::Executed);
    import.image = displayGraph_.sceneCompositionCanvas_.image;
    import.format = VK_FORMAT_R8G8B8A8_UNORM;
    import.width = target->width;
    import.height = target->height;
    import.sourceShaderRead = true;  // the canvas, left for sampling by the composition's plan
    import.encoding = 2;
    import.sceneEffects = true;
    displayGraph_.FinishNativePicaDisplayGraphCall(call);
}

// Makes sure a canvas of the target's size exists, binds it as the composed scene and draws the
// source into it with the scanout pass. Returns false only when that pass fails to configure or
// execute; the other failures throw.
bool GfxRenderingAPIVulkan::ComposeNativePicaSceneCanvas(NativePicaDisplayGraphCall& call,
                                                         const Wexor::EffectResourceBinding& source) {
    const NativePicaRenderTarget& target = *call.copyTarget;
    // A canvas fits only if both sides match: one of 800 by 480 is dropped for a target of 800 by
    // 960, although the width is the same.
    if (displayGraph_.sceneCompositionCanvas_.image != VK_NULL_HANDLE &&
        (displayGraph_.sceneCompositionCanvasExtent_.width != target.width ||
         displayGraph_.sceneCompositionCanvasExtent_.height != target.height)) {
        // Recorded work of earlier frames may still sample the old canvas.
        CheckNativeVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(native scene composition canvas)");
        // Clears the handle as well, which makes the creation branch below run in this same call.
        ReleaseNativePicaSceneCompositionCanvas();
    }
    if (displayGraph_.sceneCompositionCanvas_.image == VK_NULL_HANDLE) {
        Wexor::NriOwnedTexture2DDesc desc;
        desc.width = target.width;
        desc.height = target.height;
        desc.format = VK_FORMAT_R8G8B8A8_UNORM;
        // The canvas is drawn to as a colour attachment and sampled by the copy afterwards; the
        // transfer bit also allows it to be a copy source.
        desc.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        Wexor::NriOwnedTexture2D canvas;
        if (!interop_.CreateOwnedTexture2D(desc, canvas) || canvas.image == VK_NULL_HANDLE) {
            throw std::runtime_error("native scene composition canvas is unavailable");
        }
        // Stored only after creation succeeded, and together with its extent, since the next call
        // compares that extent with its target.
        displayGraph_.sceneCompositionCanvas_ = canvas;
        displayGraph_.sceneCompositionCanvasExtent_ = {target.width, target.height};
    }
    // The binding is renewed on every call, even for a reused canvas, because it carries the
    // current frame number.
    if (!call.table.BindImage(
            EffectResource::ComposedScene, reinterpret_cast<std::uint64_t>(displayGraph_.sceneCompositionCanvas_.image),
            reinterpret_cast<std::uint64_t>(displayGraph_.sceneCompositionCanvas_.shaderResourceView),
            VK_FORMAT_R8G8B8A8_UNORM, target.width, target.height, frameState_.frameNumber, SceneColorEncoding::None)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }

    // Offscreen: upright, unrotated, at the target's extent, never sRGB-encoded by the target format.
    Wexor::PicaScanoutPolicyInput policy;
    // Output size and source encoding are the inputs that vary between calls; the push constants
    // further down are derived from this policy, so it is validated before anything is recorded.
    policy.outputWidth = target.width;
    policy.outputHeight = target.height;
    policy.effectsSuppressed = true;
    policy.colorEncoding = source.encoding;
    if (!Wexor::ValidatePicaScanoutPolicyInput(policy)) {
        throw std::runtime_error("native scene composition color policy is invalid");
    }
    // Emitted before the scanout pass is executed, so that the guides are ready for sampling when
    // its draw reads them.
    displayGraph_.EmitNativePicaGuideSamplingBarriers(call, DisplayEffectPass::SceneComposition);
    Wexor::NriPicaScanoutDesc desc;
    desc.frameSlot = frameState_.frameSlot;
    desc.frameSerial = frameState_.frameNumber;
    desc.commandBuffer = frameCommandBuffers_[frameState_.frameSlot];
    desc.target = displayGraph_.sceneCompositionCanvas_.image;
    desc.targetView = displayGraph_.sceneCompositionCanvas_.colorAttachmentView;
    desc.targetFormat = VK_FORMAT_R8G8B8A8_UNORM;
    desc.targetWidth = target.width;
    desc.targetHeight = target.height;
    // Every input slot gets a valid image, although a single colour source is composed. The last
    // slot is then overwritten, so the order of fill and replacement matters.
    desc.inputs.fill(reinterpret_cast<VkImage>(source.image));
    desc.inputFormats.fill(static_cast<VkFormat>(source.format));
    // The outline geometry guide is read as unsigned integers, which the colour is not.
    desc.inputs.back() = GeometryGuideFallback().image;
    desc.inputFormats.back() = VK_FORMAT_R32G32B32A32_UINT;
    desc.pushConstants = Wexor::BuildPicaScanoutPushConstants(policy);
    desc.viewport = {0.0f, 0.0f, static_cast<float>(target.width), static_cast<float>(target.height)};
    desc.scissor = {0, 0, target.width, target.height};
    desc.offscreen = true;
    gpuProfiler_.BeginScope(frameState_.frameSlot, Wexor::GpuProfileScope::SceneComposite, desc.commandBuffer);
    // Execute runs only if the offscreen configuration succeeded. The profiler scope is closed
    // after either result, so a false return does not leave it open.
    const bool composed = nriScanout_.ConfigureOffscreen(VK_FORMAT_R8G8B8A8_UNORM) &&
                          nriScanout_.Execute(desc, call.BarrierPlan(DisplayEffectPass::SceneComposition));
    gpuProfiler_.EndScope(frameState_.frameSlot, Wexor::GpuProfileScope::SceneComposite, desc.commandBuffer);
    // Barriers are counted only after a successful execution, since LastBarrierExecution would
    // otherwise not describe this pass.
    if (composed) {
        displayGraph_.CountNativePicaPassBarriers(nriScanout_.LastBarrierExecution());
    }
    return composed;
}

// Destroys the canvas if there is one and resets handle and extent together, so a repeated call
// does nothing more. The caller must make sure the GPU no longer uses the image; the resize path
// waits for the device to be idle first.
void GfxRenderingAPIVulkan::ReleaseNativePicaSceneCompositionCanvas() {
    if (displayGraph_.sceneCompositionCanvas_.image != VK_NULL_HANDLE) {
        interop_.DestroyOwnedTexture(displayGraph_.sceneCompositionCanvas_.image);
    }
    displayGraph_.sceneCompositionCanvas_ = {};
    displayGraph_.sceneCompositionCanvasExtent_ = {};
}

}  // namespace Frelk
