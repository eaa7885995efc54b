/*
 * Returns the one fixed set of HUD rectangles and digit profiles, in canvas units, that the HUD
 * drawing code reads. The three button arrays share one index, so an entry in each describes the
 * same button.
 */
#include "game/ui/integrated/OrbinGameplayHudLayout.h"

namespace wexor::ui {

OrbinGameplayHudLayout BuildCanonicalOrbinGameplayHudLayout() {
    OrbinGameplayHudLayout layout;
    layout.canvas = {426.66666f, 240.0f};
    layout.hearts_per_row = 10;
    layout.heart_origin = {0.0f, 0.0f};
    layout.heart_size = {11.0f, 11.0f};
    // The step is one unit less than the heart size, so neighbouring hearts overlap by a unit in
    // both directions.
    layout.heart_step = {10.0f, 10.0f};
    layout.magic_frame = {18.0f, 34.0f, 64.0f, 16.0f};
    layout.magic_fill = {26.0f, 37.0f, 48.0f, 7.0f};
    layout.currency_icon = {26.0f, 206.0f, 16.0f, 16.0f};
    // Three digits share this width, 8 units each.
    layout.currency_digits = {42.0f, 206.0f, 24.0f, 16.0f};
    layout.key_icon = {26.0f, 190.0f, 16.0f, 16.0f};
    layout.key_digits = {42.0f, 190.0f, 16.0f, 16.0f};
    layout.button_frames = {{{266.66666f, 17.0f, 30.0f, 30.0f},
                             {333.66666f, 18.0f, 27.0f, 27.0f},
                             {355.66666f, 34.0f, 27.0f, 27.0f},
                             {377.66666f, 18.0f, 27.0f, 27.0f},
                             {360.66666f, 16.0f, 16.0f, 16.0f}}};
    // The first and last icons fill their frames; the middle three are 24 wide in a 27 wide frame,
    // hence the 1.5 inset: 333.66666 + 1.5 = 335.16666.
    layout.button_icons = {{{266.66666f, 17.0f, 30.0f, 30.0f},
                            {335.16666f, 19.5f, 24.0f, 24.0f},
                            {357.16666f, 35.5f, 24.0f, 24.0f},
                            {379.16666f, 19.5f, 24.0f, 24.0f},
                            {360.66666f, 16.0f, 16.0f, 16.0f}}};
    // Each box starts 1 unit right of and 17 below its frame's corner.
    layout.button_ammo = {{{267.66666f, 34.0f, 16.0f, 8.0f},
                           {334.66666f, 35.0f, 16.0f, 8.0f},
                           {356.66666f, 51.0f, 16.0f, 8.0f},
                           {378.66666f, 35.0f, 16.0f, 8.0f},
                           {361.66666f, 33.0f, 16.0f, 8.0f}}};
    layout.currency_digit_profile = 4;
    layout.counter_digit_profile = 0;
    return layout;
}

}  // namespace wexor::ui
