// The float and 16-bit step functions: validation first, then the game's own arithmetic in single
// precision, in the game's order of operations.

#include "game/gameplay/StepFunctions.h"

#include <cmath>
#include <stdexcept>

#include "game/gameplay/GameplayFinite.h"

namespace wexor::gameplay {

namespace {

// The game converts its scaled steps to 32-bit integers; anything beyond 2^31 in magnitude is refused.
constexpr double kConversionBound = 2147483648.0;
// Shared by both integer smooth steps, for their quotient, minimum and limit steps alike.
constexpr const char* kScaledSignedStepOverflow = "invalid WEXOR scaled signed step";

// Refuses NaN, infinity, 0 and negative rates. SmoothStepToSUpdateRate bypasses this test and
// checks only that the rate is finite.
bool IsUsableRate(float rate) {
    return IsGameplayFinite(rate) && rate > 0.0f;
}

// Truncation toward zero of a step within the bound. The bound itself (2^31) does not fit a 32-bit int,
// so the step goes through 64 bits; a step that is NaN (an infinite product times a zero step) is
// refused with the overflow message like any other step no integer can hold.
std::int64_t TruncateStep(float step, const char* overflow_message) {
    // The comparison is negated on purpose: NaN <= bound is false, so NaN throws here, where a
    // plain `> bound` test would let it through to the cast.
    if (!(std::fabs(static_cast<double>(step)) <= kConversionBound)) {
        throw std::invalid_argument(overflow_message);
    }
    return static_cast<std::int64_t>(step);
}

// The game's halfword store: the low 16 bits as a signed value.
std::int16_t Wrap16(std::int64_t value) {
    // The cast through uint16_t drops the high bits, so 40000 becomes 40000 - 65536 = -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The game limits a step to ±limit by testing the upper bound first.
float LimitStep(float step, float limit) {
    // The order matters when the limit is negative, since no caller checks its sign: with a limit
    // of -3, a step of 5 gives -3 and a step of -5 gives 3.
    if (step > limit) {
        return limit;
    }
    if (step < -limit) {
        return -limit;
    }
    return step;
}

// The same rule for integer steps. The 64-bit type lets even the lowest 32-bit maximum be negated
// without overflow.
std::int64_t LimitStep(std::int64_t step, std::int64_t limit) {
    if (step > limit) {
        return limit;
    }
    if (step < -limit) {
        return -limit;
    }
    return step;
}

// Covers what the three float approaches share. The target is left to the callers because
// ApproachZeroF has none. A snap distance of 0 is accepted and turns snapping off, as no magnitude
// is below 0.
bool ValidApproach(float value, float fraction, float max_step, float update_rate, float factor, float snap_distance) {
    return IsGameplayFinite(value) && IsGameplayFinite(fraction) && IsGameplayFinite(max_step) &&
           IsUsableRate(update_rate) && IsGameplayFinite(factor) && IsGameplayFinite(snap_distance) &&
           snap_distance >= 0.0f;
}

// The proportional step toward a remaining distance: all of it once it is within the snap distance.
float ProportionalStep(float distance, float fraction, float update_rate, float factor, float snap_distance) {
    // With fraction 0.5, rate 1 and factor 0.5, a distance of 10 gives 2.5. The comparison is
    // strict, so a distance equal to the snap distance is still scaled. Callers limit the result
    // afterwards, so even a snapped step may fall short of the target.
    return distance * (std::fabs(distance) < snap_distance ? 1.0f : fraction * update_rate * factor);
}

// Finite inputs can still multiply to an infinite or oversized step, which TruncateStep refuses
// later.
bool ValidIntegerStep(float update_rate, float factor, float bias) {
    return IsUsableRate(update_rate) && IsGameplayFinite(factor) && IsGameplayFinite(bias);
}

}  // namespace

bool StepToF(float& value, float target, float step, float update_rate, float factor, float zero) {
    if (!IsGameplayFinite(target) || !IsGameplayFinite(value) || !IsGameplayFinite(step) ||
        !IsUsableRate(update_rate) || !IsGameplayFinite(factor) || zero != 0.0f) {
        throw std::invalid_argument("invalid WEXOR float-step parameters");
    }
    // Must come before the arrival test below: a zero delta makes that product 0, which would put
    // the value on the target.
    if (step == 0.0f) {
        return value == target;
    }
    // A value already on the target takes the positive step, overshoots, and is put back by the
    // arrival test.
    const float signed_step = value > target ? -step : step;
    const float delta = factor * (update_rate * signed_step);
    const float stepped = value + delta;
    // Before arrival the delta and the overshoot have opposite signs; a product of 0 or more means
    // reached or passed. From 0 toward 1 with a delta of 0.5, the first call gives 0.5 × -0.5 and
    // stores 0.5; the second gives 0 and lands.
    if (delta * (stepped - target) >= 0.0f) {
        value = target;
        return true;
    }
    value = stepped;
    return false;
}

float SmoothStepToF(float& value, float target, float fraction, float max_step, float min_step, float update_rate,
                    float factor, float snap_distance) {
    if (!IsGameplayFinite(target) || !IsGameplayFinite(min_step) ||
        !ValidApproach(value, fraction, max_step, update_rate, factor, snap_distance)) {
        throw std::invalid_argument("invalid WEXOR float smooth-step parameters");
    }
    if (value != target) {
        // Minimum and maximum are scaled like the step, so the comparisons below hold at any
        // update rate.
        const float minimum = min_step * update_rate * factor;
        const float limit = max_step * update_rate * factor;
        const float step = ProportionalStep(target - value, fraction, update_rate, factor, snap_distance);
        // Tests both directions. From 0 toward 10 with a proportional step of 2.5, a minimum of
        // 0.05 and a limit of 1, the value moves to 1 and 9 is returned. With a minimum of 0 even
        // a step of 0 passes, so the snap branch is not taken.
        if (step >= minimum || step <= -minimum) {
            value += LimitStep(step, limit);
        } else {
            // The game adds the minimum step, snapping to the target when it passes it, then takes the
            // minimum away again, snapping when it falls below: the value always ends on the target.
            value = target;
        }
    }
    return std::fabs(target - value);
}

void ApproachF(float& value, float target, float fraction, float max_step, float update_rate, float factor,
               float snap_distance) {
    if (!IsGameplayFinite(target) || !ValidApproach(value, fraction, max_step, update_rate, factor, snap_distance)) {
        throw std::invalid_argument("invalid WEXOR float approach parameters");
    }
    if (value != target) {
        const float step = ProportionalStep(target - value, fraction, update_rate, factor, snap_distance);
        // With no minimum step, the value closes in by ever smaller steps until the snap distance
        // takes the rest, and that last step is limited too.
        value += LimitStep(step, max_step * update_rate * factor);
    }
}

void ApproachZeroF(float& value, float fraction, float max_step, float update_rate, float factor, float snap_distance) {
    if (!ValidApproach(value, fraction, max_step, update_rate, factor, snap_distance)) {
        throw std::invalid_argument("invalid WEXOR zero-approach parameters");
    }
    const float step = ProportionalStep(value, fraction, update_rate, factor, snap_distance);
    // The step is a share of the value itself, so it carries the value's sign and is subtracted.
    // From -8, a step of -2 limited to 1 becomes -1 and leaves -7.
    value -= LimitStep(step, max_step * update_rate * factor);
}

bool ScaledStepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float update_rate, float factor) {
    if (!IsUsableRate(update_rate) || !IsGameplayFinite(factor)) {
        throw std::invalid_argument("invalid WEXOR scaled-step parameters");
    }
    if (step == 0) {
        return value == target;
    }
    // The wrapped difference picks the short way round: from 32000 to -32000 it is 64000 - 65536 =
    // -1536, so the value steps up through the wrap.
    const int signed_step = Wrap16(value - target) > 0 ? -step : step;
    const float delta = update_rate * factor * static_cast<float>(signed_step);
    // Without a bias, a step scaled below 1 truncates to 0: the value stays where it is and the
    // call returns false.
    const std::int16_t stepped = Wrap16(value + TruncateStep(delta, "WEXOR scaled-step overflow"));
    // Uses the unscaled step for the direction, so an increment of 0 does not count as arrival as
    // it does in StepToS.
    if (static_cast<std::int64_t>(Wrap16(stepped - target)) * signed_step >= 0) {
        value = target;
        return true;
    }
    value = stepped;
    return false;
}

bool StepToS(std::int16_t& value, std::int16_t target, std::int16_t step, float update_rate, float factor, float bias) {
    if (!ValidIntegerStep(update_rate, factor, bias)) {
        throw std::invalid_argument("invalid WEXOR signed-step parameters");
    }
    if (step == 0) {
        return value == target;
    }
    // Compares the plain values, not the wrapped difference that ScaledStepToS uses.
    const int signed_step = value > target ? -step : step;
    // The bias follows the step's sign, so a bias of 0.5 rounds halves away from zero: a scaled
    // 50.5 becomes 51 and -50.5 becomes -51.
    const float delta = factor * update_rate * static_cast<float>(signed_step) + (signed_step > 0 ? bias : -bias);
    const std::int64_t increment = TruncateStep(delta, "WEXOR signed-step overflow");
    const std::int64_t stepped = value + increment;
    // The gap is wrapped to 16 bits first, so one wider than 32768 changes sign and counts as
    // arrival.
    if (static_cast<std::int64_t>(Wrap16(stepped - target)) * Wrap16(increment) >= 0) {
        value = target;
        return true;
    }
    value = Wrap16(stepped);
    return false;
}

bool StepToAngleS(std::int16_t& value, std::int16_t target, std::int16_t step, float update_rate, float factor,
                  float bias) {
    if (!ValidIntegerStep(update_rate, factor, bias)) {
        throw std::invalid_argument("invalid WEXOR angle-step parameters");
    }
    // Kept as a full int between -65535 and 65535, because the branches below need to see
    // differences of half a turn or more.
    int difference = target - value;
    int signed_step = step;
    if (difference >= 0x8000) {
        // From -20000 to 20000 the difference of 40000 becomes -25535, and the angle turns
        // downward through the wrap.
        difference -= 65535;
        signed_step = -step;
    } else if (difference < 0 && difference > -0x8000) {
        signed_step = -step;
    } else if (difference <= -0x8000) {
        difference += 65535;
    }
    if (signed_step == 0) {
        return value == target;
    }
    const float delta = factor * update_rate * static_cast<float>(signed_step) + (signed_step > 0 ? bias : -bias);
    const std::int64_t increment = TruncateStep(delta, "WEXOR angle-step overflow");
    // The difference predates the step, so passing the target is not noticed here: with a
    // difference of 10 and an increment of 50, the value ends 40 beyond it and the call returns
    // false. An increment or a difference of 0 lands.
    if (static_cast<std::int64_t>(Wrap16(increment)) * difference < 1) {
        value = target;
        return true;
    }
    value = Wrap16(value + increment);
    return false;
}

int SmoothStepToS(std::int16_t& value, std::int16_t target, int scale, int max_step, int min_step, float update_rate,
                  float factor, float bias) {
    if (scale == 0 || !ValidIntegerStep(update_rate, factor, bias)) {
        throw std::invalid_argument("invalid WEXOR signed smooth-step parameters");
    }
    const int difference = Wrap16(target - value);
    if (value == target) {
        return difference;
    }
    // The division drops the fraction. The wrap matters only for -32768 / -1, whose result of
    // 32768 does not fit 16 bits.
    const std::int64_t quotient = Wrap16(difference / scale);
    const std::int64_t minimum = min_step;
    if (quotient > minimum || quotient < -minimum) {
        const std::int64_t limited = LimitStep(quotient, static_cast<std::int64_t>(max_step));
        // A quotient of 200 limited to 100, with rate 1, factor 0.5 and bias 0.5, gives 50.5 and
        // moves the value by 50.
        const float delta = factor * update_rate * static_cast<float>(limited) + (limited < 1 ? -bias : bias);
        value = Wrap16(value + TruncateStep(delta, kScaledSignedStepOverflow));
        return difference;
    }
    const float minimum_delta = update_rate * static_cast<float>(min_step) * factor + (min_step < 1 ? -bias : bias);
    const std::int64_t minimum_step = TruncateStep(minimum_delta, kScaledSignedStepOverflow);
    // The minimum step has no direction of its own, so it is added or subtracted by the sign of
    // the difference. From 0 toward 3, a minimum step of 5 passes the target and lands on 3.
    if (difference >= 0) {
        const std::int64_t stepped = value + minimum_step;
        value = Wrap16(target - stepped) <= 0 ? target : Wrap16(stepped);
    } else {
        const std::int64_t stepped = value - minimum_step;
        value = Wrap16(target - stepped) >= 0 ? target : Wrap16(stepped);
    }
    return difference;
}

std::int16_t SmoothStepToSUpdateRate(std::int16_t value, std::int16_t target, int scale, int max_step,
                                     float update_rate, float factor, float bias) {
    if (scale == 0 || !IsGameplayFinite(update_rate) || !IsGameplayFinite(factor) || !IsGameplayFinite(bias)) {
        throw std::invalid_argument("invalid WEXOR smooth-step parameters");
    }
    // Unlike SmoothStepToS, there is no minimum step and no landing on the target.
    const std::int64_t quotient = Wrap16(Wrap16(target - value) / scale);
    const std::int64_t limit = max_step;
    if (limit < quotient || quotient < -limit) {
        const float limit_delta = update_rate * static_cast<float>(max_step) * factor + (max_step < 1 ? -bias : bias);
        const std::int64_t limit_step = TruncateStep(limit_delta, kScaledSignedStepOverflow);
        // The limit step is truncated before its direction is applied, so both directions move by
        // the same amount.
        return Wrap16(limit < quotient ? value + limit_step : value - limit_step);
    }
    // From 100 toward 0 with scale 4, the quotient is -25; rate 1, factor 0.5 and bias 0.5 give
    // -13, so 87 is returned. A quotient of 0 takes the negative bias, which truncates away while
    // the bias is below 1.
    const float delta = factor * update_rate * static_cast<float>(quotient) + (quotient < 1 ? -bias : bias);
    return Wrap16(value + TruncateStep(delta, kScaledSignedStepOverflow));
}

}  // namespace wexor::gameplay
