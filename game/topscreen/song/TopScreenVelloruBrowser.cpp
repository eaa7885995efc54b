/*
 * Turns each update's button state into at most one step through a ring of songs. The direction
 * and counter kept from the previous update separate a new press from a held one, so it has to be
 * called once per update.
 */
#include "game/topscreen/song/TopScreenVelloruBrowser.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kSongListPage = 12;
constexpr std::int32_t kSongCount = 12;
// A held direction steps again once the counter passes this, and then restarts it so that the following
// steps come every 5 updates.
constexpr std::uint32_t kRepeatDelay = 11;
constexpr std::uint32_t kRepeatRestart = 7;

}  // namespace

void TopScreenVelloruBrowser::Reset() {
    *this = TopScreenVelloruBrowser{};
}

void TopScreenVelloruBrowser::Advance(const TopScreenVelloruState& state, bool leftHeld, bool rightHeld,
                                      bool leftPressed, bool rightPressed, bool togglePressed) {
    soundRequest = 0;
    if (state.page != kSongListPage) {
        selected = -2;
        lastDirection = 0;
        repeat = 0;
        return;
    }
    if (!state.active) {
        return;
    }
    if (togglePressed) {
        hidden = !hidden;
        soundRequest = hidden ? kTopScreenVelloruHiddenSound : kTopScreenVelloruShownSound;
    }
    if (hidden) {
        return;
    }
    // Right wins when both directions are held.
    const std::int32_t direction = rightHeld ? 1 : leftHeld ? -1 : 0;
    bool step = false;
    if (direction == lastDirection) {
        const bool pressed = direction > 0 ? rightHeld && rightPressed : direction < 0 && leftHeld && leftPressed;
        step = pressed;
        if (direction == 0 || pressed) {
            repeat = 0;
        } else if (++repeat > kRepeatDelay) {
            repeat = kRepeatRestart;
            step = true;
        }
    } else {
        // A release also lands here; the direction test below keeps it from moving the selection.
        step = true;
        repeat = 0;
        lastDirection = direction;
    }
    // With no selection, right starts at 0 and left at 11. Adding the count keeps the remainder
    // positive: left from 0 gives (0 - 1 + 12) % 12 = 11.
    if (step && direction != 0) {
        selected =
            selected < 0 ? (direction > 0 ? 0 : kSongCount - 1) : (selected + direction + kSongCount) % kSongCount;
    }
}

}  // namespace WexorNativeGame
