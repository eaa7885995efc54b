#pragma once

// The input a guest refresh receives: the scripted timeline's frame while a timeline is loaded (the user's
// request to close the window still gets through), else the polled frame with a Start tap shorter than a
// refresh delivered once; then Start's routing to the single-screen pause pages. And whether the pointer
// acts as the console's lower touch screen.

#include <cstdint>

#include "game/input/NativeInputLatches.h"
#include "game/input/model/InputFrames.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "tools/automation/NativeA32InputTimeline.h"

namespace WexorA32Window {

// `guestFrame`: refreshes run; `runFrame`: host frames. `gameplay`: gameplay is being presented.
WexorNativeGame::NativeA32InputFrame ResolveNativeA32GuestInput(
    const WexorNativeGame::NativeA32InputFrame& polled, const WexorNativeGame::NativeA32InputTimeline& timeline,
    std::uint32_t guestFrame, std::uint32_t runFrame, bool touchEnabled, bool gameplay, bool singleScreenProfile,
    WexorNativeGame::NativeA32PolledButtonLatch& startLatch, WexorNativeGame::TopScreenStartRoutingState& routing);

// In the single-screen profile: while a front-end screen or the unrevealed version choice is presented, or
// the game's pause scene marks its touch (bit 0 of the half at offset 0x318C of the scene record; a pause
// state that cannot be read counts as no touch). Otherwise while the native UI presents a touch screen.
bool ResolveNativeA32TouchInputEnabled(WexorNativeGame::NativeA32Memory& memory,
                                       const WexorNativeGame::WexorNativeUiLifecycleBridge& bridge,
                                       bool singleScreenProfile);

}  // namespace WexorA32Window
