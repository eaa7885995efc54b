#pragma once

// The L and R tab hint at the bottom of the single-screen pause pages: two labels and two shoulder-button
// glyphs, each glyph darkened while its button is held; drawn only while a pause page is open.

#include <cstddef>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenTabHintInputs {
    bool page_open = false;  // the item, map or gear page owner is set
    bool left_held = false;
    bool right_held = false;
};

// False, without a message and with `*out` untouched, when a word cannot be read or `out` is null.
bool ReadTopScreenTabHintInputs(NativeA32Memory& memory, TopScreenTabHintInputs* out);

std::size_t AppendTopScreenTabHintPresentation(const TopScreenTabHintInputs& inputs,
                                               const wexor::ui::UiTextureIdentity& texture,
                                               std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
