#pragma once

// While the front end's backdrop on the top screen is suppressed, the front end draws into the top-screen
// colour buffer after the guest's display transfer has already been issued. Moving that transfer (and
// its copies in the frame's transfer list) behind those draws makes them part of the presented picture.

#include "runtime/pica/frames/WexorPicaVisualFrame.h"

namespace WexorNativeGame {

// Returns whether the frame changed: nothing changes without suppression, without draws, or when no
// draw into the transfer's source colour buffer comes after the transfer. The transfer list stays sorted
// by the draw each transfer follows, and transfers that follow the same draw keep their order.
bool ComposeTopScreenFrontendFrame(WexorPicaVisualFrame& frame, bool suppressBackdrop);

}  // namespace WexorNativeGame
