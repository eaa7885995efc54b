#pragma once

// The backend that leaves the whole UI to the game: the all-guest profile, no observation, no input and
// no primitives.

#include <vector>

#include "game/ui_model/UiBackend.h"

namespace wexor::ui {

class WexorNativeUiBackend final : public UiBackend {
public:
    const UiBackendProfile& Profile() const override { return profile_; }
    UiFramePlan PlanFrame(UiSubsystem subsystem) const override { return BuildFramePlan(profile_, subsystem); }
    void ObserveState(UiBackendStateView) override {}
    UiBackendIntent HandleInput(const UiInputEvent&) override { return {}; }
    void AppendPresentation(UiSubsystem, UiBackendStateView, std::vector<UiPrimitive>&) const override {}

private:
    UiBackendProfile profile_ = BuildWexorNativeUiProfile();
};

}  // namespace wexor::ui
