// The end-of-target work a target owes before its colour is copied out.
#include "frelk/backends/vulkan/NativePicaTargetEndDispatch.h"

namespace Frelk {
namespace {

using RendererDuomar::PicaCompositionSchedule;
using RendererDuomar::PicaCompositionStageAnchor;

// Null means the pass is not due: the plan is invalid, no anchor matches the target, or the
// schedule has not reached it yet.
const PicaCompositionStageAnchor* ShadowAnchor(const PicaCompositionSchedule& schedule,
                                               const Renderer::ExtensionPassSchedulePlan& plan,
                                               const RendererDuomar::PicaCompositionTargetReference& target,
                                               std::uint64_t drawId) {
    if (!plan.Valid()) {
        return nullptr;
    }
    const PicaCompositionStageAnchor* anchor = RendererDuomar::FindPicaEffectPassAnchor(schedule, plan, target);
    // A zero drawId accepts only an anchor at the target's end; with a nonzero one, an anchor
    // elsewhere counts too once reached.
    if (anchor == nullptr || !schedule.Reached(*anchor) || (drawId == 0 && !anchor->atTargetEnd)) {
        return nullptr;
    }
    return anchor;
}

}  // namespace

NativePicaTargetEndDispatch ResolveNativePicaTargetEndDispatch(
    const PicaCompositionSchedule& schedule, const Renderer::ExtensionPassSchedulePlan& directionalShadowPlan,
    const Renderer::ExtensionPassSchedulePlan& pointShadowPlan, bool geometryProviderPlanValid,
    const RendererDuomar::PicaCompositionTargetReference& target, std::uint64_t drawId, bool grassSourceTarget,
    bool grassAttempted) {
    NativePicaTargetEndDispatch dispatch;
    if (!schedule.Valid()) {
        return dispatch;
    }
    dispatch.directionalShadowAnchor = ShadowAnchor(schedule, directionalShadowPlan, target, drawId);
    dispatch.pointShadowAnchor = ShadowAnchor(schedule, pointShadowPlan, target, drawId);
    if (geometryProviderPlanValid) {
        const PicaCompositionStageAnchor* grass = schedule.FindPublishedGeometryAnchor(target);
        // Without the grassAttempted test, a second call for the same target could ask for the
        // grass again.
        if (grass != nullptr && !grassAttempted && grassSourceTarget && grass->atTargetEnd) {
            // Unlike the shadow anchors, grass with drawId 0 does not ask whether its anchor was
            // reached: being at the target's end is enough. With drawId 7 it waits until the
            // schedule has reached the anchor.
            dispatch.drawInteractiveGrass = drawId == 0 || schedule.Reached(*grass);
        }
    }
    return dispatch;
}

}  // namespace Frelk
