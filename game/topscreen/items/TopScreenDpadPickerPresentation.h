#pragma once

// The D-pad picker overlay: the screen dimmed, a panel that grows from 85 percent as it fades in over 8
// updates (and fades out over 6), the D-pad glyph with the four slots' actions around it, the action being
// placed in the centre (flashing while the player chooses, flying to its slot once chosen), the legend of
// the picker's buttons along the panel's bottom, shrunk to fit, and the clear-all hold ring.

#include <cstddef>
#include <vector>

#include "game/topscreen/items/TopScreenDpadPickerHoldCursor.h"
#include "game/topscreen/items/TopScreenItemsShortcuts.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

// Nothing while the picker is idle or the atlas is unset. `holdCursor`, when given, is first reset to
// empty and then receives the clear-all ring; returns the number of primitives appended.
std::size_t AppendTopScreenDpadPickerPresentation(const TopScreenDpadPickerState& picker,
                                                  const TopScreenDpadPickerDrawState& draw,
                                                  const wexor::ui::UiTextureIdentity& itemSheet,
                                                  const wexor::ui::UiTextureIdentity& uiAtlas,
                                                  std::vector<wexor::ui::UiPrimitive>& primitives,
                                                  TopScreenDpadPickerHoldCursor* holdCursor);

}  // namespace WexorNativeGame
