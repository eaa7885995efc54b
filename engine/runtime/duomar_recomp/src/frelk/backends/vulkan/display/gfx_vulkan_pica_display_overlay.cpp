// What a presenting display transfer shows after the anti-aliasing and upscaling: whether that colour
// already holds the composed scene effects, the check that every result of the call is bound, the game's UI
// laid again over an upscaled scene (upscalers work on the scene alone), and the unscaled colour in the
// upscaled colour's place when a planned upscaler produced nothing, with the upscaler withdrawn.
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/RendererComponents.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/wexor/passes/NativeUiOverlayPass.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/upscalers/NriUpscalerPass.h"

namespace Frelk {
namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResource;

constexpr const char* kIncompleteBinding = "display effect resource binding is incomplete";
constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;

bool IsImage(const Wexor::EffectResourceBinding* binding) {
    return binding != nullptr && binding->kind == Wexor::EffectResourceBindingKind::Image;
}

}  // namespace

void NativePicaDisplayGraph::FinishNativePicaDisplayPicture(NativePicaDisplayGraphCall& call) {
    // Which pass made the picture decides whether the composite's effects are already in it.
    const NativePicaFrameEffectCache& cache = passes_->frameEffectCache;
    const bool upscaled = call.upscale.upscalerRan || call.upscale.upscalerUsable;
    if (call.Result(DisplayEffectPass::SMAA).available) {
        call.upscale.sourceComposed = cache.smaa.compositeRan;
    } else if (upscaled) {
        call.upscale.sourceComposed = cache.upscaler.compositeRan;
    } else if (call.Result(DisplayEffectPass::TAA).available) {
        call.upscale.sourceComposed = cache.temporalAa.compositeRan;
    } else {
        call.upscale.sourceComposed = call.Result(DisplayEffectPass::Composite).available;
    }
    RebindNativePicaDisplayResults(call);
    if (upscaled) {
        BindNativePicaUpscaledColour(call);
    }
    const bool upscaling =
        call.plan.Enabled(DisplayEffectPass::NIS) || call.plan.Enabled(DisplayEffectPass::TemporalUpscaler);
    if (upscaling && call.table.Find(EffectResource::UpscaledColor) == nullptr) {
        ShowNativePicaUnscaledColour(call);
    }
}

// Every result of this call is bound where the passes after it read it.
void NativePicaDisplayGraph::RebindNativePicaDisplayResults(NativePicaDisplayGraphCall& call) {
    const struct {
        DisplayEffectPass pass;
        EffectResource resource;
    } results[] = {
        {DisplayEffectPass::WorkingColor, EffectResource::LinearSceneColor},
        {DisplayEffectPass::AmbientOcclusion, EffectResource::AmbientOcclusion},
        {DisplayEffectPass::HiZ, EffectResource::HiZPyramid},
        {DisplayEffectPass::Reflections, EffectResource::Reflections},
        {DisplayEffectPass::Composite, EffectResource::CompositeColor},
        {DisplayEffectPass::Motion, EffectResource::MotionVectors},
        {DisplayEffectPass::TAA, EffectResource::TaaColor},
    };
    for (const auto& entry : results) {
        if (call.Result(entry.pass).available && !IsImage(call.table.Find(entry.resource))) {
            throw std::runtime_error(kIncompleteBinding);
        }
    }
    if (call.Result(DisplayEffectPass::SMAA).available && call.smaaOutput.has_value()) {
        const NativePicaDisplayGraphCall::ImageOutput& smaa = *call.smaaOutput;
        if (!call.table.BindImage(EffectResource::SmaaColor, smaa.image, smaa.view, smaa.format, smaa.width,
                                  smaa.height, call.frame.frameNumber, smaa.encoding)) {
            throw std::runtime_error(kIncompleteBinding);
        }
    }
}

// Resource 21: the upscaled scene, or with the UI overlay the scene with the game's UI laid over it again.
void NativePicaDisplayGraph::BindNativePicaUpscaledColour(NativePicaDisplayGraphCall& call) {
    const NativePicaFrameEffectCache::Upscaler& upscale = passes_->frameEffectCache.upscaler;
    const VkExtent2D extent = call.upscaledExtent;  // the cached one when the result came from the frame
    const std::uint64_t serial = call.frame.frameNumber;
    const bool scripted = passes_->scriptedUpscaler.Scripted();
    VkImage image = scripted ? passes_->scriptedUpscaler.OutputImage() : passes_->upscaler.OutputImage();
    VkImageView view = scripted ? passes_->scriptedUpscaler.OutputView() : passes_->upscaler.OutputView();
    if (call.uiOverlay) {
        NativePicaFrameEffectCache::UiOverlay& overlay = passes_->frameEffectCache.uiOverlay;
        const NativePicaFrameEffectCache::Display display{call.view.namespaceId, call.view.outputAddress};
        if (!(overlay.succeeded && overlay.display == display && call.upscale.upscalerUsable)) {
            const DisplayEffectPass reads = call.plan.Enabled(DisplayEffectPass::NIS)
                                                ? DisplayEffectPass::NIS
                                                : DisplayEffectPass::TemporalUpscaler;
            ResolveNativePicaPassReads(call, reads);
            const Wexor::EffectResourceBinding& withUi = RequiredPassRead(call, reads, EffectResource::DisplaySource);
            const Wexor::EffectResourceBinding& beforeUi =
                RequiredPassRead(call, reads, EffectResource::UpscalerSource);
            Wexor::NativeUiOverlayPass::Inputs inputs;
            inputs.displayUi = reinterpret_cast<VkImage>(withUi.image);
            inputs.displayUiFormat = static_cast<VkFormat>(withUi.format);
            inputs.displayScene = reinterpret_cast<VkImage>(beforeUi.image);
            inputs.displaySceneFormat = static_cast<VkFormat>(beforeUi.format);
            inputs.displayWidth = call.image.extent.width;
            inputs.displayHeight = call.image.extent.height;
            inputs.upscaled = image;
            inputs.upscaledFormat = kHalf4;
            inputs.outputWidth = extent.width;
            inputs.outputHeight = extent.height;
            inputs.linearOutput = upscale.encoding == Wexor::SceneColorEncoding::HighDynamicRange ? 1u : 0u;
            const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
            passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::Upscaler, commandBuffer);
            const bool laid = passes_->nativeUiOverlay.Execute(call.frame.frameSlot, serial, inputs);
            passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::Upscaler, commandBuffer);
            if (!laid) {
                throw std::runtime_error("native UI overlay failed: " + passes_->nativeUiOverlay.UnavailableReason());
            }
            CountNativePicaPassBarriers(passes_->nativeUiOverlay.LastBarrierExecution());
            passes_->diagnostics.RecordNativeUiOverlay();
            overlay.attempted = true;
            overlay.succeeded = true;
            overlay.display = display;
        }
        image = passes_->nativeUiOverlay.OutputImage();
        view = passes_->nativeUiOverlay.OutputView();
    }
    if (!call.table.BindImage(EffectResource::UpscaledColor, reinterpret_cast<std::uint64_t>(image),
                              reinterpret_cast<std::uint64_t>(view), kHalf4, extent.width, extent.height, serial,
                              upscale.encoding)) {
        throw std::runtime_error(kIncompleteBinding);
    }
}

// A planned upscaler that produced nothing: the unscaled colour stands in for it, and the provider is
// withdrawn when it cannot run at all.
void NativePicaDisplayGraph::ShowNativePicaUnscaledColour(NativePicaDisplayGraphCall& call) {
    const DisplayEffectPass pass =
        call.plan.Enabled(DisplayEffectPass::NIS) ? DisplayEffectPass::NIS : DisplayEffectPass::TemporalUpscaler;
    const Wexor::EffectResourceBinding* colour =
        call.table.Find(call.uiOverlay ? EffectResource::DisplaySource : FirstColourRead(call, pass));
    if (!IsImage(colour)) {
        colour = call.table.Find(EffectResource::DisplaySource);
    }
    if (!IsImage(colour)) {
        throw std::runtime_error("display effect upscaler fallback has no colour to show");
    }
    // Whatever wrote the colour (a pass or the display transfer) is finished before the scanout samples it.
    VkMemoryBarrier barrier = VkStruct<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(call.frame.commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    const Wexor::EffectResourceBinding shown = *colour;
    if (!call.table.BindImage(EffectResource::UpscaledColor, shown.image, shown.view, shown.format, shown.width,
                              shown.height, call.frame.frameNumber, shown.encoding)) {
        throw std::runtime_error(kIncompleteBinding);
    }
    WithdrawFailedUpscaler(passes_->renderingSettings.AA.Upscaler.Provider, *call.frame.settingsRuntime);
}

}  // namespace Frelk
