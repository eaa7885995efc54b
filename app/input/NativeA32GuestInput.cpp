/*
 * Settles what one guest refresh gets as input. A frame comes from the timeline or from the poll,
 * and Start routing is applied to it afterwards in both cases, updating the latch and routing
 * state that the caller keeps between refreshes.
 */
#include "app/input/NativeA32GuestInput.h"

#include "game/topscreen/pause/TopScreenPauseDrawInputs.h"

namespace WexorA32Window {

WexorNativeGame::NativeA32InputFrame ResolveNativeA32GuestInput(
    const WexorNativeGame::NativeA32InputFrame& polled, const WexorNativeGame::NativeA32InputTimeline& timeline,
    std::uint32_t guestFrame, std::uint32_t runFrame, bool touchEnabled, bool gameplay, bool singleScreenProfile,
    WexorNativeGame::NativeA32PolledButtonLatch& startLatch, WexorNativeGame::TopScreenStartRoutingState& routing) {
    WexorNativeGame::NativeA32InputFrame frame = polled;
    if (timeline.Enabled()) {
        frame = timeline.Sample(guestFrame, runFrame);
        // The sampled frame replaces the polled one entirely, so the close request has to be
        // copied back or a script would swallow it.
        frame.close_requested = polled.close_requested;
    } else {
        constexpr auto kStart = static_cast<std::uint32_t>(DuomarRecomp::Input::Button::Start);
        const bool start = WexorNativeGame::ResolveNativeA32PolledButton(
            WexorNativeGame::IsButtonHeld(polled, DuomarRecomp::Input::Button::Start), startLatch);
        // Only the Start bit is rewritten: it is set or cleared to match the latch's answer, and
        // the other polled buttons pass through.
        frame.buttons = start ? (frame.buttons | kStart) : (frame.buttons & ~kStart);
    }
    WexorNativeGame::ApplyTopScreenStartRouting(frame, singleScreenProfile, gameplay, touchEnabled, true, routing);
    return frame;
}

bool ResolveNativeA32TouchInputEnabled(WexorNativeGame::NativeA32Memory& memory,
                                       const WexorNativeGame::WexorNativeUiLifecycleBridge& bridge,
                                       bool singleScreenProfile) {
    bool pauseTouch = false;
    if (singleScreenProfile) {
        WexorNativeGame::TopScreenPauseDrawInputs inputs;
        // The phase is looked at only after a successful read; a phase of 3 has bit 0 set and
        // enables touch, a phase of 2 does not.
        pauseTouch =
            WexorNativeGame::ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr) && (inputs.scene_phase & 1u) != 0;
    }
    return WexorNativeGame::ResolveNativeA32TouchInputEnabled(
        singleScreenProfile, bridge.NativeTouchPresentationActive(),
        bridge.NativeFrontendPresentationActive() || bridge.NativeVersionChoiceAwaitingReveal(), pauseTouch);
}

}  // namespace WexorA32Window
