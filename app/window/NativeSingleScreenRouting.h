#pragma once

// What the single-screen profile's input routing keeps from one guest refresh to the next: Start's latch,
// the version choice's reveal latch, the pause route and System-open window, the pause-route-active flag the hooks
// read, the pending re-open of the last pause page, and the gameplay-action consumer with its counters.
// One per window session, all idle at session start; main thread only.

#include <cstdint>

#include "game/input/NativeInputLatches.h"
#include "game/topscreen/routing/TopScreenGameplayDpad.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"

namespace WexorA32Window {

struct NativeSingleScreenRouting {
    // Start as the host frames poll it, so that a press shorter than a guest refresh still reaches the
    // guest (the run summary reports it).
    WexorNativeGame::NativeA32PolledButtonLatch startLatch;
    WexorNativeGame::TopScreenVersionChoiceRevealState versionChoiceReveal;
    WexorNativeGame::TopScreenPauseRouteState pauseRoute;
    WexorNativeGame::TopScreenPauseSystemOpenState systemOpen;
    bool pauseRouteActive = false;
    // A START gesture asked to re-open the pause page last shown (1..3); cleared by every refresh.
    bool openLastPageRequested = false;
    std::uint8_t openLastPage = 0;
    WexorNativeGame::TopScreenGameplayActionConsumerRuntime consumer;
    WexorNativeGame::TopScreenGameplayActionConsumerStats consumerStats;
    std::uint8_t consumerLatchedAction = 0;  // the consumer's latched direct action after the last refresh
};

}  // namespace WexorA32Window
