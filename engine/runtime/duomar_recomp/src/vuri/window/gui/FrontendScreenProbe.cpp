#include "vuri/window/gui/FrontendScreenProbe.h"

namespace SolvaneFrontend {

std::atomic<bool> ProbeGuestDualActive{false};
std::atomic<bool> ProbeGuestBridgeBound{false};

bool ScreenProbeRequested() {
    return false;
}

ScreenProbeTouchPoint ScreenProbeTouch(float /*windowWidth*/, float /*windowHeight*/, float /*x*/, float /*y*/) {
    return {};
}

}  // namespace SolvaneFrontend
