#pragma once

// The two arrows either side of the song view that show the player the song list can be browsed; the one
// of the direction last stepped is lit and dips by two pixels.

#include <array>
#include <cstdint>
#include <vector>

#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

struct TopScreenVelloruNavigationGeometry {
    std::array<TopScreenVelloruQuad, 2> arrows{};  // left, right
};

// `direction` < 0 left, > 0 right, 0 none.
TopScreenVelloruNavigationGeometry BuildTopScreenVelloruNavigationGeometry(std::int8_t direction);

// Appends the visible arrows on `texture` (layer 21); nothing without a texture. Answers the number appended.
std::size_t AppendTopScreenVelloruNavigationPresentation(const TopScreenVelloruNavigationGeometry& geometry,
                                                         const wexor::ui::UiTextureIdentity& texture,
                                                         std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
