/*
 * Binds the touch-coordinate template to the real guest memory.
 */
#include "game/topscreen/pause/TopScreenTouchCoordinateSuppression.h"

#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {

bool ApplyTopScreenTouchCoordinateSuppression(NativeA32Memory& memory, std::string* error) {
    // The explicit template argument matters: without it this overload would call itself.
    return ApplyTopScreenTouchCoordinateSuppression<NativeA32Memory>(memory, error);
}

}  // namespace WexorNativeGame
