#pragma once

// Frame-rate-independent versions of the player's floor-type and ledge-contact timers and of its three
// ledge tests. Each function takes plain values copied out of guest memory and the current time context,
// and neither touches guest memory nor keeps state between calls. None of them fails: values that are not
// finite simply never reach a gate or project to 0.

#include <cstdint>

#include "game/gameplay/TimeContext.h"

namespace wexor::gameplay {

// The three ledge tests of the player's wall and ledge checks.
enum class PlayerLedgeGate : std::uint8_t {
    DynamicWall = 0,
    HighLedge = 1,
    LowLedge = 2,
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

// A changed floor type is stored and restarts the timer at 0; the same type adds 1 (8-bit wrap) on every
// step that crosses a logical frame.
void PlayerUpdateFloorTypeTimer(PlayerFloorTypeTimerState& state, std::uint8_t floor_type, const TimeContext& context);

// A changed ledge kind is stored and restarts the timer; else `reset` zeroes it; else, while `active`, the
// timer grows by the step's native update rate, up to 300.
void PlayerUpdateLedgeContactTimer(PlayerLedgeContactTimerState& state, std::uint8_t ledge_kind, bool reset,
                                   bool active, const TimeContext& context);

// The timer as the game's per-step byte counter would hold it at this step's rate: 0..255.
int PlayerProjectLedgeContactTimerToWire(const PlayerLedgeContactTimerState& state, const TimeContext& context);

// True when the time (in native time units) is finite and at least the gate's threshold: 26 for the
// dynamic wall, 18 for the high ledge, 8 for the low ledge. Any other gate is never reached.
bool PlayerLedgeGateReached(double native_time_units, PlayerLedgeGate gate);

}  // namespace wexor::gameplay
