// The work the composition schedule placed immediately before a draw: the directional and point shadow
// maps of the draw's target, interactive grass over the terrain drawn so far, and, before the first UI draw
// of a target, the commit of the finished 3D scene (composed with its screen-space effects when any are
// on), its snapshot and the world debug lines. A dependency flush renders for copies and runs none of it.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaCompositionStageAnchor;
using RendererDuomar::PicaDrawView;

constexpr Renderer::ExtensionStage kBeforeUiStage = 9;

double ElapsedMs(std::chrono::steady_clock::time_point& mark) {
    const auto now = std::chrono::steady_clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}

// An anchor found for the target that names this very draw, before it rather than at the target's end.
bool FiresBefore(const PicaCompositionStageAnchor* anchor, std::uint64_t drawId) {
    return anchor != nullptr && !anchor->atTargetEnd && anchor->drawIdentity == drawId;
}

bool SceneNeedsComposing(const Wexor::EffectsSettings& effects) {
    return effects.AO.Mode != Wexor::AmbientOcclusionMode::Off ||
           effects.Reflections.Mode != Wexor::ReflectionMode::Off ||
           effects.GlobalIllumination.Mode != Wexor::GlobalIlluminationMode::Off ||
           (effects.Toon.Mode != Wexor::ToonMode::Off && effects.Toon.OutlineEnabled);
}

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

}  // namespace

void GfxRenderingAPIVulkan::ExecuteNativePicaBeforeDrawAnchors(NativePicaRenderTarget& target, const PicaDrawView& draw,
                                                               double& shadowMs, double& grassMs) {
    if (drawRecorder_.compositionSchedule_.Purpose() == RendererDuomar::PicaCompositionPurpose::DependencyFlush) {
        return;
    }
    const RendererDuomar::PicaCompositionTargetReference reference =
        RendererDuomar::BuildPicaCompositionDrawReference(draw).target;
    const bool timed = diagnostics_.Enabled();
    auto mark = std::chrono::steady_clock::now();

    const PicaCompositionStageAnchor* directional = RendererDuomar::FindPicaEffectPassAnchor(
        drawRecorder_.compositionSchedule_, directionalShadowSchedulePlan_, reference);
    if (FiresBefore(directional, draw.drawId)) {
        TryRenderDirectionalShadowMap(target, renderingSettings_, *directional);
    }
    const PicaCompositionStageAnchor* point = RendererDuomar::FindPicaEffectPassAnchor(
        drawRecorder_.compositionSchedule_, pointShadowSchedulePlan_, reference);
    if (FiresBefore(point, draw.drawId)) {
        TryRenderPointShadowMaps(target, renderingSettings_, *point);
    }
    if (timed) {
        shadowMs += ElapsedMs(mark);
    }

    if (geometryProviderPlan_.Valid() &&
        FiresBefore(drawRecorder_.compositionSchedule_.FindPublishedGeometryAnchor(reference), draw.drawId)) {
        TryRenderInteractiveGrass(target, renderingSettings_, 0);
    }
    if (timed) {
        grassMs += ElapsedMs(mark);
    }

    if (frameEffects_.nativeFidelity || draw.domain != kNativePicaUiDomain) {
        return;
    }
    const PicaCompositionStageAnchor* beforeUi =
        drawRecorder_.compositionSchedule_.FindAnchorBeforeDraw(kBeforeUiStage, reference, draw.drawId);
    if (beforeUi == nullptr) {
        return;
    }
    CommitNativePicaSceneBeforeUi(target, *beforeUi);
    TryRenderWorldDebugLines(target);
}

void GfxRenderingAPIVulkan::CommitNativePicaSceneBeforeUi(NativePicaRenderTarget& target,
                                                          const PicaCompositionStageAnchor& anchor) {
    const bool composing = SceneNeedsComposing(renderingSettings_.Effects) || frameEffects_.preUiSceneCopyWanted;
    if (!composing && !frameEffects_.preUiCommitWanted) {
        return;  // nothing happens before the UI, not even the snapshot
    }
    if (composing) {
        GpuTextureCopySourceImport canvas;
        std::string error;
        // The composition stands before the UI draw the anchor names; the schedule's own anchor for that
        // draw is the only one it accepts.
        if (!ComposeNativePicaSceneForCopy(target, anchor.drawIdentity, canvas, &error, &anchor)) {
            throw std::runtime_error(error);
        }
        if (canvas.image != VK_NULL_HANDLE && canvas.image != target.color.image) {
            Wexor::NriPicaDisplayCopyDesc desc =
                WholeImageCopy(frameState_.frameSlot, frameState_.frameNumber, canvas.image, target.color.image,
                               target.width, target.height);
            desc.sourceShaderRead = canvas.sourceShaderRead;
            if (!displayCopies_.Execute(desc)) {
                throw std::runtime_error("native pre-UI scene commit failed");
            }
            diagnostics_.RecordSceneBeforeUi(false, true);
            target.contentSerial = ++nativePicaTargets_.contentSerialCounter_;
            target.committedSceneSerial = target.contentSerial;
        } else if (frameEffects_.preUiCommitWanted) {
            target.committedSceneSerial = target.contentSerial;
        }
    } else {
        target.committedSceneSerial = target.contentSerial;
    }
    SnapshotNativePicaSceneBeforeUi(target);
}

void GfxRenderingAPIVulkan::SnapshotNativePicaSceneBeforeUi(NativePicaRenderTarget& target) {
    if (!frameEffects_.beforeUiSnapshotWanted || target.committedSceneSerial == 0 ||
        target.committedSceneSerial != target.contentSerial) {
        return;
    }
    EndNativePicaRenderPass();
    EndLegacyRenderPassForNativePica();
    NativePicaDisplayImage& snapshot =
        GetOrCreateNativePicaDisplayImage(displayGraph_.sceneBeforeUiSnapshots_, target.key.namespaceId,
                                          target.key.colorAddress, target.width, target.height);
    Wexor::NriPicaDisplayCopyDesc desc =
        WholeImageCopy(frameState_.frameSlot, frameState_.frameNumber, target.color.image, snapshot.image.image,
                       target.width, target.height);
    desc.destinationInitialized = snapshot.hasContent;
    if (!displayCopies_.Execute(desc)) {
        throw std::runtime_error("native scene before UI snapshot failed");
    }
    snapshot.hasContent = true;
    target.beforeUiSnapshotSerial = target.contentSerial;
    diagnostics_.RecordSceneBeforeUi(true, false);
}

void GfxRenderingAPIVulkan::TryRenderWorldDebugLines(NativePicaRenderTarget& target) {
    // The grass mask's lines first, then the latest published set's, drawn with that set's width and hidden
    // opacity (the highlight's without one).
    Wexor::WorldDebugLineSet set = Wexor::GrassSceneBridge::Instance().MaskHighlight(
        {frameState_.frameNumber, target.key.namespaceId, target.key.colorAddress});
    if (const auto latest = Wexor::WorldDebugLineRuntime::Instance().Latest()) {
        set.lines.insert(set.lines.end(), latest->lines.begin(), latest->lines.end());
        set.width = latest->width;
        set.hidden_opacity = latest->hidden_opacity;
    }
    const std::vector<Wexor::WorldDebugLine>& lines = set.lines;
    if (lines.empty()) {
        return;
    }
    const std::optional<Wexor::PicaPerspectiveCameraState> camera = SamplePerspective(&target);
    if (!camera) {
        return;
    }
    std::array<float, 2> jitter{0.0f, 0.0f};
    if (frameEffects_.jitterEnabled && target.width != 0 && target.height != 0) {
        jitter = {2.0f * frameEffects_.jitter[0] / static_cast<float>(target.width),
                  2.0f * frameEffects_.jitter[1] / static_cast<float>(target.height)};
    }
    BeginNativePicaRenderPass(target);
    const bool drawn = worldDebugLines_.Draw(frameCommandBuffers_[frameState_.frameSlot], frameState_.frameSlot,
                                             frameState_.frameNumber, target.width, target.height, set,
                                             camera->worldToClip, jitter, {ActivePicaAttachmentRequirements()});
    // Whatever the draw answered: a refused draw recorded nothing, and the pass state after this step must
    // not depend on it.
    EndNativePicaRenderPass();
    // One line per run: the first drawing, or the first refusal that says why.
    static bool reported = false;
    const std::string& reason = worldDebugLines_.UnavailableReason();
    if (!reported && (drawn || !reason.empty())) {
        reported = true;
        std::fprintf(stderr, "KESTROWE_WORLD_DEBUG_LINES drawn=%d lines=%zu target=%ux%u reason=%s\n", drawn ? 1 : 0,
                     lines.size(), target.width, target.height, reason.c_str());
    }
}

}  // namespace Frelk
