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
#include "frelk/backends/vulkan/WexorVulkanAntiAliasingCounts.h"
#include "frelk/backends/vulkan/NativePicaDrawCpuPhases.h"
#include "frelk/backends/vulkan/WexorVulkanNativePicaDrawRecords.h"
#include "frelk/backends/vulkan/WexorVulkanPicaShaderCounts.h"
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

namespace Frelk {

// The PICA texture images and uploads of one frame, counted by the path that made them.
struct WexorVulkanNriPicaTextureCounts {
    std::uint64_t nriImages = 0;
    std::uint64_t vulkanImages = 0;
    std::uint64_t nriUploads = 0;
    std::uint64_t nriUploadBytes = 0;
    std::uint64_t vulkanUploads = 0;
    std::uint64_t vulkanUploadBytes = 0;
    std::uint64_t nriDisplayImages = 0;
    std::uint64_t vulkanDisplayImages = 0;

    bool operator==(const WexorVulkanNriPicaTextureCounts&) const = default;
};

// The before-draw anchors: the directional map's schedule decisions and attempts, the point maps rendered,
// and the pre-UI scene commits and snapshots.
struct WexorVulkanPicaAnchorCounts {
    std::uint64_t directionalNotScheduled = 0;
    std::uint64_t directionalAlreadyRendered = 0;
    std::uint64_t directionalScheduled = 0;
    std::uint64_t directionalScheduledAtTargetEnd = 0;
    std::uint64_t directionalAtStage3 = 0;
    std::uint64_t directionalAttempts = 0;
    std::uint64_t directionalMaps = 0;
    std::uint64_t pointMaps = 0;
    std::uint64_t preUiCommitCopies = 0;
    std::uint64_t beforeUiSnapshots = 0;

    bool operator==(const WexorVulkanPicaAnchorCounts&) const = default;
};

// The display transfers of one run: how each copy went (NRI pass or Vulkan blit, with the pass's
// barriers), the composition it showed, and the scene-before-UI copies.
struct WexorVulkanDisplayTransferCounts {
    std::uint64_t transfers = 0;  // every finished transfer, the scanouts among them
    std::uint64_t scanouts = 0;
    std::uint32_t spatialAntiAliasingMode = 0;  // the largest a scanout reported: 1 FXAA, 2 SMAA
    std::uint32_t msaaSamples = 0;              // the last scanout's
    std::uint64_t nriCopies = 0;
    std::uint64_t vulkanCopies = 0;
    std::uint64_t nriCopyBarriers = 0;
    std::uint64_t completeCompositions = 0;
    std::uint64_t incompleteCompositions = 0;
    std::uint64_t sceneBeforeUiCopies = 0;
    std::uint64_t failedSceneBeforeUiCopies = 0;

    bool operator==(const WexorVulkanDisplayTransferCounts&) const = default;
};

// The display effect graph of one run: the compiled graphs' sizes (largest seen), the calls' ledger
// summaries, the reads the passes resolved, the barriers around the passes, and what the scanout, the
// overlay and the pre-UI composition reported.
struct WexorVulkanDisplayEffectGraphCounts {
    std::uint32_t passCount = 0;
    std::uint32_t resourceCount = 0;
    std::uint32_t declaredBindingCount = 0;
    std::uint32_t declaredBarrierCount = 0;
    std::uint64_t executions = 0;
    std::uint64_t plannedPasses = 0;
    std::uint64_t recordedPasses = 0;
    std::uint64_t unrecordedPasses = 0;
    std::array<std::uint64_t, 6> outcomes{};  // per outcome value, index 0 unused
    std::uint64_t bindingValidations = 0;
    std::uint64_t declaredReads = 0;
    std::uint64_t resolvedReads = 0;
    std::uint64_t missingReads = 0;
    std::uint64_t missingReadMask = 0;  // bit per EffectResource below 64
    std::uint64_t bindingFallbacks = 0;
    std::uint64_t guideImageBarriers = 0;
    std::uint64_t internalTransitions = 0;
    std::uint64_t elidedTransitions = 0;
    std::uint64_t providerTransitions = 0;
    std::uint64_t providerElidedTransitions = 0;
    std::uint64_t physicalPlans = 0;
    std::uint64_t completePhysicalPlans = 0;
    std::uint64_t physicalMissingMask = 0;
    std::uint64_t transientArenaInvocations = 0;
    std::uint64_t transientArenaConfigurations = 0;
    std::uint64_t transientResources = 0;
    std::uint64_t transientAllocatedSlots = 0;
    std::uint64_t transientReusedConfigurations = 0;
    std::uint64_t temporalPrepares = 0;
    std::uint64_t temporalValid = 0;
    std::uint64_t temporalCameraCuts = 0;
    std::uint64_t nriScanouts = 0;
    std::uint64_t overlays = 0;
    std::uint64_t linearScanouts = 0;
    std::uint64_t linearScanoutSrgbEncodes = 0;
    std::uint64_t ambientOcclusionComposites = 0;
    std::uint64_t beforeUiAntiAliasing = 0;
    std::uint64_t beforeUiAntiAliasingUnavailable = 0;

    bool operator==(const WexorVulkanDisplayEffectGraphCounts&) const = default;
};

// The shadow receivers of one frame's native PICA draws. Point: the draws that asked for the latest point
// history and those a consistent one bound. Directional: the draws whose program wanted the receiver
// binding, of those the ones given a binding and its mode (at least 2, then 2 ambient only, 3 direct
// lights unmatched, 4 matched), and every draw whose binding samples a history (flag bit 0).
struct WexorVulkanShadowReceiverCounts {
    std::uint64_t pointReceiverDraws = 0;
    std::uint64_t pointReceiverBoundDraws = 0;
    std::uint64_t directionalEligibleDraws = 0;
    std::uint64_t directionalLightingAvailableDraws = 0;
    std::uint64_t directionalLightingEnabledDraws = 0;
    std::uint64_t directionalAmbientOnlyDraws = 0;
    std::uint64_t directionalDirectUnmatchedDraws = 0;
    std::uint64_t directionalDirectMatchedDraws = 0;
    std::uint64_t directionalHistoryBoundDraws = 0;

    bool operator==(const WexorVulkanShadowReceiverCounts&) const = default;
};

// The scene-effect passes of the display effect graph: runs per pass and what they reported.
struct WexorVulkanSceneEffectCounts {
    std::uint64_t motionVectors = 0;
    std::uint64_t ambientOcclusionPasses = 0;
    std::uint64_t ambientOcclusionNriOutputs = 0;
    std::uint64_t ambientOcclusionNormalGuides = 0;
    std::uint64_t mxaoTemporal = 0;
    std::uint64_t mxaoMotionInputs = 0;
    std::uint64_t mxaoHistoryValid = 0;
    std::uint64_t hiZPasses = 0;
    std::uint32_t hiZMipCount = 0;  // of the last pyramid
    std::uint32_t hiZDepthConvention = 0;
    std::uint64_t linearWorkingColors = 0;
    std::uint64_t sceneComposites = 0;
    std::uint64_t sssrFallbacks = 0;
    std::string lastSssrFallbackReason;
    // The Hi-Z traced reflections the scanouts showed.
    std::uint64_t hiZReflections = 0;
    std::uint64_t hiZReflectionFilters = 0;
    std::uint32_t reflectionDebugView = 0;
    bool reflectionNriWrapped = false;  // the last Hi-Z record's
    bool reflectionOutputsNriOwned = false;
    bool reflectionComputeNriOwned = false;
    bool reflectionBarriersNriOwned = false;

    bool operator==(const WexorVulkanSceneEffectCounts&) const = default;
};

// Run-level renderer diagnostics, kept in memory until the diagnostics file is built.
// The draw submission's counts of one run.
struct WexorVulkanNativePicaDrawCounts {
    std::uint64_t scheduled = 0;
    std::uint64_t unscheduled = 0;
    std::uint64_t reliefDraws = 0;
    std::uint64_t flatDraws = 0;
    std::uint64_t timedDraws = 0;
};

// The memory fills of one run and how the clears they became were recorded.
struct WexorVulkanMemoryFillCounts {
    std::uint64_t fills = 0;
    std::uint64_t clears = 0;
    std::uint64_t nriShadowClears = 0;
    std::uint64_t nriAttachmentClears = 0;
    std::uint64_t nriShadowBarriers = 0;
};

// The whole-target UI draws of one frame: full-viewport UI draws over a scene, those whose geometry covers
// the viewport (promoted), the letterboxed opaque pictures with their bars, and the cover-filled overlays.
struct WexorVulkanNativePicaPictureCounts {
    std::uint64_t wholeTargetUiDraws = 0;
    std::uint64_t promotedWholeTargetUiDraws = 0;
    std::uint64_t ownPictureDraws = 0;
    std::uint64_t ownPictureBars = 0;
    std::uint64_t pictureOverlayDraws = 0;

    bool operator==(const WexorVulkanNativePicaPictureCounts&) const = default;
};

// What the draw path left for the effect passes in one run: the tracked draws by track status and by
// correspondence kind, and the directional casters the sequence preparation had ready.
struct WexorVulkanSceneRecordCounts {
    std::array<std::uint64_t, 11> trackStatuses{};
    std::array<std::uint64_t, 4> correspondenceKinds{};
    std::uint64_t temporalDraws = 0;
    std::uint64_t preparedCasterReuses = 0;
    // The sequence preparation: draws that cast no prepared shadow (not eligible, geometry not resolved or
    // not placeable, textures unavailable), texture lookups that failed, casters stored and how many of
    // them had transient geometry.
    std::uint64_t preparationSkips = 0;
    std::uint64_t preparationTextureFailures = 0;
    std::uint64_t preparedCasters = 0;
    std::uint64_t preparedTransientCasters = 0;
};

// The per-frame counts the draw path's tests read, kept beside the diagnostics sink
// (diagnostics/WexorVulkanDiagnostics.h) until each moves to its field of the sink's frame record. Counts only
// while enabled and between BeginFrame and EndFrame; writes nothing.
class WexorVulkanDiagnosticsCounts {
public:
    // Scene records of the native PICA draws (WexorVulkanSceneRecordCounts above).
    void RecordTemporalCorrespondence(std::uint8_t status, std::uint8_t kind) {
        if (status < sceneRecordCounts_.trackStatuses.size()) {
            ++sceneRecordCounts_.trackStatuses[status];
        }
        if (kind < sceneRecordCounts_.correspondenceKinds.size()) {
            ++sceneRecordCounts_.correspondenceKinds[kind];
        }
    }
    void RecordTemporalDraw() { ++sceneRecordCounts_.temporalDraws; }
    void RecordNriDirectionalShadowPreparedReuse() { ++sceneRecordCounts_.preparedCasterReuses; }
    void RecordSequenceDrawPreparationSkip() { ++sceneRecordCounts_.preparationSkips; }
    void RecordSequenceDrawPreparationTextures(bool resolved) {
        sceneRecordCounts_.preparationTextureFailures += resolved ? 0 : 1;
    }
    void RecordSequenceDrawPreparedCaster(bool stored, bool transient) {
        sceneRecordCounts_.preparedCasters += stored ? 1 : 0;
        sceneRecordCounts_.preparedTransientCasters += stored && transient ? 1 : 0;
    }
    const WexorVulkanSceneRecordCounts& SceneRecordCounts() const { return sceneRecordCounts_; }
    // Grass blades bent by interaction, added up over the open frame's grass draws.
    void RecordGrassMotion(std::uint32_t blades) {
        if (frameOpen_) {
            grassMotionBlades_ += blades;
        }
    }
    std::uint64_t GrassMotionBladeCount() const { return grassMotionBlades_; }

    void SetValidationSnapshot(const Wexor::RendererValidationSnapshot& snapshot) { validation_ = snapshot; }
    const Wexor::RendererValidationSnapshot& ValidationSnapshot() const { return validation_; }

    explicit WexorVulkanDiagnosticsCounts(bool enabled = false) : enabled_(enabled) {}
    // A diagnostics frame is open: the run keeps diagnostics and the renderer is between BeginFrame and
    // EndFrame. Work that only feeds diagnostics (the per-draw CPU timings) runs only then.
    bool Enabled() const { return enabled_ && frameOpen_; }
    void BeginFrame() {
        textureCounts_ = {};
        shaderCounts_ = {};
        pictureCounts_ = {};
        receiverCounts_ = {};
        grassMotionBlades_ = 0;
        frameOpen_ = enabled_;
    }
    void RecordNriPicaTextureImage(bool throughNri) {
        ++(throughNri ? textureCounts_.nriImages : textureCounts_.vulkanImages);
    }
    void RecordNriPicaDisplayImage(bool throughNri) {
        ++(throughNri ? textureCounts_.nriDisplayImages : textureCounts_.vulkanDisplayImages);
    }
    void RecordNriPicaTextureUpload(bool throughNri, std::uint64_t bytes) {
        ++(throughNri ? textureCounts_.nriUploads : textureCounts_.vulkanUploads);
        (throughNri ? textureCounts_.nriUploadBytes : textureCounts_.vulkanUploadBytes) += bytes;
    }
    const WexorVulkanNriPicaTextureCounts& NriPicaTextureCounts() const { return textureCounts_; }
    // The shader side of the frame's native PICA draws (WexorVulkanPicaShaderCounts.h).
    void RecordPicaShaderSelection(const WexorVulkanPicaShaderSelection& selection) { shaderCounts_.Select(selection); }
    void RecordToonDraw(bool applied) { shaderCounts_.Toon(applied); }
    void RecordNormalGuideDraw() { ++shaderCounts_.normalGuideDraws; }
    void RecordAmbientOcclusionAmbientGuideDraw(bool kindZero) { shaderCounts_.AmbientGuide(kindZero); }
    void RecordReflectionMaterialDraw(bool eligible, bool profiled, bool refused7, bool refused6) {
        shaderCounts_.ReflectionMaterial(eligible, profiled, refused7, refused6);
    }
    void RecordReflectionTextureUsage(const WexorVulkanReflectionTextureUsage& usage) {
        shaderCounts_.ReflectionTexture(usage);
    }
    void RecordReactiveWorldDraw() { ++shaderCounts_.reactiveWorldDraws; }
    void RecordNriPicaShaderContract(bool available, bool layoutOwnedByNri) {
        shaderCounts_.ShaderContract(available, layoutOwnedByNri);
    }
    const WexorVulkanPicaShaderCounts& PicaShaderCounts() const { return shaderCounts_; }
    // Native PICA draw submission: each draw checked against a valid schedule (consumed or not), each
    // draw the AO relief rule applied to (with or without a relief unit), and each draw's CPU timings.
    void RecordPicaCompositionScheduleDraw(bool consumed) {
        ++(consumed ? drawCounts_.scheduled : drawCounts_.unscheduled);
    }
    void RecordAoReliefDraw(bool reliefUnit) { ++(reliefUnit ? drawCounts_.reliefDraws : drawCounts_.flatDraws); }
    void RecordNativePicaCpuTimings(const NativePicaDrawCpuPhases& timings) {
        ++drawCounts_.timedDraws;
        lastCpuTimings_ = timings;
    }
    const WexorVulkanNativePicaDrawCounts& NativePicaDrawCounts() const { return drawCounts_; }
    void RecordMemoryFill() { ++fillCounts_.fills; }
    void RecordMemoryFillClear(bool nriShadow, bool nriAttachments, std::uint32_t shadowBarriers) {
        ++fillCounts_.clears;
        fillCounts_.nriShadowClears += nriShadow ? 1 : 0;
        fillCounts_.nriAttachmentClears += nriAttachments ? 1 : 0;
        fillCounts_.nriShadowBarriers += shadowBarriers;
    }
    const WexorVulkanMemoryFillCounts& MemoryFillCounts() const { return fillCounts_; }
    // Whole-target UI draws, counted only while a diagnostics frame is open.
    void RecordWholeTargetUiDraw(bool promoted) {
        if (Enabled()) {
            ++pictureCounts_.wholeTargetUiDraws;
            pictureCounts_.promotedWholeTargetUiDraws += promoted ? 1 : 0;
        }
    }
    void RecordOwnPictureDraw(std::uint32_t bars) {
        if (Enabled()) {
            ++pictureCounts_.ownPictureDraws;
            pictureCounts_.ownPictureBars += bars;
        }
    }
    void RecordPictureOverlayDraw() {
        if (Enabled()) {
            ++pictureCounts_.pictureOverlayDraws;
        }
    }
    const WexorVulkanNativePicaPictureCounts& NativePicaPictureCounts() const { return pictureCounts_; }
    // Shadow receivers (WexorVulkanShadowReceiverCounts above), counted only while a diagnostics frame is open.
    void RecordNriPointShadowReceiver(bool bound) {
        if (Enabled()) {
            ++receiverCounts_.pointReceiverDraws;
            receiverCounts_.pointReceiverBoundDraws += bound ? 1 : 0;
        }
    }
    void RecordNriDirectionalShadowReceiver(bool eligible, bool lightingAvailable, bool lightingEnabled,
                                            bool ambientOnly, bool directUnmatched, bool directMatched,
                                            bool historyBound) {
        if (!Enabled()) {
            return;
        }
        WexorVulkanShadowReceiverCounts& c = receiverCounts_;
        c.directionalEligibleDraws += eligible ? 1 : 0;
        c.directionalLightingAvailableDraws += eligible && lightingAvailable ? 1 : 0;
        c.directionalLightingEnabledDraws += eligible && lightingEnabled ? 1 : 0;
        c.directionalAmbientOnlyDraws += eligible && ambientOnly ? 1 : 0;
        c.directionalDirectUnmatchedDraws += eligible && directUnmatched ? 1 : 0;
        c.directionalDirectMatchedDraws += eligible && directMatched ? 1 : 0;
        c.directionalHistoryBoundDraws += historyBound ? 1 : 0;
    }
    const WexorVulkanShadowReceiverCounts& ShadowReceiverCounts() const { return receiverCounts_; }
    // The recording of the native PICA draws (WexorVulkanNativePicaDrawRecords.h).
    void RecordNriPicaPipelineBind(bool bridgeBound) {
        ++(bridgeBound ? recordingCounts_.bridgePipelineBinds : recordingCounts_.vulkanPipelineBinds);
    }
    void RecordNriPicaOwnedPipeline(bool ready) {
        ++(ready ? recordingCounts_.ownedPipelinesReady : recordingCounts_.ownedPipelinesMissing);
    }
    void RecordNriPicaOwnedDraw(bool owned, bool descriptorsOwned, bool uploadsOwned, std::uint64_t uploadedBytes) {
        ++(owned ? recordingCounts_.ownedDraws : recordingCounts_.plainDraws);
        recordingCounts_.nriOwnedDescriptorDraws += descriptorsOwned ? 1 : 0;
        recordingCounts_.nriOwnedUploadDraws += uploadsOwned ? 1 : 0;
        recordingCounts_.nriUploadedBytes += uploadedBytes;
    }
    void RecordOutlineOcclusionDraw() { ++recordingCounts_.outlineOcclusionDraws; }
    void RecordNativePicaDraw(const WexorVulkanNativePicaDrawRecord& record) {
        ++recordingCounts_.recordedDraws;
        recordingCounts_.indexedDraws += record.indexed ? 1 : 0;
        recordingCounts_.alphaTestedOpaqueDraws += record.alphaTestedOpaque ? 1 : 0;
        lastDrawRecord_ = record;
    }
    const WexorVulkanNativePicaRecordingCounts& NativePicaRecordingCounts() const { return recordingCounts_; }
    const WexorVulkanNativePicaDrawRecord& LastNativePicaDrawRecord() const { return lastDrawRecord_; }
    // The CPU timings of the last timed draw.
    const NativePicaDrawCpuPhases& LastNativePicaCpuTimings() const { return lastCpuTimings_; }
    // Display transfers: the copy path, the composition a copy showed, the scene-before-UI copy and each
    // finished transfer (a texture copy or not; the images written).
    void RecordNriPicaDisplayCopy(bool throughNri, std::uint32_t barriers) {
        ++(throughNri ? transferCounts_.nriCopies : transferCounts_.vulkanCopies);
        transferCounts_.nriCopyBarriers += barriers;
    }
    void RecordPicaDisplayComposition(std::uint8_t, bool sceneResolved) {
        ++(sceneResolved ? transferCounts_.completeCompositions : transferCounts_.incompleteCompositions);
    }
    void RecordSceneBeforeUi(bool, bool copied) {
        ++(copied ? transferCounts_.sceneBeforeUiCopies : transferCounts_.failedSceneBeforeUiCopies);
    }
    void RecordDisplayTransfer(bool scanout, std::uint32_t spatialAntiAliasingMode, std::uint32_t msaaSamples) {
        ++transferCounts_.transfers;
        if (scanout) {
            ++transferCounts_.scanouts;
            transferCounts_.spatialAntiAliasingMode =
                std::max(transferCounts_.spatialAntiAliasingMode, spatialAntiAliasingMode);
            transferCounts_.msaaSamples = msaaSamples;
        }
    }
    const WexorVulkanDisplayTransferCounts& DisplayTransferCounts() const { return transferCounts_; }
    // The display effect graph (WexorVulkanDisplayEffectGraphCounts above).
    void RecordEffectGraph(std::uint32_t passes, std::uint32_t resources, std::uint32_t bindings,
                           std::uint32_t barriers) {
        graphCounts_.passCount = std::max(graphCounts_.passCount, passes);
        graphCounts_.resourceCount = std::max(graphCounts_.resourceCount, resources);
        graphCounts_.declaredBindingCount = std::max(graphCounts_.declaredBindingCount, bindings);
        graphCounts_.declaredBarrierCount = std::max(graphCounts_.declaredBarrierCount, barriers);
    }
    void RecordDisplayEffectGraphExecution(const Wexor::DisplayEffectExecutionSummary& summary) {
        ++graphCounts_.executions;
        const std::uint32_t recorded = summary.declaredPassCount - summary.unresolvedPassCount;
        graphCounts_.plannedPasses += summary.declaredPassCount;
        graphCounts_.recordedPasses += recorded;
        graphCounts_.unrecordedPasses += summary.unresolvedPassCount;
        graphCounts_.outcomes[1] += summary.executedPassCount;
        graphCounts_.outcomes[2] += summary.reusedPassCount;
        graphCounts_.outcomes[3] += summary.fusedPassCount;
        graphCounts_.outcomes[4] += summary.skippedPassCount;
        graphCounts_.outcomes[5] += summary.failedPassCount;
    }
    void RecordDisplayEffectGraphBindings(const Wexor::EffectResourceBindingValidation& reads, bool fallback) {
        ++graphCounts_.bindingValidations;
        graphCounts_.declaredReads += reads.declaredReadCount;
        graphCounts_.resolvedReads += reads.resolvedReadCount;
        graphCounts_.missingReads += reads.missingReadCount;
        graphCounts_.missingReadMask |= reads.missingMask;
        graphCounts_.bindingFallbacks += fallback ? 1 : 0;
    }
    void RecordEffectGraphGuideImageBarriers(std::uint32_t barriers) { graphCounts_.guideImageBarriers += barriers; }
    void RecordEffectGraphInternalImageTransitions(std::uint32_t declared, std::uint32_t executed,
                                                   std::uint32_t providerDeclared, std::uint32_t providerExecuted) {
        graphCounts_.internalTransitions += executed;
        graphCounts_.elidedTransitions += declared >= executed ? declared - executed : 0;
        graphCounts_.providerTransitions += providerExecuted;
        graphCounts_.providerElidedTransitions +=
            providerDeclared >= providerExecuted ? providerDeclared - providerExecuted : 0;
    }
    void RecordDisplayEffectPhysicalPlan(const Wexor::EffectPhysicalPlanSummary& summary) {
        ++graphCounts_.physicalPlans;
        graphCounts_.completePhysicalPlans += summary.Complete() ? 1 : 0;
        graphCounts_.physicalMissingMask |= summary.missingMask;
    }
    void RecordEffectTransientImageArena(const Wexor::EffectTransientAllocationSummary& summary, bool configured,
                                         std::uint32_t allocatedSlots, bool reused) {
        ++graphCounts_.transientArenaInvocations;
        graphCounts_.transientArenaConfigurations += configured ? 1 : 0;
        graphCounts_.transientResources += summary.placed;
        graphCounts_.transientAllocatedSlots += allocatedSlots;
        graphCounts_.transientReusedConfigurations += reused ? 1 : 0;
    }
    void RecordTemporalHistory(bool valid, bool cameraCut, std::uint32_t) {
        ++graphCounts_.temporalPrepares;
        graphCounts_.temporalValid += valid ? 1 : 0;
        graphCounts_.temporalCameraCuts += cameraCut ? 1 : 0;
    }
    void RecordNriScanout(bool nriOwned, bool, bool, bool) { graphCounts_.nriScanouts += nriOwned ? 1 : 0; }
    void RecordOverlay() { ++graphCounts_.overlays; }
    void RecordLinearScanout(bool srgbEncode) {
        ++graphCounts_.linearScanouts;
        graphCounts_.linearScanoutSrgbEncodes += srgbEncode ? 1 : 0;
    }
    void RecordAmbientOcclusionAmbientComposite() { ++graphCounts_.ambientOcclusionComposites; }
    void RecordBeforeUiAntiAliasing(bool applied, bool unavailable) {
        graphCounts_.beforeUiAntiAliasing += applied ? 1 : 0;
        graphCounts_.beforeUiAntiAliasingUnavailable += unavailable ? 1 : 0;
    }
    const WexorVulkanDisplayEffectGraphCounts& DisplayEffectGraphCounts() const { return graphCounts_; }
    // The scene-effect passes (WexorVulkanSceneEffectCounts above).
    void RecordMotionVectors() { ++sceneEffectCounts_.motionVectors; }
    void RecordAmbientOcclusionPass(bool outputOwnedByNri, bool usesNormalGuide) {
        ++sceneEffectCounts_.ambientOcclusionPasses;
        sceneEffectCounts_.ambientOcclusionNriOutputs += outputOwnedByNri ? 1 : 0;
        sceneEffectCounts_.ambientOcclusionNormalGuides += usesNormalGuide ? 1 : 0;
    }
    void RecordMxaoTemporal(bool motionInputUsed, bool historyValid) {
        ++sceneEffectCounts_.mxaoTemporal;
        sceneEffectCounts_.mxaoMotionInputs += motionInputUsed ? 1 : 0;
        sceneEffectCounts_.mxaoHistoryValid += historyValid ? 1 : 0;
    }
    void RecordHiZPass(std::uint32_t mipCount, std::uint32_t depthConvention, bool, bool, bool) {
        ++sceneEffectCounts_.hiZPasses;
        sceneEffectCounts_.hiZMipCount = mipCount;
        sceneEffectCounts_.hiZDepthConvention = depthConvention;
    }
    void RecordLinearWorkingColor() { ++sceneEffectCounts_.linearWorkingColors; }
    void RecordSceneCompositePass() { ++sceneEffectCounts_.sceneComposites; }
    void RecordHiZReflection(bool filtered, std::uint32_t debugView, bool wrapped, bool outputsOwned, bool computeOwned,
                             bool barriersOwned) {
        WexorVulkanSceneEffectCounts& c = sceneEffectCounts_;
        ++c.hiZReflections;
        c.hiZReflectionFilters += filtered ? 1 : 0;
        c.reflectionDebugView = debugView;
        c.reflectionNriWrapped = wrapped;
        c.reflectionOutputsNriOwned = c.reflectionOutputsNriOwned || outputsOwned;
        c.reflectionComputeNriOwned = c.reflectionComputeNriOwned || computeOwned;
        c.reflectionBarriersNriOwned = c.reflectionBarriersNriOwned || barriersOwned;
    }
    void RecordFidelityFxSssrFallback(std::string reason) {
        ++sceneEffectCounts_.sssrFallbacks;
        sceneEffectCounts_.lastSssrFallbackReason = std::move(reason);
    }
    const WexorVulkanSceneEffectCounts& SceneEffectCounts() const { return sceneEffectCounts_; }
    // The anti-aliasing, upscaling and UI overlay of the display effect graph.
    WexorVulkanAntiAliasingCounts& AntiAliasing() { return antiAliasingCounts_; }
    const WexorVulkanAntiAliasingCounts& AntiAliasingCounts() const { return antiAliasingCounts_; }
    // 0 not scheduled, 1 already rendered, 2 scheduled.
    void RecordDirectionalShadowSchedule(std::uint8_t decision, bool atTargetEnd) {
        ++(decision == 0   ? anchorCounts_.directionalNotScheduled
           : decision == 1 ? anchorCounts_.directionalAlreadyRendered
                           : anchorCounts_.directionalScheduled);
        anchorCounts_.directionalScheduledAtTargetEnd += decision == 2 && atTargetEnd ? 1 : 0;
    }
    void RecordDirectionalShadowStage(bool stage3) { anchorCounts_.directionalAtStage3 += stage3 ? 1 : 0; }
    void RecordDirectionalShadowAttempt(bool rendered) {
        ++anchorCounts_.directionalAttempts;
        anchorCounts_.directionalMaps += rendered ? 1 : 0;
    }
    void RecordNriPointShadowMap(bool rendered) { anchorCounts_.pointMaps += rendered ? 1 : 0; }
    void RecordPreUiSceneCommitCopy() { ++anchorCounts_.preUiCommitCopies; }
    void RecordBeforeUiSnapshot() { ++anchorCounts_.beforeUiSnapshots; }
    const WexorVulkanPicaAnchorCounts& PicaAnchorCounts() const { return anchorCounts_; }
    void EndFrame() { frameOpen_ = false; }

private:
    bool enabled_ = false;
    bool frameOpen_ = false;
    std::uint64_t grassMotionBlades_ = 0;
    NativePicaDrawCpuPhases lastCpuTimings_;
    Wexor::RendererValidationSnapshot validation_;
    WexorVulkanNriPicaTextureCounts textureCounts_;
    WexorVulkanNativePicaDrawCounts drawCounts_;
    WexorVulkanDisplayTransferCounts transferCounts_;
    WexorVulkanDisplayEffectGraphCounts graphCounts_;
    WexorVulkanSceneEffectCounts sceneEffectCounts_;
    WexorVulkanAntiAliasingCounts antiAliasingCounts_;
    WexorVulkanPicaAnchorCounts anchorCounts_;
    WexorVulkanMemoryFillCounts fillCounts_;
    WexorVulkanNativePicaPictureCounts pictureCounts_;
    WexorVulkanShadowReceiverCounts receiverCounts_;
    WexorVulkanNativePicaRecordingCounts recordingCounts_;
    WexorVulkanNativePicaDrawRecord lastDrawRecord_;
    WexorVulkanPicaShaderCounts shaderCounts_;
    WexorVulkanSceneRecordCounts sceneRecordCounts_;
};

}  // namespace Frelk
