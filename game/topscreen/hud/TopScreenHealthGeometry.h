#pragma once

// The hearts of the single-screen HUD: up to twenty 9 × 9 hearts in two rows of ten in the top-left corner,
// each showing its fill from the UI atlas, the last heart with health beating, and hearts beyond the
// capacity parked at (400, 400).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {
struct UiHudContentSnapshot;
}

namespace WexorNativeGame {

inline constexpr std::size_t kTopScreenHeartCount = 20;

struct TopScreenHealthGeometry {
    std::array<TopScreenHudPoint, kTopScreenHeartCount> positions{};
    std::array<TopScreenHudPoint, kTopScreenHeartCount> sizes{};
    std::array<TopScreenHudPoint, kTopScreenHeartCount> atlas_positions{};
    std::array<TopScreenHudPoint, kTopScreenHeartCount> atlas_sizes{};
    std::uint8_t last_heart = 0;  // the last shown heart with health
    float beat = 0.0f;            // pixels the last heart grows on every side; 0 without health
};

// Health and capacity in sixteenths of a heart; the beat index counts from 0 (largest at 6 and 7, none from
// 14 on).
TopScreenHealthGeometry BuildTopScreenHealthGeometry(std::uint16_t health, std::uint16_t capacity, bool alternateStyle,
                                                     std::uint8_t beatIndex);

// Nothing while the snapshot's health or capacity is not shown, or while the game hides the hearts (HUD
// visibility mode 1, 2 or 52); otherwise every heart, parked ones too. Returns the number appended.
std::size_t AppendTopScreenHealthPresentation(const wexor::ui::UiHudContentSnapshot& content,
                                              const wexor::ui::UiTextureIdentity& texture, std::uint8_t beatIndex,
                                              std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
