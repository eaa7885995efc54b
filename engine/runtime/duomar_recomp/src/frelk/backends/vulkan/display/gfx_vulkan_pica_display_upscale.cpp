// The display effect graph's anti-aliasing and upscaling, after the scene-effect passes: temporal
// anti-aliasing, one temporal upscaler (FSR or DLSS) or NIS, then SMAA. Each runs at most once per frame;
// a second display transfer of the frame binds what the per-frame effect cache says was made for its
// display (or, for TAA, its target). A pass whose Configure or Execute fails only leaves its output
// unbound; the picture then falls back (gfx_vulkan_pica_display_overlay.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/backends/vulkan/RendererComponents.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/wexor/DlssFeatureKey.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/upscalers/NriTemporalUpscaleDispatchDesc.h"
#include "frelk/wexor/upscalers/UpscalerGuides.h"

namespace Frelk {
namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResource;
using Wexor::UpscalerProvider;

// Together with the namespace id and colour address, this tag forms the key of the TAA output. The
// same value has to go into the published surface and the cache entry, because both cache lookups
// in this file compare against it.
constexpr std::uint32_t kTaaSurfaceKind = 10;
// Four half-float channels. The TAA and SMAA outputs are bound with this format, the upscalers are
// told to write it, and the prepared motion guide is described with it, so a change here has to
// suit all of those images.
constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;

// KESTROWE_DLSS_UPRIGHT starting with "0" hands DLSS the picture as the PICA stores it.
bool DlssUpright() {
    // The variable is read once, on the first call, so changing the environment later has no
    // effect in a running process. Only the first character counts: "0" and "01" both turn the
    // upright picture off, while "1" or an unset variable leaves it on.
    static const bool upright = [] {
        const char* value = std::getenv("KESTROWE_DLSS_UPRIGHT");
        return value == nullptr || value[0] != '0';
    }();
    return upright;
}

// The upscaler the graph dispatches to: the stand-in when a test scripted it, else the NRI pass.
struct UpscalerRoute {
    // The route holds references and no state of its own, so callers build one on the stack
    // wherever they need it. Every method asks Scripted() again and forwards to one side, so a
    // dispatch and the questions asked about it afterwards must see the same answer to reach the
    // same pass.
    Wexor::NriUpscalerPass& nri;
    Wexor::UpscalerGuidePass& nriGuide;
    Wexor::ScriptedUpscalerPass& scripted;
    Wexor::ScriptedUpscalerGuidePass& scriptedGuide;

    bool Scripted() const { return scripted.Scripted(); }
    // Goes before each Execute call on the upscaler; the callers chain the two with &&, so nothing
    // is dispatched into an output that could not be configured.
    bool Configure(const Wexor::NriEffectGraphTransientImageBinding& output) {
        return Scripted() ? scripted.Configure(output) : nri.Configure(output);
    }
    bool ExecuteFsr(VkCommandBuffer commandBuffer, const Wexor::NriTemporalUpscaleDispatchDesc& desc,
                    const Wexor::EffectPassBarrierPlan& plan) {
        return Scripted() ? scripted.ExecuteFsr(commandBuffer, desc, plan) : nri.ExecuteFsr(commandBuffer, desc, plan);
    }
    bool ExecuteDlss(VkCommandBuffer commandBuffer, const Wexor::NriTemporalUpscaleDispatchDesc& desc,
                     const Wexor::EffectPassBarrierPlan& plan,
                     std::optional<Wexor::PicaSurfaceCoordinates> orientation) {
        return Scripted() ? scripted.ExecuteDlss(commandBuffer, desc, plan, orientation)
                          : nri.ExecuteDlss(commandBuffer, desc, plan, orientation);
    }
    // NIS takes loose arguments where the temporal upscalers take a descriptor, so the binding is
    // unpacked here. Its encoding travels with the image, since the pass reports an output
    // encoding that is later stored in the frame's cache.
    bool ExecuteNis(VkCommandBuffer commandBuffer, std::uint32_t slot, const Wexor::EffectResourceBinding& colour,
                    Wexor::UpscalerQuality quality, float sharpness, const Wexor::EffectPassBarrierPlan& plan) {
        const VkImage image = reinterpret_cast<VkImage>(colour.image);
        const VkFormat format = static_cast<VkFormat>(colour.format);
        return Scripted() ? scripted.Execute(commandBuffer, slot, image, format, colour.width, colour.height, quality,
                                             sharpness, plan, colour.encoding)
                          : nri.Execute(commandBuffer, slot, image, format, colour.width, colour.height, quality,
                                        sharpness, plan, colour.encoding);
    }
    // Tells how the last dispatch really went, which is why the orientation line prints this and
    // not the orientation that was asked for.
    bool LastDispatchUpright() const { return Scripted() ? scripted.LastDispatchUpright() : nri.LastDispatchUpright(); }
    bool OutputOwnedByNri() const { return Scripted() ? scripted.OutputOwnedByNri() : nri.OutputOwnedByNri(); }
    Wexor::SceneColorEncoding OutputEncoding() const {
        return Scripted() ? scripted.OutputEncoding() : nri.OutputEncoding();
    }
    // Refers to the most recent execution, so it has to be read after the dispatch whose barriers
    // are to be counted.
    const Wexor::EffectPassBarrierExecution& LastBarrierExecution() const {
        return Scripted() ? scripted.LastBarrierExecution() : nri.LastBarrierExecution();
    }
    bool ExecuteGuides(std::uint32_t slot, const Wexor::UpscalerGuidePass::Guides& guides, std::uint32_t width,
                       std::uint32_t height, const std::array<float, 2>& correction) {
        return Scripted() ? scriptedGuide.Execute(slot, guides, width, height, correction)
                          : nriGuide.Execute(slot, guides, width, height, correction);
    }
    // The order is depth, motion, reactive, and PrepareNativePicaUpscalerGuides picks the images
    // by that index. The scripted guide pass has a single output image, which therefore fills all
    // three places.
    std::array<VkImage, 3> GuideImages() const {
        if (Scripted()) {
            return {scriptedGuide.OutputImage(), scriptedGuide.OutputImage(), scriptedGuide.OutputImage()};
        }
        return {nriGuide.DepthImage(), nriGuide.MotionImage(), nriGuide.ReactiveImage()};
    }
};

// Bindings carry Vulkan handles as integers; this undoes the cast made when the image was bound.
VkImage ImageOf(const Wexor::EffectResourceBinding& binding) {
    return reinterpret_cast<VkImage>(binding.image);
}
VkFormat FormatOf(const Wexor::EffectResourceBinding& binding) {
    return static_cast<VkFormat>(binding.format);
}

}  // namespace

// Once an upscaler is scripted, its answers replace those of the NRI pass for each provider, so a
// test can offer FSR or DLSS regardless of what the NRI pass reports.
bool NativePicaDisplayGraph::NativePicaUpscalerAvailable(UpscalerProvider provider) const {
    const bool scripted = passes_->scriptedUpscaler.Scripted();
    switch (provider) {
        case UpscalerProvider::NIS:
            return scripted ? passes_->scriptedUpscaler.Available() : passes_->upscaler.Available();
        case UpscalerProvider::FSR:
            return scripted ? passes_->scriptedUpscaler.FsrAvailable() : passes_->upscaler.FsrAvailable();
        case UpscalerProvider::DLSS:
            return scripted ? passes_->scriptedUpscaler.DlssAvailable() : passes_->upscaler.DlssAvailable();
        // There is no dispatch path for XeSS in this graph, so it is reported as unavailable
        // whether or not a script is active.
        case UpscalerProvider::XeSS:
            break;
    }
    return false;
}

// Tells whether anti-aliasing already done in this frame belongs to the picture now being copied.
// A pass that has not succeeded has nothing that could mismatch and does not object. For example,
// if TAA succeeded for colour address A and SMAA has not succeeded, a copy target at A fits and
// one at B does not.
bool NativePicaDisplayGraph::NativePicaEarlierAntiAliasingFits(const NativePicaDisplayGraphCall& call) const {
    // Without an import, a pre-UI composition or a copy target there is nothing to compare with,
    // so the earlier work counts as fitting. The test also guards the copyTarget dereference
    // below.
    if (call.import == nullptr || !call.preUiComposition || call.copyTarget == nullptr) {
        return true;
    }
    const std::uint64_t namespaceId = call.view.namespaceId;
    const std::uint32_t colour = call.copyTarget->key.colorAddress;
    const NativePicaFrameEffectCache::TemporalAa& taa = passes_->frameEffectCache.temporalAa;
    const NativePicaFrameEffectCache::Smaa& smaa = passes_->frameEffectCache.smaa;
    return (!taa.succeeded || taa.surface.Is(namespaceId, colour, kTaaSurfaceKind)) &&
           (!smaa.succeeded || smaa.display == NativePicaFrameEffectCache::Display{namespaceId, colour});
}

// Runs the passes in a fixed order. The cache lookup sits ahead of the upscalers because each of
// them returns at once when upscalerUsable is set, and SMAA comes last so that the flags and
// results of the earlier passes are settled by then.
void NativePicaDisplayGraph::RunNativePicaAntiAliasing(NativePicaDisplayGraphCall& call,
                                                       RendererDuomar::SlowStepTrace& trace) {
    RunNativePicaTemporalAa(call);
    const Wexor::DisplayEffectPlan& plan = call.plan;
    const auto provider = static_cast<UpscalerProvider>(plan.upscalerProvider);
    const NativePicaFrameEffectCache::Upscaler& cache = passes_->frameEffectCache.upscaler;
    // A cached upscale counts only if both the provider and the display match. A picture FSR made
    // for one output address is not taken when the plan now names DLSS, nor for a transfer to
    // another address.
    call.upscale.upscalerCached =
        cache.succeeded && cache.provider == plan.upscalerProvider &&
        cache.display == NativePicaFrameEffectCache::Display{call.view.namespaceId, call.view.outputAddress};
    // Cached means the frame made a matching picture; usable also requires that this call has not
    // clobbered the image holding it. When cached is true but usable is false, the upscalers below
    // still do not run again, because the cache's attempted flag stops them.
    call.upscale.upscalerUsable = call.upscale.upscalerCached && !call.Clobbered(EffectResource::UpscaledColor);
    if (call.upscale.upscalerUsable) {
        // The extent follows the picture that exists, so whatever reads upscaledExtent after this
        // sees the size it was actually made at.
        call.upscaledExtent = {cache.width, cache.height};
        // NIS and the temporal upscalers share one cache entry but have separate result slots. The
        // provider has already been matched, so the plan's enabled pass tells which slot to fill.
        const DisplayEffectPass pass =
            plan.Enabled(DisplayEffectPass::NIS) ? DisplayEffectPass::NIS : DisplayEffectPass::TemporalUpscaler;
        call.results[static_cast<std::size_t>(pass)].available = true;
        call.results[static_cast<std::size_t>(pass)].cached = true;
    }
    // FSR is recorded before the "composite_taa" mark, while DLSS and NIS fall between that mark
    // and "upscaler". Keep this in mind when comparing the trace timings of two providers. The
    // provider test lets at most one of the two temporal calls through.
    if (plan.Enabled(DisplayEffectPass::TemporalUpscaler) && provider == UpscalerProvider::FSR) {
        RunNativePicaTemporalUpscaler(call, false);
    }
    trace.Mark("composite_taa");
    if (plan.Enabled(DisplayEffectPass::TemporalUpscaler) && provider == UpscalerProvider::DLSS) {
        RunNativePicaTemporalUpscaler(call, true);
    }
    // Called without a condition, since RunNativePicaNis checks the plan, the cache and
    // availability itself.
    RunNativePicaNis(call);
    trace.Mark("upscaler");
    RunNativePicaSmaa(call);
}

// Ends in one of three ways: the frame's earlier output is bound again, the pass is skipped with
// nothing bound, or it runs and fills the cache for later transfers. The cached case is tested
// first because the attempted flag would otherwise turn it into a skip.
void NativePicaDisplayGraph::RunNativePicaTemporalAa(NativePicaDisplayGraphCall& call) {
    if (!call.plan.Enabled(DisplayEffectPass::TAA)) {
        return;
    }
    NativePicaFrameEffectCache::TemporalAa& cache = passes_->frameEffectCache.temporalAa;
    NativePicaDisplayGraphCall::PassResult& result = call.results[static_cast<std::size_t>(DisplayEffectPass::TAA)];
    const NativePicaRenderTarget* target = call.preparedTarget;
    const std::uint64_t serial = call.frame.frameNumber;
    // Shared by the cached and the fresh path, which both bind the image owned by the TAA pass. A
    // binding the table refuses is treated as a broken graph and throws, whereas a failed Execute
    // merely leaves TaaColor unbound.
    const auto bindOutput = [&](Wexor::SceneColorEncoding encoding) {
        if (!call.table.BindImage(EffectResource::TaaColor, reinterpret_cast<std::uint64_t>(passes_->taa.OutputImage()),
                                  reinterpret_cast<std::uint64_t>(passes_->taa.OutputView()), kHalf4,
                                  passes_->taa.Width(), passes_->taa.Height(), serial, encoding)) {
            throw std::runtime_error("display effect resource binding is incomplete");
        }
        result.available = true;
    };
    // The key is the colour address of the prepared target, not the display's output address, so
    // two transfers that show the same target at different addresses share one TAA result.
    if (target != nullptr && cache.succeeded &&
        cache.surface.Is(call.view.namespaceId, target->key.colorAddress, kTaaSurfaceKind)) {
        call.upscale.taaCached = true;
        result.cached = true;
        bindOutput(cache.encoding);
        return;
    }
    // A pass this build lacks is not run at all (outcome 4), rather than run without output.
    if (target == nullptr || !call.MotionRan() || !call.temporalView.has_value() || cache.attempted ||
        !passes_->taa.Available()) {
        return;
    }
    // The pass's reads are resolved before the table is searched, so that the lookups below see
    // the resources chosen for this pass.
    ResolveNativePicaPassReads(call, DisplayEffectPass::TAA);
    const Wexor::EffectResourceBinding* colour = call.table.Find(FirstColourRead(call, DisplayEffectPass::TAA));
    if (colour == nullptr || colour->kind != Wexor::EffectResourceBindingKind::Image) {
        throw std::runtime_error("TAA pass has no declared color input");
    }
    const Wexor::EffectResourceBinding& motion =
        RequiredPassRead(call, DisplayEffectPass::TAA, EffectResource::MotionVectors);
    // Emitted ahead of BeginScope, so these barriers are recorded outside the AntiAliasing
    // profiler scope.
    EmitNativePicaGuideSamplingBarriers(call, DisplayEffectPass::TAA);
    // Set before the outcome is known, so a failure still uses up the frame's attempt. The throw
    // for a missing colour input comes earlier and leaves the flag clear.
    cache.attempted = true;
    result.attempted = true;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::AntiAliasing, commandBuffer);
    const Wexor::TemporalAntiAliasingSettings& settings = passes_->renderingSettings.AA.TAA;
    // The pass is configured to the size of its colour input, so TAA smooths without scaling. If
    // Configure fails, && skips Execute; if historyValid is 0, the pass is told that it has no
    // usable history.
    const bool ran =
        passes_->taa.Configure(colour->width, colour->height) &&
        passes_->taa.Execute(commandBuffer, call.frame.frameSlot, serial, ImageOf(*colour), FormatOf(*colour),
                             ImageOf(motion), FormatOf(motion), motion.width, motion.height,
                             call.temporalView->historyValid != 0, settings.HistoryWeight, settings.ClampExpansion,
                             settings.Sharpness, colour->encoding, call.BarrierPlan(DisplayEffectPass::TAA));
    // Reached on success and failure alike, which keeps the Begin and End calls paired. The
    // success test must stay below it.
    passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::AntiAliasing, commandBuffer);
    CountNativePicaPassBarriers(passes_->taa.LastBarrierExecution());
    if (!ran) {
        return;
    }
    // From here on the output is known to exist. It is published under the same colour kind that
    // the cache key carries, and bindOutput comes after the encoding has been stored because that
    // is its argument.
    PublishNativePicaEffectSurface(call, TaaSurface, kTaaSurfaceKind, passes_->taa.OutputImage(),
                                   {passes_->taa.Width(), passes_->taa.Height()});
    cache.succeeded = true;
    cache.surface = {call.view.namespaceId, target->key.colorAddress, kTaaSurfaceKind, true};
    cache.encoding = passes_->taa.OutputEncoding();
    // Notes whether the composite was available when this picture was made, a fact that cannot be
    // recovered from the image itself in a later transfer.
    cache.compositeRan = call.Result(DisplayEffectPass::Composite).available;
    result.ranInCall = true;
    bindOutput(cache.encoding);
    passes_->diagnostics.RecordTemporalAa(true, call.temporalView->historyValid != 0, passes_->taa.ComputeOwnedByNri(),
                                          passes_->taa.HistoryOwnedByNri(), passes_->taa.ComputeOwnedByNri(),
                                          passes_->taa.BarriersOwnedByNri());
}

// Rewrites the descriptor in place. On entry its guides are the scene's own images at the target's
// size; on success they are the guide pass's outputs for the render size. On failure the guide
// fields stay as they were, but the jitter has already been changed. The caller must have checked
// preparedTarget and temporalView, which are dereferenced here without a test.
bool NativePicaDisplayGraph::PrepareNativePicaUpscalerGuides(NativePicaDisplayGraphCall& call,
                                                             Wexor::NriTemporalUpscaleDispatchDesc& desc) {
    const NativePicaRenderTarget& target = *call.preparedTarget;
    // With jitter off, the value-initialised array gives a zero offset on both axes, whatever
    // frame.jitter still holds.
    const std::array<float, 2> jitter = call.frame.jitterEnabled ? call.frame.jitter : std::array<float, 2>{};
    // The frame's jitter relates to the target's size, while the upscaler wants it in pixels of
    // its colour input, so both sizes go into the conversion.
    const std::array<float, 2> inputJitter =
        Wexor::UpscalerJitterInInputPixels(jitter, target.width, target.height, desc.renderWidth, desc.renderHeight);
    desc.jitterX = inputJitter[0];
    desc.jitterY = inputJitter[1];
    passes_->diagnostics.RecordUpscalerGuides(
        Wexor::UpscalerGuidesNeedResample(desc.renderWidth, desc.renderHeight, target.width, target.height),
        target.width, target.height);
    // Captures the scene images now, because the descriptor's same fields are overwritten with the
    // prepared images further down.
    const Wexor::UpscalerGuidePass::Guides guides{desc.depthImage,   desc.depthFormat,   desc.motionImage,
                                                  desc.motionFormat, desc.reactiveImage, desc.reactiveFormat,
                                                  target.width,      target.height};
    UpscalerRoute route{passes_->upscaler, passes_->upscalerGuide, passes_->scriptedUpscaler,
                        passes_->scriptedUpscalerGuide};
    // The correction is derived from this frame's and the previous frame's jitter, so the prepared
    // motion can account for the camera offset changing between the two.
    if (!route.ExecuteGuides(call.frame.frameSlot, guides, desc.renderWidth, desc.renderHeight,
                             Wexor::UpscalerMotionJitterCorrection(call.temporalView->currentJitter,
                                                                   call.temporalView->previousJitter))) {
        return false;
    }
    const std::array<VkImage, 3> prepared = route.GuideImages();
    // Each image and its format must be replaced together. The formats are fixed here and not
    // asked of the guide pass, so a change to what that pass writes has to be repeated in these
    // lines.
    desc.depthImage = prepared[0];
    desc.depthFormat = VK_FORMAT_R32_SFLOAT;
    desc.motionImage = prepared[1];
    desc.motionFormat = kHalf4;
    desc.reactiveImage = prepared[2];
    desc.reactiveFormat = VK_FORMAT_R16_SFLOAT;
    return true;
}

// Checks the preconditions, looks up the inputs, then hands over to Describe, Record and Report in
// that order. Report is called after a failed recording too, so the diagnostics see both outcomes.
void NativePicaDisplayGraph::RunNativePicaTemporalUpscaler(NativePicaDisplayGraphCall& call, bool dlss) {
    NativePicaFrameEffectCache::Upscaler& cache = passes_->frameEffectCache.upscaler;
    const NativePicaRenderTarget* target = call.preparedTarget;
    // A usable cached picture makes a new one pointless, and without motion vectors from this call
    // there is nothing to reproject history with.
    if (call.upscale.upscalerUsable || !call.MotionRan()) {
        return;
    }
    const UpscalerProvider provider = dlss ? UpscalerProvider::DLSS : UpscalerProvider::FSR;
    // FSR traces the Hi-Z pyramid as its depth; DLSS cannot take the PICA's W-buffer depth.
    const bool ready = dlss ? target != nullptr && !target->usesWBufferDepth
                            : call.Result(DisplayEffectPass::HiZ).available && target != nullptr;
    // The attempted flag is shared by all providers, NIS included, so a failed FSR or DLSS
    // dispatch is not followed by another upscaler in the same frame. These early returns leave
    // the flag clear, and NIS may still run if the plan enables it.
    if (!ready || !call.temporalView.has_value() || cache.attempted || !NativePicaUpscalerAvailable(provider)) {
        return;
    }
    constexpr DisplayEffectPass pass = DisplayEffectPass::TemporalUpscaler;
    ResolveNativePicaPassReads(call, pass);
    const Wexor::EffectResourceBinding* colour = call.table.Find(FirstColourRead(call, pass));
    if (colour == nullptr || colour->kind != Wexor::EffectResourceBindingKind::Image) {
        throw std::runtime_error(dlss ? "DLSS pass has no declared color input"
                                      : "FSR pass has no declared color input");
    }
    // FSR's readiness test above asked for the Hi-Z result and DLSS's for a target without
    // W-buffer depth; the resource chosen here has to stay in step with that test.
    const Wexor::EffectResourceBinding& depth =
        RequiredPassRead(call, pass, dlss ? EffectResource::SceneDepth : EffectResource::HiZPyramid);
    const Wexor::EffectResourceBinding& motion = RequiredPassRead(call, pass, EffectResource::MotionVectors);
    const Wexor::EffectResourceBinding& reactive = RequiredPassRead(call, pass, EffectResource::ReactiveMask);

    Wexor::NriTemporalUpscaleDispatchDesc desc;
    DescribeNativePicaTemporalUpscale(call, dlss, *colour, depth, motion, reactive, desc);
    // Both flags are set before recording, so an attempt that fails while preparing guides, before
    // any upscaler dispatch, still counts for the frame.
    call.results[static_cast<std::size_t>(pass)].attempted = true;
    cache.attempted = true;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::Upscaler, commandBuffer);
    const bool ran = RecordNativePicaTemporalUpscale(call, desc, dlss);
    passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::Upscaler, commandBuffer);
    ReportNativePicaTemporalUpscale(call, dlss, ran, desc);
}

// Fills the inputs, sizes and camera values. Jitter and outputImage are left out on purpose of
// order: PrepareNativePicaUpscalerGuides sets the first and RecordNativePicaTemporalUpscale the
// second, once the output is known to exist.
void NativePicaDisplayGraph::DescribeNativePicaTemporalUpscale(const NativePicaDisplayGraphCall& call, bool dlss,
                                                               const Wexor::EffectResourceBinding& colour,
                                                               const Wexor::EffectResourceBinding& depth,
                                                               const Wexor::EffectResourceBinding& motion,
                                                               const Wexor::EffectResourceBinding& reactive,
                                                               Wexor::NriTemporalUpscaleDispatchDesc& desc) {
    const Wexor::UpscalerSettings& settings = passes_->renderingSettings.AA.Upscaler;
    const RendererDuomar::PicaFrameTemporalSample& sample = passes_->mainSceneView.TemporalSample();
    const auto& perspective = passes_->mainSceneView.CurrentPerspective();
    desc.frameSlot = call.frame.frameSlot;
    desc.inputImage = ImageOf(colour);
    desc.inputFormat = FormatOf(colour);
    desc.encoding = colour.encoding;
    desc.depthImage = ImageOf(depth);
    desc.depthFormat = FormatOf(depth);
    desc.motionImage = ImageOf(motion);
    desc.motionFormat = FormatOf(motion);
    desc.reactiveImage = ImageOf(reactive);
    desc.reactiveFormat = FormatOf(reactive);
    // The render size is that of the colour input actually chosen, which need not equal the
    // prepared target's size; the guide pass uses the difference to decide on resampling.
    desc.renderWidth = colour.width;
    desc.renderHeight = colour.height;
    desc.outputWidth = call.upscaledExtent.width;
    desc.outputHeight = call.upscaledExtent.height;
    desc.outputFormat = kHalf4;
    desc.quality = settings.Quality;
    // Either signal is enough. A valid history with reset set to 1 is dropped, as is an invalid
    // one with reset at 0; history is kept only when it is valid and no reset was requested.
    desc.resetHistory = call.temporalView->historyValid == 0 || call.temporalView->reset != 0;
    // DLSS gets fixed camera and timing values, so the scene's perspective and the measured frame
    // interval affect only the FSR branch.
    if (dlss) {
        desc.nearPlane = 0.1f;
        desc.farPlane = 1000.0f;
        desc.verticalFieldOfView = 1.0f;
        desc.frameTimeMilliseconds = 16.6667f;
        desc.worldUnitsPerMetre = 1.0f;
        // The preset depends on the chosen model and the quality level together, so changing
        // either setting can change it.
        desc.dlssPreset = static_cast<std::uint8_t>(Wexor::DlssRenderPreset(settings.DlssModel, settings.Quality));
    } else {
        // Without a known perspective, the planes and the field of view keep the descriptor's
        // initial values.
        if (perspective.has_value()) {
            desc.nearPlane = perspective->nearPlane;
            desc.farPlane = perspective->farPlane;
            // Half the view height over the near distance is the tangent of half the angle. With
            // top 0.5, bottom -0.5 and near 0.5, the ratio is 1 / 1, atan gives a quarter of pi,
            // and doubling yields half of pi, or 90 degrees. The absolute value accepts swapped
            // planes, and the lower bound avoids dividing by zero when near is 0.
            desc.verticalFieldOfView = 2.0f * std::atan(std::fabs(perspective->top - perspective->bottom) /
                                                        std::max(2.0f * perspective->nearPlane, 1e-6f));
        }
        // The interval is in seconds and the descriptor wants milliseconds: 1/60 s becomes about
        // 16.67. With no sample available, a rate of 30 frames per second is assumed.
        desc.frameTimeMilliseconds = sample.Available() ? sample.presentationInterval * 1000.0f : 33.333332f;
        desc.worldUnitsPerMetre = 100.0f;
        desc.sharpness = settings.Sharpness;
    }
}

// Records the attempt whatever its outcome, but touches the frame's cache only on success, so a
// failed upscale can never be picked up by a later transfer.
void NativePicaDisplayGraph::ReportNativePicaTemporalUpscale(NativePicaDisplayGraphCall& call, bool dlss, bool ran,
                                                             const Wexor::NriTemporalUpscaleDispatchDesc& desc) {
    const UpscalerProvider provider = dlss ? UpscalerProvider::DLSS : UpscalerProvider::FSR;
    constexpr DisplayEffectPass pass = DisplayEffectPass::TemporalUpscaler;
    UpscalerRoute route{passes_->upscaler, passes_->upscalerGuide, passes_->scriptedUpscaler,
                        passes_->scriptedUpscalerGuide};
    if (dlss) {
        passes_->diagnostics.RecordDlssUpscale(ran, desc.resetHistory, desc.renderWidth, desc.renderHeight,
                                               desc.outputWidth, desc.outputHeight);
        if (ran) {
            // The other API's NGX frame bridge does not exist on Vulkan: every value of its record is false or 0.
            passes_->diagnostics.RecordD3d12NgxFrame(false, false, false, false, false, false, 0);
        }
    } else {
        passes_->diagnostics.RecordFsrUpscale(ran, desc.resetHistory, desc.renderWidth, desc.renderHeight,
                                              desc.outputWidth, desc.outputHeight);
    }
    passes_->diagnostics.RecordUpscalerOutputOwnership(ran, route.OutputOwnedByNri(), route.OutputOwnedByNri());
    if (ran) {
        NoteNativePicaUpscale(call, pass, provider, route.OutputEncoding());
    }
}

// Guides, then the dispatch into T21; the orientation line after the process's first DLSS frame.
bool NativePicaDisplayGraph::RecordNativePicaTemporalUpscale(NativePicaDisplayGraphCall& call,
                                                             Wexor::NriTemporalUpscaleDispatchDesc& desc, bool dlss) {
    // Transient images are indexed by resource; a null entry means this call has no image to
    // upscale into. That is tested first, so no guide work is recorded when there is no output for
    // it.
    const Wexor::NriEffectGraphTransientImageBinding* output =
        call.transients[static_cast<std::size_t>(EffectResource::UpscaledColor)];
    if (output == nullptr || !PrepareNativePicaUpscalerGuides(call, desc)) {
        return false;
    }
    desc.outputImage = output->texture.image;
    UpscalerRoute route{passes_->upscaler, passes_->upscalerGuide, passes_->scriptedUpscaler,
                        passes_->scriptedUpscalerGuide};
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    const Wexor::EffectPassBarrierPlan& plan = call.BarrierPlan(DisplayEffectPass::TemporalUpscaler);
    if (!dlss) {
        // FSR is finished here. The orientation handling below concerns DLSS alone.
        const bool ran = route.Configure(*output) && route.ExecuteFsr(commandBuffer, desc, plan);
        // Counted before returning, whether or not the dispatch succeeded.
        CountNativePicaPassBarriers(route.LastBarrierExecution());
        return ran;
    }
    if (!NativePicaUpscalerAvailable(UpscalerProvider::DLSS)) {
        return false;
    }
    // An empty optional asks for the picture to be passed on as stored; otherwise the call's
    // orientation tells the pass how the picture lies.
    const std::optional<Wexor::PicaSurfaceCoordinates> orientation =
        DlssUpright() ? std::optional<Wexor::PicaSurfaceCoordinates>(call.Orientation()) : std::nullopt;
    const bool ran = route.Configure(*output) && route.ExecuteDlss(commandBuffer, desc, plan, orientation);
    CountNativePicaPassBarriers(route.LastBarrierExecution());
    // A function-level static, so the line is printed once per process and not once per graph.
    // Failed dispatches do not use it up, as the flag is set only when ran is true.
    static bool orientationReported = false;
    if (ran && !orientationReported) {
        orientationReported = true;
        // A flip_y of 0 can also mean that no orientation was passed, so it should be read
        // together with the upright value.
        std::fprintf(stderr, "KESTROWE_DLSS_ORIENTATION upright=%d flip_y=%d input=%ux%u\n",
                     route.LastDispatchUpright() ? 1 : 0, orientation.has_value() ? static_cast<int>(*orientation) : 0,
                     desc.renderWidth, desc.renderHeight);
    }
    return ran;
}

// NIS works from the colour image alone: it asks for no motion vectors, depth or temporal view,
// and so can run in calls where the temporal upscalers would have returned early.
void NativePicaDisplayGraph::RunNativePicaNis(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::NIS;
    if (!call.plan.Enabled(pass) || call.upscale.upscalerUsable || passes_->frameEffectCache.upscaler.attempted ||
        !NativePicaUpscalerAvailable(UpscalerProvider::NIS)) {
        return;
    }
    ResolveNativePicaPassReads(call, pass);
    const Wexor::EffectResourceBinding* colour = call.table.Find(FirstColourRead(call, pass));
    if (colour == nullptr || colour->kind != Wexor::EffectResourceBindingKind::Image) {
        throw std::runtime_error("NIS pass has no declared color input");
    }
    call.results[static_cast<std::size_t>(pass)].attempted = true;
    // Marks the attempt in the entry shared with FSR and DLSS, which keeps every upscaler from
    // being dispatched again this frame, even if this one fails.
    passes_->frameEffectCache.upscaler.attempted = true;
    const Wexor::NriEffectGraphTransientImageBinding* output =
        call.transients[static_cast<std::size_t>(EffectResource::UpscaledColor)];
    UpscalerRoute route{passes_->upscaler, passes_->upscalerGuide, passes_->scriptedUpscaler,
                        passes_->scriptedUpscalerGuide};
    const Wexor::UpscalerSettings& settings = passes_->renderingSettings.AA.Upscaler;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::Upscaler, commandBuffer);
    // A missing output image is handled as a failed run, not an early return, so the profiler
    // scope is closed and the diagnostics still record the attempt.
    const bool ran = output != nullptr && route.Configure(*output) &&
                     route.ExecuteNis(commandBuffer, call.frame.frameSlot, *colour, settings.Quality,
                                      settings.Sharpness, call.BarrierPlan(pass));
    passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::Upscaler, commandBuffer);
    CountNativePicaPassBarriers(route.LastBarrierExecution());
    passes_->diagnostics.RecordNisUpscale(ran, colour->width, colour->height, call.upscaledExtent.width,
                                          call.upscaledExtent.height);
    passes_->diagnostics.RecordUpscalerOutputOwnership(ran, route.OutputOwnedByNri(), route.OutputOwnedByNri());
    if (ran) {
        NoteNativePicaUpscale(call, pass, UpscalerProvider::NIS, route.OutputEncoding());
    }
}

// A fresh upscale: this call's result, and the frame's for a later transfer to the same display.
void NativePicaDisplayGraph::NoteNativePicaUpscale(NativePicaDisplayGraphCall& call, DisplayEffectPass pass,
                                                   UpscalerProvider provider, Wexor::SceneColorEncoding encoding) {
    NativePicaFrameEffectCache::Upscaler& cache = passes_->frameEffectCache.upscaler;
    // Provider and display are what RunNativePicaAntiAliasing compares in a later transfer, and
    // width and height are what it restores into upscaledExtent. All of them must describe the
    // same dispatch.
    cache.succeeded = true;
    cache.provider = static_cast<std::uint32_t>(provider);
    cache.encoding = encoding;
    cache.compositeRan = call.Result(DisplayEffectPass::Composite).available;
    cache.display = {call.view.namespaceId, call.view.outputAddress};
    cache.width = call.upscaledExtent.width;
    cache.height = call.upscaledExtent.height;
    // Tells this call that the picture is fresh, as opposed to upscalerCached, which marks one
    // taken over from an earlier transfer.
    call.upscale.upscalerRan = true;
    call.results[static_cast<std::size_t>(pass)].available = true;
    call.results[static_cast<std::size_t>(pass)].ranInCall = true;
}

// Follows the same reuse, skip or run pattern as TAA, but its cache is keyed by the display's
// output address, and its result is handed over in call.smaaOutput without being bound in the
// table here.
void NativePicaDisplayGraph::RunNativePicaSmaa(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::SMAA;
    if (!call.plan.Enabled(pass)) {
        return;
    }
    NativePicaFrameEffectCache::Smaa& cache = passes_->frameEffectCache.smaa;
    NativePicaDisplayGraphCall::PassResult& result = call.results[static_cast<std::size_t>(pass)];
    const NativePicaFrameEffectCache::Display display{call.view.namespaceId, call.view.outputAddress};
    // Reads size and encoding from the cache entry, so on the fresh path it may be called only
    // after those fields have been written.
    const auto keepOutput = [&] {
        call.smaaOutput =
            NativePicaDisplayGraphCall::ImageOutput{reinterpret_cast<std::uint64_t>(passes_->smaa.OutputImage()),
                                                    reinterpret_cast<std::uint64_t>(passes_->smaa.OutputView()),
                                                    static_cast<std::uint32_t>(kHalf4),
                                                    cache.width,
                                                    cache.height,
                                                    cache.encoding};
        result.available = true;
    };
    // Size matters as well as display: an 800x480 result is not reused when the composite extent
    // is 400x240. In that case the attempted flag still prevents a second run, and this call goes
    // without SMAA.
    if (cache.succeeded && cache.display == display && cache.width == call.compositeExtent.width &&
        cache.height == call.compositeExtent.height && !call.Clobbered(EffectResource::SmaaColor)) {
        result.cached = true;
        call.upscale.smaaCached = true;
        keepOutput();
        return;
    }
    // The scene SMAA smooths must be whole: what the composite adds must be in its colour.
    const bool needsComposite = call.Result(DisplayEffectPass::AmbientOcclusion).available ||
                                call.Result(DisplayEffectPass::Reflections).available || call.outlineActive;
    // The composite must have run in this very call; one that is merely available from an earlier
    // transfer does not satisfy the test. If neither ambient occlusion, reflections nor an outline
    // is active, SMAA may run without any composite.
    if (cache.attempted || !passes_->smaa.Available() ||
        (needsComposite && !call.Result(DisplayEffectPass::Composite).ranInCall)) {
        return;
    }
    ResolveNativePicaPassReads(call, pass);
    const Wexor::EffectResourceBinding* colour = call.table.Find(FirstColourRead(call, pass));
    if (colour == nullptr || colour->kind != Wexor::EffectResourceBindingKind::Image) {
        throw std::runtime_error("SMAA pass has no declared color input");
    }
    const Wexor::NriEffectGraphTransientImageBinding* output =
        call.transients[static_cast<std::size_t>(EffectResource::SmaaColor)];
    // SMAA does not scale, so input and output must match exactly: a 1600x960 colour with an
    // 800x480 output is skipped. This return comes before attempted is set, so a later transfer
    // with matching sizes may still run the pass.
    if (output == nullptr || output->width != colour->width || output->height != colour->height) {
        return;
    }
    EmitNativePicaGuideSamplingBarriers(call, pass);
    cache.attempted = true;
    result.attempted = true;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::AntiAliasing, commandBuffer);
    // Configure receives the transient output, so the image that keepOutput later reports is read
    // from the pass only after a successful run.
    const bool ran =
        passes_->smaa.Configure(*output) &&
        passes_->smaa.Execute(commandBuffer, call.frame.frameSlot, call.frame.frameNumber, ImageOf(*colour),
                              FormatOf(*colour), colour->encoding, call.BarrierPlan(pass));
    passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::AntiAliasing, commandBuffer);
    CountNativePicaPassBarriers(passes_->smaa.LastBarrierExecution());
    if (!ran) {
        return;
    }
    // The whole entry is written before keepOutput reads it. The stored size is the output's,
    // which the check above has shown to equal the input's.
    cache.succeeded = true;
    cache.display = display;
    cache.width = output->width;
    cache.height = output->height;
    cache.encoding = passes_->smaa.OutputEncoding();
    cache.compositeRan = call.Result(DisplayEffectPass::Composite).available;
    result.ranInCall = true;
    keepOutput();
    passes_->diagnostics.RecordSmaa1x(passes_->smaa.OutputsOwnedByNri(), passes_->smaa.LookupsOwnedByNri(),
                                      passes_->smaa.ComputeOwnedByNri(), passes_->smaa.BarriersOwnedByNri(),
                                      passes_->smaa.LookupUploadOwnedByNri());
}

}  // namespace Frelk
