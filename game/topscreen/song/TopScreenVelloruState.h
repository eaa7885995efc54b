#pragma once

// Whether the game's instrument page is up and which song slot its cursor is on, read from fixed guest
// addresses. While it is up the D-pad belongs to the page, not to the game.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenVelloruState {
    bool active = false;
    std::uint32_t page = 0;  // word at 0x005093F8: 12 the song list, 4 another song view
    std::uint32_t slot = 0;  // 0..11
};

// False when a read fails or `out` is null; true with an inactive state when the game has no context.
bool ReadTopScreenVelloruState(NativeA32Memory& memory, TopScreenVelloruState* out);

// Whether the game's own song UI (playing or being taught a song) owns the screen; false without a scene.
// A failed read answers false and names what could not be read in `error` (when given).
bool ReadTopScreenVelloruUiActive(NativeA32Memory& memory, bool* active, std::string* error = nullptr);

}  // namespace WexorNativeGame
