#include "game/topscreen/pause/TopScreenGameOverDraw.h"

namespace WexorNativeGame {

bool PrepareTopScreenGameOverDraw(NativeA32Memory&, std::uint32_t, const TopScreenPauseDrawInputs&, bool,
                                  TopScreenRendererVisibilityRouteState* routeState, std::string*) {
    if (routeState != nullptr) {
        *routeState = {};
    }
    return true;
}

bool BeginTopScreenPauseChildSuppression(NativeA32Memory&, TopScreenPauseChildSuppressionSet, TopScreenPauseChildState*,
                                         std::string*) {
    return true;
}

bool EndTopScreenPauseChildSuppression(NativeA32Memory&, const TopScreenPauseChildState&, std::string*) {
    return true;
}

}  // namespace WexorNativeGame
