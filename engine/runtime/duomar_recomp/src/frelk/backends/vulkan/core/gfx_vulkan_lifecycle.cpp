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
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk {
namespace {

using Wexor::GraphicsCapability;
using Wexor::ShaderPreparationMode;

constexpr std::uint32_t kFramesInFlight = 2;
constexpr std::uint64_t kTextureUploadBufferBytes = 64ull << 20;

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
      sceneSurfaces_([this](const Wexor::SceneSurface& surface) {
          if (surface.image != VK_NULL_HANDLE) {
              interop_.ForgetTexture(surface.image);
          }
          resourceStates_.Forget(reinterpret_cast<std::uint64_t>(surface.image));
      }),
      drawAnchors_({directionalShadows_,
                    interactiveGrass_,
                    worldDebugLines_,
                    displayCopies_,
                    drawRecorder_.compositionSchedule_,
                    directionalShadowSchedulePlan_,
                    pointShadowSchedulePlan_,
                    directionalShadowBarrierPlan_,
                    pointShadowBarrierPlan_,
                    geometryProviderPlan_,
                    geometryProviderLedger_,
                    mainSceneFrame_,
                    casterSceneFrame_,
                    mainSceneView_,
                    casterSceneView_,
                    scenePublication_,
                    frameSettings_.environmentLighting_,
                    frameSettings_.renderingSettings_,
                    frameSettings_.frameEffects_,
                    diagnostics_,
                    gpuProfiler_,
                    grassSourceTargets_,
                    grassAttemptedTargets_,
                    drawRecorder_.renderedDirectionalShadowMaps_,
                    drawRecorder_.renderedPointShadowMaps_,
                    drawRecorder_.grassDrawnTargets_,
                    drawRecorder_.grassDrawnThisFrame_}) {
    legacyApi_.Attach(releaseQueue_, *this);
    displayGraph_.Attach({diagnostics_,
                          gpuProfiler_,
                          frameEffectCache_,
                          mainSceneView_,
                          frameSettings_.renderingSettings_,
                          motionVectors_,
                          hiZDepthPyramid_,
                          linearSceneColor_,
                          taa_,
                          smaa_,
                          upscaler_,
                          upscalerGuide_,
                          scriptedUpscaler_,
                          scriptedUpscalerGuide_,
                          mainSceneFrame_,
                          temporalHistories_,
                          screenSpaceGi_,
                          gtao_,
                          cacao_,
                          mxao_,
                          sssr_,
                          hiZReflection_,
                          reflectionIbl_,
                          reflectionMaterialResolve_,
                          sceneComposite_,
                          brixelizerGi_,
                          geometryGuideFallback_,
                          nativeUiOverlay_,
                          nriScanout_,
                          transientArena_,
                          brixelizerScene_,
                          *this,
                          drawRecorder_.compositionSchedule_,
                          nativePicaTargets_});
    nativePicaTargets_.Attach({diagnostics_, gpuProfiler_, dynamicRendering_, renderTargetInit_, *this});
    picaTextureUploads_.Attach(*this);
    picaTextureCache_.Attach(*this);
    drawRecorder_.water_.Attach(*this);
    drawRecorder_.sequencePreparation_.Attach(*this, diagnostics_, casterSceneFrame_);
    drawAnchors_.Attach(*this);
    picaPipelines_.AttachDiagnostics(diagnostics_);
    drawRecorder_.sceneRecords_.Attach({*this, diagnostics_, compiledEffectGraph_, directionalShadowBarrierPlan_,
                                        geometryProviderPlan_, geometryProviderLedger_, brixelizerScene_,
                                        picaTemporalHistory_, frameSettings_.renderingSettings_, mainSceneFrame_,
                                        mainSceneView_, scenePublication_});
    drawRecorder_.commandRecording_.Attach(*this, diagnostics_, pipelineBridge_);
    drawRecorder_.geometryPhase_.Attach(*this, pipelineBridge_, frameSettings_.renderingSettings_);
    drawRecorder_.targetMapping_.Attach(*this, diagnostics_, dynamicRendering_, pipelineBridge_, mainSceneFrame_);
    drawRecorder_.lighting_.Attach(*this, diagnostics_);
    drawRecorder_.textures_.Attach(*this, diagnostics_);
    gpuCopies_.Attach(GpuTextureCopyPasses{interop_, rawCopyCapture_, rawCopyDerivation_, textureUploads_,
                                           picaTextureUploads_, picaTextureCache_, *this});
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
    CreateInstance();
    Step("CreateSurface");
    CreateSurface();
    Step("PickPhysicalDevice");
    PickPhysicalDevice();
    Step("CreateLogicalDevice");
    CreateLogicalDevice();
    Step("CreatePipelineCache");
    cacheFiles_.Attach(physicalDevice_, device_);
    cacheFiles_.CreatePipelineCache();
    const VkPipelineCache pipelineCache = cacheFiles_.PipelineCache();
    gpuCopies_.Attach({physicalDevice_, device_, graphicsQueueFamily_, pipelineCache, memoryProperties_});
    legacyApi_.Attach({physicalDevice_, device_, pipelineCache});
    picaPipelines_.Attach(physicalDevice_, pipelineCache);
    nativePicaTargets_.Attach(device_, memoryProperties_, physicalDevice_);
    swapchain_.Attach({physicalDevice_, device_, graphicsQueueFamily_, presentQueueFamily_});
    frameSync_.Attach(device_, graphicsQueueFamily_);
    CreateCommandResources();

    InitNriComponents();
    Step("LoadDlssFeatureRecord");
    cacheFiles_.LoadDlssFeatureRecord();
    const std::string grassDirectory = VulkanCacheFileStore::ShaderCacheDirectory();
    if (!grassDirectory.empty()) {
        interactiveGrass_.SetCacheDirectory((std::filesystem::path(grassDirectory) / "grass_placements_v1").string());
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
    const bool scanout = nriScanout_.Initialize(device_, interop_) && nriScanout_.Configure(swapchain_.Format());
    LogUnavailable(scanout, "WEXOR Vulkan NRI PICA scanout unavailable: {}", nriScanout_.UnavailableReason());
    CreateShaderResources();
    Step("PicaDynamicRenderingScope::Initialize");
    const bool dynamicRenderingRequested =
        dynamicRenderingEnabled_ && !EnvironmentIs("WEXOR_GRAPHICS_PICA_DYNAMIC_RENDERING", "0");
    LogUnavailable(
        dynamicRendering_.Initialize(device_, &interop_, swapchain_.DepthFormat(),
                                     depthResolveMode_.value_or(VK_RESOLVE_MODE_NONE), dynamicRenderingRequested),
        "WEXOR Vulkan PICA dynamic rendering unavailable: {}", dynamicRendering_.UnavailableReason());
    Publish(GraphicsCapability::BrixelizerGi, false, "experimental, not part of this build");
    Publish(GraphicsCapability::ScreenSpaceGi, false, "experimental, not part of this build");
    InitScenePasses();
    CreateFrameResources();
    scanoutProbe_.Initialize(physicalDevice_, device_, kFramesInFlight);
    gpuProfiler_.Initialize(physicalDevice_, device_, graphicsQueueFamily_, diagnostics_.Enabled());
    CreateFallbackTexture();
    StartPresentWorker();
    Step("Initialized");
    frameState_.initialized = true;
    diagnostics_.Flush();
}

void GfxRenderingAPIVulkan::InitNriComponents() {
    Step("NriInteropContext::Initialize");
    if (interop_.Initialize(instance_, physicalDevice_, device_, graphicsQueueFamily_, synchronization2Enabled_,
                            dynamicRenderingEnabled_, nisDeviceFeatures_, fsrDeviceFeatures_,
                            validation_.Enabled() ? &validationTelemetry_ : nullptr, pipelineLibrariesEnabled_)) {
        spdlog::info("WEXOR Vulkan NRI v180 interop enabled");
        interop_.SetRecordedWorkBoundary([this] {
            FlushGpuTextureCopyPrefix();
            return vkDeviceWaitIdle(device_) == VK_SUCCESS;
        });
    } else {
        spdlog::info("WEXOR Vulkan NRI interop unavailable: {}", interop_.UnavailableReason());
    }

    Step("NriSwapchain::Initialize");
    if (!surfaceCapabilities2Enabled_) {
        diagnostics_.SetVulkanPresentationFallback(
            WexorVulkanPresentationFallbackReason::SurfaceCapabilitiesUnavailable,
            "VK_KHR_get_surface_capabilities2 is unavailable");
    } else if (!sharedPresentFamily_) {
        diagnostics_.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::SeparateQueueFamilies,
                                                   "graphics and presentation use separate queue families");
    } else if (nriSwapchain_.Initialize(interop_)) {
        diagnostics_.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::None, "");
    } else {
        diagnostics_.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::NriSwapchainInitFailed,
                                                   nriSwapchain_.UnavailableReason());
    }
    if (diagnostics_.PresentationFallbackReason() != WexorVulkanPresentationFallbackReason::None) {
        spdlog::info("WEXOR Vulkan NRI swapchain unavailable: {}", diagnostics_.PresentationFallbackDetail());
    }

    Step("NriPicaPipelineBridge::Initialize");
    bool bridge = false;
    if (EnvironmentIs("WEXOR_GRAPHICS_NRI_PICA_PIPELINES", "0")) {
        pipelineBridge_.DisableByEnvironment();
    } else {
        bridge = pipelineBridge_.Initialize(interop_, allPipelineLibrariesEnabled_, pipelineLibrariesEnabled_);
    }
    if (bridge) {
        const bool accepted = pipelineBridge_.InitializePipelineCache(cacheFiles_.LoadNriPipelineCache());
        spdlog::info("NRI PICA pipeline cache: initialized={}, accepted {} bytes", accepted,
                     pipelineBridge_.PipelineStatistics().initialCacheBytes);
    } else {
        spdlog::info("WEXOR Vulkan NRI PICA pipeline bridge unavailable: {}", pipelineBridge_.UnavailableReason());
    }
}

void GfxRenderingAPIVulkan::SettlePreparationMode() {
    Step("SettlePreparationMode");
    const bool deferred = shaderPreparationMode_ == ShaderPreparationMode::Hybrid ||
                          shaderPreparationMode_ == ShaderPreparationMode::Uber;
    if (deferred && !(pipelineLibrariesEnabled_ && pipelineBridge_.OwnedDrawsEnabled())) {
        shaderPreparationMode_ = ShaderPreparationMode::Complete;
    }
    if (shaderPreparationMode_ != ShaderPreparationMode::Sync && !preparationQueue_) {
        preparationQueue_ = std::make_unique<RendererDuomar::PicaPreparationQueue>(PreparationWorkerCount());
    }
    std::fprintf(stderr, "KESTROWE_SHADER_PREPARATION mode=%s threads=%u libraries=%u all_libraries=%u\n",
                 Wexor::ShaderPreparationModeName(shaderPreparationMode_),
                 preparationQueue_ ? preparationQueue_->WorkerCount() : 0u, pipelineLibrariesEnabled_ ? 1u : 0u,
                 allPipelineLibrariesEnabled_ ? 1u : 0u);
}

void GfxRenderingAPIVulkan::InitNriPicaComponents() {
    Step("NriPicaComponents::Initialize");
    LogUnavailable(textureImages_.Initialize(interop_, "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES",
                                             "NRI PICA texture image ownership"),
                   "WEXOR Vulkan NRI PICA texture images unavailable: {}", textureImages_.UnavailableReason());
    LogUnavailable(displayImages_.Initialize(interop_, "WEXOR_GRAPHICS_NRI_PICA_DISPLAY_IMAGES",
                                             "NRI PICA display image ownership"),
                   "WEXOR Vulkan NRI PICA display images unavailable: {}", displayImages_.UnavailableReason());
    LogUnavailable(renderTargetOwner_.Initialize(interop_), "WEXOR Vulkan NRI PICA render targets unavailable: {}",
                   renderTargetOwner_.UnavailableReason());
    LogUnavailable(renderTargetInit_.Initialize(interop_),
                   "WEXOR Vulkan NRI PICA render-target initialization unavailable: {}",
                   renderTargetInit_.UnavailableReason());
    LogUnavailable(displayCopies_.Initialize(interop_), "WEXOR Vulkan NRI PICA display copies unavailable: {}",
                   displayCopies_.UnavailableReason());
    LogUnavailable(rawCopyCapture_.Initialize(interop_), "WEXOR Vulkan NRI PICA raw-copy capture unavailable: {}",
                   rawCopyCapture_.UnavailableReason());
    LogUnavailable(rawCopyDerivation_.Initialize(interop_), "WEXOR Vulkan NRI PICA raw-copy derivation unavailable: {}",
                   rawCopyDerivation_.UnavailableReason());
    LogUnavailable(nativePicaTargets_.memoryFillClears_.Initialize(interop_),
                   "WEXOR Vulkan NRI PICA memory-fill clears unavailable: {}",
                   nativePicaTargets_.memoryFillClears_.UnavailableReason());
    LogUnavailable(textureUploads_.Initialize(interop_, kTextureUploadBufferBytes),
                   "WEXOR Vulkan NRI PICA texture uploads unavailable: {}", textureUploads_.UnavailableReason());
}

void GfxRenderingAPIVulkan::InitEffectPasses() {
    Step("EffectPasses::Initialize");
    const auto init = [this](auto& pass, const char* message) {
        LogUnavailable(pass.Initialize(physicalDevice_, device_, interop_), message, pass.UnavailableReason());
    };
    init(gtao_, "WEXOR Vulkan GTAO unavailable: {}");
    init(cacao_, "WEXOR Vulkan CACAO unavailable: {}");
    init(mxao_, "WEXOR Vulkan MXAO unavailable: {}");
    init(hiZDepthPyramid_, "WEXOR Vulkan Hi-Z unavailable: {}");
    init(hiZReflection_, "WEXOR Vulkan SSR unavailable: {}");
    init(sssr_, "WEXOR Vulkan FidelityFX SSSR unavailable: {}");
    LogUnavailable(brixelizerGi_.Initialize(physicalDevice_, device_, interop_, brixelizerScene_),
                   "WEXOR Vulkan Brixelizer GI unavailable: {}", brixelizerGi_.UnavailableReason());
    screenSpaceGi_.Initialize(physicalDevice_, device_, interop_, kFramesInFlight);
    init(reflectionIbl_, "WEXOR Vulkan reflection IBL unavailable: {}");
    init(reflectionMaterialResolve_, "WEXOR Vulkan reflection material resolve unavailable: {}");
    init(linearSceneColor_, "WEXOR Vulkan linear scene color unavailable: {}");
    init(motionVectors_, "WEXOR Vulkan motion vectors unavailable: {}");
    init(directionalShadows_, "WEXOR NRI directional shadows unavailable: {}");
    init(taa_, "WEXOR Vulkan TAA unavailable: {}");
    LogUnavailable(transientArena_.Initialize(device_, interop_),
                   "WEXOR Vulkan effect-graph transient image arena unavailable: {}",
                   transientArena_.UnavailableReason());
    init(sceneComposite_, "WEXOR Vulkan scene composite unavailable: {}");
    init(smaa_, "WEXOR Vulkan SMAA 1x unavailable: {}");
    init(upscaler_, "WEXOR Vulkan NIS unavailable: {}");
    init(upscalerGuide_, "WEXOR Vulkan upscaler guide resampling unavailable: {}");
    init(nativeUiOverlay_, "WEXOR Vulkan native UI overlay unavailable: {}");
}

void GfxRenderingAPIVulkan::PublishCapabilities() {
    Step("PublishCapabilities");
    Publish(GraphicsCapability::Nri, interop_.Available(), interop_.UnavailableReason());
    Publish(GraphicsCapability::DirectionalShadows, directionalShadows_.Available(),
            directionalShadows_.UnavailableReason());
    for (const GraphicsCapability always :
         {GraphicsCapability::SampledColor, GraphicsCapability::SampledDepth, GraphicsCapability::NormalGuide,
          GraphicsCapability::MaterialGuide, GraphicsCapability::ModernSurfaceLighting}) {
        Publish(always, true, "");
    }
    Publish(GraphicsCapability::Cacao, cacao_.Available(), cacao_.UnavailableReason());
    Publish(GraphicsCapability::Mxao, mxao_.Available(), mxao_.UnavailableReason());
    Publish(GraphicsCapability::MotionVectors, motionVectors_.Available(), motionVectors_.UnavailableReason());
    Publish(GraphicsCapability::TemporalHistory, motionVectors_.Available() && taa_.Available(),
            taa_.Available() ? motionVectors_.UnavailableReason() : taa_.UnavailableReason());
    Publish(GraphicsCapability::LinearSceneColor, linearSceneColor_.Available(), linearSceneColor_.UnavailableReason());
    Publish(GraphicsCapability::Smaa1x, smaa_.Available(), smaa_.UnavailableReason());
    // Reflections need every pass of their chain; the reason is the first one missing.
    const auto link = [](const auto& pass) {
        return std::pair<bool, const std::string*>{pass.Available(), &pass.UnavailableReason()};
    };
    const std::array<std::pair<bool, const std::string*>, 4> sssrChain = {
        link(motionVectors_), link(linearSceneColor_), link(reflectionIbl_), link(reflectionMaterialResolve_)};
    const auto missing = std::find_if(sssrChain.begin(), sssrChain.end(), [](const auto& pass) { return !pass.first; });
    bool sssrReady = sssr_.Available();
    std::string sssrReason;
    if (!sssrReady) {
        sssrReason = sssr_.UnavailableReason();
    } else if (missing != sssrChain.end()) {
        sssrReady = false;
        sssrReason = *missing->second;
    }
    Publish(GraphicsCapability::FidelityFxSssr, sssrReady, sssrReason);
    Publish(GraphicsCapability::UpscalerNis, upscaler_.Available(), upscaler_.UnavailableReason());
    Publish(GraphicsCapability::UpscalerFsr, upscaler_.FsrAvailable(), interop_.FsrUnavailableReason());
    Publish(GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend");
}

void GfxRenderingAPIVulkan::PublishUpscalerCapabilities() {
    Step("PublishUpscalerCapabilities");
    const bool dlss = ngxVulkanReady_ && upscaler_.DlssAvailable();
    std::string text;
    if (dlss) {
        text = "Official NVIDIA NGX " + ngxVersion_ + " (DLSS SR / DLAA)";
    } else if (ngxVulkanReady_) {
        text = interop_.DlssUnavailableReason();
    } else {
        text = ngxUnavailableDetail_.empty() ? "Required NGX Vulkan extensions are unavailable" : ngxUnavailableDetail_;
    }
    Publish(GraphicsCapability::UpscalerDlss, dlss, text);
    if (dlss) {
        spdlog::info("WEXOR Vulkan DLSS ready: {}", text);
    } else {
        spdlog::info("WEXOR Vulkan DLSS unavailable: {}", text);
    }
    std::fprintf(stderr,
                 "KESTROWE_UPSCALERS nis=%d fsr=%d dlss=%d nis_reason=\"%s\" fsr_reason=\"%s\" dlss_detail=\"%s\"\n",
                 upscaler_.Available() ? 1 : 0, upscaler_.FsrAvailable() ? 1 : 0, dlss ? 1 : 0,
                 upscaler_.UnavailableReason().c_str(), interop_.FsrUnavailableReason().c_str(), text.c_str());
}

void GfxRenderingAPIVulkan::PublishPresentationCapabilities() {
    Step("PublishPresentationCapabilities");
    Publish(GraphicsCapability::Msaa2x, (msaaSampleCounts_ & VK_SAMPLE_COUNT_2_BIT) != 0,
            "2x color/depth sampling is unavailable");
    Publish(GraphicsCapability::Msaa4x, (msaaSampleCounts_ & VK_SAMPLE_COUNT_4_BIT) != 0,
            "4x color/depth sampling is unavailable");
    Publish(GraphicsCapability::Msaa8x, (msaaSampleCounts_ & VK_SAMPLE_COUNT_8_BIT) != 0,
            "8x color/depth sampling is unavailable");
    Publish(GraphicsCapability::MsaaDepthResolve, depthResolveMode_.has_value(),
            "multisampled depth resolve is unavailable");
    Publish(GraphicsCapability::VsyncOff, window_->CanDisableVsync(), "");
    Publish(GraphicsCapability::ExclusiveFullscreen, true, "");
    frameState_.vsync = SettingsRuntime().Snapshot().Presentation.VSync;
}

void GfxRenderingAPIVulkan::InitScenePasses() {
    Step("InteractiveGrassPass::Initialize");
    const VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    // The two native PICA render passes and the pass-shader compiler come with the native PICA shader
    // resources, so both scene passes build their pipelines against them now.
    const bool dynamicRendering = dynamicRendering_.Available();
    const VkRenderPass baseRenderPass = nativePicaTargets_.BaseRenderPass();
    const VkRenderPass guidedRenderPass = nativePicaTargets_.GuidedRenderPass();
    LogUnavailable(interactiveGrass_.Initialize(physicalDevice_, device_, interop_.passShaderCompiler, baseRenderPass,
                                                guidedRenderPass, samples, dynamicRendering, swapchain_.DepthFormat(),
                                                cacheFiles_.PipelineCache(), &releaseQueue_),
                   "WEXOR Vulkan interactive grass unavailable: {}", interactiveGrass_.UnavailableReason());
    worldDebugLines_.Initialize(physicalDevice_, device_, interop_.passShaderCompiler, baseRenderPass, guidedRenderPass,
                                samples, dynamicRendering, swapchain_.DepthFormat(), cacheFiles_.PipelineCache());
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
    if (instance_ == VK_NULL_HANDLE) {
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
        screenSpaceGi_.Shutdown();
        brixelizerGi_.Shutdown();
        brixelizerScene_.Shutdown();
        ShutdownImGuiBackend();
        sceneSurfaces_.Clear();
        resourceStates_.Clear();
        ShutdownPasses();
        DrainStartupPreparation();
        Step("ShutdownNriPicaComponents");
        pipelineBridge_.Shutdown();
        DestroyNativePicaGeometryResources();
        DestroyNativePicaShaderResources();
        DestroyNativePicaDisplayImages();
        displayImages_.Shutdown();
        textureImages_.Shutdown();
        nativePicaTargets_.memoryFillClears_.Shutdown();
        displayCopies_.Shutdown();
        rawCopyCapture_.Shutdown();
        rawCopyDerivation_.Shutdown();
        renderTargetInit_.Shutdown();
        renderTargetOwner_.Shutdown();
        DestroySwapchainResources();
        Step("ShutdownInterop");
        nriSwapchain_.Shutdown();
        interop_.Shutdown();
        gpuProfiler_.Shutdown();
        scanoutProbe_.Shutdown();
        DestroyLegacyResources();
        // The interop has released the captures' textures; the guest's deferred bytes no longer matter.
        Step("DestroyGpuTextureCopySurfaces");
        DestroyGpuTextureCopySurfaces(false);
        DestroyRawCopyEncodeResources();
        // What the steps after the frame resources released goes now, with the device idle.
        releaseQueue_.DestroyAll();
        gpuCopies_.Detach();
        legacyApi_.Detach();
        nativePicaTargets_.Detach();
        swapchain_.Detach();
        frameSync_.DestroyCommandPool();
        cacheFiles_.DestroyPipelineCache();
        Step("vkDestroyDevice");
        VulkanReleaseQueue::DestroyDeviceNow(device_);
        releaseQueue_.Bind(VK_NULL_HANDLE);
    }
    diagnostics_.EndFrame();
    diagnostics_.Flush();
    Step("vkDestroyInstance");
    if (surface_ != VK_NULL_HANDLE) {
        VulkanReleaseQueue::DestroySurfaceNow(instance_, surface_);
    }
    validation_.Shutdown();
    VulkanReleaseQueue::DestroyInstanceNow(instance_);
    ForgetRunState();
}

// The end-of-run statistics lines of the pipeline bridge and the native PICA path, then the pipeline
// cache files.
void GfxRenderingAPIVulkan::StorePipelineCache() {
    Step("StorePipelineCache");
    const Wexor::NriPicaPipelineStatistics statistics = pipelineBridge_.PipelineStatistics();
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
    gtao_.Shutdown();
    cacao_.Shutdown();
    sssr_.Shutdown();
    linearSceneColor_.Shutdown();
    motionVectors_.Shutdown();
    worldDebugLines_.Shutdown();
    smaa_.Shutdown();
    directionalShadows_.Shutdown();
    nativeUiOverlay_.Shutdown();
    taa_.Shutdown();
    mxao_.Shutdown();
    sceneComposite_.Shutdown();
    reflectionMaterialResolve_.Shutdown();
    reflectionIbl_.Shutdown();
    interactiveGrass_.Shutdown();
    hiZReflection_.Shutdown();
    hiZDepthPyramid_.Shutdown();
    textureUploads_.Shutdown();
    nriScanout_.Shutdown();
    dynamicRendering_.Shutdown();
    upscaler_.Shutdown();
    upscalerGuide_.Shutdown();
    upscalerOrientation_.Shutdown();
    // Its images are NRI-owned textures: they go before the interop context does.
    transientArena_.Shutdown();
    displayGraph_.ReleaseNativePicaSceneCompositionCanvas();
}

void GfxRenderingAPIVulkan::ForgetRunState() {
    frameSync_.Forget();
    frameState_ = FrameState{};
    swapchain_.Forget();
    submittedFrameNumber_ = {};
    presentWorker_.Reset();
    device_ = VK_NULL_HANDLE;
    physicalDevice_ = VK_NULL_HANDLE;
    surface_ = VK_NULL_HANDLE;
    instance_ = VK_NULL_HANDLE;
    graphicsQueue_ = VK_NULL_HANDLE;
    presentQueue_ = VK_NULL_HANDLE;
    depthResolveMode_.reset();
    msaaSampleCounts_ = 0;
    presentation_.Forget();
}

}  // namespace Frelk
