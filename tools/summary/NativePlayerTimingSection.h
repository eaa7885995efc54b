#pragma once

// The run summary's "player_timing" member: what the player timing probe saw over the run, the player's
// state at its end and the player-state events the block-entry hub recorded.

#include <optional>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {
class NativeA32PlayerTimingProbe;
struct NativeA32PlayerTimingSnapshot;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeWidescreenProjectionState;

// "player_timing" (8): the probe's counters and last error (read after the writer's final capture, so they
// include it), "state" (39, null when that capture gave none) and the hub's events, moved out of the state
// (null there afterwards). Signed fields are written signed, floats widened as they are.
nlohmann::ordered_json BuildPlayerTimingSection(
    const WexorNativeGame::NativeA32PlayerTimingProbe& probe,
    const std::optional<WexorNativeGame::NativeA32PlayerTimingSnapshot>& state,
    NativeWidescreenProjectionState& projection);

}  // namespace WexorA32Window
