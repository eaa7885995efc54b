#pragma once

// The ring segments of a single-screen hold cursor as UI primitives: each segment is a free quad (outer
// start, outer end, inner start, inner end) the renderer draws as two triangles. The window session adds
// the bridge's two hold cursors to the gameplay list this way.

#include <cstddef>
#include <vector>

#include "game/topscreen/items/TopScreenDpadPickerHoldCursor.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

// Segments 0 .. segment_count − 1 in order, under the A glyph of the hold presentation. Nothing for an
// empty texture key; a segment with a corner that is not a finite number is left out. Answers the number
// appended.
std::size_t AppendTopScreenHoldCursorSegments(const TopScreenDpadPickerHoldCursor& cursor,
                                              const wexor::ui::UiTextureIdentity& texture,
                                              std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
