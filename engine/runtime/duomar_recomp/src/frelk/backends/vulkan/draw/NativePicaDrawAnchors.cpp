// The work the composition schedule placed at a draw's anchors: before a draw, the directional and point
// shadow maps of the draw's target, interactive grass over the terrain drawn so far, and, before the first
// UI draw of a target, the commit of the finished 3D scene (composed with its screen-space effects when any
// are on), its snapshot and the world debug lines; at a target's end, the shadow maps and grass left there.
//
// Each shadow map is rendered at most once per sequence and target in a frame: the rendered-map sets are
// keyed by both and emptied at each frame start, so a second sequence on the same target renders its own
// maps. A map is rendered only from the caster scene view the sequence-draw preparation filled; while the
// shadow pass renders nothing an execution changes no pixel.
//
// Interactive grass is drawn at the point of the draw stream the schedule chose. The scene view is
// published first and the geometry-provider plan decides whether the grass provider may run; a refused call
// (or one without a camera) leaves the target free for a later call in the same frame. Grass is prepared at
// most once per target and frame: the preparation is recorded outside the target's render pass, the blades
// inside it, and every call leaves its outcome in the provider's ledger.
#include "frelk/backends/vulkan/draw/NativePicaDrawAnchors.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "frelk/backends/vulkan/NativePicaGrassSmokeLine.h"
#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/backends/vulkan/NativePicaTargetEndDispatch.h"
#include "frelk/backends/vulkan/PicaScenePublicationAdapter.h"
#include "frelk/backends/vulkan/core/VulkanFrameState.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanGpuProfiler.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/backends/vulkan/draw/NativePicaBeforeDrawDispatch.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/backends/vulkan/gpu_copies/GpuTextureCopySurface.h"
#include "frelk/diagnostics/SlowStepTrace.h"
#include "frelk/interfaces/PicaAttachmentRequirements.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "frelk/wexor/effects/EffectGeometryProviderPlan.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "frelk/wexor/grass/pass/InteractiveGrassPass.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/grass/telemetry/GrassStageProfile.h"
#include "frelk/wexor/nri/NriPicaDisplayCopyPass.h"
#include "frelk/wexor/passes/WorldDebugLinePass.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/scene/PicaSceneFrame.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaCompositionStageAnchor;
using RendererDuomar::PicaDrawView;

// These are the outcomes handed to the provider's ledger. A call that draws reports kDrawnNow, and
// a repeated call for the same target reports kDrawnEarlier. kFailed stands for grass that was
// prepared but not drawn, or for a renderer error in the telemetry; every other call without
// blades reports kNothingDrawn.
constexpr Wexor::EffectGeometryProviderExecutionOutcome kDrawnNow = 0;
constexpr Wexor::EffectGeometryProviderExecutionOutcome kDrawnEarlier = 1;
constexpr Wexor::EffectGeometryProviderExecutionOutcome kNothingDrawn = 2;
constexpr Wexor::EffectGeometryProviderExecutionOutcome kFailed = 3;
constexpr Wexor::GrassStage kGrassDrawStage = 15;

// The smoke line's throttle and the one-time log line live for the process.
NativePicaGrassSmokeState grassSmokeState;
bool grassPassReported = false;

// Only the presence of a variable counts, not its value: WEXOR_GRASS_DIAGNOSTICS=0 still turns the
// line on.
bool GrassSmokeWanted() {
    return std::getenv("WEXOR_GRASS_DIAGNOSTICS") != nullptr || std::getenv("WEXOR_GRAPHICS_GRASS_AUTO") != nullptr;
}

// Moves the mark to the moment just read, so successive calls split the time without gap or
// overlap. With the mark at 0 ms, a call at 3 ms returns 3 and the next one at 5 ms returns 2.
double ElapsedMs(std::chrono::steady_clock::time_point& mark) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}

// Decides from the settings alone whether the scene must be composed before the UI. Toon shading
// counts only with its outline: with the other three modes off and the outline disabled, the
// result is false. An effect that needs composing but is not listed here would be left out of the
// commit, unless preUiSceneCopyWanted asks for the copy anyway.
bool SceneNeedsComposing(const Wexor::EffectsSettings& effects) {
    return effects.AO.Mode != Wexor::AmbientOcclusionMode::Off ||
           effects.Reflections.Mode != Wexor::ReflectionMode::Off ||
           effects.GlobalIllumination.Mode != Wexor::GlobalIlluminationMode::Off ||
           (effects.Toon.Mode != Wexor::ToonMode::Off && effects.Toon.OutlineEnabled);
}

// Source and destination share one extent and one format, so the copy never scales. The two state
// flags are left for the caller: the commit sets sourceShaderRead and the snapshot sets
// destinationInitialized.
Wexor::NriPicaDisplayCopyDesc WholeImageCopy(std::uint32_t slot, std::uint64_t serial, VkImage source,
                                             VkImage destination, std::uint32_t width, std::uint32_t height) {
    Wexor::NriPicaDisplayCopyDesc desc;
    desc.frameSlot = slot;
    desc.frameSerial = serial;
    desc.source = source;
    desc.destination = destination;
    desc.format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.sourceWidth = width;
    desc.sourceHeight = height;
    desc.destinationWidth = width;
    desc.destinationHeight = height;
    return desc;
}

// The values are matched to the reference's fields by position, so their order must follow its
// declaration. Swapping two of the same type, such as the colour and depth addresses, would
// compile and simply find no anchor or the wrong one.
RendererDuomar::PicaCompositionTargetReference AnchorTargetReference(const NativePicaRenderTargetKey& key) {
    return {key.namespaceId, key.colorAddress, key.depthAddress, key.width,
            key.height,      key.colorFormat,  key.depthFormat};
}

}  // namespace

// Runs the due work in a fixed order: directional shadows, point shadows, grass, then the scene
// commit and the debug lines. The two durations are added to the caller's values, so totals can
// build up over many draws. They stay untouched on a dependency flush and while diagnostics are
// off.
void NativePicaDrawAnchors::ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target, const PicaDrawView& draw,
                                                               double& shadowMs, double& grassMs) {
    if (passes_.compositionSchedule.Purpose() == RendererDuomar::PicaCompositionPurpose::DependencyFlush) {
        return;
    }
    const bool timed = passes_.diagnostics.Enabled();
    // The durations are read only by the diagnostics sink: with it off the clock is not read at all.
    auto mark = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    // Every anchor is found before any work runs: the work reads the schedule but never changes it.
    const NativePicaBeforeDrawDispatch dispatch = ResolveNativePicaBeforeDrawDispatch(
        passes_.compositionSchedule, passes_.directionalShadowSchedulePlan, passes_.pointShadowSchedulePlan,
        passes_.geometryProviderPlan.Valid(), draw, passes_.frameEffects.nativeFidelity);
    // The result is ignored here and for the other two passes: a refused or repeated map does not
    // hold up the draw or the work after it.
    if (dispatch.directionalShadowAnchor != nullptr) {
        TryRenderDirectionalShadowMap(target, passes_.renderingSettings, *dispatch.directionalShadowAnchor);
    }
    if (dispatch.pointShadowAnchor != nullptr) {
        TryRenderPointShadowMaps(target, passes_.renderingSettings, *dispatch.pointShadowAnchor);
    }
    if (timed) {
        // The mark was taken before the anchors were resolved, so that lookup is counted as shadow
        // time. The scene commit and the debug lines further down fall into neither duration.
        shadowMs += ElapsedMs(mark);
    }
    if (dispatch.drawInteractiveGrass) {
        TryRenderInteractiveGrass(target, passes_.renderingSettings, 0);
    }
    if (timed) {
        grassMs += ElapsedMs(mark);
    }
    if (dispatch.beforeUiAnchor == nullptr) {
        return;
    }
    // The commit also takes the snapshot, so it has to come before the debug lines; in the other
    // order the lines would be part of the saved scene.
    CommitNativePicaSceneBeforeUi(target, *dispatch.beforeUiAnchor);
    TryRenderWorldDebugLines(target);
}

// No draw is at hand here, so the reference is built from the target's key. The resolver also
// learns whether grass was introduced to this target and whether it was already attempted there.
void NativePicaDrawAnchors::RunNativePicaTargetEndWork(NativePicaRenderTarget& target) {
    // A display transfer stands at the end of its target: draw id 0.
    RunNativePicaTargetEndDispatch(
        target,
        ResolveNativePicaTargetEndDispatch(
            passes_.compositionSchedule, passes_.directionalShadowSchedulePlan, passes_.pointShadowSchedulePlan,
            passes_.geometryProviderPlan.Valid(), AnchorTargetReference(target.key), 0,
            passes_.grassSourceTargets.contains(target.key), passes_.grassAttemptedTargets.contains(target.key)));
}

// Keeps the order used before a draw, shadow maps ahead of grass, which may look up the
// directional shadow history while it prepares. There is no scene commit at a target's end.
void NativePicaDrawAnchors::RunNativePicaTargetEndDispatch(NativePicaRenderTarget& target,
                                                           const NativePicaTargetEndDispatch& dispatch) {
    if (dispatch.directionalShadowAnchor != nullptr) {
        TryRenderDirectionalShadowMap(target, passes_.renderingSettings, *dispatch.directionalShadowAnchor);
    }
    if (dispatch.pointShadowAnchor != nullptr) {
        TryRenderPointShadowMaps(target, passes_.renderingSettings, *dispatch.pointShadowAnchor);
    }
    if (dispatch.drawInteractiveGrass) {
        TryRenderInteractiveGrass(target, passes_.renderingSettings, 0);
    }
}

// Marks the scene as committed by making committedSceneSerial equal to contentSerial. A canvas
// copied back changes the target, so both take a new serial: content 41 becomes 42 and the commit
// is 42 as well. A scene that is already in the target keeps its serial, and the commit becomes
// 41. The snapshot step relies on that equality.
void NativePicaDrawAnchors::CommitNativePicaSceneBeforeUi(NativePicaRenderTarget& target,
                                                          const PicaCompositionStageAnchor& anchor) {
    const NativePicaDrawAnchorFrame frame = host_->DrawAnchorFrame();
    const bool composing =
        SceneNeedsComposing(passes_.renderingSettings.Effects) || passes_.frameEffects.preUiSceneCopyWanted;
    // Being asked for a commit alone is enough to go on, without composing: the target's present
    // colour is then declared the finished scene.
    if (!composing && !passes_.frameEffects.preUiCommitWanted) {
        return;  // nothing happens before the UI, not even the snapshot
    }
    if (composing) {
        GpuTextureCopySourceImport canvas;
        // The composition reports a failure through its return value and this string, and the text
        // becomes the message of the exception.
        std::string error;
        // The composition stands before the UI draw the anchor names; the schedule's own anchor for that
        // draw is the only one it accepts.
        if (!host_->ComposeNativePicaSceneForCopy(target, anchor.drawIdentity, canvas, &error, &anchor)) {
            throw std::runtime_error(error);
        }
        // The composition may hand back the target's own colour when nothing had to be drawn. That
        // image needs no copy, and only a separate canvas is written back.
        if (canvas.image != VK_NULL_HANDLE && canvas.image != target.color.image) {
            Wexor::NriPicaDisplayCopyDesc desc = WholeImageCopy(frame.frameSlot, frame.frameNumber, canvas.image,
                                                                target.color.image, target.width, target.height);
            // Passes on the state the composition left its image in, so that the copy starts from
            // the right one.
            desc.sourceShaderRead = canvas.sourceShaderRead;
            if (!passes_.displayCopies.Execute(desc)) {
                throw std::runtime_error("native pre-UI scene commit failed");
            }
            passes_.diagnostics.RecordSceneBeforeUi(false, true);
            // The new serial must be set before the commit takes it over. Something was written
            // into the target, so anything that remembers the old serial no longer matches its
            // content.
            target.contentSerial = host_->NextNativePicaContentSerial();
            target.committedSceneSerial = target.contentSerial;
        } else if (passes_.frameEffects.preUiCommitWanted) {
            // When the scene was composed in place and no commit was asked for, the old mark
            // stays, and the snapshot step then decides from that older value.
            target.committedSceneSerial = target.contentSerial;
        }
    } else {
        target.committedSceneSerial = target.contentSerial;
    }
    SnapshotNativePicaSceneBeforeUi(target);
}

// Copies the target's colour into its snapshot image, provided that the target still holds exactly
// the committed scene. A commit of 0 means that there is none yet, and a commit of 42 against
// content 43 means that the target has changed since; both return without a copy.
void NativePicaDrawAnchors::SnapshotNativePicaSceneBeforeUi(NativePicaRenderTarget& target) {
    const NativePicaDrawAnchorFrame frame = host_->DrawAnchorFrame();
    if (!passes_.frameEffects.beforeUiSnapshotWanted || target.committedSceneSerial == 0 ||
        target.committedSceneSerial != target.contentSerial) {
        return;
    }
    // Vulkan does not allow image copies inside a render pass, so whichever of the two kinds is
    // open must end first.
    host_->EndNativePicaRenderPass();
    host_->EndLegacyRenderPassForNativePica();
    NativePicaDisplayImage& snapshot = host_->NativePicaSceneBeforeUiSnapshot(target);
    Wexor::NriPicaDisplayCopyDesc desc = WholeImageCopy(frame.frameSlot, frame.frameNumber, target.color.image,
                                                        snapshot.image.image, target.width, target.height);
    // False for the first copy into this image and true afterwards, telling the copy whether there
    // is earlier content. The flag is set only after a successful copy, so a failed one does not
    // mark the image as filled.
    desc.destinationInitialized = snapshot.hasContent;
    if (!passes_.displayCopies.Execute(desc)) {
        throw std::runtime_error("native scene before UI snapshot failed");
    }
    snapshot.hasContent = true;
    // Ties the snapshot to the content it was taken from, so a later reader can tell whether it
    // still matches the target.
    target.beforeUiSnapshotSerial = target.contentSerial;
    passes_.diagnostics.RecordSceneBeforeUi(true, false);
}

// Draws the lines straight into the target's colour in a render pass of their own. With no lines
// or no perspective camera it returns before touching any render pass, and the one-time report
// stays open for a later call.
void NativePicaDrawAnchors::TryRenderWorldDebugLines(NativePicaRenderTarget& target) {
    const NativePicaDrawAnchorFrame frame = host_->DrawAnchorFrame();
    // The grass mask's lines first, then the latest published set's, drawn with that set's width and hidden
    // opacity (the highlight's without one).
    Wexor::WorldDebugLineSet set = Wexor::GrassSceneBridge::Instance().MaskHighlight(
        {frame.frameNumber, target.key.namespaceId, target.key.colorAddress});
    // Width and hidden opacity belong to the whole set, not to single lines. With 3 mask lines and
    // 5 published ones, all 8 are drawn with the published values.
    if (const auto latest = Wexor::WorldDebugLineRuntime::Instance().Latest()) {
        set.lines.insert(set.lines.end(), latest->lines.begin(), latest->lines.end());
        set.width = latest->width;
        set.hidden_opacity = latest->hidden_opacity;
    }
    const std::vector<Wexor::WorldDebugLine>& lines = set.lines;
    if (lines.empty()) {
        return;
    }
    const std::optional<Wexor::PicaPerspectiveCameraState> camera = host_->SamplePerspective(&target);
    if (!camera) {
        return;
    }
    std::array<float, 2> jitter{0.0f, 0.0f};
    if (passes_.frameEffects.jitterEnabled && target.width != 0 && target.height != 0) {
        // Turns a jitter in pixels into clip space, which spans 2 units across the target: 0.25
        // pixels at a width of 400 gives 2 * 0.25 / 400 = 0.00125. The test for a zero extent
        // keeps the division defined.
        jitter = {2.0f * passes_.frameEffects.jitter[0] / static_cast<float>(target.width),
                  2.0f * passes_.frameEffects.jitter[1] / static_cast<float>(target.height)};
    }
    host_->BeginNativePicaRenderPass(target);
    const bool drawn = passes_.worldDebugLines.Draw(frame.commandBuffer, frame.frameSlot, frame.frameNumber,
                                                    target.width, target.height, set, camera->worldToClip, jitter,
                                                    {host_->ActivePicaAttachmentRequirements()});
    // Whatever the draw answered: a refused draw recorded nothing, and the pass state after this step must
    // not depend on it.
    host_->EndNativePicaRenderPass();
    // One line per run: the first drawing, or the first refusal that says why.
    static bool reported = false;
    const std::string& reason = passes_.worldDebugLines.UnavailableReason();
    // A call that neither drew nor gave a reason does not use up the report, so the first telling
    // result is the one printed.
    if (!reported && (drawn || !reason.empty())) {
        reported = true;
        std::fprintf(stderr, "KESTROWE_WORLD_DEBUG_LINES drawn=%d lines=%zu target=%ux%u reason=%s\n", drawn ? 1 : 0,
                     lines.size(), target.width, target.height, reason.c_str());
    }
}

// Returns true only if this call rendered the map. An unauthorized anchor, a map already
// attempted, an inactive caster view and a refusal by the pass all give false, and the first three
// are told apart only in the diagnostics.
bool NativePicaDrawAnchors::TryRenderDirectionalShadowMap(NativePicaRenderTarget& target,
                                                          const Wexor::GraphicsSettings& settings,
                                                          const RendererDuomar::PicaCompositionStageAnchor& anchor) {
    const NativePicaDrawAnchorFrame frame = host_->DrawAnchorFrame();
    RendererDuomar::SlowStepTrace trace("directional_shadows");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const RendererDuomar::PicaExtensionScheduleBoundary boundary =
        RendererDuomar::BuildPicaExtensionScheduleBoundary(passes_.compositionSchedule, anchor);
    const Renderer::ExtensionPassScheduleResolution resolution =
        passes_.directionalShadowSchedulePlan.Resolve(boundary);
    // Both the status and the authorization itself must hold, since the authorization is handed on
    // to the pass. The refusal comes before the set is touched, so it does not use up this
    // target's turn in the sequence.
    if (resolution.status != Renderer::ExtensionPassScheduleStatus::Authorized || !resolution.authorization.Valid()) {
        passes_.diagnostics.RecordNriDirectionalShadowSchedule(false, false, boundary.atTargetEnd);
        return false;
    }
    // The insertion is both test and claim. Sequence 4 on a target passes once and is refused the
    // second time, while sequence 5 on the same target passes again. The claim is made before
    // rendering, so an attempt that fails is not repeated either.
    if (!passes_.renderedDirectionalShadowMaps.insert({boundary.sequenceId, target.key}).second) {
        passes_.diagnostics.RecordNriDirectionalShadowSchedule(true, true, boundary.atTargetEnd);
        return false;
    }
    passes_.diagnostics.RecordNriDirectionalShadowSchedule(true, false, boundary.atTargetEnd);

    const std::optional<Wexor::PicaPerspectiveCameraState> camera = host_->SamplePerspective(&target);
    // Both views take the same camera sample, so they agree on the viewpoint. They must be
    // published before Active is asked below, and an empty camera is passed on as it is.
    passes_.mainSceneView.Publish(frame.frameNumber, passes_.mainSceneFrame, camera);
    passes_.casterSceneView.Publish(frame.frameNumber, passes_.casterSceneFrame, camera);
    // Stage 3 sits before the target's first opaque draw: the map is ready before anything receives it.
    passes_.diagnostics.RecordNriDirectionalShadowPreparedMap(anchor.stage == 3);

    // The map is rendered into its own images, and Vulkan render passes cannot be nested, so any
    // open pass has to end before the shadow work is recorded.
    host_->EndNativePicaRenderPass();
    host_->EndLegacyRenderPassForNativePica();
    const std::uint32_t slot = frame.frameSlot;
    passes_.gpuProfiler.Mark(slot, "directional_shadows", frame.commandBuffer);

    bool rendered = false;
    bool executed = false;
    // With an inactive caster view nothing is executed, yet the function goes on, so that the
    // diagnostics below still count the attempt.
    if (passes_.casterSceneView.Active()) {
        Wexor::NriDirectionalShadowExecuteDesc desc;
        desc.frameSlot = slot;
        desc.frameIndex = frame.frameNumber;
        desc.targetKey = {target.key.namespaceId, target.key.colorAddress};
        desc.authorization = resolution.authorization;
        desc.surfaceIdentity = boundary.surface;
        desc.settings = settings.Effects.DirectionalShadows;
        // The first directional light acts as the key light, but only while the environment
        // lighting is enabled; otherwise the description keeps its defaults for all these fields.
        // The environment is passed as a pointer to the member, so it must not change until
        // ExecuteMap returns.
        if (passes_.environmentLighting.enabled) {
            const RendererDuomar::PicaEnvironmentDirectionalLight& key =
                passes_.environmentLighting.directionalLights[0];
            desc.environment = &passes_.environmentLighting;
            desc.nativeDirectStrength = passes_.environmentLighting.nativeDirectStrength;
            desc.keyLightDirection = key.directionTowardSource;
            desc.keyLightIntensity = key.intensity;
            desc.keyLightActive = true;
        }
        desc.width = target.width;
        desc.height = target.height;
        // Without jitter the sequence stays at 0 in every frame, so it adds no variation from one
        // frame to the next.
        desc.jitterSequence = passes_.frameEffects.jitterEnabled ? frame.temporalFrameCounter : 0;
        // The slot and the command buffer are captured by value, so the callback does not depend
        // on the local frame record.
        desc.profilerMark = [this, slot, commandBuffer = frame.commandBuffer](const char* label) {
            passes_.gpuProfiler.Mark(slot, label, commandBuffer);
        };
        rendered =
            passes_.directionalShadows.ExecuteMap(desc, passes_.casterSceneView, passes_.directionalShadowBarrierPlan);
        executed = true;
    }
    // The attempt in every case, with how far the execution got (0 when it did not run), and the barrier
    // transitions of any execution; what the map holds only when it was rendered.
    if (passes_.diagnostics.FrameOpen()) {
        const Wexor::PicaSceneFrameStats queued = passes_.casterSceneFrame.Stats();
        passes_.diagnostics.RecordNriDirectionalShadowAttempt(
            queued.shadowCasters, queued.nativeLightingStates,
            executed ? passes_.directionalShadows.LastExecutionStage() : 0u);
        if (executed) {
            const Wexor::EffectPassBarrierExecution& barriers =
                passes_.directionalShadows.LastShadowMapBarrierExecution();
            passes_.diagnostics.RecordNriDirectionalShadowGraphTransitions(barriers.PlannedGraphTransitionCount(),
                                                                           barriers.EmittedGraphTransitionCount());
            passes_.diagnostics.RecordEffectGraphInternalImageTransitions(
                barriers.PlannedGraphTransitionCount(), barriers.EmittedGraphTransitionCount(),
                barriers.PlannedPrivateTransitionCount(), barriers.EmittedPrivateTransitionCount());
        }
    }
    // The details describe the pass's last execution, so they are read only when this call has
    // just rendered.
    if (rendered) {
        RecordNativePicaDirectionalShadowDiagnostics();
    }
    return rendered;
}

// Copies the results of the last map from the pass into the diagnostics: casters, the chosen
// light, the pages and the keyframes. It must run after a rendered map and before the next one
// replaces those values. With no diagnostics frame open it does nothing.
void NativePicaDrawAnchors::RecordNativePicaDirectionalShadowDiagnostics() {
    if (!passes_.diagnostics.FrameOpen()) {
        return;
    }
    const Wexor::NriDirectionalShadowPass& pass = passes_.directionalShadows;
    passes_.diagnostics.RecordNriDirectionalShadow(pass.LastCasterCount(), pass.LastExecutionUsedNativeLight(),
                                                   pass.LastAlphaCasterCount());
    const RendererDuomar::DirectionalShadowLightTelemetry& light = pass.LastLightTelemetry();
    passes_.diagnostics.RecordNriDirectionalShadowLightSelection(light.candidateCount, light.clusterCount, light.weight,
                                                                 light.direction[0], light.direction[1],
                                                                 light.direction[2]);
    passes_.diagnostics.RecordNriVirtualShadowPages(light.pages, light.preparedPages, light.atlasBytes);
    const RendererDuomar::VirtualShadowKeyframeTelemetry& keyframe = pass.LastKeyframeTelemetry();
    const float direction[3] = {keyframe.blendedDirection[0], keyframe.blendedDirection[1],
                                keyframe.blendedDirection[2]};
    passes_.diagnostics.RecordNriVirtualShadowKeyframes(
        keyframe.displayedLayouts, keyframe.weight, keyframe.constructionPages, keyframe.constructionBudget,
        keyframe.cut, keyframe.rotation, direction, keyframe.lag, keyframe.unbounded);
}

// Follows the directional path with its own schedule plan and its own set of rendered maps, so the
// two kinds never block each other. Both are executed by the same directionalShadows object.
// Refusals return false without a diagnostics record.
bool NativePicaDrawAnchors::TryRenderPointShadowMaps(NativePicaRenderTarget& target,
                                                     const Wexor::GraphicsSettings& settings,
                                                     const RendererDuomar::PicaCompositionStageAnchor& anchor) {
    const NativePicaDrawAnchorFrame frame = host_->DrawAnchorFrame();
    RendererDuomar::SlowStepTrace trace("point_shadows");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const RendererDuomar::PicaExtensionScheduleBoundary boundary =
        RendererDuomar::BuildPicaExtensionScheduleBoundary(passes_.compositionSchedule, anchor);
    const Renderer::ExtensionPassScheduleResolution resolution = passes_.pointShadowSchedulePlan.Resolve(boundary);
    if (resolution.status != Renderer::ExtensionPassScheduleStatus::Authorized || !resolution.authorization.Valid()) {
        return false;
    }
    // The claim is per sequence and target, as for the directional map, and is made before the
    // caster view is checked.
    if (!passes_.renderedPointShadowMaps.insert({boundary.sequenceId, target.key}).second) {
        return false;
    }
    passes_.casterSceneView.Publish(frame.frameNumber, passes_.casterSceneFrame, host_->SamplePerspective(&target));
    // Unlike the directional path, this one leaves before the render passes are ended, so a target
    // without active casters keeps its open pass undisturbed.
    if (!passes_.casterSceneView.Active()) {
        return false;
    }
    host_->EndNativePicaRenderPass();
    host_->EndLegacyRenderPassForNativePica();
    const std::uint32_t slot = frame.frameSlot;
    passes_.gpuProfiler.Mark(slot, "point_shadows", frame.commandBuffer);

    Wexor::NriPointShadowExecuteDesc desc;
    desc.frameSlot = slot;
    desc.frameIndex = frame.frameNumber;
    desc.targetKey = {target.key.namespaceId, target.key.colorAddress};
    desc.authorization = resolution.authorization;
    desc.surfaceIdentity = boundary.surface;
    desc.settings = settings.Effects.PointShadows;
    desc.environment = passes_.environmentLighting;
    const bool rendered =
        passes_.directionalShadows.ExecutePointMaps(desc, passes_.casterSceneView, passes_.pointShadowBarrierPlan);
    const Wexor::PointShadowTelemetry& point = passes_.directionalShadows.LastPointTelemetry();
    // Recorded whether or not anything was rendered; the first argument tells the two cases apart.
    passes_.diagnostics.RecordNriPointShadowMap(rendered, point.candidateLights, point.selectedLights,
                                                point.renderedLights, point.casterDraws, point.alphaCasterDraws);
    return rendered;
}

// Returns whether the target has grass in this frame, either from this call or from an earlier
// one. Each call passes through the same gates in order: the plan's decision and the camera, the
// single attempt per target, then preparation and drawing. The ledger is written at each exit.
bool NativePicaDrawAnchors::TryRenderInteractiveGrass(NativePicaRenderTarget& target,
                                                      const Wexor::GraphicsSettings& settings,
                                                      std::uint8_t invocationKind) {
    const NativePicaDrawAnchorFrame frame = host_->DrawAnchorFrame();
    RendererDuomar::SlowStepTrace trace("interactive_grass");
    const RendererDuomar::SlowStepTotalMark total(trace);
    const std::uint64_t serial = frame.frameNumber;

    const std::optional<Wexor::PicaPerspectiveCameraState> perspective = host_->SamplePerspective(&target);
    // The order matters: the scene publication is built from the main view, and both the camera
    // and the plan's decision are then taken from that publication.
    passes_.mainSceneView.Publish(serial, passes_.mainSceneFrame, perspective);
    passes_.scenePublication.Publish(serial, passes_.mainSceneFrame, passes_.mainSceneView);
    const Wexor::PicaPerspectiveCameraState* camera = passes_.scenePublication.ResolvePerspectiveCamera();

    Wexor::EffectGeometryProviderInvocation invocation;
    invocation.kind = invocationKind;
    invocation.stage = Wexor::kEffectGeometryProviderStage;
    invocation.publications = passes_.scenePublication.View();
    // Ready once a grass source draw introduced the target to the grass pass this frame.
    invocation.ready = passes_.grassSourceTargets.contains(target.key);
    const Wexor::EffectGeometryProviderDecision decision = passes_.geometryProviderPlan.ResolveInvocation(invocation);
    // Without a camera the outcome is kNothingDrawn even when the plan accepted, and the decision
    // is still recorded so that the ledger keeps the plan's answer.
    if (!decision.Accepted() || camera == nullptr) {
        passes_.geometryProviderLedger.RecordInvocation(invocationKind, decision, kNothingDrawn);
        return false;
    }
    // A repeated call draws nothing and only reports how the first one ended: kDrawnEarlier with
    // true if it drew, kNothingDrawn with false if it did not.
    if (passes_.grassAttemptedTargets.contains(target.key)) {
        const bool drawn = passes_.grassDrawnTargets.contains(target.key);
        passes_.geometryProviderLedger.RecordInvocation(invocationKind, decision,
                                                        drawn ? kDrawnEarlier : kNothingDrawn);
        return drawn;
    }
    // Claimed before the preparation starts, so a failed attempt is not repeated on this target.
    passes_.grassAttemptedTargets.insert(target.key);

    // Filled by the call below, so that the outcome can tell grass that had nothing to prepare
    // from grass that was prepared and then not drawn.
    bool prepared = false;
    const bool drawn = PrepareAndDrawInteractiveGrass(target, settings, *camera, prepared);
    // Once true it is kept for the calls that follow, so a later target without grass does not
    // clear it.
    passes_.grassDrawnThisFrame = passes_.grassDrawnThisFrame || drawn;
    if (drawn) {
        passes_.grassDrawnTargets.insert(target.key);
        passes_.diagnostics.RecordGrassMotion(passes_.interactiveGrass.LastMotionBladeCount());
    }

    const Wexor::GrassRenderStatus status = Wexor::GrassRenderTelemetry::Instance().Snapshot().status;
    Wexor::EffectGeometryProviderExecutionOutcome outcome = kNothingDrawn;
    if (drawn) {
        outcome = kDrawnNow;
    } else if (status == Wexor::GrassRenderStatus::RendererError || prepared) {
        // Drawing takes precedence over the telemetry status. Prepared but undrawn grass is a
        // failure even without a reported error, whereas a refused preparation without an error
        // only means that nothing was drawn.
        outcome = kFailed;
    }
    passes_.geometryProviderLedger.RecordInvocation(invocationKind, decision, outcome);

    if (GrassSmokeWanted()) {
        if (const std::optional<std::string> line =
                NativePicaGrassSmokeLine(grassSmokeState, Wexor::GrassRenderTelemetry::Instance().Snapshot(),
                                         camera->cameraValid, passes_.interactiveGrass.UnavailableReason())) {
            std::fputs(line->c_str(), stderr);
        }
    }
    // Logged after the first successful drawing of the process; the flag is set together with the
    // line, so later frames stay silent.
    if (passes_.grassDrawnThisFrame && !grassPassReported) {
        spdlog::info("WEXOR Vulkan interactive grass drew {} blades", passes_.interactiveGrass.LastBladeCount());
        grassPassReported = true;
    }
    return drawn;
}

// Leaves the target's render pass open after a successful preparation, so the draws that follow
// can continue in it. If the preparation is refused, the pass stays closed, as it was ended at the
// start. The caller learns of the two steps separately, through prepared and the return value.
bool NativePicaDrawAnchors::PrepareAndDrawInteractiveGrass(NativePicaRenderTarget& target,
                                                           const Wexor::GraphicsSettings& settings,
                                                           const Wexor::PicaPerspectiveCameraState& camera,
                                                           bool& prepared) {
    const NativePicaDrawAnchorFrame frame = host_->DrawAnchorFrame();
    const std::uint32_t slot = frame.frameSlot;
    const std::uint64_t serial = frame.frameNumber;
    const VkCommandBuffer commandBuffer = frame.commandBuffer;
    // The grass pass records its preparation (compute and copies) outside the target's render pass.
    host_->EndNativePicaRenderPass();
    // This scope covers the preparation and the drawing together and is closed at the end on both
    // paths. The blades have a narrower scope inside it, opened only while stage profiling is on.
    passes_.gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::Grass, commandBuffer);

    // Stays at its defaults if the grass receives no lighting, if the plan does not require the
    // shadow history, or if none is found for this target. The preparation runs in all three
    // cases.
    Wexor::NriDirectionalShadowHistorySnapshot shadows;
    if (settings.Grass.Appearance.ReceiveLighting &&
        passes_.geometryProviderPlan.Requires(Wexor::EffectResource::DirectionalShadowMapHistory)) {
        if (std::optional<Wexor::NriDirectionalShadowHistorySnapshot> latest =
                passes_.directionalShadows.FindLatestHistory(target.key.namespaceId, target.key.colorAddress, serial)) {
            shadows = std::move(*latest);
        }
    }
    const Wexor::ToonSurfaceParameters toon = Wexor::BuildToonSurfaceParameters(settings.Effects.Toon);
    const bool profiled = Wexor::GrassStageProfileEnabled();
    // The profiler is passed only while stage profiling is enabled; a null pointer stands for no
    // stage marks. The shadow history is looked up with the same frame number and target address
    // that are given here.
    prepared = passes_.interactiveGrass.Prepare(
        commandBuffer, target.width, target.height, camera, settings.Grass, toon,
        passes_.mainSceneFrame.ResolvedDrawStream(), serial, target.key.namespaceId, target.key.colorAddress, slot,
        passes_.geometryProviderPlan, shadows, passes_.frameEffects.jitter, passes_.frameEffects.jitterEnabled,
        passes_.frameEffects.temporalHistoryWanted, profiled ? &passes_.gpuProfiler : nullptr);
    bool drawn = false;
    if (prepared) {
        // Begun only after the preparation succeeded, since its compute work and copies cannot be
        // recorded inside a render pass.
        host_->BeginNativePicaRenderPass(target);
        passes_.gpuProfiler.Mark(slot, "grass_draw", frame.commandBuffer);
        Wexor::GrassStageTimer timer(kGrassDrawStage);
        if (profiled) {
            passes_.gpuProfiler.BeginScope(slot, Wexor::GpuProfileScope::GrassBlades, commandBuffer);
        }
        // The attachment requirements are read after the pass has begun, so that they describe the
        // pass the blades are drawn in.
        drawn = passes_.interactiveGrass.DrawPrepared(
            commandBuffer, target.width, target.height, passes_.geometryProviderPlan,
            RendererDuomar::PicaAttachmentRequirements{host_->ActivePicaAttachmentRequirements()});
        if (profiled) {
            passes_.gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::GrassBlades, commandBuffer);
        }
        // Stopped here so that the stage time covers the drawing alone and not the preparation,
        // which ran before the timer was created.
        timer.Stop();
    }
    passes_.gpuProfiler.EndScope(slot, Wexor::GpuProfileScope::Grass, commandBuffer);
    return drawn;
}

}  // namespace Frelk
