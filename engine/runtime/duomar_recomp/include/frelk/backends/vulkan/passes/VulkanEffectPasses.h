#pragma once
// The NRI interop context, the effect passes and the NRI PICA components the backend records with, and
// the effect graph's plans and per-frame state: one owner, constructed in member order (the interop
// first, since every pass is made over it) and released in the backend's teardown order.
//
// The constructor creates nothing on the GPU and every Shutdown step is safe before the Init steps and
// twice (each pass answers idle until it is initialised). The backend calls the steps from its Init and
// Shutdown at fixed points, between its own; the parts made over these passes take them from here, so
// this owner is declared before them. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/NativePicaFrameEffectCache.h"
#include "frelk/backends/vulkan/RendererComponents.h"
#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"

namespace Frelk {

class VulkanReleaseQueue;

class VulkanEffectPasses {
public:
    // The device facts the interop context is made with.
    struct InteropDevice {
        VkInstance instance = VK_NULL_HANDLE;
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        std::uint32_t graphicsQueueFamily = 0;
        bool synchronization2 = false;
        bool dynamicRendering = false;
        bool nisDeviceFeatures = false;
        bool fsrDeviceFeatures = false;
        bool pipelineLibraries = false;
        Wexor::RendererValidationTelemetry* validationTelemetry = nullptr;  // null while validation is off
    };
    // What the two scene passes build their pipelines against.
    struct SceneTargets {
        VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
        VkDevice device = VK_NULL_HANDLE;
        VkRenderPass baseRenderPass = VK_NULL_HANDLE;
        VkRenderPass guidedRenderPass = VK_NULL_HANDLE;
        VkFormat depthFormat = VK_FORMAT_UNDEFINED;
        VkPipelineCache pipelineCache = VK_NULL_HANDLE;
        VulkanReleaseQueue* releaseQueue = nullptr;
    };

    VulkanEffectPasses();
    VulkanEffectPasses(const VulkanEffectPasses&) = delete;
    VulkanEffectPasses& operator=(const VulkanEffectPasses&) = delete;

    // Init steps, in the backend's order. The interop context over the device; recordedWorkBoundary is
    // what the interop calls to have the recorded work finished (it answers whether the device went idle).
    void InitInterop(const InteropDevice& device, std::function<bool()> recordedWorkBoundary);
    // The NRI swapchain, when the surface allows one; the diagnostics learn why presentation falls back.
    void InitNriSwapchain(bool surfaceCapabilities2, bool sharedPresentFamily, WexorVulkanDiagnostics& diagnostics);
    // The pipeline bridge (unless the environment disables it) over the persisted NRI pipeline cache,
    // which loadPipelineCache is asked for only when the bridge came up.
    void InitPipelineBridge(bool allPipelineLibraries, bool pipelineLibraries,
                            const std::function<std::vector<std::uint8_t>()>& loadPipelineCache);
    // The image owners, copies and uploads of the native PICA path; memoryFillClears (the targets part's)
    // is initialised in its place among them.
    void InitNriPicaComponents(Wexor::NriPicaMemoryFillClearPass& memoryFillClears);
    // The screen effect passes and the GI providers.
    void InitEffectPasses(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t framesInFlight);
    // The interactive grass and the world debug lines, once the native PICA render passes exist.
    void InitScenePasses(const SceneTargets& targets);

    // Shutdown steps, in the backend's order.
    void ShutdownSceneState();
    // The surface registry and the resource states forget everything.
    void ClearSurfaceState();
    void ShutdownPasses();
    // The image owners and copies of the native PICA path, once the backend released what it made through
    // them; memoryFillClears goes in its place among them.
    void ShutdownNriPicaComponents(Wexor::NriPicaMemoryFillClearPass& memoryFillClears);
    void ShutdownNriSwapchainAndInterop();

    // NRI interop and effects, constructed in this order.
    Wexor::NriInteropContext interop_;
    Wexor::AmbientOcclusionPass gtao_;
    Wexor::CacaoPass cacao_;
    Wexor::MxaoPass mxao_;
    Wexor::FidelityFxSssrPass sssr_;
    Wexor::HiZDepthPyramidPass hiZDepthPyramid_;
    Wexor::HiZReflectionPass hiZReflection_;
    Wexor::InteractiveGrassPass interactiveGrass_;
    Wexor::WorldDebugLinePass worldDebugLines_;
    Wexor::LinearSceneColorPass linearSceneColor_;
    Wexor::MotionVectorPass motionVectors_;
    Wexor::NriDirectionalShadowPass directionalShadows_;
    Wexor::NriEffectGraphTransientImageArena transientArena_;
    Wexor::NriPicaDisplayCopyPass displayCopies_;
    Wexor::NriPicaDisplayCopyPass rawCopyCapture_;
    Wexor::NriPicaDisplayCopyPass rawCopyDerivation_;
    Wexor::NriPicaScanoutPass nriScanout_;
    Wexor::NriPicaPipelineBridge pipelineBridge_;
    Wexor::NriPicaRenderTargetInitPass renderTargetInit_;
    Wexor::NriPicaRenderTargetOwner renderTargetOwner_;
    Wexor::NriPicaTextureImageOwner textureImages_;
    Wexor::NriPicaTextureImageOwner displayImages_;
    Wexor::NriPicaTextureUploadPass textureUploads_;
    Wexor::NriSwapchain nriSwapchain_;
    Wexor::PicaDynamicRenderingScope dynamicRendering_;
    Wexor::NriUpscalerPass upscaler_;
    Wexor::UpscalerOrientationPass upscalerOrientation_;
    Wexor::UpscalerGuidePass upscalerGuide_;
    // Dispatched to instead of the two above while a test scripts them.
    Wexor::ScriptedUpscalerPass scriptedUpscaler_;
    Wexor::ScriptedUpscalerGuidePass scriptedUpscalerGuide_;
    Wexor::NativeUiOverlayPass nativeUiOverlay_;
    Wexor::SceneCompositePass sceneComposite_;
    Wexor::Smaa1xPass smaa_;
    Wexor::ReflectionIblPass reflectionIbl_;
    Wexor::ReflectionMaterialResolvePass reflectionMaterialResolve_;
    Wexor::TemporalAaPass taa_;
    // A surface it forgets leaves the interop's texture cache and the resource states.
    Wexor::SceneSurfaceRegistry sceneSurfaces_;
    Wexor::ResourceStateTracker resourceStates_;

    // The effect graph compiled for the settings in force, with its shadow and geometry provider plans.
    Wexor::CompiledEffectGraph compiledEffectGraph_;
    Wexor::EffectPassBarrierPlan directionalShadowBarrierPlan_;
    Renderer::ExtensionPassSchedulePlan directionalShadowSchedulePlan_;
    Wexor::EffectPassBarrierPlan pointShadowBarrierPlan_;
    Renderer::ExtensionPassSchedulePlan pointShadowSchedulePlan_;
    Wexor::EffectGeometryProviderPlan geometryProviderPlan_;
    Wexor::EffectGeometryProviderExecutionLedger geometryProviderLedger_;
    Wexor::BrixelizerScene brixelizerScene_;
    Wexor::BrixelizerGiPass brixelizerGi_;
    Wexor::ScreenSpaceGiProvider screenSpaceGi_;
    // What the display effect graph computed this frame; cleared by the frame start.
    NativePicaFrameEffectCache frameEffectCache_;
    // The display effect graph's three per-frame effect flags (its surface publications are the display
    // graph's).
    std::array<bool, 3> effectGraphFrameFlags_{};
};

}  // namespace Frelk
