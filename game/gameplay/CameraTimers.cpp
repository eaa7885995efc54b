// The camera's logical-frame timers.

#include "game/gameplay/CameraTimers.h"

#include <cmath>

#include "game/gameplay/GameplayFinite.h"

namespace wexor::gameplay {

// Counts every tick without a ceiling; going back to 0 is left to the caller.
CameraCounterStep AdvanceCameraFloorMissCounter(std::uint32_t counter, const TimeContext& time) {
    if (!time.crossed_logical_frame) {
        return {counter, false};
    }
    return {counter + 1u, true};
}

CameraCounterStep AdvanceCameraInterfaceDelay(std::uint32_t delay, const TimeContext& time) {
    // Without the zero test a tick would wrap a finished delay to 0xFFFFFFFF and start it anew.
    if (delay == 0 || !time.crossed_logical_frame) {
        return {delay, false};
    }
    return {delay - 1u, true};
}

CameraTimerStep AdvanceCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& time) {
    if (timer <= 0 || !time.crossed_logical_frame) {
        return {static_cast<std::uint16_t>(timer), false};
    }
    return {static_cast<std::uint16_t>(timer - 1), true};
}

float SampleCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& time) {
    const double frame = time.current_logical_frame;
    // An infinite or NaN frame has no usable fraction and would turn the sample into NaN.
    if (timer < 1 || !IsGameplayFinite(frame)) {
        return static_cast<float>(timer);
    }
    // With timer 10 and logical frame 7.25 the sample is 9.75, so it glides down towards the 9
    // that the next tick stores.
    return static_cast<float>(static_cast<double>(timer) - (frame - std::floor(frame)));
}

CameraTimerStep AdvanceCameraModeFrameCountdown(std::int16_t countdown, const TimeContext& time) {
    if (!time.crossed_logical_frame) {
        return {static_cast<std::uint16_t>(countdown), false};
    }
    // There is no stop at 0: the next tick stores 0xFFFF, which is -1 when read back as signed.
    return {static_cast<std::uint16_t>(countdown - 1), true};
}

CameraSpecial5TimerStep AdvanceCameraSpecial5Timer(std::int16_t timer, const TimeContext& time) {
    const auto unchanged = static_cast<std::uint16_t>(timer);
    // Tested before the tick, so a negative timer reports NotCounting on every step and never
    // Hold.
    if (timer < 0) {
        return {unchanged, CameraSpecial5Outcome::NotCounting};
    }
    if (!time.crossed_logical_frame) {
        return {unchanged, CameraSpecial5Outcome::Hold};
    }
    if (timer == 0) {
        // Reaching 0 still reports CountingDown; expiry comes one tick later. A timer of 2 gives
        // 1, 0, then Expired, and goes on reporting Expired on each tick while it stays 0.
        return {0, CameraSpecial5Outcome::Expired};
    }
    return {static_cast<std::uint16_t>(timer - 1), CameraSpecial5Outcome::CountingDown};
}

}  // namespace wexor::gameplay
