#pragma once

// What the Game Over hook at 0x00427A3C needs of the single-screen pause runtimes: the renderer
// visibility route state (its fade step is the hook's route mode: 24 asks for the auxiliary draw), the
// pause child state that the auxiliary draw sets aside, and the three steps the hook calls.

#include <array>
#include <cstdint>
#include <string>

#include "game/topscreen/pause/TopScreenPauseChildSuppression.h"
#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"
#include "game/topscreen/pause/TopScreenRendererVisibility.h"

namespace WexorNativeGame {

class NativeA32Memory;

// The fade step at which the hook draws the pause page beside the Game Over screen.
inline constexpr std::int32_t kTopScreenGameOverAuxiliaryRouteMode = 24;

// Times the Game Over draw for the controller in `controller`: outside the Game Over presentation the
// route state is zeroed; a Game Over entered mid-way (a loaded state) whose terminal renderer is already
// hidden and whose renderers are claimed counts as faded; then one update of the visibility route runs.
bool PrepareTopScreenGameOverDraw(NativeA32Memory& memory, std::uint32_t controller,
                                  const TopScreenPauseDrawInputs& inputs, bool touchLatch,
                                  TopScreenRendererVisibilityRouteState* routeState, std::string* error);

}  // namespace WexorNativeGame
