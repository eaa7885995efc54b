// The frame-rate-independent player timers and ledge tests.

#include "game/gameplay/PlayerTimers.h"

#include <algorithm>
#include <cmath>

#include "game/gameplay/GameplayFinite.h"

namespace wexor::gameplay {

namespace {

constexpr double kLedgeContactTimerLimit = 300.0;
// Keeps a quotient that should be whole, but lands a rounding error below it, on the whole number.
constexpr double kWireProjectionBias = 1.7763568394002505e-15;  // 2^-49

bool IsUsableRate(float rate) {
    return IsGameplayFinite(rate) && rate > 0.0f;
}

}  // namespace

void PlayerUpdateFloorTypeTimer(PlayerFloorTypeTimerState& state, std::uint8_t floor_type, const TimeContext& context) {
    if (floor_type != state.floor_type) {
        state.floor_type = floor_type;
        state.timer = 0;
        return;
    }
    if (context.crossed_logical_frame) {
        state.timer = static_cast<std::uint8_t>(state.timer + 1u);
    }
}

void PlayerUpdateLedgeContactTimer(PlayerLedgeContactTimerState& state, std::uint8_t ledge_kind, bool reset,
                                   bool active, const TimeContext& context) {
    if (ledge_kind != state.ledge_kind) {
        state.ledge_kind = ledge_kind;
        state.timer = 0.0;
    } else if (reset) {
        state.timer = 0.0;
    } else if (active && IsUsableRate(context.native_update_rate)) {
        state.timer = std::min(state.timer + static_cast<double>(context.native_update_rate), kLedgeContactTimerLimit);
    }
}

int PlayerProjectLedgeContactTimerToWire(const PlayerLedgeContactTimerState& state, const TimeContext& context) {
    if (!IsGameplayFinite(state.timer) || !(state.timer > 0.0) || !IsUsableRate(context.native_update_rate)) {
        return 0;
    }
    const double units =
        std::floor(state.timer / static_cast<double>(context.native_update_rate) + kWireProjectionBias);
    return static_cast<int>(std::min(units, 255.0));
}

bool PlayerLedgeGateReached(double native_time_units, PlayerLedgeGate gate) {
    if (!IsGameplayFinite(native_time_units)) {
        return false;
    }
    switch (gate) {
        case PlayerLedgeGate::DynamicWall:
            return native_time_units >= 26.0;
        case PlayerLedgeGate::HighLedge:
            return native_time_units >= 18.0;
        case PlayerLedgeGate::LowLedge:
            return native_time_units >= 8.0;
    }
    return false;
}

}  // namespace wexor::gameplay
