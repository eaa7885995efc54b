// The scene-effect passes of the display effect graph, run on the prepared render target at its scaled
// extent in a fixed order: the scene distance field, motion vectors, ambient occlusion, global
// illumination, the Hi-Z pyramid, linear working colour, reflections and the scene composite. Each pass
// resolves its declared reads, moves the guides it samples, configures and executes, and binds its output
// for the passes after it. What a pass computed earlier in the frame comes from the frame's effect cache
// unless this call's motion vectors overwrote its memory. A pass that declines is no error: its output
// stays unbound and the ledger tells. This file holds the shared steps and the passes up to global
// illumination.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/diagnostics/SlowStepTrace.h"

namespace Frelk {

namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResource;
using Wexor::EffectResourceBindingKind;
using Outcome = Wexor::DisplayEffectExecutionOutcome;

// Counted in successful scene updates, not in frames, because the counter below advances only when
// an update succeeds.
constexpr std::uint64_t kSceneDistanceFieldDebugInterval = 150;
constexpr std::uint64_t kFallbackLineInterval = 300;

// The binding table keeps Vulkan handles and formats as plain integers, as BindPassOutput stores
// them; this turns them back for modules that take the image itself instead of a view.
Wexor::EffectPassInputImage InputImage(const Wexor::EffectResourceBinding& binding) {
    return {reinterpret_cast<VkImage>(binding.image), static_cast<VkFormat>(binding.format)};
}

// The passes here bind their full-resolution outputs with this extent, so it must be taken from
// the same prepared target the pass ran on.
VkExtent2D TargetExtent(const NativePicaRenderTarget& target) {
    return {target.width, target.height};
}

// The folder a developer named for the distance-field debug images, or none: unset, empty or not a folder.
std::optional<std::filesystem::path> SceneDistanceFieldDebugFolder() {
    const char* value = std::getenv("WEXOR_GRAPHICS_BRIXELIZER_DEBUG");
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    // The error_code overload makes a missing or unreadable path come back as false; the overload
    // without it would throw out of the render path.
    std::error_code error;
    std::filesystem::path folder(value);
    if (!std::filesystem::is_directory(folder, error)) {
        return std::nullopt;
    }
    return folder;
}

// The whole text must be one decimal number, otherwise mode 3 applies. For example "12" gives 12,
// while "7x" stops the parse at 'x' and gives 3, as do an unset and an empty variable.
std::uint32_t SceneDistanceFieldDebugMode() {
    const char* value = std::getenv("WEXOR_GRAPHICS_BRIXELIZER_DEBUG_MODE");
    if (value == nullptr || *value == '\0') {
        return 3;
    }
    char* end = nullptr;
    const unsigned long mode = std::strtoul(value, &end, 10);
    // The end pointer stands on the terminator only when nothing was left over. Text without
    // digits leaves it at the start of the non-empty string, so that case falls back to 3 as well.
    return end != nullptr && *end == '\0' ? static_cast<std::uint32_t>(mode) : 3u;
}

// Counts one fallback of a process-wide counter and prints its line for the 1st, 301st, 601st ... one.
void CountGiFallback(std::uint64_t& counter, const char* topic, const std::string& reason) {
    // The old value decides whether to print and the incremented one is printed, so the first
    // fallback (old value 0) shows as 1 and the next printed one (old value 300) as 301.
    const std::uint64_t before = counter++;
    if (before % kFallbackLineInterval == 0) {
        std::fprintf(stderr, "%s fallback=%llu reason=\"%s\"\n", topic, static_cast<unsigned long long>(counter),
                     reason.c_str());
    }
}

// Render thread only, like the whole display graph.
std::uint64_t screenSpaceGiFallbacks = 0;
// Kept apart from the screen-space counter so that a run of fallbacks in one mode does not use up
// the other mode's first printed line.
std::uint64_t sceneGiFallbacks = 0;

// The screen-space GI's statistics line, printed when they differ from the last printed ones.
void PrintChangedScreenSpaceGiStats(const Wexor::ScreenSpaceGiStats& stats,
                                    std::optional<Wexor::ScreenSpaceGiStats>& printed, std::uint64_t frameNumber,
                                    const NativePicaRenderTarget& target,
                                    const Wexor::GlobalIlluminationSettings& settings) {
    // Before the first print the comparison is against default statistics, so nothing is printed
    // until some figure moves away from its default. Remembering the new values before printing
    // keeps an unchanged state silent on later calls.
    if (printed.value_or(Wexor::ScreenSpaceGiStats{}) != stats) {
        printed = stats;
        std::fprintf(
            stderr,
            "KESTROWE_SCREEN_SPACE_GI frame=%llu surface=%ux%u factor=%u instances=%u buffer_bytes=%llu "
            "executions=%llu republications=%llu clears=%llu reconfigurations=%llu history_resets=%llu "
            "reset_frames=%llu last_reset=0x%x allocation_ms=%.1f\n",
            static_cast<unsigned long long>(frameNumber), target.width, target.height,
            Wexor::ScreenSpaceGiWorkFactor(settings.ScreenSpace.WorkScale), stats.instanceCount,
            static_cast<unsigned long long>(stats.bufferBytes), static_cast<unsigned long long>(stats.executions),
            static_cast<unsigned long long>(stats.republications), static_cast<unsigned long long>(stats.clears),
            static_cast<unsigned long long>(stats.reconfigurations),
            static_cast<unsigned long long>(stats.historyResets), static_cast<unsigned long long>(stats.resetFrames),
            stats.lastReset, stats.allocationMs);
    }
}

}  // namespace

// Tells whether this call's motion pass has written over the memory behind a resource. Transient
// images with the same slot index share memory, so a result cached earlier in the frame is lost
// when the motion vectors or the reactive mask were placed in its slot. With a resource in slot 2
// and the reactive mask also in slot 2, the answer is true once motion ran in this call; with the
// mask in slot 3 and the vectors in slot 1 it is false.
bool NativePicaDisplayGraphCall::Clobbered(EffectResource resource) const {
    const Wexor::NriEffectGraphTransientImageBinding* binding = Transient(resource);
    // Three cases cannot lose anything: motion did not write in this call, the resource has no
    // transient image, or the image has no slot and so shares none.
    if (!Result(DisplayEffectPass::Motion).ranInCall || binding == nullptr ||
        binding->slotIndex == Wexor::kEffectTransientNoSlot) {
        return false;
    }
    for (const EffectResource motion : {EffectResource::MotionVectors, EffectResource::ReactiveMask}) {
        const Wexor::NriEffectGraphTransientImageBinding* written = Transient(motion);
        // The identity check keeps a motion output from being reported as overwritten by its own
        // write.
        if (written != nullptr && written != binding && written->slotIndex == binding->slotIndex) {
            return true;
        }
    }
    return false;
}

// False both for a resource the pass does not declare and for a pass that is absent from the
// compiled plan, so callers need not check the plan first.
bool PassReads(const NativePicaDisplayGraphCall& call, DisplayEffectPass pass, EffectResource resource) {
    const Wexor::CompiledEffectPass* compiled = call.plan.FindPass(pass);
    return compiled != nullptr && compiled->ReadsResource(resource);
}

// The result follows the plan's binding order: pure writes are passed over, while read-write uses
// count as reads. None means the pass reads no colour at all.
EffectResource FirstColourRead(const NativePicaDisplayGraphCall& call, DisplayEffectPass pass) {
    for (const Wexor::EffectResourceUse& use : call.plan.Bindings(pass)) {
        if (use.access != Wexor::EffectResourceAccess::Write && Wexor::EffectResourceIsColor(use.resource)) {
            return use.resource;
        }
    }
    return EffectResource::None;
}

// Guards the contract between plan and code. A read must be declared by the pass and already bound
// as an image, so call this after the pass's reads are resolved. Anything else is a programming
// error and throws instead of letting a pass sample a resource the plan does not list for it.
const Wexor::EffectResourceBinding& RequiredPassRead(const NativePicaDisplayGraphCall& call, DisplayEffectPass pass,
                                                     EffectResource resource) {
    const Wexor::EffectResourceBinding* binding = PassReads(call, pass, resource) ? call.table.Find(resource) : nullptr;
    if (binding == nullptr || binding->kind != EffectResourceBindingKind::Image) {
        throw std::runtime_error("display effect pass used an undeclared or non-image read");
    }
    return *binding;
}

// Optional refers to the declaration only. An undeclared read gives null, but a declared one that
// is not bound as an image still throws through RequiredPassRead.
const Wexor::EffectResourceBinding* OptionalPassRead(const NativePicaDisplayGraphCall& call, DisplayEffectPass pass,
                                                     EffectResource resource) {
    return PassReads(call, pass, resource) ? &RequiredPassRead(call, pass, resource) : nullptr;
}

// Makes an output visible to later passes, which look it up in the table by resource. The serial
// passed by the passes here is the frame number. A binding the table refuses throws, because later
// passes would otherwise find no image or an old one.
void BindPassOutput(NativePicaDisplayGraphCall& call, EffectResource resource, VkImage image, VkImageView view,
                    VkFormat format, VkExtent2D extent, std::uint64_t serial, Wexor::SceneColorEncoding encoding) {
    if (!call.table.BindImage(resource, reinterpret_cast<std::uint64_t>(image), reinterpret_cast<std::uint64_t>(view),
                              static_cast<std::uint32_t>(format), extent.width, extent.height, serial, encoding)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
}

void NativePicaDisplayGraph::RunNativePicaSceneEffects(NativePicaDisplayGraphCall& call) {
    if (call.preparedTarget == nullptr) {
        return;  // every scene pass works on the target's scene
    }
    // The order carries dependencies. Ambient occlusion and global illumination check whether
    // motion ran in this same call, so motion must come before both, and the distance field is
    // brought up to date before the scene global illumination that follows it.
    UpdateNativePicaSceneDistanceField(call);
    RunNativePicaMotionVectors(call);
    RunNativePicaAmbientOcclusion(call);
    RunNativePicaGlobalIllumination(call);
    RunNativePicaHiZPyramid(call);
    RunNativePicaWorkingColor(call);
    RunNativePicaReflections(call);
    RunNativePicaSceneComposite(call);
}

// Runs at most once a frame, however many display calls the frame has, and only when there is a
// perspective camera, since the update is centred on its eye position.
void NativePicaDisplayGraph::UpdateNativePicaSceneDistanceField(NativePicaDisplayGraphCall& call) {
    const auto& perspective = passes_->mainSceneView.CurrentPerspective();
    Wexor::BrixelizerScene& brixelizerScene = passes_->brixelizerScene;
    if (!perspective.has_value() || passes_->frameEffectCache.sceneDistanceFieldUpdated ||
        !brixelizerScene.Available() || !call.frame.sceneDistanceFieldEnabled) {
        return;  // never available in this build
    }
    // Set before the work, so a failed update is not tried again by a later call of the same
    // frame.
    passes_->frameEffectCache.sceneDistanceFieldUpdated = true;
    // The request is consumed only after the checks above have passed, so it survives frames in
    // which no update can run. The global illumination history is dropped together with the scene,
    // because it was gathered from the distance field that is now being discarded.
    if (sceneEffectHistory_.sceneDistanceFieldResetPending) {
        sceneEffectHistory_.sceneDistanceFieldResetPending = false;
        passes_->brixelizerGi.ResetHistory();
        brixelizerScene.Reset();
    }
    // The developer's debug image of every 150th update goes only into a folder that exists; the scene of
    // this build draws no debug view, so the image is named but never written.
    static std::uint64_t updates = 0;
    // The number this update will have if it succeeds. A failed update leaves the counter alone,
    // so the next attempt carries the same number again.
    const std::uint64_t update = updates + 1;
    std::optional<std::filesystem::path> debugImage;
    if (const auto folder = SceneDistanceFieldDebugFolder();
        folder.has_value() && call.view.inputWidth != 0 && update % kSceneDistanceFieldDebugInterval == 0) {
        debugImage = *folder /
                     ("sdf-u" + std::to_string(update) + "-m" + std::to_string(SceneDistanceFieldDebugMode()) + ".ppm");
    }
    // A failure with no reason text stays silent; only one that the scene can explain is printed.
    // Neither stops the frame.
    if (brixelizerScene.Update(call.frame.commandBuffer, call.frame.frameSlot, perspective->eye, nullptr)) {
        ++updates;
    } else if (!brixelizerScene.UnavailableReason().empty()) {
        std::fprintf(stderr, "KESTROWE_SCENE_DISTANCE_FIELD error=\"%s\"\n",
                     brixelizerScene.UnavailableReason().c_str());
    }
}

// Works out first whether any consumer in this call still needs fresh vectors, because effects
// already cached for the frame do not, and only then records the pass. An early return leaves
// ranInCall unset, which the later passes read as motion not being available.
void NativePicaDisplayGraph::RunNativePicaMotionVectors(NativePicaDisplayGraphCall& call) {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    NativePicaRenderTarget& target = *call.preparedTarget;
    if (!plan.Enabled(DisplayEffectPass::Motion) || !call.temporalView.has_value()) {
        return;
    }
    const NativePicaFrameEffectCache& cache = passes_->frameEffectCache;
    const std::uint64_t ns = call.view.namespaceId;
    // Reflections ask for motion only in mode 2, and not when the frame cache already holds a
    // successful result for this namespace and colour address.
    const bool reflectionsNeedMotion =
        plan.reflectionMode == 2 && plan.Enabled(DisplayEffectPass::Reflections) &&
        !(cache.reflections.succeeded && cache.reflections.surface.Is(ns, target.key.colorAddress, 6));
    const bool globalIllumination = plan.Enabled(DisplayEffectPass::GlobalIllumination);
    bool needed = false;
    // Ambient occlusion that reads motion counts as a consumer only until its single attempt of
    // the frame is spent. Global illumination counts on each call, since it runs per call and
    // accepts only vectors produced in the same call.
    if (plan.Enabled(DisplayEffectPass::AmbientOcclusion) &&
        PassReads(call, DisplayEffectPass::AmbientOcclusion, EffectResource::MotionVectors)) {
        needed = !cache.ambientOcclusion.attempted || reflectionsNeedMotion || globalIllumination;
    } else {
        needed = reflectionsNeedMotion || globalIllumination;
    }
    // The temporal consumers are asked last. For example, with ambient occlusion already attempted
    // and neither reflections nor global illumination needing motion, the pass still runs if TAA
    // has no cached result for this surface, or if the upscaler has none for this display.
    if (!needed) {
        needed =
            (plan.Enabled(DisplayEffectPass::TAA) && !cache.temporalAa.surface.Is(ns, target.key.colorAddress, 10)) ||
            (plan.Enabled(DisplayEffectPass::TemporalUpscaler) &&
             !(cache.upscaler.succeeded && cache.upscaler.display == call.Display()));
    }
    const Wexor::NriEffectGraphTransientImageBinding* motion = call.Transient(EffectResource::MotionVectors);
    const Wexor::NriEffectGraphTransientImageBinding* reactive = call.Transient(EffectResource::ReactiveMask);
    // The pass writes both images, so a plan that provides only one of them cannot run it.
    if (!needed || motion == nullptr || reactive == nullptr) {
        return;
    }
    constexpr DisplayEffectPass pass = DisplayEffectPass::Motion;
    // Resolution comes before the lookups because RequiredPassRead throws on a read that has no
    // image binding yet. The barriers follow, and must be recorded before the pass samples the
    // guides.
    ResolveNativePicaPassReads(call, pass);
    const Wexor::EffectResourceBinding& depth = RequiredPassRead(call, pass, EffectResource::SceneDepth);
    const Wexor::EffectResourceBinding& material = RequiredPassRead(call, pass, EffectResource::MaterialGuide);
    const Wexor::EffectResourceBinding& rigid = RequiredPassRead(call, pass, EffectResource::RigidMotionGuide);
    EmitNativePicaGuideSamplingBarriers(call, pass);
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    const auto& perspective = passes_->mainSceneView.CurrentPerspective();
    passes_->gpuProfiler.BeginScope(call.frame.frameSlot, Wexor::GpuProfileScope::MotionVectors, commandBuffer);
    // Execute is reached only when Configure accepted the images, so a refused configuration
    // records no motion work. Without a perspective camera a default state is passed, and the
    // target's depth kind selects how depth is interpreted.
    const bool ran = passes_->motionVectors.Configure(*motion, *reactive, InputImage(depth), InputImage(material),
                                                      InputImage(rigid)) &&
                     passes_->motionVectors.Execute(
                         commandBuffer, call.frame.frameSlot, *call.temporalView,
                         perspective.value_or(Wexor::PicaPerspectiveCameraState{}),
                         target.usesWBufferDepth ? Wexor::DepthConvention::Linear : Wexor::DepthConvention::Perspective,
                         call.BarrierPlan(pass), call.Orientation());
    // Closed before the result is examined, so that the early return below cannot leave the scope
    // open.
    passes_->gpuProfiler.EndScope(call.frame.frameSlot, Wexor::GpuProfileScope::MotionVectors, commandBuffer);
    NativePicaDisplayGraphCall::PassResult& result = call.Result(pass);
    // Attempted is noted in the call and in the frame cache even when the pass fails; success is
    // recorded separately further down.
    result.attempted = true;
    passes_->frameEffectCache.motion.attempted = true;
    if (!ran || passes_->motionVectors.OutputImage() == VK_NULL_HANDLE) {
        return;
    }
    CountNativePicaPassBarriers(passes_->motionVectors.LastBarrierExecution());
    const VkExtent2D extent = TargetExtent(target);
    // The published surface and the cached surface record below carry the same number, 7, and must
    // stay in step if either changes.
    PublishNativePicaEffectSurface(call, MotionSurface, 7, passes_->motionVectors.OutputImage(), extent);
    passes_->frameEffectCache.motion.succeeded = true;
    // The key ties the result to this namespace and colour address, so that a lookup for another
    // target does not match it.
    passes_->frameEffectCache.motion.surface = {ns, target.key.colorAddress, 7, true};
    passes_->diagnostics.RecordMotionVectors(
        true, call.temporalView.has_value() && call.temporalView->historyValid != 0,
        passes_->motionVectors.ComputeOwnedByNri(), passes_->motionVectors.OutputsOwnedByNri(),
        passes_->motionVectors.ComputeOwnedByNri(), passes_->motionVectors.BarriersOwnedByNri());
    const std::uint64_t serial = call.frame.frameNumber;
    // The vectors are bound from the module's own output accessors, the reactive mask from the
    // transient image handed to Configure. Both are full target size.
    BindPassOutput(call, EffectResource::MotionVectors, passes_->motionVectors.OutputImage(),
                   passes_->motionVectors.OutputView(), VK_FORMAT_R16G16B16A16_SFLOAT, extent, serial);
    BindPassOutput(call, EffectResource::ReactiveMask, reactive->texture.image, reactive->texture.shaderResourceView,
                   VK_FORMAT_R16_SFLOAT, extent, serial);
    result.available = true;
    // This flag, not the cache, is what Clobbered, ambient occlusion and global illumination
    // consult, so it is set only after both outputs are bound.
    result.ranInCall = true;
}

// Separates computing from binding. The first able call of a frame computes the effect, and each
// call then binds the module's output if the cache record fits its display. This lets a second
// call reuse the image without recording the pass again.
void NativePicaDisplayGraph::RunNativePicaAmbientOcclusion(NativePicaDisplayGraphCall& call) {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    NativePicaRenderTarget& target = *call.preparedTarget;
    const Wexor::NriEffectGraphTransientImageBinding* output = call.Transient(EffectResource::AmbientOcclusion);
    if (!plan.Enabled(DisplayEffectPass::AmbientOcclusion) || output == nullptr) {
        return;
    }
    NativePicaDisplayGraphCall::PassResult& result = call.Result(DisplayEffectPass::AmbientOcclusion);
    NativePicaFrameEffectCache::AmbientOcclusion& cached = passes_->frameEffectCache.ambientOcclusion;
    // If the plan makes this pass read motion vectors, they must come from this call. When they
    // are missing, no attempt is made and the cache stays untouched, so a later call in the frame
    // that does run motion can still compute the effect.
    const bool motionReady = !PassReads(call, DisplayEffectPass::AmbientOcclusion, EffectResource::MotionVectors) ||
                             call.Result(DisplayEffectPass::Motion).ranInCall;
    if (!cached.attempted && motionReady) {
        // At most one attempt a frame, whatever it gives.
        cached.attempted = true;
        // The display is stored with the attempt so that the check before binding can tell whose
        // occlusion the module holds.
        cached.display = call.Display();
        cached.succeeded = ExecuteNativePicaAmbientOcclusion(call);
        result.attempted = true;
        result.ranInCall = cached.succeeded;
    }
    // The mode picks the module here exactly as the switch in ExecuteNativePicaAmbientOcclusion
    // does, with GTAO as the remaining case. A new mode must be added in both places, or the image
    // bound would belong to a module that did not run.
    const auto mode = passes_->renderingSettings.Effects.AO.Mode;
    const VkImage image = mode == Wexor::AmbientOcclusionMode::CACAO  ? passes_->cacao.OutputImage()
                          : mode == Wexor::AmbientOcclusionMode::MXAO ? passes_->mxao.OutputImage()
                                                                      : passes_->gtao.OutputImage();
    const VkImageView view = mode == Wexor::AmbientOcclusionMode::CACAO  ? passes_->cacao.OutputView()
                             : mode == Wexor::AmbientOcclusionMode::MXAO ? passes_->mxao.OutputView()
                                                                         : passes_->gtao.OutputView();
    // Reached by calls that computed nothing too, so the cache record has to answer for this
    // display and the handles have to exist. Otherwise the output stays unbound and consumers go
    // without occlusion.
    if (!cached.For(call.Display()) || image == VK_NULL_HANDLE || view == VK_NULL_HANDLE) {
        return;
    }
    BindPassOutput(call, EffectResource::AmbientOcclusion, image, view, VK_FORMAT_R32_SFLOAT, TargetExtent(target),
                   call.frame.frameNumber);
    result.available = true;
    // An output that is available but was not produced by this call came from an earlier one. The
    // first call of a frame computes and gets false; a second call for the same display finds the
    // attempt spent and gets true.
    result.cached = !result.ranInCall;
}

// Records the pass with the module for the current mode. The caller must have checked that the
// prepared target and the transient output exist, since both are dereferenced here without a test.
// A false result means the module declined.
bool NativePicaDisplayGraph::ExecuteNativePicaAmbientOcclusion(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::AmbientOcclusion;
    NativePicaRenderTarget& target = *call.preparedTarget;
    const Wexor::NriEffectGraphTransientImageBinding& output = *call.Transient(EffectResource::AmbientOcclusion);
    ResolveNativePicaPassReads(call, pass);
    const Wexor::EffectResourceBinding& depth = RequiredPassRead(call, pass, EffectResource::SceneDepth);
    const Wexor::EffectResourceBinding& normal = RequiredPassRead(call, pass, EffectResource::NormalGuide);
    EmitNativePicaGuideSamplingBarriers(call, pass);
    const std::uint32_t slot = call.frame.frameSlot;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    // Unlike the distance field, this pass does not require a perspective camera; a default state
    // stands in when there is none.
    const Wexor::PicaPerspectiveCameraState perspective =
        passes_->mainSceneView.CurrentPerspective().value_or(Wexor::PicaPerspectiveCameraState{});
    const Wexor::EffectsSettings& effects = passes_->renderingSettings.Effects;
    const Wexor::EffectPassBarrierPlan& barriers = call.BarrierPlan(pass);
    passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::AmbientOcclusion, commandBuffer);
    bool ran = false;
    bool ownedByNri = false;
    // Stays true for MXAO and GTAO, which are handed the normal guide directly. Only CACAO reports
    // for itself whether it used the guide, and the value goes into the diagnostics.
    bool normalGuide = true;
    switch (effects.AO.Mode) {
        case Wexor::AmbientOcclusionMode::CACAO:
            // CACAO is given image views, while the other two modules take images with their
            // formats.
            ran = passes_->cacao.Configure(output, reinterpret_cast<VkImageView>(depth.view),
                                           reinterpret_cast<VkImageView>(normal.view), Wexor::CacaoSettings{}) &&
                  passes_->cacao.Execute(commandBuffer, perspective.projection, barriers, call.Orientation());
            ownedByNri = passes_->cacao.OutputOwnedByNri();
            normalGuide = passes_->cacao.UsesPicaNormalGuide();
            // Barrier counts are taken only after a successful run, because a module that declined
            // may still hold the figures of an earlier execution.
            if (ran) {
                CountNativePicaPassBarriers(passes_->cacao.LastBarrierExecution());
            }
            break;
        case Wexor::AmbientOcclusionMode::MXAO: {
            // The module reprojects its history only with the frame's motion vectors and temporal view.
            std::optional<Wexor::MxaoMotionInput> motion;
            const Wexor::EffectResourceBinding* vectors = call.table.Find(EffectResource::MotionVectors);
            // Looked up in the table directly instead of through RequiredPassRead, so missing
            // vectors turn the temporal part off where the other would throw.
            if (PassReads(call, pass, EffectResource::MotionVectors) && vectors != nullptr &&
                vectors->kind == EffectResourceBindingKind::Image && call.temporalView.has_value()) {
                motion = Wexor::MxaoMotionInput{vectors->image, static_cast<std::int32_t>(vectors->format),
                                                vectors->width, vectors->height};
            }
            const Wexor::EffectResourceBinding* outline =
                OptionalPassRead(call, pass, EffectResource::OutlineGeometryGuide);
            // The outline guide is optional, but Configure takes an image in either case, so the
            // fallback image fills in when the plan does not declare the read.
            const VkImage guide =
                outline != nullptr ? reinterpret_cast<VkImage>(outline->image) : passes_->geometryGuideFallback.image;
            // The motion input and the temporal view are passed or withheld together: both
            // pointers depend on the same optional, so the module never gets vectors without the
            // matching camera history, or the reverse.
            ran =
                passes_->mxao.Configure(output, reinterpret_cast<VkImage>(depth.image),
                                        static_cast<VkFormat>(depth.format), reinterpret_cast<VkImage>(normal.image),
                                        static_cast<VkFormat>(normal.format), guide,
                                        motion.has_value() ? &*motion : nullptr) &&
                passes_->mxao.Execute(slot, call.frame.frameNumber, perspective, target.usesWBufferDepth, effects,
                                      barriers, call.Orientation(), motion.has_value() ? &*call.temporalView : nullptr);
            // Recorded for failed runs as well, in which case the temporal flag is false.
            passes_->diagnostics.RecordMxaoTemporal(ran && motion.has_value(), passes_->mxao.LastHistoryValid());
            ownedByNri = passes_->mxao.OutputOwnedByNri();
            if (ran) {
                CountNativePicaPassBarriers(passes_->mxao.LastBarrierExecution());
            }
            break;
        }
        // Handles GTAO and any mode without a case of its own, matching the last branch of the
        // output selection in the caller.
        default:
            ran = passes_->gtao.Configure(output, reinterpret_cast<VkImage>(depth.image),
                                          static_cast<VkFormat>(depth.format), reinterpret_cast<VkImage>(normal.image),
                                          static_cast<VkFormat>(normal.format)) &&
                  passes_->gtao.Execute(slot, perspective, target.usesWBufferDepth, effects, barriers,
                                        call.Orientation());
            ownedByNri = passes_->gtao.OutputOwnedByNri();
            if (ran) {
                CountNativePicaPassBarriers(passes_->gtao.LastBarrierExecution());
            }
            break;
    }
    passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::AmbientOcclusion, commandBuffer);
    if (ran) {
        passes_->diagnostics.RecordAmbientOcclusionPass(ownedByNri, normalGuide);
    }
    return ran;
}

// Once past its early returns, this pass leaves a bound output even when the effect could not run,
// because both execute functions either write the image, clear it, or throw. Later passes can
// therefore read it without a special case. Nothing is cached, so the work is done on each call.
void NativePicaDisplayGraph::RunNativePicaGlobalIllumination(NativePicaDisplayGraphCall& call) {
    const Wexor::DisplayEffectPlan& plan = call.plan;
    const Wexor::NriEffectGraphTransientImageBinding* diffuse =
        call.Transient(EffectResource::GlobalIlluminationDiffuse);
    const Wexor::NriEffectGraphTransientImageBinding* specular =
        call.Transient(EffectResource::GlobalIlluminationSpecular);
    if (!plan.Enabled(DisplayEffectPass::GlobalIllumination) || diffuse == nullptr) {
        return;
    }
    const bool screenSpace =
        passes_->renderingSettings.Effects.GlobalIllumination.Mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI;
    // The scene mode must have a specular image when the call asks for specular. The screen-space
    // mode writes only the diffuse output and is not held back by a missing one.
    if (!screenSpace && call.globalIlluminationSpecular && specular == nullptr) {
        return;
    }
    const bool ran = screenSpace ? ExecuteNativePicaScreenSpaceGi(call) : ExecuteNativePicaSceneGi(call);
    call.globalIlluminationRan = ran;
    // The ledger tells a cleared output from a computed one; the binding below looks the same in
    // both cases.
    call.Record(DisplayEffectPass::GlobalIllumination, ran ? Outcome::Executed : Outcome::Skipped);
    const VkExtent2D extent = TargetExtent(*call.preparedTarget);
    BindPassOutput(call, EffectResource::GlobalIlluminationDiffuse, diffuse->texture.image,
                   diffuse->texture.shaderResourceView, VK_FORMAT_R16G16B16A16_SFLOAT, extent, call.frame.frameNumber);
    if (specular != nullptr) {
        BindPassOutput(call, EffectResource::GlobalIlluminationSpecular, specular->texture.image,
                       specular->texture.shaderResourceView, VK_FORMAT_R16G16B16A16_SFLOAT, extent,
                       call.frame.frameNumber);
    }
    call.globalIlluminationBound = true;
    NativePicaDisplayGraphCall::PassResult& result = call.Result(DisplayEffectPass::GlobalIllumination);
    result.attempted = true;
    // Available means that the image can be read, not that it holds light. A cleared output has
    // available true and ranInCall false.
    result.available = true;
    result.ranInCall = ran;
}

// Runs the screen-space module when this call has fresh motion vectors, a temporal view and a
// perspective camera, and clears the output otherwise. The frame description is filled in before
// that decision because ClearOutput needs it as well.
bool NativePicaDisplayGraph::ExecuteNativePicaScreenSpaceGi(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::GlobalIllumination;
    NativePicaRenderTarget& target = *call.preparedTarget;
    const Wexor::NriEffectGraphTransientImageBinding& output =
        *call.Transient(EffectResource::GlobalIlluminationDiffuse);
    const Wexor::GlobalIlluminationSettings& settings = passes_->renderingSettings.Effects.GlobalIllumination;
    const auto& perspective = passes_->mainSceneView.CurrentPerspective();
    const bool ready =
        call.temporalView.has_value() && call.Result(DisplayEffectPass::Motion).ranInCall && perspective.has_value();
    const std::uint32_t slot = call.frame.frameSlot;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    Wexor::ScreenSpaceGiFrame frame;
    frame.frameSerial = call.frame.frameNumber;
    frame.frameSlot = slot;
    // Identifies the target by colour address, depth address and namespace, so targets that share
    // a colour address but differ in depth have different keys.
    frame.targetKey = {target.key.colorAddress, target.key.depthAddress, target.key.namespaceId};
    frame.width = target.width;
    frame.height = target.height;
    frame.depthEncodingFlag = target.usesWBufferDepth;
    frame.surfaceCoordinates = call.Orientation();
    // Declared outside the ready block on purpose: the frame keeps a pointer to it, and the frame
    // is still used by ClearOutput after the block when Execute fails.
    Wexor::TemporalViewState temporal;
    passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::GlobalIllumination, commandBuffer);
    bool ran = false;
    if (ready) {
        ResolveNativePicaPassReads(call, pass);
        EmitNativePicaGuideSamplingBarriers(call, pass);
        const Wexor::EffectResourceBinding& depth = RequiredPassRead(call, pass, EffectResource::SceneDepth);
        // The depth view comes from the module, built for the bound image, format and size,
        // whereas the other guides use the views already in the table.
        frame.guideViews.depth = passes_->screenSpaceGi.SampledDepthView(
            reinterpret_cast<VkImage>(depth.image), static_cast<VkFormat>(depth.format), depth.width, depth.height);
        frame.guideViews.geometry =
            reinterpret_cast<VkImageView>(RequiredPassRead(call, pass, EffectResource::OutlineGeometryGuide).view);
        frame.guideViews.surface =
            reinterpret_cast<VkImageView>(RequiredPassRead(call, pass, EffectResource::DiffuseAlbedoGuide).view);
        frame.guideViews.motion =
            reinterpret_cast<VkImageView>(RequiredPassRead(call, pass, EffectResource::MotionVectors).view);
        frame.guideViews.normal =
            reinterpret_cast<VkImageView>(RequiredPassRead(call, pass, EffectResource::NormalGuide).view);
        temporal.previousClipFromWorld = call.temporalView->previousClip;
        temporal.worldFromCurrentClip = call.temporalView->inverseCurrentClip;
        // Points into the main scene view's own state, which therefore must not change before the
        // module has finished with the frame.
        frame.camera = &*perspective;
        frame.temporalView = &temporal;
        frame.historyValid = call.temporalView->historyValid != 0;
        frame.historyReset = call.temporalView->reset != 0;
        frame.jitterUv = call.temporalView->currentJitter;
        const std::array<float, 4>& sources = call.globalIlluminationSources.weights;
        const auto& previous = sceneEffectHistory_.globalIlluminationSources;
        // Accumulated light belongs to the source weights it was gathered with, so a change in any
        // of the four weights drops the history before this frame runs. Going from {1, 1, 0, 0} to
        // {1, 0.5, 0, 0} resets it; equal weights leave it to the restart rule. The first frame
        // has nothing to compare with and resets nothing.
        if (previous.has_value() &&
            (*previous != sources || Wexor::RestartsGlobalIlluminationHistory(*previous, sources))) {
            passes_->screenSpaceGi.ResetHistory();
        }
        // Updated only on frames that are ready, so after a gap the weights are compared with
        // those of the last ready frame, not with ones that were never used.
        sceneEffectHistory_.globalIlluminationSources = sources;
        ran = passes_->screenSpaceGi.Execute(commandBuffer, frame, settings, output, call.BarrierPlan(pass));
    }
    if (!ran) {
        // When the frame was not ready, the module was not asked to execute, so its own reason
        // would not describe this fallback and a fixed text is used.
        CountGiFallback(
            screenSpaceGiFallbacks, "KESTROWE_SCREEN_SPACE_GI",
            ready ? passes_->screenSpaceGi.UnavailableReason() : "motion vectors or temporal view unavailable");
        // The caller binds this image whatever happened here, so leftover contents of the
        // transient memory must not reach the later passes. If even the clear fails there is
        // nothing valid to bind, and the call throws.
        if (!passes_->screenSpaceGi.ClearOutput(commandBuffer, frame, settings, output, call.BarrierPlan(pass))) {
            // The scope is closed by hand before the throw, since the normal EndScope below is not
            // reached.
            passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::GlobalIllumination, commandBuffer);
            throw std::runtime_error("screen-space global illumination output could not be cleared: " +
                                     passes_->screenSpaceGi.UnavailableReason());
        }
    }
    passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::GlobalIllumination, commandBuffer);
    // Counted for a clear as well as for a run; both were given the pass's barrier plan.
    CountNativePicaPassBarriers(passes_->screenSpaceGi.LastBarrierExecution());
    PrintChangedScreenSpaceGiStats(passes_->screenSpaceGi.Stats(), sceneEffectHistory_.printedScreenSpaceGiStats,
                                   call.frame.frameNumber, target, settings);
    return ran;
}

// Counterpart of the screen-space function with the same contract: it returns true after a run,
// false after a clear, and throws if neither worked. It can also write a specular image, which may
// be null.
bool NativePicaDisplayGraph::ExecuteNativePicaSceneGi(NativePicaDisplayGraphCall& call) {
    constexpr DisplayEffectPass pass = DisplayEffectPass::GlobalIllumination;
    NativePicaRenderTarget& target = *call.preparedTarget;
    const Wexor::NriEffectGraphTransientImageBinding& diffuse =
        *call.Transient(EffectResource::GlobalIlluminationDiffuse);
    const Wexor::NriEffectGraphTransientImageBinding* specular =
        call.Transient(EffectResource::GlobalIlluminationSpecular);
    const bool motionRan = call.Result(DisplayEffectPass::Motion).ranInCall;
    // This mode does not run on targets with W-buffer depth, whereas the screen-space one passes
    // the depth kind on to its module.
    const bool ready = call.temporalView.has_value() && motionRan && !target.usesWBufferDepth;
    const std::uint32_t slot = call.frame.frameSlot;
    const VkCommandBuffer commandBuffer = call.frame.commandBuffer;
    passes_->gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::GlobalIllumination, commandBuffer);
    bool ran = false;
    std::string reason;
    if (ready) {
        ResolveNativePicaPassReads(call, pass);
        EmitNativePicaGuideSamplingBarriers(call, pass);
        Wexor::BrixelizerGiInputs inputs;
        inputs.width = target.width;
        inputs.height = target.height;
        std::size_t index = 0;
        // The order of this list is part of the interface, because the images are handed over by
        // position: albedo at 0, depth at 1, normals at 2, material at 3 and motion at 4.
        // Reordering it would give the module the wrong guide without any error here, and each
        // entry must be a declared read or the lookup throws.
        for (const EffectResource read :
             {EffectResource::DiffuseAlbedoGuide, EffectResource::SceneDepth, EffectResource::NormalGuide,
              EffectResource::MaterialGuide, EffectResource::MotionVectors}) {
            inputs.images[index++] = InputImage(RequiredPassRead(call, pass, read));
        }
        // No environment profile is resolved from the draws yet, so the sky adds no light of its own.
        const std::array<float, 3> environmentLight{};
        Wexor::TemporalViewState temporal;
        temporal.previousClipFromWorld = call.temporalView->previousClip;
        temporal.worldFromCurrentClip = call.temporalView->inverseCurrentClip;
        const Wexor::GlobalIlluminationSettings& settings = passes_->renderingSettings.Effects.GlobalIllumination;
        // Configure has to accept the inputs, resolution, specular choice and source weights
        // before Execute records anything. Specular is requested from the presence of its image,
        // so the flag and the pointer passed to Execute agree.
        ran = passes_->brixelizerGi.Configure(call.frame.frameNumber, inputs, settings.Resolution, specular != nullptr,
                                              call.globalIlluminationSources.weights) &&
              passes_->brixelizerGi.Execute(
                  commandBuffer, slot, call.frame.frameNumber, temporal,
                  passes_->mainSceneView.CurrentPerspective().value_or(Wexor::PicaPerspectiveCameraState{}),
                  call.Orientation(), diffuse, specular, environmentLight, call.BarrierPlan(pass));
    }
    if (!ran) {
        // W-buffer depth is named first, even if motion is missing too, since motion vectors alone
        // would not make such a target usable. The module's own reason applies only when it was
        // actually asked to run.
        reason = !ready ? (target.usesWBufferDepth ? "W-buffer depth" : "motion vectors unavailable")
                        : passes_->brixelizerGi.UnavailableReason();
        CountGiFallback(sceneGiFallbacks, "KESTROWE_GLOBAL_ILLUMINATION", reason);
        // Clears the specular image along with the diffuse one when there is one, as the caller
        // binds both.
        if (!passes_->brixelizerGi.ClearOutput(slot, diffuse, specular, call.BarrierPlan(pass))) {
            passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::GlobalIllumination, commandBuffer);
            throw std::runtime_error("global illumination output could not be cleared");
        }
    }
    passes_->gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::GlobalIllumination, commandBuffer);
    // Reached after a run and after a successful clear, so the barriers of either are included in
    // the counts.
    CountNativePicaPassBarriers(passes_->brixelizerGi.LastBarrierExecution());
    return ran;
}

}  // namespace Frelk
