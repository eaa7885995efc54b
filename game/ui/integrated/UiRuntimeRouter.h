#pragma once

// What the lifecycle bridge talks to instead of a backend: it forwards frame plans and observations to
// the one backend it was made with, and applies that backend's plan to input and presentation, so the
// backend is asked for an intent or for primitives only for a subsystem its profile hands to native code.

#include <vector>

#include "game/ui_model/UiBackend.h"
#include "game/ui_model/UiBackendIntent.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {

struct UiInputRoute {
    // The guest runs the subsystem's input.
    bool guest_handles_input = false;
    bool has_intent = false;
    // Empty unless native code handles the subsystem's input.
    UiBackendIntent intent;
};

class UiRuntimeRouter {
public:
    // `backend` must outlive the router.
    explicit UiRuntimeRouter(UiBackend& backend) : backend_(backend) {}

    UiFramePlan PlanFrame(UiSubsystem subsystem) const { return backend_.PlanFrame(subsystem); }
    void ObserveState(const WexorUiSemanticState& state) { backend_.ObserveState({&state}); }
    UiInputRoute RouteInput(const UiInputEvent& event);
    // Empty unless the subsystem's presentation is native.
    std::vector<UiPrimitive> BuildPresentation(UiSubsystem subsystem, const WexorUiSemanticState& state) const;

private:
    UiBackend& backend_;
};

}  // namespace wexor::ui
