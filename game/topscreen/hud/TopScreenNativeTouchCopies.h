#pragma once

// Copies of the game's pause touch buttons on the single-screen HUD: ten quads of the game's touch-button
// renderer moved to their places (the page buttons, the key and map buttons and the six bottom-centre
// pieces), hidden where the game's touch screen would not show them.

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenUiConfig;

struct TopScreenNativeTouchCopyStats {
    std::uint32_t entries = 0;
    std::uint32_t copied = 0;
    std::uint32_t visible = 0;
    std::uint32_t bottom_centre_seen = 0;  // game quads 86..91
    std::uint32_t bottom_centre_visible = 0;
};

// `config` (the HUD layout) and `stats` may be null; under the touch-copy latch the two page buttons are
// parked. Nothing is appended, without a message, for an empty texture. Primitives appended before a
// failure stay.
bool AppendTopScreenNativeTouchCopies(NativeA32Memory& memory, const wexor::ui::UiTextureIdentity& texture,
                                      std::vector<wexor::ui::UiPrimitive>& primitives,
                                      TopScreenNativeTouchCopyStats* stats, std::string* error,
                                      const TopScreenUiConfig* config, bool touchCopyLatch);

}  // namespace WexorNativeGame
