#pragma once
// Which end-of-target work must run before a render target's colour leaves it (a display transfer, a copy
// of the scene): the directional and point shadow maps whose anchors the composition schedule placed, and
// the interactive grass on a target that received grass-source draws this frame. Pure decision over the
// schedule and the effect graph's plans; nothing here records or fails.
#include <cstdint>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

namespace Frelk {

// The anchors point into the schedule and stay valid until it is compiled or reset again.
struct NativePicaTargetEndDispatch {
    const RendererDuomar::PicaCompositionStageAnchor* directionalShadowAnchor = nullptr;
    const RendererDuomar::PicaCompositionStageAnchor* pointShadowAnchor = nullptr;
    bool drawInteractiveGrass = false;
};

// Empty for an invalid schedule. A shadow anchor is taken when its pass plan is valid, the schedule has
// reached it, and the call names a draw (drawId non-zero) or the anchor sits at the target's end. Grass is
// drawn, with a valid geometry provider plan, when the target's published-geometry anchor sits at its
// end, the target received a grass-source draw and grass was not attempted for it this frame; for draw id
// 0 (a display transfer, which stands at the end of the target) at once, else once the anchor is reached.
NativePicaTargetEndDispatch ResolveNativePicaTargetEndDispatch(
    const RendererDuomar::PicaCompositionSchedule& schedule,
    const Renderer::ExtensionPassSchedulePlan& directionalShadowPlan,
    const Renderer::ExtensionPassSchedulePlan& pointShadowPlan, bool geometryProviderPlanValid,
    const RendererDuomar::PicaCompositionTargetReference& target, std::uint64_t drawId, bool grassSourceTarget,
    bool grassAttempted);

}  // namespace Frelk
