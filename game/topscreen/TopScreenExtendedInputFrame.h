#pragma once

// The extra input flags of the single-screen layout, produced by the window session every frame: what the
// wide HUD offers on top of the console's buttons. Flags 0..3 are the extended item inputs in query order
// (item I pressed, item II pressed, item I held, item II held), 4 and 5 the slot I and II overrides, 6..9
// inputs read only in the first mode, 10 the first mode, 11 the second mode. Bit 0 of flag 2 also pushes
// touch rows 2 and 3 down.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

struct TopScreenExtendedInputFrame {
    std::array<std::uint8_t, 16> flags{};
};

}  // namespace WexorNativeGame
