#pragma once

// Frame-rate-independent versions of the actors' per-frame timers: the freeze timers of the actor update,
// the effect timers, the blink sequence, and the authored phase, event, ramp and countdown of scripted
// actors. The game moves each of them once per 30 Hz frame, so each changes only on a native step that
// completes a logical frame (a logical tick) and holds on the steps in between. Each function takes the
// values copied out of guest memory and the time context last, and returns what to write back together
// with what happened, so the caller writes only what changed. None of them fails.

#include <cstdint>

#include "game/gameplay/TimeContext.h"

namespace wexor::gameplay {

struct ActorContextFreezeTimerStep {
    std::uint8_t timer = 0;
    bool decremented = false;
};

// Down by one on a tick while non-zero.
ActorContextFreezeTimerStep AdvanceActorContextFreezeTimer(std::uint8_t timer, const TimeContext& time);

struct ActorInstanceFreezeTimerStep {
    std::uint16_t timer = 0;
    bool decremented = false;
    bool is_zero = false;  // the timer was 0, or became 0 on this tick
};

// Down by one on a tick while non-zero.
ActorInstanceFreezeTimerStep AdvanceActorInstanceFreezeTimer(std::uint16_t timer, const TimeContext& time);

struct ActorEffectTimersStep {
    std::uint16_t first = 0;
    std::int16_t second = 0;
    bool first_decremented = false;
    bool second_decremented = false;
};

// On a tick: the first timer down by one while non-zero, the second while positive.
ActorEffectTimersStep AdvanceActorEffectTimers(std::uint16_t first, std::int16_t second, const TimeContext& time);

enum class ActorBlinkOutcome : std::uint8_t {
    Hold = 0,      // no tick, or no frames to blink through
    Advanced = 1,  // the countdown ran, or the frame index moved on
    Wrapped = 2,   // the frame index went back to 0: the game draws a new random pause
};

struct ActorBlinkStep {
    std::int16_t countdown = 0;
    std::uint16_t frame_index = 0;
    ActorBlinkOutcome outcome = ActorBlinkOutcome::Hold;
    bool countdown_decremented = false;
    bool index_advanced = false;
    bool has_frames = false;
};

// On a tick with frames: a countdown above 1 runs down; otherwise it is 0 and the frame index moves on,
// back to 0 after the last frame. A countdown below 0 counts as run out, like the game's test for above 1.
ActorBlinkStep AdvanceActorBlinkState(std::int16_t countdown, std::uint16_t frame_index, std::uint16_t frame_count,
                                      const TimeContext& time);

struct ActorAuthoredPhaseStep {
    std::uint8_t phase = 0;
    bool advanced = false;
};

// Up by one (8-bit wrap) on a tick.
ActorAuthoredPhaseStep AdvanceActorAuthoredPhase(std::uint8_t phase, const TimeContext& time);

// A pending authored event fires on a tick only, so it fires once per logical frame.
bool ShouldDispatchActorAuthoredEvent(bool pending, const TimeContext& time);

enum class ActorRampDirection : std::uint8_t {
    None = 0,
    Increase = 1,
    Decrease = 2,
};

struct ActorAuthoredRampStep {
    std::int16_t countdown = 0;
    std::uint16_t value = 0;
    std::int16_t stepped_value = 0;   // the value after the step, before clamping
    std::int16_t register_image = 0;  // what the game's register holds after its clamp
    ActorRampDirection direction = ActorRampDirection::None;
    bool stepped = false;
    bool clamped = false;
    bool active = false;  // minimum <= maximum
};

// On a tick with a running countdown and an active range: the countdown runs down by one; while the
// countdown (as it was before that step) is below the threshold the value falls by `decrease`, else it
// rises by `increase`, clamped to [minimum, maximum]. A clamp at the minimum leaves the unclamped value in the
// game's register, a clamp at the maximum the maximum.
ActorAuthoredRampStep AdvanceActorAuthoredRamp(std::int16_t countdown, std::uint16_t value, std::int16_t threshold,
                                               std::uint16_t increase, std::uint16_t decrease, std::int16_t minimum,
                                               std::int16_t maximum, const TimeContext& time);

enum class ActorCountdownOutcome : std::uint8_t {
    Hold = 0,  // no tick
    CountingDown = 1,
    Transition = 2,  // the countdown is 0 after this tick: the actor moves to its next state
};

struct ActorCountdownToTransitionStep {
    std::uint16_t countdown = 0;
    ActorCountdownOutcome outcome = ActorCountdownOutcome::Hold;
    bool decremented = false;
};

// On a tick: 0 stays 0, anything else runs down by one (negative values keep counting down).
ActorCountdownToTransitionStep AdvanceActorAuthoredCountdownToTransition(std::int16_t countdown,
                                                                         const TimeContext& time);

}  // namespace wexor::gameplay
