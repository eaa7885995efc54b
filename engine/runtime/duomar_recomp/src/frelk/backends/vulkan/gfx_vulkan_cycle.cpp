// The frame cycle: StartFrame takes the settings, applies pending display changes, decides the frame's
// effects, waits for the slot it reuses, retires what the slot's last frame used, acquires an image and
// begins recording; EndFrame closes and submits the frame; FinishRender presents it and flips the slot.
// A start that finds no image to draw into (zero-sized window, out-of-date swapchain, image not ready)
// leaves no frame active, and the other two then do nothing. The steps of layers not part of this build
// (scene passes, texture packs, diagnostics files, upscalers) are left out until those layers arrive.
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/wexor/settings/presentation/PresentationSettingsTransaction.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk {

namespace {

bool EnvironmentSwitch(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Changes of these settings make the temporal history show what the frame no longer draws.
bool TemporalHistoryInvalidated(const Wexor::GraphicsSettings& before, const Wexor::GraphicsSettings& after) {
    const Wexor::EffectsSettings& a = before.Effects;
    const Wexor::EffectsSettings& b = after.Effects;
    return before.Grass.Quality != after.Grass.Quality || a.Toon.Mode != b.Toon.Mode ||
           a.SurfaceLighting != b.SurfaceLighting || a.Toon.OutlineEnabled != b.Toon.OutlineEnabled ||
           a.AO.Mode != b.AO.Mode || a.Reflections.Mode != b.Reflections.Mode;
}

}  // namespace

Wexor::GraphicsSettingsRuntime& GfxRenderingAPIVulkan::SettingsRuntime() {
    return settingsRuntime_ != nullptr ? *settingsRuntime_ : Wexor::GraphicsSettingsRuntime::Instance();
}

void GfxRenderingAPIVulkan::ApplyPendingPresentation(Wexor::GraphicsSettingsRuntime& runtime) {
    // Held settings neither count down nor apply: the settings panel is changing them.
    if (frameState_.presentationHeld) {
        return;
    }
    runtime.TickPresentation();
    const Wexor::GraphicsSettings snapshot = runtime.Snapshot();
    const Wexor::RendererPresentationRequest request =
        Wexor::ResolveRendererPresentationRequest(snapshot, runtime.PresentationStatus(), presentation_.Known());
    if (!request.present) {
        return;
    }
    const Wexor::TitlePresentationSettingsView view{static_cast<std::uint8_t>(request.value.mode), request.value.width,
                                                    request.value.height, request.value.vsync,
                                                    static_cast<std::uint8_t>(request.kind)};
    std::string error;
    if (!ApplyPresentationSettings(view, &error)) {
        if (request.kind == Wexor::RendererPresentationRequestKind::Apply) {
            runtime.RejectPresentationApply(snapshot, error);
        }
        spdlog::error("WEXOR display settings were not applied: {}", error);
        return;
    }
    if (request.kind != Wexor::RendererPresentationRequestKind::Current &&
        !runtime.AcknowledgePresentationApplied(snapshot)) {
        spdlog::error("WEXOR renderer applied display settings but the transaction could not be acknowledged");
    }
}

void GfxRenderingAPIVulkan::ResetTemporalHistory() {
    ++taaHistoryResets_;
    frameEffects_.historyValid = false;
}

void GfxRenderingAPIVulkan::TakeRenderingSettings(const Wexor::GraphicsSettings& next, std::uint64_t revision) {
    if (settingsRevision_ != 0 && TemporalHistoryInvalidated(renderingSettings_, next)) {
        ResetTemporalHistory();
    }
    renderingSettings_ = next;
    settingsRevision_ = revision;
}

void GfxRenderingAPIVulkan::UpdateEffectGraph(const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
    if (featureRequestKeyValid_ && requests == featureRequestKey_) {
        return;
    }
    if (effectGraphBuilder_) {
        // A graph that fails its contract leaves the previous graph and key in place, so the next frame
        // compiles again.
        const std::string message = effectGraphBuilder_(requests);
        if (!message.empty()) {
            throw std::runtime_error("PICA extension graph is invalid: " + message);
        }
    }
    featureRequestKey_ = requests;
    featureRequestKeyValid_ = true;
}

bool GfxRenderingAPIVulkan::PrepareSwapchainForFrame(const FrameEffectDecisions& decisions) {
    if (renderingSettings_.Presentation.VSync != frameState_.vsync) {
        frameState_.vsync = renderingSettings_.Presentation.VSync;
        frameState_.swapchainDirty = true;
    }
    WaitForFramePresent(frameState_.frameSlot);
    sampleCount_ = decisions.sampleCount;
    if (presentOutOfDate_.exchange(false)) {
        frameState_.swapchainDirty = true;
    }
    if (presentSuboptimal_.exchange(false) && !frameState_.swapchainDirty) {
        frameState_.swapchainDirty = SwapchainSurfaceChanged();
    }
    ThrowDeferredPresentError();
    if (ResolutionScaleChanged(appliedResolutionScale_, decisions.resolutionScale)) {
        appliedResolutionScale_ = decisions.resolutionScale;
    }
    if (frameState_.swapchainDirty) {
        RecreateSwapchain();
    }
    return !frameState_.swapchainDirty;
}

void GfxRenderingAPIVulkan::RetireFrameSlot(std::uint32_t slot) {
    const VkFence fence = inFlightFences_[slot];
    CheckVk(vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
    for (VkFence& inFlight : imagesInFlight_) {
        if (inFlight == fence) {
            inFlight = VK_NULL_HANDLE;
        }
    }
    FrameResources& resources = frameResources_[slot];
    for (TextureRecord& texture : resources.deferredTextures) {
        DestroyTexture(texture);
    }
    resources.deferredTextures.clear();
    for (BufferAllocation& buffer : resources.retiredBuffers) {
        DestroyBuffer(buffer);
    }
    resources.retiredBuffers.clear();
    // Handed out only now that the GPU finished the frame that queued them.
    readyCompletions_.insert(readyCompletions_.end(), resources.queuedCompletions.begin(),
                             resources.queuedCompletions.end());
    resources.queuedCompletions.clear();
}

bool GfxRenderingAPIVulkan::AcquireFrameImage() {
    if (noPresentMode_) {
        frameState_.imageIndex = frameState_.frameSlot;
        return true;
    }
    VkResult result = VK_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        result =
            vkAcquireNextImageKHR(device_, swapchain_, UINT64_MAX, imageAvailableSemaphores_[frameState_.frameSlot],
                                  VK_NULL_HANDLE, &frameState_.imageIndex);
    }
    switch (result) {
        case VK_SUCCESS:
            return true;
        case VK_SUBOPTIMAL_KHR:
            presentSuboptimal_ = true;
            return true;
        case VK_NOT_READY:
        case VK_TIMEOUT:
            return false;
        case VK_ERROR_OUT_OF_DATE_KHR:
            frameState_.swapchainDirty = true;
            return false;
        default:
            CheckVk(result, "vkAcquireNextImageKHR");
            return false;
    }
}

void GfxRenderingAPIVulkan::BeginFrameCommands() {
    const std::uint32_t slot = frameState_.frameSlot;
    VkFence& imageFence = imagesInFlight_[frameState_.imageIndex];
    if (imageFence != VK_NULL_HANDLE) {
        CheckVk(vkWaitForFences(device_, 1, &imageFence, VK_TRUE, UINT64_MAX), "vkWaitForFences(image)");
    }
    imageFence = inFlightFences_[slot];
    RecycleFrameResources(slot);
    CheckVk(vkResetFences(device_, 1, &inFlightFences_[slot]), "vkResetFences");
    const VkCommandBuffer commandBuffer = frameCommandBuffers_[slot];
    CheckVk(vkResetCommandBuffer(commandBuffer, 0), "vkResetCommandBuffer");
    waitForAcquire_ = !noPresentMode_;
    externalComputeSplit_ = false;
    pendingWaitSemaphore_ = VK_NULL_HANDLE;
    pendingWaitValue_ = 0;
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(commandBuffer, &begin), "vkBeginCommandBuffer");
    if (interop_.Available() && !interop_.WrapFrameCommandBuffer(slot, commandBuffer)) {
        spdlog::warn("WEXOR Vulkan NRI could not wrap frame command buffer {}", slot);
    }
}

void GfxRenderingAPIVulkan::StartFrame() {
    // The previous frame must have gone through FinishRender.
    if (!frameState_.initialized || frameState_.frameActive || frameState_.presentPending) {
        return;
    }
    Wexor::GraphicsSettingsRuntime& runtime = SettingsRuntime();
    ApplyPendingPresentation(runtime);

    const Wexor::VersionedGraphicsSettings snapshot = runtime.SnapshotForRendering();
    TakeRenderingSettings(snapshot.settings, snapshot.revision);
    const FrameEffectEnvironment environment{EnvironmentSwitch("WEXOR_GRAPHICS_TAA"),
                                             EnvironmentSwitch("WEXOR_GRAPHICS_MOTION"), msaaSampleCounts_ > 1,
                                             msaaSampleCounts_, false};
    const FrameEffectDecisions decisions = DecideFrameEffects(renderingSettings_, environment);
    frameEffects_.nativeFidelity = decisions.nativeFidelity;
    frameEffects_.jitterEnabled = decisions.jitterEnabled;
    frameEffects_.postProcessAntiAliasing = decisions.postProcessAntiAliasing;
    frameEffects_.beforeUiAntiAliasing = decisions.beforeUiAntiAliasing;
    frameEffects_.upscalerUiOverlay = decisions.upscalerUiOverlay;
    frameEffects_.motionVectorsRequested = decisions.motionVectorsRequested;
    UpdateEffectGraph(BuildFeatureRequests(renderingSettings_, decisions));
    // The jitter sequence belongs to the scene layer; without it the frame is drawn unjittered.
    frameEffects_.jitter = {0.0f, 0.0f};
    if (!decisions.jitterEnabled) {
        ResetTemporalHistory();
    }
    if (renderingSettings_.Effects.AO.Mode == Wexor::AmbientOcclusionMode::Off) {
        frameEffects_.aoFlag = false;
    }
    fxaaActive_ = decisions.fxaaActive;

    if (!PrepareSwapchainForFrame(decisions)) {
        return;  // zero-sized window: no frame until it is restored
    }
    const std::uint32_t slot = frameState_.frameSlot;
    RetireFrameSlot(slot);
    if (!AcquireFrameImage()) {
        return;
    }
    BeginFrameCommands();
    frameState_.frameActive = true;
    ++frameState_.frameNumber;
    scanoutPresented_ = false;
    nativePicaRenderPassOpen_ = false;
    diagnostics_.SetValidationSnapshot(validationTelemetry_.Snapshot());
    frameState_.viewport = {
        0.0f, 0.0f, static_cast<float>(swapchainExtent_.width), static_cast<float>(swapchainExtent_.height),
        0.0f, 1.0f};
    frameState_.viewportValid = true;
    frameState_.scissor = {{0, 0}, swapchainExtent_};
    frameState_.scissorValid = true;
}

void GfxRenderingAPIVulkan::EndFrame() {
    if (!frameState_.frameActive) {
        return;
    }
    const std::uint32_t slot = frameState_.frameSlot;
    const VkCommandBuffer commandBuffer = frameCommandBuffers_[slot];
    // Nothing scanned out: the legacy render pass at least clears the image and moves it to the
    // present layout.
    if (!scanoutPresented_) {
        BeginRenderPassIfNeeded();
    }
    if (frameState_.renderPassOpen) {
        vkCmdEndRenderPass(commandBuffer);
        frameState_.renderPassOpen = false;
        frameState_.renderPassUsed = false;
    }
    CheckVk(vkEndCommandBuffer(commandBuffer), "vkEndCommandBuffer");
    // In no-present mode nothing waits for the render-finished semaphore, and a binary semaphore that
    // is signalled again without a wait is invalid.
    const VkSemaphore renderFinished = noPresentMode_ || frameState_.imageIndex >= renderFinishedSemaphores_.size()
                                           ? VK_NULL_HANDLE
                                           : renderFinishedSemaphores_[frameState_.imageIndex];
    SubmitFrameCommandBuffer(commandBuffer, inFlightFences_[slot], renderFinished, 0);
    submittedFrameNumber_[slot] = frameState_.frameNumber;
    frameState_.frameActive = false;
    frameState_.presentPending = true;
}

void GfxRenderingAPIVulkan::FinishRender() {
    if (!frameState_.presentPending) {
        return;
    }
    if (!noPresentMode_) {
        PresentFrame();
    }
    diagnostics_.SetValidationSnapshot(validationTelemetry_.Snapshot());
    frameState_.presentPending = false;
    frameState_.frameSlot = 1 - frameState_.frameSlot;
}

bool GfxRenderingAPIVulkan::QueuePicaCompletion(unsigned long long completion, std::string*) {
    frameResources_[frameState_.frameSlot].queuedCompletions.push_back(completion);
    return true;
}

std::vector<unsigned long long> GfxRenderingAPIVulkan::TakePicaCompletions() {
    return std::exchange(readyCompletions_, {});
}

}  // namespace Frelk
