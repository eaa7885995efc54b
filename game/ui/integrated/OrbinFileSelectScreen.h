#pragma once

// The integrated file-select screen (subsystem 7): the three file rows with the name box of each present
// slot, the copy, erase and options commands, and the highlight on the selected entry. Drawn only while
// the game's file-select controller state is known and non-zero.

#include <vector>

#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/content/UiFrontendMenuContent.h"

namespace wexor::ui {

// Appends after what `primitives` already holds.
void AppendOrbinFileSelectScreen(const UiFrontendMenuContent& content, std::vector<UiPrimitive>& primitives);

}  // namespace wexor::ui
