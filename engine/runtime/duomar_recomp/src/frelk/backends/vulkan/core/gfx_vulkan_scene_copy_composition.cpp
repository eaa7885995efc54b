// The scene a copy of a render target samples: the target's scene with the display effects applied, composed
// by the display effect graph in its copy form. The pre-UI anchor of a target copies it back so the game's
// interface is drawn over the enhanced scene; the GPU texture copy captures it when the game copies its
// framebuffer.
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/NativePicaTargetEndDispatch.h"

namespace Frelk {

namespace {

constexpr RendererDuomar::PicaCompositionPurpose kPresentation = RendererDuomar::PicaCompositionPurpose::Presentation;
constexpr Renderer::ExtensionStage kPreUiStage = 9;

RendererDuomar::PicaCompositionTargetReference CompositionReference(const NativePicaRenderTargetKey& key) {
    return {key.namespaceId, key.colorAddress, key.depthAddress, key.width,
            key.height,      key.colorFormat,  key.depthFormat};
}

bool Refuse(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// The transfer the composition stands for: the target onto itself at its internal extent, never shown.
RendererDuomar::PicaDisplayTransferView CompositionTransfer(const NativePicaRenderTarget& target,
                                                            std::uint64_t drawId) {
    RendererDuomar::PicaDisplayTransferView view;
    view.completionId = 0;
    view.namespaceId = target.key.namespaceId;
    view.inputAddress = target.key.colorAddress;
    view.outputAddress = target.key.colorAddress;
    view.inputWidth = view.outputWidth = static_cast<std::uint16_t>(target.width);
    view.inputHeight = view.outputHeight = static_cast<std::uint16_t>(target.height);
    view.flags = 0;
    view.present = false;
    view.presentationMode = 0;
    view.textureCopyBytes = 0;
    view.afterDrawSubmissionId = drawId;
    view.signalInterrupt = false;
    return view;
}

}  // namespace

bool GfxRenderingAPIVulkan::ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawId,
                                                          GpuTextureCopySourceImport& source, std::string* error,
                                                          const RendererDuomar::PicaCompositionStageAnchor* anchor) {
    source = {};
    if (frameState_.frameActive) {
        gpuProfiler_.Mark(frameState_.frameSlot, "compose_for_copy",
                          frameSync_.frameCommandBuffers_[frameState_.frameSlot]);
    }
    if (!frameState_.frameActive || target.color.image == VK_NULL_HANDLE || target.width == 0 || target.height == 0 ||
        !drawRecorder_.compositionSchedule_.Valid()) {
        return Refuse(error, "native scene boundary has no composable frame state");
    }
    sceneState_.mainSceneView_.Publish(frameState_.frameNumber, sceneState_.mainSceneFrame_,
                                       SamplePerspective(&target));
    const RendererDuomar::PicaCompositionTargetReference reference = CompositionReference(target.key);
    const RendererDuomar::PicaDisplayComposition composition =
        RendererDuomar::ResolvePicaDisplayComposition(drawRecorder_.compositionSchedule_, reference);
    // Only the schedule's own anchor for this draw, once reached, may stand for the pre-UI boundary: another
    // draw's anchor, or one still ahead, would compose a scene the draws have not finished.
    if (anchor != nullptr &&
        (anchor != drawRecorder_.compositionSchedule_.FindAnchorBeforeDraw(kPreUiStage, reference, drawId) ||
         !drawRecorder_.compositionSchedule_.Reached(*anchor))) {
        return Refuse(error, "native pre-UI composition has no reached schedule anchor");
    }
    const NativePicaTargetEndDispatch dispatch = ResolveNativePicaTargetEndDispatch(
        drawRecorder_.compositionSchedule_, effectPasses_.directionalShadowSchedulePlan_,
        effectPasses_.pointShadowSchedulePlan_, effectPasses_.geometryProviderPlan_.Valid(), reference, drawId,
        sceneState_.grassSourceTargets_.contains(target.key), sceneState_.grassAttemptedTargets_.contains(target.key));
    // A dependency flush composes its scene but leaves the shadow maps and grass to the presentation.
    if (drawRecorder_.compositionSchedule_.Purpose() == kPresentation) {
        drawAnchors_.RunNativePicaTargetEndDispatch(target, dispatch);
    }

    const RendererDuomar::PicaDisplayTransferView view = CompositionTransfer(target, drawId);
    NativePicaDisplayImage record;  // stands for the target in the graph; kept in no map
    record.extent = {target.width, target.height};
    record.guestOutputExtent = {0, 0};
    record.image.image = target.color.image;
    record.image.view = target.color.view;
    record.hasContent = true;
    record.compositionDomain = static_cast<std::uint8_t>(composition.domain);
    record.compositionSequenceId = composition.sequenceId;
    record.compositionSceneResolved = anchor != nullptr || composition.sceneResolved;
    record.sceneFullyResolved = NativePicaSceneFullyResolvedForTarget(target.key.namespaceId, target.key.colorAddress);
    if (!displayGraph_.ExecuteNativePicaDisplayGraph(view, record, &target, &source, error, anchor != nullptr)) {
        source = {};
        return false;
    }
    if (source.image == VK_NULL_HANDLE) {
        source = {};
        return Refuse(error, "native scene boundary declared no sampled source");
    }
    return true;
}

}  // namespace Frelk
