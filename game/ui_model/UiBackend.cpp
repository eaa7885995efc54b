/*
 * Turns a backend profile into frame plans, checks a profile's shape and builds the "wexor-native"
 * one. Planning picks a route by its position in the array and doesn't look at the subsystem the
 * route names; validation is what ties the two together. BuildFramePlan doesn't validate, so a
 * caller that fills in its own profile has to run ValidateUiBackendProfile first to rely on that
 * match.
 */
#include "game/ui_model/UiBackend.h"

namespace wexor::ui {

namespace {

// The enum has a byte underneath and can hold a value such as 2, so both named owners are tested
// explicitly.
bool ValidOwner(UiExecutionOwner owner) {
    return owner == UiExecutionOwner::Guest || owner == UiExecutionOwner::Native;
}

// Returns false so that a check can report and leave in one statement; with a null `error` the
// message is dropped.
bool Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

}  // namespace

UiFramePlan BuildFramePlan(const UiBackendProfile& profile, UiSubsystem subsystem) {
    const auto index = static_cast<std::size_t>(subsystem);
    // Value 10 would already index past the ten routes. The native flags, not listed here, keep
    // their false defaults.
    if (index >= kUiSubsystemCount) {
        return {.guest_state = true, .guest_update = true, .guest_input = true, .guest_presentation = true};
    }
    const UiBackendRoute& route = profile.routes[index];
    const auto guest = [](UiExecutionOwner owner) { return owner == UiExecutionOwner::Guest; };
    // Tested separately instead of negating `guest`: an owner of 2 must give false for both, so
    // that neither side runs the work.
    const auto native = [](UiExecutionOwner owner) { return owner == UiExecutionOwner::Native; };
    return {
        .guest_state = guest(route.state_owner),
        .guest_update = guest(route.update_owner),
        .guest_input = guest(route.input_owner),
        .guest_presentation = guest(route.presentation_owner),
        .native_state = native(route.state_owner),
        .native_update = native(route.update_owner),
        .native_input = native(route.input_owner),
        .native_presentation = native(route.presentation_owner),
    };
}

bool ValidateUiBackendProfile(const UiBackendProfile& profile, std::string* error) {
    if (profile.id.empty()) {
        return Fail(error, "UI backend profile id is required");
    }
    for (std::size_t i = 0; i < profile.routes.size(); ++i) {
        const UiBackendRoute& route = profile.routes[i];
        // Route 3 must name subsystem 3, because BuildFramePlan selects by position; swapped or
        // repeated subsystems fail at the first misplaced route.
        if (static_cast<std::size_t>(route.subsystem) != i) {
            return Fail(error, "UI backend routes must contain every subsystem in canonical order");
        }
        if (!ValidOwner(route.state_owner) || !ValidOwner(route.update_owner) || !ValidOwner(route.input_owner) ||
            !ValidOwner(route.presentation_owner)) {
            return Fail(error, "UI backend route has an invalid execution owner");
        }
    }
    return true;
}

UiBackendProfile BuildWexorNativeUiProfile() {
    UiBackendProfile profile;
    profile.id = "wexor-native";
    // A default route names GameplayHud, so without this loop validation would reject route 1. The
    // owners already default to Guest.
    for (std::size_t i = 0; i < profile.routes.size(); ++i) {
        profile.routes[i].subsystem = static_cast<UiSubsystem>(i);
    }
    return profile;
}

}  // namespace wexor::ui
