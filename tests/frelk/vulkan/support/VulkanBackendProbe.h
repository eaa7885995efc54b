#pragma once
// The tests' view of the Vulkan backend's frame and present state, and the seams its tests use: the
// present call, the asynchronous-presentation switch (lavapipe has one queue, so the worker never starts
// on its own), the window size the swapchain reads, and the legacy descriptor set layout. Also drives a
// frame by hand until the frame cycle exists.
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/FrameStartDiagnostics.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/backends/vulkan/shaders/NativePicaProgramTables.h"
#include "frelk/wexor/shadows/PicaPbrSeamCache.h"
#include "frelk/wexor/shadows/PicaShadowCasterAnchor.h"
#include "frelk/wexor/shadows/VirtualShadowCaster.h"
#include "engine/runtime/duomar_recomp/src/frelk/backends/vulkan/core/VulkanFrameCycleSteps.h"
#include "engine/runtime/duomar_recomp/src/frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "tests/support/vulkan/LongGpuWait.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk {

struct VulkanBackendProbe {
    using Backend = GfxRenderingAPIVulkan;

    static void SetAsynchronousPresentation(Backend& b, bool enabled) {
        b.vulkanDevice_.choice_.dedicatedPresentQueue = enabled;
    }
    static Renderer::CachedPassShaderCompiler& PassShaderCompiler(Backend& b) {
        return b.effectPasses_.interop_.passShaderCompiler;
    }
    static Wexor::PicaVariantRequestRecorder& VariantRequests(Backend& b) {
        return b.shaderResolution_.VariantRequests();
    }
    static void SetPresentFunction(Backend& b, VulkanPresentWorker::PresentFunction present) {
        b.presentWorker_.SetPresentFunction(std::move(present));
    }
    static void SetWindowSize(Backend& b, std::function<VkExtent2D()> size) { b.windowSize_ = std::move(size); }
    static void SetSettingsRuntime(Backend& b, Wexor::GraphicsSettingsRuntime* runtime) {
        b.frameSettings_.settingsRuntime_ = runtime;
    }
    static void SetEffectGraphBuilder(Backend& b, Backend::EffectGraphBuilder builder) {
        b.frameSettings_.effectGraphBuilder_ = std::move(builder);
    }
    static void SetPresentationWindow(Backend& b, std::unique_ptr<PresentationWindow> window) {
        b.presentationWindow_ = std::move(window);
    }
    static const PresentationApplier& Presentation(const Backend& b) { return b.presentation_; }
    static std::uint64_t TaaHistoryResets(const Backend& b) { return b.frameSettings_.taaHistoryResets_; }
    // The frame start's effect decisions over the settings runtime's settings, applied as StartFrame does.
    static void TakeFrameEffectDecisions(Backend& b) {
        const FrameEffectDecisions decisions =
            b.frameCycleSteps_->TakeFrameSettings(b.frameSettings_.SettingsRuntime());
        b.frameSettings_.ApplyFrameEffects(decisions);
        b.frameCycleSteps_->ApplyTemporalState(decisions);
    }
    static std::uint64_t ShadowHistoryInvalidations(const Backend& b) {
        return b.frameSettings_.shadowHistoryInvalidations_;
    }
    static void StartPresentWorker(Backend& b) { b.StartPresentWorker(); }
    static void StopPresentWorker(Backend& b) { b.StopPresentWorker(); }
    static bool PresentWorkerRunning(const Backend& b) { return b.presentWorker_.Running(); }
    static bool PresentWorkerStopRequested(Backend& b) {
        std::lock_guard<std::mutex> lock(b.presentWorker_.presentMutex_);
        return b.presentWorker_.presentWorkerStop_;
    }
    static std::array<std::uint64_t, 2> QueuedSequences(Backend& b) {
        std::lock_guard<std::mutex> lock(b.presentWorker_.presentMutex_);
        return b.presentWorker_.queuedPresentSequence_;
    }
    static std::array<std::uint64_t, 2> CompletedSequences(Backend& b) {
        std::lock_guard<std::mutex> lock(b.presentWorker_.presentMutex_);
        return b.presentWorker_.completedPresentSequence_;
    }
    static bool PresentOutOfDate(const Backend& b) { return b.presentWorker_.presentOutOfDate_; }
    static bool PresentSuboptimal(const Backend& b) { return b.presentWorker_.presentSuboptimal_; }
    static std::int32_t PresentError(const Backend& b) { return b.presentWorker_.presentError_; }
    static void SetPresentError(Backend& b, VkResult error) { b.presentWorker_.presentError_ = error; }

    static VkPhysicalDevice PhysicalDevice(const Backend& b) { return b.vulkanDevice_.physicalDevice_; }
    static VkQueue GraphicsQueue(const Backend& b) { return b.vulkanDevice_.graphicsQueue_; }
    static VkSwapchainKHR Swapchain(const Backend& b) { return b.swapchain_.Handle(); }
    static const std::vector<VkImage>& SwapchainImages(const Backend& b) { return b.swapchain_.images_; }
    static std::size_t RenderFinishedSemaphores(const Backend& b) {
        return b.swapchain_.renderFinishedSemaphores_.size();
    }
    static std::size_t ImagesInFlight(const Backend& b) { return b.swapchain_.imagesInFlight_.size(); }
    static VkFormat SwapchainFormat(const Backend& b) { return b.swapchain_.Format(); }
    static VkExtent2D SwapchainExtent(const Backend& b) { return b.swapchain_.Extent(); }
    // The diagnostics instruments the backend owns.
    static const WexorVulkanGpuProfiler& GpuProfiler(const Backend& b) { return b.gpuProfiler_; }
    static WexorVulkanGpuProfiler& MutableGpuProfiler(Backend& b) { return b.gpuProfiler_; }
    static bool ValidationEnabled(const Backend& b) { return b.validation_.Enabled(); }
    static Wexor::RendererValidationSnapshot ValidationCounts(const Backend& b) {
        return b.validationTelemetry_.Snapshot();
    }
    static const std::vector<std::string>& InstanceExtensions(const Backend& b) {
        return b.vulkanDevice_.choice_.instanceExtensions;
    }
    static const VulkanScanoutProbe& ScanoutProbe(const Backend& b) { return b.scanoutProbe_; }
    static VkFormat DepthFormat(const Backend& b) { return b.swapchain_.DepthFormat(); }
    static bool NoPresentMode(const Backend& b) { return b.swapchain_.NoPresent(); }
    static VkFence InFlightFence(const Backend& b, std::uint32_t slot) { return b.frameSync_.inFlightFences_[slot]; }
    static VkCommandBuffer FrameCommandBuffer(const Backend& b, std::uint32_t slot) {
        return b.frameSync_.frameCommandBuffers_[slot];
    }
    static bool ExternalComputeSplit(const Backend& b) { return b.frameSync_.externalComputeSplit_; }
    static void SetNativePicaRenderPassOpen(Backend& b, bool open) {
        b.nativePicaTargets_.nativePicaRenderPassOpen_ = open;
    }
    static void SetPendingWait(Backend& b, VkSemaphore semaphore, std::uint64_t value) {
        b.frameSync_.pendingWaitSemaphore_ = semaphore;
        b.frameSync_.pendingWaitValue_ = value;
    }
    static std::uint64_t PendingWaitValue(const Backend& b) { return b.frameSync_.pendingWaitValue_; }

    // The legacy rendering API's caches and records.
    static std::size_t LegacyPipelineCount(const Backend& b) { return b.legacyApi_.PipelineCount(); }
    static bool HasCachedVertexBuffer(const Backend& b, std::uint64_t id) {
        return b.legacyApi_.cachedVertexBuffers_.contains(id);
    }
    static std::size_t CachedVertexBufferCount(const Backend& b) { return b.legacyApi_.cachedVertexBuffers_.size(); }
    static const float* CachedVertexes(const Backend& b, std::uint64_t id, std::uint32_t slot) {
        return static_cast<const float*>(b.legacyApi_.cachedVertexBuffers_.at(id).buffers[slot].mapped);
    }
    static const Frelk::TextureRecord* Texture(const Backend& b, std::uint32_t id) {
        const auto found = b.legacyApi_.textures_.find(id);
        return found == b.legacyApi_.textures_.end() ? nullptr : &found->second;
    }
    static const Frelk::DrawUniformState& DrawUniforms(const Backend& b) { return b.legacyApi_.drawUniforms_; }
    static bool ImGuiBackendUp(const Backend& b) { return b.imguiOverlay_.Up(); }
    static std::uint32_t LegacyDrawCount(const Backend& b) { return b.legacyApi_.legacyDrawCount_; }
    static bool LegacyRenderPassOpen(const Backend& b) { return b.frameState_.renderPassOpen; }

    // The native PICA texture cache the texture budget walks at each frame start, the budget step
    // itself, and the run totals printed at shutdown.
    using NativeTextureKey = Frelk::NativePicaTextureKey;
    using NativeTextureEntry = Frelk::TextureRecord;
    static Frelk::NativePicaTextureMap& NativeTextureCache(Backend& b) { return b.picaTextureCache_.textureCache_; }
    static void RetireNativePicaTexturesOfOtherGenerations(Backend& b, std::uint64_t generation) {
        b.picaTextureCache_.RetireNativePicaTexturesOfOtherGenerations(
            generation, b.commonResources_.frameResources_[b.frameState_.frameSlot].deferredTextures);
    }
    static Frelk::TextureRecord& CreateGpuCopiedTextureRecord(Backend& b, const NativeTextureKey& key,
                                                              const RendererDuomar::PicaTextureView& view,
                                                              std::uint32_t width, std::uint32_t height) {
        return b.picaTextureCache_.CreateGpuCopiedTextureRecord(key, view, width, height,
                                                                b.picaSceneSteps_->PicaTextureFrame());
    }
    static void RetireNativePicaTexture(Backend& b, Frelk::TextureRecord& record) { b.RetireNativePicaTexture(record); }
    static std::optional<std::uint64_t> RetiredTextureGeneration(const Backend& b) {
        return b.picaTextureCache_.retiredTextureGeneration_;
    }
    // Waits for the slot's fence and destroys what it retired, as the next frame start on the slot does.
    static void RetireFrameSlot(Backend& b, std::uint32_t slot) {
        FrameStartTiming timing(false);
        b.frameCycleSteps_->RetireFrameSlot(slot, timing);
    }
    static void EnforceTextureBudget(Backend& b) { b.EnforceTextureBudget(); }
    static std::uint64_t& ReplacementBytesThisFrame(Backend& b) {
        return b.picaTextureCache_.replacementBytesThisFrame_;
    }
    static bool& BudgetExceeded(Backend& b) { return b.picaTextureCache_.budgetExceeded_; }
    // The replacement bytes the backend keeps as records come and go (records placed in the cache above
    // by hand are not in it), and the admission check over them.
    static const SolvaneFrontend::ReplacementResidency& ReplacementResidency(const Backend& b) {
        return b.picaTextureCache_.replacementResidency_;
    }
    static std::map<std::uint64_t, Frelk::NativePicaLightingLutTexture>& LightingLuts(Backend& b) {
        return b.picaTextureCache_.lightingLuts_;
    }
    static std::map<std::uint64_t, Frelk::NativePicaMaterialEntry>& Materials(Backend& b) {
        return b.picaTextureCache_.materials_;
    }
    static void RetireUnusedNativePicaMaterials(Backend& b) {
        b.picaTextureCache_.RetireUnusedNativePicaMaterials(
            b.frameState_.frameNumber, b.commonResources_.frameResources_[b.frameState_.frameSlot].deferredTextures);
    }
    static void SetNativePicaTotals(Backend& b, const NativePicaRunTotals& totals) { b.nativePicaTotals_ = totals; }
    static const NativePicaRunTotals& NativePicaTotals(const Backend& b) { return b.nativePicaTotals_; }

    // Native PICA programs: the device their modules belong to, and a preparation queue of the test's
    // choosing (the sync mode the harness runs in has none).
    static VkDevice Device(const Backend& b) { return b.device_; }
    static void SetPreparationQueue(Backend& b, std::unique_ptr<RendererDuomar::PicaPreparationQueue> queue) {
        b.startupPreparation_.preparationQueue_ = std::move(queue);
    }
    static double PreparationWaitMsMax(const Backend& b) { return b.picaPipelines_.preparationWaitMsMax_; }
    // The draw's shader phases: the preparation mode they choose by and the effects they resolve with.
    static void SetShaderPreparationMode(Backend& b, Wexor::ShaderPreparationMode mode) {
        b.shaderPreparationMode_ = mode;
    }
    static void SetEffects(Backend& b, const Wexor::EffectsSettings& effects) {
        b.frameSettings_.renderingSettings_.Effects = effects;
    }
    static void SetAntiAliasing(Backend& b, const Wexor::AntiAliasingSettings& aa) {
        b.frameSettings_.renderingSettings_.AA = aa;
    }
    static void SetGrassSettings(Backend& b, const Wexor::InteractiveGrassSettings& grass) {
        b.frameSettings_.renderingSettings_.Grass = grass;
    }
    // The frame start's decision that the frame's anti-aliasing mode is FXAA.
    static void SetFxaaActive(Backend& b, bool active) { b.frameSettings_.fxaaActive_ = active; }
    // The effect passes of the anti-aliasing and upscaling a test scripts.
    static Wexor::ScriptedUpscalerPass& ScriptedUpscaler(Backend& b) { return b.effectPasses_.scriptedUpscaler_; }
    static Wexor::ScriptedUpscalerGuidePass& ScriptedUpscalerGuide(Backend& b) {
        return b.effectPasses_.scriptedUpscalerGuide_;
    }
    static Wexor::TemporalAaPass& Taa(Backend& b) { return b.effectPasses_.taa_; }
    static Wexor::Smaa1xPass& Smaa(Backend& b) { return b.effectPasses_.smaa_; }
    static Wexor::NativeUiOverlayPass& NativeUiOverlay(Backend& b) { return b.effectPasses_.nativeUiOverlay_; }
    // Native PICA pipeline records, and the device's vertex-buffer format support as the fallback sees it.
    static std::size_t NativePicaPipelineCount(const Backend& b) {
        return b.picaPipelines_.nativePicaPipelines_.size();
    }
    static void SetVertexBufferFormatSupported(Backend& b, std::function<bool(VkFormat)> supported) {
        b.picaPipelines_.vertexBufferFormatSupported_ = std::move(supported);
    }
    static bool DynamicRenderingAvailable(const Backend& b) { return b.effectPasses_.dynamicRendering_.Available(); }
    static bool OwnedDrawsEnabled(const Backend& b) { return b.effectPasses_.pipelineBridge_.OwnedDrawsEnabled(); }
    static bool FragmentPrimitiveIds(const Backend& b) { return b.picaPipelines_.nativePicaGeometryShaders_; }
    static void SetFragmentPrimitiveIds(Backend& b, bool supported) {
        b.picaPipelines_.nativePicaGeometryShaders_ = supported;
    }
    static void BuildNativePicaDrawSurfaceLighting(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.lighting_.BuildNativePicaDrawSurfaceLighting(context);
    }
    static void BuildNativePicaDrawShadowReceiverBinding(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.lighting_.BuildNativePicaDrawShadowReceiverBinding(context);
    }
    static void SetEnvironmentLighting(Backend& b, const RendererDuomar::PicaEnvironmentLighting& environment) {
        b.frameSettings_.environmentLighting_ = environment;
    }
    static void BuildNativePicaDrawPbrBlock(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.textures_.BuildNativePicaDrawPbrBlock(context);
    }
    static Wexor::PicaGraphicsPipelineInventory& PipelineInventory(Backend& b) {
        return b.shaderResolution_.PipelineInventory();
    }
    static Wexor::NriPicaPipelineBridge& PipelineBridge(Backend& b) { return b.effectPasses_.pipelineBridge_; }
    static const RendererDuomar::PicaDevicePipelineTable& NativePicaPipelines(const Backend& b) {
        return b.picaPipelines_.nativePicaPipelines_;
    }
    // The description the last pipeline look-up that needed one wrote.
    static const RendererDuomar::NriPicaGraphicsPipelineDesc& NativePicaDrawDesc(const Backend& b) {
        return b.picaPipelines_.nativePicaDrawDesc_;
    }
    // The program tables, the release list their modules go to, and the pipeline prewarm with its counts.
    static NativePicaProgramTables& NativePicaPrograms(Backend& b) { return b.picaPipelines_.nativePicaPrograms_; }
    static VulkanReleaseQueue& ReleaseQueue(Backend& b) { return b.releaseQueue_; }
    static void PrewarmNativePicaPipelines(Backend& b) { b.PrewarmNativePicaPipelines(); }
    static void DestroyNativePicaPipelines(Backend& b) { b.picaPipelines_.DestroyNativePicaPipelines(); }
    // What an owned draw needs of the backend outside the draw submission: the interop (wrapped frame
    // command buffers, owned textures), the white fallback texture, and whether the open scope is NRI's.
    static Wexor::NriInteropContext& Interop(Backend& b) { return b.effectPasses_.interop_; }
    static const Frelk::TextureRecord& FallbackTexture(const Backend& b) { return b.fallbackTexture_; }
    static bool RenderingOwnedByNri(const Backend& b) { return b.effectPasses_.dynamicRendering_.ActiveOwnedByNri(); }
    static NativePicaPrewarmCounts PrewarmCounts(const Backend& b) { return b.shaderResolution_.PrewarmCounts(); }
    // The frame slots, buffers and immediate transfers, for the staging buffers a test makes through them.
    static Frelk::VulkanCommonResources& CommonResources(Backend& b) { return b.commonResources_; }
    static void FinishNativePicaAotShaders(Backend& b) { b.FinishNativePicaAotShaders(); }
    static void SetNativeFidelity(Backend& b, bool on) { b.frameSettings_.frameEffects_.nativeFidelity = on; }
    // The surface-calibration trace, switched on by hand (its switch is read once at construction).
    static RendererDuomar::PicaSurfaceCalibrationTrace& SurfaceCalibrationTrace(Backend& b) {
        return b.surfaceCalibrationTrace_;
    }
    // A run that keeps renderer diagnostics, with a diagnostics frame opened. The file lies in a temporary
    // folder of the test process; only a Flush (Init, StorePipelineCache, Shutdown) writes it.
    static void OpenDiagnosticsFrame(Backend& b, std::uint64_t frame) {
        static const vuri_test::TempDir folder;
        WexorVulkanDiagnosticsConfig config;
        config.path = folder.File("vulkan_diagnostics.json");
        config.max_frames = 1u << 20;  // a test reads every frame it made
        b.diagnostics_ = WexorVulkanDiagnostics(std::move(config));
        b.diagnostics_.BeginFrame(frame);
    }
    // A run as the environment configures it: without its variables no diagnostics are kept.
    static void KeepNoDiagnostics(Backend& b) {
        b.diagnostics_ = WexorVulkanDiagnostics(WexorVulkanDiagnosticsConfig::FromEnvironment());
    }
    // Closes the open diagnostics frame and opens the next one: the closed frame's record, what was counted
    // since the frame opened. Without an open frame, the newest closed one (a fresh record when none).
    static WexorVulkanFrameDiagnostics TakeDiagnosticsFrame(Backend& b) {
        WexorVulkanDiagnostics& diagnostics = b.diagnostics_;
        if (diagnostics.FrameOpen()) {
            diagnostics.EndFrame();
            const WexorVulkanFrameDiagnostics closed = diagnostics.Frames().back();
            diagnostics.BeginFrame(closed.frame_index + 1);
            return closed;
        }
        return diagnostics.Frames().empty() ? WexorVulkanFrameDiagnostics{} : diagnostics.Frames().back();
    }
    // Every frame kept since OpenDiagnosticsFrame, the open one closed first (and the next one opened).
    static const std::deque<WexorVulkanFrameDiagnostics>& DiagnosticsFrames(Backend& b) {
        if (b.diagnostics_.FrameOpen()) {
            TakeDiagnosticsFrame(b);
        }
        return b.diagnostics_.Frames();
    }
    // One field of those frames: a count added up, the largest value, a flag or mask or-ed together.
    template <typename T>
    static std::uint64_t DiagnosticsTotal(Backend& b, T WexorVulkanFrameDiagnostics::*field) {
        std::uint64_t total = 0;
        for (const WexorVulkanFrameDiagnostics& frame : DiagnosticsFrames(b)) {
            total += static_cast<std::uint64_t>(frame.*field);
        }
        return total;
    }
    template <typename T>
    static T DiagnosticsMax(Backend& b, T WexorVulkanFrameDiagnostics::*field) {
        T largest{};
        for (const WexorVulkanFrameDiagnostics& frame : DiagnosticsFrames(b)) {
            largest = std::max(largest, frame.*field);
        }
        return largest;
    }
    // The value the newest frame that set the field left (the fresh value when none did).
    template <typename T>
    static T DiagnosticsLast(Backend& b, T WexorVulkanFrameDiagnostics::*field) {
        const std::deque<WexorVulkanFrameDiagnostics>& frames = DiagnosticsFrames(b);
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            if ((*it).*field != T{}) {
                return (*it).*field;
            }
        }
        return WexorVulkanFrameDiagnostics{}.*field;
    }
    template <typename T>
    static T DiagnosticsAny(Backend& b, T WexorVulkanFrameDiagnostics::*field) {
        T any{};
        for (const WexorVulkanFrameDiagnostics& frame : DiagnosticsFrames(b)) {
            any = static_cast<T>(any | frame.*field);
        }
        return any;
    }
    static std::uint32_t NativeSampleCount(const Backend& b) { return b.frameSettings_.sampleCount_; }

    // Shadow 2D targets: the record of a framebuffer id and how often a target was waited for and rebuilt.
    static const Frelk::OffscreenFramebufferRecord& Shadow2dRecord(const Backend& b, int id) {
        return b.legacyApi_.framebuffers2d_.at(id);
    }
    static std::uint64_t Shadow2dTargetRefreshes(const Backend& b) { return b.legacyApi_.shadow2dTargetRefreshes_; }

    // The native depth format the depth transfers work in, and the raw copy GPU encoder.
    static void SetDepthFormat(Backend& b, VkFormat format) { b.swapchain_.depthFormat_ = format; }
    using RawCopyEncode = Frelk::RawCopyEncodeResources;
    static const RawCopyEncode& RawCopyEncodeResources(const Backend& b) { return b.gpuCopies_.RawCopyEncode(); }
    // What the encoder's growth replaced goes to the current frame slot, as in a submission.
    static bool EnsureRawCopyEncodeResources(Backend& b, std::uint32_t byteCount, std::string* error) {
        const bool ready = b.gpuCopies_.EnsureRawCopyEncodeResources(byteCount, error);
        b.gpuCopies_.RetireReplacedRawCopyObjects(b.gpuCopies_.CurrentFrame());
        return ready;
    }
    static bool RecordRawCopyEncode(Backend& b, VkCommandBuffer commandBuffer, VkImage image, VkImageView view,
                                    std::uint32_t internalWidth, std::uint32_t internalHeight,
                                    std::uint32_t nativeWidth, std::uint32_t nativeHeight, std::uint32_t format,
                                    std::uint32_t byteCount) {
        return b.gpuCopies_.RecordRawCopyEncode(commandBuffer, image, view, internalWidth, internalHeight, nativeWidth,
                                                nativeHeight, format, byteCount);
    }
    static void DestroyRawCopyEncodeResources(Backend& b) { b.gpuCopies_.DestroyRawCopyEncodeResources(); }

    // The native PICA render targets and their pass.
    using NativeTarget = Frelk::NativePicaRenderTarget;
    using NativeTargetKey = Frelk::NativePicaRenderTargetKey;
    static std::map<NativeTargetKey, NativeTarget>& NativePicaTargets(Backend& b) {
        return b.nativePicaTargets_.nativePicaRenderTargets_;
    }
    static NativeTarget& GetOrCreateNativePicaTarget(Backend& b, const RendererDuomar::PicaDrawView& view,
                                                     std::uint32_t width = 0, std::uint32_t height = 0) {
        return b.GetOrCreateNativePicaRenderTarget(view, width, height);
    }
    static void SetAttachmentRequirements(Backend& b, std::uint8_t mask) {
        b.frameSettings_.frameEffects_.auxiliaryAttachmentMask = mask;
    }
    // A presentation purpose leaves no schedule; a dependency flush compiles an empty flush sequence.
    static void SetSchedulePurpose(Backend& b, RendererDuomar::PicaCompositionPurpose purpose) {
        b.drawRecorder_.compositionSchedule_.Reset();
        if (purpose != RendererDuomar::PicaCompositionPurpose::Presentation) {
            const RendererDuomar::PicaCompositionSequenceView flush{
                .schema = RendererDuomar::kPicaCompositionSequenceSchema, .sequenceId = 1, .purpose = purpose};
            b.drawRecorder_.compositionSchedule_.Compile(flush, nullptr);
        }
    }
    static void SetRenderScale(Backend& b, float scale) { b.frameSettings_.appliedResolutionScale_ = scale; }
    static void SetSwapchainExtent(Backend& b, VkExtent2D extent) { b.swapchain_.extent_ = extent; }
    // Replaces the sample count and rebuilds the native render passes for it (no target may exist).
    static void SetNativeSampleCount(Backend& b, std::uint32_t samples) {
        b.nativePicaTargets_.DestroyNativePicaRenderPasses();
        b.frameSettings_.sampleCount_ = samples;
        b.nativePicaTargets_.CreateNativePicaRenderPass(b.swapchain_.DepthFormat(), b.frameSettings_.sampleCount_,
                                                        b.vulkanDevice_.Choice().depthResolveMode);
    }
    static VkSampleCountFlags MsaaSampleCounts(const Backend& b) { return b.vulkanDevice_.choice_.msaaSampleCounts; }
    static void BeginNativePicaPass(Backend& b, NativeTarget& target) { b.BeginNativePicaRenderPass(target); }
    // The draw phases from the render target on, for a context whose program and pipeline the test set.
    static void RunNativePicaDrawPhases(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.textures_.ResolveNativePicaDrawTextures(context);
        b.drawRecorder_.targetMapping_.PrepareNativePicaDrawTarget(context);
        b.drawRecorder_.geometryPhase_.PlaceNativePicaDrawGeometry(context);
        b.drawRecorder_.targetMapping_.BeginNativePicaDrawPass(context);
        b.drawRecorder_.sceneRecords_.RecordNativePicaDrawSceneRecords(context);
        b.drawRecorder_.commandRecording_.RecordNativePicaDrawCommands(context);
    }
    static void SetUniformBufferAlignment(Backend& b, VkDeviceSize alignment) {
        b.vulkanDevice_.choice_.uniformBufferAlignment = alignment;
    }
    static std::uint64_t& ContentSerialCounter(Backend& b) { return b.nativePicaTargets_.contentSerialCounter_; }
    static const std::uint8_t* UniformArena(const Backend& b, std::uint32_t slot) {
        return static_cast<const std::uint8_t*>(b.commonResources_.frameResources_[slot].uniformArena.mapped);
    }
    static void EndNativePicaPass(Backend& b) { b.EndNativePicaRenderPass(); }
    static bool NativePicaPassOpen(const Backend& b) { return b.nativePicaTargets_.nativePicaRenderPassOpen_; }
    static const NativeTarget* ActiveNativePicaTarget(const Backend& b) {
        return b.nativePicaTargets_.activeNativePicaTarget_;
    }
    static std::uint8_t ActiveNativePicaAttachmentSet(const Backend& b) {
        return b.nativePicaTargets_.activeNativePicaAttachmentSet_;
    }
    static VkRenderPass NativeRenderPass(const Backend& b, bool guided) {
        return guided ? b.nativePicaTargets_.GuidedRenderPass() : b.nativePicaTargets_.BaseRenderPass();
    }
    static bool NriRenderTargetsAvailable(const Backend& b) { return b.effectPasses_.renderTargetOwner_.Available(); }
    static bool NriRenderTargetInitAvailable(const Backend& b) { return b.effectPasses_.renderTargetInit_.Available(); }
    // The NRI PICA texture image owners and upload pass, the wrapping of a slot's frame command buffer that
    // the frame start does (frames begun by hand skip it), and a stand-in for image memory allocation.
    static const Wexor::NriPicaTextureImageOwner& NriTextureImages(const Backend& b) {
        return b.effectPasses_.textureImages_;
    }
    static const Wexor::NriPicaTextureImageOwner& NriDisplayImages(const Backend& b) {
        return b.effectPasses_.displayImages_;
    }
    static const Wexor::NriPicaTextureUploadPass& NriTextureUploads(const Backend& b) {
        return b.effectPasses_.textureUploads_;
    }
    static bool WrapFrameCommandBufferForNri(Backend& b, std::uint32_t slot) {
        return b.effectPasses_.interop_.WrapFrameCommandBuffer(slot, b.frameSync_.frameCommandBuffers_[slot]);
    }
    static void SetImageMemoryAllocator(
        Backend& b, std::function<VkResult(const VkMemoryAllocateInfo&, VkDeviceMemory*)> allocator) {
        b.imageMemoryAllocator_ = std::move(allocator);
    }
    static void SetFrameNumber(Backend& b, std::uint32_t number) { b.frameState_.frameNumber = number; }
    // The water side path.
    static NativePicaWaterSurface ResolveWater(Backend& b, const RendererDuomar::PicaDrawView& draw) {
        return b.drawRecorder_.water_.ResolveNativePicaWaterSurface(draw);
    }
    static void ClassifyDraw(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.ClassifyNativePicaDrawEffects(context);
    }
    static const RendererDuomar::PicaWaterTextureCatalog* WaterCatalog(Backend& b) {
        return b.drawRecorder_.water_.WaterTextureCatalog();
    }
    static const RendererDuomar::PicaWaterRings& AdvanceWaterRipples(Backend& b,
                                                                     const RendererDuomar::PicaSceneWaterBodies& bodies,
                                                                     float seconds) {
        return b.drawRecorder_.water_.AdvanceWaterRipples(bodies, seconds, b.frameState_.frameNumber);
    }
    static std::unordered_map<std::uint64_t, RendererDuomar::PicaWaterFlowTrack>& WaterFlowTracks(Backend& b) {
        return b.drawRecorder_.water_.waterFlowTracks_;
    }
    static std::unordered_map<std::uint64_t, std::shared_ptr<const RendererDuomar::PicaWaterTriangles>>&
    WaterTriangleCache(Backend& b) {
        return b.drawRecorder_.water_.waterTriangleCache_;
    }
    // The frame flags a texture copy submission checks: a frame split for external compute, a recorded scanout.
    static void SetExternalComputeSplit(Backend& b, bool split) { b.frameSync_.externalComputeSplit_ = split; }
    static void SetScanoutRecorded(Backend& b, bool recorded) { b.displayGraph_.scanoutPresented_ = recorded; }
    static bool RawCopyCaptureAvailable(const Backend& b) { return b.effectPasses_.rawCopyCapture_.Available(); }
    // Display transfers: the count of transfers without a target, whether the NRI display copy pass is up,
    // the end-of-target plans the effect graph compiled, a grass-source target, and the frame start's
    // decision to keep before-UI snapshots.
    static std::uint64_t TransfersWithoutTargetCount(const Backend& b) {
        return b.displayGraph_.transfersWithoutTargetCount_;
    }
    static bool DisplayCopiesAvailable(const Backend& b) { return b.effectPasses_.displayCopies_.Available(); }
    static bool TargetEndPlansValid(const Backend& b) {
        return b.effectPasses_.directionalShadowSchedulePlan_.Valid() &&
               b.effectPasses_.pointShadowSchedulePlan_.Valid() && b.effectPasses_.geometryProviderPlan_.Valid();
    }
    static void AddGrassSourceTarget(Backend& b, const NativeTargetKey& key) {
        b.sceneState_.grassSourceTargets_.insert(key);
    }
    // The interactive grass: its pass (to script), the targets attempted and drawn this frame, and the
    // frame start's reset of them.
    static Wexor::InteractiveGrassPass& InteractiveGrass(Backend& b) { return b.effectPasses_.interactiveGrass_; }
    static const std::set<NativeTargetKey>& GrassAttemptedTargets(const Backend& b) {
        return b.sceneState_.grassAttemptedTargets_;
    }
    static const std::set<NativeTargetKey>& GrassDrawnTargets(const Backend& b) {
        return b.drawRecorder_.grassDrawnTargets_;
    }
    static bool GrassDrawnThisFrame(const Backend& b) { return b.drawRecorder_.grassDrawnThisFrame_; }
    static bool TryRenderInteractiveGrass(Backend& b, NativeTarget& target, const Wexor::GraphicsSettings& settings) {
        return b.drawAnchors_.TryRenderInteractiveGrass(target, settings, 0);
    }
    static const Wexor::EffectGeometryProviderPlan& GeometryProviderPlan(const Backend& b) {
        return b.effectPasses_.geometryProviderPlan_;
    }
    static std::uint64_t GrassMotionBlades(Backend& b) { return TakeDiagnosticsFrame(b).grass_motion_blade_count; }
    static void SetBeforeUiSnapshotWanted(Backend& b, bool wanted) {
        b.frameSettings_.frameEffects_.beforeUiSnapshotWanted = wanted;
    }
    // The GPU copy surfaces as a savestate restore fills them, and the restored images made as plain images.
    static GpuTextureCopySurfaceStore& GpuTextureCopyStore(Backend& b) { return b.gpuCopies_.Surfaces(); }
    static std::size_t PlainCopyImageCount(const Backend& b) { return b.picaTextureCache_.plainCopyImages_.size(); }
    // Takes the dynamic rendering scope away, so passes begin on the classic render passes.
    static void DropDynamicRendering(Backend& b) { b.effectPasses_.dynamicRendering_.Shutdown(); }
    static void DestroyNativePicaTarget(Backend& b, NativeTarget& target) {
        b.nativePicaTargets_.DestroyNativePicaRenderTarget(target);
    }

    // The native PICA shader resources: layouts, scanout objects (the pipelines of the variant without
    // outline and FXAA) and the per-frame sets.
    struct NativePicaShaderObjects {
        VkDescriptorSetLayout drawSetLayout;
        VkPipelineLayout drawLayout;
        VkDescriptorSetLayout scanoutSetLayout;
        VkPipelineLayout scanoutLayout;
        VkSampler scanoutSampler;
        VkPipeline scanout;
        VkPipeline scanoutOverlay;
        bool geometryShaders;
    };
    static NativePicaShaderObjects NativePicaShaders(const Backend& b) {
        const auto& p = b.picaPipelines_;
        return {p.picaDescriptorSetLayout_,    p.picaPipelineLayout_,       p.scanoutDescriptorSetLayout_,
                p.scanoutPipelineLayout_,      p.scanoutSampler_,           p.scanoutPipelines_[0],
                p.scanoutOverlayPipelines_[0], p.nativePicaGeometryShaders_};
    }
    static VkPipeline ScanoutPipeline(const Backend& b, std::uint32_t variant) {
        return b.picaPipelines_.scanoutPipelines_[variant];
    }
    static void CreateNativePicaScanoutPipeline(Backend& b, std::uint32_t variant = 0) {
        b.picaPipelines_.CreateNativePicaScanoutPipeline(variant, b.renderPass_, b.overlayRenderPass_,
                                                         b.cacheFiles_.PipelineCache());
    }
    // Replaces the swapchain's overlay render pass and answers the one it replaced.
    static VkRenderPass ReplaceOverlayRenderPass(Backend& b, VkRenderPass pass) {
        return std::exchange(b.overlayRenderPass_, pass);
    }
    static VkDescriptorSet AllocateNativePicaDescriptorSet(Backend& b) { return b.AllocateNativePicaDescriptorSet(); }
    static VkDescriptorSet AllocateNativePicaScanoutDescriptorSet(Backend& b) {
        return b.AllocateNativePicaScanoutDescriptorSet();
    }
    static void RecycleFrameResources(Backend& b, std::uint32_t slot) { b.RecycleFrameResources(slot); }

    // Begins the slot's command buffer as the frame cycle would, with the image index equal to the slot
    // (no-present mode) and no acquire to wait for.
    static VkCommandBuffer BeginFrameByHand(Backend& b, std::uint32_t slot) {
        b.frameState_.frameSlot = slot;
        b.frameState_.imageIndex = slot;
        b.frameState_.frameActive = true;
        b.frameSync_.waitForAcquire_ = false;
        b.frameSync_.externalComputeSplit_ = false;
        CheckResult(vkResetFences(b.device_, 1, &b.frameSync_.inFlightFences_[slot]));
        const VkCommandBuffer commandBuffer = b.frameSync_.frameCommandBuffers_[slot];
        CheckResult(vkResetCommandBuffer(commandBuffer, 0));
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        CheckResult(vkBeginCommandBuffer(commandBuffer, &begin));
        return commandBuffer;
    }

    // Ends the slot's frame command buffer, submits it with the slot's fence and waits for it.
    static void EndFrameByHand(Backend& b) {
        const std::uint32_t slot = b.frameState_.frameSlot;
        // As the frame cycle's end does: a pass a draw left open closes with the frame.
        b.EndNativePicaRenderPass();
        CheckResult(vkEndCommandBuffer(b.frameSync_.frameCommandBuffers_[slot]));
        b.SubmitFrameCommandBuffer(b.frameSync_.frameCommandBuffers_[slot], b.frameSync_.inFlightFences_[slot],
                                   VK_NULL_HANDLE, 0);
        CheckResult(wexor::test::vulkan::WaitForFencesLong(b.device_, {&b.frameSync_.inFlightFences_[slot], 1},
                                                           "the frame fence of a frame ended by hand"));
        b.frameState_.frameActive = false;
        b.frameState_.renderPassOpen = false;
    }

    // Geometry placement and the legacy draws' use of the same arena.
    static Frelk::NativePicaGeometryPlacement PlaceNativePicaGeometry(Backend& b,
                                                                      const Wexor::PicaGeometryResolveResult& result,
                                                                      NativePicaDrawCpuPhases* timings) {
        return b.drawRecorder_.PlaceNativePicaGeometry(result, timings);
    }
    static VkDeviceSize CopyIntoVertexArena(Backend& b, const float* floats, std::uint64_t count) {
        return b.CopyIntoVertexArena(floats, count, "legacy arena exhausted");
    }
    static std::size_t NativeGeometryBufferCount(const Backend& b) {
        return b.drawRecorder_.nativePicaGeometryCache_.size();
    }
    // The seam cache the geometry cache keeps with a persistent geometry; null when it holds no entry.
    static const RendererDuomar::PicaPbrSeamCache* GeometrySeamCache(const Backend& b, std::uint64_t identity) {
        const auto found = b.drawRecorder_.nativePicaGeometryCache_.find(identity);
        return found == b.drawRecorder_.nativePicaGeometryCache_.end() ? nullptr : &found->second.seamCache;
    }

    // Composition sequences: the per-sequence state a publication rebuilds, the frame index and flags it
    // reads, the effect graph whose plans decide preparation, and the draw entry guard.
    static std::unordered_map<std::uint64_t, std::uint64_t>& SequenceDrawPositions(Backend& b) {
        return b.drawRecorder_.sequenceDrawPositions_;
    }
    static std::unordered_map<std::uint64_t, std::uint32_t>& MaskSurfaceCounts(Backend& b) {
        return b.drawRecorder_.maskSurfaceCounts_;
    }
    static std::unordered_map<std::uint64_t, RendererDuomar::VirtualShadowCaster>& PreparedShadowCasters(Backend& b) {
        return b.drawRecorder_.preparedShadowCasters_;
    }
    static RendererDuomar::PicaShadowCasterAnchors& ShadowCasterAnchors(Backend& b) {
        return b.drawRecorder_.shadowCasterAnchors_;
    }
    // The slot's transient geometry arena: its capacity, and the bytes a frame used so far.
    static std::uint64_t TransientGeometryCapacity(const Backend& b, std::uint32_t slot) {
        return b.commonResources_.frameResources_[slot].vertexArena.size;
    }
    static void SetTransientGeometryUsed(Backend& b, std::uint32_t slot, std::uint64_t bytes) {
        b.commonResources_.frameResources_[slot].vertexBytesUsed = bytes;
    }
    static std::uint64_t NextShadowCasterPruneFrame(const Backend& b) {
        return b.drawRecorder_.nextShadowCasterPruneFrame_;
    }
    static void SetTemporalHistoryWanted(Backend& b, bool wanted) {
        b.frameSettings_.frameEffects_.temporalHistoryWanted = wanted;
    }
    static const RendererDuomar::PicaTemporalHistory& TemporalHistory(const Backend& b) {
        return b.sceneState_.picaTemporalHistory_;
    }
    static RendererDuomar::PicaTemporalHistory& TemporalHistory(Backend& b) {
        return b.sceneState_.picaTemporalHistory_;
    }
    static void UpdateEffectGraph(Backend& b, const RendererDuomar::PicaAttachmentFeatureRequests& requests) {
        b.frameCycleSteps_->UpdateEffectGraph(requests);
    }
    static bool RunPicaDrawEntry(Backend& b, const RendererDuomar::PicaCompositionDrawReference* scheduled,
                                 std::string* error, const std::function<bool()>& body) {
        return b.drawRecorder_.RunPicaDrawEntry(scheduled, error, body);
    }
    static bool ConsumeScheduledDraw(Backend& b, const RendererDuomar::PicaCompositionDrawReference& draw,
                                     std::string* error) {
        return b.drawRecorder_.compositionSchedule_.ConsumeDraw(draw, error);
    }

    // The before-draw anchors: the anchors run for a draw, the schedule the test places anchors in, the
    // shadow plans and pass, the pre-UI flags, the rendered-map sets and the caster record lookup.
    static void RunBeforeDrawAnchors(Backend& b, NativeTarget& target, const RendererDuomar::PicaDrawView& view) {
        double shadowMs = 0.0;
        double grassMs = 0.0;
        b.drawAnchors_.ExecuteNativePicaBeforeDrawAnchors(target, view, shadowMs, grassMs);
    }
    static RendererDuomar::PicaCompositionSchedule& MutableCompositionSchedule(Backend& b) {
        return b.drawRecorder_.compositionSchedule_;
    }
    static void SetShadowSchedulePlans(Backend& b, const Renderer::ExtensionPassSchedulePlan& directional,
                                       const Renderer::ExtensionPassSchedulePlan& point) {
        b.effectPasses_.directionalShadowSchedulePlan_ = directional;
        b.effectPasses_.pointShadowSchedulePlan_ = point;
    }
    static Wexor::NriDirectionalShadowPass& DirectionalShadows(Backend& b) {
        return b.effectPasses_.directionalShadows_;
    }
    static void SetPreUiFlags(Backend& b, bool commit, bool sceneCopy) {
        b.frameSettings_.frameEffects_.preUiCommitWanted = commit;
        b.frameSettings_.frameEffects_.preUiSceneCopyWanted = sceneCopy;
    }
    static std::size_t RenderedShadowMapCount(const Backend& b, bool point) {
        return point ? b.drawRecorder_.renderedPointShadowMaps_.size()
                     : b.drawRecorder_.renderedDirectionalShadowMaps_.size();
    }
    static void ResetPicaFrameState(Backend& b) { b.picaSceneSteps_->ResetPicaFrameState(); }
    static RendererDuomar::PicaShadowCasterAnchor* ShadowCasterAnchor(Backend& b, std::uint64_t key,
                                                                      const RendererDuomar::PicaTemporalIdentity& id,
                                                                      std::uint64_t drawId) {
        return b.drawRecorder_.ShadowCasterAnchor(key, id, drawId, b.frameState_.frameNumber);
    }

    // Native PICA draw submission: the effects settings its phases read, and the texture phase alone.
    static void SetEffectsSettings(Backend& b, const Wexor::EffectsSettings& effects) {
        b.frameSettings_.renderingSettings_.Effects = effects;
    }
    static void ResolveNativePicaDrawTextures(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.textures_.ResolveNativePicaDrawTextures(context);
    }

    // Memory fills: the NRI clear pass, the bars of a letterboxed picture on the open pass, the recorded
    // command buffer of the frame, and the reset of the render targets that drops pending fills.
    static bool MemoryFillClearsAvailable(const Backend& b) {
        return b.nativePicaTargets_.memoryFillClears_.Available();
    }
    static void PaintNativePicaPictureBars(Backend& b, NativeTarget& target, std::span<const NativePicaRect> bars) {
        b.PaintNativePicaPictureBars(target, bars);
    }
    static void ResetNativePicaRenderTargets(Backend& b) { b.ResetNativePicaRenderTargets(true); }
    // Display images, the reconfigurations that destroy render targets, and the effect graph's status.
    using DisplayImage = Frelk::NativePicaDisplayImage;
    static Frelk::NativePicaDisplayImageMap& DisplayImages(Backend& b) {
        return b.displayGraph_.nativePicaDisplayImages_;
    }
    static Frelk::NativePicaDisplayImageMap& SceneBeforeUiSnapshots(Backend& b) {
        return b.displayGraph_.sceneBeforeUiSnapshots_;
    }
    static Frelk::NativePicaDisplayImageMap& SceneBeforeUiDisplayImages(Backend& b) {
        return b.displayGraph_.sceneBeforeUiDisplayImages_;
    }
    static std::vector<DisplayImage>& RetiredDisplayImages(Backend& b, std::uint32_t slot) {
        return b.displayGraph_.retiredDisplayImages_[slot];
    }
    static DisplayImage& GetOrCreateDisplayImage(Backend& b, std::uint64_t key, std::uint32_t key2, std::uint32_t width,
                                                 std::uint32_t height) {
        return GetOrCreateDisplayImage(b, b.displayGraph_.nativePicaDisplayImages_, key, key2, width, height);
    }
    static DisplayImage& GetOrCreateDisplayImage(Backend& b, Frelk::NativePicaDisplayImageMap& images,
                                                 std::uint64_t key, std::uint32_t key2, std::uint32_t width,
                                                 std::uint32_t height) {
        return b.displayGraph_.GetOrCreateNativePicaDisplayImage(images, {key, key2}, {width, height},
                                                                 b.frameState_.frameActive, b.frameState_.frameSlot);
    }
    static void ReleaseRetiredDisplayImages(Backend& b, std::uint32_t frame) {
        b.displayGraph_.ReleaseRetiredNativePicaDisplayImages(frame);
    }
    static void DestroySceneBeforeUiImages(Backend& b) { b.displayGraph_.DestroyNativePicaSceneBeforeUiImages(); }
    static bool NriDisplayImagesAvailable(const Backend& b) { return b.effectPasses_.displayImages_.Available(); }
    static std::map<Frelk::NativePicaDisplayImageKey, NativeTargetKey>& DisplayImageSources(Backend& b) {
        return b.displayGraph_.displayImageSources_;
    }
    static std::set<Frelk::NativePicaDisplayImageKey>& TransfersWithoutTarget(Backend& b) {
        return b.displayGraph_.transfersWithoutTarget_;
    }
    static bool& NativeScanoutPresented(Backend& b) { return b.displayGraph_.scanoutPresented_; }
    // The device's sample counts and depth resolve as the MSAA transaction reads them.
    static void SetDeviceSampleSupport(Backend& b, VkSampleCountFlags counts,
                                       std::optional<VkResolveModeFlagBits> depthResolve) {
        b.vulkanDevice_.choice_.msaaSampleCounts = counts;
        b.vulkanDevice_.choice_.depthResolveMode = depthResolve;
    }
    static std::optional<VkResolveModeFlagBits> DepthResolveMode(const Backend& b) {
        return b.vulkanDevice_.choice_.depthResolveMode;
    }
    static std::pair<VkRenderPass, VkRenderPass> NativeRenderPasses(const Backend& b) {
        return {b.nativePicaTargets_.BaseRenderPass(), b.nativePicaTargets_.GuidedRenderPass()};
    }
    static void ApplyNativePicaSampleCount(Backend& b, std::uint32_t samples) { b.ApplyNativePicaSampleCount(samples); }
    static void ApplyInternalResolutionScale(Backend& b, float scale) { b.ApplyInternalResolutionScale(scale); }
    static void ResizeNativePicaRenderTargets(Backend& b) { b.picaSceneSteps_->ResizeNativePicaRenderTargets(); }
    static float RenderScale(const Backend& b) { return b.frameSettings_.appliedResolutionScale_; }
    static void PublishGlobalIlluminationStatus(Backend& b, Wexor::GlobalIlluminationMode mode) {
        b.displayGraph_.PublishGlobalIlluminationStatus(mode, b.frameSettings_.SettingsRuntime());
    }
    static void WithdrawFailedUpscaler(Backend& b, Wexor::UpscalerProvider provider) {
        b.displayGraph_.WithdrawFailedUpscaler(provider, b.frameSettings_.SettingsRuntime());
    }
    // The geometry cache's retirement into the recorded slot and its release.
    static std::vector<Frelk::BufferAllocation>& RetiredGeometryBuffers(Backend& b, std::uint32_t slot) {
        return b.drawRecorder_.retiredGeometryBuffers_[slot];
    }
    static void RetireNativePicaGeometry(Backend& b, std::uint64_t identity) {
        b.drawRecorder_.RetireNativePicaGeometry(identity, b.frameState_.frameSlot);
    }
    static void ReleaseRetiredGeometryBuffers(Backend& b, std::uint32_t frame) {
        b.drawRecorder_.ReleaseRetiredNativePicaGeometryBuffers(frame);
    }
    static void DestroyNativePicaGeometryResources(Backend& b) { b.DestroyNativePicaGeometryResources(); }
    // The grass surfaces' geometry registry, which the geometry destruction empties.
    static Wexor::GrassGeometryRegistry& GrassGeometryRegistry(Backend& b) {
        return b.drawRecorder_.grassGeometryRegistry_;
    }
    // The records a draw leaves for the effect passes: the grass provider's ledger, and the water, texture
    // identity and emission steps alone on a context the test filled.
    static Wexor::EffectGeometryProviderExecutionSummary GeometryProviderLedger(const Backend& b) {
        return b.effectPasses_.geometryProviderLedger_.Summary();
    }
    static void RecordNativePicaDrawWater(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.water_.RecordNativePicaDrawWater(context, b.frameState_.frameNumber);
    }
    static void ObserveNativePicaDrawTextures(Backend& b, NativePicaDrawContext& context) {
        b.drawRecorder_.sceneRecords_.ResolveNativePicaDrawTextureIdentities(context);
        b.drawRecorder_.sceneRecords_.ObserveNativePicaDrawEmission(context);
    }

    // The overlay preparation's state: the persistent scanout, whether the PICA path scanned out since the
    // last reset, and whether the open legacy pass is the overlay render pass.
    static std::optional<RendererDuomar::PicaDisplayTransferView>& PersistentScanout(Backend& b) {
        return b.displayGraph_.persistentScanout_;
    }
    static bool& ScannedOutSinceReset(Backend& b) { return b.displayGraph_.nativeScanoutPresented_; }
    // The last presented display transfer and its way into and out of the presentation snapshot.
    static std::optional<RendererDuomar::PicaDisplayTransferView>& LastPresentedTransfer(Backend& b) {
        return b.displayGraph_.lastPresentedTransfer_;
    }
    static void CaptureLastPresentation(const Backend& b, RendererDuomar::PicaPresentationStateSnapshot& snapshot) {
        b.displayGraph_.CaptureNativePicaLastPresentation(snapshot);
    }
    static void RestoreLastPresentation(Backend& b, const RendererDuomar::PicaPresentationStateSnapshot& snapshot) {
        b.displayGraph_.RestoreNativePicaLastPresentation(snapshot);
    }
    static void ForgetLastPresentation(Backend& b) { b.displayGraph_.ForgetNativePicaLastPresentation(); }
    // The copy composition's canvas and its extent.
    static const Wexor::NriOwnedTexture2D& SceneCompositionCanvas(const Backend& b) {
        return b.displayGraph_.sceneCompositionCanvas_;
    }
    static VkExtent2D SceneCompositionCanvasExtent(const Backend& b) {
        return b.displayGraph_.sceneCompositionCanvasExtent_;
    }
    // The display graph's transient image of a resource (null: none configured), and the water map refresh.
    static const Wexor::NriEffectGraphTransientImageBinding* TransientImage(const Backend& b,
                                                                            Wexor::EffectResource resource) {
        return b.effectPasses_.transientArena_.Find(resource);
    }
    static void RefreshWaterMap(Backend& b, NativePicaRenderTarget& target) {
        b.displayGraph_.RefreshNativePicaWaterMap(target, b.frameState_.frameNumber);
    }
    // The scene-effect passes tests script, and the frame's effect cache.
    static Wexor::MotionVectorPass& MotionVectors(Backend& b) { return b.effectPasses_.motionVectors_; }
    static Wexor::MxaoPass& Mxao(Backend& b) { return b.effectPasses_.mxao_; }
    static Wexor::LinearSceneColorPass& LinearSceneColor(Backend& b) { return b.effectPasses_.linearSceneColor_; }
    static Wexor::HiZReflectionPass& HiZReflection(Backend& b) { return b.effectPasses_.hiZReflection_; }
    static Wexor::ReflectionIblPass& ReflectionIbl(Backend& b) { return b.effectPasses_.reflectionIbl_; }
    static Wexor::ReflectionMaterialResolvePass& ReflectionMaterialResolve(Backend& b) {
        return b.effectPasses_.reflectionMaterialResolve_;
    }
    static Wexor::SceneCompositePass& SceneComposite(Backend& b) { return b.effectPasses_.sceneComposite_; }
    static Wexor::ScreenSpaceGiProvider& ScreenSpaceGi(Backend& b) { return b.effectPasses_.screenSpaceGi_; }
    static const NativePicaFrameEffectCache& FrameEffectCache(const Backend& b) {
        return b.effectPasses_.frameEffectCache_;
    }
    // Opens the main scene frame for the frame number in force, as the frame start does.
    static void BeginMainSceneFrame(Backend& b) {
        b.sceneState_.mainSceneFrame_.BeginFrame(b.frameState_.frameSlot, b.frameState_.frameNumber);
    }
    // Makes the transient image of a resource claim another alias slot, as a plan sharing memory would.
    static void SetTransientSlot(Backend& b, Wexor::EffectResource resource, std::uint8_t slot) {
        if (const Wexor::NriEffectGraphTransientImageBinding* binding =
                b.effectPasses_.transientArena_.Find(resource)) {
            const_cast<Wexor::NriEffectGraphTransientImageBinding*>(binding)->slotIndex = slot;
        }
    }
    static bool OverlayPassOpen(const Backend& b) { return b.overlayPassOpen_; }
    static void BeginLegacyRenderPass(Backend& b) { b.BeginRenderPassIfNeeded(); }
    static void EndLegacyRenderPass(Backend& b) { b.picaSceneSteps_->EndLegacyRenderPassForNativePica(); }
    static void CheckNativeVk(VkResult result, const char* what) { Backend::CheckNativeVk(result, what); }
    static RendererDuomar::PicaCompositionSchedule& CompositionSchedule(Backend& b) {
        return b.drawRecorder_.compositionSchedule_;
    }

    // Savestate restores: one colour target's restore step on its own (the public call refuses while any
    // target exists), the per-view temporal histories a reset drops, and the NRI display image owner
    // switched off, so that display images take the own Vulkan path and its allocation seam.
    static void RestoreColorTarget(Backend& b, const RendererDuomar::PicaRenderTargetColorSnapshot& snapshot,
                                   bool guestSized) {
        b.picaSceneSteps_->RestoreNativePicaColorTarget(snapshot, guestSized);
    }
    static Wexor::TemporalHistoryManager& TemporalHistories(Backend& b) { return b.sceneState_.temporalHistories_; }
    static void SwitchOffNriDisplayImages(Backend& b) { b.effectPasses_.displayImages_.Shutdown(); }

private:
    static void CheckResult(VkResult result) {
        if (result != VK_SUCCESS) {
            throw std::runtime_error("Vulkan call of the test failed with VkResult " + std::to_string(result));
        }
    }
};

}  // namespace Frelk
