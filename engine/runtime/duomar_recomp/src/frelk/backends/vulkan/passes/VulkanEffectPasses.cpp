// The effect passes' Init and Shutdown steps; which of them run and where among the backend's own steps
// is the backend's Init and Shutdown (core/gfx_vulkan_lifecycle.cpp).
#include "frelk/backends/vulkan/passes/VulkanEffectPasses.h"

#include <spdlog/spdlog.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {
namespace {

// The staging ring the texture uploads pass records its copies from.
constexpr std::uint64_t kEffectTextureUploadBufferBytes = 64ull << 20;

// An unset variable never matches, and the comparison is exact: "0" matches "0", but "00" or
// "false" does not.
bool EffectEnvironmentIs(const char* name, const char* expected) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, expected) == 0;
}

// Logs "<message>: <reason>" when a pass failed to initialise.
void LogPassUnavailable(bool initialised, const char* message, const std::string& reason) {
    if (!initialised) {
        spdlog::info(fmt::runtime(message), reason);
    }
}

}  // namespace

// The callback captures this, so the object has to stay at the address where it was built. For a
// surface it is given, it drops what the interop context and the state tracker keep under that
// image handle, so that a later image that gets the same handle value does not inherit stale
// entries. A null image skips the interop step, while the tracker is still asked to forget key 0.
VulkanEffectPasses::VulkanEffectPasses()
    : sceneSurfaces_([this](const Wexor::SceneSurface& surface) {
          if (surface.image != VK_NULL_HANDLE) {
              interop_.ForgetTexture(surface.image);
          }
          resourceStates_.Forget(reinterpret_cast<std::uint64_t>(surface.image));
      }) {}

// Has to run before the other Init steps, since they hand interop_ to the components they start. A
// failure is logged and not returned, so the caller learns of it only through the state of
// interop_.
void VulkanEffectPasses::InitInterop(const InteropDevice& device, std::function<bool()> recordedWorkBoundary) {
    if (interop_.Initialize(device.instance, device.physicalDevice, device.device, device.graphicsQueueFamily,
                            device.synchronization2, device.dynamicRendering, device.nisDeviceFeatures,
                            device.fsrDeviceFeatures, device.validationTelemetry, device.pipelineLibraries)) {
        spdlog::info("WEXOR Vulkan NRI v180 interop enabled");
        // The boundary callback is installed only after a successful start; otherwise it is
        // dropped with the parameter.
        interop_.SetRecordedWorkBoundary(std::move(recordedWorkBoundary));
    } else {
        spdlog::info("WEXOR Vulkan NRI interop unavailable: {}", interop_.UnavailableReason());
    }
}

// Records exactly one outcome in the diagnostics. The conditions are tried in order and the first
// that fails decides: without surface capabilities, the queue families are not looked at and the
// swapchain is not started, even if the families differ too.
void VulkanEffectPasses::InitNriSwapchain(bool surfaceCapabilities2, bool sharedPresentFamily,
                                          WexorVulkanDiagnostics& diagnostics) {
    if (!surfaceCapabilities2) {
        diagnostics.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::SurfaceCapabilitiesUnavailable,
                                                  "VK_KHR_get_surface_capabilities2 is unavailable");
    } else if (!sharedPresentFamily) {
        diagnostics.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::SeparateQueueFamilies,
                                                  "graphics and presentation use separate queue families");
    } else if (nriSwapchain_.Initialize(interop_)) {
        // Reason None is the sign of success that the test below relies on, so a new failure
        // branch must set another reason or it will not be logged.
        diagnostics.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::None, "");
    } else {
        diagnostics.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::NriSwapchainInitFailed,
                                                  nriSwapchain_.UnavailableReason());
    }
    if (diagnostics.PresentationFallbackReason() != WexorVulkanPresentationFallbackReason::None) {
        spdlog::info("WEXOR Vulkan NRI swapchain unavailable: {}", diagnostics.PresentationFallbackDetail());
    }
}

// The bridge stays off if the variable is exactly "0"; unset or "1" lets it start. The cache
// loader is called only once the bridge is up, so a disabled or failed bridge costs no cache read.
void VulkanEffectPasses::InitPipelineBridge(bool allPipelineLibraries, bool pipelineLibraries,
                                            const std::function<std::vector<std::uint8_t>()>& loadPipelineCache) {
    bool bridge = false;
    if (EffectEnvironmentIs("WEXOR_GRAPHICS_NRI_PICA_PIPELINES", "0")) {
        pipelineBridge_.DisableByEnvironment();
    } else {
        bridge = pipelineBridge_.Initialize(interop_, allPipelineLibraries, pipelineLibraries);
    }
    if (bridge) {
        // A refused cache does not take the bridge down: the result goes to the log and the bridge
        // stays initialised.
        const bool accepted = pipelineBridge_.InitializePipelineCache(loadPipelineCache());
        spdlog::info("NRI PICA pipeline cache: initialized={}, accepted {} bytes", accepted,
                     pipelineBridge_.PipelineStatistics().initialCacheBytes);
    } else {
        spdlog::info("WEXOR Vulkan NRI PICA pipeline bridge unavailable: {}", pipelineBridge_.UnavailableReason());
    }
}

// A component that fails is logged and the next one is still tried, so the components can be
// available in any mix. The memory-fill pass belongs to the caller, who must pass the same object
// to ShutdownNriPicaComponents.
void VulkanEffectPasses::InitNriPicaComponents(Wexor::NriPicaMemoryFillClearPass& memoryFillClears) {
    LogPassUnavailable(textureImages_.Initialize(interop_, "WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES",
                                                 "NRI PICA texture image ownership"),
                       "WEXOR Vulkan NRI PICA texture images unavailable: {}", textureImages_.UnavailableReason());
    LogPassUnavailable(displayImages_.Initialize(interop_, "WEXOR_GRAPHICS_NRI_PICA_DISPLAY_IMAGES",
                                                 "NRI PICA display image ownership"),
                       "WEXOR Vulkan NRI PICA display images unavailable: {}", displayImages_.UnavailableReason());
    LogPassUnavailable(renderTargetOwner_.Initialize(interop_), "WEXOR Vulkan NRI PICA render targets unavailable: {}",
                       renderTargetOwner_.UnavailableReason());
    LogPassUnavailable(renderTargetInit_.Initialize(interop_),
                       "WEXOR Vulkan NRI PICA render-target initialization unavailable: {}",
                       renderTargetInit_.UnavailableReason());
    LogPassUnavailable(displayCopies_.Initialize(interop_), "WEXOR Vulkan NRI PICA display copies unavailable: {}",
                       displayCopies_.UnavailableReason());
    LogPassUnavailable(rawCopyCapture_.Initialize(interop_), "WEXOR Vulkan NRI PICA raw-copy capture unavailable: {}",
                       rawCopyCapture_.UnavailableReason());
    LogPassUnavailable(rawCopyDerivation_.Initialize(interop_),
                       "WEXOR Vulkan NRI PICA raw-copy derivation unavailable: {}",
                       rawCopyDerivation_.UnavailableReason());
    LogPassUnavailable(memoryFillClears.Initialize(interop_),
                       "WEXOR Vulkan NRI PICA memory-fill clears unavailable: {}",
                       memoryFillClears.UnavailableReason());
    // The ring size, 64 << 20, is 67,108,864 bytes. This pass starts here but is ended by
    // ShutdownPasses, not with the other components of this method.
    LogPassUnavailable(textureUploads_.Initialize(interop_, kEffectTextureUploadBufferBytes),
                       "WEXOR Vulkan NRI PICA texture uploads unavailable: {}", textureUploads_.UnavailableReason());
}

// Nothing is returned and no failure stops the sequence: with GTAO unavailable, CACAO and the rest
// are still started. Code that uses a pass must therefore ask that pass whether it is available.
void VulkanEffectPasses::InitEffectPasses(VkPhysicalDevice physicalDevice, VkDevice device,
                                          std::uint32_t framesInFlight) {
    // Generic over the pass type, so it serves any pass whose Initialize takes these three
    // arguments. The ones that need others are called directly below.
    const auto init = [&](auto& pass, const char* message) {
        LogPassUnavailable(pass.Initialize(physicalDevice, device, interop_), message, pass.UnavailableReason());
    };
    init(gtao_, "WEXOR Vulkan GTAO unavailable: {}");
    init(cacao_, "WEXOR Vulkan CACAO unavailable: {}");
    init(mxao_, "WEXOR Vulkan MXAO unavailable: {}");
    init(hiZDepthPyramid_, "WEXOR Vulkan Hi-Z unavailable: {}");
    init(hiZReflection_, "WEXOR Vulkan SSR unavailable: {}");
    init(sssr_, "WEXOR Vulkan FidelityFX SSSR unavailable: {}");
    // Also takes the Brixelizer scene, which is why ShutdownSceneState ends this pass before the
    // scene.
    LogPassUnavailable(brixelizerGi_.Initialize(physicalDevice, device, interop_, brixelizerScene_),
                       "WEXOR Vulkan Brixelizer GI unavailable: {}", brixelizerGi_.UnavailableReason());
    // Takes the number of frames in flight as well; its result is not logged here.
    screenSpaceGi_.Initialize(physicalDevice, device, interop_, framesInFlight);
    init(reflectionIbl_, "WEXOR Vulkan reflection IBL unavailable: {}");
    init(reflectionMaterialResolve_, "WEXOR Vulkan reflection material resolve unavailable: {}");
    init(linearSceneColor_, "WEXOR Vulkan linear scene color unavailable: {}");
    init(motionVectors_, "WEXOR Vulkan motion vectors unavailable: {}");
    init(directionalShadows_, "WEXOR NRI directional shadows unavailable: {}");
    init(taa_, "WEXOR Vulkan TAA unavailable: {}");
    LogPassUnavailable(transientArena_.Initialize(device, interop_),
                       "WEXOR Vulkan effect-graph transient image arena unavailable: {}",
                       transientArena_.UnavailableReason());
    init(sceneComposite_, "WEXOR Vulkan scene composite unavailable: {}");
    init(smaa_, "WEXOR Vulkan SMAA 1x unavailable: {}");
    init(upscaler_, "WEXOR Vulkan NIS unavailable: {}");
    init(upscalerGuide_, "WEXOR Vulkan upscaler guide resampling unavailable: {}");
    init(nativeUiOverlay_, "WEXOR Vulkan native UI overlay unavailable: {}");
}

// Kept apart from InitEffectPasses because these two passes draw into the scene's own targets:
// they need its render passes, depth format and pipeline cache, which must exist by the time this
// is called.
void VulkanEffectPasses::InitScenePasses(const SceneTargets& targets) {
    const VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    // Read once and handed to both passes, so they are built for the same mode. What
    // dynamicRendering_ reports at this moment is what counts; a later change does not reach them.
    const bool dynamicRendering = dynamicRendering_.Available();
    LogPassUnavailable(
        interactiveGrass_.Initialize(targets.physicalDevice, targets.device, interop_.passShaderCompiler,
                                     targets.baseRenderPass, targets.guidedRenderPass, samples, dynamicRendering,
                                     targets.depthFormat, targets.pipelineCache, targets.releaseQueue),
        "WEXOR Vulkan interactive grass unavailable: {}", interactiveGrass_.UnavailableReason());
    worldDebugLines_.Initialize(targets.physicalDevice, targets.device, interop_.passShaderCompiler,
                                targets.baseRenderPass, targets.guidedRenderPass, samples, dynamicRendering,
                                targets.depthFormat, targets.pipelineCache);
}

// The GI pass was initialised with a reference to the Brixelizer scene, so the user goes first and
// the scene last.
void VulkanEffectPasses::ShutdownSceneState() {
    screenSpaceGi_.Shutdown();
    brixelizerGi_.Shutdown();
    brixelizerScene_.Shutdown();
}

// Surfaces go before states: should clearing them run the constructor's callback, it still finds
// the tracker's entries, and whatever is left is then dropped. For the same reason this belongs
// before ShutdownNriSwapchainAndInterop.
void VulkanEffectPasses::ClearSurfaceState() {
    sceneSurfaces_.Clear();
    resourceStates_.Clear();
}

// Shutdown is called without asking whether Initialize succeeded, so a pass added here must accept
// being ended when it never came up. The list also covers the passes of InitScenePasses and the
// texture uploads of InitNriPicaComponents; the GI passes are left to ShutdownSceneState.
void VulkanEffectPasses::ShutdownPasses() {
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
    // The reflection pass ends before the depth pyramid, the reverse of the order in which
    // InitEffectPasses starts them.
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
}

// As in ShutdownPasses, components are ended whether or not they started. The render-target owner
// goes last, after the copies, clears and initialisation that work on targets.
void VulkanEffectPasses::ShutdownNriPicaComponents(Wexor::NriPicaMemoryFillClearPass& memoryFillClears) {
    displayImages_.Shutdown();
    textureImages_.Shutdown();
    memoryFillClears.Shutdown();
    displayCopies_.Shutdown();
    rawCopyCapture_.Shutdown();
    rawCopyDerivation_.Shutdown();
    renderTargetInit_.Shutdown();
    renderTargetOwner_.Shutdown();
}

// The final step: the passes and components were initialised with interop_, so their shutdowns
// have to be done before this one. The swapchain was built on the same context and therefore goes
// just ahead of it.
void VulkanEffectPasses::ShutdownNriSwapchainAndInterop() {
    nriSwapchain_.Shutdown();
    interop_.Shutdown();
}

}  // namespace Frelk
