#pragma once

// The minimap on the wide top screen: right before the game draws its map, the map renderer is moved
// against the right edge of the wide screen (or pushed below it while the minimap is hidden), the
// minimap's indicator icons follow it, and the large quads of the game's system-menu layer are made
// transparent first. The projection state remembers every guest float it overwrote, so that applying the
// projection again (in the same frame or after a savestate load) starts from the game's own values
// instead of adding the offset twice. The UI bridge owns the state for the run; savestates copy it whole.
//
// Both operations answer false with one message on the first failed read or write; what was written
// before stays written, and the position states match it.

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "game/topscreen/config/TopScreenUiConfig.h"

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenPauseProjectionState {
    // One guest float this system overwrites. When the word at `address` still holds exactly `written`,
    // the game has not touched it since and `game_value` is the value to start from; otherwise the word
    // is the game's new value.
    struct TrackedPosition {
        std::uint32_t address = 0;
        float game_value = 0.0f;
        float written = 0.0f;
        bool captured = false;
    };

    static constexpr std::size_t kIndicatorRenderers = 4;
    static constexpr std::size_t kIndicatorPositions = 64;

    bool visible = true;    // the minimap is shown (the configuration, then the session's toggle)
    float offset_x = 0.0f;  // applied to the map and its icons by the last projection
    float offset_y = 0.0f;  // 3000 while the minimap is hidden
    bool quest_gate = false;
    bool model_adjusted = false;  // the Quest draw model was moved; cleared when the Quest page is submitted
    TrackedPosition map_x;
    TrackedPosition map_y;
    std::array<std::array<TrackedPosition, kIndicatorPositions>, kIndicatorRenderers> icons{};
};
// Plain data of a fixed size: the savestate runtime state carries it byte for byte.
static_assert(sizeof(TopScreenPauseProjectionState) == 4144);
static_assert(std::is_trivially_copyable_v<TopScreenPauseProjectionState>);
static_assert(std::is_standard_layout_v<TopScreenPauseProjectionState>);

struct TopScreenSystemMenuLayerStats {
    bool owner_present = false;
    std::uint32_t renderer = 0;
    std::uint32_t quads = 0;       // visited
    std::uint32_t suppressed = 0;  // made transparent

    friend bool operator==(const TopScreenSystemMenuLayerStats&, const TopScreenSystemMenuLayerStats&) = default;
};

// Moves the map and its indicators for this frame; nothing moves while a pause page is open. The right
// edge is 425 in mode one, else 438, 36 further left with the edge byte, minus the configuration's
// `hud_margin_x` (4 without a configuration).
bool ApplyTopScreenPauseProjection(NativeA32Memory& memory, TopScreenPauseProjectionState& state,
                                   std::string* error = nullptr, const TopScreenUiConfig* config = nullptr);

// Makes every quad of the system-menu layer wider than 130 and taller than 80 transparent white. Stats
// are written on success.
bool ApplyTopScreenSystemMenuLayerSuppression(NativeA32Memory& memory, TopScreenSystemMenuLayerStats* stats = nullptr,
                                              std::string* error = nullptr);

}  // namespace WexorNativeGame
