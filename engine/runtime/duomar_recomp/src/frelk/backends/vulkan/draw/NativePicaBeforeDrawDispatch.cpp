// Which work the composition schedule placed immediately before a draw; a dependency flush owes none.
#include "frelk/backends/vulkan/draw/NativePicaBeforeDrawDispatch.h"

#include "frelk/backends/vulkan/draw/NativePicaDrawPicture.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {

namespace {

using RendererDuomar::PicaCompositionStageAnchor;

constexpr Renderer::ExtensionStage kBeforeUiStage = 9;

// An anchor found for the target that names this very draw, before it rather than at the target's end.
const PicaCompositionStageAnchor* FiresBefore(const PicaCompositionStageAnchor* anchor, std::uint64_t drawId) {
    // For draw 7, an anchor naming draw 7 is returned, while one naming draw 8, or one naming 7
    // but marked as target end, becomes null. A failed lookup passes through as null.
    return anchor != nullptr && !anchor->atTargetEnd && anchor->drawIdentity == drawId ? anchor : nullptr;
}

}  // namespace

NativePicaBeforeDrawDispatch ResolveNativePicaBeforeDrawDispatch(
    const RendererDuomar::PicaCompositionSchedule& schedule,
    const Renderer::ExtensionPassSchedulePlan& directionalShadowPlan,
    const Renderer::ExtensionPassSchedulePlan& pointShadowPlan, bool geometryProviderPlanValid,
    const RendererDuomar::PicaDrawView& draw, bool nativeFidelity) {
    NativePicaBeforeDrawDispatch dispatch;
    // The default dispatch holds no work, so a dependency flush ends here before any anchor is
    // looked up.
    if (schedule.Purpose() == RendererDuomar::PicaCompositionPurpose::DependencyFlush) {
        return dispatch;
    }
    const RendererDuomar::PicaCompositionTargetReference reference =
        RendererDuomar::BuildPicaCompositionTargetReference(draw);
    dispatch.directionalShadowAnchor =
        FiresBefore(RendererDuomar::FindPicaEffectPassAnchor(schedule, directionalShadowPlan, reference), draw.drawId);
    dispatch.pointShadowAnchor =
        FiresBefore(RendererDuomar::FindPicaEffectPassAnchor(schedule, pointShadowPlan, reference), draw.drawId);
    // Grass keeps only a yes or no, as its renderer takes no anchor, unlike the shadow passes,
    // which resolve their authorization from theirs.
    dispatch.drawInteractiveGrass =
        geometryProviderPlanValid &&
        FiresBefore(schedule.FindPublishedGeometryAnchor(reference), draw.drawId) != nullptr;
    // Native fidelity, or a draw outside the UI domain, leaves this anchor unset, and the caller
    // then skips the scene commit and the debug lines.
    if (!nativeFidelity && draw.domain == kNativePicaUiDomain) {
        dispatch.beforeUiAnchor = schedule.FindAnchorBeforeDraw(kBeforeUiStage, reference, draw.drawId);
    }
    return dispatch;
}

}  // namespace Frelk
