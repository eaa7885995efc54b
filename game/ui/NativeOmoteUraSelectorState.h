#pragma once

// The game's start-up screen on which the player picks one of the game's two versions, as far as the
// window session presents it natively: whether it exists, its actor, the actor's state and highlighted
// option, and the image data of its backdrop texture.

#include <cstdint>

namespace WexorNativeGame {

class NativeA32Memory;

struct NativeOmoteUraSelectorState {
    bool present = false;
    std::uint32_t instance_address = 0;  // the selector actor; 0 none
    std::uint8_t state = 0;              // 1, 2 the prompt; 3 .. 8 the choice is presented
    std::uint8_t selection = 0;
    std::uint8_t active = 0;  // 1 while the selector runs
    std::uint32_t backdrop_texture_address = 0;

    friend bool operator==(const NativeOmoteUraSelectorState&, const NativeOmoteUraSelectorState&) = default;
};

// False, with `out` untouched, for a null `out` or a failed read; an unreadable backdrop texture object
// only leaves the backdrop address 0.
bool ReadNativeOmoteUraSelectorState(NativeA32Memory& memory, NativeOmoteUraSelectorState* out);

}  // namespace WexorNativeGame
