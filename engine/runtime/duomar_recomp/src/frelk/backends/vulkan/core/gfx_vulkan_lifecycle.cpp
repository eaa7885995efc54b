// The backend object's lifecycle: construction, Init in its fixed bring-up order, the capability table
// it publishes, and Shutdown in its fixed teardown order.
#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/PicaDrawSkipLines.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/display/VulkanDisplayGraphHost.h"
#include "frelk/backends/vulkan/draw/VulkanDrawAnchorsHost.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/backends/vulkan/gpu_copies/VulkanGpuCopiesHost.h"
#include "frelk/backends/vulkan/targets/VulkanTargetsHost.h"
#include "frelk/backends/vulkan/texture_cache/VulkanTextureCacheHost.h"
#include "frelk/backends/vulkan/legacy/VulkanLegacyHost.h"
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk {
namespace {

using Wexor::GraphicsCapability;
using Wexor::ShaderPreparationMode;

constexpr std::uint32_t kFramesInFlight = 2;

bool EnvironmentIs(const char* name, const char* expected) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, expected) == 0;
}

void Publish(GraphicsCapability capability, bool available, std::string reason) {
    Wexor::GraphicsSettingsRuntime::Instance().SetCapability(capability, available, std::move(reason));
}

// Logs "<message>: <reason>" when a component failed to initialise.
void LogUnavailable(bool initialised, const char* message, const std::string& reason) {
    if (!initialised) {
        spdlog::info(fmt::runtime(message), reason);
    }
}

std::uint32_t PreparationWorkerCount() {
    const std::uint32_t threads = std::thread::hardware_concurrency();
    return threads < 4 ? 1 : std::min(threads / 4, 3u);
}

}  // namespace

GfxRenderingAPIVulkan::GfxRenderingAPIVulkan(GfxWindowBackendSDL2* window)
    : window_(window),
      surfaceCalibrationTrace_{EnvironmentIs("KESTROWE_SURFACE_CALIBRATION_TRACE", "1")},
      diagnostics_(WexorVulkanDiagnosticsConfig::FromEnvironment()),
      drawAnchors_({effectPasses_.directionalShadows_,
                    effectPasses_.interactiveGrass_,
                    effectPasses_.worldDebugLines_,
                    effectPasses_.displayCopies_,
                    drawRecorder_.compositionSchedule_,
                    effectPasses_.directionalShadowSchedulePlan_,
                    effectPasses_.pointShadowSchedulePlan_,
                    effectPasses_.directionalShadowBarrierPlan_,
                    effectPasses_.pointShadowBarrierPlan_,
                    effectPasses_.geometryProviderPlan_,
                    effectPasses_.geometryProviderLedger_,
                    sceneState_.mainSceneFrame_,
                    sceneState_.casterSceneFrame_,
                    sceneState_.mainSceneView_,
                    sceneState_.casterSceneView_,
                    sceneState_.scenePublication_,
                    frameSettings_.environmentLighting_,
                    frameSettings_.renderingSettings_,
                    frameSettings_.frameEffects_,
                    diagnostics_,
                    gpuProfiler_,
                    sceneState_.grassSourceTargets_,
                    sceneState_.grassAttemptedTargets_,
                    drawRecorder_.renderedDirectionalShadowMaps_,
                    drawRecorder_.renderedPointShadowMaps_,
                    drawRecorder_.grassDrawnTargets_,
                    drawRecorder_.grassDrawnThisFrame_}) {
    targetsHost_ = std::make_unique<TargetsHost>(*this);
    textureCacheHost_ = std::make_unique<TextureCacheHost>(*this);
    gpuCopiesHost_ = std::make_unique<GpuCopiesHost>(*this);
    displayGraphHost_ = std::make_unique<DisplayGraphHost>(*this);
    legacyHost_ = std::make_unique<LegacyHost>(*this);
    drawRecorderHost_ = std::make_unique<DrawRecorderHost>(*this);
    drawAnchorsHost_ = std::make_unique<DrawAnchorsHost>(*this);
    picaSceneSteps_ = std::make_unique<PicaSceneSteps>(*this);
    legacyApi_.Attach(releaseQueue_, *legacyHost_);
    AttachLegacyFront(legacyApi_, *legacyHost_, releaseQueue_);
    displayGraph_.Attach({diagnostics_,
                          gpuProfiler_,
                          effectPasses_.frameEffectCache_,
                          sceneState_.mainSceneView_,
                          frameSettings_.renderingSettings_,
                          effectPasses_.motionVectors_,
                          effectPasses_.hiZDepthPyramid_,
                          effectPasses_.linearSceneColor_,
                          effectPasses_.taa_,
                          effectPasses_.smaa_,
                          effectPasses_.upscaler_,
                          effectPasses_.upscalerGuide_,
                          effectPasses_.scriptedUpscaler_,
                          effectPasses_.scriptedUpscalerGuide_,
                          sceneState_.mainSceneFrame_,
                          sceneState_.temporalHistories_,
                          effectPasses_.screenSpaceGi_,
                          effectPasses_.gtao_,
                          effectPasses_.cacao_,
                          effectPasses_.mxao_,
                          effectPasses_.sssr_,
                          effectPasses_.hiZReflection_,
                          effectPasses_.reflectionIbl_,
                          effectPasses_.reflectionMaterialResolve_,
                          effectPasses_.sceneComposite_,
                          effectPasses_.brixelizerGi_,
                          geometryGuideFallback_,
                          effectPasses_.nativeUiOverlay_,
                          effectPasses_.nriScanout_,
                          effectPasses_.transientArena_,
                          effectPasses_.brixelizerScene_,
                          *displayGraphHost_,
                          drawRecorder_.compositionSchedule_,
                          nativePicaTargets_});
    nativePicaTargets_.Attach(
        {diagnostics_, gpuProfiler_, effectPasses_.dynamicRendering_, effectPasses_.renderTargetInit_, *targetsHost_});
    picaTextureUploads_.Attach(*textureCacheHost_);
    picaTextureCache_.Attach(*textureCacheHost_);
    drawRecorder_.water_.Attach(*drawRecorderHost_);
    drawRecorder_.sequencePreparation_.Attach(*drawRecorderHost_, diagnostics_, sceneState_.casterSceneFrame_);
    drawAnchors_.Attach(*drawAnchorsHost_);
    picaPipelines_.AttachDiagnostics(diagnostics_);
    drawRecorder_.sceneRecords_.Attach({*drawRecorderHost_, diagnostics_, effectPasses_.compiledEffectGraph_,
                                        effectPasses_.directionalShadowBarrierPlan_,
                                        effectPasses_.geometryProviderPlan_, effectPasses_.geometryProviderLedger_,
                                        effectPasses_.brixelizerScene_, sceneState_.picaTemporalHistory_,
                                        frameSettings_.renderingSettings_, sceneState_.mainSceneFrame_,
                                        sceneState_.mainSceneView_, sceneState_.scenePublication_});
    drawRecorder_.commandRecording_.Attach(*drawRecorderHost_, diagnostics_, effectPasses_.pipelineBridge_);
    drawRecorder_.geometryPhase_.Attach(*drawRecorderHost_, effectPasses_.pipelineBridge_,
                                        frameSettings_.renderingSettings_);
    drawRecorder_.targetMapping_.Attach(*drawRecorderHost_, diagnostics_, effectPasses_.dynamicRendering_,
                                        effectPasses_.pipelineBridge_, sceneState_.mainSceneFrame_);
    drawRecorder_.lighting_.Attach(*drawRecorderHost_, diagnostics_);
    drawRecorder_.textures_.Attach(*drawRecorderHost_, diagnostics_);
    drawRecorder_.Attach(*drawRecorderHost_, diagnostics_, surfaceCalibrationTrace_, sceneState_.picaTemporalHistory_,
                         sceneState_.casterSceneFrame_);
    gpuCopies_.Attach(GpuTextureCopyPasses{effectPasses_.interop_, effectPasses_.rawCopyCapture_,
                                           effectPasses_.rawCopyDerivation_, effectPasses_.textureUploads_,
                                           picaTextureUploads_, picaTextureCache_, *gpuCopiesHost_});
    windowSize_ = [this] {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        window_->GetDimensions(&width, &height, &x, &y);
        return VkExtent2D{width, height};
    };
}

GfxRenderingAPIVulkan::~GfxRenderingAPIVulkan() {
    Shutdown();
    presentWorker_.Stop();  // a worker is never left running, even on a backend that never had a device
}

void GfxRenderingAPIVulkan::Step(std::string_view name) const {
    if (lifecycleObserver_) {
        lifecycleObserver_(name);
    }
}

void GfxRenderingAPIVulkan::Init() {
    if (frameState_.initialized) {
        return;
    }
    if (window_ == nullptr || !window_->UsesVulkan()) {
        throw std::runtime_error("Vulkan renderer was paired with a non-Vulkan SDL backend");
    }
    if (window_->GetNativeWindow() == nullptr) {
        throw std::runtime_error(std::string("SDL Vulkan window creation failed: ") + SDL_GetError());
    }
    Step("ReloadFromEnvironment");
    diagnostics_.ReloadFromEnvironment();
    validationTelemetry_.Reset();
    ConfigureNativePicaAotShaders();
    shaderPreparationMode_ = Wexor::ParseShaderPreparationMode(std::getenv("KESTROWE_SHADER_PREPARATION"));

    Step("CreateInstance");
    vulkanDevice_.CreateInstance(window_->GetNativeWindow());
    Step("CreateSurface");
    vulkanDevice_.CreateSurface(window_->GetNativeWindow());
    Step("PickPhysicalDevice");
    vulkanDevice_.PickPhysicalDevice();
    Step("CreateLogicalDevice");
    diagnostics_.SetVulkanAdapter(vulkanDevice_.CreateLogicalDevice(shaderPreparationMode_));
    const VkPhysicalDevice physicalDevice = vulkanDevice_.PhysicalDevice();
    const VulkanDeviceChoice& chosen = vulkanDevice_.Choice();
    Step("CreatePipelineCache");
    cacheFiles_.Attach(physicalDevice, device_);
    cacheFiles_.CreatePipelineCache();
    const VkPipelineCache pipelineCache = cacheFiles_.PipelineCache();
    gpuCopies_.Attach({physicalDevice, device_, chosen.graphicsQueueFamily, pipelineCache, chosen.memoryProperties});
    legacyApi_.Attach({physicalDevice, device_, pipelineCache});
    picaPipelines_.Attach(physicalDevice, pipelineCache);
    nativePicaTargets_.Attach(device_, chosen.memoryProperties, physicalDevice);
    swapchain_.Attach({physicalDevice, device_, chosen.graphicsQueueFamily, chosen.presentQueueFamily});
    frameSync_.Attach(device_, chosen.graphicsQueueFamily);
    CreateCommandResources();

    InitNriComponents();
    Step("LoadDlssFeatureRecord");
    cacheFiles_.LoadDlssFeatureRecord();
    const std::string grassDirectory = VulkanCacheFileStore::ShaderCacheDirectory();
    if (!grassDirectory.empty()) {
        effectPasses_.interactiveGrass_.SetCacheDirectory(
            (std::filesystem::path(grassDirectory) / "grass_placements_v1").string());
    }
    const std::string signatureDirectory = VulkanCacheFileStore::ShaderCacheDirectory();
    if (!signatureDirectory.empty()) {
        Wexor::GrassTextureSourceCache::Instance().SetSignatureStore(
            (std::filesystem::path(signatureDirectory) / "grass_texture_signatures.bin").string());
    }
    SettlePreparationMode();
    InitNriPicaComponents();
    InitEffectPasses();
    PublishCapabilities();
    PublishUpscalerCapabilities();
    PublishPresentationCapabilities();

    CreateSyncObjects();
    CreateSwapchainResources();
    Step("NriPicaScanoutPass::Initialize");
    const bool scanout = effectPasses_.nriScanout_.Initialize(device_, effectPasses_.interop_) &&
                         effectPasses_.nriScanout_.Configure(swapchain_.Format());
    LogUnavailable(scanout, "WEXOR Vulkan NRI PICA scanout unavailable: {}",
                   effectPasses_.nriScanout_.UnavailableReason());
    CreateShaderResources();
    Step("PicaDynamicRenderingScope::Initialize");
    const bool dynamicRenderingRequested =
        chosen.features.dynamicRendering && !EnvironmentIs("WEXOR_GRAPHICS_PICA_DYNAMIC_RENDERING", "0");
    LogUnavailable(effectPasses_.dynamicRendering_.Initialize(
                       device_, &effectPasses_.interop_, swapchain_.DepthFormat(),
                       chosen.depthResolveMode.value_or(VK_RESOLVE_MODE_NONE), dynamicRenderingRequested),
                   "WEXOR Vulkan PICA dynamic rendering unavailable: {}",
                   effectPasses_.dynamicRendering_.UnavailableReason());
    Publish(GraphicsCapability::BrixelizerGi, false, "experimental, not part of this build");
    Publish(GraphicsCapability::ScreenSpaceGi, false, "experimental, not part of this build");
    InitScenePasses();
    Step("CreateFrameResources");
    commonResources_.CreateFrameResources();
    scanoutProbe_.Initialize(physicalDevice, device_, kFramesInFlight);
    gpuProfiler_.Initialize(physicalDevice, device_, chosen.graphicsQueueFamily, diagnostics_.Enabled());
    CreateFallbackTexture();
    StartPresentWorker();
    Step("Initialized");
    frameState_.initialized = true;
    diagnostics_.Flush();
}

void GfxRenderingAPIVulkan::InitNriComponents() {
    Step("NriInteropContext::Initialize");
    const VulkanDeviceChoice& chosen = vulkanDevice_.Choice();
    const VulkanDeviceFeatures& features = chosen.features;
    effectPasses_.InitInterop(
        {vulkanDevice_.Instance(), vulkanDevice_.PhysicalDevice(), device_, chosen.graphicsQueueFamily,
         features.synchronization2, features.dynamicRendering, features.nis, features.fsr, features.pipelineLibraries,
         validation_.Enabled() ? &validationTelemetry_ : nullptr},
        [this] {
            gpuCopies_.FlushGpuTextureCopyPrefix(gpuCopies_.CurrentFrame());
            return vkDeviceWaitIdle(device_) == VK_SUCCESS;
        });
    Step("NriSwapchain::Initialize");
    effectPasses_.InitNriSwapchain(features.surfaceCapabilities2, chosen.sharedPresentFamily, diagnostics_);
    Step("NriPicaPipelineBridge::Initialize");
    effectPasses_.InitPipelineBridge(features.allPipelineLibraries, features.pipelineLibraries,
                                     [this] { return cacheFiles_.LoadNriPipelineCache(); });
}

void GfxRenderingAPIVulkan::SettlePreparationMode() {
    Step("SettlePreparationMode");
    const VulkanDeviceFeatures& features = vulkanDevice_.Choice().features;
    const bool deferred = shaderPreparationMode_ == ShaderPreparationMode::Hybrid ||
                          shaderPreparationMode_ == ShaderPreparationMode::Uber;
    if (deferred && !(features.pipelineLibraries && effectPasses_.pipelineBridge_.OwnedDrawsEnabled())) {
        shaderPreparationMode_ = ShaderPreparationMode::Complete;
    }
    if (shaderPreparationMode_ != ShaderPreparationMode::Sync && !preparationQueue_) {
        preparationQueue_ = std::make_unique<RendererDuomar::PicaPreparationQueue>(PreparationWorkerCount());
    }
    std::fprintf(stderr, "KESTROWE_SHADER_PREPARATION mode=%s threads=%u libraries=%u all_libraries=%u\n",
                 Wexor::ShaderPreparationModeName(shaderPreparationMode_),
                 preparationQueue_ ? preparationQueue_->WorkerCount() : 0u, features.pipelineLibraries ? 1u : 0u,
                 features.allPipelineLibraries ? 1u : 0u);
}

void GfxRenderingAPIVulkan::InitNriPicaComponents() {
    Step("NriPicaComponents::Initialize");
    effectPasses_.InitNriPicaComponents(nativePicaTargets_.memoryFillClears_);
}

void GfxRenderingAPIVulkan::InitEffectPasses() {
    Step("EffectPasses::Initialize");
    effectPasses_.InitEffectPasses(vulkanDevice_.PhysicalDevice(), device_, kFramesInFlight);
}

void GfxRenderingAPIVulkan::PublishCapabilities() {
    Step("PublishCapabilities");
    Publish(GraphicsCapability::Nri, effectPasses_.interop_.Available(), effectPasses_.interop_.UnavailableReason());
    Publish(GraphicsCapability::DirectionalShadows, effectPasses_.directionalShadows_.Available(),
            effectPasses_.directionalShadows_.UnavailableReason());
    for (const GraphicsCapability always :
         {GraphicsCapability::SampledColor, GraphicsCapability::SampledDepth, GraphicsCapability::NormalGuide,
          GraphicsCapability::MaterialGuide, GraphicsCapability::ModernSurfaceLighting}) {
        Publish(always, true, "");
    }
    Publish(GraphicsCapability::Cacao, effectPasses_.cacao_.Available(), effectPasses_.cacao_.UnavailableReason());
    Publish(GraphicsCapability::Mxao, effectPasses_.mxao_.Available(), effectPasses_.mxao_.UnavailableReason());
    Publish(GraphicsCapability::MotionVectors, effectPasses_.motionVectors_.Available(),
            effectPasses_.motionVectors_.UnavailableReason());
    Publish(GraphicsCapability::TemporalHistory,
            effectPasses_.motionVectors_.Available() && effectPasses_.taa_.Available(),
            effectPasses_.taa_.Available() ? effectPasses_.motionVectors_.UnavailableReason()
                                           : effectPasses_.taa_.UnavailableReason());
    Publish(GraphicsCapability::LinearSceneColor, effectPasses_.linearSceneColor_.Available(),
            effectPasses_.linearSceneColor_.UnavailableReason());
    Publish(GraphicsCapability::Smaa1x, effectPasses_.smaa_.Available(), effectPasses_.smaa_.UnavailableReason());
    // Reflections need every pass of their chain; the reason is the first one missing.
    const auto link = [](const auto& pass) {
        return std::pair<bool, const std::string*>{pass.Available(), &pass.UnavailableReason()};
    };
    const std::array<std::pair<bool, const std::string*>, 4> sssrChain = {
        link(effectPasses_.motionVectors_), link(effectPasses_.linearSceneColor_), link(effectPasses_.reflectionIbl_),
        link(effectPasses_.reflectionMaterialResolve_)};
    const auto missing = std::find_if(sssrChain.begin(), sssrChain.end(), [](const auto& pass) { return !pass.first; });
    bool sssrReady = effectPasses_.sssr_.Available();
    std::string sssrReason;
    if (!sssrReady) {
        sssrReason = effectPasses_.sssr_.UnavailableReason();
    } else if (missing != sssrChain.end()) {
        sssrReady = false;
        sssrReason = *missing->second;
    }
    Publish(GraphicsCapability::FidelityFxSssr, sssrReady, sssrReason);
    Publish(GraphicsCapability::UpscalerNis, effectPasses_.upscaler_.Available(),
            effectPasses_.upscaler_.UnavailableReason());
    Publish(GraphicsCapability::UpscalerFsr, effectPasses_.upscaler_.FsrAvailable(),
            effectPasses_.interop_.FsrUnavailableReason());
    Publish(GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend");
}

void GfxRenderingAPIVulkan::PublishUpscalerCapabilities() {
    Step("PublishUpscalerCapabilities");
    const VulkanNgxSupport& ngx = vulkanDevice_.Choice().ngx;
    const bool dlss = ngx.ready && effectPasses_.upscaler_.DlssAvailable();
    std::string text;
    if (dlss) {
        text = "Official NVIDIA NGX " + ngx.version + " (DLSS SR / DLAA)";
    } else if (ngx.ready) {
        text = effectPasses_.interop_.DlssUnavailableReason();
    } else {
        text = ngx.unavailableDetail.empty() ? "Required NGX Vulkan extensions are unavailable" : ngx.unavailableDetail;
    }
    Publish(GraphicsCapability::UpscalerDlss, dlss, text);
    if (dlss) {
        spdlog::info("WEXOR Vulkan DLSS ready: {}", text);
    } else {
        spdlog::info("WEXOR Vulkan DLSS unavailable: {}", text);
    }
    std::fprintf(stderr,
                 "KESTROWE_UPSCALERS nis=%d fsr=%d dlss=%d nis_reason=\"%s\" fsr_reason=\"%s\" dlss_detail=\"%s\"\n",
                 effectPasses_.upscaler_.Available() ? 1 : 0, effectPasses_.upscaler_.FsrAvailable() ? 1 : 0,
                 dlss ? 1 : 0, effectPasses_.upscaler_.UnavailableReason().c_str(),
                 effectPasses_.interop_.FsrUnavailableReason().c_str(), text.c_str());
}

void GfxRenderingAPIVulkan::PublishPresentationCapabilities() {
    Step("PublishPresentationCapabilities");
    const VulkanDeviceChoice& chosen = vulkanDevice_.Choice();
    Publish(GraphicsCapability::Msaa2x, (chosen.msaaSampleCounts & VK_SAMPLE_COUNT_2_BIT) != 0,
            "2x color/depth sampling is unavailable");
    Publish(GraphicsCapability::Msaa4x, (chosen.msaaSampleCounts & VK_SAMPLE_COUNT_4_BIT) != 0,
            "4x color/depth sampling is unavailable");
    Publish(GraphicsCapability::Msaa8x, (chosen.msaaSampleCounts & VK_SAMPLE_COUNT_8_BIT) != 0,
            "8x color/depth sampling is unavailable");
    Publish(GraphicsCapability::MsaaDepthResolve, chosen.depthResolveMode.has_value(),
            "multisampled depth resolve is unavailable");
    Publish(GraphicsCapability::VsyncOff, window_->CanDisableVsync(), "");
    Publish(GraphicsCapability::ExclusiveFullscreen, true, "");
    frameState_.vsync = frameSettings_.SettingsRuntime().Snapshot().Presentation.VSync;
}

void GfxRenderingAPIVulkan::InitScenePasses() {
    Step("InteractiveGrassPass::Initialize");
    // The two native PICA render passes and the pass-shader compiler come with the native PICA shader
    // resources, so both scene passes build their pipelines against them now.
    effectPasses_.InitScenePasses({vulkanDevice_.PhysicalDevice(), device_, nativePicaTargets_.BaseRenderPass(),
                                   nativePicaTargets_.GuidedRenderPass(), swapchain_.DepthFormat(),
                                   cacheFiles_.PipelineCache(), &releaseQueue_});
}

void GfxRenderingAPIVulkan::JoinStartupPreparation() {
    for (std::thread& thread : preparationThreads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    preparationThreads_.clear();
}

void GfxRenderingAPIVulkan::DrainStartupPreparation() {
    Step("DrainStartupPreparation");
    JoinStartupPreparation();
    if (preparationQueue_) {
        preparationQueue_->Drain();
    }
}

void GfxRenderingAPIVulkan::Shutdown() {
    FinishNativePicaAotShaders();
    if (vulkanDevice_.Instance() == VK_NULL_HANDLE) {
        return;
    }
    // The end of the run: the skipped draws have no member in the run summary.
    WriteNativePicaDrawSkipLines(stderr, drawRecorder_.skippedPicaDraws_);
    Step("Shutdown");
    if (device_ != VK_NULL_HANDLE) {
        WaitForAllPresents();
        StopPresentWorker();
        vkDeviceWaitIdle(device_);
        AbandonOpenFrame();
        DrainStartupPreparation();
        StorePipelineCache();
        Step("ShutdownSceneState");
        effectPasses_.ShutdownSceneState();
        ShutdownImGuiBackend();
        effectPasses_.ClearSurfaceState();
        ShutdownPasses();
        DrainStartupPreparation();
        Step("ShutdownNriPicaComponents");
        effectPasses_.pipelineBridge_.Shutdown();
        DestroyNativePicaGeometryResources();
        DestroyNativePicaShaderResources();
        displayGraph_.DestroyNativePicaDisplayImages();
        effectPasses_.ShutdownNriPicaComponents(nativePicaTargets_.memoryFillClears_);
        DestroySwapchainResources();
        Step("ShutdownInterop");
        effectPasses_.ShutdownNriSwapchainAndInterop();
        gpuProfiler_.Shutdown();
        scanoutProbe_.Shutdown();
        DestroyLegacyResources();
        // The interop has released the captures' textures; the guest's deferred bytes no longer matter.
        Step("DestroyGpuTextureCopySurfaces");
        gpuCopies_.DestroyGpuTextureCopySurfaces(PicaPhysicalMemory(), false);
        Step("DestroyRawCopyEncodeResources");
        gpuCopies_.DestroyRawCopyEncodeResources();
        // What the steps after the frame resources released goes now, with the device idle.
        releaseQueue_.DestroyAll();
        gpuCopies_.Detach();
        legacyApi_.Detach();
        nativePicaTargets_.Detach();
        swapchain_.Detach();
        frameSync_.DestroyCommandPool();
        cacheFiles_.DestroyPipelineCache();
        Step("vkDestroyDevice");
        vulkanDevice_.DestroyDevice();
    }
    diagnostics_.EndFrame();
    diagnostics_.Flush();
    Step("vkDestroyInstance");
    vulkanDevice_.DestroyInstance();
    ForgetRunState();
}

// The end-of-run statistics lines of the pipeline bridge and the native PICA path, then the pipeline
// cache files.
void GfxRenderingAPIVulkan::StorePipelineCache() {
    Step("StorePipelineCache");
    const Wexor::NriPicaPipelineStatistics statistics = effectPasses_.pipelineBridge_.PipelineStatistics();
    diagnostics_.SetNriPipelineStatistics(statistics.initialCacheBytes, statistics.creationAttempts, statistics.created,
                                          statistics.creationNanoseconds);
    diagnostics_.Flush();
    std::fputs(FormatNriPipelineStatisticsLine(statistics).c_str(), stderr);
    std::fputs(FormatNativePicaRunTotals(nativePicaTotals_).c_str(), stderr);
    cacheFiles_.StorePipelineCaches();
}

// A frame still open at shutdown (its caller stopped between StartFrame and EndFrame) is never submitted.
// Its open passes end now, while the components that began them still exist: later teardown steps end
// whatever pass they find open, and would otherwise record into a command buffer whose rendering scope
// they no longer know. The slot's resources go with the rest of the teardown.
void GfxRenderingAPIVulkan::AbandonOpenFrame() {
    if (!frameState_.frameActive) {
        return;
    }
    const VkCommandBuffer commandBuffer = frameSync_.frameCommandBuffers_[frameState_.frameSlot];
    EndWexorShadow2dDepthEncodePass();
    EndNativePicaRenderPass();
    if (frameState_.renderPassOpen) {
        vkCmdEndRenderPass(commandBuffer);
        frameState_.renderPassOpen = false;
        frameState_.renderPassUsed = false;
    }
    // Ended so the pool is destroyed with no buffer left recording; its commands are discarded.
    vkEndCommandBuffer(commandBuffer);
    frameState_.frameActive = false;
}

void GfxRenderingAPIVulkan::ShutdownPasses() {
    Step("ShutdownPasses");
    effectPasses_.ShutdownPasses();
    displayGraph_.ReleaseNativePicaSceneCompositionCanvas();
}

void GfxRenderingAPIVulkan::ForgetRunState() {
    frameSync_.Forget();
    frameState_ = FrameState{};
    swapchain_.Forget();
    submittedFrameNumber_ = {};
    presentWorker_.Reset();
    vulkanDevice_.Forget();
    presentation_.Forget();
}

}  // namespace Frelk
