#pragma once

// Frame-rate-independent versions of the camera's per-frame timers: the floor-miss counter, the interface
// delay, the water-distortion timer with its continuous sample, the camera-mode countdown and the timer of
// the fifth special camera. The game moves each once per 30 Hz frame, so each changes only on a native
// step that completes a logical frame (a logical tick). Each function takes the value copied out of guest
// memory and the time context last and returns what to write back with what happened. None of them fails.

#include <cstdint>

#include "game/gameplay/TimeContext.h"

namespace wexor::gameplay {

struct CameraCounterStep {
    std::uint32_t value = 0;
    bool advanced = false;
};

// Up by one (32-bit wrap) on a tick.
CameraCounterStep AdvanceCameraFloorMissCounter(std::uint32_t counter, const TimeContext& time);

// Down by one on a tick while non-zero.
CameraCounterStep AdvanceCameraInterfaceDelay(std::uint32_t delay, const TimeContext& time);

struct CameraTimerStep {
    std::uint16_t value = 0;  // the halfword to write back
    bool advanced = false;
};

// Down by one on a tick while positive.
CameraTimerStep AdvanceCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& time);

// The timer as it runs between logical frames: the timer less the step's sub-frame phase, for a running
// timer (1 or more) and a finite logical time; else the timer itself.
float SampleCameraWaterDistortionTimer(std::int16_t timer, const TimeContext& time);

// Down by one on a tick, past zero too.
CameraTimerStep AdvanceCameraModeFrameCountdown(std::int16_t countdown, const TimeContext& time);

enum class CameraSpecial5Outcome : std::uint8_t {
    Hold = 0,  // no tick
    CountingDown = 1,
    Expired = 2,      // 0 on a tick: the camera leaves this mode
    NotCounting = 3,  // a negative timer is not counted
};

struct CameraSpecial5TimerStep {
    std::uint16_t value = 0;
    CameraSpecial5Outcome outcome = CameraSpecial5Outcome::Hold;
};

CameraSpecial5TimerStep AdvanceCameraSpecial5Timer(std::int16_t timer, const TimeContext& time);

}  // namespace wexor::gameplay
