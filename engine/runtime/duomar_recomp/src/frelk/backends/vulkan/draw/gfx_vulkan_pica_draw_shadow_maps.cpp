// The directional and point shadow maps rendered at the anchors the composition schedule placed, before a
// draw or at a target's end. Each map is rendered at most once per sequence and target in a frame: the
// rendered-map sets are keyed by both and emptied at each frame start, so a second sequence on the same
// target renders its own maps. A map is rendered only from the caster scene view the sequence-draw
// preparation filled; while the shadow pass renders nothing an execution changes no pixel.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/diagnostics/SlowStepTrace.h"

namespace Frelk {

// Returns true only when a map was rendered by this call. False covers a boundary the schedule
// does not authorize, a repeat for the same sequence and target, an inactive caster view and an
// execution that did not succeed.
bool GfxRenderingAPIVulkan::TryRenderDirectionalShadowMap(NativePicaRenderTarget& target,
                                                          const Wexor::GraphicsSettings& settings,
                                                          const RendererDuomar::PicaCompositionStageAnchor& anchor) {
    // The total mark is built on the trace, so it must be declared after it. Destruction runs in
    // reverse, which ends the mark while the trace still exists.
    RendererDuomar::SlowStepTrace trace("directional_shadows");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const RendererDuomar::PicaExtensionScheduleBoundary boundary =
        RendererDuomar::BuildPicaExtensionScheduleBoundary(drawRecorder_.compositionSchedule_, anchor);
    const Renderer::ExtensionPassScheduleResolution resolution = directionalShadowSchedulePlan_.Resolve(boundary);
    // Both the status and the authorization itself must hold, because the authorization is passed
    // on to the execution below.
    if (resolution.status != Renderer::ExtensionPassScheduleStatus::Authorized || !resolution.authorization.Valid()) {
        diagnostics_.RecordNriDirectionalShadowSchedule(false, false, boundary.atTargetEnd);
        return false;
    }
    // insert() reports false in .second when the pair is already present, so this one step both
    // tests and claims it. The claim comes before any rendering: if sequence 7 on a target gets
    // past here but renders nothing, a second anchor for sequence 7 on that target still returns
    // false in that frame.
    if (!drawRecorder_.renderedDirectionalShadowMaps_.insert({boundary.sequenceId, target.key}).second) {
        diagnostics_.RecordNriDirectionalShadowSchedule(true, true, boundary.atTargetEnd);
        return false;
    }
    diagnostics_.RecordNriDirectionalShadowSchedule(true, false, boundary.atTargetEnd);

    // Sampled once and given to both views, so the main view and the caster view are published
    // with the same camera. The caster view must be published before its Active() test below.
    const std::optional<Wexor::PicaPerspectiveCameraState> camera = SamplePerspective(&target);
    mainSceneView_.Publish(frameState_.frameNumber, mainSceneFrame_, camera);
    casterSceneView_.Publish(frameState_.frameNumber, casterSceneFrame_, camera);
    // Stage 3 sits before the target's first opaque draw: the map is ready before anything receives it.
    diagnostics_.RecordNriDirectionalShadowPreparedMap(anchor.stage == 3);

    // The shadow work goes into the same frame command buffer, and Vulkan does not allow one
    // render pass to begin inside another. Both kinds of open pass are therefore closed first,
    // even if the caster view then turns out to be inactive.
    EndNativePicaRenderPass();
    EndLegacyRenderPassForNativePica();
    const std::uint32_t slot = frameState_.frameSlot;
    gpuProfiler_.Mark(slot, "directional_shadows", frameCommandBuffers_[slot]);

    // Two flags, because an execution can run without producing a map. In that case executed is
    // true and rendered is false, and the stage reached and the barriers are still reported.
    bool rendered = false;
    bool executed = false;
    if (casterSceneView_.Active()) {
        Wexor::NriDirectionalShadowExecuteDesc desc;
        desc.frameSlot = slot;
        desc.frameIndex = frameState_.frameNumber;
        desc.targetKey = {target.key.namespaceId, target.key.colorAddress};
        desc.authorization = resolution.authorization;
        desc.surfaceIdentity = boundary.surface;
        desc.settings = settings.Effects.DirectionalShadows;
        // With environment lighting disabled the light fields keep the descriptor's own defaults.
        // When it is enabled, entry 0 of the directional lights is the key light, and the
        // descriptor points at the member rather than a copy.
        if (environmentLighting_.enabled) {
            const RendererDuomar::PicaEnvironmentDirectionalLight& key = environmentLighting_.directionalLights[0];
            desc.environment = &environmentLighting_;
            desc.nativeDirectStrength = environmentLighting_.nativeDirectStrength;
            desc.keyLightDirection = key.directionTowardSource;
            desc.keyLightIntensity = key.intensity;
            desc.keyLightActive = true;
        }
        desc.width = target.width;
        desc.height = target.height;
        // With jitter off the sequence stays at 0 in every frame; with jitter on, a counter of 12
        // passes 12, so the value follows the temporal frame counter.
        desc.jitterSequence = frameEffects_.jitterEnabled ? temporalFrameCounter_ : 0;
        // Captures the slot by value, so marks made during the execution land in the command
        // buffer of the slot this call began with.
        desc.profilerMark = [this, slot](const char* label) {
            gpuProfiler_.Mark(slot, label, frameCommandBuffers_[slot]);
        };
        rendered = directionalShadows_.ExecuteMap(desc, casterSceneView_, directionalShadowBarrierPlan_);
        executed = true;
    }
    // The attempt in every case, with how far the execution got (0 when it did not run), and the barrier
    // transitions of any execution; what the map holds only when it was rendered.
    if (diagnostics_.FrameOpen()) {
        // Taken from the queued scene frame, not from the published view, so the caster counts are
        // available even when the view was inactive and nothing ran.
        const Wexor::PicaSceneFrameStats queued = casterSceneFrame_.Stats();
        diagnostics_.RecordNriDirectionalShadowAttempt(queued.shadowCasters, queued.nativeLightingStates,
                                                       executed ? directionalShadows_.LastExecutionStage() : 0u);
        if (executed) {
            const Wexor::EffectPassBarrierExecution& barriers = directionalShadows_.LastShadowMapBarrierExecution();
            diagnostics_.RecordNriDirectionalShadowGraphTransitions(barriers.PlannedGraphTransitionCount(),
                                                                    barriers.EmittedGraphTransitionCount());
            // The graph transition counts are reported a second time here, now together with the
            // private ones.
            diagnostics_.RecordEffectGraphInternalImageTransitions(
                barriers.PlannedGraphTransitionCount(), barriers.EmittedGraphTransitionCount(),
                barriers.PlannedPrivateTransitionCount(), barriers.EmittedPrivateTransitionCount());
        }
    }
    if (rendered) {
        RecordNativePicaDirectionalShadowDiagnostics();
    }
    return rendered;
}

// Reads the results the pass kept from its last execution, so it has to run after a rendered map
// and before the next execution. It does nothing while no diagnostics frame is open.
void GfxRenderingAPIVulkan::RecordNativePicaDirectionalShadowDiagnostics() {
    if (!diagnostics_.FrameOpen()) {
        return;
    }
    const Wexor::NriDirectionalShadowPass& pass = directionalShadows_;
    diagnostics_.RecordNriDirectionalShadow(pass.LastCasterCount(), pass.LastExecutionUsedNativeLight(),
                                            pass.LastAlphaCasterCount());
    const RendererDuomar::DirectionalShadowLightTelemetry& light = pass.LastLightTelemetry();
    diagnostics_.RecordNriDirectionalShadowLightSelection(light.candidateCount, light.clusterCount, light.weight,
                                                          light.direction[0], light.direction[1], light.direction[2]);
    diagnostics_.RecordNriVirtualShadowPages(light.pages, light.preparedPages, light.atlasBytes);
    const RendererDuomar::VirtualShadowKeyframeTelemetry& keyframe = pass.LastKeyframeTelemetry();
    const float direction[3] = {keyframe.blendedDirection[0], keyframe.blendedDirection[1],
                                keyframe.blendedDirection[2]};
    diagnostics_.RecordNriVirtualShadowKeyframes(keyframe.displayedLayouts, keyframe.weight, keyframe.constructionPages,
                                                 keyframe.constructionBudget, keyframe.cut, keyframe.rotation,
                                                 direction, keyframe.lag, keyframe.unbounded);
}

// Follows the directional path's order of authorization, claim, publication, closing passes and
// execution. It republishes only the caster view and leaves the main scene view as it is.
bool GfxRenderingAPIVulkan::TryRenderPointShadowMaps(NativePicaRenderTarget& target,
                                                     const Wexor::GraphicsSettings& settings,
                                                     const RendererDuomar::PicaCompositionStageAnchor& anchor) {
    RendererDuomar::SlowStepTrace trace("point_shadows");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const RendererDuomar::PicaExtensionScheduleBoundary boundary =
        RendererDuomar::BuildPicaExtensionScheduleBoundary(drawRecorder_.compositionSchedule_, anchor);
    const Renderer::ExtensionPassScheduleResolution resolution = pointShadowSchedulePlan_.Resolve(boundary);
    if (resolution.status != Renderer::ExtensionPassScheduleStatus::Authorized || !resolution.authorization.Valid()) {
        return false;
    }
    // Point maps have their own set, so a directional map already claimed for the same sequence
    // and target does not block them.
    if (!drawRecorder_.renderedPointShadowMaps_.insert({boundary.sequenceId, target.key}).second) {
        return false;
    }
    casterSceneView_.Publish(frameState_.frameNumber, casterSceneFrame_, SamplePerspective(&target));
    // Tested before the passes are closed, unlike the directional path: with no active caster view
    // an open render pass is left undisturbed. The pair stays claimed for the frame.
    if (!casterSceneView_.Active()) {
        return false;
    }
    EndNativePicaRenderPass();
    EndLegacyRenderPassForNativePica();
    const std::uint32_t slot = frameState_.frameSlot;
    gpuProfiler_.Mark(slot, "point_shadows", frameCommandBuffers_[slot]);

    Wexor::NriPointShadowExecuteDesc desc;
    desc.frameSlot = slot;
    desc.frameIndex = frameState_.frameNumber;
    desc.targetKey = {target.key.namespaceId, target.key.colorAddress};
    desc.authorization = resolution.authorization;
    desc.surfaceIdentity = boundary.surface;
    desc.settings = settings.Effects.PointShadows;
    // Passed whether or not environment lighting is enabled, while the directional path sets its
    // environment only when it is.
    desc.environment = environmentLighting_;
    const bool rendered = directionalShadows_.ExecutePointMaps(desc, casterSceneView_, pointShadowBarrierPlan_);
    // Read after the execution and recorded even when no map was rendered; the rendered flag goes
    // along with the counts to separate the two outcomes.
    const Wexor::PointShadowTelemetry& point = directionalShadows_.LastPointTelemetry();
    diagnostics_.RecordNriPointShadowMap(rendered, point.candidateLights, point.selectedLights, point.renderedLights,
                                         point.casterDraws, point.alphaCasterDraws);
    return rendered;
}

}  // namespace Frelk
