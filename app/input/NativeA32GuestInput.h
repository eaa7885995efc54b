#pragma once

// The input a guest refresh receives: the scripted timeline's frame while a timeline is loaded (the user's
// request to close the window still gets through), else the polled frame with a Start tap shorter than a
// refresh delivered once; then Start's routing to the single-screen pause pages.

#include <cstdint>

#include "game/input/NativeInputLatches.h"
#include "game/input/model/InputFrames.h"
#include "tools/automation/NativeA32InputTimeline.h"

namespace WexorA32Window {

// `guestFrame`: refreshes run; `runFrame`: host frames. `gameplay`: gameplay is being presented.
WexorNativeGame::NativeA32InputFrame ResolveNativeA32GuestInput(
    const WexorNativeGame::NativeA32InputFrame& polled, const WexorNativeGame::NativeA32InputTimeline& timeline,
    std::uint32_t guestFrame, std::uint32_t runFrame, bool touchEnabled, bool gameplay, bool singleScreenProfile,
    WexorNativeGame::NativeA32PolledButtonLatch& startLatch, WexorNativeGame::TopScreenStartRoutingState& routing);

}  // namespace WexorA32Window
