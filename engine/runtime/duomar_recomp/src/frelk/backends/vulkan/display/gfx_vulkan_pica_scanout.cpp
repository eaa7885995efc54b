// The last phase of the display effect graph for a display transfer: the scanout of the display image onto
// the current swapchain image. The scanout shader reads the scanout source (the Scanout pass's first colour
// read) and ten effect inputs; an input the pass does not read gets the source's view, except the outline
// geometry guide at binding 10, an unsigned sampler, which gets the unsigned 1×1 fallback so its type
// matches. Its policy composes the ambient occlusion, outline and reflections the call left bound for it,
// unless the picture shown already holds them, and smooths with FXAA in an FXAA frame that SMAA does not
// smooth. The NRI scanout pass draws first when asked for (below); otherwise, or when it declines, the
// backend's own pipelines draw.
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/display/VulkanDisplayGraphHost.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/NativePicaScanoutPolicy.h"
#include "frelk/backends/vulkan/NativePicaScanoutRectangle.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "frelk/wexor/scanout/PicaScanoutPolicy.h"
#include "vuri/window/gui/FrontendScreenProbe.h"

namespace Frelk {
namespace {

using Wexor::DisplayEffectExecutionOutcome;
using Wexor::DisplayEffectPass;
using Wexor::EffectResource;

// The effect inputs at bindings 1 to 10 of the scanout shader, in binding order.
constexpr std::array<EffectResource, Wexor::kPicaScanoutInputCount - 1> kScanoutInputs = {
    EffectResource::AmbientOcclusion,     EffectResource::SceneDepth,       EffectResource::NormalGuide,
    EffectResource::HiZPyramid,           EffectResource::MaterialGuide,    EffectResource::Reflections,
    EffectResource::AmbientGuide,         EffectResource::RigidMotionGuide, EffectResource::FogGuide,
    EffectResource::OutlineGeometryGuide,
};

// The guides the outline only fetches: they go with a nearest sampler, since the scene depth's format
// cannot be filtered and the linear sampler must not meet it.
bool FetchedOnly(EffectResource resource) {
    return resource == EffectResource::SceneDepth || resource == EffectResource::NormalGuide ||
           resource == EffectResource::RigidMotionGuide || resource == EffectResource::OutlineGeometryGuide;
}

// The swapchain scanout goes to the NRI pass unless WEXOR_GRAPHICS_NRI_SCANOUT is "0" (which also keeps the
// pass from initialising, so the composition falls back too); the own pipelines draw when it declines.
bool NriSwapchainScanoutRequested() {
    static const bool requested = [] {
        const char* value = std::getenv("WEXOR_GRAPHICS_NRI_SCANOUT");
        return value == nullptr || std::strcmp(value, "0") != 0;
    }();
    return requested;
}

bool IsColorEncoded(const Wexor::EffectResourceBinding& binding) {
    return binding.encoding == Wexor::SceneColorEncoding::Linear || binding.encoding == Wexor::SceneColorEncoding::Srgb;
}

NativePicaScanoutRectangle OutputRectangle(VkExtent2D window, VkExtent2D image) {
    if (!SolvaneFrontend::ScreenProbeRequested()) {
        return FitNativePicaScanout(window.width, window.height, image.width, image.height);
    }
    const SolvaneFrontend::ScreenProbeScreenLayout layout =
        SolvaneFrontend::ScreenProbeLayout(static_cast<float>(window.width), static_cast<float>(window.height));
    const SolvaneFrontend::ScreenProbeRect& screen =
        SolvaneFrontend::ProbeScanoutScreen == 1 ? layout.bottomScreen : layout.gameScreen;
    return FitNativePicaScanoutInto(screen.x, screen.y, screen.width, screen.height, window.width, window.height,
                                    image.width, image.height);
}

}  // namespace

void NativePicaDisplayGraph::ScanOutNativePicaDisplayImage(NativePicaDisplayGraphCall& call) {
    // The reads resolve before the guides move, so an unbound guide is refused by the pass that reads it.
    const Wexor::CompiledEffectPass* pass = call.plan.FindPass(DisplayEffectPass::Scanout);
    Wexor::EffectResourceReadSet reads;
    if (pass != nullptr) {
        reads = ResolveNativePicaPassReads(call, DisplayEffectPass::Scanout);
    }
    EmitNativePicaGuideSamplingBarriers(call, DisplayEffectPass::Scanout);
    if (passes_->diagnostics.Enabled()) {
        passes_->diagnostics.RecordDisplayEffectPhysicalPlan(
            Wexor::BuildEffectGraphPhysicalPlan(call.plan.graph, call.table).Summary());
    }
    if (pass == nullptr) {
        throw std::runtime_error("display effect graph has no compiled scanout pass");
    }
    const Wexor::EffectResourceBinding* source = reads.FindFirstColorRead(pass->uses);
    if (source == nullptr || source->kind != Wexor::EffectResourceBindingKind::Image || !IsColorEncoded(*source)) {
        throw std::runtime_error("display effect scanout source contract is incomplete");
    }

    Wexor::NriPicaScanoutDesc desc;
    BindNativePicaScanoutInputs(call, *pass, reads, *source, desc);

    const NativePicaScanoutRectangle rectangle = OutputRectangle(call.frame.presentationExtent, call.image.extent);
    const Wexor::PicaScanoutPolicyInput policy = BuildNativePicaScanoutPolicy(
        NativePicaScanoutPolicyInputs(call, *pass, *source), passes_->renderingSettings.Effects);
    if (!Wexor::ValidatePicaScanoutPolicyInput(policy)) {
        throw std::runtime_error("PICA scanout color policy is invalid");
    }
    const Wexor::ScanoutState pushConstants = Wexor::BuildPicaScanoutPushConstants(policy);
    const VkViewport viewport{rectangle.x, rectangle.y, rectangle.width, rectangle.height, 0.0f, 1.0f};
    const VkRect2D scissor{{rectangle.scissorX, rectangle.scissorY}, {rectangle.scissorWidth, rectangle.scissorHeight}};

    desc.frameSlot = call.frame.frameSlot;
    desc.frameSerial = call.frame.frameNumber;
    desc.commandBuffer = call.frame.commandBuffer;
    desc.target = call.frame.presentationImage.image;
    desc.targetView = call.frame.presentationImage.view;
    desc.targetFormat = call.frame.presentationFormat;
    desc.targetWidth = call.frame.presentationExtent.width;
    desc.targetHeight = call.frame.presentationExtent.height;
    desc.pushConstants = pushConstants;
    desc.viewport = {rectangle.x, rectangle.y, rectangle.width, rectangle.height};
    desc.scissor = {rectangle.scissorX, rectangle.scissorY, rectangle.scissorWidth, rectangle.scissorHeight};
    desc.overlay = call.secondaryScreen;
    // Around the picture the window shows the clear colour, as it does when the own pipelines draw.
    desc.clearColor = call.frame.clearColor;
    passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::Scanout, desc.commandBuffer);
    const bool nri = NriSwapchainScanoutRequested() && !rectangle.Empty() && passes_->nriScanout.Available() &&
                     passes_->nriScanout.Execute(desc, call.BarrierPlan(DisplayEffectPass::Scanout));
    if (nri) {
        CountNativePicaPassBarriers(passes_->nriScanout.LastBarrierExecution());
        passes_->diagnostics.RecordNriScanout(true, passes_->nriScanout.PipelineOwnedByNri(),
                                              passes_->nriScanout.DescriptorsOwnedByNri(), true);
    } else {
        passes_->host.DrawNativePicaScanoutWithOwnPipelines(call, call.scanoutSet, pushConstants, viewport, scissor);
    }
    passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::Scanout, desc.commandBuffer);

    if (source->encoding == Wexor::SceneColorEncoding::Linear) {
        passes_->diagnostics.RecordLinearScanout(!policy.targetIsSrgb);
    }
    if (pushConstants.ambient_occlusion != 0) {
        passes_->diagnostics.RecordAmbientOcclusionAmbientComposite();
    }
    RecordNativePicaSceneStageOutcomes(call, true);
    call.Record(DisplayEffectPass::Scanout, DisplayEffectExecutionOutcome::Executed);
    FinishNativePicaDisplayGraphCall(call);
    if (!call.secondaryScreen) {
        persistentScanout_ = call.view;
        lastPresentedTransfer_ = call.view;
    }
    scanoutPresented_ = true;
    nativeScanoutPresented_ = true;
    RecordNativePicaScanoutEffects(call);
}

// Binding 0 the scanout source, bindings 1 to 10 the inputs, written into the call's scanout set and named
// with their formats in the NRI pass's description.
void NativePicaDisplayGraph::BindNativePicaScanoutInputs(const NativePicaDisplayGraphCall& call,
                                                         const Wexor::CompiledEffectPass& scanout,
                                                         const Wexor::EffectResourceReadSet& reads,
                                                         const Wexor::EffectResourceBinding& source,
                                                         Wexor::NriPicaScanoutDesc& desc) {
    std::array<VkDescriptorImageInfo, Wexor::kPicaScanoutInputCount> images{};
    images[0] = {call.frame.scanoutSampler, reinterpret_cast<VkImageView>(source.view),
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    desc.inputs[0] = reinterpret_cast<VkImage>(source.image);
    desc.inputFormats[0] = static_cast<VkFormat>(source.format);
    for (std::size_t entry = 0; entry < kScanoutInputs.size(); ++entry) {
        const EffectResource resource = kScanoutInputs[entry];
        VkImageView view = reinterpret_cast<VkImageView>(source.view);
        VkImage image = reinterpret_cast<VkImage>(source.image);
        VkFormat format = static_cast<VkFormat>(source.format);
        if (scanout.ReadsResource(resource)) {
            const Wexor::EffectResourceBinding* read = reads.Find(resource);
            if (read == nullptr || read->kind != Wexor::EffectResourceBindingKind::Image) {
                throw std::runtime_error("display effect scanout used a non-image read");
            }
            view = reinterpret_cast<VkImageView>(read->view);
            image = reinterpret_cast<VkImage>(read->image);
            format = static_cast<VkFormat>(read->format);
        }
        // The guide is read as unsigned integers: a target without one binds the fallback instead.
        if (resource == EffectResource::OutlineGeometryGuide && format != VK_FORMAT_R32G32B32A32_UINT) {
            view = passes_->geometryGuideFallback.view;
            image = passes_->geometryGuideFallback.image;
            format = VK_FORMAT_R32G32B32A32_UINT;
        }
        images[entry + 1] = {FetchedOnly(resource) ? passes_->geometryGuideFallback.sampler : call.frame.scanoutSampler,
                             view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        desc.inputs[entry + 1] = image;
        desc.inputFormats[entry + 1] = format;
    }
    std::array<VkWriteDescriptorSet, Wexor::kPicaScanoutInputCount> writes{};
    for (std::uint32_t binding = 0; binding < writes.size(); ++binding) {
        writes[binding] = VkStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        writes[binding].dstSet = call.scanoutSet;
        writes[binding].dstBinding = binding;
        writes[binding].descriptorCount = 1;
        writes[binding].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[binding].pImageInfo = &images[binding];
    }
    vkUpdateDescriptorSets(releaseQueue_.Device(), static_cast<std::uint32_t>(writes.size()), writes.data(), 0,
                           nullptr);
}

// What the scanout tells the diagnostics of the display effects that fed it and of the transfer.
void NativePicaDisplayGraph::RecordNativePicaScanoutEffects(const NativePicaDisplayGraphCall& call) {
    // The Hi-Z reflections trace and then filter; an output NRI does not own was wrapped for them.
    if (call.Result(DisplayEffectPass::Reflections).available && call.reflectionProvider == 1) {
        passes_->diagnostics.RecordHiZReflection(
            true, passes_->renderingSettings.Effects.Reflections.DebugView, !passes_->hiZReflection.OutputsOwnedByNri(),
            passes_->hiZReflection.OutputsOwnedByNri(), passes_->hiZReflection.ComputeOwnedByNri(),
            passes_->hiZReflection.ComputeOwnedByNri());
    } else if (call.Result(DisplayEffectPass::Reflections).available && call.reflectionProvider == 2) {
        // The stochastic tracer's output is wrapped when NRI does not own it; its history is the temporal
        // view's, and it traced linear colour when the reflections it bound are linear.
        passes_->diagnostics.RecordFidelityFxSssr(
            !passes_->sssr.OutputOwnedByNri(), passes_->sssr.OutputOwnedByNri(),
            call.temporalView.has_value() && call.temporalView->historyValid != 0,
            passes_->frameEffectCache.reflections.encoding == Wexor::SceneColorEncoding::Linear);
    }
    passes_->diagnostics.RecordDisplayTransfer(
        true, call.Result(DisplayEffectPass::SMAA).available ? 2u : (call.frame.fxaaActive ? 1u : 0u),
        call.frame.sampleCount);
}

// What the policy takes from the call: a scene effect counts as bound only where the scanout reads its result,
// since a binding the pass does not read holds the source itself, whose colour is no occlusion, outline guide
// or reflection (with the composite planned the scanout reads none of them, even when the composite did not run).
NativePicaScanoutInputs NativePicaDisplayGraph::NativePicaScanoutPolicyInputs(
    const NativePicaDisplayGraphCall& call, const Wexor::CompiledEffectPass& scanout,
    const Wexor::EffectResourceBinding& source) const {
    NativePicaScanoutInputs inputs;
    inputs.transferFlags = call.view.flags;
    inputs.antiAliasing = call.frame.fxaaActive ? 1u : 0u;
    inputs.smaaPlanned = call.plan.Enabled(DisplayEffectPass::SMAA);
    inputs.width = call.image.extent.width;
    inputs.height = call.image.extent.height;
    inputs.hizMipCount = call.Result(DisplayEffectPass::HiZ).available ? passes_->hiZDepthPyramid.MipCount() : 0u;
    inputs.ambientOcclusionBound = call.Result(DisplayEffectPass::AmbientOcclusion).available &&
                                   scanout.ReadsResource(EffectResource::AmbientOcclusion);
    inputs.outlineActive = call.outlineActive && scanout.ReadsResource(EffectResource::OutlineGeometryGuide);
    inputs.reflectionsBound =
        call.Result(DisplayEffectPass::Reflections).available && scanout.ReadsResource(EffectResource::Reflections);
    inputs.antiAliasedOrUpscaledShown = call.Result(DisplayEffectPass::TAA).available ||
                                        call.Result(DisplayEffectPass::SMAA).available || call.upscale.upscalerRan ||
                                        call.upscale.upscalerUsable;
    inputs.sourceComposed = call.SourceComposed();
    inputs.sourceEncoding = source.encoding;
    inputs.targetFormat = call.frame.presentationFormat;
    inputs.camera = passes_->mainSceneView.CurrentPerspective();
    return inputs;
}

void GfxRenderingAPIVulkan::DisplayGraphHost::DrawNativePicaScanoutWithOwnPipelines(
    const NativePicaDisplayGraphCall& call, VkDescriptorSet set, const Wexor::ScanoutState& pushConstants,
    const VkViewport& viewport, const VkRect2D& scissor) {
    const VkCommandBuffer commandBuffer = backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot];
    if (call.secondaryScreen) {
        // The second screen blends over what the first scanout left, so the overlay pass loads the image.
        VkRenderPassBeginInfo begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
        begin.renderPass = backend_.overlayRenderPass_;
        begin.framebuffer = backend_.swapchain_.Framebuffer(backend_.frameState_.imageIndex);
        begin.renderArea = {{0, 0}, backend_.swapchain_.Extent()};
        vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
        backend_.frameState_.renderPassOpen = true;
    } else {
        backend_.BeginRenderPassIfNeeded();
    }
    if (!backend_.frameState_.renderPassOpen) {
        throw std::runtime_error("native PICA scanout has no swapchain render pass");
    }
    // An empty rectangle (a window without area) draws nothing but still ends the pass the image needs.
    if (viewport.width > 0.0f && viewport.height > 0.0f && scissor.extent.width != 0 && scissor.extent.height != 0) {
        backend_.picaPipelines_.RecordNativePicaScanoutDraw(
            commandBuffer, call.secondaryScreen, set, pushConstants, viewport, scissor, backend_.renderPass_,
            backend_.overlayRenderPass_, backend_.cacheFiles_.PipelineCache());
    }
    vkCmdEndRenderPass(commandBuffer);
    backend_.frameState_.renderPassOpen = false;
    backend_.frameState_.renderPassUsed = false;
}

}  // namespace Frelk
