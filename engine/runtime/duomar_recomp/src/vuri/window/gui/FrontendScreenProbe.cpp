#include "vuri/window/gui/FrontendScreenProbe.h"

namespace SolvaneFrontend {

std::atomic<bool> ProbeGuestDualActive{false};
std::atomic<bool> ProbeGuestBridgeBound{false};
thread_local int ProbeScanoutScreen = 0;

bool ScreenProbeRequested() {
    return false;
}

ScreenProbeTouchPoint ScreenProbeTouch(float /*windowWidth*/, float /*windowHeight*/, float /*x*/, float /*y*/) {
    return {};
}

ScreenProbeScreenLayout ScreenProbeLayout(float /*width*/, float /*height*/) {
    return {};
}

}  // namespace SolvaneFrontend
