#pragma once

// What the Game Over hook at 0x00427A3C needs of the single-screen pause runtimes: the renderer
// visibility route state (its fade step is the hook's route mode: 24 asks for the auxiliary draw), the
// pause child state that the auxiliary draw sets aside, and the three steps the hook calls.
//
// This build does not prepare the Game Over draw: the preparation leaves the route mode at 0, so the
// game's own routine runs as it would unhooked.

#include <array>
#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenPauseChildSuppression.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The Game Over fade: `fade_step` counts to 24 once the screen held for `hold_updates`.
struct TopScreenRendererVisibilityRouteState {
    std::int32_t fade_step = 0;
    std::int32_t hold_updates = 0;
    bool owner_conflict = false;
};

// The fade step at which the hook draws the pause page beside the Game Over screen.
inline constexpr std::int32_t kTopScreenGameOverAuxiliaryRouteMode = 24;

// Prepares the Game Over draw for the controller in `controller` and sets the route state's mode.
// Leaves the mode at 0 in this build.
bool PrepareTopScreenGameOverDraw(NativeA32Memory& memory, std::uint32_t controller,
                                  const TopScreenPauseDrawInputs& inputs, bool touchLatch,
                                  TopScreenRendererVisibilityRouteState* routeState, std::string* error);

}  // namespace WexorNativeGame
