// The interactive grass drawn into a target at the point of the draw stream the schedule chose (before a
// draw, or at the target's end). The scene view is published first and the geometry-provider plan decides
// whether the grass provider may run; a refused call (or one without a camera) leaves the target free for
// a later call in the same frame. Grass is prepared at most once per target and frame: the preparation is
// recorded outside the target's render pass, the blades inside it, and every call leaves its outcome in the
// provider's ledger.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/NativePicaGrassSmokeLine.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"

namespace Frelk {

namespace {

constexpr Wexor::EffectGeometryProviderExecutionOutcome kDrawnNow = 0;
constexpr Wexor::EffectGeometryProviderExecutionOutcome kDrawnEarlier = 1;
constexpr Wexor::EffectGeometryProviderExecutionOutcome kNothingDrawn = 2;
constexpr Wexor::EffectGeometryProviderExecutionOutcome kFailed = 3;
constexpr Wexor::GrassStage kGrassDrawStage = 15;

// The smoke line's throttle and the one-time log line live for the process.
NativePicaGrassSmokeState grassSmokeState;
bool grassPassReported = false;

bool GrassSmokeWanted() {
    return std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr || std::getenv("WEXOR_GRAPHICS_GRASS_AUTO") != nullptr;
}

}  // namespace

bool GfxRenderingAPIVulkan::TryRenderInteractiveGrass(NativePicaRenderTarget& target,
                                                      const Wexor::GraphicsSettings& settings,
                                                      std::uint8_t invocationKind) {
    RendererDuomar::SlowStepTrace trace("interactive_grass");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const std::uint64_t serial = frameState_.frameNumber;

    const std::optional<Wexor::PicaPerspectiveCameraState> perspective = SamplePerspective(&target);
    mainSceneView_.Publish(serial, mainSceneFrame_, perspective);
    scenePublication_.Publish(serial, mainSceneFrame_, mainSceneView_);
    const Wexor::PicaPerspectiveCameraState* camera = scenePublication_.ResolvePerspectiveCamera();

    Wexor::EffectGeometryProviderInvocation invocation;
    invocation.kind = invocationKind;
    invocation.stage = Wexor::kEffectGeometryProviderStage;
    invocation.publications = scenePublication_.View();
    // Ready once a grass source draw introduced the target to the grass pass this frame.
    invocation.ready = grassSourceTargets_.contains(target.key);
    const Wexor::EffectGeometryProviderDecision decision = geometryProviderPlan_.ResolveInvocation(invocation);
    if (!decision.Accepted() || camera == nullptr) {
        geometryProviderLedger_.RecordInvocation(invocationKind, decision, kNothingDrawn);
        return false;
    }
    if (grassAttemptedTargets_.contains(target.key)) {
        const bool drawn = drawRecorder_.grassDrawnTargets_.contains(target.key);
        geometryProviderLedger_.RecordInvocation(invocationKind, decision, drawn ? kDrawnEarlier : kNothingDrawn);
        return drawn;
    }
    grassAttemptedTargets_.insert(target.key);

    bool prepared = false;
    const bool drawn = PrepareAndDrawInteractiveGrass(target, settings, *camera, prepared);
    drawRecorder_.grassDrawnThisFrame_ = drawRecorder_.grassDrawnThisFrame_ || drawn;
    if (drawn) {
        drawRecorder_.grassDrawnTargets_.insert(target.key);
        diagnostics_.RecordGrassMotion(interactiveGrass_.LastMotionBladeCount());
    }

    const Wexor::GrassRenderStatus status = Wexor::GrassRenderTelemetry::Instance().Snapshot().status;
    Wexor::EffectGeometryProviderExecutionOutcome outcome = kNothingDrawn;
    if (drawn) {
        outcome = kDrawnNow;
    } else if (status == Wexor::GrassRenderStatus::RendererError || prepared) {
        outcome = kFailed;
    }
    geometryProviderLedger_.RecordInvocation(invocationKind, decision, outcome);

    if (GrassSmokeWanted()) {
        if (const std::optional<std::string> line =
                NativePicaGrassSmokeLine(grassSmokeState, Wexor::GrassRenderTelemetry::Instance().Snapshot(),
                                         camera->cameraValid, interactiveGrass_.UnavailableReason())) {
            std::fputs(line->c_str(), stderr);
        }
    }
    if (drawRecorder_.grassDrawnThisFrame_ && !grassPassReported) {
        spdlog::info("WEXOR Vulkan interactive grass drew {} blades", interactiveGrass_.LastBladeCount());
        grassPassReported = true;
    }
    return drawn;
}

bool GfxRenderingAPIVulkan::PrepareAndDrawInteractiveGrass(NativePicaRenderTarget& target,
                                                           const Wexor::GraphicsSettings& settings,
                                                           const Wexor::PicaPerspectiveCameraState& camera,
                                                           bool& prepared) {
    const std::uint32_t slot = frameState_.frameSlot;
    const std::uint64_t serial = frameState_.frameNumber;
    const VkCommandBuffer commandBuffer = frameCommandBuffers_[slot];
    // The grass pass records its preparation (compute and copies) outside the target's render pass.
    EndNativePicaRenderPass();
    gpuProfiler_.BeginScope(slot, Wexor::GpuProfileScope::Grass, commandBuffer);

    Wexor::NriDirectionalShadowHistorySnapshot shadows;
    if (settings.Grass.Appearance.ReceiveLighting &&
        geometryProviderPlan_.Requires(Wexor::EffectResource::DirectionalShadowMapHistory)) {
        if (std::optional<Wexor::NriDirectionalShadowHistorySnapshot> latest =
                directionalShadows_.FindLatestHistory(target.key.namespaceId, target.key.colorAddress, serial)) {
            shadows = std::move(*latest);
        }
    }
    const Wexor::ToonSurfaceParameters toon = Wexor::BuildToonSurfaceParameters(settings.Effects.Toon);
    const bool profiled = Wexor::GrassStageProfileEnabled();
    prepared = interactiveGrass_.Prepare(commandBuffer, target.width, target.height, camera, settings.Grass, toon,
                                         mainSceneFrame_.ResolvedDrawStream(), serial, target.key.namespaceId,
                                         target.key.colorAddress, slot, geometryProviderPlan_, shadows,
                                         frameEffects_.jitter, frameEffects_.jitterEnabled,
                                         frameEffects_.temporalHistoryWanted, profiled ? &gpuProfiler_ : nullptr);
    bool drawn = false;
    if (prepared) {
        BeginNativePicaRenderPass(target);
        gpuProfiler_.Mark(slot, "grass_draw", frameCommandBuffers_[slot]);
        Wexor::GrassStageTimer timer(kGrassDrawStage);
        if (profiled) {
            gpuProfiler_.BeginScope(slot, Wexor::GpuProfileScope::GrassBlades, commandBuffer);
        }
        drawn = interactiveGrass_.DrawPrepared(
            commandBuffer, target.width, target.height, geometryProviderPlan_,
            RendererDuomar::PicaAttachmentRequirements{ActivePicaAttachmentRequirements()});
        if (profiled) {
            gpuProfiler_.EndScope(slot, Wexor::GpuProfileScope::GrassBlades, commandBuffer);
        }
        timer.Stop();
    }
    gpuProfiler_.EndScope(slot, Wexor::GpuProfileScope::Grass, commandBuffer);
    return drawn;
}

}  // namespace Frelk
