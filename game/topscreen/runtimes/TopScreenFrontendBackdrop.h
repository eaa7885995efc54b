#pragma once

// The single-screen profile draws its own front-end screens over the game's, so the game's draws of the
// front-end backdrop (and the canvas initialisations under it) are kept out of the presented frames while
// such a screen is shown. These are the decision and the canvas record the PICA drain builds per pass, and
// the dual-screen profile's decision to show the front end's bottom screen.

#include <cstdint>

#include "game/topscreen/WexorUiProfile.h"

namespace WexorNativeGame {

// True only for the single-screen profile while a native front-end screen is presented.
bool ShouldSuppressTopScreenFrontendBackdrop(WexorUiProfile profile, bool frontendActive);

// True only for the dual-screen profile while a native front-end screen is presented: its second screen
// is then shown as the bottom screen.
bool ShouldPresentNativeBottomFrontend(WexorUiProfile profile, bool frontendActive);

// A render target a backdrop draw painted: where the front-end screen is composed.
struct TopScreenFrontendCanvas {
    std::uint32_t color_address = 0;  // physical
    float half_width = 0.0f;
    float half_height = 0.0f;
    float depth_range = 0.0f;
    float near_plane = 0.0f;
    std::int16_t corner_x = 0;
    std::int16_t corner_y = 0;
    bool z_buffering = false;

    // The same target: colour buffer, corner and extent; depth values do not tell canvases apart.
    bool SameTarget(const TopScreenFrontendCanvas& other) const {
        return color_address == other.color_address && corner_x == other.corner_x && corner_y == other.corner_y &&
               half_width == other.half_width && half_height == other.half_height;
    }
};

}  // namespace WexorNativeGame
