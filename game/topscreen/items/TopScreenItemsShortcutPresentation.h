#pragma once

// The four shortcut rows left of the wide item grid: the minimap, view, instrument and boots rows in the
// player's order, the cursor's and the picked row drawn large, rows that cannot be used dimmed, the boots
// row with its cycle badge, the two rows of a swap sliding past each other and the picked row flashing.

#include <cstddef>
#include <vector>

#include "game/topscreen/items/TopScreenItemsShortcuts.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

// Nothing unless the draw state is valid; returns the number appended.
std::size_t AppendTopScreenItemsShortcutPresentation(const TopScreenItemsShortcutState& state,
                                                     const TopScreenItemsShortcutDrawState& draw,
                                                     const wexor::ui::UiTextureIdentity& itemSheet,
                                                     const wexor::ui::UiTextureIdentity& uiAtlas,
                                                     std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
