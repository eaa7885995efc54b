#pragma once

// The integrated name-entry screen (subsystem 8): the name entered so far, then either the confirmation
// prompt with its yes and quit choices (keyboard page 4) or the keyboard of the current alphabet with the
// cursor's highlight, and the backspace and end commands. Drawn only while the game's name-entry
// controller state is known and non-zero.

#include <vector>

#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/content/UiFrontendMenuContent.h"

namespace wexor::ui {

// Appends after what `primitives` already holds.
void AppendOrbinNameEntryScreen(const UiFrontendMenuContent& content, std::vector<UiPrimitive>& primitives);

}  // namespace wexor::ui
