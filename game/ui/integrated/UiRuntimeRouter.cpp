/*
 * Both calls ask the backend for the subsystem's plan first and go on to input or primitives only
 * if its native flag is set.
 */
#include "game/ui/integrated/UiRuntimeRouter.h"

namespace wexor::ui {

UiInputRoute UiRuntimeRouter::RouteInput(const UiInputEvent& event) {
    const UiFramePlan plan = backend_.PlanFrame(event.subsystem);
    UiInputRoute route;
    // Copied independently of the native flag, so a plan with both set reports guest handling and
    // an intent.
    route.guest_handles_input = plan.guest_input;
    if (plan.native_input) {
        route.intent = backend_.HandleInput(event);
        route.has_intent = HasUiBackendIntent(route.intent);
    }
    return route;
}

std::vector<UiPrimitive> UiRuntimeRouter::BuildPresentation(UiSubsystem subsystem,
                                                            const WexorUiSemanticState& state) const {
    std::vector<UiPrimitive> primitives;
    if (backend_.PlanFrame(subsystem).native_presentation) backend_.AppendPresentation(subsystem, {&state}, primitives);
    return primitives;
}

}  // namespace wexor::ui
