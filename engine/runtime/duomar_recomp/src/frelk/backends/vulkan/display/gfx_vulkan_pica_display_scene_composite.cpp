// The scene composite: the last scene-effect pass, which blends ambient occlusion, reflections, global
// illumination and the outline over the scene colour into one image for the colour passes after it. It
// runs only when one of its inputs is bound (or the outline is on) and a later pass of this call reads
// its output; otherwise the scanout composes those inputs itself.
#include <array>
#include <stdexcept>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/diagnostics/SlowStepTrace.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResource;

// The composite's images after its colour input, in the order Execute takes them (25 comes separately).
constexpr std::array<EffectResource, 11> kCompositeReads = {
    EffectResource::AmbientOcclusion,     EffectResource::Reflections,
    EffectResource::MaterialGuide,        EffectResource::NormalGuide,
    EffectResource::RigidMotionGuide,     EffectResource::AmbientGuide,
    EffectResource::SceneDepth,           EffectResource::FogGuide,
    EffectResource::OutlineGeometryGuide, EffectResource::GlobalIlluminationDiffuse,
    EffectResource::DiffuseAlbedoGuide,
};

// Bindings keep Vulkan handles as plain integers; this casts them back, so the binding must be an
// image.
Wexor::SceneCompositeInput CompositeInput(const Wexor::EffectResourceBinding& binding) {
    return {reinterpret_cast<VkImage>(binding.image), reinterpret_cast<VkImageView>(binding.view),
            static_cast<VkFormat>(binding.format)};
}

// The composite's inputs in Execute's order: the colour, then each read it declares (the outline geometry
// guide only as unsigned integers, else the backend's stand-in; any other missing read the colour again).
std::array<Wexor::SceneCompositeInput, Wexor::kSceneCompositeInputCount> CompositeInputs(
    const NativePicaDisplayGraphCall& call, const Wexor::EffectResourceBinding& colour,
    const TextureRecord& geometryGuideFallback) {
    // Slot 0 is the colour and kCompositeReads[i] goes to slot i + 1: AmbientOcclusion to 1,
    // OutlineGeometryGuide (index 8) to 9, DiffuseAlbedoGuide (index 10) to 11. Reordering the
    // array therefore changes what Execute receives in each slot.
    constexpr DisplayEffectPass pass = DisplayEffectPass::Composite;
    std::array<Wexor::SceneCompositeInput, Wexor::kSceneCompositeInputCount> inputs{};
    inputs[0] = CompositeInput(colour);
    for (std::size_t index = 0; index < kCompositeReads.size(); ++index) {
        const EffectResource resource = kCompositeReads[index];
        const Wexor::EffectResourceBinding* read = OptionalPassRead(call, pass, resource);
        // The outline geometry guide is read as unsigned integers: anything else takes the fallback.
        if (read != nullptr && (resource != EffectResource::OutlineGeometryGuide ||
                                static_cast<VkFormat>(read->format) == VK_FORMAT_R32G32B32A32_UINT)) {
            inputs[index + 1] = CompositeInput(*read);
        } else if (resource == EffectResource::OutlineGeometryGuide) {
            // The colour cannot stand in here, since a shader reading unsigned integers needs an
            // integer format.
            inputs[index + 1] = {geometryGuideFallback.image, geometryGuideFallback.view, VK_FORMAT_R32G32B32A32_UINT};
        } else {
            // Repeating the colour keeps the slot filled with a valid image; the bound flags in
            // the parameters tell whether occlusion and reflections are real.
            inputs[index + 1] = inputs[0];
        }
    }
    return inputs;
}

// What the composite blends with: the GI and reflection strengths, the debug views, the outline and toon
// settings, and the colour's encoding.
Wexor::SceneCompositeParameters CompositeParameters(const NativePicaDisplayGraphCall& call,
                                                    const Wexor::EffectsSettings& effects, bool aoBound,
                                                    bool reflectionsBound, Wexor::SceneColorEncoding encoding) {
    // Reflections count as coming from global illumination when their pass reads its specular
    // output and not the Hi-Z pyramid; this picks the strength used below.
    const bool reflectionsFromGi =
        PassReads(call, DisplayEffectPass::Reflections, EffectResource::GlobalIlluminationSpecular) &&
        !PassReads(call, DisplayEffectPass::Reflections, EffectResource::HiZPyramid);
    Wexor::SceneCompositeParameters parameters;
    parameters.globalIlluminationRan = call.globalIlluminationRan;
    // Screen-space GI in validation ignores the user's intensity. With DiffuseIntensity 0.5 and a
    // source maximum of 2, the result is 1.0 normally and 2.0 in validation.
    const float diffuse = effects.GlobalIllumination.Mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI &&
                                  effects.GlobalIllumination.ScreenSpace.Validation
                              ? 1.0f
                              : effects.GlobalIllumination.DiffuseIntensity;
    parameters.globalIlluminationIntensity = diffuse * call.globalIlluminationSources.maximum;
    parameters.ambientOcclusionBound = aoBound;
    // The debug view is passed on only in MXAO mode, so a value left in the settings has no effect
    // under another mode.
    parameters.mxaoView = effects.AO.Mode == Wexor::AmbientOcclusionMode::MXAO ? effects.MxaoDebugView : 0u;
    parameters.reflectionsBound = reflectionsBound;
    // GI reflections ignore Reflections.Strength: a maximum of 2 and a SpecularIntensity of 0.5
    // give 1.0.
    parameters.reflectionStrength =
        reflectionsFromGi ? call.globalIlluminationSources.maximum * effects.GlobalIllumination.SpecularIntensity
                          : effects.Reflections.Strength;
    parameters.reflectionDebugView = effects.Reflections.DebugView;
    parameters.outlineActive = call.outlineActive;
    // This keeps a pointer, not a copy, so the effects settings must outlive the use of the
    // parameters.
    parameters.toon = &effects.Toon;
    parameters.colorEncoding = encoding;
    return parameters;
}

}  // namespace

// Decides whether composing now is worthwhile: an import always wants it, otherwise a later pass
// must be about to read the result or global illumination must be bound. Motion has to be settled
// first, because its ranInCall is read here.
bool NativePicaDisplayGraph::NativePicaSceneCompositeWanted(const NativePicaDisplayGraphCall& call) const {
    if (call.import != nullptr) {
        return true;
    }
    const Wexor::DisplayEffectPlan& plan = call.plan;
    const NativePicaFrameEffectCache& cache = passes_->frameEffectCache;
    const bool motionRan = call.Result(DisplayEffectPass::Motion).ranInCall;
    // An upscaled image counts only if it succeeded for this same display and has not been
    // clobbered since.
    const bool upscaled = cache.upscaler.succeeded && cache.upscaler.display == call.Display() &&
                          !call.Clobbered(EffectResource::UpscaledColor);
    // Enabled is not enough; the pass must still have work to do. TAA and the temporal upscaler
    // also need motion from this call, NIS and SMAA do not. With only NIS enabled and its upscaled
    // image already cached, this is false.
    const bool later =
        (plan.Enabled(DisplayEffectPass::TAA) && motionRan &&
         !cache.temporalAa.surface.Is(call.view.namespaceId, call.preparedTarget->key.colorAddress, 10)) ||
        (plan.Enabled(DisplayEffectPass::TemporalUpscaler) && motionRan && !upscaled) ||
        (plan.Enabled(DisplayEffectPass::NIS) && !upscaled) ||
        (plan.Enabled(DisplayEffectPass::SMAA) && !cache.smaa.attempted);
    return later || call.globalIlluminationBound;
}

// Ends in one of three ways: the frame's cached image is bound, the pass declines and leaves the
// result untouched, or it runs. The result becomes available only after an image has been bound
// for the passes that follow.
void NativePicaDisplayGraph::RunNativePicaSceneComposite(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::Composite;
    if (!call.plan.Enabled(pass)) {
        return;
    }
    // A plan that enables the composite needs a prepared target, which is dereferenced without a
    // test.
    NativePicaRenderTarget& target = *call.preparedTarget;
    // The kind is part of the cache key, so a composite made with an import is never taken for one
    // made without, or the reverse.
    const std::uint32_t kind = call.import != nullptr ? 14 : 9;
    NativePicaFrameEffectCache::Composite& cached = passes_->frameEffectCache.composite;
    NativePicaDisplayGraphCall::PassResult& result = call.Result(pass);
    const VkExtent2D extent{target.width, target.height};
    const std::uint64_t serial = call.frame.frameNumber;
    // Reuse needs the same view, colour address and kind, an unclobbered output, and an image the
    // pass still holds.
    if (cached.succeeded && cached.surface.Is(call.view.namespaceId, target.key.colorAddress, kind) &&
        !call.Clobbered(EffectResource::CompositeColor) && passes_->sceneComposite.OutputImage() != VK_NULL_HANDLE) {
        BindPassOutput(call, EffectResource::CompositeColor, passes_->sceneComposite.OutputImage(),
                       passes_->sceneComposite.OutputView(), VK_FORMAT_R16G16B16A16_SFLOAT, extent, serial,
                       cached.encoding);
        result.available = true;
        // ranInCall stays unset, so the ledger shows Reused and a copy's resolved check does not
        // accept this composite.
        result.cached = true;
        return;
    }
    const bool aoBound = call.Result(DisplayEffectPass::AmbientOcclusion).available;
    const bool reflectionsBound = call.Result(DisplayEffectPass::Reflections).available;
    const Wexor::NriEffectGraphTransientImageBinding* output = call.Transient(EffectResource::CompositeColor);
    // Declining here is not a failure: attempted is still false, so the ledger records Skipped.
    if (!NativePicaSceneCompositeWanted(call) ||
        !(aoBound || reflectionsBound || call.globalIlluminationBound ||
          call.plan.Enabled(DisplayEffectPass::Outline)) ||
        !passes_->sceneComposite.Available() || output == nullptr) {
        return;  // the scanout composes what there is
    }
    // Throws on an unresolved declared read before any barrier or dispatch of this pass is
    // recorded.
    ResolveNativePicaPassReads(call, pass);
    const EffectResource colourRead = FirstColourRead(call, pass);
    const Wexor::EffectResourceBinding* colour = call.table.Find(colourRead);
    if (colourRead == EffectResource::None || colour == nullptr ||
        colour->kind != Wexor::EffectResourceBindingKind::Image) {
        throw std::runtime_error("composite pass has no declared color input");
    }
    const std::array<Wexor::SceneCompositeInput, Wexor::kSceneCompositeInputCount> inputs =
        CompositeInputs(call, *colour, passes_->geometryGuideFallback);
    // Must precede Execute, which samples the guides.
    EmitNativePicaGuideSamplingBarriers(call, pass);
    if (call.trace != nullptr) {
        call.trace->Mark("scene_effects");
    }
    const Wexor::SceneCompositeParameters parameters =
        CompositeParameters(call, passes_->renderingSettings.Effects, aoBound, reflectionsBound, colour->encoding);
    const std::uint32_t slot = call.frame.frameSlot;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::SceneComposite, commandBuffer);
    // Execute runs only if Configure accepted the transient output; the profiler scope is closed
    // in either case.
    const bool ran =
        passes_->sceneComposite.Configure(*output) &&
        passes_->sceneComposite.Execute(commandBuffer, slot, serial, inputs, parameters, call.BarrierPlan(pass));
    passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::SceneComposite, commandBuffer);
    // Set before the outcome is examined, so a failed run is recorded as Failed and not as
    // Skipped.
    result.attempted = true;
    cached.attempted = true;
    if (!ran || passes_->sceneComposite.OutputImage() == VK_NULL_HANDLE) {
        return;
    }
    CountNativePicaPassBarriers(passes_->sceneComposite.LastBarrierExecution());
    // The encoding is the one the pass reports for its output, and it is cached so that a later
    // reuse binds the image with the same encoding.
    const Wexor::SceneColorEncoding encoding = passes_->sceneComposite.OutputEncoding();
    PublishNativePicaEffectSurface(call, CompositeSurface, kind, passes_->sceneComposite.OutputImage(), extent);
    cached.succeeded = true;
    cached.encoding = encoding;
    // Same namespace, address and kind as the surface just published; the reuse test at the top
    // compares against these.
    cached.surface = {call.view.namespaceId, target.key.colorAddress, kind, true};
    passes_->diagnostics.RecordSceneCompositePass(passes_->sceneComposite.OutputOwnedByNri(),
                                                  passes_->sceneComposite.ComputeOwnedByNri(),
                                                  passes_->sceneComposite.BarriersOwnedByNri());
    // Bind before marking the result available: RebindNativePicaDisplayResults throws when an
    // available composite has no image in the table.
    BindPassOutput(call, EffectResource::CompositeColor, passes_->sceneComposite.OutputImage(),
                   passes_->sceneComposite.OutputView(), VK_FORMAT_R16G16B16A16_SFLOAT, extent, serial, encoding);
    result.available = true;
    result.ranInCall = true;
}

}  // namespace Frelk
