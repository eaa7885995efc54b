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
#include "frelk/backends/vulkan/core/VulkanFrameCycleSteps.h"
#include "frelk/backends/vulkan/core/VulkanLifecycleSteps.h"
#include "frelk/backends/vulkan/core/VulkanPicaSceneSteps.h"
#include "frelk/backends/vulkan/core/VulkanHostObjects.h"
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk {
namespace {

using Wexor::GraphicsCapability;
using Wexor::ShaderPreparationMode;

// The same count goes to the effect passes and to the scanout probe, so both are set up for an
// equal number of frames. Change it here rather than at either call.
constexpr std::uint32_t kFramesInFlight = 2;

// The match is exact and case-sensitive, and an unset variable never matches. A switch tested
// against "1" is therefore off by default, and the value "true" does not turn it on. A switch
// tested as not "0" is on by default, and the value "false" does not turn it off.
bool EnvironmentIs(const char* name, const char* expected) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, expected) == 0;
}

// The table lives in the process-wide settings runtime, not in this backend, so a later call for
// the same capability goes to the same place. The reason is taken by value so that callers can
// pass literals, references or built strings alike.
void Publish(GraphicsCapability capability, bool available, std::string reason) {
    Wexor::GraphicsSettingsRuntime::Instance().SetCapability(capability, available, std::move(reason));
}

// Logs "<message>: <reason>" when a component failed to initialise.
void LogUnavailable(bool initialised, const char* message, const std::string& reason) {
    // The format string arrives as a runtime pointer, so fmt cannot check it at compile time and
    // needs fmt::runtime. The message has to carry a single {} for the reason. A failed component
    // is only logged at info level, and Init carries on without it.
    if (!initialised) {
        spdlog::info(fmt::runtime(message), reason);
    }
}

// Sizes the shader preparation queue to a quarter of the hardware threads, held between 1 and 3,
// so that preparation leaves most of the processor to the rest of the program.
std::uint32_t PreparationWorkerCount() {
    const std::uint32_t threads = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, and that falls into the first
    // case and gives 1. Worked values: 3 threads give 1, 8 give 2, 12 give 3, and 16 would give 4
    // but is capped at 3.
    return threads < 4 ? 1 : std::min(threads / 4, 3u);
}

}  // namespace

// Construction wires the parts together by reference; the instance, surface and device come later,
// in Init. Members are initialised in the order the class declares them, not in the order of this
// list, so moving a declaration can change which parts exist when another one is built. The window
// pointer is stored unchecked here and tested by Init.
GfxRenderingAPIVulkan::GfxRenderingAPIVulkan(GfxWindowBackendSDL2* window)
    : window_(window),
      vulkanDevice_{releaseQueue_, validation_, validationTelemetry_},
      swapchain_{releaseQueue_, static_cast<NativePicaDeviceImages&>(*this)},
      frameSync_{releaseQueue_},
      commonResources_{vulkanDevice_, releaseQueue_, frameSync_, frameState_, swapchain_, effectPasses_.interop_},
      surfaceCalibrationTrace_{EnvironmentIs("KESTROWE_SURFACE_CALIBRATION_TRACE", "1")},
      diagnostics_(WexorVulkanDiagnosticsConfig::FromEnvironment()),
      scanoutProbe_{releaseQueue_},
      gpuCopies_{shaderResolution_},
      legacyApi_{shaderResolution_},
      picaTextureUploads_{effectPasses_.textureImages_, effectPasses_.textureUploads_, diagnostics_},
      picaTextureCache_{releaseQueue_,
                        effectPasses_.textureImages_,
                        effectPasses_.textureUploads_,
                        effectPasses_.rawCopyDerivation_,
                        effectPasses_.interop_,
                        picaTextureUploads_},
      displayGraph_{releaseQueue_,
                    effectPasses_.displayImages_,
                    effectPasses_.displayCopies_,
                    effectPasses_.resourceStates_,
                    effectPasses_.interop_,
                    effectPasses_.sceneSurfaces_},
      picaPipelines_{releaseQueue_, effectPasses_.pipelineBridge_, shaderResolution_, nativePicaTotals_},
      nativePicaTargets_{releaseQueue_,
                         effectPasses_.displayCopies_,
                         effectPasses_.resourceStates_,
                         effectPasses_.sceneSurfaces_,
                         effectPasses_.interop_,
                         effectPasses_.renderTargetOwner_},
      drawRecorder_{releaseQueue_, effectPasses_.interop_},
      cacheFiles_{releaseQueue_, effectPasses_.interop_, effectPasses_.pipelineBridge_},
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
    // The host objects come first because AttachParts dereferences hosts_ for nearly every part,
    // and lifecycleSteps_ must exist before AttachParts can be called on it.
    hosts_ = std::make_unique<HostObjects>(*this);
    frameCycleSteps_ = std::make_unique<FrameCycleSteps>(*this);
    lifecycleSteps_ = std::make_unique<LifecycleSteps>(*this);
    picaSceneSteps_ = std::make_unique<PicaSceneSteps>(*this);
    lifecycleSteps_->AttachParts();
    // The size is asked of the window at each call, so a resize shows up without any notification.
    // GetDimensions also returns the position, which is dropped. The lambda captures this and
    // needs a non-null window_, which Init checks before it does any work.
    windowSize_ = [this] {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        window_->GetDimensions(&width, &height, &x, &y);
        return VkExtent2D{width, height};
    };
}

// The parts get their references and host objects, in this order, once the host objects exist.
void GfxRenderingAPIVulkan::LifecycleSteps::AttachParts() {
    // Several parts are attached in two stages. This stage hands over hosts and sibling parts,
    // which exist from construction on. Init makes a second Attach call with the device handles on
    // legacyApi_, nativePicaTargets_ and gpuCopies_, and Shutdown detaches those three again
    // before the device is destroyed.
    backend_.legacyApi_.Attach(backend_.releaseQueue_, backend_.hosts_->legacyHost);
    backend_.AttachLegacyFront(backend_.legacyApi_, backend_.hosts_->legacyHost, backend_.releaseQueue_);
    // None of these effect passes has been initialised at this point. The display graph receives
    // the pass objects themselves, and whether a pass can be used is settled later, when Init
    // brings it up. The order of the braces has to match the fields of the aggregate that Attach
    // takes.
    backend_.displayGraph_.Attach({backend_.diagnostics_,
                                   backend_.gpuProfiler_,
                                   backend_.effectPasses_.frameEffectCache_,
                                   backend_.sceneState_.mainSceneView_,
                                   backend_.frameSettings_.renderingSettings_,
                                   backend_.effectPasses_.motionVectors_,
                                   backend_.effectPasses_.hiZDepthPyramid_,
                                   backend_.effectPasses_.linearSceneColor_,
                                   backend_.effectPasses_.taa_,
                                   backend_.effectPasses_.smaa_,
                                   backend_.effectPasses_.upscaler_,
                                   backend_.effectPasses_.upscalerGuide_,
                                   backend_.effectPasses_.scriptedUpscaler_,
                                   backend_.effectPasses_.scriptedUpscalerGuide_,
                                   backend_.sceneState_.mainSceneFrame_,
                                   backend_.sceneState_.temporalHistories_,
                                   backend_.effectPasses_.screenSpaceGi_,
                                   backend_.effectPasses_.gtao_,
                                   backend_.effectPasses_.cacao_,
                                   backend_.effectPasses_.mxao_,
                                   backend_.effectPasses_.sssr_,
                                   backend_.effectPasses_.hiZReflection_,
                                   backend_.effectPasses_.reflectionIbl_,
                                   backend_.effectPasses_.reflectionMaterialResolve_,
                                   backend_.effectPasses_.sceneComposite_,
                                   backend_.effectPasses_.brixelizerGi_,
                                   backend_.geometryGuideFallback_,
                                   backend_.effectPasses_.nativeUiOverlay_,
                                   backend_.effectPasses_.nriScanout_,
                                   backend_.effectPasses_.transientArena_,
                                   backend_.effectPasses_.brixelizerScene_,
                                   backend_.hosts_->displayGraphHost,
                                   backend_.drawRecorder_.compositionSchedule_,
                                   backend_.nativePicaTargets_});
    backend_.nativePicaTargets_.Attach({backend_.diagnostics_, backend_.gpuProfiler_,
                                        backend_.effectPasses_.dynamicRendering_,
                                        backend_.effectPasses_.renderTargetInit_, backend_.hosts_->targetsHost});
    // The uploads and the cache get the same host object, and the cache was already given the
    // uploads at construction.
    backend_.picaTextureUploads_.Attach(backend_.hosts_->textureCacheHost);
    backend_.picaTextureCache_.Attach(backend_.hosts_->textureCacheHost);
    backend_.drawRecorder_.water_.Attach(backend_.hosts_->drawRecorderHost);
    // The recorder's sub-parts share one drawRecorderHost. The recorder itself is attached after
    // them, so its parts are already connected when its own Attach runs.
    backend_.drawRecorder_.sequencePreparation_.Attach(backend_.hosts_->drawRecorderHost, backend_.diagnostics_,
                                                       backend_.sceneState_.casterSceneFrame_);
    backend_.drawAnchors_.Attach(backend_.hosts_->drawAnchorsHost);
    backend_.picaPipelines_.AttachDiagnostics(backend_.diagnostics_);
    backend_.drawRecorder_.sceneRecords_.Attach(
        {backend_.hosts_->drawRecorderHost, backend_.diagnostics_, backend_.effectPasses_.compiledEffectGraph_,
         backend_.effectPasses_.directionalShadowBarrierPlan_, backend_.effectPasses_.geometryProviderPlan_,
         backend_.effectPasses_.geometryProviderLedger_, backend_.effectPasses_.brixelizerScene_,
         backend_.sceneState_.picaTemporalHistory_, backend_.frameSettings_.renderingSettings_,
         backend_.sceneState_.mainSceneFrame_, backend_.sceneState_.mainSceneView_,
         backend_.sceneState_.scenePublication_});
    backend_.drawRecorder_.commandRecording_.Attach(backend_.hosts_->drawRecorderHost, backend_.diagnostics_,
                                                    backend_.effectPasses_.pipelineBridge_);
    backend_.drawRecorder_.geometryPhase_.Attach(backend_.hosts_->drawRecorderHost,
                                                 backend_.effectPasses_.pipelineBridge_,
                                                 backend_.frameSettings_.renderingSettings_);
    backend_.drawRecorder_.targetMapping_.Attach(
        backend_.hosts_->drawRecorderHost, backend_.diagnostics_, backend_.effectPasses_.dynamicRendering_,
        backend_.effectPasses_.pipelineBridge_, backend_.sceneState_.mainSceneFrame_);
    backend_.drawRecorder_.lighting_.Attach(backend_.hosts_->drawRecorderHost, backend_.diagnostics_);
    backend_.drawRecorder_.textures_.Attach(backend_.hosts_->drawRecorderHost, backend_.diagnostics_);
    backend_.drawRecorder_.Attach(backend_.hosts_->drawRecorderHost, backend_.diagnostics_,
                                  backend_.surfaceCalibrationTrace_, backend_.sceneState_.picaTemporalHistory_,
                                  backend_.sceneState_.casterSceneFrame_);
    // The copy passes reach into both texture parts, so this comes after picaTextureUploads_ and
    // picaTextureCache_ have received their host.
    backend_.gpuCopies_.Attach(
        GpuTextureCopyPasses{backend_.effectPasses_.interop_, backend_.effectPasses_.rawCopyCapture_,
                             backend_.effectPasses_.rawCopyDerivation_, backend_.effectPasses_.textureUploads_,
                             backend_.picaTextureUploads_, backend_.picaTextureCache_, backend_.hosts_->gpuCopiesHost});
}

GfxRenderingAPIVulkan::~GfxRenderingAPIVulkan() {
    // Shutdown returns early when there is no Vulkan instance, before it gets to
    // StopPresentWorker. The separate Stop below covers that path.
    Shutdown();
    presentWorker_.Stop();  // a worker is never left running, even on a backend that never had a device
}

// Reports a step to the optional observer. Nearly all calls come just before the work they name,
// so when a step throws, the last name reported is the step that failed.
void GfxRenderingAPIVulkan::Step(std::string_view name) const {
    if (lifecycleObserver_) {
        lifecycleObserver_(name);
    }
}

// Brings the backend up in one pass, in which later steps use handles and formats made by earlier
// ones. A second call on an initialised backend does nothing. Missing optional features are logged
// or published as unavailable, while a wrong or missing window throws.
void GfxRenderingAPIVulkan::Init() {
    if (frameState_.initialized) {
        return;
    }
    // Both window checks run before any Vulkan object is made. A throw from here leaves no
    // instance, so Shutdown has nothing to take down.
    if (window_ == nullptr || !window_->UsesVulkan()) {
        throw std::runtime_error("Vulkan renderer was paired with a non-Vulkan SDL backend");
    }
    if (window_->GetNativeWindow() == nullptr) {
        // SDL keeps the text of its last error, so it is read at once, before another SDL call can
        // replace it.
        throw std::runtime_error(std::string("SDL Vulkan window creation failed: ") + SDL_GetError());
    }
    Step("ReloadFromEnvironment");
    // The constructor already read the diagnostics settings from the environment. Reading them
    // again picks up variables that were set between construction and Init.
    diagnostics_.ReloadFromEnvironment();
    validationTelemetry_.Reset();
    ConfigureNativePicaAotShaders();
    // getenv returns null for an unset variable, so the parser also picks the default mode. The
    // result is only a request: it is passed to device creation, and SettlePreparationMode may
    // replace it once the device's features are known.
    shaderPreparationMode_ = Wexor::ParseShaderPreparationMode(std::getenv("KESTROWE_SHADER_PREPARATION"));

    Step("CreateInstance");
    vulkanDevice_.CreateInstance(window_->GetNativeWindow());
    Step("CreateSurface");
    // The surface has to exist before a device is picked, because in Vulkan the ability to present
    // depends on the device, the queue family and the surface together.
    vulkanDevice_.CreateSurface(window_->GetNativeWindow());
    Step("PickPhysicalDevice");
    vulkanDevice_.PickPhysicalDevice();
    Step("CreateLogicalDevice");
    diagnostics_.SetVulkanAdapter(vulkanDevice_.CreateLogicalDevice(shaderPreparationMode_));
    const VkPhysicalDevice physicalDevice = vulkanDevice_.PhysicalDevice();
    const VulkanDeviceChoice& chosen = vulkanDevice_.Choice();
    Step("CreatePipelineCache");
    // The cache store is attached and the pipeline cache created before the parts below are
    // attached, because three of them receive the VkPipelineCache handle by value. Attached
    // earlier, they would hold a null handle.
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

    // Needs cacheFiles_ to be attached already, because the pipeline bridge loads its stored cache
    // through it.
    lifecycleSteps_->InitNriComponents();
    Step("LoadDlssFeatureRecord");
    cacheFiles_.LoadDlssFeatureRecord();
    const std::string grassDirectory = VulkanCacheFileStore::ShaderCacheDirectory();
    // An empty directory means there is no place for cache files, and the grass pass then gets no
    // cache directory. It is set here, ahead of InitScenePasses, so that the pass knows its
    // directory before it is initialised.
    if (!grassDirectory.empty()) {
        effectPasses_.interactiveGrass_.SetCacheDirectory(
            (std::filesystem::path(grassDirectory) / "grass_placements_v1").string());
    }
    const std::string signatureDirectory = VulkanCacheFileStore::ShaderCacheDirectory();
    if (!signatureDirectory.empty()) {
        // The signature store is set on a process-wide cache, not on a member of this backend, so
        // it stays configured after this object is gone.
        Wexor::GrassTextureSourceCache::Instance().SetSignatureStore(
            (std::filesystem::path(signatureDirectory) / "grass_texture_signatures.bin").string());
    }
    // The next steps depend on each other. Settling the mode asks the pipeline bridge, which
    // InitNriComponents set up. Publishing asks the passes whether they are available, so it has
    // to follow their initialisation; published earlier, the table would describe passes that had
    // not been tried yet.
    lifecycleSteps_->SettlePreparationMode();
    lifecycleSteps_->InitNriPicaComponents();
    lifecycleSteps_->InitEffectPasses();
    lifecycleSteps_->PublishCapabilities();
    lifecycleSteps_->PublishUpscalerCapabilities();
    lifecycleSteps_->PublishPresentationCapabilities();

    CreateSyncObjects();
    CreateSwapchainResources();
    Step("NriPicaScanoutPass::Initialize");
    // Configure needs the swapchain's format, so this follows CreateSwapchainResources. The &&
    // skips Configure when Initialize has failed.
    const bool scanout = effectPasses_.nriScanout_.Initialize(device_, effectPasses_.interop_) &&
                         effectPasses_.nriScanout_.Configure(swapchain_.Format());
    LogUnavailable(scanout, "WEXOR Vulkan NRI PICA scanout unavailable: {}",
                   effectPasses_.nriScanout_.UnavailableReason());
    CreateShaderResources();
    Step("PicaDynamicRenderingScope::Initialize");
    // On by default where the device supports it. The variable can only turn it off: the value "0"
    // clears the request, and no value can enable it on a device without the feature. Initialize
    // runs in both cases and is told the outcome.
    const bool dynamicRenderingRequested =
        chosen.features.dynamicRendering && !EnvironmentIs("WEXOR_GRAPHICS_PICA_DYNAMIC_RENDERING", "0");
    LogUnavailable(effectPasses_.dynamicRendering_.Initialize(
                       device_, &effectPasses_.interop_, swapchain_.DepthFormat(),
                       chosen.depthResolveMode.value_or(VK_RESOLVE_MODE_NONE), dynamicRenderingRequested),
                   "WEXOR Vulkan PICA dynamic rendering unavailable: {}",
                   effectPasses_.dynamicRendering_.UnavailableReason());
    // These two are published as unavailable whatever the device supports, with a fixed reason
    // instead of one asked from a pass.
    Publish(GraphicsCapability::BrixelizerGi, false, "experimental, not part of this build");
    Publish(GraphicsCapability::ScreenSpaceGi, false, "experimental, not part of this build");
    // Besides the shader resources made above, this needs the swapchain's depth format, so it
    // cannot move ahead of CreateSwapchainResources.
    lifecycleSteps_->InitScenePasses();
    Step("CreateFrameResources");
    commonResources_.CreateFrameResources();
    scanoutProbe_.Initialize(physicalDevice, device_, kFramesInFlight);
    gpuProfiler_.Initialize(physicalDevice, device_, chosen.graphicsQueueFamily, diagnostics_.Enabled());
    CreateFallbackTexture();
    // The thread starts after all the creation steps above, so a throw from one of them leaves no
    // present thread started by this call.
    StartPresentWorker();
    Step("Initialized");
    // Set last, so a throw anywhere above leaves it false. Shutdown therefore tests the instance
    // and device handles instead of this flag, which lets it take down a bring-up that stopped
    // halfway.
    frameState_.initialized = true;
    diagnostics_.Flush();
}

// Sets up the interop context first, then the swapchain and the pipeline bridge. The validation
// telemetry is passed as a pointer that is null when validation is off.
void GfxRenderingAPIVulkan::LifecycleSteps::InitNriComponents() {
    backend_.Step("NriInteropContext::Initialize");
    const VulkanDeviceChoice& chosen = backend_.vulkanDevice_.Choice();
    const VulkanDeviceFeatures& features = chosen.features;
    backend_.effectPasses_.InitInterop(
        {backend_.vulkanDevice_.Instance(), backend_.vulkanDevice_.PhysicalDevice(), backend_.device_,
         chosen.graphicsQueueFamily, features.synchronization2, features.dynamicRendering, features.nis, features.fsr,
         features.pipelineLibraries, backend_.validation_.Enabled() ? &backend_.validationTelemetry_ : nullptr},
        [this] {
            // The flush goes before the wait because vkDeviceWaitIdle covers only work already
            // submitted. In the opposite order, anything the flush submits could still be running
            // when the callback reports the device as idle.
            backend_.gpuCopies_.FlushGpuTextureCopyPrefix(backend_.gpuCopies_.CurrentFrame());
            // The wait can fail, for example when the device is lost. The callback then returns
            // false, so its caller can tell that case from a real idle device.
            return vkDeviceWaitIdle(backend_.device_) == VK_SUCCESS;
        });
    backend_.Step("NriSwapchain::Initialize");
    backend_.effectPasses_.InitNriSwapchain(features.surfaceCapabilities2, chosen.sharedPresentFamily,
                                            backend_.diagnostics_);
    backend_.Step("NriPicaPipelineBridge::Initialize");
    // The loader is passed as a callback, so the stored cache is read when InitPipelineBridge asks
    // for it, not while its arguments are being built.
    backend_.effectPasses_.InitPipelineBridge(features.allPipelineLibraries, features.pipelineLibraries,
                                              [this] { return backend_.cacheFiles_.LoadNriPipelineCache(); });
}

// Turns the requested preparation mode into one this device can carry out, then makes the worker
// queue if that mode needs one. It has to run after the pipeline bridge is initialised, since it
// asks the bridge whether owned draws are enabled.
void GfxRenderingAPIVulkan::LifecycleSteps::SettlePreparationMode() {
    backend_.Step("SettlePreparationMode");
    const VulkanDeviceFeatures& features = backend_.vulkanDevice_.Choice().features;
    const bool deferred = backend_.shaderPreparationMode_ == ShaderPreparationMode::Hybrid ||
                          backend_.shaderPreparationMode_ == ShaderPreparationMode::Uber;
    // Hybrid and Uber need both pipeline libraries and owned draws; with either missing, the mode
    // becomes Complete. Example: Hybrid with libraries present but owned draws off gives !(true &&
    // false), which is true, so Complete is chosen. Sync and Complete pass through unchanged.
    if (deferred && !(features.pipelineLibraries && backend_.effectPasses_.pipelineBridge_.OwnedDrawsEnabled())) {
        backend_.shaderPreparationMode_ = ShaderPreparationMode::Complete;
    }
    // Tested after the fallback, so a Hybrid request lowered to Complete still gets its queue.
    // Sync creates none, and a queue that already exists is kept.
    if (backend_.shaderPreparationMode_ != ShaderPreparationMode::Sync &&
        !backend_.startupPreparation_.preparationQueue_) {
        backend_.startupPreparation_.preparationQueue_ =
            std::make_unique<RendererDuomar::PicaPreparationQueue>(PreparationWorkerCount());
    }
    // Reports the settled mode, not the requested one. With no queue, threads is 0.
    std::fprintf(stderr, "KESTROWE_SHADER_PREPARATION mode=%s threads=%u libraries=%u all_libraries=%u\n",
                 Wexor::ShaderPreparationModeName(backend_.shaderPreparationMode_),
                 backend_.startupPreparation_.preparationQueue_
                     ? backend_.startupPreparation_.preparationQueue_->WorkerCount()
                     : 0u,
                 features.pipelineLibraries ? 1u : 0u, features.allPipelineLibraries ? 1u : 0u);
}

void GfxRenderingAPIVulkan::LifecycleSteps::InitNriPicaComponents() {
    backend_.Step("NriPicaComponents::Initialize");
    // The fill clears are a member of nativePicaTargets_ but are set up through the effect passes.
    // Shutdown hands the same object to ShutdownNriPicaComponents, so the two calls must stay
    // paired.
    backend_.effectPasses_.InitNriPicaComponents(backend_.nativePicaTargets_.memoryFillClears_);
}

void GfxRenderingAPIVulkan::LifecycleSteps::InitEffectPasses() {
    backend_.Step("EffectPasses::Initialize");
    backend_.effectPasses_.InitEffectPasses(backend_.vulkanDevice_.PhysicalDevice(), backend_.device_, kFramesInFlight);
}

// Copies the state of the passes into the capability table as it is at this moment. Nothing here
// watches for later changes, so a pass that changes its availability afterwards has to be
// published again.
void GfxRenderingAPIVulkan::LifecycleSteps::PublishCapabilities() {
    backend_.Step("PublishCapabilities");
    Publish(GraphicsCapability::Nri, backend_.effectPasses_.interop_.Available(),
            backend_.effectPasses_.interop_.UnavailableReason());
    Publish(GraphicsCapability::DirectionalShadows, backend_.effectPasses_.directionalShadows_.Available(),
            backend_.effectPasses_.directionalShadows_.UnavailableReason());
    // These are published as available without asking a pass, so they carry no reason.
    for (const GraphicsCapability always :
         {GraphicsCapability::SampledColor, GraphicsCapability::SampledDepth, GraphicsCapability::NormalGuide,
          GraphicsCapability::MaterialGuide, GraphicsCapability::ModernSurfaceLighting}) {
        Publish(always, true, "");
    }
    Publish(GraphicsCapability::Cacao, backend_.effectPasses_.cacao_.Available(),
            backend_.effectPasses_.cacao_.UnavailableReason());
    Publish(GraphicsCapability::Mxao, backend_.effectPasses_.mxao_.Available(),
            backend_.effectPasses_.mxao_.UnavailableReason());
    Publish(GraphicsCapability::MotionVectors, backend_.effectPasses_.motionVectors_.Available(),
            backend_.effectPasses_.motionVectors_.UnavailableReason());
    // Temporal history needs both motion vectors and TAA. When TAA is missing its reason is shown,
    // even if motion vectors are missing too; the motion vector reason is used only when TAA is
    // available.
    Publish(GraphicsCapability::TemporalHistory,
            backend_.effectPasses_.motionVectors_.Available() && backend_.effectPasses_.taa_.Available(),
            backend_.effectPasses_.taa_.Available() ? backend_.effectPasses_.motionVectors_.UnavailableReason()
                                                    : backend_.effectPasses_.taa_.UnavailableReason());
    Publish(GraphicsCapability::LinearSceneColor, backend_.effectPasses_.linearSceneColor_.Available(),
            backend_.effectPasses_.linearSceneColor_.UnavailableReason());
    Publish(GraphicsCapability::Smaa1x, backend_.effectPasses_.smaa_.Available(),
            backend_.effectPasses_.smaa_.UnavailableReason());
    // Reflections need every pass of their chain; the reason is the first one missing.
    const auto link = [](const auto& pass) {
        // Keeps a pointer to the reason, so UnavailableReason has to return a reference to a
        // string that outlives this method's use of it. The text is copied only for the link that
        // turns out to be missing.
        return std::pair<bool, const std::string*>{pass.Available(), &pass.UnavailableReason()};
    };
    // The order of the array decides which reason is shown. If linear scene colour and the
    // reflection IBL are both missing, find_if stops at the second entry and the linear scene
    // colour reason is published.
    const std::array<std::pair<bool, const std::string*>, 4> sssrChain = {
        link(backend_.effectPasses_.motionVectors_), link(backend_.effectPasses_.linearSceneColor_),
        link(backend_.effectPasses_.reflectionIbl_), link(backend_.effectPasses_.reflectionMaterialResolve_)};
    const auto missing = std::find_if(sssrChain.begin(), sssrChain.end(), [](const auto& pass) { return !pass.first; });
    bool sssrReady = backend_.effectPasses_.sssr_.Available();
    std::string sssrReason;
    // A failure of the SSSR pass itself takes precedence over the chain. Only when the pass is
    // available does a missing link turn the result to false and supply the reason.
    if (!sssrReady) {
        sssrReason = backend_.effectPasses_.sssr_.UnavailableReason();
    } else if (missing != sssrChain.end()) {
        sssrReady = false;
        sssrReason = *missing->second;
    }
    Publish(GraphicsCapability::FidelityFxSssr, sssrReady, sssrReason);
    Publish(GraphicsCapability::UpscalerNis, backend_.effectPasses_.upscaler_.Available(),
            backend_.effectPasses_.upscaler_.UnavailableReason());
    // Availability comes from the upscaler but the reason comes from the interop, so the two
    // values have different sources.
    Publish(GraphicsCapability::UpscalerFsr, backend_.effectPasses_.upscaler_.FsrAvailable(),
            backend_.effectPasses_.interop_.FsrUnavailableReason());
    Publish(GraphicsCapability::UpscalerXess, false, "NRI XeSS is unavailable on the Vulkan backend");
}

void GfxRenderingAPIVulkan::LifecycleSteps::PublishUpscalerCapabilities() {
    backend_.Step("PublishUpscalerCapabilities");
    const VulkanNgxSupport& ngx = backend_.vulkanDevice_.Choice().ngx;
    // Both halves are needed: NGX support found on the chosen device, and an upscaler that came up
    // with DLSS. The branches below tell the cases apart, so the text names the half that failed.
    const bool dlss = ngx.ready && backend_.effectPasses_.upscaler_.DlssAvailable();
    std::string text;
    if (dlss) {
        text = "Official NVIDIA NGX " + ngx.version + " (DLSS SR / DLAA)";
    } else if (ngx.ready) {
        text = backend_.effectPasses_.interop_.DlssUnavailableReason();
    } else {
        // The device's own detail is preferred; the general sentence stands in only when that
        // detail is empty.
        text = ngx.unavailableDetail.empty() ? "Required NGX Vulkan extensions are unavailable" : ngx.unavailableDetail;
    }
    // Here the text is published in both cases. When DLSS is available it describes the NGX
    // version instead of a reason for absence.
    Publish(GraphicsCapability::UpscalerDlss, dlss, text);
    if (dlss) {
        spdlog::info("WEXOR Vulkan DLSS ready: {}", text);
    } else {
        spdlog::info("WEXOR Vulkan DLSS unavailable: {}", text);
    }
    // The same state as one key=value line on stderr. The dlss_detail field holds the version text
    // when dlss=1 and the reason when dlss=0.
    std::fprintf(
        stderr, "KESTROWE_UPSCALERS nis=%d fsr=%d dlss=%d nis_reason=\"%s\" fsr_reason=\"%s\" dlss_detail=\"%s\"\n",
        backend_.effectPasses_.upscaler_.Available() ? 1 : 0, backend_.effectPasses_.upscaler_.FsrAvailable() ? 1 : 0,
        dlss ? 1 : 0, backend_.effectPasses_.upscaler_.UnavailableReason().c_str(),
        backend_.effectPasses_.interop_.FsrUnavailableReason().c_str(), text.c_str());
}

void GfxRenderingAPIVulkan::LifecycleSteps::PublishPresentationCapabilities() {
    backend_.Step("PublishPresentationCapabilities");
    const VulkanDeviceChoice& chosen = backend_.vulkanDevice_.Choice();
    // The mask has one bit per sample count, and each level is tested alone, so a higher level
    // does not imply a lower one. A mask of 5, the bits for 1 and 4 samples, publishes 4x as
    // available and 2x and 8x as unavailable. The reason text is passed either way, so readers
    // must go by the flag.
    Publish(GraphicsCapability::Msaa2x, (chosen.msaaSampleCounts & VK_SAMPLE_COUNT_2_BIT) != 0,
            "2x color/depth sampling is unavailable");
    Publish(GraphicsCapability::Msaa4x, (chosen.msaaSampleCounts & VK_SAMPLE_COUNT_4_BIT) != 0,
            "4x color/depth sampling is unavailable");
    Publish(GraphicsCapability::Msaa8x, (chosen.msaaSampleCounts & VK_SAMPLE_COUNT_8_BIT) != 0,
            "8x color/depth sampling is unavailable");
    // The same optional is read again in Init, where an empty value becomes VK_RESOLVE_MODE_NONE
    // for dynamic rendering.
    Publish(GraphicsCapability::MsaaDepthResolve, chosen.depthResolveMode.has_value(),
            "multisampled depth resolve is unavailable");
    Publish(GraphicsCapability::VsyncOff, backend_.window_->CanDisableVsync(), "");
    Publish(GraphicsCapability::ExclusiveFullscreen, true, "");
    // The frame state takes its vsync setting here, ahead of CreateSwapchainResources in Init, so
    // the value is in place before the swapchain resources are made.
    backend_.frameState_.vsync = backend_.frameSettings_.SettingsRuntime().Snapshot().Presentation.VSync;
}

void GfxRenderingAPIVulkan::LifecycleSteps::InitScenePasses() {
    backend_.Step("InteractiveGrassPass::Initialize");
    // The two native PICA render passes and the pass-shader compiler come with the native PICA shader
    // resources, so both scene passes build their pipelines against them now.
    backend_.effectPasses_.InitScenePasses(
        {backend_.vulkanDevice_.PhysicalDevice(), backend_.device_, backend_.nativePicaTargets_.BaseRenderPass(),
         backend_.nativePicaTargets_.GuidedRenderPass(), backend_.swapchain_.DepthFormat(),
         backend_.cacheFiles_.PipelineCache(), &backend_.releaseQueue_});
}

// Waits for the startup threads and empties the list, so a repeated call finds nothing to do. The
// joinable test matters because join throws on a thread that is not joinable, and the joins come
// before clear because destroying a running std::thread ends the program.
void GfxRenderingAPIVulkan::JoinStartupPreparation() {
    for (std::thread& thread : startupPreparation_.preparationThreads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    startupPreparation_.preparationThreads_.clear();
}

void GfxRenderingAPIVulkan::LifecycleSteps::DrainStartupPreparation() {
    backend_.Step("DrainStartupPreparation");
    // The startup threads are joined before the queue is drained, so none of them is still running
    // while the queue empties. In Sync mode there may be no queue, hence the null test.
    backend_.JoinStartupPreparation();
    if (backend_.startupPreparation_.preparationQueue_) {
        backend_.startupPreparation_.preparationQueue_->Drain();
    }
}

// Takes down whatever Init managed to create, going by the instance and device handles. An
// instance without a device, as left by a throw before CreateLogicalDevice finished, skips the
// whole device block and goes on to the diagnostics and the instance.
void GfxRenderingAPIVulkan::Shutdown() {
    // Runs ahead of the instance test, so it also happens for a backend that never created an
    // instance.
    FinishNativePicaAotShaders();
    if (vulkanDevice_.Instance() == VK_NULL_HANDLE) {
        return;
    }
    // The end of the run: the skipped draws have no member in the run summary.
    WriteNativePicaDrawSkipLines(stderr, drawRecorder_.skippedPicaDraws_);
    Step("Shutdown");
    if (device_ != VK_NULL_HANDLE) {
        // The presents are finished and the worker stopped before vkDeviceWaitIdle, because Vulkan
        // requires that no other thread uses the device's queues during that call. The later steps
        // then destroy objects the GPU has finished with.
        WaitForAllPresents();
        StopPresentWorker();
        vkDeviceWaitIdle(device_);
        lifecycleSteps_->AbandonOpenFrame();
        lifecycleSteps_->DrainStartupPreparation();
        // Placed after the first drain, so pipelines finished by the preparation workers are
        // counted, and before the bridge is shut down, since the statistics are read from it.
        StorePipelineCache();
        Step("ShutdownSceneState");
        effectPasses_.ShutdownSceneState();
        ShutdownImGuiBackend();
        effectPasses_.ClearSurfaceState();
        lifecycleSteps_->ShutdownPasses();
        // A second drain, after the passes are gone and right before the bridge shuts down, so
        // that no preparation job left or added since the first one runs against a closed bridge.
        lifecycleSteps_->DrainStartupPreparation();
        Step("ShutdownNriPicaComponents");
        effectPasses_.pipelineBridge_.Shutdown();
        DestroyNativePicaGeometryResources();
        DestroyNativePicaShaderResources();
        displayGraph_.DestroyNativePicaDisplayImages();
        effectPasses_.ShutdownNriPicaComponents(nativePicaTargets_.memoryFillClears_);
        // The swapchain resources go while the interop is still up; the NRI swapchain and the
        // interop follow.
        DestroySwapchainResources();
        Step("ShutdownInterop");
        effectPasses_.ShutdownNriSwapchainAndInterop();
        gpuProfiler_.Shutdown();
        scanoutProbe_.Shutdown();
        lifecycleSteps_->DestroyLegacyResources();
        // The interop has released the captures' textures; the guest's deferred bytes no longer matter.
        Step("DestroyGpuTextureCopySurfaces");
        gpuCopies_.DestroyGpuTextureCopySurfaces(PicaPhysicalMemory(), false);
        Step("DestroyRawCopyEncodeResources");
        gpuCopies_.DestroyRawCopyEncodeResources();
        // What the steps after the frame resources released goes now, with the device idle.
        releaseQueue_.DestroyAll();
        // These parts hold device handles from Init. They are detached once their resources are
        // destroyed and before the device goes, so they keep no handle to a dead device.
        gpuCopies_.Detach();
        legacyApi_.Detach();
        nativePicaTargets_.Detach();
        swapchain_.Detach();
        // The command pool, the pipeline cache and the other children of the device have to be
        // destroyed before the device itself. Destroying the pool also frees its command buffers.
        // The contents of the pipeline cache were already stored by StorePipelineCache above.
        frameSync_.DestroyCommandPool();
        cacheFiles_.DestroyPipelineCache();
        Step("vkDestroyDevice");
        vulkanDevice_.DestroyDevice();
    }
    // Outside the device block, so the diagnostics are closed and written even when no device was
    // ever created.
    diagnostics_.EndFrame();
    diagnostics_.Flush();
    Step("vkDestroyInstance");
    vulkanDevice_.DestroyInstance();
    lifecycleSteps_->ForgetRunState();
}

// The end-of-run statistics lines of the pipeline bridge and the native PICA path, then the pipeline
// cache files.
void GfxRenderingAPIVulkan::StorePipelineCache() {
    Step("StorePipelineCache");
    // The statistics are taken once, so the diagnostics record and the stderr line show the same
    // figures.
    const Wexor::NriPicaPipelineStatistics statistics = effectPasses_.pipelineBridge_.PipelineStatistics();
    diagnostics_.SetNriPipelineStatistics(statistics.initialCacheBytes, statistics.creationAttempts, statistics.created,
                                          statistics.creationNanoseconds);
    diagnostics_.Flush();
    std::fputs(FormatNriPipelineStatisticsLine(statistics).c_str(), stderr);
    std::fputs(FormatNativePicaRunTotals(nativePicaTotals_).c_str(), stderr);
    cacheFiles_.StorePipelineCaches();
}

// Closes a frame that was still being recorded when Shutdown came. Without an active frame it does
// nothing.
void GfxRenderingAPIVulkan::LifecycleSteps::AbandonOpenFrame() {
    if (!backend_.frameState_.frameActive) {
        return;
    }
    const VkCommandBuffer commandBuffer = backend_.frameSync_.frameCommandBuffers_[backend_.frameState_.frameSlot];
    // The open passes are ended first, because Vulkan does not allow a command buffer to be ended
    // inside a render pass. The encode pass and the native pass have their own end calls; the
    // frame's own render pass is tracked by renderPassOpen and ended below.
    backend_.EndWexorShadow2dDepthEncodePass();
    backend_.EndNativePicaRenderPass();
    if (backend_.frameState_.renderPassOpen) {
        vkCmdEndRenderPass(commandBuffer);
        backend_.frameState_.renderPassOpen = false;
        backend_.frameState_.renderPassUsed = false;
    }
    // Ended so the pool is destroyed with no buffer left recording; its commands are discarded.
    vkEndCommandBuffer(commandBuffer);
    backend_.frameState_.frameActive = false;
}

void GfxRenderingAPIVulkan::LifecycleSteps::ShutdownPasses() {
    backend_.Step("ShutdownPasses");
    backend_.effectPasses_.ShutdownPasses();
    // The composition canvas is held by the display graph, not by the effect passes, so their
    // shutdown does not cover it and it needs this call.
    backend_.displayGraph_.ReleaseNativePicaSceneCompositionCanvas();
}

// Returns the bookkeeping to its starting state after the instance is destroyed. It must come
// last, since the teardown steps still read the frame state.
void GfxRenderingAPIVulkan::LifecycleSteps::ForgetRunState() {
    backend_.frameSync_.Forget();
    // Assigning a fresh FrameState also resets initialized, the flag that would make a later Init
    // return at once.
    backend_.frameState_ = FrameState{};
    backend_.swapchain_.Forget();
    backend_.submittedFrameNumber_ = {};
    backend_.presentWorker_.Reset();
    backend_.vulkanDevice_.Forget();
    backend_.presentation_.Forget();
}

}  // namespace Frelk
