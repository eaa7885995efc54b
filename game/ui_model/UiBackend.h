#pragma once

// A UI backend: who owns each UI subsystem's state, update, input and presentation (the guest or native
// code), as a profile of one route per subsystem, and the interface that observes the game's semantic UI
// state, answers input with intents and appends the primitives of the subsystems it presents.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/ui_model/UiBackendIntent.h"
#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {

struct WexorUiSemanticState;

// Any value other than these two is invalid and owns nothing.
enum class UiExecutionOwner : std::uint8_t {
    Guest = 0,
    Native = 1,
};

struct UiBackendRoute {
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiExecutionOwner state_owner = UiExecutionOwner::Guest;
    UiExecutionOwner update_owner = UiExecutionOwner::Guest;
    UiExecutionOwner input_owner = UiExecutionOwner::Guest;
    UiExecutionOwner presentation_owner = UiExecutionOwner::Guest;
};

// Valid only when the id is set and route i names subsystem i with owners that are all valid.
struct UiBackendProfile {
    std::string id;
    std::array<UiBackendRoute, kUiSubsystemCount> routes{};
};

// What runs for one subsystem this frame. For a valid owner each guest flag is the negation of the matching
// native one; an invalid owner sets neither.
struct UiFramePlan {
    bool guest_state = false;
    bool guest_update = false;
    bool guest_input = false;
    bool guest_presentation = false;
    bool native_state = false;
    bool native_update = false;
    bool native_input = false;
    bool native_presentation = false;
};

// The semantic UI state being observed or presented this frame.
struct UiBackendStateView {
    const WexorUiSemanticState* state = nullptr;
};

// An input event addressed to one UI subsystem.
struct UiInputEvent {
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
};

class UiBackend {
public:
    virtual ~UiBackend() = default;
    virtual const UiBackendProfile& Profile() const = 0;
    virtual UiFramePlan PlanFrame(UiSubsystem subsystem) const = 0;
    // Takes note of this frame's semantic state.
    virtual void ObserveState(UiBackendStateView state) = 0;
    virtual UiBackendIntent HandleInput(const UiInputEvent& event) = 0;
    // Appends the subsystem's primitives after what `primitives` already holds.
    virtual void AppendPresentation(UiSubsystem subsystem, UiBackendStateView state,
                                    std::vector<UiPrimitive>& primitives) const = 0;
};

// The plan of the subsystem's route; for a subsystem above 9 the guest runs everything.
UiFramePlan BuildFramePlan(const UiBackendProfile& profile, UiSubsystem subsystem);
// Stops at the first fault, in this order: an empty id, then route by route its subsystem and its owners;
// the fault's message goes to `error` when one is given.
bool ValidateUiBackendProfile(const UiBackendProfile& profile, std::string* error = nullptr);
// "wexor-native": the guest owns everything of every subsystem.
UiBackendProfile BuildWexorNativeUiProfile();

}  // namespace wexor::ui
