// The scene-effect passes that feed the reflections: the Hi-Z depth pyramid (also the FSR upscaler's),
// the linear working colour and the reflections themselves, taken from the global illumination's specular
// part or traced in screen space (FidelityFX SSSR when asked for and possible, else the Hi-Z path, which
// also finds the water). Each result is computed once per frame and display unless this call's motion
// vectors overwrote its memory.
#include <bit>
#include <chrono>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResource;
using Wexor::SceneColorEncoding;

VkExtent2D TargetExtent(const NativePicaRenderTarget& target) {
    return {target.width, target.height};
}

// Reflections can run on the target: the plan has them and the target holds the guides they read.
bool ReflectionsPossible(const NativePicaDisplayGraphCall& call) {
    // A call without a prepared target ends the test here, so RunNativePicaReflections
    // dereferences preparedTarget after this check has passed, not before it.
    const NativePicaRenderTarget* target = call.preparedTarget;
    return target != nullptr && call.plan.Enabled(DisplayEffectPass::Reflections) &&
           target->normalGuide.view != VK_NULL_HANDLE && target->materialGuide.view != VK_NULL_HANDLE;
}

// The plan takes the reflections from the global illumination's specular part instead of tracing them.
bool ReflectionsFromGiSpecular(const NativePicaDisplayGraphCall& call) {
    // The second read decides between the two routes. A plan that reads both the specular part and
    // the pyramid still traces in screen space, and may replace the traced result with the resolve
    // afterwards. Only the specular read without the pyramid skips the trace.
    return PassReads(call, DisplayEffectPass::Reflections, EffectResource::GlobalIlluminationSpecular) &&
           !PassReads(call, DisplayEffectPass::Reflections, EffectResource::HiZPyramid);
}

// The output of a reflection provider: 1 the Hi-Z reflections, any other the material resolve.
VkImage ProviderImage(std::uint32_t provider, const Wexor::HiZReflectionPass& hiZ,
                      const Wexor::ReflectionMaterialResolvePass& resolve) {
    // Provider 3, the specular resolve, and provider 0, nothing produced, both select the
    // resolve's image here. A non-null image therefore does not prove that a provider ran, and the
    // caller has to test for 0 itself.
    return provider == 1 ? hiZ.OutputImage() : resolve.OutputImage();
}

// This must choose by the same rule as ProviderImage, because the two results are bound together
// as the image and view of one output.
VkImageView ProviderView(std::uint32_t provider, const Wexor::HiZReflectionPass& hiZ,
                         const Wexor::ReflectionMaterialResolvePass& resolve) {
    return provider == 1 ? hiZ.OutputView() : resolve.OutputView();
}

// The reflection provider the settings and the passes allow, the SSSR fallback recorded with the first
// reason it could not run; true when the Hi-Z path traces the reflections.
bool SelectNativePicaHiZReflections(const NativePicaDisplayGraphCall& call, const NativePicaDisplayPasses& passes) {
    // The caller must hold a prepared target, and the pyramid pass must have had its turn earlier
    // in the frame, since its outcome is read from the frame cache below.
    const NativePicaRenderTarget& target = *call.preparedTarget;
    const Wexor::ReflectionSettings& settings = passes.renderingSettings.Effects.Reflections;
    // Motion counts if it ran in this very call; a result that was merely taken from the cache
    // does not satisfy this flag.
    const bool motionRan = call.Result(DisplayEffectPass::Motion).ranInCall;
    Wexor::ReflectionProviderAvailability availability;
    // An available trace pass is not enough. The pyramid it reads must also have been built, which
    // RunNativePicaHiZPyramid records as succeeded in the frame cache.
    availability.hiz_usable = passes.hiZReflection.Available() && passes.frameEffectCache.hiZ.succeeded;
    // The three passes form one chain, so a single unavailable one makes the whole flag false.
    availability.sssr_chain_available =
        passes.sssr.Available() && passes.reflectionIbl.Available() && passes.reflectionMaterialResolve.Available();
    availability.motion_vectors_available = motionRan;
    availability.temporal_metadata_available = call.temporalView.has_value();
    availability.depth_supported = !target.usesWBufferDepth;
    availability.linear_color_available = passes.linearSceneColor.Available();
    // The choice is compared as a number from here on: 1 turns the Hi-Z path on, 2 is the SSSR
    // choice, and any other value makes the function return false so that nothing is traced.
    const std::uint32_t selection =
        static_cast<std::uint32_t>(Wexor::SelectReflectionProvider(settings.Mode, availability));
    // A fallback is reported when the settings ask for SSSR by name and something else was
    // selected; other modes can end up on the Hi-Z path without a record.
    if (settings.Mode == Wexor::ReflectionMode::FidelityFXSSSR && selection != 2) {
        // The conditions are tested from top to bottom and the first that fails supplies the text.
        // With the SSSR pass unavailable and W-buffer depth in use, for example, the pass's own
        // reason is recorded and the depth is not mentioned. The last two texts are told apart by
        // the linear colour pass: if that is available the temporal metadata is named, else the
        // pass's reason is used.
        passes.diagnostics.RecordFidelityFxSssrFallback(
            !passes.sssr.Available()                        ? passes.sssr.UnavailableReason()
            : !passes.reflectionIbl.Available()             ? passes.reflectionIbl.UnavailableReason()
            : !passes.reflectionMaterialResolve.Available() ? passes.reflectionMaterialResolve.UnavailableReason()
            : target.usesWBufferDepth             ? std::string("FidelityFX SSSR does not support PICA W-buffer depth")
            : !motionRan                          ? std::string("FidelityFX SSSR motion vectors are unavailable")
            : passes.linearSceneColor.Available() ? std::string("FidelityFX SSSR temporal metadata is unavailable")
                                                  : passes.linearSceneColor.UnavailableReason());
    }
    bool hiZPath = selection == 1;
    if (selection == 2) {
        // The SSSR chain is never available in this build; had it been chosen and failed, the Hi-Z path
        // takes over with the failing pass's reason recorded.
        passes.diagnostics.RecordFidelityFxSssrFallback(passes.sssr.UnavailableReason());
        // These are the same two conditions as hiz_usable above, so taking over from the other
        // provider cannot start a trace over a pyramid that was not built.
        hiZPath = passes.hiZReflection.Available() && passes.frameEffectCache.hiZ.succeeded;
    }
    return hiZPath;
}

}  // namespace

// Works in two steps: build the pyramid if the frame cache has none for this display, then bind it
// to the call's resource table. A cache hit skips the first step and still does the second,
// because bindings belong to the call while the image belongs to the pass. For traced reflections
// this has to run before RunNativePicaReflections, which gives up unless the availability set here
// is true.
void NativePicaDisplayGraph::RunNativePicaHiZPyramid(NativePicaDisplayGraphCall& call) {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    NativePicaRenderTarget& target = *call.preparedTarget;
    // Reflections taken from the specular part do not read the depth pyramid, so on their own they
    // do not cause one to be built.
    const bool forReflections = ReflectionsPossible(call) && !ReflectionsFromGiSpecular(call);
    const bool forFsr = plan.Enabled(DisplayEffectPass::TemporalUpscaler) && plan.upscalerProvider == 1;
    const Wexor::NriEffectGraphTransientImageBinding* output = call.Transient(EffectResource::HiZPyramid);
    // Without a transient image there is no memory to build into. The early return leaves the
    // call's Hi-Z result untouched, so traced reflections are then skipped as well.
    if (!(forReflections || forFsr) || output == nullptr) {
        return;
    }
    NativePicaDisplayGraphCall::PassResult& result = call.Result(DisplayEffectPass::HiZ);
    NativePicaFrameEffectCache::HiZ& cached = passes_->frameEffectCache.hiZ;
    // Two things force a rebuild: the cached pyramid does not count for this display, or its
    // transient memory was overwritten in this call. In the second case the cache entry still
    // looks valid, which is why the clobber test is needed beside it.
    if (!cached.For(call.Display()) || call.Clobbered(EffectResource::HiZPyramid)) {
        constexpr DisplayEffectPass pass = DisplayEffectPass::HiZ;
        ResolveNativePicaPassReads(call, pass);
        const Wexor::EffectResourceBinding& depth = RequiredPassRead(call, pass, EffectResource::SceneDepth);
        // The barriers follow the resolving of the reads and come before the pass records its
        // work, so that the depth is ready for sampling when the compute work starts.
        EmitNativePicaGuideSamplingBarriers(call, pass);
        const std::uint32_t slot = call.frame.frameSlot;
        const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
        // When there is no current perspective, a default camera state supplies the near and far
        // planes and the build goes on.
        const Wexor::PicaPerspectiveCameraState perspective =
            passes_->mainSceneView.CurrentPerspective().value_or(Wexor::PicaPerspectiveCameraState{});
        // W-buffer depth already grows linearly with distance, whereas the other kind has to be
        // converted through the near and far planes. The wrong convention would give the pyramid
        // distances that do not match the scene.
        const Wexor::DepthConvention convention =
            target.usesWBufferDepth ? Wexor::DepthConvention::Linear : Wexor::DepthConvention::Perspective;
        passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::DepthPreparation, commandBuffer);
        // Execute is reached only when Configure succeeded. Either failure just leaves ran false,
        // so the profiler scope opened above is still closed below.
        const bool ran = passes_->hiZDepthPyramid.Configure(*output, reinterpret_cast<VkImage>(depth.image),
                                                            static_cast<VkFormat>(depth.format)) &&
                         passes_->hiZDepthPyramid.Execute(commandBuffer, slot, perspective.nearPlane,
                                                          perspective.farPlane, convention, call.BarrierPlan(pass));
        passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::DepthPreparation, commandBuffer);
        // The attempt is stored with its display whether or not it succeeded. The provider
        // selection later reads succeeded from this entry to decide whether the Hi-Z trace may
        // run.
        cached.attempted = true;
        cached.succeeded = ran;
        cached.display = call.Display();
        result.attempted = true;
        result.ranInCall = ran;
        if (ran) {
            CountNativePicaPassBarriers(passes_->hiZDepthPyramid.LastBarrierExecution());
            // Diagnostics and barrier counts are updated for a build that ran, so frames served
            // from the cache do not inflate them.
            passes_->diagnostics.RecordHiZPass(
                passes_->hiZDepthPyramid.MipCount(), static_cast<std::uint32_t>(convention),
                passes_->hiZDepthPyramid.OutputOwnedByNri(), passes_->hiZDepthPyramid.ComputeOwnedByNri(),
                passes_->hiZDepthPyramid.BarriersOwnedByNri());
        }
    }
    // Both paths meet here, the fresh build and the cache hit. An entry for this display without
    // an image leaves the result unavailable.
    if (!cached.For(call.Display()) || passes_->hiZDepthPyramid.OutputImage() == VK_NULL_HANDLE) {
        return;
    }
    BindPassOutput(call, EffectResource::HiZPyramid, passes_->hiZDepthPyramid.OutputImage(),
                   passes_->hiZDepthPyramid.OutputView(), VK_FORMAT_R32_SFLOAT, TargetExtent(target),
                   call.frame.frameNumber);
    result.available = true;
    // Derived rather than stored: a call that built the pyramid has ranInCall set and gets false,
    // while a call that merely bound it gets true.
    result.cached = !result.ranInCall;
}

// Converts the pass's declared colour input into a linear image, or binds the one made earlier in
// the frame. A plan without a colour input is an error and throws, whereas an unsupported
// encoding, a missing output image or a failed run just ends the pass with nothing bound.
void NativePicaDisplayGraph::RunNativePicaWorkingColor(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::WorkingColor;
    if (!call.plan.Enabled(pass)) {
        return;
    }
    NativePicaRenderTarget& target = *call.preparedTarget;
    // The kind is part of the result's identity. A call with an import and one without get
    // different values, so neither picks up the other's cached image even for the same colour
    // address.
    const std::uint32_t kind = call.import != nullptr ? 15 : 8;
    NativePicaFrameEffectCache::WorkingColor& cached = passes_->frameEffectCache.workingColor;
    NativePicaDisplayGraphCall::PassResult& result = call.Result(pass);
    const std::uint64_t serial = call.frame.frameNumber;
    // Reuse needs everything at once: an earlier success, memory not overwritten in this call, the
    // same namespace, colour address and kind, and an image and view that still exist. If one of
    // these is missing, the conversion runs again.
    if (cached.succeeded && !call.Clobbered(EffectResource::LinearSceneColor) &&
        cached.surface.Is(call.view.namespaceId, target.key.colorAddress, kind) &&
        passes_->linearSceneColor.OutputImage() != VK_NULL_HANDLE &&
        passes_->linearSceneColor.OutputView() != VK_NULL_HANDLE) {
        // The extent comes from the pass, not from the target, because the image was sized by the
        // run that produced it.
        BindPassOutput(call, EffectResource::LinearSceneColor, passes_->linearSceneColor.OutputImage(),
                       passes_->linearSceneColor.OutputView(), VK_FORMAT_R16G16B16A16_SFLOAT,
                       {passes_->linearSceneColor.Width(), passes_->linearSceneColor.Height()}, serial,
                       SceneColorEncoding::HighDynamicRange);
        result.available = true;
        result.cached = true;
        return;
    }
    ResolveNativePicaPassReads(call, pass);
    // The first colour resource among the pass's reads is the input. It must be bound as an image,
    // since its handle is cast to a VkImage further down.
    const EffectResource colourRead = FirstColourRead(call, pass);
    const Wexor::EffectResourceBinding* input = call.table.Find(colourRead);
    if (colourRead == EffectResource::None || input == nullptr ||
        input->kind != Wexor::EffectResourceBindingKind::Image) {
        throw std::runtime_error("working colour pass has no declared color input");
    }
    const Wexor::LinearSceneColorPolicy policy = Wexor::BuildLinearSceneColorPolicy(input->encoding);
    const Wexor::NriEffectGraphTransientImageBinding* output = call.Transient(EffectResource::LinearSceneColor);
    // The order matters: Configure is called last, after the encoding is known to be supported and
    // the output pointer is known not to be null.
    if (!policy.supported || output == nullptr || !passes_->linearSceneColor.Configure(*output)) {
        return;  // no working colour in this call
    }
    EmitNativePicaGuideSamplingBarriers(call, pass);
    const std::uint32_t slot = call.frame.frameSlot;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.Mark(slot, "working_color", commandBuffer);
    const bool ran = passes_->linearSceneColor.Execute(commandBuffer, slot, reinterpret_cast<VkImage>(input->image),
                                                       static_cast<VkFormat>(input->format), input->width,
                                                       input->height, input->encoding, call.BarrierPlan(pass));
    // The attempt is noted before the outcome is examined, so a run that failed can be told from a
    // pass that had no turn. A failed run returns below with available still unset.
    result.attempted = true;
    cached.attempted = true;
    if (!ran || passes_->linearSceneColor.OutputImage() == VK_NULL_HANDLE) {
        return;
    }
    CountNativePicaPassBarriers(passes_->linearSceneColor.LastBarrierExecution());
    const VkExtent2D extent{passes_->linearSceneColor.Width(), passes_->linearSceneColor.Height()};
    // The surface is published under the same kind that goes into the cache entry two statements
    // later.
    PublishNativePicaEffectSurface(call, WorkingColorSurface, kind, passes_->linearSceneColor.OutputImage(), extent);
    cached.succeeded = true;
    // This is the identity the reuse test at the top compares against, so its namespace, address
    // and kind have to be built from the same values there and here.
    cached.surface = {call.view.namespaceId, target.key.colorAddress, kind, true};
    passes_->diagnostics.RecordLinearWorkingColor(
        passes_->linearSceneColor.DecodedSrgbLastExecute(), passes_->linearSceneColor.OutputOwnedByNri(),
        passes_->linearSceneColor.ComputeOwnedByNri(), passes_->linearSceneColor.BarriersOwnedByNri());
    BindPassOutput(call, EffectResource::LinearSceneColor, passes_->linearSceneColor.OutputImage(),
                   passes_->linearSceneColor.OutputView(), VK_FORMAT_R16G16B16A16_SFLOAT, extent, serial,
                   SceneColorEncoding::HighDynamicRange);
    result.available = true;
    result.ranInCall = true;
}

// Produces the reflections or binds those of an earlier call. The provider number records the
// route: 0 for nothing produced, 1 for the Hi-Z trace, 3 for the material resolve over the
// specular part. It selects the image and view, is cached with the result and is handed on in
// call.reflectionProvider.
void NativePicaDisplayGraph::RunNativePicaReflections(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::Reflections;
    const bool fromGiSpecular = ReflectionsFromGiSpecular(call);
    // Traced reflections need a pyramid made available earlier in this call; reflections from the
    // specular part do without one.
    if (!ReflectionsPossible(call) || !(fromGiSpecular || call.Result(DisplayEffectPass::HiZ).available)) {
        return;
    }
    NativePicaRenderTarget& target = *call.preparedTarget;
    NativePicaFrameEffectCache::Reflections& cached = passes_->frameEffectCache.reflections;
    NativePicaDisplayGraphCall::PassResult& result = call.Result(pass);
    const VkExtent2D extent = TargetExtent(target);
    const std::uint64_t serial = call.frame.frameNumber;
    // The 6 is the surface kind this pass publishes and caches under. It has to be the same value
    // in this test, in the publish call and in the stored surface, or cached results would not be
    // found again.
    if (cached.succeeded && !call.Clobbered(EffectResource::Reflections) &&
        cached.surface.Is(call.view.namespaceId, target.key.colorAddress, 6)) {
        const VkImage image =
            ProviderImage(cached.provider, passes_->hiZReflection, passes_->reflectionMaterialResolve);
        // A missing image is not an error here: control falls through and the reflections are
        // produced anew.
        if (image != VK_NULL_HANDLE) {
            BindPassOutput(call, EffectResource::Reflections, image,
                           ProviderView(cached.provider, passes_->hiZReflection, passes_->reflectionMaterialResolve),
                           VK_FORMAT_R16G16B16A16_SFLOAT, extent, serial, cached.encoding);
            result.available = true;
            result.cached = true;
            // The provider and the encoding travel with the cached image, so a call served from
            // the cache reports the same values as the call that produced it.
            call.reflectionProvider = cached.provider;
            return;
        }
    }
    ResolveNativePicaPassReads(call, pass);
    std::uint32_t provider = 0;
    SceneColorEncoding encoding = SceneColorEncoding::HighDynamicRange;
    if (fromGiSpecular) {
        // The returned bindings are dropped, as ResolveNativePicaSpecularReflections asks for them
        // again. Asking here applies the requirement to the clearing branch too, which does not
        // reach that method.
        for (const EffectResource read :
             {EffectResource::NormalGuide, EffectResource::MaterialGuide, EffectResource::GlobalIlluminationSpecular}) {
            RequiredPassRead(call, pass, read);
        }
        EmitNativePicaGuideSamplingBarriers(call, pass);
        result.attempted = true;
        // There are three outcomes. With global illumination run and the image-based lighting
        // available, the resolve decides between 3 and 0. Without global illumination the output
        // is cleared. With global illumination run but the lighting unavailable, neither branch
        // applies, provider stays 0 and the method ends without binding an output.
        if (call.globalIlluminationRan && passes_->reflectionIbl.Available()) {
            provider = ResolveNativePicaSpecularReflections(call) ? 3 : 0;
        } else if (const auto* output = call.Transient(EffectResource::Reflections);
                   !call.globalIlluminationRan && output != nullptr &&
                   passes_->reflectionMaterialResolve.Configure(*output) &&
                   passes_->reflectionMaterialResolve.ClearOutput(call.frame.frameSlot, call.BarrierPlan(pass))) {
            // Nothing reflects without global illumination: the cleared output stands in, unpublished.
            BindPassOutput(call, EffectResource::Reflections, output->texture.image, output->texture.shaderResourceView,
                           VK_FORMAT_R16G16B16A16_SFLOAT, extent, serial, SceneColorEncoding::HighDynamicRange);
            // Returning here bypasses the publishing and the cache entry, so later calls are not
            // handed the cleared image as a finished reflection. The flag is what tells this case
            // from a call with no reflection output.
            call.reflectionsCleared = true;
            return;
        }
    } else {
        result.attempted = true;
        // The trace comes first and sets provider to 1. The resolve is tried when the trace
        // succeeded and this call has a specular part that the plan reads; if it succeeds,
        // provider becomes 3. If it fails or is not tried, provider remains 1 and the Hi-Z pass's
        // image is used.
        if (TraceNativePicaScreenSpaceReflections(call, provider, encoding) && call.globalIlluminationSpecular &&
            call.globalIlluminationRan && PassReads(call, pass, EffectResource::GlobalIlluminationSpecular) &&
            passes_->reflectionIbl.Available() && ResolveNativePicaSpecularReflections(call)) {
            provider = 3;
        }
    }
    const VkImage image = ProviderImage(provider, passes_->hiZReflection, passes_->reflectionMaterialResolve);
    // Provider 0 needs its own test because ProviderImage answers it with the resolve's image,
    // which can exist from earlier work.
    if (provider == 0 || image == VK_NULL_HANDLE) {
        return;
    }
    PublishNativePicaEffectSurface(call, ReflectionSurface, 6, image, extent);
    cached.attempted = true;
    cached.succeeded = true;
    // Provider, encoding and surface are stored together because a later cache hit rebuilds its
    // whole binding from these values.
    cached.provider = provider;
    cached.encoding = encoding;
    cached.surface = {call.view.namespaceId, target.key.colorAddress, 6, true};
    BindPassOutput(call, EffectResource::Reflections, image,
                   ProviderView(provider, passes_->hiZReflection, passes_->reflectionMaterialResolve),
                   VK_FORMAT_R16G16B16A16_SFLOAT, extent, serial, encoding);
    result.available = true;
    result.ranInCall = true;
    call.reflectionProvider = provider;
}

// The image-based lighting and the material resolve over the GI specular part, into the reflection output.
bool NativePicaDisplayGraph::ResolveNativePicaSpecularReflections(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::Reflections;
    const Wexor::NriEffectGraphTransientImageBinding* output = call.Transient(EffectResource::Reflections);
    // This return comes before the profiler scope is opened, so the scope calls below stay paired.
    if (output == nullptr) {
        return false;
    }
    const Wexor::EffectResourceBinding& specular =
        RequiredPassRead(call, pass, EffectResource::GlobalIlluminationSpecular);
    const Wexor::EffectResourceBinding& normal = RequiredPassRead(call, pass, EffectResource::NormalGuide);
    const Wexor::EffectResourceBinding& material = RequiredPassRead(call, pass, EffectResource::MaterialGuide);
    const std::uint32_t slot = call.frame.frameSlot;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::Reflection, commandBuffer);
    // The environment the target's draws described this frame (or the last one they did) bakes the IBL; the
    // resolve weighs the GI specular part with its BRDF table, filling nothing and writing linear colour.
    const Wexor::ReflectionEnvironmentProfile profile =
        call.preparedTarget->reflectionEnvironment.Resolve(call.frame.frameNumber);
    // The scale travels as raw float bits in the upper half of a 64-bit word. 1.0f has the bits
    // 0x3F800000, so fill becomes 0x3F80000000000000 and its lower half stays zero.
    constexpr float kFallbackScale = 1.0f;
    const std::uint64_t fill = std::uint64_t{std::bit_cast<std::uint32_t>(kFallbackScale)} << 32;
    // Bit 8 is set on top of the orientation value: orientation 0 gives 0x100 and orientation 1
    // gives 0x101. The orientation has to stay below 256, or it would run into that bit.
    const std::uint32_t orientation = (1u << 8) | static_cast<std::uint32_t>(call.Orientation());
    // The lighting has to run first, because the resolve takes its BRDF image as an input. The
    // chain stops at the first step that fails, so Execute does not run on an output that could
    // not be configured.
    const bool resolved = passes_->reflectionIbl.Execute(slot, profile) &&
                          passes_->reflectionMaterialResolve.Configure(*output) &&
                          passes_->reflectionMaterialResolve.Execute(
                              slot, reinterpret_cast<VkImage>(specular.image), static_cast<VkFormat>(specular.format),
                              reinterpret_cast<VkImage>(normal.image), static_cast<VkFormat>(normal.format),
                              reinterpret_cast<VkImage>(material.image), static_cast<VkFormat>(material.format), 0.0f,
                              passes_->reflectionIbl.BrdfImage(), VK_FORMAT_R16G16_SFLOAT,
                              passes_->mainSceneView.CurrentPerspective().value_or(Wexor::PicaPerspectiveCameraState{}),
                              call.BarrierPlan(pass), orientation, fill, 0);
    passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::Reflection, commandBuffer);
    if (resolved) {
        // The counters and diagnostics describe the last execution of each pass, so they are read
        // only after the whole chain has succeeded.
        CountNativePicaPassBarriers(passes_->reflectionMaterialResolve.LastBarrierExecution());
        passes_->diagnostics.RecordReflectionIbl(
            passes_->reflectionIbl.ProfileUpdatedLastExecute(), passes_->reflectionIbl.PicaDerivedLastExecute(),
            Wexor::kReflectionEnvironmentMips, passes_->reflectionIbl.EnvironmentOwnedByNri(),
            passes_->reflectionIbl.BrdfOwnedByNri(), passes_->reflectionIbl.ComputeOwnedByNri(),
            passes_->reflectionIbl.BarriersOwnedByNri());
        passes_->diagnostics.RecordReflectionMaterialResolve(passes_->reflectionMaterialResolve.OutputOwnedByNri(),
                                                             passes_->reflectionMaterialResolve.ComputeOwnedByNri(),
                                                             passes_->reflectionMaterialResolve.BarriersOwnedByNri());
    }
    return resolved;
}

// Screen-space reflections: the provider the settings and the passes allow, the SSSR fallback recorded with
// the first reason it could not run, then the Hi-Z path. True when a provider produced the output.
bool NativePicaDisplayGraph::TraceNativePicaScreenSpaceReflections(NativePicaDisplayGraphCall& call,
                                                                   std::uint32_t& provider,
                                                                   SceneColorEncoding& encoding) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::Reflections;
    NativePicaRenderTarget& target = *call.preparedTarget;
    // The colour to be reflected is the first colour resource among the pass's reads. Having none
    // is treated as a broken plan and throws, unlike an unavailable provider, which returns false.
    const EffectResource colourRead = FirstColourRead(call, pass);
    const Wexor::EffectResourceBinding* colour = call.table.Find(colourRead);
    if (colourRead == EffectResource::None || colour == nullptr ||
        colour->kind != Wexor::EffectResourceBindingKind::Image) {
        throw std::runtime_error("reflection pass has no declared color input");
    }
    const Wexor::EffectResourceBinding& normal = RequiredPassRead(call, pass, EffectResource::NormalGuide);
    const Wexor::EffectResourceBinding& material = RequiredPassRead(call, pass, EffectResource::MaterialGuide);
    // The caller has already checked that the pyramid is available in this call, which is what
    // puts this binding in the table.
    const Wexor::EffectResourceBinding& hiZ = RequiredPassRead(call, pass, EffectResource::HiZPyramid);
    // Mode 2 requires two more reads. Their bindings are not handed to the trace below, so the
    // calls stand for the requirement alone.
    if (call.plan.reflectionMode == 2) {
        RequiredPassRead(call, pass, EffectResource::SceneDepth);
        RequiredPassRead(call, pass, EffectResource::MotionVectors);
    }
    EmitNativePicaGuideSamplingBarriers(call, pass);
    // The selection runs before the output is checked, so a fallback is recorded even in a call
    // that turns out to have no image to write to.
    const bool hiZPath = SelectNativePicaHiZReflections(call, *passes_);
    const Wexor::NriEffectGraphTransientImageBinding* output = call.Transient(EffectResource::Reflections);
    if (!hiZPath || output == nullptr) {
        return false;
    }
    const std::uint64_t serial = call.frame.frameNumber;
    const auto view = target.viewAccumulator.Resolve(serial);
    // The water bodies are passed on if they were gathered for this very frame and there is at
    // least one. Otherwise the pointer is null, which keeps bodies of an earlier frame out of the
    // water uniforms.
    const RendererDuomar::PicaSceneWaterBodies* bodies =
        target.waterBodies != nullptr && target.waterBodiesFrameSerial == serial && target.waterBodies->count != 0
            ? target.waterBodies.get()
            : nullptr;
    // The steady clock does not follow changes to the system time, so the water's time cannot jump
    // with them. A start 2.5 seconds ago gives 2.5f.
    const float seconds =
        std::chrono::duration<float>(std::chrono::steady_clock::now() - call.frame.waterClockStart).count();
    const Wexor::HiZWaterUniforms water =
        Wexor::BuildHiZWaterUniforms(view.has_value() ? &*view : nullptr, bodies, seconds,
                                     call.frame.waterReflectionsOnly, call.frame.waterRings, target.waterMap.get());
    const std::uint32_t slot = call.frame.frameSlot;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::Reflection, commandBuffer);
    // Configure takes the output and the four inputs, and Execute follows only if that worked. The
    // mip count comes from the pass that built the pyramid, so the trace works with the number of
    // levels that exist.
    const bool traced = passes_->hiZReflection.Configure(
                            *output, reinterpret_cast<VkImage>(colour->image), static_cast<VkFormat>(colour->format),
                            reinterpret_cast<VkImage>(hiZ.image), static_cast<VkFormat>(hiZ.format),
                            reinterpret_cast<VkImage>(normal.image), static_cast<VkFormat>(normal.format),
                            reinterpret_cast<VkImage>(material.image), static_cast<VkFormat>(material.format)) &&
                        passes_->hiZReflection.Execute(
                            commandBuffer, slot, passes_->hiZDepthPyramid.MipCount(),
                            passes_->mainSceneView.CurrentPerspective().value_or(Wexor::PicaPerspectiveCameraState{}),
                            passes_->renderingSettings.Effects, call.BarrierPlan(pass), call.Orientation(), water,
                            target.waterMap.get(), target.waterMapRebuilds);
    passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::Reflection, commandBuffer);
    if (!traced) {
        return false;
    }
    CountNativePicaPassBarriers(passes_->hiZReflection.LastBarrierExecution());
    // The two output parameters are written on success only. After a failed trace the caller still
    // holds provider 0 and its initial encoding.
    provider = 1;
    // The reflected colour is sampled from the input, so the result is labelled with the input's
    // encoding rather than a fixed one.
    encoding = colour->encoding;
    return true;
}

}  // namespace Frelk
