#pragma once

// The magic meter of the single-screen HUD below the hearts: a left cap, a body stretched to the meter's
// length, a mirrored right cap and the fill, in the small or the large length, one row lower while the
// hearts take two rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {
struct UiHudMagicContent;
}

namespace WexorNativeGame {

struct TopScreenMagicMeterGeometry {
    bool visible = false;
    // Left cap, body, right cap, fill.
    std::array<TopScreenHudPoint, 4> positions{};
    std::array<TopScreenHudPoint, 4> sizes{};
    std::array<TopScreenHudPoint, 4> atlas_positions{};
    std::array<TopScreenHudPoint, 4> atlas_sizes{};
};

// Visible while the amount, capacity and state byte of the content are shown and the meter is acquired; the
// extended flag selects the large meter. The fill follows the amount read as a signed byte, so an amount of
// 128 or more gives a fill of negative width, which draws nothing. `heartCapacity` in sixteenths of a heart.
TopScreenMagicMeterGeometry BuildTopScreenMagicMeterGeometry(const wexor::ui::UiHudMagicContent& magic,
                                                             std::uint16_t heartCapacity);

// Roles 2 (caps and body) and 3 (fill) while the geometry is visible; returns the number appended.
std::size_t AppendTopScreenMagicMeterPresentation(const TopScreenMagicMeterGeometry& geometry,
                                                  const wexor::ui::UiTextureIdentity& texture,
                                                  std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
