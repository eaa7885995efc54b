#pragma once
// The components the Vulkan backend owns on behalf of other renderer layers (the effect passes,
// diagnostics, start-up program preparation), each in the smallest form that keeps the backend's start-up
// and shutdown whole until its own layer arrives:
//   - every pass fails Initialize with the context's reason while the context is unavailable, else with
//     "not part of this build yet"; Shutdown is always safe;
//   - the draw path's diagnostic counts stay in memory beside the diagnostics sink.
// Nothing here creates a GPU object.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/PicaWaterRippleField.h"
#include "frelk/backends/vulkan/RendererValidationTelemetry.h"
#include "frelk/backends/vulkan/SceneSurfaceRegistry.h"
#include "frelk/backends/vulkan/diagnostics/VulkanScanoutProbe.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuTimings.h"
#include "frelk/backends/wexor_vulkan_validation.h"
#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/wexor/effects/DisplayEffectExecutionLedger.h"
#include "frelk/wexor/effects/DisplayEffectResourceTable.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/EffectGraphPhysicalPlan.h"
#include "frelk/wexor/effects/EffectTransientAllocationPlan.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"
#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"
#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/nri/NriPicaMemoryFillClearPass.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "frelk/wexor/nri/NriPicaRenderTargetInitPass.h"
#include "frelk/wexor/nri/NriPicaRenderTargetOwner.h"
#include "frelk/wexor/nri/NriPicaTextureImageOwner.h"
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"
#include "frelk/wexor/nri/NriSwapchain.h"
#include "frelk/wexor/nri/PicaDynamicRenderingScope.h"
#include "frelk/wexor/passes/AmbientOcclusionPass.h"
#include "frelk/wexor/passes/BrixelizerGiPass.h"
#include "frelk/wexor/passes/BrixelizerScene.h"
#include "frelk/wexor/passes/CacaoPass.h"
#include "frelk/wexor/passes/DepthConvention.h"
#include "frelk/wexor/passes/EffectPassInputImage.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"
#include "frelk/wexor/passes/FidelityFxSssrPass.h"
#include "frelk/wexor/passes/HiZDepthPyramidPass.h"
#include "frelk/wexor/passes/HiZReflectionPass.h"
#include "frelk/wexor/passes/LinearSceneColorPass.h"
#include "frelk/wexor/passes/MotionVectorPass.h"
#include "frelk/wexor/passes/MxaoPass.h"
#include "frelk/wexor/passes/NativeUiOverlayPass.h"
#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "frelk/wexor/passes/ReflectionMaterialResolvePass.h"
#include "frelk/wexor/passes/ReflectionProvider.h"
#include "frelk/wexor/passes/SceneCompositePass.h"
#include "frelk/wexor/passes/Smaa1xPass.h"
#include "frelk/wexor/passes/TemporalAaPass.h"
#include "frelk/wexor/passes/WorldDebugLinePass.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/passes/ScreenSpaceGiProvider.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"
#include "frelk/wexor/upscalers/NriNgxVulkanRequirements.h"
#include "frelk/wexor/upscalers/NriUpscalerPass.h"
#include "frelk/wexor/upscalers/UpscalerGuidePass.h"
#include "frelk/wexor/upscalers/UpscalerOrientationPass.h"

namespace Frelk::RendererDuomar {
struct PicaAttachmentRequirements;
struct PicaResolvedDrawStreamView;
}  // namespace Frelk::RendererDuomar
namespace Frelk::Wexor {
struct EffectsSettings;
struct InteractiveGrassSettings;
struct PicaPerspectiveCameraState;
struct TemporalViewHistory;
struct ToonStyleSettings;
struct ToonSurfaceParameters;
enum class ReflectionMode : std::uint8_t;
}  // namespace Frelk::Wexor

namespace Frelk::Wexor {

// The common shape of a component that records through NRI. Unavailable unless a test scripted it.
class PendingNriComponent {
public:
    bool Available() const { return available_; }
    const std::string& UnavailableReason() const { return reason_; }
    void InvalidateScreenResources() {}
    void Shutdown() {}

protected:
    explicit PendingNriComponent(std::string reason = "not initialized") : reason_(std::move(reason)) {}
    bool Refuse(const NriInteropContext& context);
    bool Refuse(std::string reason);
    void SetAvailable(bool available) { available_ = available; }

private:
    std::string reason_;
    bool available_ = false;
};

// Effect passes initialised with the physical device, the device and the interop context.
class PendingEffectPass : public PendingNriComponent {
public:
    bool Initialize(VkPhysicalDevice, VkDevice, NriInteropContext& context) { return Refuse(context); }
};

// The shape of an effect pass this build does not have yet: Initialize refuses (see PendingNriComponent),
// Configure and Execute answer false and leave no output, unless a test scripted the pass. Each pass
// below adds the Configure and Execute its callers use and answers through this base.
class ScriptedEffectPass : public PendingEffectPass {
public:
    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    void InvalidateScreenResources() { script_.Invalidate(); }
    void Shutdown() { InvalidateScreenResources(); }

    VkImage OutputImage() const { return Output().image; }
    VkImageView OutputView() const { return Output().view; }
    VkFormat OutputFormat() const { return Output().format; }
    std::uint32_t OutputWidth() const { return Output().width; }
    std::uint32_t OutputHeight() const { return Output().height; }
    SceneColorEncoding OutputEncoding() const { return Output().encoding; }
    bool OutputOwnedByNri() const { return script_.OutputOwnedByNri(); }
    bool ComputeOwnedByNri() const { return Available(); }
    const EffectPassBarrierExecution& LastBarrierExecution() const { return script_.Barriers(); }

    // Test hooks: the script in force (none: the pass is unavailable) and the calls it answered.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const { return script_.Calls(); }

protected:
    // Configure's answer; `output` is the transient image the pass writes (null: none of the graph's).
    bool ScriptConfigure(const NriEffectGraphTransientImageBinding* output) {
        return script_.Configure(output, Available());
    }
    // Execute's answer; on success the output is what the script names or the configured image. A pass
    // without a Configure of its own runs unconfigured.
    bool ScriptExecute(bool needsConfiguration = true) { return script_.Execute(Available(), needsConfiguration); }
    bool ScriptClear() { return script_.Clear(Available()); }

private:
    EffectPassOutput Output() const { return script_.OutputOrNone(); }

    EffectPassScriptHolder script_;
};

// Stand in for the NRI upscaler and its guide pass when a test scripts them: the graph dispatches to these
// instead of the real passes while a script is set. `Scripted` tells whether one is; the providers FSR
// and DLSS are available with the script unless switched off.
struct ScriptedUpscalerProviders {
    bool fsr = true;
    bool dlss = true;
};
class ScriptedUpscalerPass : public ScriptedEffectPass {
public:
    using Providers = ScriptedUpscalerProviders;
    void ScriptForTesting(std::optional<EffectPassScript> script, Providers providers = {}) {
        scripted_ = script.has_value();
        providers_ = providers;
        dispatches_ = {};
        SetScriptForTesting(std::move(script));
    }
    bool Scripted() const { return scripted_; }
    bool FsrAvailable() const { return Available() && providers_.fsr; }
    bool DlssAvailable() const { return Available() && providers_.dlss; }
    bool Configure(const NriEffectGraphTransientImageBinding& output) { return ScriptConfigure(&output); }
    bool Execute(VkCommandBuffer, std::uint32_t, VkImage, VkFormat, std::uint32_t, std::uint32_t, UpscalerQuality,
                 float, const EffectPassBarrierPlan&, SceneColorEncoding) {
        ++dispatches_.nis;
        return ScriptExecute();
    }
    bool ExecuteFsr(VkCommandBuffer, const NriTemporalUpscaleDispatchDesc& desc, const EffectPassBarrierPlan&) {
        ++dispatches_.fsr;
        lastDispatch_ = desc;
        return ScriptExecute();
    }
    bool ExecuteDlss(VkCommandBuffer, const NriTemporalUpscaleDispatchDesc& desc, const EffectPassBarrierPlan&,
                     std::optional<PicaSurfaceCoordinates> orientation) {
        ++dispatches_.dlss;
        lastDispatch_ = desc;
        lastOrientation_ = orientation;
        const bool ran = ScriptExecute();
        lastDispatchUpright_ = ran && orientation.has_value();
        return ran;
    }
    bool LastDispatchUpright() const { return lastDispatchUpright_; }

    // Test hooks: the dispatches per provider, the last temporal description and DLSS orientation.
    struct Dispatches {
        std::uint32_t nis = 0;
        std::uint32_t fsr = 0;
        std::uint32_t dlss = 0;
    };
    const Dispatches& DispatchesForTesting() const { return dispatches_; }
    const NriTemporalUpscaleDispatchDesc& LastDispatchForTesting() const { return lastDispatch_; }
    std::optional<PicaSurfaceCoordinates> LastOrientationForTesting() const { return lastOrientation_; }

private:
    bool scripted_ = false;
    Providers providers_;
    Dispatches dispatches_;
    NriTemporalUpscaleDispatchDesc lastDispatch_;
    std::optional<PicaSurfaceCoordinates> lastOrientation_;
    bool lastDispatchUpright_ = false;
};
// The guide stand-in's three prepared guides (depth, motion, reactive) are its one scripted output.
class ScriptedUpscalerGuidePass : public ScriptedEffectPass {
public:
    bool Execute(std::uint32_t, const UpscalerGuidePass::Guides&, std::uint32_t, std::uint32_t,
                 const std::array<float, 2>&) {
        return ScriptConfigure(nullptr) && ScriptExecute();
    }
};

}  // namespace Frelk::Wexor
