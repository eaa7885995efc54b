/*
 * Hides the frontend backdrop only when the TopScreen profile is selected and a frontend is
 * active.
 */
#include "game/topscreen/TopScreenFrontendBackdrop.h"

namespace WexorNativeGame {

bool ShouldSuppressTopScreenFrontendBackdrop(WexorUiProfile profile, bool frontendActive) {
    return profile == WexorUiProfile::TopScreen && frontendActive;
}

}  // namespace WexorNativeGame
