// The display effect graph over a display image: the call's setup, the plan of the frame's display effects,
// the barrier plans and the resource table the passes read through, then the scanout onto the swapchain
// image (gfx_vulkan_pica_scanout.cpp); for a copy (an import), the composition of the target's scene
// (gfx_vulkan_pica_scene_composition.cpp). Between the setup and that end run the scene-effect passes the
// plan enables (gfx_vulkan_pica_display_scene_*.cpp), then the anti-aliasing and upscaling
// (gfx_vulkan_pica_display_upscale.cpp) and, for a scanout, the UI overlay and the upscaler fallback
// (gfx_vulkan_pica_display_overlay.cpp); with every scene effect off (the defaults) the plan is the scanout
// (or the composition) alone.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/display/VulkanDisplayGraphHost.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraphCall.h"
#include "frelk/backends/vulkan/targets/NativePicaTargets.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "vuri/window/gui/FrontendScreenProbe.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace Frelk {
namespace {

using Wexor::DisplayEffectPass;
using Wexor::EffectResource;

// Shared by the failed bindings below. It is thrown and reaches the caller as the error text of
// ExecuteNativePicaDisplayGraph.
constexpr const char* kIncompleteBinding = "display effect resource binding is incomplete";

// The passes whose barrier plans the graph's phases use, in the order they are built.
constexpr DisplayEffectPass kBarrierPlanOrder[] = {
    DisplayEffectPass::Motion,
    DisplayEffectPass::AmbientOcclusion,
    DisplayEffectPass::HiZ,
    DisplayEffectPass::WorkingColor,
    DisplayEffectPass::Reflections,
    DisplayEffectPass::Composite,
    DisplayEffectPass::GlobalIllumination,
    DisplayEffectPass::TAA,
    DisplayEffectPass::TemporalUpscaler,
    DisplayEffectPass::NIS,
    DisplayEffectPass::SMAA,
    DisplayEffectPass::Scanout,
    DisplayEffectPass::SceneComposition,
};

// Exactly "1": "1 " or "10" force nothing.
bool SwitchIsOne(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The environment is read at the first call and the answer kept, so a later change of the variable
// has no effect. The other switches below work the same way.
bool ForceTaa() {
    static const bool value = SwitchIsOne("WEXOR_GRAPHICS_TAA");
    return value;
}

bool ForceMotion() {
    static const bool value = SwitchIsOne("WEXOR_GRAPHICS_MOTION");
    return value;
}

bool GuideDiagnosticViewRequested() {
    static const bool value = [] {
        const char* text = std::getenv("KESTROWE_GUIDE_DIAGNOSTIC_VIEW");
        // atoi gives 0 for text without leading digits, which falls outside 1 to 7 and leaves the
        // view off, while "3x" still counts as 3.
        const int view = text == nullptr ? 0 : std::atoi(text);
        return view >= 1 && view <= 7;
    }();
    return value;
}

// Handles go into the table as plain integers together with format, size and the frame's serial. A
// refused binding ends the whole graph call, since a pass would otherwise read through a missing
// entry.
void BindImageOrThrow(Wexor::DisplayEffectResourceTable& table, EffectResource resource,
                      const NativePicaTargetImage& image, VkFormat format, VkExtent2D extent, std::uint64_t serial,
                      Wexor::SceneColorEncoding encoding = {}) {
    if (!table.BindImage(resource, reinterpret_cast<std::uint64_t>(image.image),
                         reinterpret_cast<std::uint64_t>(image.view), static_cast<std::uint32_t>(format), extent.width,
                         extent.height, serial, encoding)) {
        throw std::runtime_error(kIncompleteBinding);
    }
}

}  // namespace

// Passes that are not in the plan are ignored, so the phases can report an outcome without
// checking first. A refusal by the ledger is thrown and makes the graph call fail.
void NativePicaDisplayGraphCall::Record(DisplayEffectPass pass, Wexor::DisplayEffectExecutionOutcome outcome) {
    if (!ledger || !plan.Enabled(pass)) {
        return;
    }
    if (!ledger->Record(pass, outcome)) {
        throw std::runtime_error("display effect execution ledger rejected " +
                                 std::string(Wexor::DisplayEffectPassName(pass)));
    }
}

// Works out from the finished plan what the later steps need, so it must run after call.plan is
// set and before the source target is prepared.
void NativePicaDisplayGraphCall::DerivePlanNeeds() {
    // These resources live in the PICA render target rather than in the display image, so a pass
    // that names one cannot run from the display image alone.
    const auto usesTarget = [](const Wexor::EffectResourceUse& use) {
        switch (use.resource) {
            case EffectResource::SceneDepth:
            case EffectResource::NormalGuide:
            case EffectResource::MaterialGuide:
            case EffectResource::RigidMotionGuide:
            case EffectResource::AmbientGuide:
            case EffectResource::FogGuide:
            case EffectResource::OutlineGeometryGuide:
            case EffectResource::DiffuseAlbedoGuide:
                return true;
            default:
                return false;
        }
    };
    // Reads and writes both count: one pass naming one guide is enough to have the target
    // prepared.
    needsSceneTarget =
        std::any_of(plan.graph.passes.begin(), plan.graph.passes.end(), [&](const Wexor::CompiledEffectPass& pass) {
            return std::any_of(pass.uses.begin(), pass.uses.end(), usesTarget);
        });
    temporalInputs = plan.Enabled(DisplayEffectPass::Motion) || plan.Enabled(DisplayEffectPass::TAA) ||
                     plan.Enabled(DisplayEffectPass::TemporalUpscaler);
    const Wexor::CompiledEffectPass* gi = plan.FindPass(DisplayEffectPass::GlobalIllumination);
    // True when the pass writes the specular resource. A plan in which it merely reads it, or does
    // not name it, leaves this false.
    globalIlluminationSpecular =
        gi != nullptr && std::any_of(gi->uses.begin(), gi->uses.end(), [](const Wexor::EffectResourceUse& use) {
            return use.resource == EffectResource::GlobalIlluminationSpecular &&
                   use.access != Wexor::EffectResourceAccess::Read;
        });
    // The spatial upscaler is looked up first and the temporal one stands in when it is absent.
    const Wexor::CompiledEffectPass* upscaler = plan.FindPass(DisplayEffectPass::NIS);
    if (upscaler == nullptr) {
        upscaler = plan.FindPass(DisplayEffectPass::TemporalUpscaler);
    }
    // UpscalerSource is the picture saved before the UI was drawn. An upscaler that reads it
    // produces a picture without UI, so the UI has to be laid over the result.
    uiOverlay = upscaler != nullptr && upscaler->ReadsResource(EffectResource::UpscalerSource);
    // Here the composition writes to the same resource it takes its colour from, the display
    // source.
    ownColourComposition =
        plan.Enabled(DisplayEffectPass::SceneComposition) && plan.outputResource == EffectResource::DisplaySource;
}

// Gathers the frame's state from the backend's parts into one value that the graph then works
// from. The settings runtime and the water rings are handed over as pointers, so the result must
// not outlive the backend.
NativePicaDisplayFrame GfxRenderingAPIVulkan::PicaSceneSteps::CurrentNativePicaDisplayFrame() {
    NativePicaDisplayFrame frame;
    frame.commandBuffer = backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot];
    frame.frameSlot = backend_.frameState_.frameSlot;
    frame.frameNumber = backend_.frameState_.frameNumber;
    frame.frameActive = backend_.frameState_.frameActive;
    frame.jitterEnabled = backend_.frameSettings_.frameEffects_.jitterEnabled;
    frame.jitter = backend_.frameSettings_.frameEffects_.jitter;
    frame.beforeUiSnapshotWanted = backend_.frameSettings_.frameEffects_.beforeUiSnapshotWanted;
    frame.settingsRuntime = &backend_.frameSettings_.SettingsRuntime();
    frame.compositionPurpose = static_cast<std::uint8_t>(backend_.drawRecorder_.compositionSchedule_.Purpose());
    frame.waterReflectionsOnly = backend_.frameSettings_.waterReflectionsOnly_;
    frame.lastWaterFrame = backend_.drawRecorder_.water_.lastWaterFrame_;
    // The presentation image is filled in when the swapchain has both image and view for the
    // current index. Its memory handle stays null because the swapchain owns that memory. A
    // scanout without this binding fails later, when the resources are bound, while a copy does
    // not need it.
    if (const std::uint32_t index = backend_.frameState_.imageIndex; backend_.swapchain_.HasImageAndView(index)) {
        frame.presentationBound = true;
        frame.presentationImage = {backend_.swapchain_.Image(index), VK_NULL_HANDLE,
                                   backend_.swapchain_.ImageView(index)};
    }
    frame.presentationFormat = backend_.swapchain_.Format();
    frame.presentationExtent = backend_.swapchain_.Extent();
    frame.depthFormat = backend_.swapchain_.DepthFormat();
    frame.waterClockStart = backend_.drawRecorder_.water_.waterClockStart_;
    // Rings are passed on if they were made in this very frame; those of an earlier frame are left
    // out.
    if (backend_.drawRecorder_.water_.waterRingsFrameSerial_ == backend_.frameState_.frameNumber) {
        frame.waterRings = &backend_.drawRecorder_.water_.waterRings_;
    }
    frame.sceneDistanceFieldEnabled = Wexor::PicaExtensionPassEnabled(backend_.effectPasses_.compiledEffectGraph_,
                                                                      Wexor::PicaExtensionPass::SceneDistanceField);
    frame.clearColor = backend_.ClearColor();
    frame.fxaaActive = backend_.frameSettings_.fxaaActive_;
    frame.sampleCount = backend_.frameSettings_.sampleCount_;
    frame.scanoutSampler = backend_.picaPipelines_.scanoutSampler_;
    return frame;
}

VkDescriptorSet GfxRenderingAPIVulkan::DisplayGraphHost::PrepareNativePicaScanoutSet() {
    // The variant without outline and FXAA; a draw with either builds its own on first use.
    backend_.picaPipelines_.CreateNativePicaScanoutPipeline(Wexor::PicaScanoutEffectVariantIndex({false, false}),
                                                            backend_.renderPass_, backend_.overlayRenderPass_,
                                                            backend_.cacheFiles_.PipelineCache());
    return backend_.AllocateNativePicaScanoutDescriptorSet();
}

bool NativePicaDisplayGraph::ExecuteNativePicaDisplayGraph(const RendererDuomar::PicaDisplayTransferView& view,
                                                           NativePicaDisplayImage& image,
                                                           NativePicaRenderTarget* target,
                                                           GpuTextureCopySourceImport* import, std::string* error,
                                                           bool preUiComposition) {
    // The call object carries the inputs, the frame's state and every later result through the
    // steps. The frame is fetched once here, so the steps see one consistent picture of it.
    NativePicaDisplayGraphCall call(view, image, target, import, preUiComposition);
    call.frame = passes_->host.CurrentNativePicaDisplayFrame();
    return ExecuteNativePicaDisplayGraph(call, error);
}

// The boundary between the throwing steps and the callers: whatever they throw becomes false plus
// a message, and error may be null if the message is not wanted.
bool NativePicaDisplayGraph::ExecuteNativePicaDisplayGraph(NativePicaDisplayGraphCall& call, std::string* error) {
    try {
        RunNativePicaDisplayGraph(call);
        return true;
    } catch (const std::exception& failure) {
        // A failure between the setup's barriers and the end leaves no guide or target colour in the
        // sampled state: the PICA draws that follow use them as attachments.
        try {
            // Both restoring steps share one try, so if the first throws, the second is not run
            // and the original failure is still what gets reported.
            EmitNativePicaGuideAttachmentBarriers(call);
            MoveNativePicaCopyTargetColour(call, false);
        } catch (const std::exception&) {
            // The first failure is the one reported.
        }
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

// Runs one call from start to end. The order is fixed by what each step leaves in the call: the
// source target, then the plan, then the prepared target, then the bound resources, then the
// effects. The steps report failure by throwing.
void NativePicaDisplayGraph::RunNativePicaDisplayGraph(NativePicaDisplayGraphCall& call) {
    RendererDuomar::SlowStepTrace trace("display_graph");
    call.trace = &trace;
    if (call.frame.frameActive) {
        passes_->gpuProfiler.Mark(call.frame.frameSlot, "display_graph", call.frame.commandBuffer);
    }
    const RendererDuomar::PicaDisplayTransferView& view = call.view;
    call.scanoutAlreadyPresented = nativeScanoutPresented_;
    // A copy names its target directly. A scanout looks it up by the address the display image was
    // written to, and may find none, in which case the plan runs without a source target.
    if (call.import != nullptr) {
        call.sourceTarget = call.copyTarget;
    } else if (const auto source = displayImageSources_.find({view.namespaceId, view.outputAddress});
               source != displayImageSources_.end()) {
        call.sourceTarget = passes_->targets.FindNativePicaRenderTarget(source->second);
    }
    // Done before anything else is recorded, because the barriers and passes that follow cannot be
    // placed inside a render pass that is still open. The false leaves out the work scheduled for
    // the target's end.
    passes_->host.EndNativePicaPassesForDisplay(call.sourceTarget, false);
    if (call.import == nullptr) {
        call.scanoutSet = passes_->host.PrepareNativePicaScanoutSet();
        // Decided before the planning, which turns it into a plain pass-through without effects.
        call.secondaryScreen = view.presentationMode == 1 ||
                               (SolvaneFrontend::ScreenProbeRequested() && SolvaneFrontend::ProbeScanoutScreen == 1);
    }
    // Must precede the next test, as needsSceneTarget is derived from the plan.
    PlanNativePicaDisplayCall(call);
    if (call.import != nullptr || call.needsSceneTarget) {
        // A target without a depth view is not taken, so preparedTarget stays null and no depth or
        // guide gets bound. Later steps must therefore test the pointer even when the plan asked
        // for a target.
        if (call.sourceTarget != nullptr && call.sourceTarget->depth.view != VK_NULL_HANDLE) {
            call.preparedTarget = call.sourceTarget;
            passes_->host.PrepareNativePicaTargetAttachments(*call.preparedTarget);
        }
    }
    PrepareNativePicaDisplayCall(call);
    trace.Mark("setup");
    RunNativePicaSceneEffects(call);
    RunNativePicaAntiAliasing(call, trace);
    // A copy ends with the composition and does not touch the swapchain. The steps after this
    // return are for a scanout alone.
    if (call.import != nullptr) {
        ComposeNativePicaSceneImport(call);
        return;
    }
    FinishNativePicaDisplayPicture(call);
    ScanOutNativePicaDisplayImage(call);
}

void NativePicaDisplayGraph::PlanNativePicaDisplayCall(NativePicaDisplayGraphCall& call) {
    const RendererDuomar::PicaDisplayTransferView& view = call.view;
    // Domain 1 is required, together with either resolved flag: domain 1 with just
    // sceneFullyResolved set gives true, domain 0 gives false whatever the flags say.
    call.sceneComposed =
        call.image.compositionDomain == 1 && (call.image.compositionSceneResolved || call.image.sceneFullyResolved);
    // The saved picture without UI is used for a scanout if it holds content and matches the
    // display image in size. A 400x240 copy beside an 800x480 image is ignored, and the plan then
    // runs without an upscaler source.
    if (call.import == nullptr && call.image.sceneBeforeUiCopied) {
        const auto before = sceneBeforeUiDisplayImages_.find({view.namespaceId, view.outputAddress});
        if (before != sceneBeforeUiDisplayImages_.end() && before->second.hasContent &&
            before->second.extent.width == call.image.extent.width &&
            before->second.extent.height == call.image.extent.height) {
            // Points into the map, so the entry must not be erased while the call runs.
            call.sceneBeforeUi = &before->second;
        }
    }
    // Has to be known first, as the planning reads it to decide on the composition effects.
    call.earlierAntiAliasingFits = NativePicaEarlierAntiAliasingFits(call);
    PlanNativePicaDisplayEffects(call);
}

// Readies what the planned passes use. It relies on preparedTarget being settled: the guide check,
// the outline flag and the bindings all look at it.
void NativePicaDisplayGraph::PrepareNativePicaDisplayCall(NativePicaDisplayGraphCall& call) {
    PrepareNativePicaDisplayTransients(call);
    call.everyWrittenGuidePresent = NativePicaGuidesCovered(call);
    // A planned outline still needs the prepared target, so without one it stays off.
    call.outlineActive = call.preparedTarget != nullptr && call.plan.Enabled(DisplayEffectPass::Outline);
    BindNativePicaDisplayResources(call);
    PrepareNativePicaTemporalView(call);
    // A copy composition samples the target's colour: out of attachment use until the call ends.
    if (call.import != nullptr && call.copyTarget != nullptr && call.copyTarget->color.image != VK_NULL_HANDLE &&
        std::any_of(
            call.plan.graph.passes.begin(), call.plan.graph.passes.end(),
            [](const Wexor::CompiledEffectPass& pass) { return pass.ReadsResource(EffectResource::DisplaySource); })) {
        // Skipped when no planned pass reads the display source, so the colour then stays usable
        // as an attachment. The failure path of ExecuteNativePicaDisplayGraph calls this with
        // false to move it back.
        MoveNativePicaCopyTargetColour(call, true);
    }
}

// Collects the inputs, lets the planner choose the passes and derives the barrier plans, the
// ledger and the call's flags from that one plan. A later change to the plan would leave all of
// these out of step with it.
void NativePicaDisplayGraph::PlanNativePicaDisplayEffects(NativePicaDisplayGraphCall& call) {
    Wexor::DisplayEffectPlanInput input;
    // Comes first, so the assignments below have the last word on the fields they set.
    ResolveNativePicaDisplayFrameInputs(call, input);
    input.passThrough = call.secondaryScreen;
    input.nativeScene = call.sceneComposed;
    input.forceTaa = ForceTaa() && passes_->taa.Available();  // as the setup plans a missing TAA pass
    input.forceMotion = ForceMotion();
    input.guideDiagnosticView = GuideDiagnosticViewRequested();
    input.sceneComposition = call.import != nullptr;
    // Effects within a composition need all three: a copy, made before the UI, whose earlier
    // anti-aliasing fits. A scanout gives false here.
    input.compositionEffects = call.import != nullptr && call.preUiComposition && call.earlierAntiAliasingFits;
    input.displayComposed = call.image.sceneFullyResolved;
    // Tested on the same pointer that BindNativePicaDisplayResources binds, so the plan and the
    // table agree on whether the source exists.
    input.upscalerSourceBound = call.sceneBeforeUi != nullptr;
    input.compositionPurpose = call.frame.compositionPurpose;
    Wexor::DisplayEffectPassAvailability availability;
    // Passes that cannot run are refused before the planning, so the planner can leave them out
    // instead of having them fail while recording.
    RefuseUnavailableNativePicaDisplayPasses(call, availability);
    call.plan = planMemo_.Plan(input, availability);
    ReportDroppedNativePicaDisplayPasses(call.plan, availability, *call.frame.settingsRuntime);
    // Stored by the pass's numeric value, not by position in this list, so a phase can look its
    // plan up directly.
    for (const DisplayEffectPass pass : kBarrierPlanOrder) {
        call.barrierPlans[static_cast<std::size_t>(pass)] =
            Wexor::BuildEffectPassBarrierPlan(call.plan.graph, Wexor::DisplayEffectPassName(pass));
    }
    // An invalid graph ends the call before the ledger and the flags are made from it.
    if (!call.plan.graph.error.empty()) {
        throw std::runtime_error("display effect graph is invalid: " + call.plan.graph.error);
    }
    // From here on Record keeps outcomes; before this the ledger is empty and Record returns at
    // once.
    call.ledger.emplace(call.plan);
    call.DerivePlanNeeds();
    // One bit per resource, so a resource used by three passes counts once in the popcount below.
    // The mask keeps the shift under 64, beyond which it would be undefined.
    std::uint64_t resources = 0;
    std::uint32_t barriers = 0;
    for (const Wexor::CompiledEffectPass& pass : call.plan.graph.passes) {
        for (const Wexor::EffectResourceUse& use : pass.uses) {
            resources |= std::uint64_t{1} << (static_cast<std::uint32_t>(use.resource) & 63u);
        }
    }
    for (const Wexor::EffectPassBarrierPlan& plan : call.barrierPlans) {
        // Limited while still 64 bits wide, so a huge count is capped instead of being cut to its
        // low bits by the cast.
        barriers += static_cast<std::uint32_t>(std::min<std::uint64_t>(plan.OutputCount(), 0xFFFFFFFFu));
    }
    passes_->diagnostics.RecordEffectGraph(
        static_cast<std::uint32_t>(call.plan.graph.passes.size()), static_cast<std::uint32_t>(std::popcount(resources)),
        std::min<std::uint32_t>(call.plan.graph.DeclaredBindingCount(), 0xFFFFFFFFu), barriers);
}

// Every guide the Guides pass writes is one the PICA draws write and the prepared target holds.
bool NativePicaDisplayGraph::NativePicaGuidesCovered(const NativePicaDisplayGraphCall& call) const {
    const NativePicaRenderTarget* target = call.preparedTarget;
    // With no prepared target no guide can be present, even if the plan has no Guides pass.
    if (target == nullptr) {
        return false;
    }
    const Wexor::CompiledEffectPass* guides = call.plan.FindPass(DisplayEffectPass::Guides);
    // Nothing is to be written, so nothing can be missing.
    if (guides == nullptr) {
        return true;
    }
    for (const Wexor::EffectResourceUse& use : guides->uses) {
        // Resources the pass merely reads are not its output and do not count.
        if (use.access == Wexor::EffectResourceAccess::Read) {
            continue;
        }
        const NativePicaTargetImage* image = nullptr;
        switch (use.resource) {
            case EffectResource::NormalGuide:
                image = &target->normalGuide;
                break;
            case EffectResource::MaterialGuide:
                image = &target->materialGuide;
                break;
            case EffectResource::RigidMotionGuide:
                image = &target->rigidMotionGuide;
                break;
            case EffectResource::AmbientGuide:
                image = &target->ambientGuide;
                break;
            case EffectResource::FogGuide:
                image = &target->fogGuide;
                break;
            case EffectResource::OutlineGeometryGuide:
                image = &target->outlineGeometryGuide;
                break;
            case EffectResource::DiffuseAlbedoGuide:
                image = &target->diffuseAlbedoGuide;
                break;
            // A written resource outside the list has no image to check, so it counts as missing.
            // A new guide therefore needs a case here as well as an entry in the binding table.
            default:
                return false;
        }
        // The view is what the passes read through, so one missing view makes the whole answer
        // false.
        if (image->view == VK_NULL_HANDLE) {
            return false;
        }
    }
    return true;
}

// Fills the table the passes look their images up in. What the call cannot do without throws when
// missing, and what is optional is left unbound.
void NativePicaDisplayGraph::BindNativePicaDisplayResources(NativePicaDisplayGraphCall& call) {
    Wexor::DisplayEffectResourceTable& table = call.table;
    const std::uint64_t serial = call.frame.frameNumber;
    // Drops earlier entries, so an optional resource skipped below is absent rather than left
    // over.
    table.Clear();
    BindImageOrThrow(table, EffectResource::DisplaySource, call.image.image, VK_FORMAT_R8G8B8A8_UNORM,
                     call.image.extent, serial, Wexor::SceneColorEncoding::Srgb);
    if (call.sceneBeforeUi != nullptr) {
        BindImageOrThrow(table, EffectResource::UpscalerSource, call.sceneBeforeUi->image, VK_FORMAT_R8G8B8A8_UNORM,
                         call.sceneBeforeUi->extent, serial, Wexor::SceneColorEncoding::Srgb);
    }
    // A copy draws nothing to the screen and has no presentation target, while a scanout cannot go
    // on without one.
    if (call.import == nullptr) {
        if (!call.frame.presentationBound) {
            throw std::runtime_error(kIncompleteBinding);
        }
        BindImageOrThrow(table, EffectResource::PresentationTarget, call.frame.presentationImage,
                         call.frame.presentationFormat, call.frame.presentationExtent, serial);
    }
    const Wexor::PicaSceneFrame& mainSceneFrame = passes_->mainSceneFrame;
    // An inactive frame or one with id 0 is passed over without an error. An active one that the
    // table refuses ends the call. The table is given the object's address and size along with the
    // id that identifies its content.
    if (mainSceneFrame.Active() && mainSceneFrame.FrameId() != 0 &&
        !table.BindSemanticObject(EffectResource::SceneFrame, &mainSceneFrame, sizeof(mainSceneFrame),
                                  mainSceneFrame.FrameId())) {
        throw std::runtime_error(kIncompleteBinding);
    }
    const Wexor::NativeSceneView& mainSceneView = passes_->mainSceneView;
    if (mainSceneView.Active() && !table.BindSemanticObject(EffectResource::SceneView, &mainSceneView,
                                                            sizeof(mainSceneView), mainSceneView.Generation())) {
        throw std::runtime_error(kIncompleteBinding);
    }
    NativePicaRenderTarget* target = call.preparedTarget;
    // Without a target the table holds just the pictures and the scene objects.
    if (target == nullptr) {
        return;
    }
    const VkExtent2D extent{target->width, target->height};
    // Bound without a test, because a target is prepared only if its depth view exists.
    BindImageOrThrow(table, EffectResource::SceneDepth, target->depth, call.frame.depthFormat, extent, serial);
    // The formats are stated here and not read from the images, so they must match those the
    // targets were created with.
    const struct {
        EffectResource resource;
        const NativePicaTargetImage& image;
        VkFormat format;
    } guides[] = {
        {EffectResource::NormalGuide, target->normalGuide, VK_FORMAT_R8G8B8A8_UNORM},
        {EffectResource::MaterialGuide, target->materialGuide, VK_FORMAT_R8G8B8A8_UNORM},
        {EffectResource::RigidMotionGuide, target->rigidMotionGuide, VK_FORMAT_R16G16B16A16_SFLOAT},
        {EffectResource::AmbientGuide, target->ambientGuide, VK_FORMAT_R8G8B8A8_UNORM},
        {EffectResource::FogGuide, target->fogGuide, VK_FORMAT_R8G8B8A8_UNORM},
        {EffectResource::OutlineGeometryGuide, target->outlineGeometryGuide, VK_FORMAT_R32G32B32A32_UINT},
        {EffectResource::DiffuseAlbedoGuide, target->diffuseAlbedoGuide, VK_FORMAT_R16G16B16A16_UNORM},
    };
    for (const auto& guide : guides) {
        // A guide the target does not hold is skipped rather than treated as a failure;
        // everyWrittenGuidePresent already tells the passes whether the planned guides are
        // complete.
        if (guide.image.image != VK_NULL_HANDLE && guide.image.view != VK_NULL_HANDLE) {
            BindImageOrThrow(table, guide.resource, guide.image, guide.format, extent, serial);
        }
    }
}

}  // namespace Frelk
