#pragma once
// Which work the composition schedule placed immediately before a draw: the directional and point shadow
// maps whose anchors name the draw, the interactive grass whose published-geometry anchor names it, and,
// before a UI draw, the before-UI anchor the scene commit, snapshot and world debug lines run at. Pure
// decision over the schedule and the effect graph's plans; nothing here records or fails.
#include <cstdint>

#include "frelk/wexor/effects/ExtensionPassSchedule.h"
#include "frelk/wexor/shadows/PicaCompositionSchedule.h"

namespace Frelk::RendererDuomar {
struct PicaDrawView;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

// The anchors point into the schedule and stay valid until it is compiled or reset again.
struct NativePicaBeforeDrawDispatch {
    const RendererDuomar::PicaCompositionStageAnchor* directionalShadowAnchor = nullptr;
    const RendererDuomar::PicaCompositionStageAnchor* pointShadowAnchor = nullptr;
    bool drawInteractiveGrass = false;
    const RendererDuomar::PicaCompositionStageAnchor* beforeUiAnchor = nullptr;
};

// Empty for a dependency flush, which renders for copies. A shadow or grass anchor is taken when the
// schedule found it for the draw's target, it names this very draw and it stands before it rather than
// at the target's end; grass also needs a valid geometry provider plan. The before-UI anchor is looked up
// only for a draw of the UI domain outside native fidelity.
NativePicaBeforeDrawDispatch ResolveNativePicaBeforeDrawDispatch(
    const RendererDuomar::PicaCompositionSchedule& schedule,
    const Renderer::ExtensionPassSchedulePlan& directionalShadowPlan,
    const Renderer::ExtensionPassSchedulePlan& pointShadowPlan, bool geometryProviderPlanValid,
    const RendererDuomar::PicaDrawView& draw, bool nativeFidelity);

}  // namespace Frelk
