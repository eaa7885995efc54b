#pragma once

// The player's browsing of the twelve songs on the instrument page's song list: the direction input steps
// through the songs (a held direction repeats after a pause, then quickly), and the toggle button hides or
// shows the native song view with a sound for each.

#include <cstdint>

#include "game/topscreen/song/TopScreenVelloruState.h"

namespace WexorNativeGame {

inline constexpr std::uint32_t kTopScreenVelloruShownSound = 0x01000498;
inline constexpr std::uint32_t kTopScreenVelloruHiddenSound = 0x01000499;

struct TopScreenVelloruBrowser {
    std::int32_t selected = -2;      // -2 none, else the song 0..11
    std::int32_t lastDirection = 0;  // -1 left, 0 none, 1 right
    std::uint32_t repeat = 0;        // updates the direction has been held since its last step
    bool hidden = false;             // the player hid the native song view
    std::uint32_t soundRequest = 0;  // the sound this update asks for; 0 none

    // No selection, shown, nothing held, no sound.
    void Reset();
    // One update of the page. Leaving the song list drops the selection; an inactive page changes nothing.
    // The sound request holds only what this update asked for.
    void Advance(const TopScreenVelloruState& state, bool leftHeld, bool rightHeld, bool leftPressed, bool rightPressed,
                 bool togglePressed);
};

}  // namespace WexorNativeGame
