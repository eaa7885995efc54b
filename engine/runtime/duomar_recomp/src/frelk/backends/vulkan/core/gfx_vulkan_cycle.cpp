// The frame cycle: StartFrame takes the settings, applies pending display changes, decides the frame's
// effects, waits for the slot it reuses, retires what the slot's last frame used, acquires an image and
// begins recording; EndFrame closes and submits the frame; FinishRender presents it and flips the slot.
// A start that finds no image to draw into (zero-sized window, out-of-date swapchain, image not ready)
// leaves no frame active, and the other two then do nothing. Each call runs inside a slow-step trace that
// marks "total" however it leaves. The frame start also runs the developer diagnostics (settings
// sequences, automatic grass rules, the slow-frame-start trace), the texture memory budget and the
// recorded DLSS features and the grass stage profile; the frame end keeps the DLSS feature record. The
// shader pipeline cache's frame, the NRI acquire and the surface-calibration records join the cycle with
// the layers that own them; both scene frames are begun with each frame's recording.
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <array>
#include <bit>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/FrameStartDiagnostics.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/PicaSurfaceCalibrationDraw.h"
#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/core/VulkanFrameCycleSteps.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "frelk/wexor/settings/presentation/PresentationSettingsTransaction.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/shadows/PicaSurfaceEmission.h"

namespace Frelk {

namespace {

// Just the exact text "1" turns a switch on: an unset name, "0", "true" and "01" all read as off.
// The environment is read again at every call, so nothing is cached between frames.
bool EnvironmentSwitch(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Marks "total" on every way out of the traced call, also by exception.
class TracedCall {
public:
    explicit TracedCall(std::string_view scope) : trace_(scope) {}
    // The destructor body runs before trace_ itself is destroyed, so the mark still lands in a
    // live trace.
    ~TracedCall() { trace_.Mark("total"); }
    TracedCall(const TracedCall&) = delete;
    TracedCall& operator=(const TracedCall&) = delete;

private:
    RendererDuomar::SlowStepTrace trace_;
};

}  // namespace

// Runs before TakeFrameSettings in StartFrame. It ticks the pending transaction, resolves what the
// renderer should show against what presentation_ knows, applies it and reports the result back to
// the runtime.
void GfxRenderingAPIVulkan::FrameCycleSteps::ApplyPendingPresentation(Wexor::GraphicsSettingsRuntime& runtime) {
    // Held settings neither count down nor apply: the settings panel is changing them.
    if (backend_.frameState_.presentationHeld) {
        return;
    }
    runtime.TickPresentation();
    // Taken after the tick, so it includes what the tick changed. This one copy is used to resolve
    // the request and to reject or acknowledge it, so the answer names the settings that were
    // tried.
    const Wexor::GraphicsSettings snapshot = runtime.Snapshot();
    const Wexor::RendererPresentationRequest request = Wexor::ResolveRendererPresentationRequest(
        snapshot, runtime.PresentationStatus(), backend_.presentation_.Known());
    if (!request.present) {
        return;
    }
    const Wexor::TitlePresentationSettingsView view{static_cast<std::uint8_t>(request.value.mode), request.value.width,
                                                    request.value.height, request.value.vsync,
                                                    static_cast<std::uint8_t>(request.kind)};
    std::string error;
    if (!backend_.ApplyPresentationSettings(view, &error)) {
        // A refused Apply is reported to the runtime together with the error text. The other kinds
        // are just logged, and the next StartFrame resolves the request again.
        if (request.kind == Wexor::RendererPresentationRequestKind::Apply) {
            runtime.RejectPresentationApply(snapshot, error);
        }
        spdlog::error("WEXOR display settings were not applied: {}", error);
        return;
    }
    // A request of kind Current has no transaction to close: the condition stops at its first half
    // and the runtime is not asked to acknowledge anything.
    if (request.kind != Wexor::RendererPresentationRequestKind::Current &&
        !runtime.AcknowledgePresentationApplied(snapshot)) {
        spdlog::error("WEXOR renderer applied display settings but the transaction could not be acknowledged");
    }
}

// Drops the TAA history and notes the reset in the frame settings, so the two stay in step. The
// steps here call this instead of touching taa_ directly. Several of them may ask for a reset in
// one frame start, and then each one is noted.
void GfxRenderingAPIVulkan::FrameCycleSteps::ResetTemporalHistory() {
    backend_.effectPasses_.taa_.ResetHistory();
    backend_.frameSettings_.NoteTemporalHistoryReset();
}

// The shadow counterpart of ResetTemporalHistory: the directional shadow history and the note
// about it change together.
void GfxRenderingAPIVulkan::FrameCycleSteps::InvalidateShadowHistory() {
    backend_.effectPasses_.directionalShadows_.InvalidateHistory();
    backend_.frameSettings_.NoteShadowHistoryInvalidation();
}

// Turns the runtime's current settings into this frame's decisions. The environment, the settings
// and the texture packs are taken first, because DecideFrameEffects and the upscaler query read
// renderingSettings_ afterwards.
FrameEffectDecisions GfxRenderingAPIVulkan::FrameCycleSteps::TakeFrameSettings(
    Wexor::GraphicsSettingsRuntime& runtime) {
    // Not const: ApplyWaterOnlyReflections is handed the settings to adjust, and they are then
    // moved on. The runtime's own settings are not the ones moved from.
    Wexor::VersionedGraphicsSettings snapshot = runtime.SnapshotForRendering();
    // StartFrame sets the ViewMetadata capability before calling this, so the water reflection
    // choice follows the camera of the present frame start.
    const Wexor::GraphicsCapabilities capabilities = runtime.Capabilities();
    backend_.frameSettings_.waterReflectionsOnly_ =
        ApplyWaterOnlyReflections(snapshot.settings, capabilities.Has(Wexor::GraphicsCapability::Nri),
                                  capabilities.Has(Wexor::GraphicsCapability::ViewMetadata));
    TakeEnvironmentLighting(snapshot.environment);
    TakeRenderingSettings(std::move(snapshot.settings), snapshot.revision);
    ConfigureTexturePacks();
    // The availability the display graph refuses its passes by: a resolve whose pass or motion vectors
    // this build lacks is left out of the plan, so the scene is drawn unjittered for it.
    const bool motion = backend_.effectPasses_.motionVectors_.Available();
    // The values are positional and must keep the order of the FrameEffectEnvironment members. The
    // last two both need motion vectors: an upscaler that reports itself available still counts as
    // unavailable when motion is false.
    const FrameEffectEnvironment environment{EnvironmentSwitch("WEXOR_GRAPHICS_TAA"),
                                             EnvironmentSwitch("WEXOR_GRAPHICS_MOTION"),
                                             backend_.vulkanDevice_.Choice().msaaSampleCounts > 1,
                                             backend_.vulkanDevice_.Choice().msaaSampleCounts,
                                             backend_.effectPasses_.nativeUiOverlay_.Available(),
                                             backend_.effectPasses_.taa_.Available() && motion,
                                             backend_.displayGraph_.NativePicaUpscalerAvailable(
                                                 backend_.frameSettings_.renderingSettings_.AA.Upscaler.Provider) &&
                                                 motion};
    return DecideFrameEffects(backend_.frameSettings_.renderingSettings_, environment);
}

// The two flags are independent, so a lighting change can drop one history, both or neither.
void GfxRenderingAPIVulkan::FrameCycleSteps::TakeEnvironmentLighting(
    const RendererDuomar::PicaEnvironmentLighting& next) {
    const FrameHistoryResets resets = backend_.frameSettings_.TakeEnvironmentLighting(next);
    if (resets.resetTemporalHistory) {
        ResetTemporalHistory();
    }
    if (resets.invalidateShadowHistory) {
        InvalidateShadowHistory();
    }
}

// Takes the settings by value so they can be moved into place. The revision travels beside them
// because it also keys the shader pipeline frame below.
void GfxRenderingAPIVulkan::FrameCycleSteps::TakeRenderingSettings(Wexor::GraphicsSettings next,
                                                                   std::uint64_t revision) {
    const FrameHistoryResets resets = backend_.frameSettings_.TakeRenderingSettings(std::move(next), revision);
    if (resets.invalidateShadowHistory) {
        InvalidateShadowHistory();
    }
    if (resets.resetTemporalHistory) {
        ResetTemporalHistory();
    }
    // The variants depend on the settings alone: keyed by their revision, a frame of unchanged settings
    // builds none, and a change rebuilds each one once.
    backend_.picaPipelines_.BeginShaderPipelineFrame(backend_.frameSettings_.settingsRevision_);
}

void GfxRenderingAPIVulkan::FrameCycleSteps::ConfigureTexturePacks() {
    if (backend_.frameSettings_.ConfigureTexturePacks()) {
        ResetTemporalHistory();
    }
}

// Works in three stages: compile into locals, check what was requested, then store. A throw leaves
// StartFrame before frameActive is set, so EndFrame and a following FinishRender find no frame to
// submit or present.
void GfxRenderingAPIVulkan::FrameCycleSteps::UpdateEffectGraph(
    const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
    using Wexor::PicaExtensionPass;
    // Equal requests keep the stored graph and its plans, so an ordinary frame skips the compile
    // and the plan building altogether.
    if (backend_.frameSettings_.FeatureRequestsUnchanged(requests)) {
        return;
    }
    // Every check runs before anything is stored, so a graph that fails leaves the previous graph and
    // key in place and the next frame compiles again.
    Wexor::CompiledEffectGraph graph = backend_.frameSettings_.BuildEffectGraph(requests);
    if (!graph.error.empty()) {
        throw std::runtime_error("PICA extension graph is invalid: " + graph.error);
    }
    const auto name = Wexor::PicaExtensionPassName;
    const Wexor::EffectPassBarrierPlan directionalBarrier =
        Wexor::BuildEffectPassBarrierPlan(graph, name(PicaExtensionPass::DirectionalShadowMap));
    // The shadow map passes run beside the PICA draws: their contracts are auxiliary outputs.
    constexpr Renderer::ExtensionContractKind kShadowContract = Renderer::ExtensionContractKind::AuxiliaryOutput;
    const Renderer::ExtensionPassSchedulePlan directionalSchedule =
        Wexor::BuildPicaEffectPassSchedulePlan(graph, name(PicaExtensionPass::DirectionalShadowMap), kShadowContract);
    const Wexor::EffectPassBarrierPlan pointBarrier =
        Wexor::BuildEffectPassBarrierPlan(graph, name(PicaExtensionPass::PointShadowMap));
    const Renderer::ExtensionPassSchedulePlan pointSchedule =
        Wexor::BuildPicaEffectPassSchedulePlan(graph, name(PicaExtensionPass::PointShadowMap), kShadowContract);
    const Wexor::EffectGeometryProviderPlan geometry =
        Wexor::BuildEffectGeometryProviderPlan(graph, name(PicaExtensionPass::InteractiveGrass));
    // A plan is checked only when its feature was requested; otherwise it is stored as it came,
    // valid or not. Point shadows need the barrier plan, the schedule and also the lighting pass
    // that goes with the map.
    if (requests.pointShadows && !(pointBarrier.Valid() && pointSchedule.Valid() &&
                                   Wexor::PicaExtensionPassEnabled(graph, PicaExtensionPass::PointShadowLighting))) {
        throw std::runtime_error("PICA extension graph did not compile point shadow contracts");
    }
    if (requests.directionalShadows &&
        !(directionalBarrier.Valid() && directionalSchedule.Valid() &&
          Wexor::PicaExtensionPassEnabled(graph, PicaExtensionPass::DirectionalShadowLighting))) {
        throw std::runtime_error("PICA extension graph did not compile directional shadow contracts");
    }
    // Grass is held to its geometry-provider plan alone: no barrier or schedule plan is built for
    // it here.
    if (requests.interactiveGrass && !geometry.Valid()) {
        throw std::runtime_error(
            "PICA extension graph did not compile the interactive grass geometry-provider contract");
    }
    // Catches the step from enabled to disabled by comparing the stored graph with the new one, so
    // it has to come before the stored graph is overwritten. On to on, off to off and off to on
    // leave the Brixelizer state alone; on to off resets both its history and its scene.
    if (Wexor::PicaExtensionPassEnabled(backend_.effectPasses_.compiledEffectGraph_,
                                        PicaExtensionPass::SceneDistanceField) &&
        !Wexor::PicaExtensionPassEnabled(graph, PicaExtensionPass::SceneDistanceField)) {
        backend_.effectPasses_.brixelizerGi_.ResetHistory();
        backend_.effectPasses_.brixelizerScene_.Reset();
    }
    // From here on the new state is stored as a set. The requests are the key that
    // FeatureRequestsUnchanged compares next time, so they must describe the graph and the plans
    // written beside them.
    backend_.frameSettings_.KeepFeatureRequests(requests);
    backend_.effectPasses_.compiledEffectGraph_ = std::move(graph);
    backend_.effectPasses_.directionalShadowBarrierPlan_ = directionalBarrier;
    backend_.effectPasses_.directionalShadowSchedulePlan_ = directionalSchedule;
    backend_.effectPasses_.pointShadowBarrierPlan_ = pointBarrier;
    backend_.effectPasses_.pointShadowSchedulePlan_ = pointSchedule;
    backend_.effectPasses_.geometryProviderPlan_ = geometry;
}

// Reads the graph that UpdateEffectGraph stored, so it has to follow that call. A changed mask
// means a different set of attachments, hence the targets are marked here and StartFrame reaches
// ResizeNativePicaRenderTargets later on.
void GfxRenderingAPIVulkan::FrameCycleSteps::UpdateAuxiliaryAttachments() {
    const std::uint8_t mask = backend_.effectPasses_.compiledEffectGraph_.guideOutputs;
    if (mask != backend_.frameSettings_.frameEffects_.auxiliaryAttachmentMask) {
        backend_.picaSceneSteps_->MarkNativePicaRenderTargetsForReallocation();
        backend_.frameSettings_.frameEffects_.auxiliaryAttachmentMask = mask;
    }
    // Native fidelity and auxiliary outputs exclude each other: with native fidelity on, the mask
    // has to be 0.
    if (mask != 0 && backend_.frameSettings_.frameEffects_.nativeFidelity) {
        throw std::runtime_error("Native Fidelity requested auxiliary PICA attachments");
    }
}

// Motion history and temporal history are cleared by separate flags, because a change may concern
// one without the other.
void GfxRenderingAPIVulkan::FrameCycleSteps::ApplyTemporalState(const FrameEffectDecisions& decisions) {
    const FrameTemporalChange change = backend_.frameSettings_.ApplyTemporalState(decisions);
    if (change.clearMotionHistory) {
        backend_.picaSceneSteps_->ClearPicaTemporalHistory();
    }
    if (change.resetTemporalHistory) {
        ResetTemporalHistory();
    }
    // VSync is a property of the swapchain's present mode, so a change needs a new swapchain.
    // Marking it dirty here lets PrepareSwapchainForFrame rebuild it in the same frame start.
    // Storing the new value keeps the next frame from asking for another rebuild.
    if (backend_.frameSettings_.renderingSettings_.Presentation.VSync != backend_.frameState_.vsync) {
        backend_.frameState_.vsync = backend_.frameSettings_.renderingSettings_.Presentation.VSync;
        backend_.frameState_.swapchainDirty = true;
    }
}

// Settles everything that may replace images before a slot is retired or an image acquired. False
// means there is no swapchain to draw into; the slot is then left as it is and the next start
// tries it again.
bool GfxRenderingAPIVulkan::FrameCycleSteps::PrepareSwapchainForFrame(const FrameEffectDecisions& decisions,
                                                                      FrameStartTiming& timing) {
    // Comes first so that what the present worker learned from this slot's last present is already
    // in when its flags are read below.
    backend_.WaitForFramePresent(backend_.frameState_.frameSlot);
    timing.Mark(FrameStartTiming::PresentWait);
    if (decisions.sampleCount != backend_.frameSettings_.sampleCount_) {
        backend_.ApplyNativePicaSampleCount(decisions.sampleCount);
    }
    if (backend_.presentWorker_.TakeOutOfDate()) {
        backend_.frameState_.swapchainDirty = true;
    }
    // Suboptimal alone does not force a rebuild; the surface has to have changed as well.
    // TakeSuboptimal stands first in the condition so that it is called even when the swapchain is
    // already dirty, and an old mark does not carry over to the next frame.
    if (backend_.presentWorker_.TakeSuboptimal() && !backend_.frameState_.swapchainDirty) {
        backend_.frameState_.swapchainDirty = backend_.SwapchainSurfaceChanged();
    }
    backend_.ThrowDeferredPresentError();
    if (ResolutionScaleChanged(backend_.frameSettings_.appliedResolutionScale_, decisions.resolutionScale)) {
        backend_.ApplyInternalResolutionScale(decisions.resolutionScale);
    }
    if (backend_.frameState_.swapchainDirty) {
        backend_.RecreateSwapchain();
        // The dirty flag doubles as the result of RecreateSwapchain. Still set, it also makes the
        // next frame start try the rebuild again.
        if (backend_.frameState_.swapchainDirty) {
            return false;  // zero-sized window: no frame until it is restored
        }
    }
    backend_.PrewarmNativePicaPipelines();
    return true;
}

// Everything after the fence wait relies on the GPU being done with the slot's last submission;
// releasing any of it earlier could free memory that a running command buffer still reads.
void GfxRenderingAPIVulkan::FrameCycleSteps::RetireFrameSlot(std::uint32_t slot, FrameStartTiming& timing) {
    const VkFence fence = backend_.frameSync_.inFlightFences_[slot];
    // Waits without a time limit and leaves the fence signalled. The reset comes later, in
    // BeginFrameCommands, once an image is certain.
    CheckVk(vkWaitForFences(backend_.device_, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
    // Cuts the tie between this fence and the images it guarded. Say image 2 was last drawn under
    // slot 0, and slot 0 now goes on with image 1: a tie left in place would make the next user of
    // image 2 wait for slot 0's newer frame for no reason.
    backend_.swapchain_.ForgetImageFence(fence);
    timing.Mark(FrameStartTiming::Fence);
    backend_.scanoutProbe_.Consume(slot);
    backend_.releaseQueue_.BeginSlot(slot);
    backend_.drawRecorder_.ReleaseRetiredNativePicaGeometryBuffers(slot);
    backend_.displayGraph_.ReleaseRetiredNativePicaDisplayImages(slot);
    // EndFrame stored this number when it submitted the slot, so it names the frame whose
    // completion the fence has just confirmed.
    backend_.gpuCopies_.RetireGpuTextureCopyProducers(backend_.submittedFrameNumber_[slot]);
    FrameResources& resources = backend_.commonResources_.frameResources_[slot];
    // The residency record is dropped while the texture record is still intact, and the texture is
    // destroyed after that.
    for (TextureRecord& texture : resources.deferredTextures) {
        backend_.picaTextureCache_.ForgetReplacementResidency(texture);
        backend_.DestroyTexture(texture);
    }
    resources.deferredTextures.clear();
    for (BufferAllocation& buffer : resources.retiredBuffers) {
        backend_.DestroyBuffer(buffer);
    }
    resources.retiredBuffers.clear();
    backend_.picaTextureCache_.replacementBytesThisFrame_ = 0;
    // Must follow the clearing above. Textures retired now go into the emptied list and are
    // destroyed when this slot comes round again, after its next fence wait. Queued before the
    // loop, they would be destroyed at once, although the other slot's frame may still be using
    // them.
    backend_.picaTextureCache_.RetireUnusedNativePicaMaterials(
        backend_.frameState_.frameNumber,
        backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot].deferredTextures);
    // Skips the pass over the cache while the texture pack generation stands still. No recorded
    // generation runs it; 5 recorded with 5 current skips it; 5 recorded with 6 current runs it.
    if (!backend_.picaTextureCache_.retiredTextureGeneration_.has_value() ||
        *backend_.picaTextureCache_.retiredTextureGeneration_ != backend_.frameSettings_.texturePackGeneration_) {
        backend_.picaTextureCache_.RetireNativePicaTexturesOfOtherGenerations(
            backend_.frameSettings_.texturePackGeneration_,
            backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot].deferredTextures);
    }
    backend_.EnforceTextureBudget();
    // Handed out only now that the GPU finished the frame that queued them.
    backend_.frameSettings_.readyCompletions_.insert(backend_.frameSettings_.readyCompletions_.end(),
                                                     resources.queuedCompletions.begin(),
                                                     resources.queuedCompletions.end());
    // The completions were copied above, not moved, so without this they would be handed out a
    // second time when the slot is next retired.
    resources.queuedCompletions.clear();
}

// True means imageIndex is valid for this frame. False ends the frame start with no image, with
// the slot unflipped and its fence still signalled.
bool GfxRenderingAPIVulkan::FrameCycleSteps::AcquireFrameImage() {
    // Without presentation there is nothing to acquire, so the slot number stands in as the image
    // index and is 0 or 1.
    if (backend_.swapchain_.NoPresent()) {
        backend_.frameState_.imageIndex = backend_.frameState_.frameSlot;
        return true;
    }
    VkResult result = VK_SUCCESS;
    {
        // Vulkan requires outside locking when a swapchain is used from more than one thread. The
        // mutex shared with the present worker keeps this acquire from overlapping a present.
        std::lock_guard<std::mutex> lock(backend_.presentWorker_.QueueMutex());
        result = vkAcquireNextImageKHR(backend_.device_, backend_.swapchain_.Handle(), UINT64_MAX,
                                       backend_.frameSync_.imageAvailableSemaphores_[backend_.frameState_.frameSlot],
                                       VK_NULL_HANDLE, &backend_.frameState_.imageIndex);
    }
    switch (result) {
        case VK_SUCCESS:
            return true;
        // The image has been acquired and its semaphore will be signalled, so the frame must go
        // ahead. The mark is looked at by the next PrepareSwapchainForFrame.
        case VK_SUBOPTIMAL_KHR:
            backend_.presentWorker_.MarkSuboptimal();
            return true;
        case VK_NOT_READY:
        // No image was handed out, but nothing is wrong with the swapchain either, so it is not
        // marked dirty and the next start simply asks again.
        case VK_TIMEOUT:
            return false;
        case VK_ERROR_OUT_OF_DATE_KHR:
            // No image was acquired. The next frame start finds the flag and recreates the
            // swapchain before it acquires again.
            backend_.frameState_.swapchainDirty = true;
            return false;
        default:
            CheckVk(result, "vkAcquireNextImageKHR");
            return false;
    }
}

// Called once the swapchain and the resolution scale are settled, so the runtime gets the extent
// this frame is drawn at. With no window at all the mode stays Windowed, and the borderless
// question is asked only of a fullscreen window.
void GfxRenderingAPIVulkan::PublishDisplayMetrics(Wexor::GraphicsSettingsRuntime& runtime) {
    Wexor::WindowMode mode = Wexor::WindowMode::Windowed;
    if (window_ != nullptr || presentationWindow_ != nullptr) {
        PresentationWindow& window = PresentationWindowPort();
        if (window.IsFullscreen()) {
            mode =
                window.IsWindowedFullscreen() ? Wexor::WindowMode::Borderless : Wexor::WindowMode::ExclusiveFullscreen;
        }
    }
    runtime.PublishDisplayMetrics(
        {swapchain_.Extent().width, swapchain_.Extent().height, 0, 0, frameSettings_.appliedResolutionScale_, mode});
}

void GfxRenderingAPIVulkan::FrameCycleSteps::BeginFrameCommands() {
    const std::uint32_t slot = backend_.frameState_.frameSlot;
    // Images need not come back in step with the slots, so the acquired one may still belong to
    // the other slot's frame. Waiting on its fence keeps two frames from writing the same image.
    const VkFence imageFence = backend_.swapchain_.ImageFence(backend_.frameState_.imageIndex);
    if (imageFence != VK_NULL_HANDLE) {
        CheckVk(vkWaitForFences(backend_.device_, 1, &imageFence, VK_TRUE, UINT64_MAX), "vkWaitForFences(image)");
    }
    backend_.swapchain_.SetImageFence(backend_.frameState_.imageIndex, backend_.frameSync_.inFlightFences_[slot]);
    backend_.RecycleFrameResources(slot);
    // Reset only now that a frame is certain to be recorded. Reset before the acquire, a start
    // that got no image would leave a fence no submission will signal, and the wait in
    // RetireFrameSlot would never return.
    CheckVk(vkResetFences(backend_.device_, 1, &backend_.frameSync_.inFlightFences_[slot]), "vkResetFences");
    const VkCommandBuffer commandBuffer = backend_.frameSync_.frameCommandBuffers_[slot];
    CheckVk(vkResetCommandBuffer(commandBuffer, 0), "vkResetCommandBuffer");
    // In no-present mode no acquire signalled the image-available semaphore, and a submission that
    // waited for it would hang.
    backend_.frameSync_.BeginFrameWaits(!backend_.swapchain_.NoPresent());
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    // The buffer is recorded anew for every frame and submitted once, which is what this flag
    // promises the driver.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer");
    // A failed wrap costs a warning, not the frame: the Vulkan command buffer is already recording
    // and is used either way.
    if (backend_.effectPasses_.interop_.Available() &&
        !backend_.effectPasses_.interop_.WrapFrameCommandBuffer(slot, commandBuffer)) {
        spdlog::warn("WEXOR Vulkan NRI could not wrap frame command buffer {}", slot);
    }
}

void GfxRenderingAPIVulkan::FrameCycleSteps::BeginFrameRecording() {
    backend_.frameState_.frameActive = true;
    backend_.cacheFiles_.PrepareRecordedDlssFeatures(backend_.frameSettings_.SettingsRuntime().Snapshot(),
                                                     backend_.swapchain_.Extent(), backend_.frameState_.frameSlot);
    // Raised only when a frame really begins, so a start that gave up uses no number. Since
    // FinishRender flips the two slots once per frame, frame N shares its slot with frame N - 2,
    // which the GPU timings below depend on.
    ++backend_.frameState_.frameNumber;
    // Last frame's emission observations become readable to the scene side from here on.
    RendererDuomar::PicaSurfaceEmissionRegistry::Instance().BeginFrame();
    backend_.surfaceCalibrationTrace_.BeginFrame(backend_.frameState_.frameNumber);
    if (Wexor::GrassStageProfileEnabled()) {
        Wexor::BeginGrassStageFrame(backend_.frameState_.frameNumber);
    }
    // EndFrame reads this to decide whether the last picture must be shown again, so a value left
    // over from the previous frame would suppress that.
    backend_.displayGraph_.scanoutPresented_ = false;
    backend_.nativePicaTargets_.nativePicaRenderPassOpen_ = false;
    backend_.sceneState_.mainSceneFrame_.BeginFrame(backend_.frameState_.frameSlot, backend_.frameState_.frameNumber);
    backend_.sceneState_.casterSceneFrame_.BeginFrame(backend_.frameState_.frameSlot, backend_.frameState_.frameNumber);
    backend_.sceneState_.scenePublication_.Reset();
    backend_.diagnostics_.BeginFrame(backend_.frameState_.frameNumber);
    backend_.diagnostics_.RecordRendererValidation(backend_.validationTelemetry_.Snapshot());
    if (backend_.diagnostics_.FrameOpen()) {
        // Clamps instead of wrapping: 5,000,000,000 is recorded as 4,294,967,295, where a plain
        // cast would give 705,032,704.
        const auto clipped = [](std::uint64_t count) {
            return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, 0xFFFFFFFFu));
        };
        backend_.diagnostics_.RecordPicaShaderProfile(backend_.frameSettings_.frameEffects_.nativeFidelity);
        // The draws write their colour and one attachment per auxiliary output the effect graph asked for.
        const unsigned auxiliary = backend_.frameSettings_.frameEffects_.auxiliaryAttachmentMask;
        // The bits of the mask are counted, not its value: a mask of 0b101 gives 1 + 2 = 3
        // attachments.
        backend_.diagnostics_.RecordPicaAttachmentContract(1 + static_cast<std::uint32_t>(std::popcount(auxiliary)),
                                                           auxiliary);
        const NativePicaShaderResolution& resolution = backend_.shaderResolution_;
        const NativePicaPrewarmCounts prewarm = resolution.PrewarmCounts();
        backend_.diagnostics_.RecordPicaPipelinePrewarm(clipped(backend_.picaPipelines_.nativePicaPipelines_.size()),
                                                        clipped(resolution.PipelineManifest().Entries().size()),
                                                        resolution.Prewarm(), clipped(prewarm.created),
                                                        clipped(prewarm.reused), clipped(prewarm.skipped));
        // Frames are presented through the Vulkan swapchain: the NRI swapchain acquires nothing.
        backend_.diagnostics_.RecordNriSwapchainAcquire(
            false, static_cast<std::uint32_t>(backend_.swapchain_.ImageCount()), false, false);
    }
    const std::uint32_t slot = backend_.frameState_.frameSlot;
    // The slot's previous frame, recorded two frames ago, is the one the profiler reads now.
    const std::optional<WexorVulkanGpuTimings> timings = backend_.gpuProfiler_.BeginFrame(
        slot, backend_.frameState_.frameNumber, backend_.frameSync_.frameCommandBuffers_[slot]);
    // Frames 1 and 2 have no predecessor in their slot. Frame 3 is the first to read timings, and
    // it files them under frame 1.
    if (backend_.frameState_.frameNumber > 2 && timings) {
        backend_.diagnostics_.SetGpuTimings(backend_.frameState_.frameNumber - 2, *timings);
    }
    if (backend_.frameState_.frameNumber > 2 && Wexor::GrassStageProfileEnabled()) {
        // A scope without a measurement is reported as -1.0, which keeps it apart from one that
        // took no time. The report is therefore made even when the profiler returned nothing.
        const auto milliseconds = [&timings](Wexor::GpuProfileScope scope) {
            return timings && timings->Field(scope) ? *timings->Field(scope) : -1.0;
        };
        Wexor::ReportGrassStageFrame(
            backend_.frameState_.frameNumber - 2, milliseconds(Wexor::GpuProfileScope::Grass),
            milliseconds(Wexor::GpuProfileScope::GrassCompaction), milliseconds(Wexor::GpuProfileScope::GrassBlades),
            milliseconds(Wexor::GpuProfileScope::GrassShadows), milliseconds(Wexor::GpuProfileScope::GrassLighting));
    }
    // Every frame starts with the full swapchain extent, so a viewport or scissor set during the
    // last frame does not leak into this one, and a draw that comes before any is set has usable
    // values.
    backend_.frameState_.viewport = {0.0f,
                                     0.0f,
                                     static_cast<float>(backend_.swapchain_.Extent().width),
                                     static_cast<float>(backend_.swapchain_.Extent().height),
                                     0.0f,
                                     1.0f};
    backend_.frameState_.viewportValid = true;
    backend_.frameState_.scissor = {{0, 0}, backend_.swapchain_.Extent()};
    backend_.frameState_.scissorValid = true;
}

// The order matters: settings decide the effects, these decide the graph and the attachments, and
// only then may images be replaced, the slot retired and an image acquired. An early return leaves
// frameActive false, and the next call runs the steps again for the same slot.
void GfxRenderingAPIVulkan::StartFrame() {
    const TracedCall trace("start_frame");
    FrameStartTiming timing(EnvironmentSwitch("KESTROWE_FRAME_START_TIMING"));
    // The previous frame must have gone through FinishRender.
    if (!frameState_.initialized || frameState_.frameActive || frameState_.presentPending) {
        return;
    }
    picaSceneSteps_->EraseUnkeptGpuTextureCopySurfaces();
    Wexor::GraphicsSettingsRuntime& runtime = frameSettings_.SettingsRuntime();
    Wexor::TickAmbientOcclusionDiagnostics(runtime, frameState_.frameNumber);
    Wexor::TickDisplayDiagnostics(runtime, frameState_.frameNumber);
    frameCycleSteps_->ApplyPendingPresentation(runtime);
    picaSceneSteps_->ResetPicaFrameState();
    nativePicaTargets_.ExpirePendingNativePicaMemoryFills();
    // The number is still that of the last frame begun, since BeginFrameRecording raises it later.
    // At 10 the bridge is given 8; the smallest value that gets here, 4, gives 2.
    if (frameState_.frameNumber > 3) {
        Wexor::GrassSceneBridge::Instance().PruneBeforeFrame(frameState_.frameNumber - 2);
    }
    const auto perspective = Wexor::SceneViewRuntime::Instance().LatestPerspective();
    // A camera published without a frustum is no perspective frustum.
    runtime.SetCapability(Wexor::GraphicsCapability::ViewMetadata, perspective && perspective->nearPlane > 0.0f,
                          "No valid perspective frustum has been published by the game runtime");
    if (EnvironmentSwitch("WEXOR_GRAPHICS_GRASS_AUTO")) {
        // Runs on the runtime before its snapshot is taken, so what the rules change already
        // applies to this frame.
        ApplyAutomaticGrassRules(runtime);
    }
    const FrameEffectDecisions decisions = frameCycleSteps_->TakeFrameSettings(runtime);
    frameSettings_.ApplyFrameEffects(decisions);
    // The ledger reset and the attachment mask below read the plan and the graph stored here, so
    // neither may move above this call.
    frameCycleSteps_->UpdateEffectGraph(BuildFeatureRequests(frameSettings_.renderingSettings_, decisions));
    effectPasses_.geometryProviderLedger_.Reset(effectPasses_.geometryProviderPlan_);
    frameCycleSteps_->UpdateAuxiliaryAttachments();
    frameCycleSteps_->ApplyTemporalState(decisions);
    timing.Mark(FrameStartTiming::Settings);
    if (!frameCycleSteps_->PrepareSwapchainForFrame(decisions, timing)) {
        return;
    }
    timing.Mark(FrameStartTiming::Transitions);
    frameCycleSteps_->RetireFrameSlot(frameState_.frameSlot, timing);
    timing.Mark(FrameStartTiming::Retire);
    // The slot's lists are already emptied at this point. That does no harm to the next start: it
    // waits on a fence that is still signalled and finds little left to retire.
    if (!frameCycleSteps_->AcquireFrameImage()) {
        return;
    }
    timing.Mark(FrameStartTiming::Acquire);
    // Placed before the command buffer opens, so no command recorded this frame refers to a target
    // that is then replaced.
    picaSceneSteps_->ResizeNativePicaRenderTargets();
    PublishDisplayMetrics(runtime);
    frameCycleSteps_->BeginFrameCommands();
    frameCycleSteps_->BeginFrameRecording();
    timing.Mark(FrameStartTiming::Finish);
    const std::string slow = timing.SlowLine(frameState_.frameNumber);
    if (!slow.empty()) {
        std::fputs(slow.c_str(), stderr);
    }
}

// Closes the open passes, makes sure the image gets some content, then ends and submits the
// buffer. It moves the state from frameActive to presentPending, and FinishRender clears that in
// turn; StartFrame refuses to run while either is set.
void GfxRenderingAPIVulkan::EndFrame() {
    const TracedCall trace("end_frame");
    if (!frameState_.frameActive) {
        return;
    }
    cacheFiles_.StoreDlssFeatureRecord(swapchain_.Extent());
    diagnostics_.RecordPicaSceneFrame(sceneState_.mainSceneFrame_.Stats());
    const std::uint32_t slot = frameState_.frameSlot;
    const VkCommandBuffer commandBuffer = frameSync_.frameCommandBuffers_[slot];
    EndWexorShadow2dDepthEncodePass();  // a Shadow 2D pass never outlives its frame
    EndNativePicaRenderPass();
    // Nothing scanned out this frame: the last picture is shown again, so a frame in which the game
    // presented nothing does not flash; without one, the legacy render pass at least clears the image and
    // moves it to the present layout. An open overlay pass already holds the engine's overlay, which a
    // scanout now would cover.
    const bool overlayOpen = overlayPassOpen_ && frameState_.renderPassOpen;
    if (!displayGraph_.scanoutPresented_ && !overlayOpen && displayGraph_.persistentScanout_.has_value()) {
        // Works on a copy, so setting present here does not alter the stored view.
        RendererDuomar::PicaDisplayTransferView again = *displayGraph_.persistentScanout_;
        again.present = true;
        std::string error;
        if (!SubmitPicaDisplayTransfer(again, &error)) {
            throw std::runtime_error("persistent native PICA scanout failed: " + error);
        }
        // The repeated transfer may leave a native pass open, and Vulkan does not allow the legacy
        // pass to begin inside another one.
        EndNativePicaRenderPass();
    }
    // Asked again because the repeat above may have presented meanwhile. It is still false when
    // there was no stored picture or when the overlay pass is open.
    if (!displayGraph_.scanoutPresented_) {
        BeginRenderPassIfNeeded();
    }
    if (frameState_.renderPassOpen) {
        vkCmdEndRenderPass(commandBuffer);
        frameState_.renderPassOpen = false;
        frameState_.renderPassUsed = false;
    }
    // An index beyond the swapchain's images, possible in no-present mode where it is just the
    // slot number, gives a null image instead of a read past the end.
    const VkImage image =
        frameState_.imageIndex < swapchain_.ImageCount() ? swapchain_.Image(frameState_.imageIndex) : VK_NULL_HANDLE;
    scanoutProbe_.Record(commandBuffer, image, swapchain_.Format(), swapchain_.Extent(), slot, frameState_.imageIndex,
                         frameState_.frameNumber, displayGraph_.scanoutPresented_);
    // The profiler is handed the command buffer while it is still recording, so this has to stay
    // ahead of vkEndCommandBuffer.
    gpuProfiler_.EndFrame(slot, commandBuffer);
    CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer");
    // In no-present mode nothing waits for the render-finished semaphore, and a binary semaphore that
    // is signalled again without a wait is invalid.
    const VkSemaphore renderFinished =
        swapchain_.NoPresent() ? VK_NULL_HANDLE : swapchain_.RenderFinished(frameState_.imageIndex);
    // Signals the fence that RetireFrameSlot waits on when this slot comes round again.
    SubmitFrameCommandBuffer(commandBuffer, frameSync_.inFlightFences_[slot], renderFinished, 0);
    submittedFrameNumber_[slot] = frameState_.frameNumber;
    frameState_.frameActive = false;
    frameState_.presentPending = true;
}

// FinishRender calls this before it looks at presentPending, so an active trace is written out
// even when there is no frame to present.
void GfxRenderingAPIVulkan::FinishSurfaceCalibrationTrace() {
    if (!surfaceCalibrationTrace_.active) {
        return;
    }
    const std::string block = surfaceCalibrationTrace_.FinishFrame(
        RendererDuomar::FormatPicaSurfaceCalibrationSettings(RendererDuomar::PicaSurfaceCalibrationSettingsOf(
            frameSettings_.renderingSettings_.Effects, frameSettings_.frameEffects_.nativeFidelity)));
    // The block goes out in one write by its length, so its content is not read as a format
    // string, and the flush pushes it out at once.
    std::fwrite(block.data(), 1, block.size(), stderr);
    std::fflush(stderr);
}

void GfxRenderingAPIVulkan::FinishRender() {
    const TracedCall trace("finish_render");
    FinishSurfaceCalibrationTrace();
    if (!frameState_.presentPending) {
        return;
    }
    if (!swapchain_.NoPresent()) {
        PresentFrame();
    }
    diagnostics_.RecordNriSwapchainPresent(false);  // the Vulkan swapchain presented, if anything did
    diagnostics_.RecordEffectGeometryProvider(effectPasses_.geometryProviderLedger_.Summary());
    diagnostics_.RecordRendererValidation(validationTelemetry_.Snapshot());
    diagnostics_.EndFrame();
    // Cleared together with the flip, which lets StartFrame run again. The slots alternate 0, 1,
    // 0; a start that got no image does not reach this line and keeps its slot.
    frameState_.presentPending = false;
    frameState_.frameSlot = 1 - frameState_.frameSlot;
}

}  // namespace Frelk
