#include "game/topscreen/pause/TopScreenGameOverDraw.h"

namespace WexorNativeGame {

bool PrepareTopScreenGameOverDraw(NativeA32Memory&, std::uint32_t, const TopScreenPauseDrawInputs&, bool,
                                  TopScreenRendererVisibilityRouteState* routeState, std::string*) {
    if (routeState != nullptr) {
        *routeState = {};
    }
    return true;
}

}  // namespace WexorNativeGame
