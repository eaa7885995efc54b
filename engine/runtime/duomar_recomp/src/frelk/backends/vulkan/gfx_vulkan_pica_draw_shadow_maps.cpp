// The directional and point shadow maps rendered at the anchors the composition schedule placed, before a
// draw or at a target's end. Each map is rendered at most once per sequence and target in a frame: the
// rendered-map sets are keyed by both and emptied at each frame start, so a second sequence on the same
// target renders its own maps. A map is rendered only from the caster scene view the sequence-draw
// preparation filled; while the shadow pass renders nothing an execution changes no pixel.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/diagnostics/SlowStepTrace.h"

namespace Frelk {

namespace {

// These three values are the outcomes given to the directional schedule counter, one per call: no
// authorization, a map already claimed for this sequence and target, or a pass that goes ahead.
constexpr std::uint8_t kNotScheduled = 0;
constexpr std::uint8_t kAlreadyRendered = 1;
constexpr std::uint8_t kScheduled = 2;
constexpr Renderer::ExtensionStage kShadowStage = 3;

}  // namespace

// Resolves the anchor against the schedule plan, claims the map for its sequence and target,
// publishes the scene views and only then records the pass. False covers a refused anchor, a
// repeated one and a pass that rendered nothing; the diagnostic counters tell them apart.
bool GfxRenderingAPIVulkan::TryRenderDirectionalShadowMap(NativePicaRenderTarget& target,
                                                          const Wexor::GraphicsSettings& settings,
                                                          const RendererDuomar::PicaCompositionStageAnchor& anchor) {
    RendererDuomar::SlowStepTrace trace("directional_shadows");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const RendererDuomar::PicaExtensionScheduleBoundary boundary =
        RendererDuomar::BuildPicaExtensionScheduleBoundary(compositionSchedule_, anchor);
    const Renderer::ExtensionPassScheduleResolution resolution = directionalShadowSchedulePlan_.Resolve(boundary);
    // Both the status and the authorization itself must hold, because the authorization is passed
    // on to the shadow pass below.
    if (resolution.status != Renderer::ExtensionPassScheduleStatus::Authorized || !resolution.authorization.Valid()) {
        diagnosticCounts_.RecordDirectionalShadowSchedule(kNotScheduled, boundary.atTargetEnd);
        return false;
    }
    // The insertion is test and claim in one step. Sequence 4 on a target passes once and is
    // turned away at its next anchor, while sequence 5 on the same target passes. The claim stays
    // even when nothing is rendered afterwards, so a failed map is not tried again in that frame.
    if (!renderedDirectionalShadowMaps_.insert({boundary.sequenceId, target.key}).second) {
        diagnosticCounts_.RecordDirectionalShadowSchedule(kAlreadyRendered, boundary.atTargetEnd);
        return false;
    }
    diagnosticCounts_.RecordDirectionalShadowSchedule(kScheduled, boundary.atTargetEnd);

    // Both views are published with this one camera sample and the same frame number, so the main
    // and the caster view agree. The sample is optional and may be empty.
    const std::optional<Wexor::PicaPerspectiveCameraState> camera = SamplePerspective(&target);
    mainSceneView_.Publish(frameState_.frameNumber, mainSceneFrame_, camera);
    casterSceneView_.Publish(frameState_.frameNumber, casterSceneFrame_, camera);
    diagnosticCounts_.RecordDirectionalShadowStage(anchor.stage == kShadowStage);

    // The shadow pass needs its own attachments, and Vulkan render passes cannot be nested, so
    // whichever pass is open ends before anything is recorded. This happens here even when the
    // caster view turns out inactive.
    EndNativePicaRenderPass();
    EndLegacyRenderPassForNativePica();
    const std::uint32_t slot = frameState_.frameSlot;
    gpuProfiler_.Mark(slot, "directional_shadows", frameCommandBuffers_[slot]);

    bool rendered = false;
    // An inactive caster view leaves rendered at false, and the call is still counted as an
    // attempt.
    if (casterSceneView_.Active()) {
        Wexor::NriDirectionalShadowExecuteDesc desc;
        desc.frameSlot = slot;
        desc.frameIndex = frameState_.frameNumber;
        desc.targetKey = {target.key.namespaceId, target.key.colorAddress};
        desc.authorization = resolution.authorization;
        desc.surfaceIdentity = boundary.surface;
        desc.settings = settings.Effects.DirectionalShadows;
        // Only the first directional light serves as the key light. With environment lighting
        // disabled, these fields keep the defaults of the descriptor and keyLightActive is not
        // set.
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
        // Without jitter the sequence stays at 0, so it does not change from frame to frame.
        desc.jitterSequence = frameEffects_.jitterEnabled ? temporalFrameCounter_ : 0;
        // The slot is captured by value and marks go to the same command buffer as the one above,
        // so the labels of the inner steps line up with the outer one in the profile.
        desc.profilerMark = [this, slot](const char* label) {
            gpuProfiler_.Mark(slot, label, frameCommandBuffers_[slot]);
        };
        rendered = directionalShadows_.ExecuteMap(desc, casterSceneView_, directionalShadowBarrierPlan_);
    }
    diagnosticCounts_.RecordDirectionalShadowAttempt(rendered);
    return rendered;
}

// Follows the directional path with its own plan and its own set of rendered maps, so the two
// kinds do not block each other at the same anchor. It publishes only the caster view and counts
// only the calls that reach the pass.
bool GfxRenderingAPIVulkan::TryRenderPointShadowMaps(NativePicaRenderTarget& target,
                                                     const Wexor::GraphicsSettings& settings,
                                                     const RendererDuomar::PicaCompositionStageAnchor& anchor) {
    RendererDuomar::SlowStepTrace trace("point_shadows");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const RendererDuomar::PicaExtensionScheduleBoundary boundary =
        RendererDuomar::BuildPicaExtensionScheduleBoundary(compositionSchedule_, anchor);
    const Renderer::ExtensionPassScheduleResolution resolution = pointShadowSchedulePlan_.Resolve(boundary);
    if (resolution.status != Renderer::ExtensionPassScheduleStatus::Authorized || !resolution.authorization.Valid()) {
        return false;
    }
    // Claimed before the caster view is checked: an inactive view uses up the chance of this
    // sequence and target for the frame.
    if (!renderedPointShadowMaps_.insert({boundary.sequenceId, target.key}).second) {
        return false;
    }
    casterSceneView_.Publish(frameState_.frameNumber, casterSceneFrame_, SamplePerspective(&target));
    // Tested before the render passes are ended, so giving up here leaves an open pass undisturbed
    // and costs no restart.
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
    desc.namespaceId = target.key.namespaceId;
    desc.colorAddress = target.key.colorAddress;
    desc.authorization = resolution.authorization;
    // This descriptor takes the hash of the surface identity, where the directional one takes the
    // identity itself.
    desc.surfaceIdentity = boundary.surface.Hash();
    // Passed by address, so the settings must outlive the call below; they belong to the caller
    // and do.
    desc.settings = &settings.Effects.PointShadows;
    // Handed over whether or not environment lighting is enabled, unlike in the directional pass,
    // so the enabled flag travels with it.
    desc.environment = environmentLighting_;
    const bool rendered = directionalShadows_.ExecutePointMaps(desc, &casterSceneView_, &pointShadowBarrierPlan_);
    diagnosticCounts_.RecordNriPointShadowMap(rendered);
    return rendered;
}

}  // namespace Frelk
