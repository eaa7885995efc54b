/*
 * Two profile tests that cannot both be true: each needs an active front end, but they name
 * different profiles.
 */
#include "game/topscreen/runtimes/TopScreenFrontendBackdrop.h"

namespace WexorNativeGame {

bool ShouldSuppressTopScreenFrontendBackdrop(WexorUiProfile profile, bool frontendActive) {
    return profile == WexorUiProfile::TopScreen && frontendActive;
}

bool ShouldPresentNativeBottomFrontend(WexorUiProfile profile, bool frontendActive) {
    return profile == WexorUiProfile::Wexor && frontendActive;
}

}  // namespace WexorNativeGame
