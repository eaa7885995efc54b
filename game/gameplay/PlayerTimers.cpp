// The frame-rate-independent player timers and ledge tests.

#include "game/gameplay/PlayerTimers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/gameplay/GameplayFinite.h"

namespace wexor::gameplay {

namespace {

constexpr std::uint16_t kUnderwaterTimerLimit = 450;
constexpr double kLedgeContactTimerLimit = 300.0;
// Keeps a quotient that should be whole, but lands a rounding error below it, on the whole number.
constexpr double kWireProjectionBias = 1.7763568394002505e-15;  // 2^-49

// Rejects zero, negative, infinite and NaN rates, since the rate is both added to the ledge timer
// and divided by.
bool IsUsableRate(float rate) {
    return IsGameplayFinite(rate) && rate > 0.0f;
}

}  // namespace

void PlayerUpdateUnderwaterTimer(std::uint16_t& timer, bool underwater, const TimeContext& context) {
    if (!underwater) {
        timer = 0;
    } else if (context.crossed_logical_frame && timer < kUnderwaterTimerLimit) {
        ++timer;
    }
}

void PlayerUpdateMeleeActionTiming(PlayerMeleeActionTimingState& state, const TimeContext& context) {
    // Looks at the timer before this step's count, so a tick that takes it from 1 to 0 leaves the
    // combo byte in place until the next call.
    if (state.timer == 0) {
        state.combo = 0;
    }
    if (!context.crossed_logical_frame) {
        return;
    }
    if (state.timer > 0) {
        --state.timer;
    } else if (state.timer < 0) {
        ++state.timer;
    }
}

void PlayerAdvanceMeleeWeaponTipComboState(std::uint8_t& state, const TimeContext& context) {
    if (state >= 3 && context.crossed_logical_frame) {
        // Wrapping from 255 gives 0, which is below 3, so the advance then stops by itself.
        state = static_cast<std::uint8_t>(state + 1u);
    }
}

void PlayerUpdateDamageRunTimer(std::uint8_t& timer, const TimeContext& context) {
    if (timer != 0 && context.crossed_logical_frame) {
        --timer;
    }
}

void PlayerUpdateInvincibilityTimer(std::int8_t& timer, bool hold, const TimeContext& context) {
    if (!context.crossed_logical_frame) {
        return;
    }
    // With hold set, a positive timer fails this test and the next one too, so it stays as it is.
    if (timer > 0 && !hold) {
        --timer;
    } else if (timer < 0) {
        ++timer;
    }
}

void PlayerAdvanceDamageFlickerAnimationCounter(std::uint8_t& counter, std::uint8_t step, const TimeContext& context) {
    if (context.crossed_logical_frame) {
        // A counter of 250 with step 10 becomes 4.
        counter = static_cast<std::uint8_t>(counter + step);
    }
}

bool PlayerAdvanceRespawnDamageState(std::int8_t& state, const TimeContext& context) {
    if (state >= 0 || !context.crossed_logical_frame) {
        return false;
    }
    ++state;
    // True once per run: afterwards the state is 0 and the first test turns later calls away.
    return state == 0;
}

bool PlayerAdvanceRandomTurnTimer(std::int16_t& timer, const TimeContext& context) {
    if (!context.crossed_logical_frame) {
        return false;
    }
    // A timer left at 0 returns true on every tick until the caller sets a new value. A negative
    // timer isn't caught here and moves further from 0.
    if (timer == 0) {
        return true;
    }
    timer = static_cast<std::int16_t>(timer - 1);
    return timer == 0;
}

void PlayerAdvanceAttentionPersistenceCounter(std::uint8_t& counter, const TimeContext& context) {
    if (!context.crossed_logical_frame) {
        return;
    }
    // The 8-bit wrap comes before the clamp, so 254 gives 255 and is pulled back to 254, while 255
    // gives 0 and passes.
    const auto next = static_cast<std::uint8_t>(counter + 1u);
    counter = next >= 254 ? std::uint8_t{254} : next;
}

void PlayerUpdateCommonCountdowns(PlayerCommonCountdownState& state, const TimeContext& context) {
    const auto count_down = [](std::uint8_t& countdown) {
        if (countdown != 0) {
            --countdown;
        }
    };
    // Kept outside the tick test: with two native steps per logical frame, c2 loses 2 while the
    // others lose 1.
    count_down(state.c2);
    if (context.crossed_logical_frame) {
        count_down(state.c0);
        count_down(state.c1);
        count_down(state.c3);
    }
}

void PlayerAdvanceFishingItemStateTowardReady(std::int16_t& state, std::int8_t mode, const TimeContext& context) {
    if (mode == 2 && state < 0 && context.crossed_logical_frame) {
        ++state;
    }
}

void PlayerUpdateFloorTypeTimer(PlayerFloorTypeTimerState& state, std::uint8_t floor_type, const TimeContext& context) {
    if (floor_type != state.floor_type) {
        state.floor_type = floor_type;
        state.timer = 0;
        // Returning here keeps a tick on the same step from counting, so a new floor type starts
        // at 0 and not 1.
        return;
    }
    if (context.crossed_logical_frame) {
        state.timer = static_cast<std::uint8_t>(state.timer + 1u);
    }
}

void PlayerUpdateLedgeContactTimer(PlayerLedgeContactTimerState& state, std::uint8_t ledge_kind, bool reset,
                                   bool active, const TimeContext& context) {
    // The order sets the priority: a new kind wins over reset, and reset over growth, so a step
    // that restarts the timer adds nothing to it.
    if (ledge_kind != state.ledge_kind) {
        state.ledge_kind = ledge_kind;
        state.timer = 0.0;
    } else if (reset) {
        state.timer = 0.0;
    } else if (active && IsUsableRate(context.native_update_rate)) {
        // Adding the rate makes the total follow time rather than steps: at rate 0.5 it takes 600
        // active steps to reach 300. An unusable rate leaves the timer unchanged.
        state.timer = std::min(state.timer + static_cast<double>(context.native_update_rate), kLedgeContactTimerLimit);
    }
}

int PlayerProjectLedgeContactTimerToWire(const PlayerLedgeContactTimerState& state, const TimeContext& context) {
    if (!IsGameplayFinite(state.timer) || !(state.timer > 0.0) || !IsUsableRate(context.native_update_rate)) {
        return 0;
    }
    // Dividing by the rate turns time back into steps: 8.0 at rate 0.5 gives 16.
    const double units =
        std::floor(state.timer / static_cast<double>(context.native_update_rate) + kWireProjectionBias);
    // Capped while still a double, because a tiny rate can give a quotient too large to convert to
    // int. A full timer of 300 at rate 0.5 gives 600, returned as 255.
    return static_cast<int>(std::min(units, 255.0));
}

double PlayerLedgeGateNativeTimeUnits(PlayerLedgeGate gate) {
    switch (gate) {
        case PlayerLedgeGate::DynamicWall:
            return 26.0;
        case PlayerLedgeGate::HighLedge:
            return 18.0;
        case PlayerLedgeGate::LowLedge:
            return 8.0;
    }
    // Reached only by a value outside the three enumerators.
    return std::numeric_limits<double>::infinity();
}

bool PlayerLedgeGateReached(double native_time_units, PlayerLedgeGate gate) {
    // The finite test is what keeps an infinite time from passing an unknown gate, as infinity >=
    // infinity is true.
    return IsGameplayFinite(native_time_units) && native_time_units >= PlayerLedgeGateNativeTimeUnits(gate);
}

}  // namespace wexor::gameplay
