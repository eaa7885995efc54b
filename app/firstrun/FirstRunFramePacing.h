#pragma once
// How long the setup window waits for input before it draws its next frame. The screen changes only
// on input and on the kit's progress, so an idle window waits for an event instead of redrawing as fast
// as the driver swaps (on a software driver without vertical sync that took several cores). After input,
// and when the window opens, a few frames follow at once, because ImGui settles over frames (a click is a
// press frame and a release frame, hover colours follow the pointer); while the kit runs, the window wakes
// often enough to show its progress as it comes.

#include <algorithm>

namespace WexorNativeGame {

class FirstRunFramePacing {
public:
    static constexpr int kSettleFrames = 3;
    static constexpr int kIdleWaitMilliseconds = 250;
    static constexpr int kRunningWaitMilliseconds = 100;

    // The longest wait for input before the next frame; 0 draws it at once.
    int NextWaitMilliseconds(bool kitRunning) const {
        if (settleFrames_ > 0) {
            return 0;
        }
        return kitRunning ? kRunningWaitMilliseconds : kIdleWaitMilliseconds;
    }

    // After each frame: whether input arrived before it.
    void FrameDrawn(bool hadInput) { settleFrames_ = hadInput ? kSettleFrames : std::max(0, settleFrames_ - 1); }

private:
    int settleFrames_ = kSettleFrames;
};

}  // namespace WexorNativeGame
