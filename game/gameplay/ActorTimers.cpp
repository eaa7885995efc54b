// The actors' logical-frame timers.

#include "game/gameplay/ActorTimers.h"

namespace wexor::gameplay {

// Zero is held rather than decremented, which would wrap the byte to 255.
ActorContextFreezeTimerStep AdvanceActorContextFreezeTimer(std::uint8_t timer, const TimeContext& time) {
    if (timer == 0 || !time.crossed_logical_frame) {
        return {timer, false};
    }
    return {static_cast<std::uint8_t>(timer - 1u), true};
}

// The last field is true whenever the timer stands at zero. That is why zero is tested before the
// frame: an idle timer reports it on every call, a running one only on the step from 1 to 0.
ActorInstanceFreezeTimerStep AdvanceActorInstanceFreezeTimer(std::uint16_t timer, const TimeContext& time) {
    if (timer == 0) {
        return {0, false, true};
    }
    if (!time.crossed_logical_frame) {
        return {timer, false, false};
    }
    const auto next = static_cast<std::uint16_t>(timer - 1u);
    return {next, true, next == 0};
}

ActorEffectTimersStep AdvanceActorEffectTimers(std::uint16_t first, std::int16_t second, const TimeContext& time) {
    ActorEffectTimersStep step{first, second, false, false};
    if (!time.crossed_logical_frame) {
        return step;
    }
    if (first != 0) {
        step.first = static_cast<std::uint16_t>(first - 1u);
        step.first_decremented = true;
    }
    // The second timer is signed and counts only while positive; a negative value is left as it
    // is. The first, being unsigned, runs down from any non-zero value.
    if (second > 0) {
        step.second = static_cast<std::int16_t>(second - 1);
        step.second_decremented = true;
    }
    return step;
}

// Counts down first, then moves one frame index per logical frame. With countdown 2, index 0 and 3
// frames, successive steps give countdown 1, then index 1, index 2 and index 0 with the outcome
// Wrapped. The countdown is not reloaded here.
ActorBlinkStep AdvanceActorBlinkState(std::int16_t countdown, std::uint16_t frame_index, std::uint16_t frame_count,
                                      const TimeContext& time) {
    ActorBlinkStep step;
    step.countdown = countdown;
    step.frame_index = frame_index;
    step.has_frames = frame_count != 0;
    if (!step.has_frames || !time.crossed_logical_frame) {
        return step;
    }
    if (countdown > 1) {
        step.countdown = static_cast<std::int16_t>(countdown - 1);
        step.countdown_decremented = true;
        // Waiting and moving to a new index both report Advanced; the index_advanced flag tells
        // them apart.
        step.outcome = ActorBlinkOutcome::Advanced;
        return step;
    }
    step.countdown = 0;
    // A countdown of 1 is used up in the same step that moves the index, so the flag is set only
    // then and not for one that was already 0.
    step.countdown_decremented = countdown == 1;
    const auto next = static_cast<std::uint16_t>(frame_index + 1u);
    const bool wrapped = next == frame_count;
    step.frame_index = wrapped ? std::uint16_t{0} : next;
    step.index_advanced = true;
    step.outcome = wrapped ? ActorBlinkOutcome::Wrapped : ActorBlinkOutcome::Advanced;
    return step;
}

// The phase is a byte that wraps from 255 to 0.
ActorAuthoredPhaseStep AdvanceActorAuthoredPhase(std::uint8_t phase, const TimeContext& time) {
    if (!time.crossed_logical_frame) {
        return {phase, false};
    }
    return {static_cast<std::uint8_t>(phase + 1u), true};
}

bool ShouldDispatchActorAuthoredEvent(bool pending, const TimeContext& time) {
    return pending && time.crossed_logical_frame;
}

// Runs while the countdown is non-zero and the range is not empty. The incoming countdown, before
// its decrement, picks the direction: with threshold 10, a countdown of 10 still increases the
// value and 9 decreases it.
ActorAuthoredRampStep AdvanceActorAuthoredRamp(std::int16_t countdown, std::uint16_t value, std::int16_t threshold,
                                               std::uint16_t increase, std::uint16_t decrease, std::int16_t minimum,
                                               std::int16_t maximum, const TimeContext& time) {
    ActorAuthoredRampStep step;
    step.countdown = countdown;
    step.value = value;
    step.stepped_value = static_cast<std::int16_t>(value);
    step.register_image = static_cast<std::int16_t>(value);
    step.active = minimum <= maximum;
    if (countdown == 0 || !step.active || !time.crossed_logical_frame) {
        return step;
    }
    step.countdown = static_cast<std::int16_t>(countdown - 1);
    step.stepped = true;
    // The game's register holds the 32-bit result of the halfword arithmetic while it clamps.
    int next = 0;
    if (countdown < threshold) {
        step.direction = ActorRampDirection::Decrease;
        // Computed as int, so the result can go below zero and be caught by the minimum. Value 5,
        // decrease 10 and minimum 0 give a stepped value and register image of -5, while the
        // stored value becomes 0.
        next = value - decrease;
        step.stepped_value = static_cast<std::int16_t>(next);
        step.register_image = step.stepped_value;
        if (next < minimum) {
            next = minimum;
            step.clamped = true;
        }
    } else {
        step.direction = ActorRampDirection::Increase;
        next = value + increase;
        step.stepped_value = static_cast<std::int16_t>(next);
        step.register_image = step.stepped_value;
        if (next > maximum) {
            next = maximum;
            step.clamped = true;
            // On this side the register image takes the clamped value too: 95 + 10 with maximum
            // 100 leaves 105 in the stepped value and 100 in both others.
            step.register_image = maximum;
        }
    }
    step.value = static_cast<std::uint16_t>(next);
    return step;
}

ActorCountdownToTransitionStep AdvanceActorAuthoredCountdownToTransition(std::int16_t countdown,
                                                                         const TimeContext& time) {
    const auto unchanged = static_cast<std::uint16_t>(countdown);
    if (!time.crossed_logical_frame) {
        return {unchanged, ActorCountdownOutcome::Hold, false};
    }
    // A countdown already at 0 asks for the transition again on each logical frame, without a
    // decrement. A countdown of 1 reaches 0 and transitions in the same step, with the last field
    // true.
    if (countdown == 0) {
        return {0, ActorCountdownOutcome::Transition, false};
    }
    const auto next = static_cast<std::uint16_t>(countdown - 1);
    return {next, next == 0 ? ActorCountdownOutcome::Transition : ActorCountdownOutcome::CountingDown, true};
}

}  // namespace wexor::gameplay
