#pragma once

// Frame-rate-independent versions of the player's per-frame timers (underwater, melee timing, damage,
// invincibility, respawn, random turn, attention, the common countdowns, fishing, floor type), of its
// ledge-contact timer and of its three ledge tests. The game moves its timers once per 30 Hz frame, so
// each changes only on a native step that completes a logical frame (a logical tick), unless a function
// says otherwise. Each function takes plain values copied out of guest memory (in place, as the game's
// fields) and the current time context last, and neither touches guest memory nor keeps state between
// calls. None of them fails: values that are not finite simply never reach a gate or project to 0.

#include <cstdint>

#include "game/gameplay/TimeContext.h"

namespace wexor::gameplay {

// The three ledge tests of the player's wall and ledge checks.
enum class PlayerLedgeGate : std::uint8_t {
    DynamicWall = 0,
    HighLedge = 1,
    LowLedge = 2,
};

struct PlayerMeleeActionTimingState {
    std::int8_t timer = 0;
    std::uint8_t combo = 0;
};

// Four countdown bytes of the player, c0..c3; c2 is the grace timer after a fairy revival.
struct PlayerCommonCountdownState {
    std::uint8_t c0 = 0;
    std::uint8_t c1 = 0;
    std::uint8_t c2 = 0;
    std::uint8_t c3 = 0;
};

struct PlayerFloorTypeTimerState {
    std::uint8_t timer = 0;
    std::uint8_t floor_type = 0;
};

// The ledge-contact timer counts in 60 Hz units (native time units), independent of logical frames.
struct PlayerLedgeContactTimerState {
    double timer = 0.0;
    std::uint8_t ledge_kind = 0;
};

// Out of the water the timer is 0 at once, on every step; under water it counts logical frames up to 450.
void PlayerUpdateUnderwaterTimer(std::uint16_t& timer, bool underwater, const TimeContext& context);

// A timer of 0 clears the combo byte on every step; on a tick a positive timer runs down and a negative
// one up, toward 0.
void PlayerUpdateMeleeActionTiming(PlayerMeleeActionTimingState& state, const TimeContext& context);

// From state 3 on, the weapon-tip combo moves on by one (8-bit wrap) on a tick.
void PlayerAdvanceMeleeWeaponTipComboState(std::uint8_t& state, const TimeContext& context);

// Down by one on a tick while non-zero.
void PlayerUpdateDamageRunTimer(std::uint8_t& timer, const TimeContext& context);

// On a tick a positive timer runs down unless `hold` is set; a negative one runs up whatever `hold` says.
void PlayerUpdateInvincibilityTimer(std::int8_t& timer, bool hold, const TimeContext& context);

// Moves on by `step` (8-bit wrap) on a tick.
void PlayerAdvanceDamageFlickerAnimationCounter(std::uint8_t& counter, std::uint8_t step, const TimeContext& context);

// A negative state runs up by one on a tick; true on the tick it reaches 0.
bool PlayerAdvanceRespawnDamageState(std::int8_t& state, const TimeContext& context);

// On a tick the timer runs down by one; true on a tick that finds it at 0 or brings it there.
bool PlayerAdvanceRandomTurnTimer(std::int16_t& timer, const TimeContext& context);

// Counts logical frames: 253 becomes 254 and stays there, and 255 (set by the game) goes back to 0.
void PlayerAdvanceAttentionPersistenceCounter(std::uint8_t& counter, const TimeContext& context);

// c0, c1 and c3 run down on a tick while non-zero; c2 runs down on every call while non-zero, as the game
// counts it in native steps.
void PlayerUpdateCommonCountdowns(PlayerCommonCountdownState& state, const TimeContext& context);

// In mode 2 a negative fishing-item state runs up toward ready (0) by one on a tick.
void PlayerAdvanceFishingItemStateTowardReady(std::int16_t& state, std::int8_t mode, const TimeContext& context);

// A changed floor type is stored and restarts the timer at 0; the same type adds 1 (8-bit wrap) on every
// step that crosses a logical frame.
void PlayerUpdateFloorTypeTimer(PlayerFloorTypeTimerState& state, std::uint8_t floor_type, const TimeContext& context);

// A changed ledge kind is stored and restarts the timer; else `reset` zeroes it; else, while `active`, the
// timer grows by the step's native update rate, up to 300.
void PlayerUpdateLedgeContactTimer(PlayerLedgeContactTimerState& state, std::uint8_t ledge_kind, bool reset,
                                   bool active, const TimeContext& context);

// The timer as the game's per-step byte counter would hold it at this step's rate: 0..255.
int PlayerProjectLedgeContactTimerToWire(const PlayerLedgeContactTimerState& state, const TimeContext& context);

// The gate's threshold in native time units: 26 for the dynamic wall, 18 for the high ledge, 8 for the
// low ledge, +infinity for any other gate.
double PlayerLedgeGateNativeTimeUnits(PlayerLedgeGate gate);

// True when the time (in native time units) is finite and at least the gate's threshold, so any other
// gate is never reached.
bool PlayerLedgeGateReached(double native_time_units, PlayerLedgeGate gate);

}  // namespace wexor::gameplay
